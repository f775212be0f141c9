#pragma once

// A test program that links allocation_limit.cpp routes every allocation
// (operator new, malloc, calloc, realloc) through functions that can let
// memory run out after a given number of allocations, and stay out, as
// when the system has nothing more to give. (A sanitizer's allocator ends
// the program rather than throw, and a limit on the address space does not
// work under it.) Without a limit they are the plain allocator, which the
// sanitizers still watch.

#include "platform/completion.h"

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

// From the moment a transfer's reply emits its end on the network thread
// (or the first step of the kind given begins), every step of a request's
// way (the reply's end and its deletion, the answer's reading and every
// background job, every completion on the main thread) counts its
// allocations, operator new and malloc alike, and the one after the first
// `count` fails, until this goes; below zero, none fails.
class HandOverAllocationLimit {
public:
    explicit HandOverAllocationLimit(long count, platform::Step from = platform::Step::TransferEnds);
    ~HandOverAllocationLimit();
    HandOverAllocationLimit(const HandOverAllocationLimit&) = delete;
    HandOverAllocationLimit& operator=(const HandOverAllocationLimit&) = delete;

    // Transfers that ended under this limit; 1 when an allocation on the
    // way was refused, 0 otherwise.
    int handOvers() const;
    int handOversThatRanOut() const;
};

// An outage: from the `count`-th allocation on, every allocation of the way
// fails until this goes, and then memory is back. Counted, operator new and
// malloc alike, on the thread that makes it while a Call lives there (the
// call that asks for the work), and on every thread in every step of a
// request's way (as HandOverAllocationLimit counts them, from the first).
class AllocationOutage {
public:
    explicit AllocationOutage(long count);
    ~AllocationOutage();
    AllocationOutage(const AllocationOutage&) = delete;
    AllocationOutage& operator=(const AllocationOutage&) = delete;

    // True once an allocation has been refused by this outage.
    bool ranOut() const;

    // While it lives, this thread's allocations count.
    class Call {
    public:
        Call() noexcept;
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    };
};

} // namespace zelvane::test
