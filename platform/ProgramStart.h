#pragma once

namespace platform {

// Qt aborts without a display. True when there is one (or a Qt platform is chosen);
// otherwise one line on stderr tells how to run `program` under Xvfb.
bool checkDisplay(const char* program, const char* argv0);

} // namespace platform
