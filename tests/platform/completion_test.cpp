#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/completion.h"
#include "platform/dispatch.h"
#include "platform/http.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zelvane::platform {
namespace {

using namespace std::chrono_literals;

// Far beyond any run that goes well: only a request that never ends waits
// this long.
constexpr auto kHang = 60s;

// How one request ended, as its completion saw it.
struct Ending {
    int calls = 0;
    bool onMain = false;
    Failure failure = Failure::None;
    std::string value;
};

// Takes no memory of its own: it runs where memory may have run out.
std::function<void(Outcome<std::string>)> endingOf(const std::shared_ptr<Ending>& end)
{
    return [end](Outcome<std::string> outcome) {
        ++end->calls;
        end->onMain = isMainThread();
        end->failure = outcome.failure;
        if (outcome.value) {
            end->value = std::move(*outcome.value);
        }
    };
}

// Every step on the main loop and the pools has run: a second call would
// show by now.
void settle()
{
    ASSERT_TRUE(waitForBackgroundWork(std::chrono::milliseconds(kHang).count()));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    test::spinFor(20ms);
}

// One kind of request, its way failed allocation by allocation.
struct Way {
    const char* what;
    Step from; // where the way starts
    // Starts the request; its completion is `end`'s.
    std::function<void(const std::shared_ptr<Ending>&)> start;
    std::string answer; // the value of a run that went well
    std::string toldFailure; // the value of a run whose failure the answer itself tells
};

// From the first step of its way to the owner's completion, each
// allocation in turn runs out (operator new and malloc alike): the first,
// then the second, ... until a run needs no failure. Every run: the
// completion exactly once, on the main thread, with the answer or a typed
// failure; nothing is left in flight; the next request completes.
TEST(CompletionContract, EveryRequestEndsOnceWhateverRunsOutOnItsWay)
{
    test::HttpTestServer server;
    server.setResponse("/answer", 200, "the answer");
    const Way ways[] = {
        {"an HTTP transfer", Step::TransferEnds,
         [&server](const std::shared_ptr<Ending>& end) {
             Http::get<std::string>(
                 server.url("/answer"), Owner{},
                 [](HttpResult result) { return result.error ? "failed: " + *result.error : result.body; },
                 endingOf(end));
         },
         "the answer", "failed: out of memory"},
        {"a pool job", Step::BackgroundWork,
         [](const std::shared_ptr<Ending>& end) {
             runInBackground<std::string>(
                 Owner{}, [] { return std::string("worked out at length, beyond a short text"); },
                 endingOf(end));
         },
         "worked out at length, beyond a short text", ""},
        {"a hand-over from a thread of its own", Step::Completion,
         [](const std::shared_ptr<Ending>& end) {
             const Reply<std::string> reply(Owner{}, endingOf(end));
             std::thread([reply] { reply(std::string("handed over")); }).join();
         },
         "handed over", ""},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        long allowed = 0;
        for (;; ++allowed) {
            SCOPED_TRACE("allocations allowed on the way: " + std::to_string(allowed));
            const auto end = std::make_shared<Ending>();
            bool ranOut = false;
            {
                const test::HandOverAllocationLimit limit(allowed, way.from);
                way.start(end);
                ASSERT_TRUE(test::waitUntil([&] { return end->calls > 0; }, kHang)) << "the request never ended";
                settle();
                ranOut = limit.handOversThatRanOut() > 0;
            }
            EXPECT_EQ(end->calls, 1);
            EXPECT_TRUE(end->onMain);
            if (end->failure == Failure::None) {
                EXPECT_TRUE(end->value == way.answer || (end->value == way.toldFailure && !way.toldFailure.empty()))
                    << end->value;
            } else {
                EXPECT_EQ(end->failure, Failure::OutOfMemory);
            }
            ASSERT_TRUE(test::waitUntil([] { return Http::inFlight() == 0; }, kHang)) << "left in flight";

            const auto next = std::make_shared<Ending>();
            way.start(next);
            ASSERT_TRUE(test::waitUntil([&] { return next->calls > 0; }, kHang)) << "the next request never ended";
            settle();
            EXPECT_EQ(next->calls, 1);
            EXPECT_EQ(next->value, way.answer);
            if (!ranOut) {
                break;
            }
            ASSERT_LT(allowed, 5000) << "the way never went without a failure";
        }
        std::printf("[          ] %s: %ld runs out of memory, then one without\n", way.what, allowed);
    }
}

// A request dropped unanswered (its work lost, its owner's end forgotten)
// answers by itself as it goes, once; one whose owner is gone calls
// nothing.
TEST(CompletionContract, ADroppedRequestAnswersOnceAndAGoneOwnerHearsNothing)
{
    auto end = std::make_shared<Ending>();
    {
        const Reply<std::string> reply(Owner{}, endingOf(end));
        const Reply<std::string> copy = reply;
    }
    ASSERT_TRUE(test::waitUntil([&] { return end->calls > 0; }, kHang));
    settle();
    EXPECT_EQ(end->calls, 1);
    EXPECT_EQ(end->failure, Failure::Cancelled);

    end = std::make_shared<Ending>();
    {
        const Reply<std::string> reply(Owner{}, endingOf(end));
        reply(std::string("first"));
        reply(std::string("second"));
        reply.fail(Failure::OutOfMemory);
    }
    ASSERT_TRUE(test::waitUntil([&] { return end->calls > 0; }, kHang));
    settle();
    EXPECT_EQ(end->calls, 1);
    EXPECT_EQ(end->value, "first");

    auto owner = std::make_shared<int>(0);
    end = std::make_shared<Ending>();
    runInBackground<std::string>(Owner(owner), [] { return std::string("late"); }, endingOf(end));
    owner.reset();
    settle();
    EXPECT_EQ(end->calls, 0);
}

// The letters waiting when the mailbox wakes are opened in that turn, in
// order; one queued meanwhile (a completion that starts the next request)
// waits for a later turn, behind the loop's own posted events, so that a
// chain of them cannot hold the loop. Each is opened once.
TEST(MainMailbox, ALetterQueuedWhileTheMailIsOpenedWaitsForTheNextTurn)
{
    std::vector<std::string> opened;
    const auto note = [&opened](std::string what) { opened.push_back(std::move(what)); };
    // Each link of the chain queues the next letter and a posted event.
    std::function<void(int)> link = [&](int n) {
        note("chain " + std::to_string(n));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&note, n] { note("event " + std::to_string(n)); }, Qt::QueuedConnection);
        if (n < 3) {
            postToMain([&link, n] { link(n + 1); });
        }
    };
    postToMain([&] { link(1); });
    postToMain([&] { note("second"); });
    postToMain([&] { note("third"); });

    ASSERT_TRUE(test::waitUntil([&] { return opened.size() >= 8; }, kHang));
    settle();
    const std::vector<std::string> expected{"chain 1", "second", "third",   "event 1",
                                            "chain 2", "event 2", "chain 3", "event 3"};
    EXPECT_EQ(opened, expected);
}

} // namespace
} // namespace zelvane::platform
