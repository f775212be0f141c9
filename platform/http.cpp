#include "platform/http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/completion.h"
#include "platform/dispatch.h"
#include "platform/host_lookup.h"
#include "platform/proxy_choice.h"
#include "platform/unpacker.h"

namespace zelvane::platform::Http {

namespace {

void quitRoutine();
void endThread();

constexpr qint64 kReadAhead = 1024 * 1024;
// How often a transfer's watch looks at the time in each of its bounds:
// a silence ends the transfer within a quarter of its bound after it.
constexpr int kLooksPerBound = 4;

// Set once the application quits: nothing starts from then on.
std::atomic<bool> quitting{false};
std::atomic<std::size_t> bodyLimitOverride{0};
std::atomic<bool> threadStartsRefused{false};

// Starts a thread; throws std::system_error, as std::thread does, when the
// system refuses one (or tests ask for that).
template <class Function, class... Args>
std::thread startThread(Function&& function, Args&&... args)
{
    if (threadStartsRefused) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread refused");
    }
    return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
}

// The answer on its way from the network thread to a pool thread. Made
// with the request, so that the hand-over takes no memory.
class Answer final : public mail::Letter {
public:
    explicit Answer(std::function<void(HttpResult)> reading) : reading_(std::move(reading)) {}

    void fill(QByteArray&& body, int status, HttpFailure failure, std::string&& error) noexcept
    {
        body_ = std::move(body);
        status_ = status;
        failure_ = failure;
        error_ = std::move(error);
    }

    // The body becomes the caller's text here, off the network thread.
    void open() noexcept override
    {
        const mail::StepWatch watch(Step::BackgroundWork);
        Failure gaveOut = Failure::Cancelled;
        try {
            if (pool::takeJobToFail(Lane::work)) {
                throw std::bad_alloc();
            }
            HttpResult result;
            result.body = body_.toStdString();
            body_ = QByteArray();
            result.status = status_;
            if (failure_ != HttpFailure::None) {
                result.failure = failure_;
                result.error = error_.empty() ? std::string(failureWords(failure_)) : std::move(error_);
            }
            reading_(std::move(result));
        } catch (...) {
            gaveOut = failureOf(std::current_exception());
        }
        // Whoever waits on the reading and was not answered hears why.
        const mail::DroppedBecause because(gaveOut);
        reading_ = nullptr;
    }

    ~Answer() override
    {
        // Never handed over (no thread for it): the reading goes unrun.
        const mail::DroppedBecause because(reason_);
        reading_ = nullptr;
    }

    void refusedFor(Failure reason) noexcept { reason_ = reason; }

private:
    std::function<void(HttpResult)> reading_;
    QByteArray body_;
    int status_ = 0;
    HttpFailure failure_ = HttpFailure::None;
    std::string error_;
    Failure reason_ = Failure::Cancelled;
};

// Hands the answer to a pool thread exactly once, whichever of finishing,
// timing out, aborting or tearing down comes first. Takes no memory: the
// letter was made with the request.
class Delivery {
public:
    explicit Delivery(std::function<void(HttpResult)> reading) : answer_(new Answer(std::move(reading))) {}
    ~Delivery()
    {
        // Nothing ended the transfer: it was dropped with the program.
        delete answer_.exchange(nullptr);
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void deliver(QByteArray&& body, int status, HttpFailure failure, std::string&& error) noexcept
    {
        Answer* answer = answer_.exchange(nullptr);
        if (answer == nullptr) {
            return;
        }
        answer->fill(std::move(body), status, failure, std::move(error));
        if (const Failure refused = pool::submit(Lane::work, answer); refused != Failure::None) {
            answer->refusedFor(refused);
            delete answer;
        }
    }

    // A failure, with words of its own or (without them) its kind's words.
    void fail(HttpFailure failure, std::string error = {}) noexcept
    {
        deliver(QByteArray(), 0, failure, std::move(error));
    }

private:
    std::atomic<Answer*> answer_;
};

// Every reply under way, with the delivery waiting for it. Written on the
// network thread, read and emptied by abortAll() on any thread.
struct Entry {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Delivery> delivery;
};

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QNetworkReply*, Entry>& registry()
{
    static std::map<QNetworkReply*, Entry> replies;
    return replies;
}

void forget(QNetworkReply* reply)
{
    std::lock_guard lock(registryMutex());
    registry().erase(reply);
}

// Work for one network thread. It is handed over here, under the inbox's
// own lock, and not inside Qt's queue: a race checker sees our own lock,
// not Qt's, so a race in what we hand over would show. Each thread has its
// own, so that work handed to a thread that is going never reaches the one
// that follows it.
struct Inbox {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
};

// The thread every transfer runs on, and an object living there through
// which it is woken. Made on first use, from whichever thread asks first;
// ended when the application object goes. A plain thread that runs a Qt
// event loop rather than a QThread: ending it is a real join, so that what
// libraries keep per thread (TLS state, for one) is gone when the join
// returns, and not only once the program has ended.
struct NetworkThread {
    std::thread* thread = nullptr;
    QObject* anchor = nullptr;
    Inbox* inbox = nullptr;
    // A thread whose event loop gave out: it has failed its transfers and
    // ends by itself, and is joined before the next one starts.
    std::thread* ended = nullptr;
};

std::mutex& networkMutex()
{
    static std::mutex mutex;
    return mutex;
}

NetworkThread& network()
{
    static NetworkThread instance;
    return instance;
}

// Network thread: whether its start is still under way (a step that tests
// watch), and its end, once the loop turns or gives out.
bool& startingOnNetworkThread()
{
    thread_local bool starting = false;
    return starting;
}

void startEnds() noexcept
{
    if (std::exchange(startingOnNetworkThread(), false)) {
        mail::stepEnds(Step::NetworkThreadStarts);
    }
}

// Network thread: its own inbox. Read there, not carried in the wake-up
// through Qt's queue, where a race checker could not see it go across.
Inbox*& inboxOnNetworkThread()
{
    thread_local Inbox* inbox = nullptr;
    return inbox;
}

// Network thread: runs everything handed over so far, in order.
void runPending()
{
    startEnds();
    Inbox* inbox = inboxOnNetworkThread();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(inbox->mutex);
            if (inbox->pending.empty()) {
                return;
            }
            work = std::move(inbox->pending.front());
            inbox->pending.pop_front();
        }
        work();
    }
}

// Hands the work over and wakes the network thread. The caller holds
// networkMutex(), so the thread's anchor and inbox cannot go meanwhile.
void handOver(NetworkThread& net, std::function<void()> work)
{
    Inbox* inbox = net.inbox;
    std::lock_guard lock(inbox->mutex);
    inbox->pending.push_back(std::move(work));
    try {
        QMetaObject::invokeMethod(net.anchor, [] { runPending(); }, Qt::QueuedConnection);
    } catch (...) {
        // Not handed over after all: the caller tells the failure, and the
        // work must not run later as well.
        inbox->pending.pop_back();
        throw;
    }
}

// The manager and the thread's event loop; touched on the network thread
// only.
QNetworkAccessManager*& managerOnNetworkThread()
{
    static QNetworkAccessManager* manager = nullptr;
    return manager;
}

QEventLoop*& loopOnNetworkThread()
{
    static QEventLoop* loop = nullptr;
    return loop;
}

// Set on the network thread once its event loop has given out: whatever
// still reaches it fails, as out of memory.
bool& loopGaveOutOnNetworkThread()
{
    thread_local bool gaveOut = false;
    return gaveOut;
}

// How the network thread's start went, told to the thread that starts it,
// which waits for it. Not a promise: one dropped unkept (the thread never
// ran) makes an exception, which needs memory that may be gone.
struct ThreadStart {
    std::mutex mutex;
    std::condition_variable told;
    bool done = false;
    QObject* anchor = nullptr;
    Inbox* inbox = nullptr;
    std::exception_ptr error; // why the thread could not stand
};

std::map<QNetworkReply*, Entry> failEveryTransfer(HttpFailure failure) noexcept;

// Network thread, once its event loop has given out (Qt's own start of the
// loop can run out of memory): no more work is handed here, the work
// already handed over and every transfer under way fail as out of memory,
// and the next request starts a thread afresh. Takes no memory.
void giveUp(const QObject* anchor, Inbox* inbox) noexcept
{
    loopGaveOutOnNetworkThread() = true;
    {
        const std::lock_guard lock(networkMutex());
        NetworkThread& net = network();
        // Unless the program's end has taken the thread already, and joins it.
        if (net.anchor == anchor) {
            net.ended = net.thread;
            net.thread = nullptr;
            net.anchor = nullptr;
            net.inbox = nullptr;
        }
    }
    // From here on this thread takes networkMutex() no more: whoever starts
    // the next thread joins this one under it.
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(inbox->mutex);
            if (inbox->pending.empty()) {
                break;
            }
            work = std::move(inbox->pending.front());
            inbox->pending.pop_front();
        }
        try {
            work(); // a request's start fails it, now that the loop gave out
        } catch (...) {
        }
    }
    failEveryTransfer(HttpFailure::NoMemory);
}

// The network thread's whole life: it makes its anchor and loop, runs the
// loop until the teardown ends it, then deletes the manager (whose replies
// tell their callers) and what is left to delete, on this same thread.
void runNetworkThread(ThreadStart* start) noexcept
{
    // Nothing may throw out of the thread: a start that fails is told, and
    // the starter joins this thread.
    std::optional<QObject> anchor;
    std::optional<QEventLoop> loop;
    std::optional<Inbox> inbox;
    std::exception_ptr error;
    loopGaveOutOnNetworkThread() = false;
    try {
        inbox.emplace();
        inboxOnNetworkThread() = &*inbox;
        anchor.emplace();
        loop.emplace();
        loopOnNetworkThread() = &*loop;
    } catch (...) {
        loopOnNetworkThread() = nullptr;
        inboxOnNetworkThread() = nullptr;
        loop.reset();
        anchor.reset();
        inbox.reset();
        error = std::current_exception();
    }
    {
        // Told under the lock: the starter, and `start` with it, goes once
        // it sees this.
        const std::lock_guard lock(start->mutex);
        start->anchor = error ? nullptr : &*anchor;
        start->inbox = error ? nullptr : &*inbox;
        start->error = error;
        start->done = true;
        start->told.notify_one();
    }
    if (error) {
        return;
    }
    bool gaveOut = false;
    startingOnNetworkThread() = true;
    mail::stepBegins(Step::NetworkThreadStarts);
    try {
        loop->exec();
    } catch (...) {
        // Qt's loop could not start (or go on): memory ran out inside it.
        gaveOut = true;
    }
    startEnds();
    loopOnNetworkThread() = nullptr;
    if (gaveOut) {
        giveUp(&*anchor, &*inbox);
    }
    delete managerOnNetworkThread();
    managerOnNetworkThread() = nullptr;
    try {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } catch (...) {
        // What was left to delete goes with the program.
    }
}

// Whether work reached the network thread.
enum class Posted {
    yes,
    ending,   // there is no network thread to run it (the program is ending)
    noThread, // the network thread could not be started
    noMemory, // memory ran out while it was being started
};

// Starts the network thread. The caller holds networkMutex(). Refused, or
// out of memory, the transfer fails and tells why; a later one tries again.
Posted startNetworkThread(NetworkThread& net)
{
    try {
        // What the application's end runs for the client is in place before
        // the thread stands, once.
        static bool endPrepared = false;
        if (!endPrepared) {
            QCoreApplication* app = QCoreApplication::instance();
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, []() {
                quitting = true;
                HostLookups::abandonAll();
                abortAll();
            });
            // The transfers cut off at the end tell their completions
            // through the pools.
            openBackgroundPools();
            qAddPostRoutine(quitRoutine);
            endPrepared = true;
        }
        // The holder first: a thread that stands when its holder cannot be
        // made would be destroyed joinable, which ends the program.
        auto thread = std::make_unique<std::thread>();
        ThreadStart start;
        *thread = startThread(runNetworkThread, &start);
        {
            std::unique_lock lock(start.mutex);
            start.told.wait(lock, [&start] { return start.done; });
        }
        if (start.error) {
            thread->join();
            std::rethrow_exception(start.error);
        }
        net.anchor = start.anchor;
        net.inbox = start.inbox;
        net.thread = thread.release();
        return Posted::yes;
    } catch (const std::system_error&) {
        return Posted::noThread;
    } catch (const std::bad_alloc&) {
        return Posted::noMemory;
    }
}

// A network thread whose loop gave out, joined. The caller holds
// networkMutex().
void joinEnded(NetworkThread& net)
{
    if (net.ended != nullptr) {
        net.ended->join();
        delete net.ended;
        net.ended = nullptr;
    }
}

// Runs the work on the network thread, starting that thread first when
// asked to. Throws std::bad_alloc when the work could not be handed over.
Posted postToNetwork(std::function<void()> work, bool startIfNeeded = true)
{
    std::lock_guard lock(networkMutex());
    NetworkThread& net = network();
    if (net.thread == nullptr) {
        if (quitting || !startIfNeeded) {
            return Posted::ending;
        }
        joinEnded(net);
        if (const Posted started = startNetworkThread(net); started != Posted::yes) {
            return started;
        }
    }
    handOver(net, std::move(work));
    return Posted::yes;
}

// The application object is going: every transfer is aborted and the
// manager deleted on its own thread, and that thread ends, while the
// application still stands.
void quitRoutine()
{
    quitting = true;
    HostLookups::abandonAll();
    abortAll();
    endThread();
}

// Ends the network thread, after every request and abort handed over
// before; the next request that may start one starts it afresh.
void endThread()
{
    std::thread* thread = nullptr;
    {
        std::lock_guard lock(networkMutex());
        NetworkThread& net = network();
        joinEnded(net);
        if (net.thread == nullptr) {
            return;
        }
        thread = net.thread;
        handOver(net, []() {
            if (QEventLoop* loop = loopOnNetworkThread()) {
                loop->quit();
            }
        });
        // Nothing more is handed over to it from now on.
        net.thread = nullptr;
        net.anchor = nullptr;
        net.inbox = nullptr;
    }
    thread->join();
    delete thread;
}

// Errors that Qt raises for an HTTP answer whose status is not a success:
// the body did arrive, so for our callers these are answers, not failures.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

int clampedMilliseconds(std::chrono::milliseconds timeout)
{
    const auto count = timeout.count();
    if (count < 1) {
        return 1;
    }
    if (count > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(count);
}

// What one transfer has gathered so far. Network thread only.
// A child of its reply, so that it goes with the reply on the reply's own
// thread: the handlers hold plain pointers to it, and Qt may let go of a
// handler on a thread of its own (its HTTP thread), where nothing of ours
// must be torn down.
struct Transfer final : QObject {
    using Clock = std::chrono::steady_clock;
    Transfer(QNetworkReply* reply, std::shared_ptr<Delivery> d, int stall, int limit)
        : QObject(reply), delivery(std::move(d)), stallMs(stall), limitMs(limit), started(Clock::now()),
          lastArrival(started)
    {
    }
    std::shared_ptr<Delivery> delivery;
    QByteArray body;
    // The bounds, and the times they are measured from: the start, and the
    // last arrival of anything (the head, a byte of the body).
    const int stallMs;
    const int limitMs;
    const Clock::time_point started;
    Clock::time_point lastArrival;
    // Set when a bound ended the transfer.
    enum class TimedOut : unsigned char { no, silence, limit };
    TimedOut timedOut = TimedOut::no;
    // Set when the answer passed the bound: TooLarge for the bytes that
    // came, TooLargeUnpacked for what they unpacked to.
    std::optional<HttpFailure> tooLarge;
    // Set when the answer is compressed; the body holds what it unpacked to.
    std::unique_ptr<Unpacker> unpacker;
    // Why a compressed answer could not be unpacked.
    std::string cannotUnpack;
    // Set when memory ran out taking an arrival: the transfer ends.
    bool ranOut = false;
};

// Why a finished transfer failed, or nothing when its body is the answer.
std::optional<std::pair<HttpFailure, std::string>> failureOf(QNetworkReply* reply, const Transfer& transfer,
                                                             int status, std::size_t maxBody)
{
    if (transfer.ranOut) {
        return std::pair(HttpFailure::NoMemory, std::string());
    }
    if (transfer.tooLarge) {
        if (*transfer.tooLarge == HttpFailure::TooLargeUnpacked) {
            return std::pair(HttpFailure::TooLargeUnpacked,
                             "too large: more than " + std::to_string(maxBody) + " bytes once unpacked");
        }
        return std::pair(HttpFailure::TooLarge, "too large: more than " + std::to_string(maxBody) + " bytes");
    }
    if (transfer.timedOut == Transfer::TimedOut::silence) {
        return std::pair(HttpFailure::TimedOut,
                         "timed out: no data for " + std::to_string(transfer.stallMs) + " ms");
    }
    if (transfer.timedOut == Transfer::TimedOut::limit) {
        return std::pair(HttpFailure::TimedOut,
                         "timed out: not finished after " + std::to_string(transfer.limitMs) + " ms");
    }
    if (!transfer.cannotUnpack.empty()) {
        return std::pair(HttpFailure::CannotUnpack, "cannot unpack the answer: " + transfer.cannotUnpack);
    }
    const auto error = reply->error();
    if (error == QNetworkReply::NoError || (status > 0 && isHttpStatusError(error))) {
        if (transfer.unpacker && !transfer.unpacker->complete()) {
            return std::pair(HttpFailure::CannotUnpack, std::string("cannot unpack the answer: it ends early"));
        }
        return std::nullopt;
    }
    const std::string text = reply->errorString().toStdString();
    if (reply->url().isLocalFile()) {
        return std::pair(error == QNetworkReply::ContentNotFoundError ? HttpFailure::FileMissing
                                                                      : HttpFailure::FileUnreadable,
                         text);
    }
    if (error == QNetworkReply::TooManyRedirectsError) {
        return std::pair(HttpFailure::RedirectLoop, text);
    }
    // A closed connection after the head has come is a body cut short; one
    // closed before any answer is a connection that gave none.
    if (error == QNetworkReply::RemoteHostClosedError && status > 0) {
        return std::pair(HttpFailure::CutShort, text);
    }
    if (error == QNetworkReply::OperationCanceledError) {
        return std::pair(HttpFailure::Cancelled, text);
    }
    // A redirect to an address whose proxy cannot be used.
    if (error == QNetworkReply::ProxyNotFoundError) {
        if (auto unusable = unusableProxy(reply->url())) {
            return std::pair(HttpFailure::UnusableProxy, std::move(*unusable));
        }
    }
    return std::pair(HttpFailure::NoConnection, text);
}

void watchTransfer(QNetworkReply* reply, const std::shared_ptr<Delivery>& delivery, int stallMs, int limitMs,
                   std::size_t maxBody);
void failToStart(const std::shared_ptr<Delivery>& delivery, const std::exception_ptr& error) noexcept;

// Network thread only: the request goes out (its host name known).
void startTransfer(const QUrl& url, const std::shared_ptr<Delivery>& delivery, int stallMs, int limitMs,
                   std::size_t maxBody)
{
    if (quitting) {
        delivery->fail(HttpFailure::Cancelled);
        return;
    }
    if (loopGaveOutOnNetworkThread()) {
        delivery->fail(HttpFailure::NoMemory);
        return;
    }
    QNetworkAccessManager*& manager = managerOnNetworkThread();
    if (manager == nullptr) {
        manager = new QNetworkAccessManager;
        manager->setProxyFactory(new ProxyChoice);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Nothing of ours goes with the request: no cookies kept from earlier
    // answers and no stored credentials.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A proxy's own credentials, from its variable, go to it alone. Qt
    // answers a plain http proxy's challenge only with credentials reuse
    // on, and then also keeps the proxy's credentials under the address
    // asked for and hands them to that host when it challenges in the
    // proxy's realm. So reuse stays off, and a plain http request through
    // a proxy with a user carries the proxy's credentials from the start;
    // as a redirect carries the request's headers along, such a request
    // follows redirects only within its origin, which the same proxy
    // serves.
    if (const auto authorization = proxyAuthorization(url)) {
        request.setRawHeader("Proxy-Authorization", *authorization);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    // We unpack compressed answers ourselves, as they arrive: Qt would
    // unpack a whole received piece at once, and a small piece of a
    // compressed answer can unpack to gigabytes before any bound of ours is
    // looked at. Naming the encodings here turns Qt's unpacking off.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");

    QNetworkReply* reply = manager->get(request);
    // The network stack reads ahead no further than this: a fast peer
    // waits for us rather than filling the memory between two reads.
    reply->setReadBufferSize(kReadAhead);
    try {
        watchTransfer(reply, delivery, stallMs, limitMs, maxBody);
    } catch (...) {
        // A transfer that cannot be watched does not go on: its caller hears
        // why, and the request goes now (or, should not even that be
        // possible, with the manager).
        forget(reply);
        failToStart(delivery, std::current_exception());
        try {
            reply->abort();
            reply->deleteLater();
        } catch (...) {
        }
    }
}

// Network thread only: what takes the reply's answer, bounds it and hands
// it over.
void watchTransfer(QNetworkReply* reply, const std::shared_ptr<Delivery>& delivery, int stallMs, int limitMs,
                   std::size_t maxBody)
{
    {
        std::lock_guard lock(registryMutex());
        registry()[reply] = Entry{QPointer<QNetworkReply>(reply), delivery};
    }
    auto* transfer = new Transfer(reply, delivery, stallMs, limitMs);

    // A large body on a slow link may take minutes; what ends a transfer is
    // a silence (nothing for stallMs) or, however steadily bytes keep
    // coming, limitMs in all. An arrival only notes its time: it calls
    // nothing of Qt's, takes no memory and so cannot fail. One repeating
    // timer, started here once and going with the transfer, looks at the
    // times a few times per bound: nothing is started again on the way, so
    // memory running out inside Qt cannot leave a transfer unwatched.
    auto* watch = new QTimer(transfer);
    QObject::connect(watch, &QTimer::timeout, transfer, [reply, transfer]() {
        if (transfer->timedOut == Transfer::TimedOut::no) {
            const auto now = Transfer::Clock::now();
            if (now - transfer->lastArrival >= std::chrono::milliseconds(transfer->stallMs)) {
                transfer->timedOut = Transfer::TimedOut::silence;
            } else if (now - transfer->started >= std::chrono::milliseconds(transfer->limitMs)) {
                transfer->timedOut = Transfer::TimedOut::limit;
            } else {
                return;
            }
        }
        // Aborting finishes the reply, and its end tells the caller. Should
        // Qt give out even there, the caller hears the time-out now, and the
        // abort is tried again at the next look.
        try {
            reply->abort();
        } catch (...) {
            transfer->delivery->fail(HttpFailure::TimedOut);
        }
    });
    watch->start(std::max(1, std::min(stallMs, limitMs) / kLooksPerBound));

    // What an arrival does: it notes its time, then takes what came.
    // Nothing may leave a handler into Qt's code: an arrival whose taking
    // runs out of memory ends the transfer as out of memory.
    const auto onArrival = [reply, transfer](auto taking) {
        return [reply, transfer, taking]() noexcept {
            const mail::StepWatch step(Step::TransferArrives);
            transfer->lastArrival = Transfer::Clock::now();
            try {
                taking();
            } catch (...) {
                transfer->ranOut = true;
                transfer->body = QByteArray();
                try {
                    reply->abort();
                } catch (...) {
                    // The watch tries the abort again; the caller hears now.
                    transfer->delivery->fail(HttpFailure::NoMemory);
                }
            }
        };
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, transfer, onArrival([] {}));

    // The body is taken as it arrives, so that its size is known at every
    // step and the reply's own buffer stays small.
    const auto tooLarge = [reply, transfer](HttpFailure which) {
        transfer->tooLarge = which;
        transfer->body = QByteArray();
        reply->abort();
    };
    const auto readHead = [reply, transfer, maxBody, tooLarge]() {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        transfer->unpacker.reset();
        if (encoding == "gzip" || encoding == "x-gzip") {
            transfer->unpacker = std::make_unique<Unpacker>(Unpacker::Kind::gzip, maxBody);
        } else if (encoding == "deflate") {
            transfer->unpacker = std::make_unique<Unpacker>(Unpacker::Kind::deflate, maxBody);
        } else if (!encoding.isEmpty() && encoding != "identity") {
            transfer->cannotUnpack = "unknown encoding \"" + encoding.toStdString() + "\"";
            transfer->body = QByteArray();
            reply->abort();
            return;
        }
        // The bound holds for the bytes that come, compressed or not; only
        // a plain length says how large the body will be.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) {
            return;
        }
        if (length.toULongLong() > maxBody) {
            tooLarge(HttpFailure::TooLarge);
        } else if (!transfer->unpacker) {
            transfer->body.reserve(static_cast<qsizetype>(length.toULongLong()));
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onArrival(readHead));
    const auto take = [reply, transfer, maxBody, tooLarge]() {
        if (transfer->ranOut || transfer->tooLarge || !transfer->cannotUnpack.empty() || !reply->isOpen()) {
            return;
        }
        if (!transfer->unpacker) {
            transfer->body += reply->readAll();
            if (static_cast<std::size_t>(transfer->body.size()) > maxBody) {
                tooLarge(HttpFailure::TooLarge);
            }
            return;
        }
        switch (transfer->unpacker->feed(reply->readAll(), transfer->body)) {
        case Unpacker::Status::fine: break;
        case Unpacker::Status::tooLarge: tooLarge(HttpFailure::TooLarge); break;
        case Unpacker::Status::tooLargeUnpacked: tooLarge(HttpFailure::TooLargeUnpacked); break;
        case Unpacker::Status::corrupt:
            transfer->cannotUnpack = "the compressed data is corrupt";
            transfer->body = QByteArray();
            reply->abort();
            break;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, onArrival(take));

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, watch, take, maxBody]() {
        const mail::StepWatch step(Step::TransferEnds);
        forget(reply);
        try {
            // The transfer's end sits quietly, should its deletion wait.
            watch->stop();
        } catch (...) {
        }
        QByteArray body;
        int code = 0;
        HttpFailure failure = HttpFailure::None;
        std::string error;
        try {
            take();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            code = status.isValid() ? status.toInt() : 0;
            if (auto why = failureOf(reply, *transfer, code, maxBody)) {
                failure = why->first;
                error = std::move(why->second);
            }
            body = std::move(transfer->body);
        } catch (...) {
            // Memory ran out for the answer's last piece or its words.
            failure = HttpFailure::NoMemory;
            error.clear();
            body = QByteArray();
        }
        transfer->body = QByteArray();
        transfer->delivery->deliver(std::move(body), code, failure, std::move(error));
        try {
            reply->deleteLater();
        } catch (...) {
            // No room to queue its deletion: it goes with the manager.
        }
    });
    // Should the reply vanish without finishing (the manager torn down at
    // exit), the caller still hears back once. Inside Qt's destructor:
    // nothing here takes memory.
    // (Its children, the transfer among them, go only after this.)
    QObject::connect(reply, &QObject::destroyed, [reply, transfer]() noexcept {
        const mail::StepWatch watch(Step::TransferGone);
        forget(reply);
        transfer->delivery->fail(HttpFailure::Cancelled);
    });
}

// Requests waiting for their host's lookup, by their own number, so that
// abortAll() ends them too. Under registryMutex().
std::map<std::uint64_t, std::shared_ptr<Delivery>>& waitingForLookup()
{
    static std::map<std::uint64_t, std::shared_ptr<Delivery>> waiting;
    return waiting;
}

// Takes every transfer under way and every request waiting for its host's
// lookup off the record, and ends each with the failure. Takes no memory;
// the replies taken are handed back, for whoever is to end them.
std::map<QNetworkReply*, Entry> failEveryTransfer(HttpFailure failure) noexcept
{
    std::map<QNetworkReply*, Entry> taken;
    std::map<std::uint64_t, std::shared_ptr<Delivery>> waiting;
    {
        std::lock_guard lock(registryMutex());
        taken.swap(registry());
        waiting.swap(waitingForLookup());
    }
    for (auto& [number, delivery] : waiting) {
        delivery->fail(failure);
    }
    for (auto& [reply, entry] : taken) {
        // Told first: what an abort itself reports comes too late to count.
        entry.delivery->fail(failure);
    }
    return taken;
}

// Brings the end of a lookup to the network thread.
bool reportToNetwork(std::function<void()> work)
{
    return postToNetwork(std::move(work), /*startIfNeeded=*/false) == Posted::yes;
}

// Network thread only.
HostLookups& lookupsOnNetworkThread()
{
    static HostLookups lookups(reportToNetwork);
    return lookups;
}

// A transfer whose start gave out tells why; should not even that be
// possible, nothing more can be done for it.
void failToStart(const std::shared_ptr<Delivery>& delivery, const std::exception_ptr& error) noexcept
{
    switch (platform::failureOf(error)) {
    case Failure::OutOfThreads: delivery->fail(HttpFailure::NoThread); break;
    case Failure::OutOfMemory: delivery->fail(HttpFailure::NoMemory); break;
    default: delivery->fail(HttpFailure::NoConnection); break;
    }
}

// Network thread only: looks the host up first when needed, then sends the
// request.
void start(const QUrl& url, const std::shared_ptr<Delivery>& delivery, int stallMs, int limitMs,
           std::size_t maxBody)
{
    if (quitting) {
        delivery->fail(HttpFailure::Cancelled);
        return;
    }
    if (loopGaveOutOnNetworkThread()) {
        delivery->fail(HttpFailure::NoMemory);
        return;
    }
    HostLookups& lookups = lookupsOnNetworkThread();
    std::optional<std::uint64_t> waiting;
    try {
        // Neither through the proxy nor, as if none were named, directly.
        if (auto unusable = unusableProxy(url)) {
            delivery->fail(HttpFailure::UnusableProxy, std::move(*unusable));
            return;
        }
        if (!lookups.needed(url)) {
            startTransfer(url, delivery, stallMs, limitMs, maxBody);
            return;
        }
        static std::uint64_t nextNumber = 0;
        const std::uint64_t number = ++nextNumber;
        {
            std::lock_guard lock(registryMutex());
            waitingForLookup()[number] = delivery;
        }
        waiting = number;
        lookups.await(url, [=](const HostLookups::Failure& failure) {
            {
                std::lock_guard lock(registryMutex());
                if (waitingForLookup().erase(number) == 0) {
                    return; // aborted meanwhile
                }
            }
            try {
                if (failure) {
                    delivery->fail(failure->first, failure->second);
                } else {
                    startTransfer(url, delivery, stallMs, limitMs, maxBody);
                }
            } catch (...) {
                failToStart(delivery, std::current_exception());
            }
        });
    } catch (...) {
        if (waiting) {
            std::lock_guard lock(registryMutex());
            waitingForLookup().erase(*waiting);
        }
        failToStart(delivery, std::current_exception());
    }
}

} // namespace

void setBodyLimit(std::size_t bytes)
{
    bodyLimitOverride = bytes;
}

std::size_t bodyLimit()
{
    const std::size_t bytes = bodyLimitOverride;
    return bytes == 0 ? kDefaultBodyLimit : bytes;
}

void abortAll()
{
    const std::map<QNetworkReply*, Entry> taken = failEveryTransfer(HttpFailure::Cancelled);
    if (taken.empty()) {
        return;
    }
    std::vector<QPointer<QNetworkReply>> replies;
    for (const auto& [reply, entry] : taken) {
        replies.push_back(entry.reply);
    }
    // The replies live on the network thread and end there. (Their own
    // connections stay: the network stack ends the transfer through them.)
    try {
        postToNetwork(
            [replies = std::move(replies)]() {
                for (const auto& reply : replies) {
                    if (reply) {
                        reply->abort();
                        reply->deleteLater();
                    }
                }
            },
            /*startIfNeeded=*/false);
    } catch (const std::bad_alloc&) {
        // Their completions have heard; the replies go with the manager when
        // the network thread ends.
    }
}

void shutDown()
{
    quitRoutine();
}

void endNetworkThread()
{
    abortAll();
    endThread();
}

void refuseThreadStarts(bool refuse)
{
    threadStartsRefused = refuse;
    HostLookups::refuseThreadStarts(refuse);
}

std::size_t inFlight()
{
    std::lock_guard lock(registryMutex());
    return registry().size() + waitingForLookup().size();
}


bool isValidUrl(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return !url.empty() && parsed.isValid();
}

std::string_view failureWords(HttpFailure failure) noexcept
{
    // Only these come without words of their own.
    switch (failure) {
    case HttpFailure::Cancelled: return "request cancelled";
    case HttpFailure::InvalidAddress: return "invalid address";
    case HttpFailure::NoConnection: return "no connection";
    case HttpFailure::NoThread: return kNoThreadText;
    case HttpFailure::NoMemory: return "out of memory";
    case HttpFailure::TimedOut: return "timed out";
    default: return "";
    }
}

void detail::fetch(const std::string& url, std::function<void(HttpResult)> reading,
                   std::chrono::milliseconds stallTimeout, std::chrono::milliseconds transferLimit)
{
    // From here on the request is under way and ends through its delivery.
    const auto delivery = std::make_shared<Delivery>(std::move(reading));
    Posted posted = Posted::noMemory;
    try {
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative()) {
            delivery->fail(HttpFailure::InvalidAddress);
            return;
        }
        if (QCoreApplication::instance() == nullptr) {
            delivery->fail(HttpFailure::NoConnection, "no event loop to run the request");
            return;
        }
        const int stallMs = clampedMilliseconds(stallTimeout);
        const int limitMs = clampedMilliseconds(transferLimit);
        const std::size_t maxBody = bodyLimit();
        posted = postToNetwork(
            [parsed, delivery, stallMs, limitMs, maxBody]() { start(parsed, delivery, stallMs, limitMs, maxBody); });
    } catch (...) {
        posted = Posted::noMemory;
    }
    if (posted == Posted::ending) {
        delivery->fail(HttpFailure::Cancelled);
    } else if (posted == Posted::noThread) {
        delivery->fail(HttpFailure::NoThread);
    } else if (posted == Posted::noMemory) {
        delivery->fail(HttpFailure::NoMemory);
    }
}

void get(const std::string& url, std::function<void(HttpResult)> completion, std::chrono::milliseconds stallTimeout,
         std::chrono::milliseconds transferLimit)
{
    get<HttpResult>(
        url, Owner{}, [](HttpResult result) { return result; },
        [completion = std::move(completion)](Outcome<HttpResult> outcome) {
            if (outcome.value) {
                completion(std::move(*outcome.value));
                return;
            }
            HttpResult result;
            switch (outcome.failure) {
            case Failure::OutOfMemory: result.failure = HttpFailure::NoMemory; break;
            case Failure::OutOfThreads: result.failure = HttpFailure::NoThread; break;
            case Failure::Cancelled: result.failure = HttpFailure::Cancelled; break;
            default: result.failure = HttpFailure::NoConnection; break;
            }
            result.error = std::string(failureWords(result.failure));
            completion(std::move(result));
        },
        stallTimeout, transferLimit);
}

} // namespace zelvane::platform::Http
