/*
 * Checks TLEManager's category table, cache naming and staleness, loading, merging and
 * single-satellite fetch, using a local HTTP server in place of the element service. Each
 * TLEManagerTest case runs with its home folder, settings file, service base address and clock
 * pointed at a temporary folder, the fixture's server and kNow; TearDown puts each of these
 * process-wide settings back, with the HTTP body limit and the failing-job count. writeCache lays
 * down a copy and stamp of a chosen age, and fetch or loadCategories then drives one load whose
 * sets, outcomes and interim pictures are compared with what the server and the disk held. Several
 * cases hold a download at the server and release it at a chosen moment, to check that concurrent
 * loads of one category share a single request and never show a copy older than the answer. The
 * last cases call merge directly with hand-built sets to pin its tie window and source-key
 * joining.
 */
#include <gtest/gtest.h>

#include <QNetworkProxyFactory>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "elements/custom_tle_store.h"
#include "elements/tle_manager.h"
#include "elements/tle_parser.h"
#include "elements/user_tle_source.h"
#include "base/numeric_text.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/host_lookup.h"
#include "platform/http.h"
#include "platform/settings_store.h"
#include "tests/elements/element_test_helpers.h"
#include "tests/platform/endless_http_server.h"
#include "tests/platform/gzip_bomb.h"
#include "tests/support/http_test_server.h"
#include "tests/support/resident_peak.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

using namespace std::chrono_literals;
namespace Files = platform::Files;
using test::HttpTestServer;
using test::ommJson;
using test::tleText;

// Builds the path and query the local server answers for a built-in category, in the same form
// TLEManager requests it: "amateur" gives servicePath followed by "?GROUP=amateur&FORMAT=json".
// setResponse, hold, release and requestCount key on this exact text, so a different parameter
// order would never match the request.
std::string groupTarget(const std::string& group)
{
    return std::string(TLEManager::servicePath) + "?GROUP=" + group + "&FORMAT=json";
}

// Every stamp age below is counted back from this instant, and SetUp fixes the clock to it, so "25
// hours old" means exactly 25 * 3600 seconds before the time isCacheStale reads. The optional from
// utcMidnight is dereferenced unchecked.
const Date kNow = *utcMidnight(2024, 3, 1);

// Each case gets its own temporary home and server; settings that belong to the whole process are
// set in SetUp and reset in TearDown.
class TLEManagerTest : public ::testing::Test {
protected:
    // The home folder is set first, so that dataFolder and cacheDir resolve inside the temporary
    // folder before anything is written there.
    void SetUp() override
    {
        Files::setHomeFolder(home_.str());
        platform::SettingsStore::setStandardPath(std::filesystem::path(home_.str()) / "settings.json");
        // Built-in categories are then asked of the local server, so no case reaches the real
        // service.
        TLEManager::setServiceBaseURL(server_.url(""));
        Clock::setFixed(kNow);
    }
    // Resets run even after a failed assertion, so a failing-job count, a body limit or a fixed
    // clock left by one case never reaches the next.
    void TearDown() override
    {
        Clock::clearFixed();
        platform::failNextBackgroundJobs(platform::Lane::work, 0);
        platform::Http::setBodyLimit(0);
        TLEManager::setServiceBaseURL("");
        platform::SettingsStore::setStandardPath({});
        Files::setHomeFolder({});
    }

    // A cached copy of the category, stamped the given number of seconds ago.
    void writeCache(const std::string& key, const std::string& body, std::optional<double> ageSeconds)
    {
        // The folder must exist before the atomic writes. With no age, no stamp is written, which
        // isCacheStale counts as stale; a negative age writes a stamp in the future. The stamp is
        // seconds since 1970 with three decimals: an age of 3600 writes kNow minus 3600.
        ASSERT_TRUE(Files::createFolder(TLEManager::cacheDir()));
        ASSERT_TRUE(Files::writeFileAtomically(TLEManager::cacheFile(key), body));
        if (ageSeconds) {
            ASSERT_TRUE(Files::writeFileAtomically(TLEManager::timestampFile(key),
                                                   formatFixed(kNow.timeIntervalSince1970() - *ageSeconds, 3)));
        }
    }

    // Runs one load and checks its completion: once, on the main thread,
    // never before fetchCategories has returned.
    std::vector<TLEData> fetch(const std::vector<std::string>& keys)
    {
        // Held through a shared_ptr that the completion captures by value, so a completion that
        // arrives after fetch has returned still writes into live memory.
        struct Outcome {
            std::atomic<int> calls{0};
            // Set only once fetchCategories has returned; a completion that sees it false ran
            // inside the call.
            std::atomic<bool> returned{false};
            std::atomic<bool> wrongPlace{false};
            std::vector<TLEData> sets;
        };
        auto outcome = std::make_shared<Outcome>();
        TLEManager::fetchCategories(keys, [outcome](std::vector<TLEData> sets) {
            // Either a completion off the main thread or one inside the call marks the load as
            // answered in the wrong place.
            if (!platform::isMainThread() || !outcome->returned) {
                outcome->wrongPlace = true;
            }
            outcome->sets = std::move(sets);
            ++outcome->calls;
        });
        // Nothing between the call and this store yields to the main loop, so a completion seen
        // before it can only have come from inside the call.
        outcome->returned = true;
        EXPECT_TRUE(test::waitUntil([&]() { return outcome->calls.load() > 0; }, 10s));
        // A short wait after the first completion gives a duplicate completion time to arrive, so
        // the count of exactly one means something.
        test::spinFor(100ms);
        EXPECT_EQ(outcome->calls.load(), 1);
        EXPECT_FALSE(outcome->wrongPlace.load()) << "completion off the main thread or before the call returned";
        return outcome->sets;
    }

    test::TempDir home_;
    HttpTestServer server_;
};

// Linear search for the first set with that catalogue number; nullptr when none matches, so
// callers assert before dereferencing.
const TLEData* find(const std::vector<TLEData>& sets, std::int64_t noradId)
{
    for (const auto& set : sets) {
        if (set.noradId == noradId) {
            return &set;
        }
    }
    return nullptr;
}

TEST_F(TLEManagerTest, CategoryTable)
{
    const auto table = TLEManager::builtinCategories();
    // The table's size, its first and last keys and several rows by index are pinned, so inserting
    // or reordering rows breaks these checks.
    ASSERT_EQ(table.size(), 41u);
    EXPECT_EQ(table.front().name, "amateur");
    EXPECT_EQ(table.back().name, "radar");
    std::vector<std::string> sections;
    std::set<std::string> keys;
    for (const auto& row : table) {
        EXPECT_FALSE(row.isUserSource);
        EXPECT_TRUE(keys.insert(row.name).second) << row.name;
        // A section name is recorded only when it differs from the row before, so a section that
        // reappears later is listed twice and the comparison with six names fails.
        if (sections.empty() || sections.back() != row.section) {
            sections.push_back(row.section);
        }
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"Amateur & Stations", "Special", "Weather & Earth", "Navigation",
                                                  "Communications", "Scientific"}))
        << "six sections, each contiguous";
    // The row's key and the group it asks for differ: "tle-new" requests GROUP=last-30-days, and
    // row 27's group keeps its mixed case in the query.
    EXPECT_EQ(table[4].name, "tle-new");
    EXPECT_EQ(table[4].description, "Last 30 Days' Launches");
    EXPECT_EQ(table[4].url, server_.url(groupTarget("last-30-days")));
    EXPECT_EQ(table[27].url, server_.url(groupTarget("iridium-NEXT")));
    EXPECT_EQ(table[5].description, "All Active (large, ~11k)");

    // With the base address cleared, celestrakURL returns the public service's address instead of
    // the local server's.
    TLEManager::setServiceBaseURL("");
    EXPECT_EQ(TLEManager::celestrakURL("amateur"),
              "https://celestrak.org/NORAD/elements/gp.php?GROUP=amateur&FORMAT=json");
}

TEST_F(TLEManagerTest, ParseAutoReadsEitherForm)
{
    // parseAuto picks the reader by the document's form: a JSON array, even after leading
    // whitespace, goes to the OMM reader, and three concatenated TLE texts give three sets.
    const std::string omm = "[" + ommJson("A", 1, "2024-01-01T00:00:00") + "," + ommJson("B", 2, "2024-01-01T00:00:00") + "]";
    EXPECT_EQ(TLEManager::parseAuto(omm).size(), 2u);
    EXPECT_EQ(TLEManager::parseAuto("\n\n  " + omm).size(), 2u);
    EXPECT_EQ(TLEManager::parseAuto(tleText("A", 1) + tleText("B", 2) + tleText("C", 3)).size(), 3u);
    EXPECT_TRUE(TLEManager::parseAuto("[]").empty());
    // An HTML page yields no sets from either reader.
    EXPECT_TRUE(TLEManager::parseAuto("<html>Forbidden</html>").empty());
    // An OMM document that fails as a whole goes to the text reader.
    EXPECT_TRUE(TLEManager::parseAuto("[" + ommJson("A", 1, "2024-01-01T00:00:00") + ",{}]").empty());
}

TEST_F(TLEManagerTest, CacheFilesAndStamps)
{
    // Copies live under dataFolder()/tle as <key>.tle beside <key>.timestamp.
    const auto folder = Files::dataFolder() / "tle";
    EXPECT_EQ(TLEManager::cacheFile("amateur"), folder / "amateur.tle");
    EXPECT_EQ(TLEManager::timestampFile("amateur"), folder / "amateur.timestamp");
    // The expectations show ':' becoming '-' and '/' becoming '_' in file names, so the keys
    // "a:b/c" and "a-b_c" share one file.
    EXPECT_EQ(TLEManager::cacheFile("user:My_Sats"), folder / "user-My_Sats.tle");
    EXPECT_EQ(TLEManager::cacheFile("a:b/c"), TLEManager::cacheFile("a-b_c"));

    struct Case {
        const char* stamp; // nullptr: no stamp file
        bool stale;
    };
    // The staleness boundary: exactly 24 hours is still fresh and one second more is stale; a
    // stamp in the future counts as fresh, surrounding whitespace is tolerated, and an unparsable
    // or empty stamp is stale.
    const double now = kNow.timeIntervalSince1970();
    const std::string h23 = formatFixed(now - 23 * 3600, 3);
    const std::string h24 = formatFixed(now - 24 * 3600, 3);
    const std::string h24s1 = formatFixed(now - 24 * 3600 - 1, 3);
    const std::string future = formatFixed(now + 3600, 3);
    const std::string padded = "  " + h23 + "\n";
    // Called before stamps are written into the cache folder; the writes below assert success, so
    // they rely on that folder existing after this call.
    TLEManager::cacheDir();
    const Case cases[] = {{nullptr, true}, {h23.c_str(), false}, {h24.c_str(), false}, {h24s1.c_str(), true},
                          {future.c_str(), false}, {padded.c_str(), false}, {"abc", true}, {"", true}};
    for (const auto& c : cases) {
        // The previous case's stamp is removed first, so the case without a stamp really has no
        // file.
        Files::remove(TLEManager::timestampFile("k"));
        if (c.stamp != nullptr) {
            ASSERT_TRUE(Files::writeFileAtomically(TLEManager::timestampFile("k"), c.stamp));
        }
        EXPECT_EQ(TLEManager::isCacheStale("k"), c.stale) << (c.stamp ? c.stamp : "(none)");
    }
}

TEST_F(TLEManagerTest, LoadCachedAndOldestAge)
{
    // A fresh stamp alone is not enough: loadCached gives nothing when the copy holds no readable
    // set, and nothing for a key with no copy.
    writeCache("html", "<html>error</html>", 60);
    EXPECT_FALSE(TLEManager::loadCached("html")) << "fresh, but nothing readable";
    EXPECT_FALSE(TLEManager::loadCached("missing"));
    // No stamp is written here, yet the copy loads, so loadCached does not look at freshness; each
    // set it returns carries the key as its source.
    writeCache("good", "[" + ommJson("A", 1, "2024-01-01T00:00:00") + "]", std::nullopt);
    const auto sets = TLEManager::loadCached("good");
    ASSERT_TRUE(sets.has_value());
    ASSERT_EQ(sets->size(), 1u);
    EXPECT_EQ(sets->front().source, "good");

    writeCache("one", "x", 3600);
    writeCache("five", "x", 5 * 3600);
    writeCache("two", "x", 2 * 3600);
    writeCache("future", "x", -3600);
    // The result is the largest age among the keys: one, five and two hours give five hours.
    EXPECT_NEAR(TLEManager::oldestCacheAge({"one", "five", "two"}), 5 * 3600, 0.01);
    // A key without a stamp ("good") gives 999999.0, whatever the other keys' ages.
    EXPECT_EQ(TLEManager::oldestCacheAge({"one", "good", "five"}), 999999.0);
    EXPECT_EQ(TLEManager::oldestCacheAge({}), 0.0);
    // An empty list gives 0, and a stamp in the future counts as age 0 rather than a negative age.
    EXPECT_EQ(TLEManager::oldestCacheAge({"future"}), 0.0);
}

TEST_F(TLEManagerTest, FreshCacheIsUsedWithoutARequest)
{
    // A copy 23 hours old is fresh, so the server's different answer is never asked for and the
    // cached name comes back.
    writeCache("amateur", "[" + ommJson("CACHED", 100, "2024-02-28T00:00:00") + "]", 23 * 3600);
    server_.setResponse(groupTarget("amateur"), 200, "[" + ommJson("DOWNLOADED", 100, "2024-02-29T00:00:00") + "]");
    const auto sets = fetch({"amateur"});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "CACHED");
    EXPECT_EQ(sets[0].source, "amateur");
    EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(TLEManagerTest, StaleCacheIsDownloadedWrittenAndStamped)
{
    // The same answer serves both cases, one per kind of stale cache.
    const std::string body = "[" + ommJson("NEW", 100, "2024-02-29T00:00:00") + "]";
    server_.setResponse(groupTarget("amateur"), 200, body);
    const struct {
        const char* label;
        std::optional<double> stampAge;
    } cases[] = {{"25 hours old", 25 * 3600.0}, {"fresh stamp, no body", 60.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing the data folder clears both the copy and the stamp left by the previous case.
        Files::remove(Files::dataFolder());
        if (c.stampAge) {
            writeCache("amateur", "[" + ommJson("OLD", 100, "2024-01-01T00:00:00") + "]", c.stampAge);
        }
        // Only the 60-second case drops its copy, leaving a fresh stamp with no body; the download
        // must still happen.
        if (c.stampAge && *c.stampAge < 3600) {
            Files::remove(TLEManager::cacheFile("amateur"));
        }
        const int before = server_.totalRequests();
        const auto sets = fetch({"amateur"});
        EXPECT_EQ(server_.totalRequests(), before + 1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].name, "NEW");
        EXPECT_EQ(Files::readFile(TLEManager::cacheFile("amateur")), body);
        const auto stamp = Files::readFile(TLEManager::timestampFile("amateur"));
        ASSERT_TRUE(stamp.has_value());
        // The new stamp equals kNow exactly, because the clock is fixed and the stamp is written
        // from it.
        EXPECT_EQ(parseDecimal(*stamp), kNow.timeIntervalSince1970());
        EXPECT_FALSE(TLEManager::isCacheStale("amateur"));
    }
}

TEST_F(TLEManagerTest, FailedOrUselessDownloadsFallBackToTheCachedCopyAndTouchNothing)
{
    // Five ways a download can fail or bring nothing usable: a dropped connection, a 403 with the
    // service's text, an HTML 404 page, an empty 200 body and a 200 body that is not UTF-8. The
    // brace lists fill Response's fields in declaration order.
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    HttpTestServer::Response rateLimited;
    rateLimited.status = 403;
    rateLimited.body = "GP data has not updated since your last successful download.";
    const struct {
        const char* label;
        HttpTestServer::Response response;
    } cases[] = {
        {"transport error", dropped},
        {"rate-limit text", rateLimited},
        {"HTML error page", {404, "<html><body>Not Found</body></html>", {}, 0ms, false, false}},
        {"empty body", {200, "", {}, 0ms, false, false}},
        {"not UTF-8", {200, std::string("\xff\xfe\x00", 3), {}, 0ms, false, false}},
    };
    const std::string cachedBody = "[" + ommJson("CACHED", 100, "2024-01-01T00:00:00") + "]";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A stale copy of 25 hours makes every case try the network.
        writeCache("amateur", cachedBody, 25 * 3600);
        // The stamp is read before the load so the comparison afterwards proves the failed
        // download left it byte for byte.
        const auto stampBefore = Files::readFile(TLEManager::timestampFile("amateur"));
        server_.setResponse(groupTarget("amateur"), c.response);
        const int before = server_.totalRequests();

        const auto sets = fetch({"amateur"});
        // (The network client may retry once on a dropped connection.)
        EXPECT_GE(server_.totalRequests(), before + 1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].name, "CACHED");
        EXPECT_EQ(sets[0].source, "amateur");
        EXPECT_EQ(Files::readFile(TLEManager::cacheFile("amateur")), cachedBody);
        EXPECT_EQ(Files::readFile(TLEManager::timestampFile("amateur")), stampBefore);
        // Because the stamp was not renewed, the copy stays stale and the next load asks again.
        EXPECT_TRUE(TLEManager::isCacheStale("amateur")) << "the next load tries again";
    }
}

TEST_F(TLEManagerTest, LoadsReportHowEachCategoryWent)
{
    using Outcome = TLEManager::CategoryOutcome;
    // Each row gives a cached copy's age, whether the load is forced, the server's answer, and the
    // outcome expected. Outcome's fields in order are key, downloaded, failure, usingCachedCopy
    // and cachedCopyStamp, as the comparisons below read them.
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    // usingCachedCopy is true only when a download failed and a copy exists; its cachedCopyStamp
    // is that copy's stamp, for instance now minus 25 hours. A fresh copy used without asking
    // reports neither, even though the server would have answered 503.
    const std::string cachedBody = "[" + ommJson("CACHED", 100, "2024-01-01T00:00:00") + "]";
    const std::string newBody = "[" + ommJson("NEW", 100, "2024-02-29T00:00:00") + "]";
    const double now = kNow.timeIntervalSince1970();
    const struct {
        const char* label;
        std::optional<double> copyAge; // none: nothing cached
        bool force;
        HttpTestServer::Response response;
        Outcome expected;
        // The first character is tested, so an empty name stands for a load that ends with no
        // sets.
        const char* name; // the set in use; empty for none
    } cases[] = {
        {"fresh copy", 3600.0, false, {503, "", {}, 0ms, false, false},
         Outcome{"amateur", false, std::nullopt, false, std::nullopt}, "CACHED"},
        {"stale copy, downloaded", 25 * 3600.0, false, {200, newBody, {}, 0ms, false, false},
         Outcome{"amateur", true, std::nullopt, false, std::nullopt}, "NEW"},
        {"stale copy, error status", 25 * 3600.0, false, {503, newBody, {}, 0ms, false, false},
         Outcome{"amateur", false, "HTTP 503", true, now - 25 * 3600.0}, "CACHED"},
        {"stale copy, no connection", 25 * 3600.0, false, dropped,
         Outcome{"amateur", false, "no connection", true, now - 25 * 3600.0}, "CACHED"},
        {"stale copy, no element sets", 25 * 3600.0, false, {200, "<html>busy</html>", {}, 0ms, false, false},
         Outcome{"amateur", false, "no element sets in the answer", true, now - 25 * 3600.0}, "CACHED"},
        {"nothing cached, error status", std::nullopt, false, {404, "", {}, 0ms, false, false},
         Outcome{"amateur", false, "HTTP 404", false, std::nullopt}, ""},
        {"forced over a fresh copy, fails", 60.0, true, {500, "", {}, 0ms, false, false},
         Outcome{"amateur", false, "HTTP 500", true, now - 60.0}, "CACHED"},
        {"forced over a fresh copy, downloaded", 60.0, true, {200, newBody, {}, 0ms, false, false},
         Outcome{"amateur", true, std::nullopt, false, std::nullopt}, "NEW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from an empty data folder, so a row without copyAge really has no copy
        // or stamp.
        Files::remove(Files::dataFolder());
        if (c.copyAge) {
            writeCache("amateur", cachedBody, *c.copyAge);
        }
        const auto stampBefore = Files::readFile(TLEManager::timestampFile("amateur"));
        server_.setResponse(groupTarget("amateur"), c.response);

        std::optional<TLEManager::CategoriesLoad> load;
        bool wrongPlace = false;
        // The completion records the thread it runs on and fills the load; the check right after
        // the call proves it did not run inside it.
        TLEManager::loadCategories({"amateur"}, c.force, [&](TLEManager::CategoriesLoad result) {
            wrongPlace = !platform::isMainThread();
            load = std::move(result);
        });
        EXPECT_FALSE(load.has_value()) << "never before the call returns";
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 10s));
        EXPECT_FALSE(wrongPlace);
        ASSERT_EQ(load->outcomes.size(), 1u);
        const Outcome& got = load->outcomes[0];
        EXPECT_EQ(got.key, c.expected.key);
        EXPECT_EQ(got.downloaded, c.expected.downloaded);
        EXPECT_EQ(got.failure, c.expected.failure);
        EXPECT_EQ(got.usingCachedCopy, c.expected.usingCachedCopy);
        // Both sides must agree on whether a stamp is present; the value is compared within 0.01
        // because stamps are written with three decimals.
        ASSERT_EQ(got.cachedCopyStamp.has_value(), c.expected.cachedCopyStamp.has_value());
        if (got.cachedCopyStamp) {
            EXPECT_NEAR(*got.cachedCopyStamp, *c.expected.cachedCopyStamp, 0.01);
        }
        if (*c.name) {
            ASSERT_EQ(load->sets.size(), 1u);
            EXPECT_EQ(load->sets[0].name, c.name);
        } else {
            EXPECT_TRUE(load->sets.empty());
        }
        // A failed row must leave the stamp as it was; a downloaded row must have written the new
        // body and a fresh stamp.
        if (c.expected.failure) {
            EXPECT_EQ(Files::readFile(TLEManager::timestampFile("amateur")), stampBefore)
                << "a failed download never touches the stamp";
        } else if (c.expected.downloaded) {
            EXPECT_EQ(Files::readFile(TLEManager::cacheFile("amateur")), newBody);
            EXPECT_FALSE(TLEManager::isCacheStale("amateur"));
        }
    }
}

// A user address without an HTTP status (a file address) is read like any
// answer; only a transport error or an HTTP error status fails.
TEST_F(TLEManagerTest, AFileAddressIsReadWithoutAnHttpStatus)
{
    const auto listFile = std::filesystem::path(home_.str()) / "list.tle";
    ASSERT_TRUE(Files::writeFileAtomically(listFile, tleText("FROM FILE", 4242)));
    const UserTLESource source("Local list", QUrl::fromLocalFile(QString::fromStdString(listFile.string()))
                                                 .toString()
                                                 .toStdString());
    ASSERT_TRUE(UserTLESourceStore::add(source));
    std::optional<TLEManager::CategoriesLoad> load;
    // Forced, since there is no cached copy; reading a file gives no HTTP status, yet the outcome
    // counts as downloaded with no failure.
    TLEManager::loadCategories({source.categoryKey()}, true,
                               [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 10s));
    ASSERT_EQ(load->outcomes.size(), 1u);
    EXPECT_EQ(load->outcomes[0].failure, std::nullopt);
    EXPECT_TRUE(load->outcomes[0].downloaded);
    ASSERT_NE(find(load->sets, 4242), nullptr);
    EXPECT_EQ(find(load->sets, 4242)->name, "FROM FILE");
}

// A server that does not end its body: past the bound the download fails
// like any other, the last good copy stands in and the cache is not touched.
// The bounds are the test's own, so that no row streams the program's 64 MiB.
//
// The server falls silent after 32 MiB, far past either bound and short of
// the program's own: a download that did not end at the bound (one that
// read on, or only looked at the size at the end, or held the program's
// bound instead) waits there and times out, rather than failing as too
// large. What the server sends is no measure: an aborted transfer's
// connection is closed by Qt's own thread, and until then that thread
// drains it; on a loaded machine that took seconds, and a server on this
// machine sent hundreds of megabytes meanwhile.
TEST_F(TLEManagerTest, ABodyPastTheBoundFailsAndTheLastGoodCopyStays)
{
    // The server sends pieces of 64 KiB; 512 of them make the 32 MiB after which it falls silent.
    test::EndlessHttpServer endless;
    endless.fallSilentAfter(512); // pieces of 64 KiB
    const UserTLESource source("Endless", endless.url());
    ASSERT_TRUE(UserTLESourceStore::add(source));
    const std::string key = source.categoryKey();
    const std::string cachedBody = tleText("CACHED", 777);
    // The two bounds are 256 KiB (256 shifted left by 10) and 1 MiB (1 shifted left by 20), each
    // far below 32 MiB.
    for (const std::size_t limit : {std::size_t{256} << 10, std::size_t{1} << 20}) {
        SCOPED_TRACE(limit);
        // Set before the load; TearDown also resets it should an assertion end the case early.
        platform::Http::setBodyLimit(limit);
        // A stale copy makes the load download, so the bound is reached and the copy stands in.
        writeCache(key, cachedBody, 25 * 3600);
        const auto stampBefore = Files::readFile(TLEManager::timestampFile(key));
        std::optional<TLEManager::CategoriesLoad> load;
        TLEManager::loadCategories({key}, false, [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
        // A longer wait than elsewhere, since the aborted transfer can take seconds to be closed.
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 60s));
        ASSERT_EQ(load->outcomes.size(), 1u);
        EXPECT_EQ(load->outcomes[0].failure, std::string("answer too large"));
        EXPECT_TRUE(load->outcomes[0].usingCachedCopy);
        ASSERT_EQ(load->sets.size(), 1u);
        EXPECT_EQ(load->sets[0].name, "CACHED");
        EXPECT_EQ(Files::readFile(TLEManager::cacheFile(key)), cachedBody);
        EXPECT_EQ(Files::readFile(TLEManager::timestampFile(key)), stampBefore);
    }
    platform::Http::setBodyLimit(0);
}

// A proxy variable that cannot be used is the reason the user reads, not a
// host that was not found; the last good copy stands in meanwhile.
TEST_F(TLEManagerTest, AProxyThatCannotBeUsedIsTheReasonTold)
{
    // The environment's proxy rules, as the program runs, for this test only.
    struct EnvironmentRules {
        // For the scope of this object, the environment names an https proxy, Qt is told to read
        // the system's proxy rules, and host lookups refuse to start, so a request that went
        // direct fails at once rather than asking a name server.
        EnvironmentRules()
        {
            qputenv("http_proxy", "https://proxy.zelvane.test:3128");
            QNetworkProxyFactory::setUseSystemConfiguration(true);
            // Should the request go direct after all, its host's lookup
            // cannot start: no name server is asked.
            platform::HostLookups::refuseThreadStarts(true);
        }
        // Undoes the three settings and restores the network isolation the other cases run under.
        ~EnvironmentRules()
        {
            platform::HostLookups::refuseThreadStarts(false);
            qunsetenv("http_proxy");
            test::isolateNetwork();
        }
        // Not copyable, so the environment is restored exactly once.
        EnvironmentRules(const EnvironmentRules&) = delete;
        EnvironmentRules& operator=(const EnvironmentRules&) = delete;
    };
    // The host is never resolved: the request is refused at the proxy step or at the refused
    // lookup.
    const UserTLESource source("Behind a proxy", "http://far.zelvane.test/elements.txt");
    ASSERT_TRUE(UserTLESourceStore::add(source));
    writeCache(source.categoryKey(), tleText("CACHED", 777), 25 * 3600);
    std::optional<TLEManager::CategoriesLoad> load;
    {
        // The rules end with this block, after the completion is seen; an assertion that ends the
        // case early still runs the destructor.
        const EnvironmentRules rules;
        TLEManager::loadCategories({source.categoryKey()}, false,
                                   [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 10s));
    }
    ASSERT_EQ(load->outcomes.size(), 1u);
    // The failure names the variable and its value in curly quotes, and lists the proxy schemes
    // that are accepted.
    EXPECT_EQ(load->outcomes[0].failure,
              std::string("http_proxy \u201chttps://proxy.zelvane.test:3128\u201d cannot be used: only http, socks5 "
                          "and socks5h proxies are supported"));
    EXPECT_TRUE(load->outcomes[0].usingCachedCopy);
    ASSERT_EQ(load->sets.size(), 1u);
    EXPECT_EQ(load->sets[0].name, "CACHED");
}

// While a download runs, the interim receiver gets what is at hand (a fresh
// copy, the running download's stale copy) and its completion never comes
// before the answer; a second load asked for meanwhile waits for that same
// answer instead of asking again or reading the copy being replaced.
TEST_F(TLEManagerTest, ARunningDownloadShowsItsCopyAndAnswersEveryLoadWaitingOnIt)
{
    // amateur is fresh and comes from the cache; stations is stale and its download is held at the
    // server, so it stays running while the rest of the case works.
    writeCache("amateur", tleText("AMATEUR", 100), 60.0);
    writeCache("stations", tleText("STATIONS OLD", 200), 25 * 3600.0);
    server_.setResponse(groupTarget("stations"), 200, tleText("STATIONS NEW", 200));
    server_.hold(groupTarget("stations"));

    // Pictures arrive through the fourth argument to loadCategories; each one must come before the
    // final result.
    std::vector<TLEManager::CategoriesLoad> pictures;
    std::optional<TLEManager::CategoriesLoad> first;
    TLEManager::loadCategories(
        {"amateur", "stations"}, false, [&](TLEManager::CategoriesLoad result) { first = std::move(result); },
        [&](TLEManager::CategoriesLoad picture) {
            EXPECT_FALSE(first.has_value()) << "no picture after the result";
            pictures.push_back(std::move(picture));
        });
    // Waits for both the first picture and the held request, so the picture is taken while the
    // stations download is open.
    ASSERT_TRUE(test::waitUntil([&]() { return !pictures.empty() && server_.heldCount(groupTarget("stations")) == 1; }, 10s));
    EXPECT_FALSE(pictures[0].complete);
    ASSERT_EQ(pictures[0].sets.size(), 2u);
    EXPECT_EQ(find(pictures[0].sets, 100)->name, "AMATEUR");
    EXPECT_EQ(find(pictures[0].sets, 200)->name, "STATIONS OLD");
    // A running download's outcome shows no download, no failure and no cached copy in use, though
    // its stale copy's set is shown.
    EXPECT_EQ(pictures[0].outcomes[1], (TLEManager::CategoryOutcome{"stations", false, std::nullopt, false, std::nullopt}));

    // A fresh stamp would send a plain load to the cache: it waits instead.
    writeCache("stations", tleText("STATIONS OLD", 200), 60.0);
    std::optional<TLEManager::CategoriesLoad> second;
    TLEManager::loadCategories({"stations"}, false, [&](TLEManager::CategoriesLoad result) { second = std::move(result); });
    // The pause gives a wrong early answer time to arrive before both results are checked as still
    // absent.
    test::spinFor(50ms);
    EXPECT_FALSE(first.has_value());
    EXPECT_FALSE(second.has_value());

    server_.release(groupTarget("stations"));
    ASSERT_TRUE(test::waitUntil([&]() { return first.has_value() && second.has_value(); }, 10s));
    // One request for stations served both loads.
    EXPECT_EQ(server_.requestCount(groupTarget("stations")), 1);
    for (const auto* load : {&*first, &*second}) {
        EXPECT_TRUE(load->complete);
        ASSERT_NE(find(load->sets, 200), nullptr);
        EXPECT_EQ(find(load->sets, 200)->name, "STATIONS NEW");
        EXPECT_TRUE(load->outcomes.back().downloaded);
    }
    // The first load carries both categories; the second asked only for stations.
    EXPECT_EQ(first->sets.size(), 2u);
    // No further picture came after the first, since the result itself followed the release.
    EXPECT_EQ(pictures.size(), 1u);
}

// Every picture shows the imported sets beside the categories, and the
// whole result reads them afresh: an import made while the load runs is
// in it.
TEST_F(TLEManagerTest, PicturesAndTheResultCarryTheImportedSets)
{
    // Set 7 is imported before the load and must appear in every picture.
    ASSERT_EQ(CustomTLEStore::importFromText(tleText("MINE", 7)).count, 1);
    writeCache("stations", tleText("STATIONS OLD", 200), 25 * 3600.0);
    server_.setResponse(groupTarget("amateur"), 200, tleText("AMATEUR", 100));
    server_.setResponse(groupTarget("stations"), 200, tleText("STATIONS NEW", 200));
    // Both downloads are held; amateur has no copy at all, so the first picture lacks 100.
    server_.hold(groupTarget("amateur"));
    server_.hold(groupTarget("stations"));

    std::vector<TLEManager::CategoriesLoad> pictures;
    std::optional<TLEManager::CategoriesLoad> result;
    TLEManager::loadCategories(
        {"amateur", "stations"}, false, [&](TLEManager::CategoriesLoad load) { result = std::move(load); },
        [&](TLEManager::CategoriesLoad picture) { pictures.push_back(std::move(picture)); });
    ASSERT_TRUE(test::waitUntil(
        [&]() {
            return !pictures.empty() && server_.heldCount(groupTarget("amateur")) == 1 &&
                   server_.heldCount(groupTarget("stations")) == 1;
        },
        10s));
    server_.release(groupTarget("amateur"));
    // Releasing amateur gives a second picture: the first shows {200, 7}, from the stale stations
    // copy and the import, the second adds 100.
    ASSERT_TRUE(test::waitUntil([&]() { return pictures.size() == 2; }, 10s));
    const std::vector<std::vector<std::int64_t>> shown = {{200, 7}, {100, 200, 7}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].sets.size(), shown[i].size());
        for (const std::int64_t id : shown[i]) {
            EXPECT_NE(find(pictures[i].sets, id), nullptr) << id;
        }
        ASSERT_NE(find(pictures[i].sets, 7), nullptr);
        EXPECT_EQ(find(pictures[i].sets, 7)->source, "custom");
    }

    // Set 8 is imported while the load still waits on stations; the result reads imports afresh
    // and so carries it, while the two pictures taken before do not.
    ASSERT_EQ(CustomTLEStore::importFromText(tleText("MINE TOO", 8)).count, 1);
    server_.release(groupTarget("stations"));
    ASSERT_TRUE(test::waitUntil([&]() { return result.has_value(); }, 10s));
    EXPECT_EQ(result->sets.size(), 4u);
    for (const std::int64_t id : {100, 200, 7, 8}) {
        EXPECT_NE(find(result->sets, id), nullptr) << id;
    }
    EXPECT_EQ(find(result->sets, 200)->name, "STATIONS NEW");
    EXPECT_EQ(pictures.size(), 2u);
}

// Each download failure is told with its own reason, and the last good
// copy stands in for all of them.
TEST_F(TLEManagerTest, DownloadFailuresTellTheirTrueReasons)
{
    // A 64 KiB body limit, so that the deflate answer below passes it on the wire and exceeds it
    // once unpacked.
    constexpr std::size_t bound = 64 * 1024;
    platform::Http::setBodyLimit(bound);
    HttpTestServer::Response cut;
    cut.body = tleText("CUT", 1);
    // The header promises four times the bytes sent, so the connection ends before the answer
    // does.
    cut.headers = {{"Content-Length", std::to_string(cut.body.size() * 4)}};
    server_.setResponse("/cut", cut);
    // The address redirects to itself.
    server_.setResponse("/loop", HttpTestServer::redirect("/loop"));
    HttpTestServer::Response bomb;
    // qCompress output begins with a four-byte length, which mid(4) drops, leaving a zlib stream
    // served as deflate; it unpacks to 4 * 64 KiB = 256 KiB of spaces, four times the bound.
    bomb.body = qCompress(QByteArray(4 * bound, ' ')).mid(4).toStdString();
    bomb.headers = {{"Content-Encoding", "deflate"}};
    server_.setResponse("/bomb", bomb);
    HttpTestServer::Response corrupt;
    // Declared as gzip, but the bytes after the header are plain text, so unpacking fails.
    corrupt.body = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03 not deflate at all";
    corrupt.headers = {{"Content-Encoding", "gzip"}};
    server_.setResponse("/corrupt", corrupt);
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    server_.setResponse("/dropped", dropped);
    const auto fileUrl = [this](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString(home_.str()) + "/" + name).toString().toStdString();
    };
    const struct {
        std::string url;
        const char* failure;
    } cases[] = {
        {server_.url("/cut"), "connection closed before the answer ended"},
        {server_.url("/loop"), "redirect loop"},
        {server_.url("/bomb"), "answer too large once unpacked"},
        {server_.url("/corrupt"), "answer could not be unpacked"},
        {server_.url("/dropped"), "no connection"},
        {fileUrl("missing.tle"), "file not found"},
        {fileUrl(""), "file could not be read"},
    };
    // A distinct name per source gives each case its own key and cache files.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const UserTLESource source("Source " + std::to_string(index++), c.url);
        ASSERT_TRUE(UserTLESourceStore::add(source));
        writeCache(source.categoryKey(), tleText("CACHED", 777), 25 * 3600);
        std::optional<TLEManager::CategoriesLoad> load;
        TLEManager::loadCategories({source.categoryKey()}, false,
                                   [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 10s));
        ASSERT_EQ(load->outcomes.size(), 1u);
        // Every reason is a different text, so a reason that fell back to a generic failure would
        // not match.
        EXPECT_EQ(load->outcomes[0].failure, std::string(c.failure));
        EXPECT_TRUE(load->outcomes[0].usingCachedCopy);
        ASSERT_EQ(load->sets.size(), 1u);
        EXPECT_EQ(load->sets[0].name, "CACHED");
    }
    // Reset here as well as in TearDown, once all rows have run.
    platform::Http::setBodyLimit(0);
}

// A load whose own job runs out of memory (reading its caches) still ends,
// without sets, and the category says why. The download it set going ends
// all the same and stores its answer, which the next load reads from the
// cache.
TEST_F(TLEManagerTest, ALoadThatRunsOutOfMemoryStillEndsAndSaysWhy)
{
    // The load is forced, so it starts a download; the next job on the work lane, the one reading
    // the caches, fails as out of memory.
    server_.setResponse(groupTarget("amateur"), 200, "[" + ommJson("NEW", 100, "2024-02-29T00:00:00") + "]");
    platform::failNextBackgroundJobs(platform::Lane::work, 1);
    std::optional<TLEManager::CategoriesLoad> load;
    TLEManager::loadCategories({"amateur"}, true, [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
    // Two waits: one for the load's completion, one for the download it started to store its
    // answer and renew the stamp.
    ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 20s));
    ASSERT_TRUE(test::waitUntil([&]() { return !TLEManager::isCacheStale("amateur"); }, 20s));
    // The failed load reports no sets and no change; its outcome carries the load failure, while
    // failure, the download's reason, stays empty.
    EXPECT_FALSE(load->setsChanged);
    EXPECT_TRUE(load->sets.empty());
    ASSERT_EQ(load->outcomes.size(), 1u);
    EXPECT_TRUE(load->outcomes[0].loadFailed);
    EXPECT_EQ(load->outcomes[0].loadFailure, platform::Failure::OutOfMemory);
    EXPECT_FALSE(load->outcomes[0].failure.has_value());
    EXPECT_FALSE(TLEManager::isCacheStale("amateur"));

    // The next plain load finds the stored copy fresh and reads it; the single request counted is
    // the one the failed load started.
    const auto sets = fetch({"amateur"});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "NEW");
    EXPECT_EQ(server_.requestCount(groupTarget("amateur")), 1);
}

// A user source whose compressed answer would never end, or end only
// after gigabytes, is refused soon with its reason, without the memory of
// what it would unpack to; the last good copy stays on disk and stands in.
// The program's own bound holds: a gibibyte of zeros packed into a
// megabyte passes it once unpacked, empty gzip members without end pass it
// on the wire, and bytes after a deflate stream are refused at once.
TEST_F(TLEManagerTest, HostileCompressedAnswersEndSoonAndKeepTheLastGoodCopy)
{
    // Each row pairs an endless or hostile compressed body with the reason the load must report.
    const struct {
        const char* what;
        test::EndlessHttpServer::Body body;
        const char* failure;
    } cases[] = {
        {"a gzip bomb", test::gzipBomb(1024), "answer too large once unpacked"},
        {"empty gzip members without end", test::endlessEmptyGzipMembers(), "answer too large"},
        {"bytes after a deflate stream", test::deflateThenEndlessBytes(QByteArray::fromStdString(tleText("SENT", 1))),
         "answer could not be unpacked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server per row, since each serves a single body.
        test::EndlessHttpServer server(c.body);
        const UserTLESource source(c.what, server.url());
        ASSERT_TRUE(UserTLESourceStore::add(source));
        // A stale copy makes the load download, and the copy read back here is what must still be
        // on disk afterwards.
        writeCache(source.categoryKey(), tleText("CACHED", 777), 25 * 3600);
        const auto cached = Files::readFile(TLEManager::cacheFile(source.categoryKey()));
        ASSERT_TRUE(cached.has_value());

        // Measures how far resident memory grows from this point, so the check below sees what
        // this load cost.
        const test::ResidentPeak peak;
        std::optional<TLEManager::CategoriesLoad> load;
        TLEManager::loadCategories({source.categoryKey()}, false,
                                   [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
        // Minutes when nothing bounds the answer; a second or two here.
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 30s));
        // The bound is 300 MiB (300 shifted left by 20); the message shifts right by 20 to print
        // MiB.
        EXPECT_LT(peak.grown(), std::int64_t{300} << 20) << "the peak grew by " << (peak.grown() >> 20) << " MiB";
        ASSERT_EQ(load->outcomes.size(), 1u);
        EXPECT_EQ(load->outcomes[0].failure, std::string(c.failure));
        EXPECT_TRUE(load->outcomes[0].usingCachedCopy);
        ASSERT_EQ(load->sets.size(), 1u);
        EXPECT_EQ(load->sets[0].name, "CACHED");
        EXPECT_EQ(Files::readFile(TLEManager::cacheFile(source.categoryKey())), cached);
    }
}

// One name in a foreign encoding does not cost the whole answer: every set
// is read, the bad bytes of that name replaced, and the copy kept on disk
// reads back the same.
TEST_F(TLEManagerTest, AnswerWithBytesThatAreNotUtf8IsReadWithThemReplaced)
{
    std::string body;
    // Twenty-nine well-formed sets; the thirtieth, with the bad name, is added per case.
    for (int i = 1; i <= 29; ++i) {
        body += tleText("SAT " + std::to_string(i), 1000 + i);
    }
    const struct {
        const char* what;
        std::string name;
        std::string shown;
    } cases[] = {
        {"Latin-1", "M\xDCNCHEN \xC4\xD6\xDC\xDF", "M\uFFFDNCHEN \uFFFD\uFFFD\uFFFD\uFFFD"},
        {"stray continuation bytes", "SAT \x80\x80", "SAT \uFFFD\uFFFD"},
        {"a cut-short sequence", "SAT \xE2\x82", "SAT \uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cache is cleared and the load forced, so each case downloads its own body.
        Files::remove(Files::dataFolder());
        server_.setResponse(groupTarget("amateur"), 200, body + tleText(c.name, 4242));
        std::optional<TLEManager::CategoriesLoad> load;
        TLEManager::loadCategories({"amateur"}, true, [&](TLEManager::CategoriesLoad result) { load = std::move(result); });
        ASSERT_TRUE(test::waitUntil([&]() { return load.has_value(); }, 10s));
        ASSERT_EQ(load->outcomes.size(), 1u);
        EXPECT_EQ(load->outcomes[0].failure, std::nullopt);
        EXPECT_TRUE(load->outcomes[0].downloaded);
        EXPECT_EQ(load->sets.size(), 30u);
        ASSERT_NE(find(load->sets, 4242), nullptr);
        EXPECT_EQ(find(load->sets, 4242)->name, c.shown);
        // Reading the stored copy back gives all 30 sets, so what was written parses like the
        // download.
        const auto cached = TLEManager::loadCached("amateur");
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->size(), 30u);
    }
}

TEST_F(TLEManagerTest, CategoryDescriptions)
{
    // A built-in key gives its description; an unknown key is returned unchanged.
    EXPECT_EQ(TLEManager::describeCategory("amateur"), "Amateur Radio");
    EXPECT_EQ(TLEManager::describeCategory("no-such-key"), "no-such-key");

    // A user's address is described by the name the user gave it, as long
    // as it is stored, though its key has its spaces and slashes replaced.
    const UserTLESource mine("My birds / 2", server_.url("/mine.txt"));
    // The key replaces the spaces and slash of the name, so the stored name is looked up by the
    // source, not read back from the key.
    const std::string key = mine.categoryKey();
    EXPECT_EQ(TLEManager::describeCategory(key), key) << "not stored yet";
    ASSERT_TRUE(UserTLESourceStore::add(mine));
    EXPECT_EQ(TLEManager::describeCategory(key), "My birds / 2");
    // Once the source is removed, the key is returned as is again.
    UserTLESourceStore::remove(mine.id);
    EXPECT_EQ(TLEManager::describeCategory(key), key) << "removed";
}

TEST_F(TLEManagerTest, CategoriesWithoutAnythingStillComplete)
{
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    // Four keys that yield nothing: a dropped connection, a 500, a key naming no category, and a
    // user source whose address does not parse.
    server_.setResponse(groupTarget("amateur"), dropped);
    server_.setResponse(groupTarget("stations"), 500, "oops");
    ASSERT_TRUE(UserTLESourceStore::add(UserTLESource("Bad address", "not a valid address")));
    const auto sets = fetch({"amateur", "stations", "no-such-key", "user:Bad_address"});
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(server_.requestCount(groupTarget("stations")), 1);
    // amateur may be retried after the drop, so the total is its own count plus the one stations
    // request.
    EXPECT_EQ(server_.totalRequests(), server_.requestCount(groupTarget("amateur")) + 1)
        << "unknown keys and unparsable addresses make no request";
    // Failed downloads write neither copy nor stamp.
    EXPECT_FALSE(Files::exists(TLEManager::cacheFile("amateur")));
    EXPECT_FALSE(Files::exists(TLEManager::timestampFile("stations")));
}

// A request that cannot be made is answered like every other: later, on
// the main thread, once; never inside the call, where it would re-enter
// its caller.
TEST_F(TLEManagerTest, RequestsThatCannotBeMadeAreAnsweredLaterAndOnce)
{
    ASSERT_TRUE(UserTLESourceStore::add(UserTLESource("Bad address", "not a valid address")));
    // Records how the completion was called: how often, whether before the call returned, off the
    // main thread, and with no answer.
    struct Answer {
        int calls = 0;
        bool returned = false;
        bool early = false;
        bool absent = false;
        bool offMain = false;
    };
    // A completion that notes how it was called, whatever its answer's type.
    const auto hears = [](const std::shared_ptr<Answer>& answer) {
        // Generic, since fetchCategory and fetchByNoradId complete with different types; both test
        // false when empty.
        return [answer](auto got) {
            answer->early = answer->early || !answer->returned;
            answer->offMain = answer->offMain || !platform::isMainThread();
            answer->absent = !got;
            ++answer->calls;
        };
    };
    const struct {
        const char* what;
        std::function<void(const std::shared_ptr<Answer>&)> ask;
    } cases[] = {
        {"a key that names no category",
         [&](const std::shared_ptr<Answer>& answer) { TLEManager::fetchCategory("no-such-key", hears(answer)); }},
        {"a user source whose address does not parse",
         [&](const std::shared_ptr<Answer>& answer) { TLEManager::fetchCategory("user:Bad_address", hears(answer)); }},
        {"one satellite from a service address that does not parse",
         [&](const std::shared_ptr<Answer>& answer) {
             // A space in the host makes the service address unparsable; the fixture's address is
             // restored right after the call, so the next uses of the service go to the local
             // server.
             TLEManager::setServiceBaseURL("http://not a host");
             TLEManager::fetchByNoradId(25544, hears(answer));
             TLEManager::setServiceBaseURL(server_.url(""));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = std::make_shared<Answer>();
        c.ask(answer);
        // Any completion counted before this point ran inside the call.
        EXPECT_EQ(answer->calls, 0) << "answered inside the call";
        answer->returned = true;
        ASSERT_TRUE(test::waitUntil([&]() { return answer->calls > 0; }, 10s));
        // Waiting for background work and then spinning lets a second, duplicate completion arrive
        // before the count is checked.
        ASSERT_TRUE(platform::waitForBackgroundWork(10000));
        test::spinFor(20ms);
        EXPECT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->early);
        EXPECT_FALSE(answer->offMain);
        EXPECT_TRUE(answer->absent);
    }
    // A key that no longer names a category still serves its fresh copy.
    writeCache("retired", "[" + ommJson("OLD", 5, "2024-02-28T00:00:00") + "]", 3600);
    const auto sets = fetch({"retired", "no-such-key"});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].source, "retired");
    EXPECT_EQ(server_.totalRequests(), 0);
}

// Where a load's step is when a download it will wait for ends: the
// release of that download is asked for at one of these moments.
enum class Moment { RightAfterTheCall, AsTheCachesAreRead, AfterTheCachesAreRead };

// observeSteps takes a plain function, which captures nothing, so the observer reads these globals
// for its target and state.
HttpTestServer* releasingServer = nullptr;
std::string releasingTarget;
// exchange makes the release happen once, however many steps are observed.
std::atomic<bool> releaseAsked{false};
std::atomic<bool> releaseAtEnd{false};

// Acts only on background-work steps: with releaseAtEnd false it acts on a step's beginning, with
// it true on its end. releaseAsked preset to true keeps the observer from acting at all.
void releaseFromTheReading(platform::Step step, bool begins) noexcept
{
    if (step != platform::Step::BackgroundWork || begins == releaseAtEnd.load() || releaseAsked.exchange(true)) {
        return;
    }
    // The server answers on the main thread.
    platform::postToMain([] { releasingServer->release(releasingTarget); });
}

// After Refresh, a plain load of the same category (a subscription, an
// import, a source added) is asked for while the refresh's download runs.
// However soon that download ends (while the plain load still reads the
// caches of its other sources, or after), the plain load waits for it and
// shows its sets, never the copy from before the refresh; and the category
// is asked for once.
TEST_F(TLEManagerTest, ALoadAskedForDuringARefreshShowsTheRefreshedSetsHoweverSoonTheyCome)
{
    // A source with a large fresh copy, which takes a while to read.
    const UserTLESource big("Big source", server_.url("/big.txt"));
    // A fresh copy of 4000 sets, which takes a while to read, keeps the plain load's cache reading
    // open long enough for the release to land inside it.
    ASSERT_TRUE(UserTLESourceStore::add(big));
    std::string bigBody;
    constexpr int kBigSets = 4000;
    for (int i = 0; i < kBigSets; ++i) {
        bigBody += tleText("BIG " + std::to_string(i), 30000 + i);
    }
    writeCache(big.categoryKey(), bigBody, 60.0);
    const std::string target = groupTarget("amateur");
    server_.setResponse(target, 200, "[" + ommJson("ISS NEW", 25544, "2024-02-29T00:00:00") + "]");

    // Five rounds; the first two moments run twice. Each round starts with a fresh old copy and a
    // held request.
    for (const Moment moment : {Moment::RightAfterTheCall, Moment::AsTheCachesAreRead, Moment::AfterTheCachesAreRead,
                                Moment::RightAfterTheCall, Moment::AsTheCachesAreRead}) {
        SCOPED_TRACE("moment " + std::to_string(static_cast<int>(moment)));
        // The copy from before the refresh, fresh enough to be served.
        writeCache("amateur", "[" + ommJson("ISS OLD", 25544, "2024-02-27T00:00:00") + "]", 600.0);
        server_.hold(target);
        const int requestsBefore = server_.requestCount(target);

        std::optional<TLEManager::CategoriesLoad> refresh;
        TLEManager::loadCategories({"amateur"}, true,
                                   [&](TLEManager::CategoriesLoad result) { refresh = std::move(result); });
        // The refresh's request is held and its reading done before the plain load is made.
        ASSERT_TRUE(test::waitUntil([&]() { return server_.heldCount(target) == 1; }, 10s));
        ASSERT_TRUE(platform::waitForBackgroundWork(10000));

        releasingServer = &server_;
        releasingTarget = target;
        // For RightAfterTheCall the observer stays silent and the release is made directly after
        // the call.
        releaseAsked = moment == Moment::RightAfterTheCall;
        releaseAtEnd = moment == Moment::AfterTheCachesAreRead;
        platform::observeSteps(&releaseFromTheReading);
        std::optional<TLEManager::CategoriesLoad> plain;
        TLEManager::loadCategories({"amateur", big.categoryKey()}, false,
                                   [&](TLEManager::CategoriesLoad result) { plain = std::move(result); });
        if (moment == Moment::RightAfterTheCall) {
            server_.release(target);
        }
        // The observer is removed before asserting, so a timeout does not leave it installed for
        // later cases.
        const bool ended = test::waitUntil([&]() { return refresh.has_value() && plain.has_value(); }, 20s);
        platform::observeSteps(nullptr);
        ASSERT_TRUE(ended);

        // One request per round: the plain load joined the refresh's download instead of asking
        // again.
        EXPECT_EQ(server_.requestCount(target) - requestsBefore, 1) << "the category was asked for again";
        for (const auto* load : {&*refresh, &*plain}) {
            const TLEData* iss = find(load->sets, 25544);
            ASSERT_NE(iss, nullptr);
            EXPECT_EQ(iss->name, "ISS NEW");
            EXPECT_TRUE(load->outcomes.front().downloaded);
        }
        // 4000 sets from the big source plus the one ISS set.
        EXPECT_EQ(plain->sets.size(), kBigSets + 1u);
    }
}

// A refresh of two categories runs; a plain load of both and of a source
// with a fresh copy reads its caches. One refreshed category's download
// ends while the caches are still read (the source's copy lies on a disk
// that answers late), the other's runs on. The first picture shows the
// sets that landed, never the copy from before the refresh that was read
// just before they came.
TEST_F(TLEManagerTest, TheFirstPictureShowsADownloadThatEndedWhileTheCachesWereRead)
{
    const std::string amateur = groupTarget("amateur");
    const std::string stations = groupTarget("stations");
    writeCache("amateur", "[" + ommJson("ISS OLD", 25544, "2024-02-27T00:00:00") + "]", 600.0);
    writeCache("stations", tleText("STATIONS OLD", 200), 600.0);
    server_.setResponse(amateur, 200, "[" + ommJson("ISS NEW", 25544, "2024-02-29T00:00:00") + "]");
    server_.setResponse(stations, 200, tleText("STATIONS NEW", 200));
    // Both held: amateur is released while the caches are read, stations only after the first
    // picture.
    server_.hold(amateur);
    server_.hold(stations);
    std::optional<TLEManager::CategoriesLoad> refresh;
    TLEManager::loadCategories({"amateur", "stations"}, true,
                               [&](TLEManager::CategoriesLoad result) { refresh = std::move(result); });
    ASSERT_TRUE(test::waitUntil(
        [&]() { return server_.heldCount(amateur) == 1 && server_.heldCount(stations) == 1; }, 10s));
    // The refresh's own reading has ended, so the background work that follows is the plain
    // load's.
    ASSERT_TRUE(platform::waitForBackgroundWork(10000));

    // The source's stamp is a pipe: reading it waits until the test writes.
    const UserTLESource slow("Slow disk", server_.url("/slow.txt"));
    ASSERT_TRUE(UserTLESourceStore::add(slow));
    // No stamp is written, leaving its path free for the pipe.
    writeCache(slow.categoryKey(), tleText("SLOW", 300), std::nullopt);
    const std::filesystem::path stamp = TLEManager::timestampFile(slow.categoryKey());
    // A FIFO in place of the stamp: reading it blocks until a writer opens it, writes and closes.
    ASSERT_EQ(::mkfifo(stamp.c_str(), 0600), 0);
    int writer = -1;
    // Lets the reading go on, whatever happens to the test.
    const auto letOn = [&]() {
        if (writer < 0) {
            writer = ::open(stamp.c_str(), O_WRONLY | O_NONBLOCK);
        }
        if (writer >= 0) {
            const std::string text = formatFixed(kNow.timeIntervalSince1970() - 60.0, 3);
            EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(writer);
            writer = -1;
        }
    };
    // Runs letOn at scope exit, so a failed assertion never leaves the background reading blocked
    // on the pipe.
    struct Finally {
        std::function<void()> run;
        ~Finally() { run(); }
    } const letOnAtTheEnd{letOn};

    std::vector<TLEManager::CategoriesLoad> pictures;
    std::optional<TLEManager::CategoriesLoad> plain;
    TLEManager::loadCategories(
        {"amateur", "stations", slow.categoryKey()}, false,
        [&](TLEManager::CategoriesLoad result) { plain = std::move(result); },
        [&](TLEManager::CategoriesLoad picture) { pictures.push_back(std::move(picture)); });
    // Heard after the plain load has taken the download's end.
    bool amateurLanded = false;
    // Asked after the plain load, so its completion is heard only after that load has taken the
    // amateur download's end.
    TLEManager::fetchCategory("amateur", [&](auto) { amateurLanded = true; });
    // The reading has passed the refreshed categories' copies once it waits
    // at the pipe.
    ASSERT_TRUE(test::waitUntil(
        [&]() { return (writer = ::open(stamp.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10s));
    server_.release(amateur);
    ASSERT_TRUE(test::waitUntil([&]() { return amateurLanded; }, 10s));
    // No picture yet, since the reading is still blocked at the pipe.
    EXPECT_TRUE(pictures.empty());
    letOn();

    ASSERT_TRUE(test::waitUntil([&]() { return !pictures.empty(); }, 10s));
    // The plain load still waits on the held stations download.
    EXPECT_FALSE(plain.has_value());
    server_.release(stations);
    ASSERT_TRUE(test::waitUntil([&]() { return plain.has_value() && refresh.has_value(); }, 10s));
    // Every picture shows ISS NEW, though ISS OLD was read before the amateur download ended.
    for (const auto& picture : pictures) {
        ASSERT_NE(find(picture.sets, 25544), nullptr);
        EXPECT_EQ(find(picture.sets, 25544)->name, "ISS NEW");
        ASSERT_NE(find(picture.sets, 300), nullptr);
    }
    const std::map<std::int64_t, std::string> shown = {{25544, "ISS NEW"}, {200, "STATIONS NEW"}, {300, "SLOW"}};
    EXPECT_EQ(plain->sets.size(), shown.size());
    for (const auto& [id, name] : shown) {
        ASSERT_NE(find(plain->sets, id), nullptr) << id;
        EXPECT_EQ(find(plain->sets, id)->name, name);
    }
    // One request per category, shared by the refresh and the plain load.
    EXPECT_EQ(server_.requestCount(amateur), 1);
    EXPECT_EQ(server_.requestCount(stations), 1);
}

// A request made with an owner calls nothing for it once the owner is
// gone, pictures included; what it set going still ends, and a download
// still keeps its answer. While the owner lives, it hears as ever.
TEST_F(TLEManagerTest, NothingIsCalledForAnOwnerThatIsGone)
{
    const std::string omm = "[" + ommJson("ISS NEW", 25544, "2024-02-29T00:00:00") + "]";
    server_.setResponse(groupTarget("amateur"), 200, omm);
    server_.setResponse(groupTarget("stations"), 200, tleText("STATIONS NEW", 200));
    server_.setResponse(std::string(TLEManager::servicePath) + "?CATNR=25544&FORMAT=json", 200, omm);
    using Heard = std::function<void()>;
    // Each row asks through one entry point with an owner; downloadsAmateur marks those whose
    // download of amateur must still be stored after the owner is gone.
    const struct {
        const char* what;
        bool downloadsAmateur;
        std::function<void(platform::Owner, Heard)> ask;
    } cases[] = {
        {"a load and its pictures", true,
         [](platform::Owner owner, Heard heard) {
             TLEManager::loadCategories(
                 {"amateur", "stations"}, true, std::move(owner), [heard](auto) { heard(); },
                 [heard](auto) { heard(); });
         }},
        {"one category", true,
         [](platform::Owner owner, Heard heard) {
             TLEManager::fetchCategory("amateur", std::move(owner), [heard](auto) { heard(); });
         }},
        {"one satellite", false,
         [](platform::Owner owner, Heard heard) {
             TLEManager::fetchByNoradId(25544, std::move(owner), [heard](auto) { heard(); });
         }},
    };
    // Every transfer and job ended, and every letter to the main thread
    // opened.
    const auto settle = [] {
        ASSERT_TRUE(test::waitUntil([]() { return platform::Http::inFlight() == 0; }, 10s));
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(platform::waitForBackgroundWork(10000));
            const auto reached = std::make_shared<bool>(false);
            platform::postToMain([reached] { *reached = true; });
            ASSERT_TRUE(test::waitUntil([&]() { return *reached; }, 10s));
        }
    };
    for (const auto& c : cases) {
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (gone ? ", owner gone" : ", owner here"));
            // Stale copies of 25 hours make each request download.
            writeCache("amateur", "[" + ommJson("ISS OLD", 25544, "2024-02-27T00:00:00") + "]", 25 * 3600.0);
            writeCache("stations", tleText("STATIONS OLD", 200), 25 * 3600.0);
            const int requests = server_.totalRequests();
            // The owner is a shared_ptr; resetting it right after the call makes the owner gone.
            auto owner = std::make_shared<int>(0);
            int heard = 0;
            c.ask(owner, [&heard]() { ++heard; });
            if (gone) {
                owner.reset();
            }
            // The request must reach the server first, so the download is known to have started
            // before settling.
            ASSERT_TRUE(test::waitUntil([&]() { return server_.totalRequests() > requests; }, 10s));
            settle();
            if (gone) {
                EXPECT_EQ(heard, 0);
            } else {
                // At least one, because a load's pictures call the same counter beside its
                // completion.
                EXPECT_GE(heard, 1); // a load's pictures come beside its completion
            }
            if (c.downloadsAmateur) {
                // A fresh stamp shows the download stored its answer even with the owner gone.
                EXPECT_FALSE(TLEManager::isCacheStale("amateur")) << "the answer was not kept";
            }
        }
    }
}

TEST_F(TLEManagerTest, EmptyKeyListGivesTheImportedSetsOnly)
{
    // With no keys, the load yields only the two imported sets, both from "custom", and makes no
    // request.
    ASSERT_EQ(CustomTLEStore::importFromText(tleText("MINE", 7) + tleText("MINE AGAIN", 8)).count, 2);
    const auto sets = fetch({});
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(find(sets, 7)->source, "custom");
    EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(TLEManagerTest, CategoriesAreMergedOnePerSatelliteWithTheirSourceKeys)
{
    // Satellite 100 is in both categories and imported; 200 only in one.
    server_.setResponse(groupTarget("amateur"), 200,
                        "[" + ommJson("SAT 100", 100, "2024-02-20T00:00:00") + "," +
                            ommJson("SAT 200", 200, "2024-02-20T00:00:00") + "]");
    // cubesat's copy is fresh, so it is read without asking; amateur has none and is downloaded.
    writeCache("cubesat", "[" + ommJson("SAT 100", 100, "2024-02-20T00:00:00") + "]", 3600);
    const std::string userBody = tleText("SAT 300", 300, 40.0);
    ASSERT_TRUE(UserTLESourceStore::add(UserTLESource("My list", server_.url("/my/list.txt"))));
    server_.setResponse("/my/list.txt", 200, userBody);
    // Set 100 comes from amateur, cubesat and the import; the imported one is kept and all three
    // keys are listed.
    ASSERT_EQ(CustomTLEStore::importFromText(tleText("MY 100", 100, 51.0)).count, 1);

    const auto sets = fetch({"cubesat", "user:My_list", "amateur"});
    ASSERT_EQ(sets.size(), 3u);
    // Source keys are distinct, sorted and joined with commas.
    EXPECT_EQ(find(sets, 100)->source, "amateur,cubesat,custom");
    EXPECT_EQ(find(sets, 100)->name, "MY 100") << "imported set of the same epoch wins";
    EXPECT_EQ(find(sets, 200)->source, "amateur");
    EXPECT_EQ(find(sets, 300)->source, "user:My_list");
    // The user source's answer is stored under its sanitised key.
    EXPECT_EQ(Files::readFile(Files::dataFolder() / "tle" / "user-My_list.tle"), userBody);
    EXPECT_EQ(server_.requestCount(groupTarget("cubesat")), 0);
}

// Builds a set whose epoch is 2024, day 100.5 plus the offset in seconds as a fraction of a day:
// 60 seconds gives 100.5 + 60/86400, about 100.500694.
TLEData setAt(std::int64_t id, const char* source, double secondsAfter, const char* name = "")
{
    TLEData t;
    t.noradId = id;
    t.name = name;
    t.source = source;
    t.epochYear = 2024;
    t.epochDays = 100.5 + secondsAfter / 86400.0;
    return t;
}

// merge's rules: a newer set replaces the first comer only when more than 60 seconds newer; within
// that window, including exactly 60 seconds either way, the first stays unless the second is
// custom and the first is not. A custom set older by more than 60 seconds loses; an absent epoch
// neither replaces nor is replaced.
TEST(TLEMergeTest, TieWindowCustomPreferenceAndAbsentEpochs)
{
    struct Case {
        const char* label;
        TLEData first;
        TLEData second;
        const char* winner;
    };
    TLEData noEpoch = setAt(1, "weather", 0, "second");
    // A NaN day marks an absent epoch.
    noEpoch.epochDays = std::numeric_limits<double>::quiet_NaN();
    TLEData noEpochFirst = noEpoch;
    noEpochFirst.name = "first";
    const Case cases[] = {
        {"custom 30 s older wins", setAt(1, "amateur", 0, "first"), setAt(1, "custom", -30, "second"), "second"},
        {"custom 61 s older loses", setAt(1, "amateur", 0, "first"), setAt(1, "custom", -61, "second"), "first"},
        {"custom 61 s newer wins", setAt(1, "amateur", 0, "first"), setAt(1, "custom", 61, "second"), "second"},
        {"exactly 60 s newer: first comer stays", setAt(1, "a", 0, "first"), setAt(1, "b", 60, "second"), "first"},
        {"exactly 60 s older: first comer stays", setAt(1, "a", 0, "first"), setAt(1, "b", -60, "second"), "first"},
        {"60.5 s newer wins", setAt(1, "a", 0, "first"), setAt(1, "b", 60.5, "second"), "second"},
        {"custom does not displace custom", setAt(1, "custom", 0, "first"), setAt(1, "custom", 10, "second"), "first"},
        {"download does not displace custom in the window", setAt(1, "custom", 0, "first"),
         setAt(1, "amateur", 59, "second"), "first"},
        {"absent epoch never replaces", setAt(1, "a", 0, "first"), noEpoch, "first"},
        {"absent epoch is never replaced", noEpochFirst, setAt(1, "custom", 1e6, "second"), "first"},
    };
    for (const auto& c : cases) {
        // Sets come in the given order, so "first" is the first comer.
        const auto merged = TLEManager::merge({c.first, c.second});
        ASSERT_EQ(merged.size(), 1u) << c.label;
        EXPECT_EQ(merged[0].name, c.winner) << c.label;
    }
}

TEST(TLEMergeTest, SourceKeysAreDistinctSortedAndJoined)
{
    // Eight sets for three satellites: duplicates and empty sources add nothing to a satellite's
    // key list.
    const auto merged = TLEManager::merge({
        setAt(1, "user:Z", 0), setAt(1, "custom", 0), setAt(1, "amateur", 0), setAt(1, "amateur", 0),
        setAt(1, "", 0), setAt(1, "cubesat", 0), setAt(2, "a,b", 0), setAt(3, "", 0),
    });
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(find(merged, 1)->source, "amateur,cubesat,custom,user:Z");
    // A single set's source is kept as given, comma and all.
    EXPECT_EQ(find(merged, 2)->source, "a,b");
    // A satellite whose only source is empty keeps an empty source.
    EXPECT_EQ(find(merged, 3)->source, "");
}

TEST_F(TLEManagerTest, FetchByNoradId)
{
    // Single satellites are asked for with CATNR instead of GROUP.
    const std::string target = std::string(TLEManager::servicePath) + "?CATNR=25544&FORMAT=json";
    server_.setResponse(target, 200,
                        "[" + ommJson("ISS", 25544, "2024-02-28T00:00:00") + "," +
                            ommJson("OTHER", 1, "2024-02-28T00:00:00") + "]");
    std::atomic<int> calls{0};
    std::optional<TLEData> got;
    // The answer holds two sets; only the one with the asked number is returned.
    TLEManager::fetchByNoradId(25544, [&](std::optional<TLEData> set) {
        got = std::move(set);
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&]() { return calls.load() == 1; }, 10s));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, "ISS");
    // The set carries no source key, and no cache file is written for a single satellite.
    EXPECT_EQ(got->source, "");
    EXPECT_FALSE(Files::exists(Files::dataFolder() / "tle" / "25544.tle"));

    std::atomic<int> failures{0};
    // No answer is set for this target, so the server gives its 404 page; a set would add 100 and
    // no set adds 1, so 1 means a single empty completion.
    TLEManager::fetchByNoradId(1, [&](std::optional<TLEData> set) { failures += set ? 100 : 1; });
    ASSERT_TRUE(test::waitUntil([&]() { return failures.load() > 0; }, 10s));
    EXPECT_EQ(failures.load(), 1) << "a 404 page gives no element set";
}

} // namespace
} // namespace zelvane
