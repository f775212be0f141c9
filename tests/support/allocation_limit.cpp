#include "tests/support/allocation_limit.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/http.h"

namespace {

thread_local long allocationsLeft = -1; // below zero: no limit
thread_local bool allocationRefused = false;
thread_local std::size_t allocationCeiling = 0; // zero: none

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (allocationsLeft == 0 || (allocationCeiling > 0 && size >= allocationCeiling)) {
        allocationRefused = true;
        return nullptr;
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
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

std::atomic<long> handOverLimit{-1};
std::atomic<int> handOvers{0};
std::atomic<int> handOversThatRanOut{0};

void observeHandOver(bool begins) noexcept
{
    if (begins) {
        const long limit = handOverLimit.load();
        if (limit >= 0) {
            handOvers.fetch_add(1);
            allocationRefused = false;
            allocationsLeft = limit;
        }
        return;
    }
    if (allocationsLeft >= 0) {
        allocationsLeft = -1;
        if (allocationRefused) {
            handOversThatRanOut.fetch_add(1);
        }
    }
}

} // namespace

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

HandOverAllocationLimit::HandOverAllocationLimit(long count)
{
    ::handOvers = 0;
    ::handOversThatRanOut = 0;
    handOverLimit = count;
    platform::Http::observeHandOvers(&observeHandOver);
}

HandOverAllocationLimit::~HandOverAllocationLimit()
{
    handOverLimit = -1;
    platform::Http::observeHandOvers(nullptr);
}

int HandOverAllocationLimit::handOvers() const { return ::handOvers.load(); }
int HandOverAllocationLimit::handOversThatRanOut() const { return ::handOversThatRanOut.load(); }

} // namespace zelvane::test
