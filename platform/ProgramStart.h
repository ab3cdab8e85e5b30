#pragma once

#include <QString>

namespace platform {

// Qt aborts without a display. True when there is one (or a Qt platform is chosen);
// otherwise one line on stderr tells how to run `program` under Xvfb.
bool checkDisplay(const char* program, const char* argv0);

// The first steps of every program's main, before its QApplication: the program's own log
// file, a runtime folder for its sockets and locks, and the limits for decoding pictures.
void startProgram(const QString& program);

} // namespace platform
