#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace platform {

// Large blocks (pictures, textures) are given back to the system as soon as they are freed,
// so a long-running program's memory follows what it holds rather than its highest peak.
// Call first in main.
void returnFreedPicturesToSystem();

// Gives the pages of freed memory back to the system now (after a large piece of work, such
// as loading a folder of pictures, that freed much of what it used). Any thread.
void releaseFreedMemory();

// While one lives, memory freed below the threshold returnFreedPicturesToSystem() sets stays
// with the heap it came from: a burst of pictures of one size (a folder being loaded) reuses
// its pages instead of bringing in new ones, which costs more than decoding them on some
// machines. When the last one goes, freed memory goes back as before; each thread that worked
// during the hold then calls releaseThreadHeap(). Any thread; they may overlap.
class HoldFreedMemory {
public:
    HoldFreedMemory();
    ~HoldFreedMemory();
    HoldFreedMemory(const HoldFreedMemory&) = delete;
    HoldFreedMemory& operator=(const HoldFreedMemory&) = delete;
};

// Gives back the free end of the calling thread's heap, which a hold kept.
void releaseThreadHeap();

// Working memory a thread keeps between bursts of work (decoding a folder's pictures), so each
// burst starts on pages already there: bringing in fresh pages costs more than the work on
// some machines. keepThreadReserve() takes (and brings in) a block unless the thread holds
// one; useThreadReserve() frees it for the thread's next allocations, which then reuse it.
// Blocks must be smaller than the threshold returnFreedPicturesToSystem() sets.
void keepThreadReserve(std::size_t bytes);
void useThreadReserve();

// Memory a thread is about to take, brought in by other threads. The owning thread takes
// blocks from its heap with reserve(), a few ahead of its need (taking them costs it little,
// bringing their pages in much); any thread brings block i into memory with warm(i); the owning
// thread frees block i with release(i) just before the allocation it was meant for (a software
// graphics driver's texture storage, say), which then gets those pages. A block not taken yet
// when warmed stays cold. What was not released is freed at the end. Blocks come from the
// heap when smaller than the threshold returnFreedPicturesToSystem() sets.
class WarmBlocks {
public:
    WarmBlocks(std::size_t count, std::size_t bytes);
    ~WarmBlocks();
    WarmBlocks(const WarmBlocks&) = delete;
    WarmBlocks& operator=(const WarmBlocks&) = delete;

    // The owning thread: takes the blocks before `end` not taken yet.
    void reserve(std::size_t end);
    // Any thread, once per block; a block not taken (or out of range) is left alone.
    void warm(std::size_t i);
    // The owning thread: frees block i.
    void release(std::size_t i);

private:
    std::size_t m_count;
    std::size_t m_bytes;
    std::size_t m_reserved = 0;
    std::unique_ptr<std::atomic<char*>[]> m_blocks;
    std::unique_ptr<std::atomic<bool>[]> m_warmed;
};

} // namespace platform
