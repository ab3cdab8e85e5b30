#include "Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform {

void returnFreedPicturesToSystem()
{
    // A fixed threshold: glibc otherwise raises it to the size of each freed block, after which
    // full-size pictures come from the heap and freeing them keeps the pages. Thumbnails stay
    // below it, so decoding many of them reuses heap memory instead of faulting in new pages.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
}

void releaseFreedMemory()
{
    malloc_trim(0);
}

namespace {

// glibc's own default: the free end of a heap above it goes back to the system.
constexpr int kTrimThreshold = 128 * 1024;
// A free of at least this much makes glibc look at its heap's end.
constexpr std::size_t kTrimTrigger = 64 * 1024 + 64;

std::mutex g_holdMutex;
int g_holds = 0;

} // namespace

HoldFreedMemory::HoldFreedMemory()
{
    const std::lock_guard<std::mutex> guard(g_holdMutex);
    if (g_holds++ == 0)
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

HoldFreedMemory::~HoldFreedMemory()
{
    const std::lock_guard<std::mutex> guard(g_holdMutex);
    if (--g_holds == 0)
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void releaseThreadHeap()
{
    void* block = std::malloc(kTrimTrigger);
    // Keeps the compiler from dropping the pair.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

namespace {

// Brings the pages of a block into memory. One call does it: a fault per page costs many times
// more, most of all in a virtual machine (kernels before 5.14 lack the call; the touches below
// then fault). A virtual machine may still map each page for the program only at its first
// access, which the touches make here rather than in the code that uses the block.
void bringIn(char* block, std::size_t bytes)
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(block) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) / page * page;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    for (std::size_t at = 0; at < bytes; at += page)
        static_cast<volatile char*>(block)[at] = 0;
}

struct Reserve {
    ~Reserve() { std::free(block); }
    char* block = nullptr;
};
thread_local Reserve t_reserve;

} // namespace

void keepThreadReserve(std::size_t bytes)
{
    if (t_reserve.block)
        return;
    t_reserve.block = static_cast<char*>(std::malloc(bytes));
    if (t_reserve.block)
        bringIn(t_reserve.block, bytes);
}

void useThreadReserve()
{
    std::free(t_reserve.block);
    t_reserve.block = nullptr;
}

WarmBlocks::WarmBlocks(std::size_t count, std::size_t bytes)
    : m_count(count), m_bytes(bytes), m_blocks(new std::atomic<char*>[count]),
      m_warmed(new std::atomic<bool>[count])
{
    for (std::size_t i = 0; i < count; ++i) {
        m_blocks[i].store(nullptr);
        m_warmed[i].store(false);
    }
}

WarmBlocks::~WarmBlocks()
{
    for (std::size_t i = 0; i < m_count; ++i)
        std::free(m_blocks[i].exchange(nullptr));
}

void WarmBlocks::reserve(std::size_t end)
{
    for (; m_reserved < std::min(end, m_count); ++m_reserved)
        m_blocks[m_reserved].store(static_cast<char*>(std::malloc(m_bytes)));
}

void WarmBlocks::warm(std::size_t i)
{
    if (i >= m_count || m_warmed[i].exchange(true))
        return;
    // Reserved and released only on the owning thread, and released after it was warmed.
    char* block = m_blocks[i].load();
    if (!block)
        return;
    bringIn(block, m_bytes);
}

void WarmBlocks::release(std::size_t i)
{
    if (i < m_count)
        std::free(m_blocks[i].exchange(nullptr));
}

} // namespace platform
