// A category load over a stale cache of many sets, as at a start after a
// day away: the cached copy is a day old, so the load downloads it again
// and meanwhile hands over a first picture from that copy. A server on
// 127.0.0.1 (a thread of its own) answers with the same sets, and the main
// thread only runs its event loop until the completion. Prints how long
// the first picture with sets took, how long the completion took, the
// process's peak resident memory and the number of sets brought.
//
//   zelvane_stale_load_measure [SETS]   (12000 when not given)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

#include "bench/loopback_server.h"
#include "bench/synthetic_catalog.h"
#include "elements/tle_manager.h"
#include "platform/files.h"
#include "platform/settings_store.h"

namespace {

using zelvane::bench::LoopbackServer;

// A private home whose "active" category holds a cached copy of the
// document stamped 25 hours ago, so that a load finds it stale.
class StaleHome {
public:
    explicit StaleHome(const std::string& document)
    {
        folder_ = std::filesystem::temp_directory_path() / ("zelvane-stale-load-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        zelvane::platform::Files::setHomeFolder(folder_);
        zelvane::platform::SettingsStore::setStandardPath(folder_ / "settings.json");
        zelvane::platform::Files::createFolder(zelvane::TLEManager::cacheDir());
        const double stamp =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 25.0 * 3600.0;
        char stampText[64];
        std::snprintf(stampText, sizeof stampText, "%.3f", stamp);
        if (!zelvane::platform::Files::writeFileAtomically(zelvane::TLEManager::cacheFile("active"), document) ||
            !zelvane::platform::Files::writeFileAtomically(zelvane::TLEManager::timestampFile("active"), stampText)) {
            std::fprintf(stderr, "the cached copy could not be written in %s\n", folder_.c_str());
            std::exit(1);
        }
    }
    ~StaleHome()
    {
        zelvane::platform::SettingsStore::setStandardPath({});
        zelvane::platform::Files::setHomeFolder({});
        std::filesystem::remove_all(folder_);
    }
    StaleHome(const StaleHome&) = delete;
    StaleHome& operator=(const StaleHome&) = delete;

private:
    std::filesystem::path folder_;
};

void sendDocument(int peer, const std::string& document)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(document.size()) + "\r\nConnection: close\r\n\r\n";
    if (LoopbackServer::sendAll(peer, head)) {
        LoopbackServer::sendAll(peer, document);
    }
}

double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The process's peak resident memory (VmHWM, kB) in megabytes. Read here
// rather than through a shared helper so that the driver also builds on
// older trees, for comparisons with them.
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 12000;
    // The same document stands in the cache and comes as the answer, so
    // that the download brings nothing new, only the same work again.
    const std::string document = zelvane::bench::syntheticOmmDocument(zelvane::bench::syntheticElementSets(count));

    std::optional<double> firstPictureMs;
    std::optional<double> completionMs;
    std::size_t sets = 0;
    bool downloaded = false;
    {
        const StaleHome home(document);
        // A few connections, in case the load asks more than once; any
        // request gets the same answer.
        const LoopbackServer server(4, [&document](int peer, int) { sendDocument(peer, document); });
        zelvane::TLEManager::setServiceBaseURL(server.root());

        QEventLoop loop;
        QElapsedTimer sinceCall;
        sinceCall.start();
        zelvane::TLEManager::loadCategories(
            {"active"}, false,
            [&](zelvane::TLEManager::CategoriesLoad load) {
                completionMs = millisecondsSince(sinceCall);
                sets = load.sets.size();
                for (const auto& outcome : load.outcomes) {
                    downloaded = downloaded || outcome.downloaded;
                }
                loop.quit();
            },
            [&](zelvane::TLEManager::CategoriesLoad picture) {
                if (!firstPictureMs && !picture.sets.empty()) {
                    firstPictureMs = millisecondsSince(sinceCall);
                }
            });
        loop.exec();
        zelvane::TLEManager::setServiceBaseURL({});
    }

    char firstPicture[32] = "none";
    if (firstPictureMs) {
        std::snprintf(firstPicture, sizeof firstPicture, "%.1f", *firstPictureMs);
    }
    std::printf("stale load: sets=%zu first_picture_ms=%s completion_ms=%.1f vmhwm_mb=%.1f downloaded=%s\n", sets,
                firstPicture, completionMs.value_or(0.0), peakResidentMegabytes(), downloaded ? "yes" : "no");
    if (!downloaded || sets != count) {
        std::fprintf(stderr, "the load did not download the %zu sets\n", count);
        return 1;
    }
    return 0;
}
