#pragma once

#include "MessageBox.h"

#include <QPoint>
#include <QRect>
#include <QString>

namespace platform {
class IniFile;
}

// The save zone of the signing window and its rubber-band selection. Rectangles are in
// window pixels; a zone's right and bottom are exclusive (x + width, y + height), as stored
// in [selectzone]. Plain class, GUI thread.
class SaveZone {
public:
    enum class Release { Ignored, Tap, Ask };

    static const QString kQuestionCaption;
    static const QString kQuestionText;

    SaveZone(const QRect& pictureRect, const QRect& zone);

    // The zone of [selectzone] when (left or right) and (top or bottom) are set, else the
    // picture area; kept inside the picture area (a zone wholly outside it is the picture area).
    static QRect loadZone(const platform::IniFile& ini, const QRect& pictureRect);
    static QRect clampToPicture(const QRect& zone, const QRect& pictureRect);
    // Writes left, right, top and bottom, in that order; a null zone writes four zeros.
    static bool writeZone(platform::IniFile& ini, const QRect& zone);
    // The band from anchor to end with ordered corners.
    static QRect orderedBand(const QPoint& anchor, const QPoint& end);

    QRect zone() const { return m_zone; }
    QRect pictureRect() const { return m_picture; }
    bool selecting() const { return m_selecting; }
    bool anchored() const { return m_anchored; }
    QPoint anchor() const { return m_anchor; }
    // The band to draw while moving (anchor to the current point).
    QRect band(const QPoint& current) const { return orderedBand(m_anchor, current); }

    void startSelection();
    // A press inside the picture area while selecting anchors the band; true when taken.
    bool press(const QPoint& point);
    // A release inside the picture area while selecting: a band without width or height is a
    // tap (the selection goes on); otherwise the question is to be asked.
    Release release(const QPoint& point);
    // Applies the answer to the question: Yes keeps the band and writes it, No returns to the
    // picture area and writes zeros, Cancel selects again.
    void answer(platform::MsgAnswer answer, platform::IniFile& ini);
    // The question as a box for platform::messageBox.
    static platform::MsgBox question();

private:
    QRect m_picture;
    QRect m_zone;
    bool m_selecting = false;
    bool m_anchored = false;
    QPoint m_anchor;
    QRect m_band;
};
