#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elements/tle_manager.h"
#include "elements/user_tle_source.h"
#include "base/numeric_text.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "tests/elements/element_test_helpers.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

using namespace std::chrono_literals;
namespace Files = platform::Files;
using TLEManager::CategoriesLoad;

const Date kNow = *utcMidnight(2024, 3, 1);

// Far beyond any run that goes well, even under the sanitizers on a busy
// machine: only a load that never ends waits this long.
constexpr auto kHang = 60s;

// The ending of one load: how often it was called, where, and with what.
// Shared with its receiver, which may still be called after a run that
// failed has been left.
struct LoadEnd {
    int calls = 0;
    bool offMain = false;
    std::optional<CategoriesLoad> load;
};

std::function<void(CategoriesLoad)> receiverOf(const std::shared_ptr<LoadEnd>& end)
{
    return [end](CategoriesLoad result) {
        end->offMain = end->offMain || !platform::isMainThread();
        ++end->calls;
        end->load = std::move(result);
    };
}

class TLEDownloadMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Files::setHomeFolder(home_.str());
        platform::SettingsStore::setStandardPath(std::filesystem::path(home_.str()) / "settings.json");
        TLEManager::setServiceBaseURL(server_.url(""));
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        Clock::clearFixed();
        TLEManager::setServiceBaseURL("");
        platform::SettingsStore::setStandardPath({});
        Files::setHomeFolder({});
    }

    test::TempDir home_;
    test::HttpTestServer server_;
};

// The names of the sets of a load, in the order of their numbers.
std::vector<std::string> namesOf(std::vector<TLEData> sets)
{
    std::sort(sets.begin(), sets.end(), [](const TLEData& a, const TLEData& b) { return a.noradId < b.noradId; });
    std::vector<std::string> names;
    for (const auto& set : sets) {
        names.push_back(set.name);
    }
    return names;
}

// A plain load of the category, once memory is there: it ends once, on the
// main thread, with the sets named and no failure.
void expectTheNextLoadGets(const std::string& key, const std::vector<std::string>& names)
{
    const auto next = std::make_shared<LoadEnd>();
    TLEManager::loadCategories({key}, false, receiverOf(next));
    ASSERT_TRUE(test::waitUntil([&]() { return next->calls > 0; }, kHang)) << "the next load never ended";
    ASSERT_TRUE(platform::waitForBackgroundWork(std::chrono::milliseconds(kHang).count()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(next->calls, 1);
    EXPECT_FALSE(next->offMain);
    ASSERT_EQ(next->load->outcomes.size(), 1u);
    EXPECT_EQ(next->load->outcomes[0].failure, std::nullopt);
    EXPECT_EQ(namesOf(next->load->sets), names);
}

// A download runs out of memory at each allocation of its way in turn, from
// the end of the transfer to the loads' completions (the first allocation,
// then the second, ... until a run needs no failure), with a second load
// waiting on the same download. Every load still ends, once, on the main
// thread, with the new sets or with "out of memory"; the cached copy is the
// old one or the new one, never stamped fresher than its body; and the next
// load finds no download left hanging and gets its result.
TEST_F(TLEDownloadMemoryTest, EveryLoadWaitingOnADownloadEndsWhateverRunsOutOnItsWay)
{
    // A name long enough that its key is no short text.
    const UserTLESource user("An element source with a long name", server_.url("/elements.txt"));
    ASSERT_GT(user.categoryKey().size(), std::string().capacity());
    ASSERT_TRUE(UserTLESourceStore::add(user));
    const std::vector<std::string> newNames = {"NEW A", "NEW B", "NEW C"};
    const struct {
        const char* what;
        std::string key;
        std::string target;
        std::string oldBody;
        std::string newBody;
    } cases[] = {
        {"a built-in category's OMM JSON", "amateur",
         std::string(TLEManager::servicePath) + "?GROUP=amateur&FORMAT=json",
         "[" + test::ommJson("OLD", 100, "2024-01-01T00:00:00") + "]",
         "[" + test::ommJson("NEW A", 100, "2024-02-29T00:00:00") + "," +
             test::ommJson("NEW B", 200, "2024-02-29T00:00:00") + "," +
             test::ommJson("NEW C", 300, "2024-02-29T00:00:00") + "]"},
        {"a user source's element text", user.categoryKey(), "/elements.txt", test::tleText("OLD", 100),
         test::tleText("NEW A", 100, 59.5) + test::tleText("NEW B", 200, 59.5) + test::tleText("NEW C", 300, 59.5)},
    };
    const std::string oldStamp = formatFixed(kNow.timeIntervalSince1970() - 25 * 3600.0, 3);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.setResponse(c.target, 200, c.newBody);
        const auto body = TLEManager::cacheFile(c.key);
        const auto stamp = TLEManager::timestampFile(c.key);
        long allowed = 0;
        for (;; ++allowed) {
            SCOPED_TRACE("allocations allowed after the hand-over: " + std::to_string(allowed));
            ASSERT_TRUE(Files::createFolder(TLEManager::cacheDir()));
            ASSERT_TRUE(Files::writeFileAtomically(body, c.oldBody));
            ASSERT_TRUE(Files::writeFileAtomically(stamp, oldStamp));
            server_.hold(c.target);
            const int requestsBefore = server_.requestCount(c.target);

            const auto first = std::make_shared<LoadEnd>();
            const auto joined = std::make_shared<LoadEnd>();
            int handOvers = 0;
            int ranOut = 0;
            {
                const test::HandOverAllocationLimit limit(allowed);
                TLEManager::loadCategories({c.key}, false, receiverOf(first));
                ASSERT_TRUE(test::waitUntil([&]() { return server_.heldCount(c.target) == 1; }, kHang));
                TLEManager::loadCategories({c.key}, true, receiverOf(joined));
                server_.release(c.target);
                ASSERT_TRUE(test::waitUntil([&]() { return first->calls > 0 && joined->calls > 0; }, kHang))
                    << "a load waiting on the download never ended";
                // The completion has ended on its thread before the limit goes.
                ASSERT_TRUE(platform::waitForBackgroundWork(std::chrono::milliseconds(kHang).count()));
                handOvers = limit.handOvers();
                ranOut = limit.handOversThatRanOut();
            }
            // Whatever the main thread has yet to run: a second ending shows.
            QCoreApplication::sendPostedEvents();
            ASSERT_EQ(handOvers, 1);
            EXPECT_EQ(server_.requestCount(c.target) - requestsBefore, 1) << "the joined load asked again";

            for (const auto& end : {first, joined}) {
                EXPECT_EQ(end->calls, 1);
                EXPECT_FALSE(end->offMain);
                ASSERT_EQ(end->load->outcomes.size(), 1u);
                const auto& outcome = end->load->outcomes[0];
                EXPECT_EQ(outcome.key, c.key);
                if (outcome.loadFailed) {
                    EXPECT_EQ(outcome.loadFailure, platform::Failure::OutOfMemory);
                    EXPECT_FALSE(outcome.downloaded);
                } else if (outcome.failure) {
                    EXPECT_EQ(*outcome.failure, "out of memory");
                    EXPECT_FALSE(outcome.downloaded);
                } else {
                    EXPECT_TRUE(outcome.downloaded || outcome.notStored);
                    // A load that ran out merging brings no sets at all
                    // (the catalogue shown stays), never a part of them.
                    if (end->load->setsChanged) {
                        EXPECT_EQ(namesOf(end->load->sets), newNames);
                    } else {
                        EXPECT_TRUE(end->load->sets.empty());
                    }
                }
            }

            // The old copy with its stamp, or the new one with either.
            const auto bodyNow = Files::readFile(body);
            const auto stampNow = Files::readFile(stamp);
            ASSERT_TRUE(bodyNow && stampNow);
            if (*bodyNow == c.oldBody) {
                EXPECT_EQ(*stampNow, oldStamp) << "an old copy passed off as fresh";
            } else {
                EXPECT_EQ(*bodyNow, c.newBody) << "a torn copy";
                EXPECT_TRUE(*stampNow == oldStamp || parseDecimal(*stampNow) == kNow.timeIntervalSince1970())
                    << *stampNow;
            }

            // No download is left hanging, and results still reach the main
            // thread each with its own wake-up.
            expectTheNextLoadGets(c.key, newNames);

            if (ranOut == 0) {
                break;
            }
            ASSERT_LT(allowed, 5000) << "the completion never ran without a failure";
        }
        std::printf("[          ] %s: %ld runs out of memory, then one without\n", c.what, allowed);
    }
}

// Memory runs out for a while from the N-th allocation after the call on,
// on every thread of a load's way, then comes back: a forced load, a plain
// one joined to its download, then, with memory back, a later one; with a
// user source in the settings and without. A call that throws has nothing
// under way and never completes later; every other load ends exactly once
// for its user, on the main thread, with its sets or its reason, while
// memory is still out; and the later load gets the new sets.
TEST_F(TLEDownloadMemoryTest, EveryLoadEndsForItsUserThroughAnOutageAndTheNextOneCompletes)
{
    const std::vector<std::string> newNames = {"NEW A", "NEW B"};
    const UserTLESource user("A user source", server_.url("/user.txt"));
    const struct {
        const char* what;
        bool withUserSource;
        std::string key;
        std::string target;
        std::string oldBody;
        std::string newBody;
    } cases[] = {
        {"a built-in category, no user source", false, "amateur",
         std::string(TLEManager::servicePath) + "?GROUP=amateur&FORMAT=json",
         "[" + test::ommJson("OLD", 100, "2024-01-01T00:00:00") + "]",
         "[" + test::ommJson("NEW A", 100, "2024-02-29T00:00:00") + "," +
             test::ommJson("NEW B", 200, "2024-02-29T00:00:00") + "]"},
        {"a user source", true, user.categoryKey(), "/user.txt", test::tleText("OLD", 100),
         test::tleText("NEW A", 100, 59.5) + test::tleText("NEW B", 200, 59.5)},
    };
    const std::string oldStamp = formatFixed(kNow.timeIntervalSince1970() - 25 * 3600.0, 3);
    constexpr long kStep = 5;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withUserSource) {
            ASSERT_TRUE(UserTLESourceStore::add(user));
        }
        server_.setResponse(c.target, 200, c.newBody);
        int runsThatRanOut = 0;
        int callsThatThrew = 0;
        long allowed = 0;
        for (;; allowed += kStep) {
            SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
            ASSERT_TRUE(Files::createFolder(TLEManager::cacheDir()));
            ASSERT_TRUE(Files::writeFileAtomically(TLEManager::cacheFile(c.key), c.oldBody));
            ASSERT_TRUE(Files::writeFileAtomically(TLEManager::timestampFile(c.key), oldStamp));
            server_.hold(c.target);

            const auto forced = std::make_shared<LoadEnd>();
            const auto joined = std::make_shared<LoadEnd>();
            bool forcedThrew = false;
            bool joinedThrew = false;
            bool ranOut = false;
            {
                const test::AllocationOutage outage(allowed);
                try {
                    const test::AllocationOutage::Call call;
                    TLEManager::loadCategories({c.key}, true, receiverOf(forced));
                } catch (const std::bad_alloc&) {
                    forcedThrew = true;
                }
                try {
                    const test::AllocationOutage::Call call;
                    TLEManager::loadCategories({c.key}, false, receiverOf(joined));
                } catch (const std::bad_alloc&) {
                    joinedThrew = true;
                }
                if (!forcedThrew) {
                    // Its download is at the server before memory comes back.
                    ASSERT_TRUE(test::waitUntil([&]() { return server_.heldCount(c.target) == 1; }, kHang));
                }
                server_.release(c.target);
                ASSERT_TRUE(test::waitUntil(
                    [&]() { return (forcedThrew || forced->calls > 0) && (joinedThrew || joined->calls > 0); }, kHang))
                    << "a load never ended for its user while memory was out";
                ASSERT_TRUE(platform::waitForBackgroundWork(std::chrono::milliseconds(kHang).count()));
                ranOut = outage.ranOut();
            }
            // Whatever is still on its way to the main thread arrives now.
            test::spinFor(std::chrono::milliseconds(20));
            ASSERT_TRUE(platform::waitForBackgroundWork(std::chrono::milliseconds(kHang).count()));
            QCoreApplication::sendPostedEvents();
            callsThatThrew += int(forcedThrew) + int(joinedThrew);
            for (const auto& [end, threw] : {std::pair{forced, forcedThrew}, std::pair{joined, joinedThrew}}) {
                EXPECT_FALSE(end->offMain);
                if (threw) {
                    EXPECT_EQ(end->calls, 0) << "a call that threw completed later";
                    continue;
                }
                ASSERT_EQ(end->calls, 1);
                ASSERT_EQ(end->load->outcomes.size(), 1u);
                const auto& outcome = end->load->outcomes[0];
                EXPECT_EQ(outcome.key, c.key);
                if (!end->load->setsChanged) {
                    EXPECT_TRUE(end->load->sets.empty());
                } else if (!outcome.failure) {
                    EXPECT_EQ(namesOf(end->load->sets), newNames);
                }
            }
            server_.hold(c.target);
            server_.release(c.target);

            // Memory is back: the next load completes, with the new sets.
            expectTheNextLoadGets(c.key, newNames);

            if (!ranOut) {
                break;
            }
            ++runsThatRanOut;
            ASSERT_LT(allowed, 20000) << "the loads never got through without an outage";
        }
        std::printf("[          ] %s: %d runs with an outage (%d calls threw), then one without\n", c.what,
                    runsThatRanOut, callsThatThrew);
        if (c.withUserSource) {
            UserTLESourceStore::remove(user.id);
        }
    }
}

} // namespace
} // namespace zelvane
