#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/dispatch.h"
#include "platform/host_lookup.h"
#include "platform/http.h"
#include "platform/program_end.h"
#include "tests/platform/authenticating_proxy.h"
#include "tests/platform/endless_http_server.h"
#include "tests/platform/fake_name_server.h"
#include "tests/platform/gzip_bomb.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/http_test_server.h"
#include "tests/support/resident_peak.h"
#include "tests/support/test_support.h"
#include "tests/support/thread_limit.h"

namespace zelvane::platform {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;

// Collects every completion call, with the thread it came on.
struct Outcome {
    std::mutex mutex;
    std::vector<HttpResult> results;
    std::atomic<int> calls{0};
    std::atomic<int> callsOnMain{0};
};

// A completion that collects into the outcome. It takes no memory of its
// own when the outcome has room for the results made beforehand.
std::function<void(HttpResult)> collectInto(const std::shared_ptr<Outcome>& outcome)
{
    return [outcome](HttpResult result) {
        if (isMainThread()) {
            ++outcome->callsOnMain;
        }
        std::lock_guard lock(outcome->mutex);
        outcome->results.push_back(std::move(result));
        ++outcome->calls;
    };
}

std::shared_ptr<Outcome> startGet(const std::string& url, std::chrono::milliseconds timeout = Http::kDefaultTimeout)
{
    auto outcome = std::make_shared<Outcome>();
    Http::get(url, collectInto(outcome), timeout);
    return outcome;
}

// Waits for the completion, then a little longer to catch a second call.
HttpResult finish(const std::shared_ptr<Outcome>& outcome)
{
    EXPECT_TRUE(test::waitUntil([&]() { return outcome->calls.load() >= 1; }, 10s));
    test::spinFor(150ms);
    EXPECT_EQ(outcome->calls.load(), 1) << "completion runs exactly once";
    EXPECT_EQ(outcome->callsOnMain.load(), 1) << "completion runs on the main thread";
    std::lock_guard lock(outcome->mutex);
    return outcome->results.empty() ? HttpResult{} : outcome->results.front();
}

TEST(HttpTest, AnswersCarryBodyAndStatusWithoutTransportError)
{
    HttpTestServer server;
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {{200, "[{\"OBJECT_NAME\":\"ISS\"}]"}, {404, "no such group"}, {403, "rate limited"},
                          {500, "oops"}, {200, ""}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string target = "/r" + std::to_string(index++) + "?GROUP=x&FORMAT=json";
        server.setResponse(target, c.status, c.body);
        const HttpResult result = finish(startGet(server.url(target)));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(server.requestCount(target), 1);
    }
}

TEST(HttpTest, LargeBodyArrivesWhole)
{
    HttpTestServer server;
    std::string body;
    for (int i = 0; body.size() < 3'000'000; ++i) {
        body += std::to_string(i) + "\n";
    }
    server.setResponse("/big", 200, body);
    const HttpResult result = finish(startGet(server.url("/big")));
    EXPECT_EQ(result.body.size(), body.size());
    EXPECT_TRUE(result.body == body);
}

TEST(HttpTest, RedirectsAreFollowed)
{
    HttpTestServer server;
    server.setResponse("/old", HttpTestServer::redirect("/middle", 301));
    server.setResponse("/middle", HttpTestServer::redirect(server.url("/new"), 302));
    server.setResponse("/new", 200, "moved here");
    const HttpResult result = finish(startGet(server.url("/old")));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "moved here");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(server.requestCount("/new"), 1);
}

TEST(HttpTest, SendsNoCredentialsOrCookiesOfOurs)
{
    HttpTestServer server;
    HttpTestServer::Response withCookie;
    withCookie.body = "first";
    withCookie.headers.emplace_back("Set-Cookie", "session=secret; Path=/");
    server.setResponse("/first", withCookie);
    server.setResponse("/second", 200, "second");
    finish(startGet(server.url("/first")));
    finish(startGet("http://user:password@127.0.0.1:" + std::to_string(server.port()) + "/second"));
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        for (const auto& [name, value] : request.headers) {
            EXPECT_NE(QString::fromStdString(name).toLower(), "cookie") << request.target;
            EXPECT_NE(QString::fromStdString(name).toLower(), "authorization") << request.target;
        }
    }
}

TEST(HttpTest, TransportFailuresReportAnError)
{
    HttpTestServer server;
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    server.setResponse("/dropped", dropped);
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::unusedPort()) + "/x";
    for (const auto& url : {refused, server.url("/dropped"), std::string("not a url with spaces"),
                            std::string("relative/path"), std::string("gopher://127.0.0.1/x")}) {
        SCOPED_TRACE(url);
        const HttpResult result = finish(startGet(url));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_FALSE(result.error->empty());
        EXPECT_EQ(result.status, 0);
    }
}

TEST(HttpTest, SilenceEndsTheRequestWithAnError)
{
    HttpTestServer server;
    HttpTestServer::Response slow;
    slow.body = "late";
    slow.delay = 3s;
    server.setResponse("/slow", slow);
    HttpTestServer::Response silent;
    silent.neverAnswer = true;
    server.setResponse("/silent", silent);
    for (const std::string target : {"/slow", "/silent"}) {
        SCOPED_TRACE(target);
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result = finish(startGet(server.url(target), 300ms));
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(result.error.has_value());
        EXPECT_LT(elapsed, 2500ms);
        EXPECT_NE(result.body, "late");
    }
}

// What ends a transfer is a silence, not its length: a body that keeps
// coming arrives whole long after the silence limit, one that stops halfway
// fails soon after it stops, and a transfer that never ends meets the cap.
TEST(HttpTest, StallEndsATransferButASlowSteadyBodyArrivesWhole)
{
    HttpTestServer server;
    const std::string body(4000, 'b');
    server.setResponse("/steady", 200, body);
    server.setTrickle("/steady", 200, 60ms); // 20 pieces, about 1.2 s in all
    server.setResponse("/stalls", 200, body);
    server.setTrickle("/stalls", 200, 60ms, 1000);
    server.setResponse("/endless", 200, body);
    server.setTrickle("/endless", 1, 50ms);

    auto started = std::chrono::steady_clock::now();
    HttpResult result = finish(startGet(server.url("/steady"), 400ms));
    EXPECT_GT(std::chrono::steady_clock::now() - started, 800ms);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, body);

    started = std::chrono::steady_clock::now();
    result = finish(startGet(server.url("/stalls"), 400ms));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.error.has_value());
    EXPECT_NE(result.error->find("timed out"), std::string::npos) << *result.error;
    EXPECT_GT(elapsed, 600ms) << "not before the silence";
    EXPECT_LT(elapsed, 3s);
    EXPECT_NE(result.body, body);

    auto outcome = std::make_shared<Outcome>();
    Http::get(
        server.url("/endless"),
        [outcome](HttpResult r) {
            if (isMainThread()) {
                ++outcome->callsOnMain;
            }
            std::lock_guard lock(outcome->mutex);
            outcome->results.push_back(std::move(r));
            ++outcome->calls;
        },
        400ms, 700ms);
    result = finish(outcome);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_NE(result.body, body);
}

// The download size bound for one test, put back however the test ends.
struct BodyLimit {
    explicit BodyLimit(std::size_t bytes) { Http::setBodyLimit(bytes); }
    ~BodyLimit() { Http::setBodyLimit(0); }
    BodyLimit(const BodyLimit&) = delete;
    BodyLimit& operator=(const BodyLimit&) = delete;
};

// A body past the bound ends the transfer with an error and is not handed
// over, whether its length is announced or it simply never ends; a body
// just within the bound arrives whole.
TEST(HttpTest, BodiesPastTheBoundFail)
{
    constexpr std::size_t bound = 1 << 20;
    const BodyLimit limit(bound);
    test::EndlessHttpServer endless;
    HttpTestServer server;
    server.setResponse("/announced", 200, std::string(bound + 1, 'a'));
    server.setResponse("/within", 200, std::string(bound, 'w'));

    for (const std::string& url : {endless.url(), server.url("/announced")}) {
        SCOPED_TRACE(url);
        const HttpResult result = finish(startGet(url));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_TRUE(result.error->starts_with("too large")) << *result.error;
        EXPECT_TRUE(result.body.empty());
    }
    EXPECT_LT(endless.bodyBytesSent(), std::int64_t{16} << 20) << "the endless transfer ends soon after the bound";
    ASSERT_TRUE(test::waitUntil([&] { return endless.closedByClient() == 1; }));

    const HttpResult within = finish(startGet(server.url("/within")));
    EXPECT_EQ(within.error, std::nullopt);
    EXPECT_EQ(within.body.size(), bound);

    Http::setBodyLimit(0);
    EXPECT_EQ(Http::bodyLimit(), Http::kDefaultBodyLimit);
}

// Each way a transfer can fail is told apart, so that a caller can give
// the user its true reason; a compressed answer within the bound arrives
// unpacked.
TEST(HttpTest, FailuresSayWhy)
{
    constexpr std::size_t bound = 64 * 1024;
    const BodyLimit limit(bound);
    HttpTestServer server;
    test::TempDir folder;
    const QByteArray zeros(4 * bound, '\0');
    const auto deflated = [](const QByteArray& bytes) { return qCompress(bytes).mid(4).toStdString(); };
    const std::vector<std::pair<std::string, std::string>> deflate{{"Content-Encoding", "deflate"}};

    HttpTestServer::Response cut;
    cut.body = std::string(500, 'c');
    cut.headers = {{"Content-Length", "1000"}};
    server.setResponse("/cut", cut);
    server.setResponse("/loop", HttpTestServer::redirect("/loop"));
    HttpTestServer::Response bomb;
    bomb.body = deflated(zeros);
    bomb.headers = deflate;
    server.setResponse("/bomb", bomb);
    HttpTestServer::Response packed;
    packed.body = deflated(QByteArray(bound / 2, 'p'));
    packed.headers = deflate;
    server.setResponse("/packed", packed);
    server.setResponse("/plain", 200, std::string(bound + 1, 'a'));
    HttpTestServer::Response bare;
    {
        const QByteArray wrapped = qCompress(QByteArray(bound / 2, 'p')).mid(4);
        bare.body = wrapped.mid(2, wrapped.size() - 6).toStdString(); // without the zlib wrapper
    }
    bare.headers = deflate;
    server.setResponse("/bare", bare);
    HttpTestServer::Response corrupt;
    corrupt.body = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03 not deflate at all";
    corrupt.headers = {{"Content-Encoding", "gzip"}};
    server.setResponse("/corrupt", corrupt);
    HttpTestServer::Response truncated;
    truncated.body = deflated(QByteArray(bound / 2, 'p'));
    truncated.body.resize(truncated.body.size() / 2);
    truncated.headers = deflate;
    server.setResponse("/truncated", truncated);
    HttpTestServer::Response empty;
    empty.headers = {{"Content-Encoding", "gzip"}};
    server.setResponse("/empty", empty);
    HttpTestServer::Response unknown;
    unknown.body = "\x0b\x02\x80packed";
    unknown.headers = {{"Content-Encoding", "br"}};
    server.setResponse("/unknown", unknown);
    HttpTestServer::Response dropped;
    dropped.closeWithoutAnswer = true;
    server.setResponse("/dropped", dropped);
    const std::string fileUrl = QUrl::fromLocalFile(folder.path() + "/missing.tle").toString().toStdString();
    const std::string folderUrl = QUrl::fromLocalFile(folder.path()).toString().toStdString();

    const struct {
        std::string url;
        HttpFailure failure;
    } cases[] = {
        {server.url("/cut"), HttpFailure::CutShort},
        {server.url("/loop"), HttpFailure::RedirectLoop},
        {server.url("/bomb"), HttpFailure::TooLargeUnpacked},
        {server.url("/plain"), HttpFailure::TooLarge},
        {server.url("/dropped"), HttpFailure::NoConnection},
        {"http://127.0.0.1:" + std::to_string(HttpTestServer::unusedPort()) + "/x", HttpFailure::NoConnection},
        {fileUrl, HttpFailure::FileMissing},
        {folderUrl, HttpFailure::FileUnreadable},
        {"relative/path", HttpFailure::InvalidAddress},
        {server.url("/packed"), HttpFailure::None},
        {server.url("/bare"), HttpFailure::None},
        {server.url("/empty"), HttpFailure::None},
        {server.url("/corrupt"), HttpFailure::CannotUnpack},
        {server.url("/truncated"), HttpFailure::CannotUnpack},
        {server.url("/unknown"), HttpFailure::CannotUnpack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpResult result = finish(startGet(c.url));
        EXPECT_EQ(result.failure, c.failure) << result.error.value_or("no error");
        EXPECT_EQ(result.error.has_value(), c.failure != HttpFailure::None);
    }
    for (const char* target : {"/packed", "/bare"}) {
        const HttpResult unpacked = finish(startGet(server.url(target)));
        EXPECT_EQ(unpacked.body, std::string(bound / 2, 'p')) << target;
    }
}

// A compressed answer is unpacked and counted as it arrives: one that
// unpacks to a gibibyte of zeros (a megabyte on the wire) is refused at the
// bound, and the memory taken meanwhile stays near the bound, not near what
// the whole answer would unpack to. Within the bound, the same kind of
// answer arrives whole.
// Memory that runs out while an answer is handed to its caller still ends
// the transfer, with that reason: a caller never waits for it for good. The
// next transfer goes through.
TEST(HttpTest, AHandOverThatGivesOutStillEndsTheTransfer)
{
    HttpTestServer server;
    server.setResponse("/a", 200, "body");
    platform::failNextBackgroundJobs(platform::Lane::work, 1);
    const auto outcome = startGet(server.url("/a"));
    ASSERT_TRUE(test::waitUntil([&]() { return outcome->calls.load() >= 1; }, 10s));
    test::spinFor(150ms);
    ASSERT_EQ(outcome->calls.load(), 1) << "completion runs exactly once";
    {
        std::lock_guard lock(outcome->mutex);
        const HttpResult& result = outcome->results.front();
        EXPECT_EQ(result.failure, HttpFailure::NoMemory);
        EXPECT_NE(result.error.value_or("").find("out of memory"), std::string::npos);
    }
    const HttpResult next = finish(startGet(server.url("/a")));
    EXPECT_EQ(next.error, std::nullopt);
    EXPECT_EQ(next.body, "body");
}

// Memory runs out as a transfer's head and bytes arrive, at each
// allocation of their handling in turn (the head, each piece, the hand-over
// and the completion), and the peer then falls silent with the connection
// open. Whatever that failure cost, the transfer stays watched: it ends
// within its stall bound, once, on the main thread, with an error; and the
// next transfer completes.
TEST(HttpTest, ATransferStaysWatchedWhateverRunsOutAsItsBytesArrive)
{
    HttpTestServer server;
    server.setResponse("/falls-silent", 200, std::string(4000, 'b'));
    server.setTrickle("/falls-silent", 100, 10ms, 300);
    server.setResponse("/whole", 200, "body");
    constexpr auto kStall = 200ms;
    int runsThatRanOut = 0;
    for (long allowed = 0;; allowed += 2) {
        SCOPED_TRACE("allocations allowed after the first arrival: " + std::to_string(allowed));
        ASSERT_LT(allowed, 2000) << "the transfer never got through without running out";
        bool ranOut = false;
        std::shared_ptr<Outcome> outcome;
        {
            // Room for the answer is made beforehand: taking it is no
            // allocation of the way.
            outcome = std::make_shared<Outcome>();
            outcome->results.reserve(2);
            const test::HandOverAllocationLimit limit(allowed, Step::TransferArrives);
            Http::get(server.url("/falls-silent"), collectInto(outcome), kStall);
            // A stall bound of 200 ms: ten seconds is a silence nothing watched.
            ASSERT_TRUE(test::waitUntil([&]() { return outcome->calls.load() >= 1; }, 10s))
                << "the transfer was left unwatched";
            ASSERT_TRUE(waitForBackgroundWork(10000));
            ranOut = limit.handOversThatRanOut() > 0;
        }
        test::spinFor(20ms);
        EXPECT_EQ(outcome->calls.load(), 1) << "completion runs exactly once";
        EXPECT_EQ(outcome->callsOnMain.load(), 1) << "completion runs on the main thread";
        {
            std::lock_guard lock(outcome->mutex);
            EXPECT_TRUE(outcome->results.front().error.has_value());
        }
        if (!ranOut) {
            break;
        }
        ++runsThatRanOut;
    }
    EXPECT_GT(runsThatRanOut, 0);
    std::printf("[          ] %d runs ran out on the way\n", runsThatRanOut);
    const HttpResult next = finish(startGet(server.url("/whole")));
    EXPECT_EQ(next.error, std::nullopt);
    EXPECT_EQ(next.body, "body");
}

TEST(HttpTest, ACompressedAnswerIsRefusedAtTheBoundWithoutUnpackingItAll)
{
    constexpr std::size_t bound = 8 << 20;
    const BodyLimit limit(bound);
    test::EndlessHttpServer bomb(test::gzipBomb(1024));
    const test::ResidentPeak peak;
    const HttpResult refused = finish(startGet(bomb.url()));
    const std::int64_t grown = peak.grown();
    EXPECT_EQ(refused.failure, HttpFailure::TooLargeUnpacked) << refused.error.value_or("no error");
    EXPECT_TRUE(refused.body.empty());
    EXPECT_LT(grown, std::int64_t{96} << 20) << "the peak grew by " << (grown >> 20) << " MiB";

    test::EndlessHttpServer small(test::gzipBomb(4));
    const HttpResult whole = finish(startGet(small.url()));
    EXPECT_EQ(whole.error, std::nullopt);
    EXPECT_TRUE(whole.body == std::string(4 << 20, '\0')) << whole.body.size();
}

// Quitting aborts and deletes every transfer under way: each completion
// hears of it once, and the servers see their connections closed.
TEST(HttpTest, AbortAllEndsEveryTransferUnderWay)
{
    HttpTestServer server;
    HttpTestServer::Response silent;
    silent.neverAnswer = true;
    server.setResponse("/never", silent);
    test::EndlessHttpServer endless;
    auto never = startGet(server.url("/never"));
    auto streaming = startGet(endless.url());
    ASSERT_TRUE(test::waitUntil(
        [&] { return Http::inFlight() == 2 && server.totalRequests() == 1 && endless.bodyBytesSent() > 0; }));
    Http::abortAll();
    EXPECT_EQ(Http::inFlight(), 0u);
    for (const auto& outcome : {never, streaming}) {
        const HttpResult result = finish(outcome);
        EXPECT_EQ(result.error, std::string("request cancelled"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return endless.closedByClient() == 1; }));
}

// Run alone in a child process by the test below: starts a transfer that
// never ends and lets the program end while it is under way, leaving the
// transfer to the application's end as the program does.
void startEndlessTransferInTheChild()
{
    const QByteArray url = qgetenv("ZELVANE_TEST_ENDLESS_URL");
    if (url.isEmpty()) {
        GTEST_SKIP();
    }
    test::leaveTransfersToTheEnd();
    // Told in the answer's reading: no main loop runs by then.
    Http::get<int>(
        url.toStdString(), Owner{},
        [](HttpResult result) {
            std::printf("completion: %s\n", result.error.value_or("none").c_str());
            std::fflush(stdout);
            return 0;
        },
        [](platform::Outcome<int>) {});
    ASSERT_TRUE(test::waitUntil([] { return Http::inFlight() == 1; }));
    test::spinFor(50ms); // most often the body is flowing by now
}

TEST(HttpQuitChild, DISABLED_EndsWhileATransferIsUnderWay) { startEndlessTransferInTheChild(); }

// The same, with a first background job given once the download layer is
// already in use, as a catalogue load does after its downloads have begun.
TEST(HttpQuitChild, DISABLED_EndsWhileATransferIsUnderWayAfterABackgroundJob)
{
    startEndlessTransferInTheChild();
    std::atomic<bool> ran{false};
    runInBackground([&ran] { ran = true; });
    ASSERT_TRUE(test::waitUntil([&ran] { return ran.load(); }));
}

// A program that ends during a download leaves nothing running: the
// transfer is aborted and its completion told, and the process ends
// cleanly (the leak checker of a sanitised build finds nothing). It does so
// too when the background pools were first used after the download layer,
// which then ends first at the program's end.
TEST(HttpTest, NoTransferOutlivesTheProgram)
{
    for (const char* childTest : {"HttpQuitChild.DISABLED_EndsWhileATransferIsUnderWay",
                                  "HttpQuitChild.DISABLED_EndsWhileATransferIsUnderWayAfterABackgroundJob"}) {
        SCOPED_TRACE(childTest);
        test::EndlessHttpServer endless;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVANE_TEST_ENDLESS_URL"), QString::fromStdString(endless.url()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QString::fromUtf8(childTest),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60s));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString()
                                       << QString::fromUtf8(child.readAllStandardError()).toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("completion: request cancelled"))) << output.toStdString();
    }
}

// Run alone in a child process by the test below, so that no network
// thread stands yet: every thread the client starts is refused.
TEST(HttpThreadChild, DISABLED_RefusedThreadsFailTheirTransfers)
{
    const QByteArray url = qgetenv("ZELVANE_TEST_ANSWER_URL");
    if (url.isEmpty()) {
        GTEST_SKIP();
    }
    const auto say = [](const char* what, const HttpResult& result) {
        std::printf("%s: %d %s\n", what, static_cast<int>(result.failure), result.error.value_or("none").c_str());
        std::fflush(stdout);
    };
    Http::refuseThreadStarts(true);
    say("network thread refused", finish(startGet(url.toStdString())));
    Http::refuseThreadStarts(false);
    say("then allowed", finish(startGet(url.toStdString())));
    // The network thread stands now; a host name needs a thread of its own.
    Http::refuseThreadStarts(true);
    QUrl named(QString::fromUtf8(url));
    named.setHost(QStringLiteral("localhost"));
    say("lookup thread refused", finish(startGet(named.toString().toStdString())));
    Http::refuseThreadStarts(false);
    // Memory runs out on the lookup's own thread; the next lookup runs afresh.
    HostLookups::failNextLookups(1);
    say("lookup out of memory", finish(startGet(named.toString().toStdString())));
    say("lookup allowed", finish(startGet(named.toString().toStdString())));
    // As the program runs, with the system's proxy configuration, and with
    // the system itself refusing every further thread: the lookup's thread
    // is refused, and nothing else asks for one on the way.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!test::canLimitThreads() || !test::limitThreadsTo(0)) {
        return;
    }
    named.setHost(QStringLiteral("limited.zelvane.test"));
    say("lookup at the task limit", finish(startGet(named.toString().toStdString())));
}

// Starts this test program again with only the tests the filter names,
// disabled ones included, told the server's answer address and no proxy
// of the environment's; `sanitizer` is added to the sanitizer's options.
void startAnswerChild(QProcess& child, const HttpTestServer& server, const char* filter, const char* sanitizer = "",
                      std::initializer_list<std::pair<const char*, const char*>> settings = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : settings) {
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    environment.insert(QStringLiteral("ZELVANE_TEST_ANSWER_URL"), QString::fromStdString(server.url("/answer")));
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QString::fromLatin1(proxy));
    }
    if (*sanitizer != '\0') {
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QString::fromLatin1(sanitizer));
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
}

// A thread the system refuses, or memory that runs out in a host name's
// lookup, fails the transfer that needed it, with its reason; the program
// goes on, and a later transfer gets its thread.
TEST(HttpTest, ARefusedThreadFailsTheTransferAndNothingElse)
{
    HttpTestServer server;
    server.setResponse("/answer", 200, "answered");
    QProcess child;
    startAnswerChild(child, server, "HttpThreadChild.*");
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60s));
    const std::string output = QString::fromUtf8(child.readAllStandardOutput()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output << QString::fromUtf8(child.readAllStandardError()).toStdString();
    const std::string refused = std::to_string(static_cast<int>(HttpFailure::NoThread)) +
                                " could not start a thread for the transfer";
    EXPECT_NE(output.find("network thread refused: " + refused), std::string::npos) << output;
    EXPECT_NE(output.find("then allowed: 0 none"), std::string::npos) << output;
    EXPECT_NE(output.find("lookup thread refused: " + refused), std::string::npos) << output;
    EXPECT_NE(output.find("lookup out of memory: " + std::to_string(static_cast<int>(HttpFailure::NoMemory)) +
                          " out of memory"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("lookup allowed: 0 none"), std::string::npos) << output;
    if (test::canLimitThreads()) {
        EXPECT_NE(output.find("lookup at the task limit: " + refused), std::string::npos) << output;
    }
}

// Run alone in a child process by the test below, so that no network
// thread stands yet: memory runs out at each allocation of the call that
// starts it in turn (the first, then the second, ... until a call needs no
// failure), the thread's start among them.
TEST(HttpStartChild, DISABLED_MemoryRunsOutAsTheFirstTransferStarts)
{
    const QByteArray url = qgetenv("ZELVANE_TEST_ANSWER_URL");
    if (url.isEmpty()) {
        GTEST_SKIP();
    }
    // What Qt makes once for the first transfer (the main loop's socket
    // notifier, the connections for the application's end) cannot bear
    // memory running out inside Qt: a transfer whose thread is refused
    // makes it first, and no network thread stands after it.
    Http::refuseThreadStarts(true);
    ASSERT_EQ(finish(startGet(url.toStdString())).failure, HttpFailure::NoThread);
    Http::refuseThreadStarts(false);
    struct Run {
        long allowed = 0;
        bool threw = false;
        std::shared_ptr<Outcome> outcome;
    };
    std::vector<Run> runs;
    int failed = 0;
    for (long allowed = 0;; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        Run run{allowed, false, std::make_shared<Outcome>()};
        const auto outcome = run.outcome;
        bool ranOut = false;
        {
            const test::AllocationLimit limit(allowed);
            try {
                Http::get(url.toStdString(), [outcome](HttpResult result) {
                    if (isMainThread()) {
                        ++outcome->callsOnMain;
                    }
                    const std::lock_guard lock(outcome->mutex);
                    outcome->results.push_back(std::move(result));
                    ++outcome->calls;
                });
            } catch (const std::bad_alloc&) {
                run.threw = true; // nothing is under way
            }
            ranOut = limit.ranOut();
        }
        if (!run.threw) {
            ASSERT_TRUE(test::waitUntil([&] { return outcome->calls.load() >= 1; }, 60s));
            const std::lock_guard lock(outcome->mutex);
            const HttpResult& result = outcome->results.front();
            if (result.failure == HttpFailure::None) {
                EXPECT_EQ(result.body, "answered");
            } else {
                ++failed;
                EXPECT_TRUE(result.failure == HttpFailure::NoMemory || result.failure == HttpFailure::NoThread)
                    << static_cast<int>(result.failure) << " " << result.error.value_or("");
            }
        }
        runs.push_back(std::move(run));
        if (!ranOut) {
            break;
        }
        ASSERT_LT(allowed, 5000) << "the call never went without a failure";
    }
    // Told once each, on the main thread; a second call would show by now.
    ASSERT_TRUE(waitForBackgroundWork(60000));
    test::spinFor(100ms);
    for (const Run& run : runs) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(run.allowed));
        EXPECT_EQ(run.outcome->calls.load(), run.threw ? 0 : 1);
        EXPECT_EQ(run.outcome->callsOnMain.load(), run.outcome->calls.load());
    }
    std::printf("memory ran out in %zu calls, %d of them told as failures, then one went through\n",
                runs.size() - 1, failed);
    std::fflush(stdout);
}

// Run alone by the test below: the network thread is made afresh for each
// transfer, and memory runs out on it at each allocation of its making in
// turn, up to its event loop's first turn (Qt's own start of the loop
// included), and on every thread of the transfer's way from then on.
TEST(HttpStartChild, DISABLED_MemoryRunsOutAsTheNetworkThreadComesUp)
{
    const QByteArray url = qgetenv("ZELVANE_TEST_ANSWER_URL");
    if (url.isEmpty()) {
        GTEST_SKIP();
    }
    // What Qt makes once for the first transfer, made before the sweep.
    ASSERT_EQ(finish(startGet(url.toStdString())).body, "answered");
    int failed = 0;
    long allowed = 0;
    for (;; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        ASSERT_LT(allowed, 5000) << "the thread never came up without a failure";
        Http::endNetworkThread();
        // Room for the answer is made beforehand: taking it is no
        // allocation of the way.
        const auto outcome = std::make_shared<Outcome>();
        outcome->results.reserve(2);
        bool ranOut = false;
        {
            const test::HandOverAllocationLimit limit(allowed, Step::NetworkThreadStarts);
            Http::get(url.toStdString(), collectInto(outcome));
            ASSERT_TRUE(test::waitUntil([&] { return outcome->calls.load() >= 1; }, 60s));
            ASSERT_TRUE(waitForBackgroundWork(60000));
            ranOut = limit.handOversThatRanOut() > 0;
        }
        test::spinFor(20ms);
        EXPECT_EQ(outcome->calls.load(), 1);
        EXPECT_EQ(outcome->callsOnMain.load(), 1);
        {
            const std::lock_guard lock(outcome->mutex);
            const HttpResult& result = outcome->results.front();
            if (result.failure == HttpFailure::None) {
                EXPECT_EQ(result.body, "answered");
            } else {
                ++failed;
                EXPECT_EQ(result.failure, HttpFailure::NoMemory) << result.error.value_or("");
            }
        }
        if (!ranOut) {
            break;
        }
    }
    // A thread that gave out is followed by one that stands.
    EXPECT_EQ(finish(startGet(url.toStdString())).body, "answered");
    std::printf("memory ran out in %ld starts, %d of them told as failures, then one came up\n", allowed, failed);
    std::fflush(stdout);
}

// Runs a sweep child against an answering server: it ends by itself,
// having printed its last line, and nothing was thrown out to the runtime.
void expectTheSweepChildEnds(const char* filter, const char* sanitizer,
                             std::initializer_list<std::pair<const char*, const char*>> settings,
                             const std::string& lastLine)
{
    HttpTestServer server;
    server.setResponse("/answer", 200, "answered");
    QProcess child;
    startAnswerChild(child, server, filter, sanitizer, settings);
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 240s));
    const std::string output = QString::fromUtf8(child.readAllStandardOutput()).toStdString();
    const std::string errors = QString::fromUtf8(child.readAllStandardError()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output << errors;
    EXPECT_EQ(child.exitCode(), 0) << output << errors;
    EXPECT_NE(output.find(lastLine), std::string::npos) << output << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
}

// Memory that runs out while the first transfer starts the network thread
// fails that transfer alone, once, with its reason, and never ends the
// program; the next transfer is answered.
TEST(HttpTest, MemoryRunningOutAsTheNetworkThreadStartsFailsThatTransferOnly)
{
    // Qt's parsing of an address keeps what it had made when memory runs
    // out inside it: a leak checker would find Qt's leaks, not ours.
    expectTheSweepChildEnds("HttpStartChild.DISABLED_MemoryRunsOutAsTheFirstTransferStarts", ":detect_leaks=0", {},
                            "then one went through");
}

// Memory that runs out while the network thread comes up, its event loop's
// start included, fails the transfers handed to it, once each, as out of
// memory, and never ends the program; a later transfer starts the thread
// again and is answered.
TEST(HttpTest, MemoryRunningOutAsTheNetworkLoopComesUpFailsItsTransfersOnly)
{
    // Under glib's dispatcher, memory running out as the loop starts ends
    // the program inside glib (g_malloc aborts by design): Qt's own
    // dispatcher is where an exception can come out of the loop's start.
    expectTheSweepChildEnds("HttpStartChild.DISABLED_MemoryRunsOutAsTheNetworkThreadComesUp", "",
                            {{"QT_NO_GLIB", "1"}}, "then one came up");
}

// A network and a resolver configuration of a child's own need unshare
// (and the rights for it).
bool canMakeANetworkOfItsOwn()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("sh"),
                                            QStringLiteral("-c"), QStringLiteral("ip link set lo up")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Run alone by the test below, in a network of its own whose name server
// is of the kind the environment names: a download from this machine is
// under way and a name is asked for; once the program's own lookup has gone
// out (silent server) or Qt's own has followed it (slow or lossy server),
// the program is closed and ends as the program does.
TEST(HttpLookupChild, DISABLED_EndsWhileANameServerHoldsALookup)
{
    const std::string kind = qgetenv("ZELVANE_TEST_NAME_SERVER").toStdString();
    if (kind.empty()) {
        GTEST_SKIP();
    }
    // Nothing leaves this network: the name may be asked for.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    const auto serverKind = kind == "slow"    ? test::FakeNameServer::Kind::slow
                            : kind == "lossy" ? test::FakeNameServer::Kind::lossy
                                              : test::FakeNameServer::Kind::silent;
    test::FakeNameServer names(serverKind);
    ASSERT_TRUE(names.listening()) << std::strerror(errno);
    test::EndlessHttpServer endless;
    const auto streaming = startGet(endless.url());
    QUrl named(QString::fromStdString(endless.url("/elements.txt")));
    named.setHost(QString::fromStdString(kind + ".zelvane.test"));
    const auto waiting = startGet(named.toString().toStdString());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const bool asked = serverKind == test::FakeNameServer::Kind::silent ? names.questions() > 0
                                                                               : names.repeats() > 0;
            return asked && endless.bodyBytesSent() > 0;
        },
        60s)) // a machine busy with other work may take long to get there
        << names.questions() << " questions, " << names.repeats() << " repeats, "
        << endless.bodyBytesSent() << " bytes sent";
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("ending at %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    endProgram(::testing::Test::HasFailure() ? 1 : 0);
}

// The program ends at once after its close, downloads under way, whatever
// the name server does with the lookups: one that never answers holds the
// program's own lookup; a slow one, or one that drops repeated questions,
// holds Qt's own lookup of the name, made after the program's. Each would
// hold the end for 20 s or more.
TEST(HttpTest, QuitDoesNotWaitForAHostLookup)
{
    if (!canMakeANetworkOfItsOwn()) {
        GTEST_SKIP() << "cannot make a network of the child's own here";
    }
    test::TempDir folder;
    const QString resolver = folder.path() + QStringLiteral("/resolv.conf");
    {
        std::ofstream out(resolver.toStdString());
        out << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    }
    for (const char* kind : {"silent", "slow", "lossy"}) {
        SCOPED_TRACE(kind);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVANE_TEST_NAME_SERVER"), QString::fromLatin1(kind));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("ip link set lo up && mount --bind \"$1\" /etc/resolv.conf && exec \"$2\" "
                                    "--gtest_filter=HttpLookupChild.* --gtest_also_run_disabled_tests"),
                     QStringLiteral("sh"), resolver, QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 150s));
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t endedAt = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        const std::string output = QString::fromUtf8(child.readAllStandardOutput()).toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output << QString::fromUtf8(child.readAllStandardError()).toStdString();
        const auto mark = output.find("ending at ");
        ASSERT_NE(mark, std::string::npos) << output;
        const std::int64_t endingAt = std::stoll(output.substr(mark + 10));
        EXPECT_LT(endedAt - endingAt, std::int64_t{3'000'000'000})
            << "the child took " << (endedAt - endingAt) / 1'000'000 << " ms to end";
    }
}

// Run alone by the test below, in a network of its own where the name
// "far.zelvane.test" is this machine's 127.0.0.1 without being known as this
// machine: a request to it that went direct would reach the server here.
TEST(HttpProxyChild, DISABLED_AProxyThatCannotBeUsedIsNamed)
{
    if (qEnvironmentVariableIsEmpty("ZELVANE_TEST_PROXY_CHILD")) {
        GTEST_SKIP();
    }
    // The proxies of the environment, as the program runs.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const char* const variables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                                     "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
    const auto setOnly = [&variables](std::initializer_list<std::pair<const char*, std::string>> set) {
        for (const char* name : variables) {
            qunsetenv(name);
        }
        for (const auto& [name, value] : set) {
            qputenv(name, QByteArray::fromStdString(value));
        }
    };
    HttpTestServer server;
    server.setResponse("/x", 200, "direct");
    const std::string port = std::to_string(server.port());
    const std::string far = "far.zelvane.test:" + port + "/x";

    // Without a proxy the far host is reached, over http and https: what
    // the rows below must not do.
    setOnly({});
    EXPECT_EQ(finish(startGet("http://" + far)).body, "direct");
    int connections = server.connectionCount();
    finish(startGet("https://" + far, 2s));
    EXPECT_GT(server.connectionCount(), connections) << "an https request reaches the server";
    // A proxy that can be used is gone through.
    server.setResponse("http://" + far, 200, "through the proxy");
    setOnly({{"http_proxy", "http://127.0.0.1:" + port}});
    EXPECT_EQ(finish(startGet("http://" + far)).body, "through the proxy");

    const std::string values[] = {
        "https://127.0.0.1:" + port, "ftp://127.0.0.1:" + port, "127.0.0.1:notaport", "127.0.0.1:99999", "::::",
        "127.0.0.1:" + port + "\nhttp://127.0.0.1:" + port,
    };
    const struct {
        const char* variable;
        const char* scheme;
    } rows[] = {
        {"https_proxy", "https"}, {"HTTPS_PROXY", "https"}, {"http_proxy", "http"}, {"HTTP_PROXY", "http"},
        {"http_proxy", "https"},  {"all_proxy", "http"},    {"ALL_PROXY", "https"},
    };
    for (const auto& row : rows) {
        for (const std::string& value : values) {
            SCOPED_TRACE(std::string(row.variable) + " " + value + " for " + row.scheme);
            setOnly({{row.variable, value}});
            connections = server.connectionCount();
            const HttpResult result = finish(startGet(std::string(row.scheme) + "://" + far, 3s));
            EXPECT_EQ(result.failure, HttpFailure::UnusableProxy);
            const std::string error = result.error.value_or("");
            EXPECT_TRUE(error.starts_with(std::string(row.variable) + " \u201c")) << error;
            EXPECT_NE(error.find("\u201d cannot be used: "), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_EQ(server.connectionCount(), connections) << "nothing reached the server, directly or not";
        }
    }

    // A host that no_proxy lists is reached directly, as before.
    setOnly({{"http_proxy", "https://127.0.0.1:" + port}, {"no_proxy", "far.zelvane.test"}});
    EXPECT_EQ(finish(startGet("http://" + far)).body, "direct");

    // A redirect from this machine (reached directly) to the far host.
    server.setResponse("/hop", HttpTestServer::redirect("http://" + far));
    setOnly({{"http_proxy", "ftp://127.0.0.1:" + port}});
    const int direct = server.requestCount("/x");
    const HttpResult redirected = finish(startGet(server.url("/hop")));
    EXPECT_EQ(server.requestCount("/hop"), 1);
    EXPECT_EQ(server.requestCount("/x"), direct) << "the redirect did not go direct";
    EXPECT_EQ(redirected.failure, HttpFailure::UnusableProxy);
    EXPECT_EQ(redirected.error.value_or(""), "http_proxy \u201cftp://127.0.0.1:" + port +
                                                 "\u201d cannot be used: only http, socks5 and socks5h proxies are "
                                                 "supported");
    setOnly({});
}

// Runs one child test alone, in a network of its own where
// far.zelvane.test is 127.0.0.1 without being this machine, and expects it
// to pass.
void passesInANetworkOfItsOwn(const std::string& childTest)
{
    test::TempDir folder;
    const QString hosts = folder.path() + QStringLiteral("/hosts");
    {
        std::ofstream out(hosts.toStdString());
        out << "127.0.0.1 localhost\n127.0.0.1 far.zelvane.test\n";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELVANE_TEST_PROXY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("ip link set lo up && mount --bind \"$1\" /etc/hosts && exec \"$2\" "
                                "--gtest_filter=\"$3\" --gtest_also_run_disabled_tests"),
                 QStringLiteral("sh"), hosts, QCoreApplication::applicationFilePath(),
                 QString::fromStdString(childTest)});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 300s));
    const std::string output = QString::fromUtf8(child.readAllStandardOutput()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output << QString::fromUtf8(child.readAllStandardError()).toStdString();
    EXPECT_NE(output.find("[       OK ] " + childTest), std::string::npos) << output;
}

// A proxy variable that is set to something no proxy can be made of (a
// scheme Qt cannot use, a port that is none, no host, a line break) fails
// the transfer with the variable, its value and why; the transfer goes
// neither through it nor directly to the host.
TEST(HttpTest, AProxyThatCannotBeUsedFailsTheTransferAndIsNamed)
{
    if (!canMakeANetworkOfItsOwn()) {
        GTEST_SKIP() << "cannot make a network of the child's own here";
    }
    passesInANetworkOfItsOwn("HttpProxyChild.DISABLED_AProxyThatCannotBeUsedIsNamed");
}

// Run alone by the test below, in a network of its own: downloads of
// http:// addresses through a proxy that asks for credentials.
TEST(HttpProxyChild, DISABLED_AProxyIsAnsweredWithItsOwnCredentials)
{
    if (qEnvironmentVariableIsEmpty("ZELVANE_TEST_PROXY_CHILD")) {
        GTEST_SKIP();
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"}) {
        qunsetenv(name);
    }
    test::AuthenticatingProxy proxy("zelvane", "p@ss:w0rd", "through the proxy");
    const std::string port = proxy.port();
    const std::string far = "http://far.zelvane.test:" + port;
    const std::string right = "Basic " + QByteArray("zelvane:p@ss:w0rd").toBase64().toStdString();
    // Within the origin a redirect goes through the same proxy; one to
    // another origin, here this machine (reached directly) or https (the
    // tunnel reaches the host), would take the credentials along.
    proxy.redirect("/here", "/x");
    proxy.redirect("/away", QByteArray::fromStdString("http://127.0.0.1:" + port + "/x"));
    proxy.redirect("/secure", QByteArray::fromStdString("https://far.zelvane.test:" + port + "/x"));
    const std::string withCredentials = "http://zelvane:p%40ss:w0rd@127.0.0.1:" + port;
    const struct {
        std::string proxyVariable;
        std::string path;
        bool through;
    } rows[] = {
        // Credentials the proxy refuses, or none, fail the transfer at
        // once rather than asking again and again.
        {"http://zelvane:wrong@127.0.0.1:" + port, "/x", false},
        {"http://127.0.0.1:" + port, "/x", false},
        // Its own, percent-encoded as in any address, with a scheme or
        // without.
        {withCredentials, "/x", true},
        {"zelvane:p%40ss%3Aw0rd@127.0.0.1:" + port, "/x", true},
        {withCredentials, "/here", true},
        {withCredentials, "/away", false},
        {withCredentials, "/secure", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.proxyVariable + " " + row.path);
        qputenv("http_proxy", QByteArray::fromStdString(row.proxyVariable));
        const std::size_t before = proxy.requests().size();
        const HttpResult result = finish(startGet(far + row.path, 5s));
        const std::vector<test::AuthenticatingProxy::Request> seen(proxy.requests().begin() + before,
                                                                   proxy.requests().end());
        ASSERT_FALSE(seen.empty());
        // No asking again and again: at most two hops, each of which Qt
        // may send once more when the connection it reused was closed.
        std::string lines;
        for (const auto& request : seen) {
            lines += request.line + " [" + request.proxyAuthorization + "]\n";
        }
        EXPECT_LE(seen.size(), 4u) << lines;
        for (const auto& request : seen) {
            EXPECT_TRUE(request.line.starts_with("GET " + far + "/")) << request.line;
            EXPECT_EQ(request.authorization, "") << "nothing for the host";
        }
        if (row.through) {
            EXPECT_EQ(result.error, std::nullopt);
            EXPECT_EQ(result.body, "through the proxy");
            EXPECT_EQ(seen.back().line, "GET " + far + "/x HTTP/1.1");
            EXPECT_EQ(seen.back().proxyAuthorization, right);
        } else {
            EXPECT_NE(result.error, std::nullopt);
            EXPECT_NE(result.failure, HttpFailure::TimedOut);
            EXPECT_EQ(result.body, "");
        }
    }

    // The host's own challenge, in the proxy's realm, is answered with
    // nothing: neither the proxy's credentials nor any others.
    proxy.challengeAsTheHost();
    const std::size_t before = proxy.requests().size();
    const HttpResult challenged = finish(startGet(far + "/x", 5s));
    EXPECT_NE(challenged.body, "through the proxy");
    ASSERT_GT(proxy.requests().size(), before);
    for (std::size_t i = before; i < proxy.requests().size(); ++i) {
        EXPECT_EQ(proxy.requests()[i].authorization, "") << "nothing for the host";
    }
    qunsetenv("http_proxy");
}

// An http:// download through a proxy that asks for credentials gives it
// those its variable names, and only it.
TEST(HttpTest, AProxyIsAnsweredWithItsOwnCredentials)
{
    if (!canMakeANetworkOfItsOwn()) {
        GTEST_SKIP() << "cannot make a network of the child's own here";
    }
    passesInANetworkOfItsOwn("HttpProxyChild.DISABLED_AProxyIsAnsweredWithItsOwnCredentials");
}

// The bytes of a download are gathered off the main thread: a large body
// arrives whole while the main thread does not turn its event loop at all.
// (The server runs on a thread of its own for the same reason.)
TEST(HttpTest, ALargeBodyArrivesWhileTheMainThreadIsBusy)
{
    const std::string body(8 << 20, 'b');
    std::promise<std::string> address;
    auto known = address.get_future();
    std::unique_ptr<QThread> serverThread(QThread::create([&address, &body] {
        HttpTestServer server;
        server.setResponse("/big", 200, body);
        address.set_value(server.url("/big"));
        QEventLoop().exec(); // until the thread is told to quit
    }));
    serverThread->start();
    const std::string url = known.get();

    std::promise<HttpResult> answer;
    auto arrived = answer.get_future();
    Http::get<int>(
        url, Owner{},
        [&answer](HttpResult result) {
            answer.set_value(std::move(result));
            return 0;
        },
        [](platform::Outcome<int>) {});
    ASSERT_EQ(arrived.wait_for(20s), std::future_status::ready) << "the download waited for the main thread";
    const HttpResult result = arrived.get();
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_TRUE(result.body == body);
    serverThread->quit();
    serverThread->wait();
}

TEST(HttpTest, CanBeCalledFromABackgroundThread)
{
    HttpTestServer server;
    server.setResponse("/bg", 200, "from the pool");
    std::shared_ptr<Outcome> outcome;
    std::thread caller([&]() { outcome = startGet(server.url("/bg")); });
    caller.join();
    EXPECT_EQ(finish(outcome).body, "from the pool");
}

TEST(HttpTest, AddressValidation)
{
    EXPECT_TRUE(Http::isValidUrl("https://celestrak.org/NORAD/elements/gp.php?GROUP=amateur&FORMAT=json"));
    EXPECT_TRUE(Http::isValidUrl("http://www.example.net/SAT/file.txt"));
    EXPECT_FALSE(Http::isValidUrl(""));
    EXPECT_FALSE(Http::isValidUrl("http://exa mple.net/"));
}

TEST(DispatchTest, MainAndBackgroundWorkRunWhereAsked)
{
    EXPECT_TRUE(isMainThread());
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> ran{false};
    postToMain([&]() {
        ranOnMain = isMainThread();
        ran = true;
    });
    EXPECT_FALSE(ran.load()) << "never run inline";
    EXPECT_TRUE(test::waitUntil([&]() { return ran.load(); }));
    EXPECT_TRUE(ranOnMain.load());

    std::atomic<int> state{0}; // 1 = ran off the main thread, 2 = posted back and ran on it
    runInBackground([&]() {
        state = isMainThread() ? -1 : 1;
        postToMain([&]() { state = (state.load() == 1 && isMainThread()) ? 2 : -2; });
    });
    EXPECT_TRUE(test::waitUntil([&]() { return state.load() == 2; }));
}

} // namespace
} // namespace zelvane::platform
