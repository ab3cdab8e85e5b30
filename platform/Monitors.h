#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <memory>

namespace platform {

// The screens, primary first, in desktop coordinates. GUI thread (the Qt one reads
// QGuiApplication); the forced one answers anywhere.
class Monitors {
public:
    virtual ~Monitors() = default;
    virtual QList<QRect> screens() const = 0;
};

std::unique_ptr<Monitors> makeQtMonitors();
// Screens forced by a text such as "1920x1080,1280x1024": laid out left to right from (0, 0).
// Null when the text is not of that form.
std::unique_ptr<Monitors> makeForcedMonitors(const QString& text);

} // namespace platform
