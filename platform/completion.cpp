#include "platform/completion.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace zelvane::platform {

std::string_view failureText(Failure failure) noexcept
{
    switch (failure) {
    case Failure::None: return "";
    case Failure::OutOfMemory: return "out of memory";
    case Failure::OutOfThreads: return "out of threads";
    case Failure::Cancelled: return "cancelled";
    case Failure::Error: break;
    }
    return "failed";
}

Failure failureOf(const std::exception_ptr& error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return Failure::OutOfMemory;
    } catch (const std::system_error& e) {
        return e.code() == std::errc::resource_unavailable_try_again ? Failure::OutOfThreads : Failure::Error;
    } catch (...) {
        return Failure::Error;
    }
}

namespace mail {

Queue::~Queue()
{
    while (Letter* letter = pop()) {
        delete letter;
    }
}

void Queue::push(Letter* letter) noexcept
{
    const std::lock_guard lock(mutex_);
    letter->next_ = nullptr;
    (tail_ == nullptr ? head_ : tail_->next_) = letter;
    tail_ = letter;
}

Letter* Queue::pop() noexcept
{
    const std::lock_guard lock(mutex_);
    Letter* letter = head_;
    if (letter != nullptr) {
        head_ = letter->next_;
        if (head_ == nullptr) {
            tail_ = nullptr;
        }
        letter->next_ = nullptr;
    }
    return letter;
}

namespace {

Queue& mainQueue()
{
    static Queue queue;
    return queue;
}

// The main thread's wake-up: writing to an eventfd takes no memory, where
// posting a Qt event needs room in Qt's list of posted events.
struct MainWake {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

std::mutex wakeMutex;
MainWake wake; // made once, under wakeMutex; lives as long as the program
std::atomic<int> wakeFd{-1};

// Opens as many letters as the wake-up counts (one write per letter queued),
// and no more: letters that a completion queues meanwhile wait for the next
// turn of the loop, as the loop's own posted events do, so that a chain of
// completions each queueing the next cannot hold the loop. They wrote after
// this read, so the loop wakes for them again. Counting rather than taking
// the list keeps the order when a letter runs a nested loop that drains too.
void drainMain()
{
    std::uint64_t count = 0;
    if (::read(wakeFd.load(), &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return; // nothing counted since a nested turn read it
    }
    for (; count > 0; --count) {
        Letter* letter = mainQueue().pop();
        if (letter == nullptr) {
            return;
        }
        letter->open();
        delete letter;
    }
}

std::atomic<void (*)(Step, bool) noexcept> stepObserver{nullptr};

thread_local Failure dropped = Failure::Cancelled;

} // namespace

void toMain(Letter* letter) noexcept
{
    if (letter == nullptr) {
        return;
    }
    const int fd = wakeFd.load();
    if (fd < 0) {
        // No main loop was ever set up to run it.
        delete letter;
        return;
    }
    mainQueue().push(letter);
    const std::uint64_t one = 1;
    // Only an overflow of the counter (2^64 - 1 wake-ups unread) fails:
    // the loop is woken all the same.
    [[maybe_unused]] const auto put = ::write(fd, &one, sizeof one);
}

void openMainMailbox()
{
    if (wakeFd.load() >= 0) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // nothing can run on a main loop: letters are dropped
    }
    const std::lock_guard lock(wakeMutex);
    if (wake.fd >= 0) {
        return;
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    QSocketNotifier* notifier = nullptr;
    try {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drainMain(); });
        if (notifier->thread() != app->thread()) {
            notifier->moveToThread(app->thread());
        }
    } catch (...) {
        delete notifier;
        ::close(fd);
        throw;
    }
    wake.fd = fd;
    wake.notifier = notifier;
    wakeFd.store(fd);
}

Failure droppedFailure() noexcept { return dropped; }

DroppedBecause::DroppedBecause(Failure failure) noexcept : before_(dropped) { dropped = failure; }
DroppedBecause::~DroppedBecause() { dropped = before_; }

void completionThrew(Failure failure) noexcept
{
    std::fprintf(stderr, "Background work failed: %s\n", failureText(failure).data());
}

void stepBegins(Step step) noexcept
{
    if (auto* observer = stepObserver.load()) {
        observer(step, true);
    }
}

void stepEnds(Step step) noexcept
{
    if (auto* observer = stepObserver.load()) {
        observer(step, false);
    }
}

} // namespace mail

void observeSteps(void (*observer)(Step step, bool begins) noexcept) noexcept { mail::stepObserver = observer; }

void mail::Errand::open() noexcept
{
    const StepWatch watch(step_);
    try {
        work_();
    } catch (...) {
        completionThrew(failureOf(std::current_exception()));
    }
}

void postToMain(std::function<void()> work)
{
    if (!work || QCoreApplication::instance() == nullptr) {
        // Without an application there is no main loop to run it; running
        // it here would break the caller's assumption about the thread.
        return;
    }
    auto letter = std::make_unique<mail::Errand>(std::move(work), Step::Completion);
    mail::openMainMailbox();
    mail::toMain(letter.release());
}

} // namespace zelvane::platform
