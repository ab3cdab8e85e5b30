/*
 * Moves the wall's camera one step per drawn frame and decides which cube is the focus. OnEvent,
 * focusNode and setZoom only set goals and the focus; animateNode then eases position, look-at
 * point and depth towards them, measures the focus on the screen and publishes its rectangle. A
 * change of focus raises m_focusSerial and asks for the full picture, which pictureLoaded accepts
 * only under the same serial. m_camera is learnt in the first animateNode call, so presses before
 * that do nothing.
 */
#include "CameraAnimator.h"

#include "CLocalImageItem.h"
#include "CWallManager.h"
#include "WallLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace irr::scene {

namespace {

f32 signTowards(f32 from, f32 to)
{
    return from <= to ? 1.0f : -1.0f;
}

} // namespace

CameraAnimator::CameraAnimator(vemo::wall::CWallManager* wall, IrrlichtDevice* device,
                               ISceneManager* smgr, u32 startTimeMs, int photoWidth,
                               int photoHeight)
    : m_device(device), m_smgr(smgr), m_wall(wall), m_lastTime(startTimeMs),
      m_photoWidth(photoWidth), m_photoHeight(photoHeight)
{}

void CameraAnimator::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    auto* camera = static_cast<ICameraSceneNode*>(node);
    m_camera = camera;
    core::vector3df pos = camera->getPosition();
    core::vector3df target = camera->getTarget();
    const f32 startZ = pos.Z;
    const core::vector3df startPos = pos, startTarget = target;
    const int startFitState = m_fitState;
    bool depthChanged = false;

    // The unsigned difference stays right when the millisecond counter wraps. A gap of over a
    // second counts as 20 ms, so that the camera does not leap after a pause.
    f32 dt = u32(timeMs - m_lastTime) / 1000.0f;
    if (dt > 1.0f)
        dt = 0.02f;

    // Pans by the cursor's travel since the last frame: 9 pixels to the left move the goal 200
    // units to the right, kept between 0 and m_maxX.
    if (m_dragging && !m_focus) {
        const core::position2d<s32> cursor(m_cursorX.load(), m_cursorY.load());
        m_goalX += (m_lastCursor.X - cursor.X) * kPanPerPixel;
        m_lastCursor = cursor;
        if (m_goalX < 0)
            m_goalX = 0;
        if (m_goalX > m_maxX)
            m_goalX = f32(m_maxX);
    }
    if (m_focus)
        m_goalX = m_focus->getPosition().X;

    // The look-at point eases towards the goal but never jumps onto it.
    const f32 t0 = target.X;
    // Speed grows with the square root of the distance: 400 units away, a 20 ms frame gives 20 *
    // 50 * 0.02 = 20 units. Within 1 unit the step would no longer be shorter than the distance,
    // so the point waits.
    const f32 v = signTowards(t0, m_goalX) * std::sqrt(std::fabs(m_goalX - t0)) * kTargetEase;
    if (std::fabs(v * dt) < std::fabs(m_goalX - t0))
        target.X = t0 + v * dt;

    // The camera follows the look-at point, not the goal. Once a step covers the gap between the
    // two it lands on the goal itself, and the next frame's equality branch brings the look-at
    // point there as well.
    const f32 d = target.X - pos.X;
    const f32 sign = d == 0 ? 0.0f : signTowards(pos.X, target.X);
    m_xSpeed = sign * std::sqrt(std::fabs(d)) * kPositionEase;
    const f32 stepX = m_xSpeed * dt;
    if (pos.X == m_goalX)
        pos.X = target.X = m_goalX;
    else if (std::fabs(d) <= std::fabs(stepX))
        pos.X = m_goalX;
    else
        pos.X += stepX;

    const f32 goalY = m_focus ? m_focus->getPosition().Y : 0.0f;
    f32 y;
    const f32 vy =
        (pos.Y < goalY ? 1.0f : -1.0f) * std::sqrt(std::fabs(goalY - pos.Y)) * kPositionEase;
    const f32 stepY = vy * dt;
    if (pos.Y == goalY)
        y = goalY;
    else if (std::fabs(stepY) < std::fabs(goalY - pos.Y))
        y = pos.Y + stepY;
    else
        y = goalY;
    pos.Y = target.Y = y;

    if (m_dragging)
        m_goalZ = kOverviewZ;

    if (pos.X == m_goalX && pos.Y == goalY) {
        // Half the view's width per unit of depth. The frustum still belongs to the position
        // before this step, hence startZ; the ratio is measured only with the camera at its X and
        // Y goals.
        const SViewFrustum* frustum = camera->getViewFrustum();
        if (frustum) {
            const core::vector3df c = frustum->getFarLeftDown();
            if (startZ != c.Z)
                m_frustumRatio = (c.X - pos.X) / (startZ - c.Z);
        }
    }

    if (m_focus) {
        const f32 ratio = m_frustumRatio != 0 ? m_frustumRatio : 1.0f;
        // A width of 1920 with ratio 1 gives -180 - 320 = -500. Until a first fit is found the
        // camera heads for m_savedFitZ instead.
        m_fitZ = kFocusZ - f32(m_screenWidthPx / 6) / ratio;
        m_goalZ = m_fitState != 0 ? m_fitZ : m_savedFitZ;
    }

    const f32 dz = m_goalZ - pos.Z;
    const f32 signZ = dz == 0 ? 0.0f : signTowards(pos.Z, m_goalZ);
    const f32 stepZ = signZ * std::sqrt(std::fabs(dz)) * kDepthEase * dt;
    if (std::fabs(stepZ) < std::fabs(dz))
        pos.Z += stepZ;
    else
        pos.Z = m_goalZ;

    camera->setPosition(pos);
    camera->setTarget(target);
    camera->updateAbsolutePosition();

    if (m_fitState < 2) {
        const QRect r = findPictureRect();
        const int cx = m_photoWidth, cy = m_photoHeight, tol = kFitTolerancePx;
        // State 0 looks for the depth at which width or height comes within 10 pixels of the photo
        // size (991 to 1009 for 1000). If a frame jumps past that, the last depth that was still
        // too small is taken. The state only rises, so the search happens once per animator.
        if (m_fitState == 0) {
            if ((cx - tol < r.width() && r.width() < cx + tol) ||
                (cy - tol < r.height() && r.height() < cy + tol)) {
                m_fitZ = pos.Z;
                m_fitState = 1;
            } else if (r.width() > cx || r.height() > cy) {
                m_fitZ = m_lastZ;
                m_fitState = 1;
            } else {
                m_previousZ = m_lastZ;
                m_lastZ = pos.Z;
            }
        } else if (r.width() > cx || r.height() > cy) {
            m_fitZ = (m_lastZ + m_fitZ + m_previousZ) / 3.0f;
            m_fitState = 2;
        }
    }

    // Moves a cube only if its depth differs, so that a settled wall does not count as moving.
    auto placeAt = [&](ISceneNode* picture, f32 z) {
        core::vector3df p = picture->getPosition();
        if (p.Z == z)
            return;
        p.Z = z;
        picture->setPosition(p);
        depthChanged = true;
    };
    if (m_previousFocus && m_previousFocus != m_focus)
        placeAt(m_previousFocus, 0);
    if (m_focus)
        placeAt(m_focus, kFocusZ);
    m_lastTime = timeMs;
    m_moving =
        depthChanged || pos != startPos || target != startTarget || m_fitState != startFitState;

    // Measured again because the cubes' depths may have changed; the mutex lets other threads read
    // it without the scene lock.
    const QRect rect = findPictureRect();
    std::lock_guard<std::mutex> guard(m_rectMutex);
    m_lastRect = rect;
}

QRect CameraAnimator::lastPictureRect() const
{
    std::lock_guard<std::mutex> guard(m_rectMutex);
    return m_lastRect;
}

QRect CameraAnimator::findPictureRect()
{
    if (!m_focus || !m_camera)
        return {};
    m_focus->updateAbsolutePosition();
    const core::aabbox3d<f32> box = m_focus->getTransformedBoundingBox();
    core::vector3df edges[8];
    box.getEdges(edges);
    ISceneCollisionManager* collision = m_smgr->getSceneCollisionManager();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const core::vector3df& e : edges) {
        const core::position2d<s32> p = collision->getScreenCoordinatesFrom3DPosition(e, m_camera);
        if (p.X == -10000)
            return {}; // behind the camera
        left = std::min(left, p.X);
        right = std::max(right, p.X);
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    // QRect's corners are inclusive: edges at 100 and 500 give a width of 400.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CameraAnimator::pressLeftButton(s32 x, s32 y)
{
    SEvent event{};
    event.EventType = EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = EMIE_LMOUSE_PRESSED_DOWN;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    OnEvent(event);
}

bool CameraAnimator::OnEvent(const SEvent& event)
{
    if (event.EventType != EET_MOUSE_INPUT_EVENT ||
        event.MouseInput.Event != EMIE_LMOUSE_PRESSED_DOWN)
        return false;
    std::unique_lock<std::recursive_mutex> lock;
    if (m_sceneLock)
        lock = std::unique_lock<std::recursive_mutex>(*m_sceneLock);
    const int x = event.MouseInput.X, y = event.MouseInput.Y;
    ISceneNode* hit = pickNode(x, y);
    if (!m_camera)
        return false;
    m_previousFocus = m_focus;
    if (hit && hit->getType() == ESNT_CUBE && hit != m_focus) {
        m_savedFitZ = m_fitZ;
        moveFocusTo(hit);
    } else {
        m_goalZ = kOverviewZ;
        if (m_focus && m_focus != hit) {
            restoreThumbnail();
            m_focus = nullptr;
            ++m_focusSerial;
        }
    }
    // Starting the drag from the press point makes the next frame's travel begin at zero instead
    // of jumping from the old cursor.
    m_lastCursor = core::position2d<s32>(x, y);
    setCursorPosition(x, y);
    m_dragging = true;
    return false;
}

void CameraAnimator::setZoom(f32 a, bool reset)
{
    // The middle of the pan range is a: 600 allows 0 to 1200, and a reset aims at 600.
    m_maxX = int(2 * a);
    if (reset) {
        if (m_focus && m_wall)
            m_wall->showThumbnail(m_focus);
        clearFocus();
        m_goalX = a;
    }
    m_goalZ = kOverviewZ;
}

ISceneNode* CameraAnimator::pickNode(int x, int y)
{
    return m_smgr->getSceneCollisionManager()->getSceneNodeFromScreenCoordinatesBB(
        core::position2d<s32>(x, y), -1, false);
}

int CameraAnimator::isCameraAtRest(int x, int y)
{
    ISceneNode* node = pickNode(x, y);
    if (!node)
        return 0;
    if (node != m_focus || !m_camera)
        return 1;
    const core::vector3df pos = m_camera->getPosition();
    // Before the first fit, standing at a row's height is enough. Afterwards exact comparison
    // works because animateNode assigns the goals themselves on the last step.
    if (m_fitState == 0)
        return pos.Y == vemo::wall::kTopRowY || pos.Y == vemo::wall::kBottomRowY ? 2 : 1;
    const core::vector3df target = m_camera->getTarget();
    return pos.Z == m_fitZ && pos.X == target.X && pos.Y == target.Y ? 2 : 1;
}

void CameraAnimator::focusNode(ISceneNode* node)
{
    if (!node)
        return;
    m_previousFocus = m_focus;
    moveFocusTo(node);
}

void CameraAnimator::moveFocusTo(ISceneNode* node)
{
    ISceneNode* left = m_focus;
    m_focus = node;
    // Raised before the load so that the request carries the new serial and pictures of the former
    // focus are refused.
    ++m_focusSerial;
    if (left && left != node && m_wall)
        m_wall->showThumbnail(left);
    loadFocusPicture();
}

void CameraAnimator::loadFocusPicture()
{
    if (!m_focus || !m_wall)
        return;
    const QString file = m_wall->fileOf(QString::fromUtf8(m_focus->getName()));
    const QSize box(m_photoWidth, m_photoHeight);
    if (m_loader) {
        m_loader(m_focusSerial, file, box);
        return;
    }
    pictureLoaded(m_focusSerial, vemo::wall::CLocalImageItem::decodeFitted(file, box));
}

bool CameraAnimator::pictureLoaded(unsigned serial, const QImage& picture)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (m_sceneLock)
        lock = std::unique_lock<std::recursive_mutex>(*m_sceneLock);
    // A picture that cannot be read leaves the thumbnail on the cube.
    if (serial != m_focusSerial || !m_focus || !m_wall || picture.isNull())
        return false;
    return m_wall->showFull(m_focus, picture);
}

void CameraAnimator::restoreThumbnail()
{
    if (m_focus && m_wall)
        m_wall->showThumbnail(m_focus);
}

} // namespace irr::scene
