#pragma once

namespace platform {

// Large blocks (pictures, textures) are given back to the system as soon as they are freed,
// so a long-running program's memory follows what it holds rather than its highest peak.
// Call first in main.
void returnFreedPicturesToSystem();

// Gives the pages of freed memory back to the system now (after a large piece of work, such
// as loading a folder of pictures, that freed much of what it used). Any thread.
void releaseFreedMemory();

} // namespace platform
