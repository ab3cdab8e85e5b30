#pragma once

#include <QSize>
#include <QString>

// The sizes a frame-template designer needs: the screen, the picture area and the template
// list, put into the language table's format (six "%d" in that order).
QString PictureTipsText(const QString& format, QSize screen, QSize picture, QSize templateList);

// The caption of the tips box: whom to ask for help.
inline const QString kSupportLine = QStringLiteral("Tessaly 签到系统 · 技术支持");
