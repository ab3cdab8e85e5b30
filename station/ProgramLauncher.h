#pragma once

#include <QString>

// Starts the suite's outside programs (the message board, the two-camera program): only when
// the file lies in the suite folder and no copy started from there runs; by absolute path,
// with no arguments and no shell; never waits for it. GUI thread.
class ProgramLauncher {
public:
    // `fileName` as the station names it ("Lumbrix.exe"); the suite's executables carry no
    // ".exe". True when the program was started.
    static bool StartIfNotRunning(const QString& fileName);
};
