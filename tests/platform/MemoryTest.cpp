#include "Memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Pages of [at, at + bytes) in memory now.
size_t residentPages(const void* at, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(at) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0)
        return 0;
    size_t count = 0;
    for (unsigned char c : in)
        count += c & 1;
    return count;
}

// The address sanitizer's allocator keeps freed memory its own way.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSystemAllocator = false;
#else
constexpr bool kSystemAllocator = true;
#endif

} // namespace

// Blocks taken on one thread and brought into memory on another: the owner's next allocation
// of a picture's size, made right after it releases a warmed block, gets that block's pages.
TEST(WarmBlocks, AnotherThreadBringsInWhatTheOwnerTakesNext)
{
    if (!kSystemAllocator)
        GTEST_SKIP() << "needs the C library's allocator";
    constexpr size_t kPicture = 512 * 288 * 4;
    constexpr size_t kBlock = kPicture + 8192;
    platform::returnFreedPicturesToSystem(); // as the programs start: pictures from the heap
    // A thread of its own, as the render thread is: its heap is not the test's.
    std::thread owner([&] {
        platform::WarmBlocks blocks(4, kBlock);
        blocks.reserve(3); // the fourth is never taken
        std::thread([&] {
            for (size_t i = 0; i < 6; ++i) // out of range and not taken: left alone
                blocks.warm(i);
            blocks.warm(0); // twice: once
        }).join();
        for (size_t i = 0; i < 3; ++i) {
            blocks.release(i);
            void* picture = std::malloc(kPicture);
            const size_t pages = kPicture / size_t(sysconf(_SC_PAGESIZE));
            EXPECT_GE(residentPages(picture, kPicture), pages) << "block " << i;
            std::free(picture);
        }
        blocks.release(3);
        blocks.release(9);
    });
    owner.join();
}

// Pictures freed during a hold keep their pages for the next picture of their size; once the
// hold ends, they go back.
TEST(HoldFreedMemory, KeepsPagesUntilTheHoldEndsAndTheThreadGivesThemBack)
{
    if (!kSystemAllocator)
        GTEST_SKIP() << "needs the C library's allocator";
    constexpr size_t kPicture = 512 * 288 * 4;
    const size_t pages = kPicture / size_t(sysconf(_SC_PAGESIZE));
    platform::returnFreedPicturesToSystem();
    std::thread([&] {
        volatile std::uintptr_t at = 0; // an address only, read after the free
        {
            platform::HoldFreedMemory hold;
            char* picture = static_cast<char*>(std::malloc(kPicture));
            for (size_t i = 0; i < kPicture; i += 4096)
                picture[i] = 1;
            at = reinterpret_cast<std::uintptr_t>(picture);
            std::free(picture);
            EXPECT_GE(residentPages(reinterpret_cast<const void*>(at), kPicture), pages - 2)
                << "given back during the hold";
        }
        // As after a load: each decoder gives back its heap's end, then the rest goes.
        platform::releaseThreadHeap();
        platform::releaseFreedMemory();
        EXPECT_LT(residentPages(reinterpret_cast<const void*>(at), kPicture), pages / 2)
            << "kept after the hold";
    }).join();
}

// A thread's reserve outlasts the trims that end a load, and its pages serve the pictures the
// thread works on next. In a process of its own: other tests' leftovers in a reused heap would
// decide where those pictures go.
TEST(ThreadReserve, OutlastsTheTrimsAndServesTheNextPictures)
{
    if (!kSystemAllocator)
        GTEST_SKIP() << "needs the C library's allocator";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr size_t kReserve = 3 * 1024 * 1024;
            constexpr size_t kPicture = 720 * 405 * 4;
            const size_t pages = kPicture / size_t(sysconf(_SC_PAGESIZE));
            platform::returnFreedPicturesToSystem();
            size_t resident = 0;
            std::thread([&] {
                platform::keepThreadReserve(kReserve);
                platform::keepThreadReserve(kReserve); // held already: nothing more
                platform::releaseThreadHeap();
                platform::releaseFreedMemory();
                // The next load.
                platform::HoldFreedMemory hold;
                platform::useThreadReserve();
                void* picture = std::malloc(kPicture);
                resident = residentPages(picture, kPicture);
                std::free(picture);
            }).join();
            std::fprintf(stderr, "%zu of %zu pages in memory\n", resident, pages);
            std::_Exit(resident >= pages ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
