#include "platform/dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// A sanitizer owns every allocation itself: glibc's pools are never set up,
// and malloc_trim() would walk memory that is not its own (and return
// nothing). Trimming is for the program as it ships.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZELVANE_SANITIZED 1
#endif
#endif

#if defined(__GLIBC__) && !defined(ZELVANE_SANITIZED)
#define ZELVANE_TRIMS_MEMORY 1
#include <malloc.h>
#endif

namespace zelvane::platform {

namespace {

// Threads of the work lane however few CPUs there are: a pass computation,
// a catalogue build and a download hand-over can then all be under way.
constexpr int kMinWorkThreads = 4;
constexpr int kMinDrawingThreads = 1;

// A pool of our own rather than QThreadPool: a thread that cannot be
// started must be known (QThreadPool counts it as running and waits for it
// for ever), and queueing a job must take no memory.
class Pool {
public:
    explicit Pool(int maxThreads) : maxThreads_(maxThreads) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { close(); }

    Failure submit(mail::Letter* job) noexcept
    {
        std::unique_lock lock(mutex_);
        if (closing_) {
            return Failure::Cancelled;
        }
        if (idleThreads_ <= queued_ && threads_.size() < static_cast<std::size_t>(maxThreads_)) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (...) {
                if (threads_.empty()) {
                    // Nobody could ever run it: no thread, or no memory for one.
                    return failureOf(std::current_exception());
                }
                // The threads there are take it in turn.
            }
        }
        queue_.push(job);
        ++queued_;
        lock.unlock();
        wake_.notify_one();
        return Failure::None;
    }

    bool waitForIdle(const QDeadlineTimer& deadline)
    {
        std::unique_lock lock(mutex_);
        const auto still = [this] { return queued_ == 0 && running_ == 0; };
        while (!still()) {
            if (deadline.isForever()) {
                idle_.wait(lock);
            } else if (idle_.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime())) ==
                           std::cv_status::timeout &&
                       !still()) {
                return false;
            }
        }
        return true;
    }

    // Every job handed over still runs; then the threads end.
    void close()
    {
        std::vector<std::thread> ending;
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            ending.swap(threads_);
        }
        wake_.notify_all();
        for (std::thread& thread : ending) {
            thread.join();
        }
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idleThreads_;
            wake_.wait(lock, [this] { return closing_ || queued_ != 0; });
            --idleThreads_;
            if (queued_ == 0) {
                return; // closing
            }
            mail::Letter* job = queue_.pop();
            --queued_;
            ++running_;
            lock.unlock();
            job->open();
            delete job; // what the job held goes before the pool counts it done
            lock.lock();
            --running_;
            if (queued_ == 0 && running_ == 0) {
                idle_.notify_all();
            }
        }
    }

    const int maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    mail::Queue queue_;
    std::size_t queued_ = 0;
    std::vector<std::thread> threads_;
    std::size_t idleThreads_ = 0;
    int running_ = 0;
    bool closing_ = false;
};

struct Pools {
    std::array<Pool*, 2> lanes{};
};

// Per lane, how many of the next jobs fail as they start.
std::array<std::atomic<int>, 2> jobsToFail{};

} // namespace

bool pool::takeJobToFail(Lane lane) noexcept
{
    std::atomic<int>& left = jobsToFail[static_cast<std::size_t>(lane)];
    int count = left.load();
    while (count > 0 && !left.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0;
}

namespace {

std::mutex poolsMutex;
Pools* pools = nullptr; // guarded by poolsMutex; created with the first job
bool poolsClosed = false;

void closePools()
{
    // Runs while QCoreApplication is being destroyed: every job must end
    // before what it reaches goes away. A job already handed over still
    // runs (a download cut off at exit tells its completion); the long ones
    // look at their stop flags, which the ending program has raised.
    Pools* ending = nullptr;
    {
        const std::lock_guard lock(poolsMutex);
        ending = pools;
        pools = nullptr;
        poolsClosed = true;
    }
    if (ending == nullptr) {
        return;
    }
    for (Pool* pool : ending->lanes) {
        pool->waitForIdle(QDeadlineTimer(QDeadlineTimer::Forever));
    }
    for (Pool* pool : ending->lanes) {
        delete pool;
    }
    delete ending;
}

Pool* makePool(int minThreads) { return new Pool(std::max(minThreads, QThread::idealThreadCount())); }

// The lane's pool, made on first use; null once the application has ended
// (or before it exists: nothing would wait for the job at the end).
Pool* poolFor(Lane lane)
{
    const std::lock_guard lock(poolsMutex);
    if (poolsClosed || QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    if (pools == nullptr) {
        pools = new Pools;
        pools->lanes[static_cast<std::size_t>(Lane::work)] = makePool(kMinWorkThreads);
        pools->lanes[static_cast<std::size_t>(Lane::drawing)] = makePool(kMinDrawingThreads);
        qAddPostRoutine(closePools);
    }
    return pools->lanes[static_cast<std::size_t>(lane)];
}

} // namespace

Failure pool::submit(Lane lane, mail::Letter* job) noexcept
{
    Pool* target = nullptr;
    try {
        target = poolFor(lane);
    } catch (...) {
        return failureOf(std::current_exception());
    }
    return target == nullptr ? Failure::Cancelled : target->submit(job);
}

void failNextBackgroundJobs(Lane lane, int count) { jobsToFail[static_cast<std::size_t>(lane)] = count; }

void runInBackground(std::function<void()> work, Lane lane)
{
    if (!work) {
        return;
    }
    if (pool::takeJobToFail(lane)) {
        work = [] { throw std::bad_alloc(); };
    }
    auto job = std::make_unique<mail::Errand>(std::move(work), Step::BackgroundWork);
    if (pool::submit(lane, job.get()) == Failure::None) {
        job.release();
    }
    // Else the program is ending, or no thread stands: nobody waits for it.
}

void releaseInBackground(std::shared_ptr<const void> held) noexcept
{
    if (!held) {
        return;
    }
    try {
        runInBackground([held = std::move(held)]() mutable { held.reset(); });
    } catch (...) {
        // Freed here after all: no job could carry it.
    }
}

void openBackgroundPools() { poolFor(Lane::work); }

bool waitForBackgroundWork(int msecs)
{
    std::array<Pool*, 2> lanes{};
    {
        const std::lock_guard lock(poolsMutex);
        if (pools == nullptr) {
            return true;
        }
        lanes = pools->lanes;
    }
    // A job may start another in a lane already waited for, so the lanes
    // are gone over until all stand still at once.
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
    for (;;) {
        for (Pool* pool : lanes) {
            if (!pool->waitForIdle(deadline)) {
                return false;
            }
        }
        if (std::all_of(lanes.begin(), lanes.end(),
                        [](Pool* pool) { return pool->waitForIdle(QDeadlineTimer(0)); })) {
            return true;
        }
    }
}

unsigned backgroundThreadCount() { return static_cast<unsigned>(std::max(1, QThread::idealThreadCount())); }

void returnFreedMemory()
{
#if defined(ZELVANE_TRIMS_MEMORY)
    // glibc keeps what a computation freed in its per-thread pools, so a
    // session would otherwise keep the peak of its biggest computation.
    malloc_trim(0);
#endif
}

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace zelvane::platform
