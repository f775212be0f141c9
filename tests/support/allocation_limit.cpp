#include "tests/support/allocation_limit.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <cerrno>

#include "platform/completion.h"

// The allocator every allocation ends in: the sanitizer's, when one is
// built in (its interceptors keep their own names beside the plain ones),
// or the C library's.
#if defined(__SANITIZE_THREAD__)
#define ZELVANE_REAL_MALLOC std::malloc
#elif defined(__SANITIZE_ADDRESS__)
extern "C" void* __interceptor_malloc(std::size_t size);
extern "C" void* __interceptor_calloc(std::size_t count, std::size_t size);
extern "C" void* __interceptor_realloc(void* memory, std::size_t size);
#define ZELVANE_REAL_MALLOC __interceptor_malloc
#define ZELVANE_REAL_CALLOC __interceptor_calloc
#define ZELVANE_REAL_REALLOC __interceptor_realloc
#else
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* memory, std::size_t size);
#define ZELVANE_REAL_MALLOC __libc_malloc
#define ZELVANE_REAL_CALLOC __libc_calloc
#define ZELVANE_REAL_REALLOC __libc_realloc
#endif

namespace {

thread_local long allocationsLeft = -1; // below zero: no limit
thread_local bool allocationRefused = false;
thread_local std::size_t allocationCeiling = 0; // zero: none

// The one allocation that fails on a request's way: counted on every thread
// while it runs a step of the way, from the way's first step on, since the
// way goes from thread to thread.
std::atomic<long> wayLimit{-1}; // below zero: none
std::atomic<zelvane::platform::Step> wayStartsAt{zelvane::platform::Step::TransferEnds};
std::atomic<bool> wayStarted{false};
std::atomic<long> wayLeft{0};
std::atomic<int> transfersEnded{0};
std::atomic<int> refusedOnTheWay{0};
// After the limit, every allocation of the way fails, not just the next.
std::atomic<bool> wayOutage{false};
thread_local int onTheWay = 0;
// Each limit is a generation of its own: a step it saw begin and not end
// (the limit went first) counts for nothing under the next one.
std::atomic<int> wayGeneration{0};
thread_local int myGeneration = 0;

void catchUp() noexcept
{
    if (myGeneration != wayGeneration.load()) {
        myGeneration = wayGeneration.load();
        onTheWay = 0;
    }
}

// False when this allocation is to fail.
bool mayAllocate(std::size_t size) noexcept
{
    if (allocationsLeft == 0 || (allocationCeiling > 0 && size >= allocationCeiling)) {
        allocationRefused = true;
        return false;
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (onTheWay > 0 && myGeneration == wayGeneration.load()) {
        const long left = wayLeft.fetch_sub(1);
        if (left == 0 || (left < 0 && wayOutage.load())) {
            refusedOnTheWay.fetch_add(1);
            return false;
        }
    }
    return true;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (!mayAllocate(size)) {
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return ZELVANE_REAL_MALLOC(size);
    }
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* memory = allocate(size, alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void observeStep(zelvane::platform::Step step, bool begins) noexcept
{
    if (wayLimit.load() < 0) {
        return;
    }
    catchUp();
    if (!begins) {
        if (onTheWay > 0) {
            --onTheWay;
        }
        return;
    }
    if (step == zelvane::platform::Step::TransferEnds) {
        transfersEnded.fetch_add(1);
    }
    if (step == wayStartsAt.load() && !wayStarted.exchange(true)) {
        wayLeft = wayLimit.load();
    }
    if (wayStarted.load()) {
        ++onTheWay;
    }
}

} // namespace

// Memory that C code and Qt take runs out the same way. (Not under the
// race checker: it calls malloc before its runtime stands, where a function
// of ours, instrumented, cannot run yet.)
#if !defined(__SANITIZE_THREAD__)
extern "C" {
void* malloc(std::size_t size) noexcept
{
    if (!mayAllocate(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return ZELVANE_REAL_MALLOC(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    if (!mayAllocate(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return ZELVANE_REAL_CALLOC(count, size);
}
void* realloc(void* memory, std::size_t size) noexcept
{
    if (size != 0 && !mayAllocate(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return ZELVANE_REAL_REALLOC(memory, size);
}
}
#endif

void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

namespace zelvane::test {

AllocationLimit::AllocationLimit(long count)
{
    allocationRefused = false;
    allocationsLeft = count;
}
AllocationLimit::~AllocationLimit() { allocationsLeft = -1; }
bool AllocationLimit::ranOut() const { return allocationRefused; }

AllocationCeiling::AllocationCeiling(std::size_t bytes)
{
    allocationRefused = false;
    allocationCeiling = bytes;
}
AllocationCeiling::~AllocationCeiling() { allocationCeiling = 0; }
bool AllocationCeiling::ranOut() const { return allocationRefused; }

HandOverAllocationLimit::HandOverAllocationLimit(long count, platform::Step from)
{
    wayStartsAt = from;
    ::transfersEnded = 0;
    ::refusedOnTheWay = 0;
    ::wayStarted = false;
    ::wayGeneration.fetch_add(1);
    wayLimit = count;
    platform::observeSteps(&observeStep);
}

HandOverAllocationLimit::~HandOverAllocationLimit()
{
    platform::observeSteps(nullptr);
    wayLimit = -1;
    ::wayStarted = false;
    ::wayGeneration.fetch_add(1);
}

int HandOverAllocationLimit::handOvers() const { return ::transfersEnded.load(); }
int HandOverAllocationLimit::handOversThatRanOut() const { return ::refusedOnTheWay.load() > 0 ? 1 : 0; }

AllocationOutage::AllocationOutage(long count)
{
    ::transfersEnded = 0;
    ::refusedOnTheWay = 0;
    ::wayGeneration.fetch_add(1);
    wayLeft = count;
    wayOutage = true;
    wayLimit = count;
    ::wayStarted = true;
    platform::observeSteps(&observeStep);
}

AllocationOutage::~AllocationOutage()
{
    platform::observeSteps(nullptr);
    wayLimit = -1;
    wayOutage = false;
    ::wayStarted = false;
    ::wayGeneration.fetch_add(1);
}

bool AllocationOutage::ranOut() const { return ::refusedOnTheWay.load() > 0; }

AllocationOutage::Call::Call() noexcept
{
    catchUp();
    ++onTheWay;
}

AllocationOutage::Call::~Call()
{
    if (onTheWay > 0) {
        --onTheWay;
    }
}

} // namespace zelvane::test
