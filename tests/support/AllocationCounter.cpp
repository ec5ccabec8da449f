/*
 * Counts global operator new calls per thread. A ScopedAllocationCounter points a thread-local
 * pointer at its own count while it lives, and every replaced new form bumps whatever count that
 * pointer names before allocating with std::malloc. Every delete form hands memory back with
 * std::free.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int* currentCounter = nullptr;

void* countedAllocation (std::size_t size) noexcept
{
    if (currentCounter != nullptr)
        ++*currentCounter;

    // A zero-byte request asks malloc for one byte, so that even new of size 0 gets memory of its
    // own.
    return std::malloc (size == 0 ? 1 : size);
}

void* countedAllocationOrThrow (std::size_t size)
{
    if (auto* memory = countedAllocation (size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

// Nested counters stack: the inner one takes over the thread's counting and keeps the outer in
// previous, and the outer counts nothing until the inner is destroyed, so they must end in reverse
// order of their start.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : previous (currentCounter)
{
    currentCounter = &count;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    currentCounter = previous;
}

//==============================================================================
// Every plain form is replaced together, so that each allocation is freed by the matching replacement.
void* operator new (std::size_t size)                                  { return countedAllocationOrThrow (size); }
void* operator new[] (std::size_t size)                                { return countedAllocationOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return countedAllocation (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }

void operator delete (void* memory) noexcept                                  { std::free (memory); }
void operator delete[] (void* memory) noexcept                                { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept                     { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept                   { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept           { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept         { std::free (memory); }
