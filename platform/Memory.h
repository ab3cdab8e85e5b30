#pragma once

namespace platform {

// Large blocks (pictures, textures) are given back to the system as soon as they are freed,
// so a long-running program's memory follows what it holds rather than its highest peak.
// Call first in main.
void returnFreedPicturesToSystem();

} // namespace platform
