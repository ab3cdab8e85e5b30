#pragma once

#include "SingleInstance.h"

#include <QApplication>

#include <memory>

// The wall's application: one instance per process. Seeds the C random generator the wall's
// random choices use.
class CmfcVemoApp : public QApplication {
public:
    CmfcVemoApp(int& argc, char** argv);

    // Refuses a second copy silently, then runs the wall until it ends. Returns the exit code.
    int InitInstance();

private:
    // Held for the life of the process.
    std::unique_ptr<platform::SingleInstance> m_instance;
};
