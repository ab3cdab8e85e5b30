#include "Memory.h"

#include <malloc.h>

namespace platform {

void returnFreedPicturesToSystem()
{
    // A fixed threshold: glibc otherwise raises it to the size of each freed block, after which
    // picture-sized blocks come from the heap and freeing them keeps the pages.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace platform
