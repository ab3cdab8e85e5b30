/*
 * Lays out a strip of picture buttons and a pen width slider and wires them to the wall window,
 * which does the actual work. The constructor creates the controls and notes their picture paths;
 * OnInitDialog later loads the pictures and sets the slider from the current pen.
 * showTemplateTools then switches between the full and the short strip and places it on the wall's
 * screen. The slide show's state lives in the wall's controller, and the play button's picture is
 * changed along with it.
 */
#include "CPrivateMenu.h"

#include "CButtonEx.h"
#include "CMySliderControl.h"
#include "CmfcVemoDlg.h"
#include "Language.h"
#include "Paths.h"
#include "PictureFile.h"
#include "Seams.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QSignalBlocker>

namespace {

// Dialog units of the toolbar's layout to pixels (466 units are the full 672-pixel width).
int unitsToPx(int units)
{
    // Multiplies before dividing, since 31 / 466 alone would be 0 in integers. The result is cut,
    // not rounded: 31 units give 20832 / 466 = 44 pixels and a button's 32 units give 46.
    return units * CPrivateMenu::kToolsWidth / 466;
}

// The buttons that come and go with the writing tools. Exit, play and delete are left out and so
// stay visible; a new writing button must be added here as well, or it would remain on the short
// strip.
const int kTools[] = {CPrivateMenu::kBrush,  CPrivateMenu::kPen,    CPrivateMenu::kReSign,
                      CPrivateMenu::kSave,   CPrivateMenu::kEraser, CPrivateMenu::kMail,
                      CPrivateMenu::kPrint,  CPrivateMenu::kRecord, CPrivateMenu::kColour,
                      CPrivateMenu::kNewPage};

} // namespace

CPrivateMenu::CPrivateMenu(CmfcVemoDlg* wall)
    : QDialog(wall, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_wall(wall)
{
    setWindowTitle(QStringLiteral("CPrivateMenu"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::NoFocus);
    addButton(kExit, QStringLiteral("退出"), 0, "3DClose");
    addButton(kPlay, QStringLiteral("播放"), 31, "ppt", "pptstop");
    addButton(kDelete, QStringLiteral("删除"), 63, "Del");
    addButton(kBrush, QStringLiteral("毛笔"), 95, "brush");
    addButton(kPen, QStringLiteral("画笔"), 128, "Pen");
    addButton(kReSign, QStringLiteral("重签"), 160, "reSign");
    addButton(kSave, QStringLiteral("保存"), 192, "save");
    addButton(kEraser, QStringLiteral("橡皮"), 224, "eraser");
    addButton(kMail, QStringLiteral("邮件"), 256, "mail");
    addButton(kPrint, QStringLiteral("打印"), 287, "print");
    addButton(kRecord, QStringLiteral("录音"), 318, "record", "recording");
    addButton(kColour, QStringLiteral("颜色"), 350, "pencolor");
    addButton(kNewPage, QStringLiteral("新建"), 382, "New");
    // The wall's sliders share one thumb picture.
    m_slider = new CMySliderControl(
        QImage(platform::suitePath(QStringLiteral("images/Wall/video/thumb.png"))), this);
    m_slider->setObjectName(QStringLiteral("slider%1").arg(kPenWidth));
    m_slider->setGeometry(unitsToPx(419), 10, unitsToPx(38), 22);
    m_slider->setFocusPolicy(Qt::NoFocus);
    resize(kToolsWidth, kHeight);

    // The buttons must exist by now, as button() returns null for an id that addButton has not
    // registered.
    connect(button(kExit), &QPushButton::clicked, wall, &CmfcVemoDlg::onToolbarExit);
    connect(button(kPlay), &QPushButton::clicked, this, &CPrivateMenu::toggleSlideShow);
    connect(button(kDelete), &QPushButton::clicked, wall, &CmfcVemoDlg::deleteWithPassword);
    // The brush and the pen share one call and differ only in its flag: true for the brush, false
    // for the pen.
    connect(button(kBrush), &QPushButton::clicked, wall, [wall] { wall->choosePen(true); });
    connect(button(kPen), &QPushButton::clicked, wall, [wall] { wall->choosePen(false); });
    connect(button(kEraser), &QPushButton::clicked, wall, [wall] { wall->chooseEraser(); });
    connect(button(kReSign), &QPushButton::clicked, wall, &CmfcVemoDlg::reSign);
    connect(button(kSave), &QPushButton::clicked, wall, [wall] { wall->savePicture(); });
    connect(button(kMail), &QPushButton::clicked, wall, &CmfcVemoDlg::mailPictures);
    connect(button(kPrint), &QPushButton::clicked, wall, &CmfcVemoDlg::printPictures);
    connect(button(kRecord), &QPushButton::clicked, wall, &CmfcVemoDlg::startRecording);
    connect(button(kColour), &QPushButton::clicked, wall, &CmfcVemoDlg::pickPenColour);
    connect(button(kNewPage), &QPushButton::clicked, wall, &CmfcVemoDlg::newPage);
    connect(m_slider, &QSlider::valueChanged, wall, &CmfcVemoDlg::setPenWidth);
}

// Only the skin paths are stored here, relative to the suite; no picture is read until
// OnInitDialog or setSkin. The geometry is fixed here too, because loadButtonImage scales to the
// button's size. A button without an alternate keeps an empty second path, which setSkin answers
// with the normal picture.
void CPrivateMenu::addButton(int id, const QString& caption, int xUnits, const char* skin,
                             const char* alternate)
{
    auto* b = new UICONTROL::CButtonEx(this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setText(caption);
    b->setFocusPolicy(Qt::NoFocus);
    b->setBlackKey(true);
    b->setGeometry(unitsToPx(xUnits), 0, unitsToPx(32), kHeight);
    m_buttons[id] = b;
    m_skins[id] = {QStringLiteral("images/3D/%1.jpg").arg(QLatin1String(skin)),
                   alternate ? QStringLiteral("images/3D/%1.jpg").arg(QLatin1String(alternate))
                             : QString()};
}

UICONTROL::CButtonEx* CPrivateMenu::button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CPrivateMenu::OnInitDialog()
{
    for (const auto& [id, b] : m_buttons)
        loadButtonImage(platform::suitePath(m_skins[id].first), b);
    // The thumb is only placed: the range's first value must not reach the pen on the way.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(1, 5);
    // Without a writing page the slider shows 2. A fractional factor is cut to a whole step, 2.7
    // to 2, and the slider itself holds the value within 1 to 5.
    m_slider->setValue(int(m_wall->writing() ? m_wall->writing()->penWidthFactor() : 2.0));
}

bool CPrivateMenu::loadButtonImage(const QString& path, UICONTROL::CButtonEx* button)
{
    const QImage picture = pictures::decode(path);
    if (picture.isNull() || !button)
        return false; // the button keeps its caption look
    // Stretched to the button's exact size, so a skin of other proportions is distorted rather
    // than leaving a gap.
    button->normalPicture().setImage(
        picture.scaled(button->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    button->update();
    return true;
}

void CPrivateMenu::setSkin(int id, bool alternate)
{
    // Expects an id registered by addButton: looking up another one would insert an empty entry
    // into the map.
    const auto& [normal, other] = m_skins[id];
    loadButtonImage(platform::suitePath(alternate && !other.isEmpty() ? other : normal),
                    button(id));
}

void CPrivateMenu::showTemplateTools(bool show)
{
    m_toolsShown = show;
    for (int id : kTools)
        button(id)->setVisible(show);
    m_slider->setVisible(show);
    // The short strip still holds its three buttons: the last starts at 63 units, 90 pixels, and
    // ends at 136, within the 149.
    const int w = show ? kToolsWidth : kPlainWidth;
    // The wall's own screen: a wall screen of another height than the primary one keeps the
    // toolbar at its own bottom edge.
    const QRect screen = m_wall->geometry();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1, and 5 pixels stay
    // free at both edges. On a 1920 x 1080 screen at 0,0 the full strip lands at x = 1920 - 672 -
    // 5 = 1243 and y = 1080 - 42 - 5 = 1033; the short one starts at x = 1766.
    setGeometry(screen.right() + 1 - w - 5, screen.bottom() + 1 - height() - 5, w, height());
    update();
}

void CPrivateMenu::keyPressEvent(QKeyEvent* event)
{
    // The dialog's own keys (Esc hides it, Enter presses a button) would leave the wall
    // without its toolbar: a key here acts as on the wall.
    m_wall->handleKeyDown(event->key());
}

void CPrivateMenu::closeEvent(QCloseEvent* event)
{
    // Like the wall, the toolbar refuses the window system's close request.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // A close() made by the program itself is not spontaneous and takes the normal way.
    QDialog::closeEvent(event);
}

// Starts the show without the message that toggleSlideShow puts up first, and sets state and
// picture together so that the button matches the controller.
void CPrivateMenu::setSlideShowOn()
{
    m_wall->controller()->setSlideShow(true);
    setSkin(kPlay, true);
}

void CPrivateMenu::toggleSlideShow()
{
    // Asks the controller instead of keeping a flag here, so a show started through setSlideShowOn
    // is also stopped by the next press.
    if (m_wall->controller()->slideShow()) {
        platform::messageBox({m_wall, QString(), GetLanStr(42)});
        m_wall->controller()->setSlideShow(false);
        setSkin(kPlay, false);
        return;
    }
    platform::messageBox({m_wall, QString(), GetLanStr(41)});
    setSlideShowOn();
}
