#pragma once

#include <functional>
#include <memory>

class QCoreApplication;
class QEvent;
class QObject;

namespace zelvane::platform::handoff {

// Work handed to another thread travels in a mailbox of our own, guarded by
// a standard mutex; Qt's queue only carries a wake-up with no data.
// Qt is not built with ThreadSanitizer, whose checks therefore cannot see
// Qt's own locks: with the work behind them, every hand-over would look
// like a race and a real one in our code would drown among them. Through
// the mailbox the checker sees each hand-over as the ordering it is.

// Work for the main thread together with its wake-up, both made at once, so
// that handing it over takes no memory of ours.
class Letter {
public:
    // Throws when memory runs out.
    Letter(const QCoreApplication& app, std::function<void()> work);
    ~Letter();
    Letter(const Letter&) = delete;
    Letter& operator=(const Letter&) = delete;

private:
    friend class Mailbox;
    std::function<void()> work_;
    QObject* receiver_ = nullptr;
    QEvent* wake_ = nullptr; // ours until posted
    Letter* next_ = nullptr;
};

// Hands the letter over: its work runs on the application's event loop,
// later, never inline. Takes no memory of ours. False when Qt could not
// post the wake-up (its own memory ran out): then nothing is queued and the
// work is dropped.
bool send(std::unique_ptr<Letter> letter) noexcept;

// Runs the work on the application's event loop, later, never inline.
// Throws when memory runs out, and then nothing is queued.
void toMain(const QCoreApplication& app, std::function<void()> work);

} // namespace zelvane::platform::handoff
