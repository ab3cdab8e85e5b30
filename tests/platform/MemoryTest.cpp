#include "Memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

} // namespace

// Blocks taken on one thread and brought into memory on another: the owner's next allocation
// of a picture's size, made right after it releases a warmed block, gets that block's pages.
TEST(WarmBlocks, AnotherThreadBringsInWhatTheOwnerTakesNext)
{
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
