#pragma once

#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// A web browser embedded in a window, for a service's login page. Each session is private:
// it starts with no cookies, cache or storage and forgets them when it ends. Pages cannot
// open windows of their own. GUI thread.
class WebBrowser {
public:
    struct Handlers {
        // Before the browser goes to `url` (a link, a form, a redirect or a script); false
        // stops that navigation.
        std::function<bool(const QUrl& url)> beforeNavigate;
        // A page finished loading; `url` is its address.
        std::function<void(const QUrl& url)> documentComplete;
    };

    virtual ~WebBrowser() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    // Ends any session and starts a fresh one on `url`.
    virtual void startSession(const QUrl& url) = 0;
    // Stops loading and forgets the session.
    virtual void endSession() = 0;
    virtual void stop() = 0;
    // The browser's rectangle in its parent; an empty one puts it out of sight.
    virtual void setGeometry(const QRect& rect) = 0;
    virtual QSize size() const = 0;
    // Scrolls the shown page.
    virtual void scrollBy(int dx, int dy) = 0;
};

using WebBrowserFactory = std::function<std::unique_ptr<WebBrowser>(QWidget* parent)>;

} // namespace platform
