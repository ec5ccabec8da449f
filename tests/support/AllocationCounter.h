#pragma once

/** Counts the calls of the global operator new (plain and array, throwing and not) made on the calling thread while it
    lives. The test program replaces those operators with counting ones that allocate with std::malloc as usual.
    MidiMessage keeps longer messages with std::malloc itself; those are not counted. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    int getCount() const noexcept { return count; }

private:
    int count = 0;
    int* previous = nullptr;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
