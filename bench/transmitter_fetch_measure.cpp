// One transmitter fetch of a large answer, to run under a memory limit
// (`ulimit -v`): a server on 127.0.0.1, on a thread of its own, answers the
// first request with an answer of the given size made of service records
// and the second with a small one. The cached list is stale, so the fetch
// downloads, and the fallback reading is on its path. Prints how each fetch
// ended (what it gave and when), or that it did not end in time, and the
// process's peak sizes.
//
//   zelvane_transmitter_measure [MiB] [seconds]   (49 and 120 when not given)
//
// Exit status 0 when both fetches ended, 3 when one did not end in time; a
// program that aborts ends by its signal.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/loopback_server.h"
#include "bench/process_status.h"
#include "catalog/satnogs_cache.h"
#include "catalog/satnogs_fetch.h"
#include "platform/files.h"

namespace {

using zelvane::bench::statusLine;

constexpr std::int64_t kNumber = 43017;

// One record as the service writes it, with the members the reader leaves
// aside; `index` keeps descriptions apart.
std::string record(std::size_t index)
{
    return R"({"uuid":"b2f4c6d8-1a3e-4c5b-9d7f-)" + std::to_string(100000000000 + index) +
           R"(","description":"Mode V/U FM repeater )" + std::to_string(index) +
           R"(","alive":true,"type":"Transceiver","uplink_low":145850000,"uplink_high":null,)"
           R"("uplink_drift":null,"downlink_low":436795000,"downlink_high":null,"downlink_drift":null,)"
           R"("mode":"FM","mode_id":1,"uplink_mode":null,"invert":false,"baud":null,"sat_id":"KPQY-1234-5678",)"
           R"("norad_cat_id":43017,"norad_follow_id":null,"status":"active","updated":"2024-03-01T12:34:56Z",)"
           R"("citation":"CITATION NEEDED","service":"Amateur","iaru_coordination":"IARU Coordinated",)"
           R"("iaru_coordination_url":"","itu_notification":{"urls":[]},"frequency_violation":false,)"
           R"("unconfirmed":false})";
}

// An answer of exactly `bodyBytes` (a list of records padded with spaces),
// or of three records when 0, made a piece at a time as it is sent. Gives
// the number of records sent.
std::size_t sendAnswer(int peer, std::size_t bodyBytes)
{
    using zelvane::bench::LoopbackServer;
    const std::size_t each = record(0).size() + 1; // with its comma
    const std::size_t count = bodyBytes == 0 ? 3 : (bodyBytes - 2) / (each + 8);
    const std::size_t total = bodyBytes == 0 ? 0 : bodyBytes;
    std::string piece = "[";
    std::size_t length = 0;
    // The length first: records vary in size, so count them once.
    for (std::size_t i = 0; i < count; ++i) {
        length += record(i).size() + (i > 0 ? 1 : 0);
    }
    length += 2;
    const std::size_t padding = total > length ? total - length : 0;
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(length + padding) + "\r\nConnection: close\r\n\r\n";
    bool ok = LoopbackServer::sendAll(peer, answer);
    for (std::size_t i = 0; ok && i < count; ++i) {
        if (i > 0) {
            piece += ',';
        }
        piece += record(i);
        if (piece.size() > (1u << 20)) {
            ok = LoopbackServer::sendAll(peer, piece);
            piece.clear();
        }
    }
    piece += std::string(padding, ' ');
    piece += ']';
    if (ok) {
        LoopbackServer::sendAll(peer, piece);
    }
    return count;
}

// How one fetch ended: the number of transmitters, or -1 while it has not.
// The completion runs under the same shortage, so it only stores numbers.
struct Ending {
    std::atomic<long> transmitters{-1};
    std::atomic<long> endedAtMs{0};
};

bool fetchOnce(Ending& ending, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    zelvane::SatNOGSCache::fetchWithCache(kNumber, [&ending, &clock](std::vector<zelvane::Transmitter> list) {
        ending.endedAtMs = static_cast<long>(clock.elapsed());
        ending.transmitters = static_cast<long>(list.size());
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((ending.transmitters >= 0 && zelvane::SatNOGSCache::downloadsInFlight() == 0) ||
            clock.elapsed() > seconds * 1000) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return ending.transmitters >= 0;
}

void writeStaleCache()
{
    // One cached transmitter, saved long ago.
    zelvane::platform::Files::writeFileAtomically(
        zelvane::SatNOGSCache::cacheFile(kNumber),
        R"([{"freq":145800000.0,"mode":"FM","description":"Cached","direction":"down","inverting":false}])");
    zelvane::platform::Files::writeFileAtomically(zelvane::SatNOGSCache::timestampFile(kNumber), "1000000000.0");
}

const char* what(long transmitters, long answer)
{
    return transmitters == answer ? "the answer" : transmitters == 1 ? "the cached list" : transmitters == 0 ? "nothing" : "?";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 49;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;

    char folder[] = "/tmp/zelvane-transmitter-measure-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    zelvane::platform::Files::setHomeFolder(folder);
    int status = 0;
    {
        // The large answer, then a small one.
        std::atomic<std::size_t> records{0};
        const zelvane::bench::LoopbackServer server(2, [&records, mebibytes](int peer, int index) {
            if (index == 0) {
                records = sendAnswer(peer, mebibytes << 20);
            } else {
                sendAnswer(peer, 0);
            }
        });
        zelvane::SatNOGSFetch::setHost(server.root());
        writeStaleCache();
        Ending large;
        const bool largeEnded = fetchOnce(large, seconds);
        writeStaleCache();
        Ending small;
        const bool smallEnded = largeEnded && fetchOnce(small, seconds);
        const long answer = 2 * static_cast<long>(records.load());
        if (largeEnded) {
            std::printf("%zu MiB answer (%zu records): ended with %s (%ld transmitters) after %ld ms; ", mebibytes,
                        records.load(), what(large.transmitters, answer), large.transmitters.load(),
                        large.endedAtMs.load());
        } else {
            std::printf("%zu MiB answer: did not end in %d s; ", mebibytes, seconds);
        }
        if (smallEnded) {
            std::printf("next fetch ended with %s (%ld transmitters); ", what(small.transmitters, 6),
                        small.transmitters.load());
        } else {
            std::printf("next fetch did not end; ");
        }
        std::printf("%s, %s\n", statusLine("VmPeak").c_str(), statusLine("VmHWM").c_str());
        std::fflush(stdout);
        status = largeEnded && smallEnded ? 0 : 3;
        if (status != 0) {
            // A fetch still under way holds the server and the network: no
            // orderly end, only the folder this run made goes.
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            std::_Exit(status);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec); // the folder this run made, with the cache it wrote
    return status;
}
