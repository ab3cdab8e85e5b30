#pragma once

#include "WebBrowser.h"

#include <QList>

namespace platform::fake {

// Loads nothing: records what it is asked and lets a test play the page's navigations.
class FakeWebBrowser final : public WebBrowser {
public:
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    void startSession(const QUrl& url) override
    {
        ++sessions;
        inSession = true;
        address = url;
        loaded.clear();
    }
    void endSession() override
    {
        inSession = false;
        address.clear();
    }
    void stop() override { ++stops; }
    void setGeometry(const QRect& rect) override { geometry = rect; }
    QSize size() const override { return geometry.size(); }
    void scrollBy(int dx, int dy) override { scrolls << QPoint(dx, dy); }

    // The page goes to `url`: true when the browser let it (then the page "loads").
    bool navigate(const QUrl& url)
    {
        if (handlers.beforeNavigate && !handlers.beforeNavigate(url))
            return false;
        address = url;
        loaded << url;
        if (handlers.documentComplete)
            handlers.documentComplete(url);
        return true;
    }
    // The session's first page finishes loading.
    bool loadStartPage() { return inSession && navigate(address); }

    Handlers handlers;
    QUrl address;
    QList<QUrl> loaded;
    QList<QPoint> scrolls;
    QRect geometry;
    int sessions = 0;
    int stops = 0;
    bool inSession = false;
};

} // namespace platform::fake
