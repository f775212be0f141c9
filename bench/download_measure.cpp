// How much of the main thread one large download takes: a server on
// 127.0.0.1 (a thread of its own, so that none of its work lands on the
// main thread) sends a body of the given size, and the main thread only
// runs its event loop until the completion posts back. Prints the main
// thread's CPU time over the whole transfer, the transfer's wall time, and,
// in a second run with a 1 ms heartbeat, the longest the main loop went
// without turning.
//
//   zelvane_download_measure [MiB]   (63 when not given)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <time.h>

#include "bench/loopback_server.h"
#include "platform/dispatch.h"
#include "platform/http.h"

namespace {

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One connection's answer: a body of `bodyBytes` bytes of element text.
void sendBody(int peer, std::size_t bodyBytes)
{
    using zelvane::bench::LoopbackServer;
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(bodyBytes) + "\r\nConnection: close\r\n\r\n";
    LoopbackServer::sendAll(peer, answer);
    const std::string line = "1 25544U 98067A   24001.50000000  .00016717  00000-0  30171-3 0  9999\n";
    std::string piece;
    while (piece.size() < (1u << 20)) {
        piece += line;
    }
    for (std::size_t sent = 0; sent < bodyBytes;) {
        const std::size_t n = std::min(piece.size(), bodyBytes - sent);
        if (!LoopbackServer::sendAll(peer, std::string_view(piece).substr(0, n))) {
            break;
        }
        sent += n;
    }
}

struct Run {
    double mainCpuMs = 0;
    double wallMs = 0;
    double longestGapMs = 0;
    std::size_t bytes = 0;
    bool failed = false;
};

Run download(std::size_t bodyBytes, bool heartbeat)
{
    const zelvane::bench::LoopbackServer server(1, [bodyBytes](int peer, int) { sendBody(peer, bodyBytes); });
    Run run;
    QEventLoop loop;
    QTimer beat;
    QElapsedTimer sinceBeat;
    if (heartbeat) {
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            run.longestGapMs = std::max(run.longestGapMs, static_cast<double>(sinceBeat.nsecsElapsed()) / 1e6);
            sinceBeat.restart();
        });
        sinceBeat.start();
        beat.start();
    }
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMilliseconds();
    // As every caller does: the body is read (here, measured) on the pool,
    // and only what it gives reaches the main thread.
    using Measured = std::pair<std::size_t, bool>;
    zelvane::platform::Http::get<Measured>(
        server.root() + "/body", {},
        [](zelvane::platform::HttpResult result) { return Measured(result.body.size(), result.error.has_value()); },
        [&run, &loop](zelvane::platform::Outcome<Measured> outcome) {
            run.bytes = outcome.value ? outcome.value->first : 0;
            run.failed = !outcome.value || outcome.value->second;
            loop.quit();
        });
    loop.exec();
    run.mainCpuMs = threadCpuMilliseconds() - cpuBefore;
    run.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 63;
    const std::size_t bytes = mebibytes << 20;
    download(1 << 20, false); // the first request sets up the network stack

    const Run plain = download(bytes, false);
    const Run beating = download(bytes, true);
    for (const Run* run : {&plain, &beating}) {
        if (run->failed || run->bytes != bytes) {
            std::fprintf(stderr, "the download failed (%zu bytes of %zu)\n", run->bytes, bytes);
            return 1;
        }
    }
    std::printf("body %zu MiB: main-thread CPU %.1f ms, wall %.0f ms; with a 1 ms heartbeat the longest "
                "main-loop gap was %.1f ms\n",
                mebibytes, plain.mainCpuMs, plain.wallMs, beating.longestGapMs);
    return 0;
}
