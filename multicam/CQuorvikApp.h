#pragma once

#include <QApplication>

// The two-camera program's application: its files are found beside the executable; the
// window runs until it is closed.
class CQuorvikApp : public QApplication {
public:
    CQuorvikApp(int& argc, char** argv);

    // Opens the window and returns when it is closed (Esc or the end of the session).
    int InitInstance();
};
