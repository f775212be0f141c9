#pragma once

#include <functional>
#include <memory>

#include "platform/completion.h"

namespace zelvane::platform {

// Where a background job runs. Each lane is a thread pool of our own, never
// Qt's global pool: Qt's raster engine hands parts of a paint to that pool
// and waits for them, so a long job of ours there would hold up painting
// (with one CPU the global pool has a single thread).
enum class Lane {
    // Computations, catalogue builds, answers' readings. Always more than
    // one thread, whatever the CPU count, so a short job never queues
    // behind a long one.
    work,
    // Drawing of views off the main thread: never behind a computation.
    drawing,
};

// Runs the function on one of our own background pools, for nobody in
// particular: a job that throws, or that no thread can be started for,
// never ends the program, and its failure goes to the error output.
void runInBackground(std::function<void()> work, Lane lane = Lane::work);

namespace pool {
// Queues the letter on the lane's pool, where a pool thread opens it and
// then deletes it. Takes no memory of ours once a thread stands. Otherwise
// why no thread can run it (none could be started, or the program is
// ending): the letter is then not queued and stays the caller's.
Failure submit(Lane lane, mail::Letter* job) noexcept;
// Whether the job starting now is to fail (failNextBackgroundJobs).
bool takeJobToFail(Lane lane) noexcept;

template <class T>
struct Job final : mail::Letter {
    Job(std::function<T()> w, Reply<T> r, Lane l) : work(std::move(w)), reply(std::move(r)), lane(l) {}
    void open() noexcept override
    {
        const mail::StepWatch watch(Step::BackgroundWork);
        try {
            if (takeJobToFail(lane)) {
                throw std::bad_alloc();
            }
            reply(work());
        } catch (...) {
            const Failure failure = failureOf(std::current_exception());
            reply.fail(failure);
            // What the work held goes now, and requests it held unanswered
            // answer with the same reason.
            const mail::DroppedBecause because(failure);
            work = nullptr;
        }
    }
    std::function<T()> work;
    Reply<T> reply;
    Lane lane;
};
} // namespace pool

// What a job that gives no value answers with.
struct Done {};

// Runs `work` on one of our own pools and settles the request with its
// value, or why there is none (it threw, memory or threads ran out, the
// program is ending). Throws when the job cannot be made, and then the
// request is as it was.
template <class T>
void runInBackground(const Reply<T>& reply, std::function<T()> work, Lane lane = Lane::work)
{
    auto job = std::make_unique<pool::Job<T>>(std::move(work), reply, lane);
    const Failure refused = pool::submit(lane, job.get());
    if (refused == Failure::None) {
        job.release();
        return;
    }
    const mail::DroppedBecause because(refused);
    job.reset();
    reply.fail(refused);
}

// Runs `work` on one of our own pools for the owner: its value, or why
// there is none, reaches `completion` on the main thread exactly once,
// unless the owner is gone by then. Throws when the request cannot be
// made, and then nothing is under way.
template <class T>
void runInBackground(Owner owner, std::function<T()> work, std::function<void(Outcome<T>)> completion,
                     Lane lane = Lane::work)
{
    const Reply<T> reply(std::move(owner), std::move(completion));
    WithdrawUnlessMade guard(reply);
    runInBackground(reply, std::move(work), lane);
    guard.made();
}

// Test means: the next `count` jobs handed to the lane throw
// std::bad_alloc as they start, as when memory has run out there.
void failNextBackgroundJobs(Lane lane, int count);

// Lets go of what the pointer holds on a pool thread, so that freeing a
// large structure never takes a turn of the main loop; here, when no job
// can be made for it.
void releaseInBackground(std::shared_ptr<const void> held) noexcept;

// Makes the pools now rather than with the first job. The application's
// end runs its clean-ups in the reverse order of their registration: a part
// that still hands work to the pools as it ends registers its clean-up
// after this call, so that the pools stand while it runs.
void openBackgroundPools();

// Waits until no background job is queued or running in any lane, up to
// msecs (negative: no limit); true when all ended. (The application's end
// waits for the pools by itself.)
bool waitForBackgroundWork(int msecs = -1);

// How many threads a job may spread one computation over: the CPUs this
// process may run on (its affinity), at least one.
unsigned backgroundThreadCount();

// Gives the memory that the allocator still holds after a big computation
// back to the system. Slow with a large heap: call it off the main thread.
void returnFreedMemory();

// True on the thread that owns the QCoreApplication.
bool isMainThread();

} // namespace zelvane::platform
