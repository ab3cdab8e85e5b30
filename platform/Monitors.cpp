/*
 * Supplies the list of screen rectangles, either from Qt or from a parsed text, behind one
 * interface. The Qt source asks again at each call, so it follows screens that come and go, while
 * the forced list is fixed once it is made.
 */
#include "Monitors.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace platform {
namespace {

class QtMonitors final : public Monitors {
public:
    QList<QRect> screens() const override
    {
        QList<QRect> out;
        // Without a QGuiApplication, as in a console program, the list stays empty because there
        // are no screens to ask for.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return out;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            out << primary->geometry();
        // The primary screen already leads the list, so it is skipped here to avoid a duplicate.
        for (QScreen* s : QGuiApplication::screens()) {
            if (s != primary)
                out << s->geometry();
        }
        return out;
    }
};

class ForcedMonitors final : public Monitors {
public:
    explicit ForcedMonitors(QList<QRect> rects) : m_rects(std::move(rects)) {}
    QList<QRect> screens() const override { return m_rects; }

private:
    QList<QRect> m_rects;
};

} // namespace

std::unique_ptr<Monitors> makeQtMonitors()
{
    return std::make_unique<QtMonitors>();
}

// "1920x1080,1280x1024" gives a screen at x = 0 and a second at x = 1920. One bad part rejects the
// whole text; an empty text or a trailing comma yields an empty part and so null.
std::unique_ptr<Monitors> makeForcedMonitors(const QString& text)
{
    static const QRegularExpression size(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*$"));
    QList<QRect> rects;
    int x = 0;
    for (const QString& part : text.split(u',')) {
        const auto m = size.match(part);
        if (!m.hasMatch())
            return nullptr;
        const int w = m.captured(1).toInt();
        const int h = m.captured(2).toInt();
        if (w <= 0 || h <= 0)
            return nullptr;
        rects << QRect(x, 0, w, h);
        x += w;
    }
    return rects.isEmpty() ? nullptr : std::make_unique<ForcedMonitors>(rects);
}

} // namespace platform
