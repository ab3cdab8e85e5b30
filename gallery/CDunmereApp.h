#pragma once

#include <QApplication>

// The print wall's application: one instance per process. Owns the start-up of the program:
// the suite folder, the printer object and the wall window.
class CDunmereApp : public QApplication {
public:
    CDunmereApp(int& argc, char** argv);

    // Opens the wall and returns when it is closed (Enter, Esc or the end of the session).
    int InitInstance();
};
