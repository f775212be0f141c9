#include "platform/handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <mutex>
#include <new>
#include <utility>

namespace zelvane::platform::handoff {

constexpr QEvent::Type kWake = QEvent::User;

// The letters handed over and not yet run, oldest first. Linked through the
// letters themselves, so that queueing one takes no memory.
class Mailbox {
public:
    Mailbox() = default;
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    ~Mailbox()
    {
        while (head_ != nullptr) {
            delete std::exchange(head_, head_->next_);
        }
    }

    // Queues the letter and, under the same lock, posts its wake-up, so
    // that wake-ups and the work they are for keep one order.
    //
    // Nothing of ours can throw once the letter is queued: its wake-up was
    // made with it. Only Qt's own list of posted events can run out of
    // memory (QtCore is built with exceptions: it throws std::bad_alloc,
    // after deleting the event and releasing its lock). The letter is then
    // taken back out, so that no work ever waits without a wake-up: one
    // left behind would put every later hand-over one wake-up late. No
    // exception of ours travels through Qt, and none of Qt's leaves here.
    bool put(std::unique_ptr<Letter> letter) noexcept
    {
        std::unique_ptr<Letter> refused;
        {
            std::lock_guard lock(mutex_);
            Letter* const before = tail_;
            Letter* const queued = letter.release();
            (before == nullptr ? head_ : before->next_) = queued;
            tail_ = queued;
            QEvent* const wake = std::exchange(queued->wake_, nullptr);
            try {
                QCoreApplication::postEvent(queued->receiver_, wake);
                return true;
            } catch (...) {
                (before == nullptr ? head_ : before->next_) = nullptr;
                tail_ = before;
                refused.reset(queued);
            }
        }
        // Dropped outside the lock: what the work holds may hand over more.
        refused.reset();
        return false;
    }

    // Each wake-up takes one piece of work, the oldest.
    std::function<void()> take()
    {
        std::unique_ptr<Letter> letter;
        {
            std::lock_guard lock(mutex_);
            if (head_ == nullptr) {
                return {};
            }
            letter.reset(std::exchange(head_, head_->next_));
            if (head_ == nullptr) {
                tail_ = nullptr;
            }
        }
        return std::move(letter->work_);
    }

private:
    std::mutex mutex_;
    Letter* head_ = nullptr;
    Letter* tail_ = nullptr;
};

namespace {

Mailbox& mainMail()
{
    static Mailbox mail;
    return mail;
}

// Receives the wake-ups on the main thread; holds nothing either.
class MainWake final : public QObject {
protected:
    // Only wake-ups are ever sent to it, so the event is not even looked at.
    void customEvent(QEvent*) override
    {
        if (auto work = mainMail().take()) {
            work();
        }
    }
};

MainWake& mainWake(const QCoreApplication& app)
{
    // Made by whichever thread hands over first, then moved to the main
    // thread, where its wake-ups are delivered. It lives as long as the
    // program: work may be handed over until the very end.
    static MainWake* wake = [&app]() {
        auto* made = new MainWake();
        made->moveToThread(app.thread());
        return made;
    }();
    return *wake;
}

} // namespace

Letter::Letter(const QCoreApplication& app, std::function<void()> work)
    : work_(std::move(work)), receiver_(&mainWake(app)), wake_(new QEvent(kWake))
{
}

Letter::~Letter() { delete wake_; }

bool send(std::unique_ptr<Letter> letter) noexcept
{
    return letter != nullptr && mainMail().put(std::move(letter));
}

void toMain(const QCoreApplication& app, std::function<void()> work)
{
    if (!send(std::make_unique<Letter>(app, std::move(work)))) {
        throw std::bad_alloc();
    }
}

} // namespace zelvane::platform::handoff
