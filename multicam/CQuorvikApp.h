#pragma once

#include "WebBrowser.h"

#include <QApplication>

// The two-camera program's application: its files are found beside the executable; the
// window runs until it is closed.
class CQuorvikApp : public QApplication {
public:
    // `browser` makes the window's embedded browser.
    CQuorvikApp(int& argc, char** argv, platform::WebBrowserFactory browser);

    // Opens the window and returns when it is closed (Esc or the end of the session).
    int InitInstance();

private:
    platform::WebBrowserFactory m_browser;
};
