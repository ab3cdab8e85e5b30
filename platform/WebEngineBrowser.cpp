#include "WebEngineBrowser.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace platform {
namespace {

class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, WebBrowser::Handlers handlers)
        : QWebEnginePage(profile), m_handlers(std::move(handlers))
    {}
    // A page on its way out reports nothing more.
    void detach() { m_handlers = {}; }
    const WebBrowser::Handlers& handlers() const { return m_handlers; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !m_handlers.beforeNavigate)
            return true;
        return m_handlers.beforeNavigate(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    WebBrowser::Handlers m_handlers;
};

// Each session has a view, a page and an off-the-record profile of its own (a profile
// without a storage name keeps nothing on disk), so no guest meets the previous guest's
// login.
class WebEngineBrowser final : public WebBrowser {
public:
    explicit WebEngineBrowser(QWidget* parent) : m_parent(parent) {}
    ~WebEngineBrowser() override
    {
        if (m_page) {
            m_page->detach();
            delete m_view;
            delete m_page;
            delete m_profile;
        }
        dropEndedSession();
    }

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }

    void startSession(const QUrl& url) override
    {
        dropEndedSession();
        endSession();
        m_profile = new QWebEngineProfile();
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_page = new Page(m_profile, m_handlers);
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        m_view = new QWebEngineView(m_parent);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setPage(m_page);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [page = m_page](bool) {
            if (page->handlers().documentComplete)
                page->handlers().documentComplete(page->url());
        });
        applyGeometry();
        m_page->load(url);
    }

    void endSession() override
    {
        if (!m_page)
            return;
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->detach();
        m_view->hide();
        // The page may be inside one of its own calls: the view and the page go when the
        // event loop is back. The engine lets go of a page's contents a while after the page
        // is deleted, so its profile (the guest's cookies, in memory only) goes when the next
        // session starts or the browser dies.
        dropEndedSession();
        m_view->deleteLater();
        m_page->deleteLater();
        m_endedView = m_view;
        m_endedPage = m_page;
        m_endedProfile = m_profile;
        m_view = nullptr;
        m_page = nullptr;
        m_profile = nullptr;
    }

    void stop() override
    {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }

    void setGeometry(const QRect& rect) override
    {
        m_rect = rect;
        applyGeometry();
    }

    QSize size() const override { return m_view && m_view->isVisible() ? m_view->size() : QSize(); }

    void scrollBy(int dx, int dy) override
    {
        if (m_page)
            m_page->runJavaScript(QStringLiteral("window.scrollBy(%1, %2);").arg(dx).arg(dy),
                                  QWebEngineScript::ApplicationWorld);
    }

private:
    // The last ended session's objects, the profile after the view and the page.
    void dropEndedSession()
    {
        delete m_endedView.data();
        delete m_endedPage.data();
        delete m_endedProfile;
        m_endedProfile = nullptr;
    }

    void applyGeometry()
    {
        if (!m_view)
            return;
        m_view->setGeometry(m_rect);
        m_view->setVisible(!m_rect.isEmpty());
        if (!m_rect.isEmpty()) {
            m_view->raise();
            m_view->setFocus();
        }
    }

    QWidget* m_parent;
    QRect m_rect;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEngineView> m_endedView;
    QPointer<Page> m_endedPage;
    QWebEngineProfile* m_endedProfile = nullptr;
    Page* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    Handlers m_handlers;
};

} // namespace

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::unique_ptr<WebBrowser> makeWebEngineBrowser(QWidget* parent)
{
    return std::make_unique<WebEngineBrowser>(parent);
}

} // namespace platform
