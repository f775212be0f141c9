#pragma once

// A test program that links allocation_limit.cpp routes every allocation
// through functions that can let memory run out on one thread after a given
// number of allocations, and stay out, as when the system has nothing more
// to give. (A sanitizer's allocator ends the program rather than throw, and
// a limit on the address space does not work under it.) Without a limit
// they are plain malloc and free, which the sanitizers still watch.

#include <cstddef>

namespace zelvane::test {

// While it lives, this thread may allocate `count` more times.
class AllocationLimit {
public:
    explicit AllocationLimit(long count);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // True once an allocation has been refused under this limit: a run that
    // never ran out needed no failure to get through.
    bool ranOut() const;
};

// While it lives, every allocation of `bytes` or more on this thread is
// refused and smaller ones are not, as when a large file's worth of memory
// cannot be found while a little still can.
class AllocationCeiling {
public:
    explicit AllocationCeiling(std::size_t bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

    bool ranOut() const;
};

// From now on, every HTTP answer is handed to its completion with `count`
// allocations left on the thread that runs it, until the completion ends;
// below zero, without a limit. Counts the hand-overs that ran out.
class HandOverAllocationLimit {
public:
    explicit HandOverAllocationLimit(long count);
    ~HandOverAllocationLimit();
    HandOverAllocationLimit(const HandOverAllocationLimit&) = delete;
    HandOverAllocationLimit& operator=(const HandOverAllocationLimit&) = delete;

    // Hand-overs that began under this limit, and those in which an
    // allocation was refused.
    int handOvers() const;
    int handOversThatRanOut() const;
};

} // namespace zelvane::test
