#pragma once

#include <QApplication>

// The registration utility's application: one instance per process. It runs as the user who
// starts it, in the suite folder (the executable's folder).
class CKobrelApp : public QApplication {
public:
    CKobrelApp(int& argc, char** argv);

    // Runs the window and returns when it is closed.
    int InitInstance();
};
