#pragma once

// How background work comes back to whoever asked for it: an HTTP transfer,
// a job on our pools, a hand-over to the main thread. One contract for all:
//
// - A request is made with its owner and its completion. Everything its
//   failure needs (the letter that carries the answer to the main thread,
//   room for the answer) is made with it; when that cannot be made, the
//   request throws at the call and nothing is under way.
// - From then on the completion runs exactly once, on the main thread, with
//   the answer or a typed failure, whatever runs out or throws on the way.
//   A request that is dropped unanswered (its work threw, its letter was
//   lost with a thread that never ran) answers itself with a failure as it
//   goes.
// - Handing the answer over takes no memory: the letter was made with the
//   request, waits in a mailbox linked through the letters themselves, and
//   wakes the main thread through an eventfd.
// - When the owner is gone by then, nothing is called.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zelvane::platform {

// Why a request gave no answer of its own.
enum class Failure : unsigned char {
    None,
    OutOfMemory,  // memory ran out on the way
    OutOfThreads, // no thread could be started to run it
    Cancelled,    // the program is ending, or the request was dropped unanswered
    Error,        // the work failed for another reason
};

// "out of memory", "out of threads", "cancelled", "failed" ("" for None).
std::string_view failureText(Failure failure) noexcept;
// The failure an exception stands for.
Failure failureOf(const std::exception_ptr& error) noexcept;

// Whom a completion is for. A completion whose owner is gone is not called;
// one made without an owner always is.
class Owner {
public:
    Owner() = default;
    template <class T>
    Owner(const std::weak_ptr<T>& owner) : owner_(owner), bound_(true) // NOLINT: converts by design
    {
    }
    template <class T>
    Owner(const std::shared_ptr<T>& owner) : owner_(owner), bound_(true) // NOLINT: converts by design
    {
    }
    bool bound() const noexcept { return bound_; }
    std::shared_ptr<const void> lock() const noexcept { return owner_.lock(); }

private:
    std::weak_ptr<const void> owner_;
    bool bound_ = false;
};

// The answer a completion gets: the value, or why there is none.
template <class T>
struct Outcome {
    std::optional<T> value;
    Failure failure = Failure::None;
};

namespace mail {

// Something travelling to another thread. Linked through itself, so that
// queueing it takes no memory.
class Letter {
public:
    Letter() = default;
    Letter(const Letter&) = delete;
    Letter& operator=(const Letter&) = delete;
    virtual ~Letter() = default;
    // On the receiving thread; the letter is deleted afterwards.
    virtual void open() noexcept = 0;

private:
    friend class Queue;
    Letter* next_ = nullptr;
};

// An intrusive first-in first-out list of letters under a lock of our own
// (a race checker sees it, where it cannot see Qt's).
class Queue {
public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue();
    void push(Letter* letter) noexcept;
    Letter* pop() noexcept;

private:
    std::mutex mutex_;
    Letter* head_ = nullptr;
    Letter* tail_ = nullptr;
};

// Opens the letter on the main thread's event loop, later, never inline.
// Takes no memory and cannot fail; without an application the letter is
// dropped unopened.
void toMain(Letter* letter) noexcept;

// Makes the main thread's wake-up now, rather than with the first request.
// Throws when it cannot be made.
void openMainMailbox();

// The failure a request dropped unanswered on this thread stands for: set
// by whoever drops work that threw, Cancelled otherwise.
Failure droppedFailure() noexcept;
class DroppedBecause {
public:
    explicit DroppedBecause(Failure failure) noexcept;
    ~DroppedBecause();
    DroppedBecause(const DroppedBecause&) = delete;
    DroppedBecause& operator=(const DroppedBecause&) = delete;

private:
    Failure before_;
};

// Work that threw where nobody waits for its failure (a completion, which
// has had its call, or work for nobody in particular): told on the error
// output.
void completionThrew(Failure failure) noexcept;

} // namespace mail

// The steps of a request, for the one test seam below.
enum class Step {
    NetworkThreadStarts, // network thread: its event loop's start, up to its first turn
    TransferArrives, // network thread: the transfer's head or a part of its body arriving
    TransferEnds,   // network thread: the transfer's finished signal, up to its hand-over
    TransferGone,   // network thread: the transfer's own object being deleted
    BackgroundWork, // pool thread: a job, or an answer's reading, runs
    Completion,     // main thread: the letter is opened, up to the owner's completion
};

// Test means: called on the thread of each step as it begins (true) and
// ends (false). Null (the default) calls nothing.
void observeSteps(void (*observer)(Step step, bool begins) noexcept) noexcept;
namespace mail {
void stepBegins(Step step) noexcept;
void stepEnds(Step step) noexcept;
class StepWatch {
public:
    explicit StepWatch(Step step) noexcept : step_(step) { stepBegins(step_); }
    ~StepWatch() { stepEnds(step_); }
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

private:
    Step step_;
};
} // namespace mail

namespace mail {
// Work for nobody in particular: what it throws goes to the error output.
class Errand final : public Letter {
public:
    Errand(std::function<void()> work, Step step) : work_(std::move(work)), step_(step) {}
    void open() noexcept override;

private:
    std::function<void()> work_;
    Step step_;
};
} // namespace mail

// The owner's end of one request: settle it once, from any thread, with the
// answer or a failure. Copies share the request; the last copy to go
// settles it as dropped (mail::droppedFailure()) when nobody did.
template <class T>
class Reply {
    static_assert(std::is_nothrow_move_constructible_v<T>, "an answer is handed over without memory");

public:
    using Completion = std::function<void(Outcome<T>)>;

    // Throws when memory runs out; then nothing is under way.
    Reply(Owner owner, Completion completion)
    {
        mail::openMainMailbox();
        auto ticket = std::make_unique<Ticket>(std::move(owner), std::move(completion));
        shared_ = std::make_shared<Shared>(ticket.get());
        ticket.release();
    }

    // The answer: the completion gets it. No-op once settled.
    void operator()(T value) const noexcept
    {
        if (Ticket* ticket = take()) {
            ticket->outcome.value.emplace(std::move(value));
            mail::toMain(ticket);
        }
    }
    // No answer, and why. No-op once settled.
    void fail(Failure failure) const noexcept
    {
        if (Ticket* ticket = take()) {
            ticket->outcome.failure = failure == Failure::None ? Failure::Error : failure;
            mail::toMain(ticket);
        }
    }
    bool settled() const noexcept { return shared_->ticket.load() == nullptr; }
    // Takes the request back unanswered, for a caller whose request could
    // not be made whole: nothing is called.
    void withdraw() const noexcept { delete take(); }

private:
    struct Ticket final : mail::Letter {
        Ticket(Owner o, Completion c) : owner(std::move(o)), completion(std::move(c)) {}
        void open() noexcept override
        {
            const mail::StepWatch watch(Step::Completion);
            const auto keep = owner.lock();
            if (owner.bound() && !keep) {
                return;
            }
            try {
                completion(std::move(outcome));
            } catch (...) {
                // It has had its call. What it held goes now, and requests
                // it held unanswered answer with the same reason.
                const Failure failure = failureOf(std::current_exception());
                mail::completionThrew(failure);
                const mail::DroppedBecause because(failure);
                completion = nullptr;
            }
        }
        Owner owner;
        Completion completion;
        Outcome<T> outcome;
    };
    struct Shared {
        explicit Shared(Ticket* t) noexcept : ticket(t) {}
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        ~Shared()
        {
            if (Ticket* left = ticket.exchange(nullptr)) {
                left->outcome.failure = mail::droppedFailure();
                mail::toMain(left);
            }
        }
        std::atomic<Ticket*> ticket;
    };

    Ticket* take() const noexcept { return shared_->ticket.exchange(nullptr); }

    std::shared_ptr<Shared> shared_;
};

// For a call that makes a request in several steps: when a later step
// throws out of the call, the request is taken back unanswered (nothing is
// under way for its caller, and nothing is called), unless made() was said
// once the request stands.
template <class T>
class WithdrawUnlessMade {
public:
    explicit WithdrawUnlessMade(const Reply<T>& reply) noexcept : reply_(reply) {}
    ~WithdrawUnlessMade()
    {
        if (!made_) {
            reply_.withdraw();
        }
    }
    WithdrawUnlessMade(const WithdrawUnlessMade&) = delete;
    WithdrawUnlessMade& operator=(const WithdrawUnlessMade&) = delete;
    void made() noexcept { made_ = true; }

private:
    const Reply<T>& reply_;
    bool made_ = false;
};

// Runs the function on the main thread's event loop, later, never inline.
// Throws when memory runs out, and then it never runs.
void postToMain(std::function<void()> work);

} // namespace zelvane::platform
