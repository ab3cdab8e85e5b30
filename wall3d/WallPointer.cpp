/*
 * Routes presses, moves and releases by the wall's mode: to the video callback, to the writing
 * wall or to the scene. A press on the settled focus can lead into enterWriting, which pauses the
 * engine and shows the flat page; exitWriting saves the page and brings the engine back. Between
 * the two, brush moves gather their painted areas in m_pendingBrush, and a later move or the
 * release repaints them together.
 */
#include "WallPointer.h"

#include "WallController.h"
#include "WritingWall.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vemo::wall {

namespace {

// Strokes' presses and releases, for following two guests' contacts; off unless
// QT_LOGGING_RULES="sorvane.writing.debug=true".
Q_LOGGING_CATEGORY(lcWriting, "sorvane.writing", QtInfoMsg)

void debugTrace(const char* what, quint32 contact, QPoint at)
{
    qCDebug(lcWriting, "%s (%4u,%4d,%4d)", what, contact, at.x(), at.y());
}

} // namespace

WallPointer::WallPointer(IWallScene& scene, WallController& modes, WritingWall& writing, View view)
    : m_scene(scene), m_modes(modes), m_writing(writing), m_view(std::move(view))
{}

void WallPointer::repaint(const QRect& rect)
{
    // Callbacks in the view may be left unset, so each is tested before its call.
    if (!rect.isEmpty() && m_view.repaint)
        m_view.repaint(rect);
}

void WallPointer::onPointerDown(int flags, QPoint at, quint32 contact)
{
    m_lastFlags = flags;
    m_lastPress = at;
    m_modes.noteActivity();

    // Video is tested first and swallows the press even when no handler is set.
    if (m_modes.videoMode()) {
        if (m_videoPress)
            m_videoPress(at);
        return;
    }
    if (m_modes.writingMode()) {
        m_videoRect = m_focusRect;
        // The writing wall gets the press before it is known whether it lies on the page; a press
        // outside repaints nothing here.
        const QRect painted = m_writing.press(at, contact);
        if (m_focusRect.contains(at)) {
            debugTrace("down ", contact, at);
            repaint(painted);
            return;
        }
        // With a mode change at 10000 ms, a tap outside the page at 11999 is ignored and one at
        // 12000 ends writing.
        if (m_modes.nowMs() - m_modes.modeChangeMs() < kModeGuardMs)
            return; // a mode just changed: a stray tap keeps the page
        exitWriting(at.x());
        return;
    }

    const bool templateMode = m_modes.templateMode();
    IWallScene::Press pressed = m_scene.press(at, templateMode);
    if (pressed.rest == 2) {
        // A video has the first claim on the settled focus; writing is tried only when none
        // starts.
        if (m_videoStart && m_videoStart(pressed)) {
            m_focusRect = pressed.pictureRect;
            return;
        }
        if (templateMode && pressed.fitState != 0)
            enterWriting(pressed, at, contact);
        return;
    }
    if (pressed.focused && m_view.playVoiceNote) {
        const QString note = voiceNotePath(m_modes.currentFolder(), pressed.focusName);
        if (!note.isEmpty() && QFileInfo::exists(note))
            m_view.playVoiceNote(note);
    }
}

void WallPointer::enterWriting(const IWallScene::Press& pressed, QPoint at, quint32 contact)
{
    const QPoint topLeft = pressed.pictureRect.topLeft();
    // Only the corner comes from the picture on the screen; the page's size is the writing wall's
    // photo size.
    m_focusRect = QRect(topLeft, m_writing.photo());
    m_videoRect = m_focusRect;
    m_scene.pauseRendering();
    m_writing.begin(pressed.focusName, topLeft, pressed.around);
    m_pendingBrush = QRect();
    debugTrace("down1", contact, at);
    // The press that opens the page also begins its first stroke. Its painted area can be dropped
    // because the whole surface is repainted below.
    m_writing.press(at, contact);
    m_modes.setWritingFlag(true);
    repaint(QRect(QPoint(0, 0), m_writing.surface().size()));
    m_scene.showEngineView(false);
    if (m_writing.zoneCount() > 1 && m_view.showZoneButtons)
        m_view.showZoneButtons(m_writing.zoneRects(), m_writing.zoneCount());
}

void WallPointer::exitWriting(int x)
{
    m_modes.markModeChange();
    // Strokes are closed before the page is saved, so no contact goes on writing into a finished
    // page.
    m_writing.endStrokes();
    m_scene.resumeRendering();
    m_scene.showEngineView(true);
    m_writing.resetWritingRect();
    const QString page = m_writing.pageName();
    QString failure;
    m_writing.saveWritingToTemp(false, page, &failure);
    m_scene.unfocus(x);
    // A save during the visit may have written the page already: its thumbnail always follows.
    if (!page.isEmpty())
        m_scene.refreshPicture(page);
    if (m_view.hideZoneButtons)
        m_view.hideZoneButtons();
    m_modes.setWritingFlag(false);
    if (!failure.isEmpty() && m_view.pageNotWritten)
        m_view.pageNotWritten(failure);
}

// Unlike exitWriting, this saves nothing and leaves the scene and the writing flag alone.
void WallPointer::writingLeftElsewhere()
{
    m_writing.endStrokes();
    // The page was not written back: its writing is gone, and with it its marks.
    m_writing.setZoneBits(0);
    m_writing.resetWritingRect();
    m_pendingBrush = QRect();
    if (m_view.hideZoneButtons)
        m_view.hideZoneButtons();
}

void WallPointer::onPointerMove(int flags, QPoint at, quint32 contact, qint64 nowMs)
{
    // Moves without bit 0 are hovering and draw nothing.
    if (!m_modes.writingMode() || !(flags & 1))
        return;
    const QRect painted = m_writing.move(at, contact);
    if (m_writing.eraser() || !m_writing.brush()) {
        repaint(painted);
        return;
    }
    m_pendingBrush |= painted;
    // Until a paint time is known, each brush move repaints at once. With paints of 30 ms and a
    // last repaint at 1000, the next comes from 1041 on; areas in between stay pending.
    if (m_paintMs == 0 || nowMs - m_lastBrushRepaintMs > m_paintMs + 10) {
        repaint(m_pendingBrush);
        m_pendingBrush = QRect();
        m_lastBrushRepaintMs = nowMs;
    }
}

void WallPointer::onPointerUp(int, QPoint at, quint32 contact)
{
    if (m_modes.writingMode()) {
        const bool brush = m_writing.brush();
        const QRect painted = m_writing.release(at, contact);
        if (brush) {
            debugTrace("up   ", contact, at);
            // The pending area joins in, or the last part of a stroke held back by the move limit
            // would stay unseen.
            repaint(painted | m_pendingBrush);
            m_pendingBrush = QRect();
        }
    }
    m_scene.setDragging(false);
}

} // namespace vemo::wall
