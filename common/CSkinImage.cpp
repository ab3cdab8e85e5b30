#include "CSkinImage.h"

#include "PictureGuard.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

// The child widget: paints its owner's picture and hands every other event to the owner.
class SkinImageWindow : public QWidget {
public:
    SkinImageWindow(CSkinImage* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    ~SkinImageWindow() override
    {
        if (m_owner)
            m_owner->windowDestroyed();
    }

    CSkinImage* m_owner;
    int m_eventDepth = 0; // > 0 while an event of this widget is being handled

protected:
    bool event(QEvent* e) override
    {
        if (m_owner && e->type() != QEvent::Paint) {
            ++m_eventDepth;
            // The owner may release or delete itself here; this widget then outlives the
            // call (it is deleted later), so nothing below touches the owner.
            const bool handled = m_owner->HandleMessage(e);
            --m_eventDepth;
            if (handled)
                return true;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_owner || m_owner->m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_owner->m_image);
    }
};

CSkinImage::CSkinImage(QObject* parent) : QObject(parent) {}

CSkinImage::~CSkinImage()
{
    CSkinImage::Release();
}

bool CSkinImage::Load(const QString& path)
{
    Release();
    m_path = path;
    platform::picture::Reader reader(path);
    if (reader.admit())
        m_image = reader.read();
    return true;
}

bool CSkinImage::Create(QWidget* parent, const QRect& rect)
{
    if (m_image.isNull() || !parent || m_window)
        return false;
    m_window = new SkinImageWindow(this, parent);
    const int width = rect.width() > 0 ? rect.width() : m_image.width();
    const int height = rect.height() > 0 ? rect.height() : m_image.height();
    m_window->setGeometry(rect.x(), rect.y(), width, height);
    m_window->show();
    return true;
}

bool CSkinImage::Release()
{
    destroyWindow();
    m_image = QImage();
    return true;
}

QWidget* CSkinImage::widget() const
{
    return m_window;
}

bool CSkinImage::HandleMessage(QEvent*)
{
    return false;
}

void CSkinImage::windowDestroyed()
{
    m_windowDying = true;
    Release();
    m_windowDying = false;
}

// Release destroys the widget as well: a widget left behind would keep painting for an
// object whose picture is gone.
void CSkinImage::destroyWindow()
{
    if (!m_window)
        return;
    SkinImageWindow* window = m_window;
    m_window = nullptr;
    window->m_owner = nullptr;
    if (m_windowDying)
        return;
    window->hide();
    if (window->m_eventDepth > 0)
        window->deleteLater();
    else
        delete window;
}
