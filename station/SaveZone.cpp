/*
 * Holds the part of the picture to be saved and runs the drag that chooses a new one. The order of
 * calls is startSelection, press, release and, when release returns Ask, answer; the band waits in
 * m_band between the last two. Yes and No both write the edges to the ini, from which loadZone
 * rebuilds the rectangle.
 */
#include "SaveZone.h"

#include "Ini.h"
#include "Settings.h"

#include <algorithm>

const QString SaveZone::kQuestionCaption = QStringLiteral("红色区域为保存区域?");
const QString SaveZone::kQuestionText = QStringLiteral(
    "是：保存并继续签名,并写入配置文件\n否:取消,恢复到初始状态,并继续签名\n取消:重新选择区域");

SaveZone::SaveZone(const QRect& pictureRect, const QRect& zone)
    : m_picture(pictureRect), m_zone(clampToPicture(zone, pictureRect))
{}

QRect SaveZone::loadZone(const platform::IniFile& ini, const QRect& pictureRect)
{
    using namespace settings;
    const int l = ini.readInt(section::kSelectZone, key::kLeft);
    const int t = ini.readInt(section::kSelectZone, key::kTop);
    const int r = ini.readInt(section::kSelectZone, key::kRight);
    const int b = ini.readInt(section::kSelectZone, key::kBottom);
    // One set edge of each pair is enough, because a zone touching the window's left or top has a
    // zero there. Four zeros, as written for no zone, give the whole picture.
    if (!((l || r) && (t || b)))
        return pictureRect;
    return clampToPicture(orderedBand(QPoint(l, t), QPoint(r, b)), pictureRect);
}

QRect SaveZone::clampToPicture(const QRect& zone, const QRect& pictureRect)
{
    const QRect inside = zone.normalized() & pictureRect;
    return inside.isEmpty() ? pictureRect : inside;
}

bool SaveZone::writeZone(platform::IniFile& ini, const QRect& zone)
{
    using namespace settings;
    const bool none = zone.isNull();
    bool ok = ini.writeInt(section::kSelectZone, key::kLeft, none ? 0 : zone.x());
    // QRect::right() would be one less: x 10 and width 100 store 110, not 109. With "&& ok" last,
    // each write still runs after an earlier one failed.
    ok = ini.writeInt(section::kSelectZone, key::kRight, none ? 0 : zone.x() + zone.width()) && ok;
    ok = ini.writeInt(section::kSelectZone, key::kTop, none ? 0 : zone.y()) && ok;
    ok =
        ini.writeInt(section::kSelectZone, key::kBottom, none ? 0 : zone.y() + zone.height()) && ok;
    return ok;
}

QRect SaveZone::orderedBand(const QPoint& anchor, const QPoint& end)
{
    const int l = std::min(anchor.x(), end.x());
    const int t = std::min(anchor.y(), end.y());
    const int r = std::max(anchor.x(), end.x());
    const int b = std::max(anchor.y(), end.y());
    // The end point is exclusive: a drag from 10 to 50 is 40 wide, and equal coordinates give 0,
    // which release takes as a tap.
    return QRect(l, t, r - l, b - t);
}

void SaveZone::startSelection()
{
    m_selecting = true;
    m_anchored = false;
}

bool SaveZone::press(const QPoint& point)
{
    if (!m_selecting || !m_picture.contains(point))
        return false;
    m_anchor = point;
    m_anchored = true;
    return true;
}

SaveZone::Release SaveZone::release(const QPoint& point)
{
    if (!m_selecting || !m_anchored || !m_picture.contains(point))
        return Release::Ignored;
    const QRect band = orderedBand(m_anchor, point);
    if (band.width() == 0 || band.height() == 0) {
        // Only the anchor is dropped, so the next press starts a new band.
        m_anchored = false;
        return Release::Tap;
    }
    m_band = band;
    return Release::Ask;
}

void SaveZone::answer(platform::MsgAnswer answer, platform::IniFile& ini)
{
    switch (answer) {
    case platform::MsgAnswer::Yes:
        // Relies on a preceding release that returned Ask, which is what fills m_band.
        m_zone = m_band;
        m_selecting = false;
        writeZone(ini, m_zone);
        break;
    case platform::MsgAnswer::No:
        m_selecting = false;
        writeZone(ini, QRect());
        m_zone = m_picture;
        break;
    // Cancel leaves m_selecting set, so the user can drag again without startSelection.
    default:
        break;
    }
    m_anchored = false;
    m_band = QRect();
}

platform::MsgBox SaveZone::question()
{
    platform::MsgBox box;
    box.caption = kQuestionCaption;
    box.text = kQuestionText;
    box.icon = platform::MsgIcon::Question;
    box.buttons = platform::MsgButtons::YesNoCancel;
    return box;
}
