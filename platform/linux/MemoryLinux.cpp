#include "Memory.h"

#include <malloc.h>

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

} // namespace platform
