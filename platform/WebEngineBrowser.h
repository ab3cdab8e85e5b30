#pragma once

#include "WebBrowser.h"

namespace platform {

// Call before the application object is made: the browser engine shares OpenGL contexts.
void prepareWebEngine();

// The browser on Qt WebEngine: a view child of `parent`, out of sight until placed, an
// off-the-record profile per session.
std::unique_ptr<WebBrowser> makeWebEngineBrowser(QWidget* parent);

} // namespace platform
