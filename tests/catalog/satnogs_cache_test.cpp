/*
 * Exercises the per-satellite transmitter cache against a local HTTP server, with the home folder
 * in a temporary directory and the clock fixed, so every stamp is judged against one known moment.
 * The fixture's fetch helper runs fetchWithCache and records whether its completion ran before the
 * call returned, which is how a list served from the files is told from a download. The cases
 * cover which files and stamps are served and which trigger a download, how failed or empty
 * answers fall back on the cached list without touching the files, and what survives a failing
 * save. Others check that the in-flight download count returns to zero on every path: a completion
 * that throws, an owner that is gone, memory running out at each allocation, and many satellites
 * fetched at once.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "catalog/satnogs_cache.h"
#include "catalog/satnogs_fetch.h"
#include "orbital/date.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/http_test_server.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

namespace Files = platform::Files;
using test::HttpTestServer;

constexpr const char* kAnswer =
    R"([{"description":"Rpt","alive":true,"downlink_low":436795000,"uplink_low":145850000}])";
constexpr const char* kCachedList =
    R"([{"freq":145800000,"mode":"FM","description":"Cached","direction":"down","inverting":false}])";
// 1'700'000'000 seconds after 1970, the moment stampAgo and the written stamps count back from.
const Date kNow = Date::fromNanosecondsSince1970(1'700'000'000'000'000'000LL);

class SatNOGSCacheTest : public ::testing::Test {
protected:
    // The order matters for each case: the home folder decides where the cache files go, the host
    // where downloads are sent, and the fixed clock how old a stamp is.
    void SetUp() override
    {
        Files::setHomeFolder(home_.str());
        SatNOGSFetch::setHost(server_.url());
        Clock::setFixed(kNow);
    }
    // Undone in reverse so no case leaks its folder, host or clock into the next.
    void TearDown() override
    {
        Clock::clearFixed();
        SatNOGSFetch::setHost("");
        Files::setHomeFolder({});
    }

    // The request path the server is primed on for one catalogue number; requestCount on it tells
    // whether a fetch went to the network.
    static std::string target(std::int64_t id)
    {
        return "/api/transmitters/?format=json&satellite__norad_cat_id=" + std::to_string(id);
    }

    // Writes the list and its stamp directly, so a case starts from files in a known state rather
    // than from an earlier download.
    void writeFiles(std::int64_t id, const std::string& list, const std::string& stamp)
    {
        ASSERT_TRUE(Files::writeFileAtomically(SatNOGSCache::cacheFile(id), list));
        ASSERT_TRUE(Files::writeFileAtomically(SatNOGSCache::timestampFile(id), stamp));
    }

    // A whole-second stamp that many seconds before kNow, truncated through long long:
    // stampAgo(3600) gives "1699996400", and stampAgo(200 * 3600.0) gives "1699280000", past the
    // 168-hour limit.
    static std::string stampAgo(double seconds)
    {
        return std::to_string(static_cast<long long>(1'700'000'000 - seconds));
    }

    struct Result {
        std::vector<Transmitter> list;
        bool synchronous = false;
    };

    // Runs fetchWithCache and waits for its single completion.
    Result fetch(std::int64_t id)
    {
        // Kept behind a shared_ptr so the completion can still write here if it fires after fetch
        // has returned.
        struct Shared {
            std::mutex mutex;
            int calls = 0;
            std::vector<Transmitter> list;
        };
        auto shared = std::make_shared<Shared>();
        SatNOGSCache::fetchWithCache(id, [shared](std::vector<Transmitter> list) {
            std::lock_guard lock(shared->mutex);
            ++shared->calls;
            shared->list = std::move(list);
        });
        Result result;
        {
            std::lock_guard lock(shared->mutex);
            // Read straight after fetchWithCache returns: a call already made means the list came
            // from the files on the calling thread.
            result.synchronous = shared->calls == 1;
        }
        EXPECT_TRUE(test::waitUntil([&] {
            std::lock_guard lock(shared->mutex);
            return shared->calls > 0;
        }));
        // The extra wait gives a second, unwanted completion time to arrive before the count is
        // checked.
        test::spinFor(std::chrono::milliseconds(20));
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->calls, 1);
        result.list = shared->list;
        return result;
    }

    test::TempDir home_;
    HttpTestServer server_;
};

// The folder is created when asked for, and a negative catalogue number keeps its minus sign in
// both file names.
TEST_F(SatNOGSCacheTest, FilesLiveInTheDataFolderUnderTheSignedNumber)
{
    const auto folder = std::filesystem::path(home_.str()) / ".zelvane" / "satnogs";
    EXPECT_EQ(SatNOGSCache::cacheDir(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(SatNOGSCache::cacheFile(25544), folder / "25544.json");
    EXPECT_EQ(SatNOGSCache::timestampFile(-2), folder / "-2.timestamp");
    // 168 hours, a week, is the age past which a stamp is stale.
    EXPECT_EQ(SatNOGSCache::defaultMaxAgeHours, 168.0);
}

// The one answered record has both a downlink and an uplink, so it becomes two transmitters,
// "(DL)" and "(UL)".
TEST_F(SatNOGSCacheTest, NoFilesDownloadsSavesAndHandsOnTheDownload)
{
    server_.setResponse(target(-1), 200, kAnswer);
    const auto result = fetch(-1);
    EXPECT_FALSE(result.synchronous);
    ASSERT_EQ(result.list.size(), 2u);
    EXPECT_EQ(result.list[0].description, "Rpt (DL)");
    EXPECT_EQ(server_.requestCount(target(-1)), 1);

    const auto saved = SatNOGSCache::loadCached(-1);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[1].description, "Rpt (UL)");
    // The caller gets the downloaded objects themselves, while loading the saved file builds new
    // ones with new ids.
    EXPECT_NE((*saved)[0].id, result.list[0].id); // handed on as downloaded, reloaded with fresh ids
    // The saved stamp is the fixed clock's seconds with one decimal.
    EXPECT_EQ(Files::readFile(SatNOGSCache::timestampFile(-1)), "1700000000.0");
    EXPECT_FALSE(SatNOGSCache::isCacheStale(-1));

    // Within the week the answer comes from the files, before the call returns.
    const auto again = fetch(-1);
    EXPECT_TRUE(again.synchronous);
    EXPECT_EQ(again.list.size(), 2u);
    EXPECT_EQ(server_.requestCount(target(-1)), 1);
}

// An empty answer with no cache is handed on as empty, but no file or stamp is created for it.
TEST_F(SatNOGSCacheTest, EmptyAnswerWithoutFilesWritesNothing)
{
    server_.setResponse(target(7530), 200, "[]");
    const auto result = fetch(7530);
    EXPECT_TRUE(result.list.empty());
    EXPECT_EQ(server_.requestCount(target(7530)), 1);
    EXPECT_FALSE(Files::exists(SatNOGSCache::cacheFile(7530)));
    EXPECT_FALSE(Files::exists(SatNOGSCache::timestampFile(7530)));
}

// Each case has a stamp only an hour old, so only the state of the list file decides between
// serving it and downloading.
TEST_F(SatNOGSCacheTest, FreshStampServesTheListFileOnlyWhenItDecodes)
{
    server_.setResponse(target(1), 200, kAnswer);
    server_.setResponse(target(2), 200, kAnswer);
    server_.setResponse(target(3), 200, kAnswer);
    struct Case {
        std::int64_t id;
        std::optional<std::string> list; // absent: no list file
        bool fromFile;
        std::size_t size;
    };
    // 1 has no list file; 2's freq is a string, so the file does not decode and is downloaded
    // over; 3's empty list decodes and is served as is; 4 has no server answer at all and needs
    // none.
    const Case cases[] = {
        {1, std::nullopt, false, 2},
        {2, std::string(R"([{"freq":"1","mode":"FM","description":"","direction":"down"}])"), false, 2},
        {3, std::string("[]"), true, 0},
        {4, std::string(kCachedList), true, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Files::writeFileAtomically(SatNOGSCache::timestampFile(c.id), stampAgo(3600)));
        if (c.list) {
            ASSERT_TRUE(Files::writeFileAtomically(SatNOGSCache::cacheFile(c.id), *c.list));
        }
        const auto result = fetch(c.id);
        EXPECT_EQ(result.synchronous, c.fromFile) << c.id;
        EXPECT_EQ(result.list.size(), c.size) << c.id;
        EXPECT_EQ(server_.requestCount(target(c.id)), c.fromFile ? 0 : 1) << c.id;
    }
}

// A 200-hour stamp is stale, so every fetch asks the server, and whatever fails falls back on the
// cached list.
TEST_F(SatNOGSCacheTest, StaleCacheWithEmptyAnswerFallsBackAndKeepsTheFiles)
{
    const std::string stamp = stampAgo(200 * 3600.0);
    writeFiles(43017, kCachedList, stamp);
    ASSERT_TRUE(SatNOGSCache::isCacheStale(43017));
    // An error answer or no answer at all are both "nothing".
    server_.setResponse(target(43017), 500, "Internal error");
    for (int round = 0; round < 2; ++round) {
        const auto result = fetch(43017);
        EXPECT_FALSE(result.synchronous);
        ASSERT_EQ(result.list.size(), 1u);
        EXPECT_EQ(result.list[0].description, "Cached");
        // A failed download leaves both files byte for byte, so the stamp stays stale and the next
        // fetch asks again.
        EXPECT_EQ(Files::readFile(SatNOGSCache::cacheFile(43017)), kCachedList);
        EXPECT_EQ(Files::readFile(SatNOGSCache::timestampFile(43017)), stamp);
    }
    EXPECT_EQ(server_.requestCount(target(43017)), 2); // still stale, so asked again

    // Nobody listening, or an address that cannot even be formed: nothing
    // too, told later like any other answer, and the download ends.
    for (const std::string& host : {"http://127.0.0.1:" + std::to_string(HttpTestServer::unusedPort()),
                                   std::string("http://bad host")}) {
        // An unused port gives no connection and a host with a space gives no valid address; both
        // must still finish without holding a download slot.
        SatNOGSFetch::setHost(host);
        const auto result = fetch(43017);
        EXPECT_FALSE(result.synchronous) << host;
        EXPECT_EQ(result.list.size(), 1u) << host;
        EXPECT_EQ(SatNOGSCache::downloadsInFlight(), 0u) << host;
    }

    // A stale cache and a real answer: the answer replaces both files.
    SatNOGSFetch::setHost(server_.url());
    // Only a real answer rewrites the files, after which the new stamp is fresh.
    server_.setResponse(target(43017), 200, kAnswer);
    EXPECT_EQ(fetch(43017).list.size(), 2u);
    EXPECT_EQ(SatNOGSCache::loadCached(43017)->size(), 2u);
    EXPECT_FALSE(SatNOGSCache::isCacheStale(43017));
}

// A few records as the service writes them: members the reader leaves
// aside, nested ones among them, and a record that is not alive.
std::string realisticAnswer()
{
    // Builds one record as text; links supplies the frequency and mode members, the rest is
    // padding the reader must skip, nested arrays and objects among it.
    const auto record = [](const char* uuid, const char* description, bool alive, const char* links) {
        return std::string(R"({"uuid":")") + uuid + R"(","description":")" + description +
               R"(","alive":)" + (alive ? "true" : "false") + R"(,"type":"Transceiver",)" + links +
               R"(,"uplink_drift":null,"downlink_drift":null,"mode_id":1,"uplink_mode":null,"invert":false,)"
               R"("baud":null,"sat_id":"KPQY-1234-5678-9012-3456","norad_cat_id":43017,"norad_follow_id":null,)"
               R"("status":"active","updated":"2024-03-01T12:34:56.789012Z","citation":"CITATION NEEDED",)"
               R"("service":"Amateur","iaru_coordination":"IARU Coordinated","iaru_coordination_url":"",)"
               R"("itu_notification":{"urls":["https://example.invalid/a",{"note":[1,2.5,null]}]},)"
               R"("frequency_violation":false,"unconfirmed":false})";
    };
    return "[" +
           record("a1b2", "Mode V/U FM", true,
                  R"("uplink_low":145850000,"uplink_high":null,"downlink_low":436795000,"downlink_high":null,"mode":"FM")") +
           "," +
           record("c3d4", "Mode U/V Transponder", true,
                  R"("uplink_low":435030000,"uplink_high":435060000,"downlink_low":145.93e6,"downlink_high":145960000.0,"mode":"USB")") +
           "," + record("e5f6", "Old beacon", false, R"("downlink_low":145900000,"mode":"CW")") + "," +
           record("g7h8", "Telemetry", true, R"("downlink_low":437800000,"downlink_high":437800000,"mode":"GMSK")") +
           "]";
}

// Memory that runs out anywhere between the end of the transfer and the end
// of its completion (the answer's reading, the save of the list, the
// reading of the cached list it falls back on), one allocation after
// another, still ends the fetch exactly once: with what it would have given,
// with the cached list when the download itself failed, or with nothing. The files stay whole, no download stays counted as under
// way, and the next fetch goes through.
TEST_F(SatNOGSCacheTest, RunningOutOfMemoryAnywhereAfterTheAnswerStillEndsTheFetchOnce)
{
    constexpr std::int64_t id = 43017;
    // A stale cache of three transmitters with members the answers lack, so a fallback to it shows
    // in the summaries.
    const std::string cachedList =
        R"j([{"freq":145800000.0,"mode":"FM","description":"Cached voice","direction":"down","inverting":false},)j"
        R"j({"freq_low":435030000.0,"freq_high":435060000.0,"mode":"USB","description":"Cached (DL)",)j"
        R"j("direction":"down","inverting":true},{"freq":145850000.0,"mode":"FM","description":"Cached (UL)",)j"
        R"j("direction":"up","inverting":false,"ctcss":67.0}])j";
    const std::string staleStamp = stampAgo(200 * 3600.0);
    const std::string freshStamp = "1700000000.0";
    // Compares lists by their visible fields only, since reloaded transmitters get new ids.
    const auto summary = [](const std::vector<Transmitter>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) {
            out.push_back(t.description + "|" + t.displayFreqMHz() + "|" + t.direction + "|" + t.mode);
        }
        return out;
    };
    struct Outcome {
        std::mutex mutex;
        int calls = 0;
        std::vector<Transmitter> list;
    };

    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        {"an answer that is saved", realisticAnswer()},
        {"an answer of nothing, so the cached list is read", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.setResponse(target(id), 200, c.answer);
        // What the fetch gives, and the list file it leaves.
        writeFiles(id, cachedList, staleStamp);
        const auto expected = summary(fetch(id).list);
        // Five from the realistic answer; three when the empty answer makes the stale cached list
        // stand in.
        ASSERT_EQ(expected.size(), c.answer == "[]" ? 3u : 5u);
        const auto listLeft = Files::readFile(SatNOGSCache::cacheFile(id));
        ASSERT_TRUE(listLeft);
        writeFiles(id, cachedList, staleStamp);
        server_.setResponse(target(id), 200, "[]");
        // What the fetch gives when its download yields nothing: the cached list, accepted from a
        // limited run whose download failed.
        const auto cachedSummary = summary(fetch(id).list);
        server_.setResponse(target(id), 200, c.answer);

        int runsThatRanOut = 0;
        for (long allowed = 0;; ++allowed) {
            // 20000 passes without one that finishes is taken as a fetch that can never complete
            // under a limit.
            ASSERT_LT(allowed, 20000) << "the completion never ran without running out";
            SCOPED_TRACE("with " + std::to_string(allowed) + " allocations");
            // Every pass starts from the same stale files, so each one downloads and any save or
            // read happens again.
            writeFiles(id, cachedList, staleStamp);
            auto outcome = std::make_shared<Outcome>();
            bool ranOut = false;
            {
                test::HandOverAllocationLimit limit(allowed);
                // The completion itself allocates nothing: it runs under the limit.
                SatNOGSCache::fetchWithCache(id, [outcome](std::vector<Transmitter> list) {
                    std::lock_guard lock(outcome->mutex);
                    ++outcome->calls;
                    outcome->list = std::move(list);
                });
                ASSERT_TRUE(test::waitUntil(
                    [&] {
                        std::lock_guard lock(outcome->mutex);
                        // The completion alone is not enough: the download slot must also be given
                        // back before the pass ends.
                        return outcome->calls > 0 && SatNOGSCache::downloadsInFlight() == 0;
                    },
                    std::chrono::seconds(60)))
                    << "the fetch never ended";
                EXPECT_EQ(limit.handOvers(), 1);
                ranOut = limit.handOversThatRanOut() > 0;
            }
            test::spinFor(std::chrono::milliseconds(5));
            {
                std::lock_guard lock(outcome->mutex);
                EXPECT_EQ(outcome->calls, 1);
                // A download that ran out on its own way is a failed one:
                // the cached list stands in.
                if (!ranOut) {
                    EXPECT_EQ(summary(outcome->list), expected);
                } else if (!outcome->list.empty() && summary(outcome->list) != expected) {
                    EXPECT_EQ(summary(outcome->list), cachedSummary);
                }
            }
            // Each file is the old one or the new one, whole, and nothing else is left.
            const auto list = Files::readFile(SatNOGSCache::cacheFile(id));
            const auto stamp = Files::readFile(SatNOGSCache::timestampFile(id));
            EXPECT_TRUE(list == cachedList || list == listLeft) << list.value_or("<none>");
            EXPECT_TRUE(stamp == staleStamp || stamp == freshStamp) << stamp.value_or("<none>");
            // Exactly the list and the stamp remain: a save cut short leaves no temporary file
            // behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SatNOGSCache::cacheDir()),
                                    std::filesystem::directory_iterator()),
                      2);
            // The first pass that never ran out is the full path, so the loop ends there.
            if (!ranOut) {
                break;
            }
            ++runsThatRanOut;

            // The next fetch, with memory to spare, goes through.
            writeFiles(id, cachedList, staleStamp);
            // Checks that a failure did not leave state behind that spoils the next, unlimited
            // fetch.
            EXPECT_EQ(summary(fetch(id).list), expected);
            if (HasFailure()) {
                return; // one run's faults tell enough
            }
        }
        // More than twenty runs that ran out shows the limit was reached at many different steps,
        // not just one.
        EXPECT_GT(runsThatRanOut, 20) << "memory ran out at every step of the way";
    }
}

// A caller whose own completion fails (it runs out of memory handing the
// list on) still gets the download's place back, so that a caller waiting
// for the last answer does not wait for good.
TEST_F(SatNOGSCacheTest, ACompletionThatThrowsStillEndsItsDownload)
{
    server_.setResponse(target(7530), 200, kAnswer);
    std::atomic<int> calls{0};
    // The completion throws after being called once; the download must still end and its answer
    // still be saved.
    SatNOGSCache::fetchFromService(7530, [&calls](std::vector<Transmitter>) {
        ++calls;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(test::waitUntil([&] { return calls == 1 && SatNOGSCache::downloadsInFlight() == 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SatNOGSCache::loadCached(7530)->size(), 2u);
}

// A download asked for by an owner that is gone by its answer calls
// nothing, still keeps the answer, and gives its place back.
TEST_F(SatNOGSCacheTest, AnOwnerGoneBeforeTheAnswerHearsNothingAndThePlaceComesBack)
{
    server_.setResponse(target(7530), 200, kAnswer);
    auto owner = std::make_shared<int>(0);
    std::atomic<int> calls{0};
    // The owner is held only weakly by the download: once it is released, the completion is
    // skipped.
    SatNOGSCache::fetchFromService(7530, owner, [&calls](std::vector<Transmitter>) { ++calls; });
    EXPECT_EQ(SatNOGSCache::downloadsInFlight(), 1u);
    owner.reset();
    // Checked before any answer can arrive, the download counts as in flight; after the owner is
    // released it still finishes and frees its slot.
    EXPECT_TRUE(test::waitUntil([&] { return SatNOGSCache::downloadsInFlight() == 0; }));
    // The place goes with the completion, once its letter has been opened.
    EXPECT_EQ(calls, 0);
    // The answer is saved even though nobody receives it.
    ASSERT_TRUE(SatNOGSCache::loadCached(7530).has_value());
    EXPECT_EQ(SatNOGSCache::loadCached(7530)->size(), 2u);
}

TEST_F(SatNOGSCacheTest, StampReadingAndAgeLimit)
{
    struct Case {
        std::optional<std::string> stamp;
        double maxAgeHours;
        bool stale;
    };
    // A stamp is seconds since 1970, with or without decimals or an exponent and with surrounding
    // whitespace allowed; a missing, empty, unreadable or word stamp, or one with trailing text,
    // counts as stale. A stamp exactly maxAgeHours old is still fresh and one second older is
    // stale: 7200 seconds against 2 hours is fresh, 7201 is stale.
    const Case cases[] = {
        {std::nullopt, 168.0, true},
        {std::string(""), 168.0, true},
        {std::string("yesterday"), 168.0, true},
        {std::string("2023-11-14T22:13:20Z"), 168.0, true},
        {std::string("1.7e9 x"), 168.0, true},
        {std::string("\xff\xfe"), 168.0, true},
        {std::string("1700000000"), 168.0, false},
        {std::string(" \t1699999000.5\r\n"), 168.0, false},
        {std::string("1.7e9"), 168.0, false},
        {std::string("1800000000.0"), 168.0, false},                 // in the future
        {std::to_string(1'700'000'000LL - 168 * 3600), 168.0, false}, // exactly at the limit
        {std::to_string(1'700'000'000LL - 168 * 3600) + ".001", 168.0, false},
        {std::to_string(1'700'000'000LL - 168 * 3600 - 1), 168.0, true},
        {std::to_string(1'700'000'000LL - 7200), 2.0, false},
        {std::to_string(1'700'000'000LL - 7201), 2.0, true},
    };
    for (const auto& c : cases) {
        // The stamp file is removed each round so the case without a stamp truly has none.
        Files::remove(SatNOGSCache::timestampFile(5));
        if (c.stamp) {
            ASSERT_TRUE(Files::writeFileAtomically(SatNOGSCache::timestampFile(5), *c.stamp));
        }
        EXPECT_EQ(SatNOGSCache::isCacheStale(5, c.maxAgeHours), c.stale) << c.stamp.value_or("<none>");
    }
}

TEST_F(SatNOGSCacheTest, SaveAfterClearAllRecreatesTheFolder)
{
    SatNOGSCache::save(25544, {Transmitter(145.8e6, std::nullopt, std::nullopt, "FM", "Voice", "down")});
    ASSERT_TRUE(SatNOGSCache::loadCached(25544));
    // clearAll removes the whole folder, and a second call with nothing left must not fail.
    SatNOGSCache::clearAll();
    EXPECT_FALSE(Files::exists(std::filesystem::path(home_.str()) / ".zelvane" / "satnogs"));
    SatNOGSCache::clearAll(); // nothing to remove: harmless

    // save must recreate the folder itself, and it writes a fresh stamp with the list.
    SatNOGSCache::save(25544, {Transmitter(437.8e6, std::nullopt, std::nullopt, "FM", "Repeater", "down")});
    const auto list = SatNOGSCache::loadCached(25544);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->at(0).description, "Repeater");
    EXPECT_FALSE(SatNOGSCache::isCacheStale(25544));
}

// A list that cannot be encoded, or a disk that cannot take it: the last
// good list and its old stamp stay byte for byte, and the save says so.
TEST_F(SatNOGSCacheTest, ListThatCannotBeWrittenIsNotStampedFresh)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string longText(600, 'd');
    struct Case {
        const char* what;
        Transmitter transmitter;
        std::optional<std::size_t> fileSizeLimit;
    };
    // A NaN frequency cannot be encoded; the limit lets no file grow past the cached list's size,
    // which the 600-character description cannot fit in.
    const Case cases[] = {
        {"not encodable", Transmitter(nan, std::nullopt, std::nullopt, "FM", "Broken", "down"), std::nullopt},
        {"disk full", Transmitter(145.8e6, std::nullopt, std::nullopt, "FM", longText, "down"),
         std::string(kCachedList).size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string oldStamp = stampAgo(200 * 3600.0);
        writeFiles(24278, kCachedList, oldStamp);
        bool saved = true;
        {
            std::optional<test::FileSizeLimit> limit;
            if (c.fileSizeLimit) {
                limit.emplace(*c.fileSizeLimit);
            }
            saved = SatNOGSCache::save(24278, {c.transmitter});
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(Files::readFile(SatNOGSCache::cacheFile(24278)), kCachedList);
        EXPECT_EQ(Files::readFile(SatNOGSCache::timestampFile(24278)), oldStamp);
        EXPECT_TRUE(SatNOGSCache::isCacheStale(24278));
    }
    // Without the size limit the long list saves, so only the limit made the disk case fail.
    EXPECT_TRUE(SatNOGSCache::save(24278, {cases[1].transmitter}));
}

TEST_F(SatNOGSCacheTest, ConcurrentFetchesOfManySatellitesEachCompleteOnce)
{
    // Every third number gets an empty answer, so some downloads save and some do not.
    constexpr int count = 12;
    for (int id = 0; id < count; ++id) {
        server_.setResponse(target(id), 200, id % 3 == 0 ? "[]" : kAnswer);
    }
    std::mutex mutex;
    std::map<std::int64_t, int> calls;
    std::map<std::int64_t, std::size_t> sizes;
    for (int id = 0; id < count; ++id) {
        SatNOGSCache::fetchWithCache(id, [&, id](std::vector<Transmitter> list) {
            std::lock_guard lock(mutex);
            ++calls[id];
            sizes[id] = list.size();
        });
    }
    // With no files yet, none is served at once: all twelve downloads are under way together.
    EXPECT_EQ(SatNOGSCache::downloadsInFlight(), static_cast<std::size_t>(count));
    ASSERT_TRUE(test::waitUntil([&] { return SatNOGSCache::downloadsInFlight() == 0; }));
    {
        std::lock_guard lock(mutex);
        // By the time the last slot is free every completion has already run, so a slot is given
        // back only after its answer is handed on.
        EXPECT_EQ(calls.size(), static_cast<std::size_t>(count)) << "every answer was handed on first";
    }
    test::spinFor(std::chrono::milliseconds(20));
    std::lock_guard lock(mutex);
    for (int id = 0; id < count; ++id) {
        EXPECT_EQ(calls[id], 1) << id;
        EXPECT_EQ(sizes[id], id % 3 == 0 ? 0u : 2u) << id;
        // Only the non-empty answers leave a list file behind.
        EXPECT_EQ(Files::exists(SatNOGSCache::cacheFile(id)), id % 3 != 0) << id;
    }
}

} // namespace
} // namespace zelvane
