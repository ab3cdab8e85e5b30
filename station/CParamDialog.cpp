/*
 * Runs the lottery window around one LotteryDraw, m_draw, which holds the pool, the winners and
 * the rolling picture. OpenLottery loads the pool first; DoModal then prepares the window in
 * OnInitDialog and enters the modal loop. Buttons, keys and menu commands end in the same small
 * methods: they change m_draw and call RefreshDrawState, which brings caption, skin, timer and
 * count label into line with it. While a draw ticks, m_timer advances it and repaints the picture
 * area. Relayout derives the picture sizes from the hidden control 1017, so it has to follow each
 * change of size or background.
 */
#include "CParamDialog.h"

#include "ButtonSkin.h"
#include "CIni.h"
#include "CTessalyApp.h"
#include "DialogUnits.h"
#include "Display.h"
#include "Language.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "Seams.h"
#include "Settings.h"
#include "StorageTree.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace lottery {

// Two key sets, chosen by `control`: zero gives the plain keys, a nonzero value the letter keys.
// Space, for example, is Toggle with control 0 and Pass with control 1, while M is Start only with
// a nonzero control.
KeyAction KeyActionFor(int control, int qtKey)
{
    if (control != 0) {
        switch (qtKey) {
        case Qt::Key_M:
            return KeyAction::Start;
        case Qt::Key_V:
            return KeyAction::Stop;
        case Qt::Key_X:
            return KeyAction::ShowWall;
        case Qt::Key_Z:
            return KeyAction::Return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The dialog's own keys: the window closes, a running draw with it.
            return KeyAction::Close;
        default:
            return KeyAction::Pass;
        }
    }
    // Enter is swallowed here because QDialog would otherwise take it as a press of its default
    // button.
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAction::Swallow;
    case Qt::Key_Escape:
        return KeyAction::Return;
    case Qt::Key_Space:
        return KeyAction::Toggle;
    default:
        return KeyAction::Pass;
    }
}

} // namespace lottery

namespace {

// Decides which widget class CreateControls makes for a row and how it is set up.
enum class Kind { Area, Label, LevelBox, CountBox, Button };

// One row per control. `id` is the key for later lookups through Control(), `text` is UTF-8 and
// stands until OnInitDialog sets a language text, and `dlu` is in dialog units, not pixels.
struct ControlSpec {
    int id;
    Kind kind;
    const char* text;
    QRect dlu;
};

// Dialog 132, 516 x 258 dialog units.
const ControlSpec kControls[] = {
    {1017, Kind::Area, "", {0, 0, 445, 258}},
    {1069, Kind::Label, "已抽人数", {461, 2, 50, 12}},
    {1045, Kind::Label, "一等奖", {461, 25, 33, 11}},
    {1070, Kind::Label, "0", {501, 25, 11, 11}},
    {1027, Kind::Label, "中奖等级", {461, 43, 33, 8}},
    {1051, Kind::LevelBox, "", {461, 58, 50, 12}},
    {1042, Kind::Label, "同时中\n奖人数", {460, 77, 56, 8}},
    {1030, Kind::CountBox, "", {461, 98, 50, 12}},
    {1020, Kind::Button, "开始", {458, 115, 56, 33}},
    {1021, Kind::Button, "撤销", {458, 152, 56, 33}},
    {1040, Kind::Button, "浏览", {458, 189, 56, 33}},
    {1022, Kind::Button, "返回", {458, 226, 56, 33}},
};
// The size CreateControls gives the window. AS_InitData runs while the window still has it, before
// the resize to the screen.
constexpr QSize kTemplateDlu(516, 258);

// The column's three labels move with it: left where they are they would stand in the middle of
// the pictures on a wide screen.
const AS_CTRLDATA kLayoutRows[] = {
    {1020, 4, 100, 0, 0, {}}, {1021, 4, 100, 0, 0, {}}, {1040, 4, 100, 0, 0, {}},
    {1022, 4, 100, 0, 0, {}}, {1030, 4, 100, 0, 0, {}}, {1042, 4, 100, 0, 0, {}},
    {1051, 4, 100, 0, 0, {}}, {1027, 4, 100, 0, 0, {}}, {1017, 32, 100, 0, 0, {}},
    {1069, 4, 100, 0, 0, {}}, {1070, 4, 100, 0, 0, {}}, {1045, 4, 100, 0, 0, {}},
};

// The controls the operation zone shows and hides.
constexpr int kOperationZone[] = {1069, 1045, 1070, 1027, 1051, 1042, 1030, 1020, 1021, 1040, 1022};

const QString kSkinFolder = QStringLiteral("images/wedding/LotWindow/");
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kColumnGround(255, 250, 244);

QString skinPath(const QString& file)
{
    return platform::suitePath(kSkinFolder + file);
}

// Stretches without keeping the aspect ratio, so the result fills `size` exactly. A missing
// picture or an empty size gives a null image, which PaintLottery tests for and skips.
QImage scaledTo(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Builds the controls with their fixed texts only; levels, language texts, skins and settings wait
// for OnInitDialog.
CParamDialog::CParamDialog(QString storageRoot, QWidget* parent)
    : QDialog(parent), m_draw(std::move(storageRoot), platform::seams().random)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint);
    setWindowTitle(QString());
    m_draw.SetMessageOwner(this);
    m_timer.setInterval(lottery::kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CParamDialog::OnLotteryTimer);
    CreateControls();
    // Installed on the application, not on the window, so that eventFilter sees a key before the
    // focused child does, the combo boxes included.
    qApp->installEventFilter(this);
}

// The filter goes first, so no application event enters eventFilter while members and children are
// being torn down.
CParamDialog::~CParamDialog()
{
    qApp->removeEventFilter(this);
    m_timer.stop();
}

// Null when the id is unknown or belongs to another widget class. Callers here use the result
// untested, so an id passed in must be a Button row of kControls. Label, LevelBox and CountBox
// work the same way.
CButtonST* CParamDialog::Button(int id) const
{
    return qobject_cast<CButtonST*>(Control(id));
}

CLabel* CParamDialog::Label(int id) const
{
    return qobject_cast<CLabel*>(Control(id));
}

QComboBox* CParamDialog::LevelBox() const
{
    return qobject_cast<QComboBox*>(Control(1051));
}

QComboBox* CParamDialog::CountBox() const
{
    return qobject_cast<QComboBox*>(Control(1030));
}

// Makes the widgets from kControls, gives each its id and only then connects them, because the
// connections find their senders by id.
void CParamDialog::CreateControls()
{
    resize(dialog::DluToPixels(QRect(QPoint(0, 0), kTemplateDlu)).size());
    for (const ControlSpec& spec : kControls) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(spec.text);
        switch (spec.kind) {
        case Kind::Area:
            // Stays hidden for good: it is a placeholder whose geometry the layout moves and
            // PictureArea reads. The window itself paints the pictures there.
            w = new QWidget(this);
            w->hide();
            break;
        case Kind::Label: {
            auto* label = new CLabel(this);
            label->setText(text);
            label->setWordWrap(true);
            w = label;
            break;
        }
        case Kind::LevelBox:
            w = new QComboBox(this);
            break;
        case Kind::CountBox: {
            auto* box = new QComboBox(this);
            // Counts outside the list can be typed; NoInsert keeps Enter from adding them to the
            // list.
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            w = box;
            break;
        }
        case Kind::Button: {
            auto* button = new CButtonST(this);
            button->setText(text);
            // A click must not move the keyboard focus to the button.
            button->setFocusPolicy(Qt::NoFocus);
            w = button;
            break;
        }
        }
        SetDlgItemId(w, spec.id);
        w->setGeometry(dialog::DluToPixels(spec.dlu));
    }
    connect(Button(1020), &QAbstractButton::clicked, this, &CParamDialog::ToggleDraw);
    connect(Button(1021), &QAbstractButton::clicked, this, &CParamDialog::UndoDraw);
    connect(Button(1022), &QAbstractButton::clicked, this, &CParamDialog::ReturnFromLottery);
    connect(Button(1040), &QAbstractButton::clicked, this, &CParamDialog::ShowLevelOn3DWall);
    // Connected before the box is filled, so OnDrawCountEdited already runs during OnInitDialog;
    // the first entry, 1, passes it silently. The level box is connected later, in OnInitDialog.
    connect(CountBox(), &QComboBox::editTextChanged, this, &CParamDialog::OnDrawCountEdited);
}

int CParamDialog::DoModal()
{
    OnInitDialog();
    return exec();
}

// Meant to run once per window: a second call would append the levels and counts again and connect
// OnLevelChanged twice.
bool CParamDialog::OnInitDialog()
{
    using namespace settings;

    // 1
    m_layout.AS_InitData(kLayoutRows, int(std::size(kLayoutRows)), this);
    // With no screen reported the window falls back to 1920 x 1080.
    const QRect primary = platform::seams().monitors->screens().value(0, QRect(0, 0, 1920, 1080));
    move(0, 0);
    resize(primary.size());
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown,
    // and the steps below need the picture size.
    Relayout();

    // 2
    const QStringList& names = m_draw.LevelNameList();
    // Items go in list order, so an item's index is the level number that OnLevelChanged passes
    // on.
    LevelBox()->addItems(names);
    CountBox()->addItems({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("10"),
                          QStringLiteral("15"), QStringLiteral("25"), QStringLiteral("49")});
    CountBox()->setCurrentIndex(0);

    // 3
    Label(1069)->SetText(GetLanStr(98)).SetTextColor(kRed);
    Label(1045)->SetText(names.value(0)).SetTextColor(kBlue);
    Label(1070)->SetTextColor(kBlue).SetFontBold(true);
    Label(1027)->SetText(GetLanStr(12)).SetTextColor(kRed).SetTransparent(true);
    Label(1042)->SetText(GetLanStr(13)).SetTextColor(kRed);
    // The other labels keep the dialog's own ground, the ivory of the column's skin.
    QPalette ground = palette();
    ground.setColor(QPalette::Window, kColumnGround);
    setPalette(ground);
    // 1027 is left out because it was made transparent above.
    for (int id : {1069, 1045, 1070, 1042})
        Label(id)->SetBkColor(kColumnGround);

    // 4
    m_areaBackground =
        platform::picture::read(platform::suitePath(QStringLiteral("images/wedding/start.jpg")));

    // 5-6: the level change runs once, after every level's winners are known.
    {
        const QSignalBlocker quiet(LevelBox());
        // Indices start at 0, so this picks the seventh level.
        LevelBox()->setCurrentIndex(6);
    }
    for (int level = 0; level < lottery::kLevels; ++level)
        m_draw.LoadLevelWinners(level, true);
    // Called by hand, since the choice above raised no signal. It sets the level in m_draw, the
    // level label and the drawn count.
    OnLevelChanged(LevelBox()->currentIndex());
    connect(LevelBox(), &QComboBox::currentIndexChanged, this, &CParamDialog::OnLevelChanged);

    // 7
    SkinButton(1020, QStringLiteral("start.jpg"));
    SkinButton(1022, QStringLiteral("quit.jpg"));
    SkinButton(1040, QStringLiteral("photo.jpg"));
    SkinButton(1021, QStringLiteral("reverse.jpg"));
    // Without this file m_columnBackground stays null and the column shows the palette's ground
    // colour.
    if (platform::fileExists(skinPath(QStringLiteral("rightBkground.jpg"))))
        m_columnBackground = platform::picture::read(skinPath(QStringLiteral("rightBkground.jpg")));

    // 8
    const CIni ini(kConfigFile);
    // The file keeps whole percents and m_draw takes fractions: 25 becomes 0.25. ConfirmMaskZone
    // writes the same four keys the other way round.
    m_draw.SetMaskZone({ini.GetIValue(section::kMaskZone, key::kLeft) / 100.0,
                        ini.GetIValue(section::kMaskZone, key::kRight) / 100.0,
                        ini.GetIValue(section::kMaskZone, key::kTop) / 100.0,
                        ini.GetIValue(section::kMaskZone, key::kBottom) / 100.0});
    m_draw.SetFitMode(ini.GetIValue(section::kConfig, key::kLotterySuit) != 0);
    m_dragToMove = ini.File().readInt(section::kConfig, key::kResize, defaults::kResize) != 0;
    if (!m_dragToMove) {
        // Changing the window flags hides a visible window; here it is not shown yet, and exec()
        // shows it later. The fixed size is the screen size set above.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(size());
    }
    // Needed a second time: both backgrounds were read after the first call, so their scaled
    // copies are still null.
    Relayout();
    return true;
}

QRect CParamDialog::PictureArea() const
{
    return Control(1017)->geometry();
}

// The layout must move control 1017 first, because W is read from it. The pictures take the full
// window height and the column takes what W leaves of the width, so the two meet without a gap.
// Scaling happens here once, not in every paint.
void CParamDialog::Relayout()
{
    m_layout.AS_OnSize(0, width(), height());
    const int W = PictureArea().width();
    m_draw.SetPictureSize(QSize(W, height()));
    m_areaScaled = scaledTo(m_areaBackground, QSize(W, height()));
    m_columnScaled = scaledTo(m_columnBackground, QSize(width() - W, height()));
}

void CParamDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

// A missing file leaves the button as it was, with its text. m_skins holds one bitmap per button
// id, and loading another file for the same id reuses that entry.
void CParamDialog::SkinButton(int id, const QString& file)
{
    const QString path = skinPath(file);
    if (platform::fileExists(path))
        LoadButtonSkin(m_skins[id], path, Button(id));
}

void CParamDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintLottery(painter);
}

// Paints from back to front: column, picture area, then the selection band. A draw that rolls but
// has no rectangle yet falls to the second branch, which shows the start picture and leaves out
// the composite.
void CParamDialog::PaintLottery(QPainter& painter)
{
    const int W = PictureArea().width();
    const int H = height();
    if (!m_columnScaled.isNull())
        painter.drawImage(QRect(W, 0, width() - W, H), m_columnScaled);

    const QRect area(0, 0, W, H);
    if (m_draw.IsRolling() && !m_draw.RollingRect().isNull()) {
        if (m_draw.FitMode() || m_draw.RollingPicture().isNull())
            painter.fillRect(area, QColor::fromRgba(lottery::kDarkRed));
        if (!m_draw.RollingPicture().isNull())
            painter.drawImage(m_draw.RollingRect().topLeft(), m_draw.RollingPicture());
    } else {
        if (!m_areaScaled.isNull())
            painter.drawImage(area, m_areaScaled);
        if (!m_draw.IsRolling() && !m_draw.Composite().isNull())
            painter.drawImage(area, m_draw.Composite());
    }

    if (m_maskSelecting && m_bandStart != m_bandEnd) {
        // This mode inverts what is already painted, so the band shows on dark and light pictures
        // alike. The pen gives the width; its colour plays no part.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.setPen(QPen(Qt::white, 4));
        painter.setBrush(Qt::NoBrush);
        // A drag up or to the left puts the end before the start; normalized() turns that into a
        // proper rectangle.
        painter.drawRect(QRect(m_bandStart, m_bandEnd).normalized());
    }
}

// The tick itself can end the ticking, so the state is asked afterwards. Only the picture area is
// repainted; the column does not change with a tick.
void CParamDialog::OnLotteryTimer()
{
    m_draw.LotteryTimerProc();
    if (!m_draw.IsTicking())
        m_timer.stop();
    update(PictureArea());
}

// Can be called after any action, even one that changed nothing. m_skinnedRolling remembers which
// look the start button has, so its skin file is loaded only when rolling begins or ends.
void CParamDialog::RefreshDrawState()
{
    const bool rolling = m_draw.IsRolling();
    if (rolling != m_skinnedRolling) {
        m_skinnedRolling = rolling;
        Button(1020)->setText(rolling ? QStringLiteral("停止") : QStringLiteral("开始"));
        SkinButton(1020, rolling ? QStringLiteral("stop.jpg") : QStringLiteral("start.jpg"));
    }
    // The test for an active timer matters: start() on a running timer would begin its interval
    // anew and delay the next tick.
    if (m_draw.IsTicking() && !m_timer.isActive())
        m_timer.start();
    else if (!m_draw.IsTicking())
        m_timer.stop();
    UpdateDrawnCountLabel();
    update();
}

void CParamDialog::UpdateDrawnCountLabel()
{
    Label(1070)->setText(QString::number(m_draw.DrawnCount()));
}

void CParamDialog::ToggleDraw()
{
    if (m_draw.IsRolling())
        StopDraw();
    else
        StartDraw();
}

void CParamDialog::StartDraw()
{
    m_draw.StartDraw();
    RefreshDrawState();
}

// Does nothing unless pictures roll and the pool has somebody to draw, so the stop key may be
// pressed at any time.
void CParamDialog::StopDraw()
{
    if (!m_draw.IsRolling() || m_draw.Pool().isEmpty())
        return;
    // A count below 1 would draw until nobody is left: it counts as 1, and the box says so.
    int count = lottery::ParseCount(CountBox()->currentText());
    if (count < 1) {
        count = 1;
        // Raises editTextChanged, but 1 is below the limit in OnDrawCountEdited, so no message
        // appears.
        CountBox()->setEditText(QStringLiteral("1"));
    }
    m_draw.StopDraw(count);
    RefreshDrawState();
}

void CParamDialog::UndoDraw()
{
    m_draw.UndoDraw();
    RefreshDrawState();
}

void CParamDialog::ReturnFromLottery()
{
    accept();
}

// accept() and reject() both come through here, so the return button, Enter and Esc share this
// ending. The draw is cancelled before the refresh, which then finds nothing ticking and stops the
// timer.
void CParamDialog::done(int result)
{
    // The ticks end with the window; a draw left running draws nobody.
    m_draw.CancelDraw();
    RefreshDrawState();
    QDialog::done(result);
}

void CParamDialog::ShowLevelOn3DWall()
{
    ShowPictureBy3D(m_draw.GetCurrentPrizeFolder(), 0);
}

// The label takes its text from the list that filled the box; an index of -1 gives an empty text.
// SetLevel precedes the refresh because the count label is read from m_draw.
void CParamDialog::OnLevelChanged(int index)
{
    Label(1045)->setText(m_draw.LevelNameList().value(index));
    m_draw.SetLevel(index);
    RefreshDrawState();
}

// Runs at each change of the text, typed or chosen: 49 passes, while 50 brings the message as soon
// as its last digit is typed.
void CParamDialog::OnDrawCountEdited(const QString& text)
{
    if (lottery::ParseCount(text) < 50)
        return;
    platform::MsgBox box;
    box.owner = this;
    box.text = QStringLiteral("同时中奖人数不得多于49\n如果需要多人,可以分多次抽取");
    box.caption = QStringLiteral("信息提示");
    box.icon = platform::MsgIcon::Warning;
    box.buttons = platform::MsgButtons::Ok;
    platform::messageBox(box);
    // Enters this slot again with 1, which returns at the first test.
    CountBox()->setEditText(QStringLiteral("1"));
}

// The control setting is read at each key press, so a changed setting works from the next key on.
// A key with an action counts as taken even if the action does nothing, such as Stop without a
// running draw.
bool CParamDialog::HandleLotteryKey(int qtKey)
{
    const CIni ini(settings::kConfigFile);
    using lottery::KeyAction;
    switch (lottery::KeyActionFor(
        ini.GetIValue(settings::section::kConfig, settings::key::kControl), qtKey)) {
    case KeyAction::Pass:
        return false;
    case KeyAction::Swallow:
        break;
    case KeyAction::Start:
        StartDraw();
        break;
    case KeyAction::Stop:
        StopDraw();
        break;
    case KeyAction::Toggle:
        ToggleDraw();
        break;
    case KeyAction::ShowWall:
        ShowLevelOn3DWall();
        break;
    case KeyAction::Return:
        ReturnFromLottery();
        break;
    case KeyAction::Close:
        // Both ways end in done(); only the result code that DoModal returns differs.
        qtKey == Qt::Key_Escape ? reject() : accept();
        break;
    }
    return true;
}

// The filter sees the events of the whole application. The window() test leaves alone the keys of
// message boxes, the menu and an open combo list, which are windows of their own; a watched object
// that is no widget fails the cast.
bool CParamDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are the window's before any control sees them. A key the window takes goes no
    // further; one it leaves may pass here again on its way up to a parent and is left again.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == this &&
            HandleLotteryKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CParamDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Selecting the mask wins over moving the window. Both band points start equal, so nothing is
    // drawn until the mouse moves.
    const QPoint p = event->position().toPoint();
    if (m_maskSelecting) {
        // A press that chooses the mask draws the band and leaves the window where it is.
        m_bandStart = m_bandEnd = p;
    } else if (m_dragToMove) {
        if (!windowHandle() || !windowHandle()->startSystemMove()) {
            m_manualMove = true;
            // Used where the window system does not take over the move. The offset is the
            // pointer's distance from the window's corner: pressed at (300, 200) with the window
            // at (0, 0), a pointer at (310, 205) moves the window to (10, 5).
            m_moveOffset = event->globalPosition().toPoint() - pos();
        }
    }
    QDialog::mousePressEvent(event);
}

void CParamDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        if (m_maskSelecting)
            TrackMaskRubberBand(event->position().toPoint());
        else if (m_manualMove)
            move(event->globalPosition().toPoint() - m_moveOffset);
    }
    QDialog::mouseMoveEvent(event);
}

void CParamDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_manualMove = false;
        if (m_maskSelecting)
            ConfirmMaskZone(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        ShowLotteryMenu(event->position().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

void CParamDialog::TrackMaskRubberBand(QPoint point)
{
    m_bandEnd = point;
    update();
}

// Ends a drag by asking. Yes stores the band, No stores a default MaskZone, and both write the
// file and end the selection. Cancel only clears the band: m_maskSelecting stays set, so the next
// drag chooses again.
void CParamDialog::ConfirmMaskZone(QPoint point)
{
    using namespace settings;
    const QRect area = PictureArea();
    // x + width is the edge just past the last column; QRect::right() would be one less.
    const double areaRight = area.x() + area.width();
    const double clientBottom = height();

    platform::MsgBox box;
    box.owner = this;
    box.text =
        QStringLiteral("是：保存屏蔽区域\n否:取消,恢复到初始状态,并继续抽奖\n取消:重新选择区域");
    box.caption = QStringLiteral("红色区域为保存区域?");
    box.buttons = platform::MsgButtons::YesNoCancel;
    const platform::MsgAnswer answer = platform::messageBox(box);

    if (answer == platform::MsgAnswer::Cancel) {
        m_bandStart = m_bandEnd = QPoint();
    } else {
        m_maskSelecting = false;
        lottery::MaskZone mask;
        if (answer == platform::MsgAnswer::Yes && areaRight > 0 && clientBottom > 0) {
            // Clamped: a band dragged over the column would reach into the next cell.
            const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
            // Horizontal values are fractions of the picture area's right edge, vertical ones of
            // the window height. With the edge at 1600, a band from 400 to 1200 gives 0.25 and
            // 0.75.
            mask.left = unit(m_bandStart.x() / areaRight);
            mask.right = unit(point.x() / areaRight);
            mask.top = unit(m_bandStart.y() / clientBottom);
            mask.bottom = unit(point.y() / clientBottom);
            // The band may have been dragged backwards; the stored zone keeps left <= right and
            // top <= bottom.
            if (mask.left > mask.right)
                std::swap(mask.left, mask.right);
            if (mask.bottom < mask.top)
                std::swap(mask.top, mask.bottom);
        }
        m_draw.SetMaskZone(mask);
        CIni ini(kConfigFile);
        // int() cuts the fraction off: a third of the width is stored as 33 and comes back as 0.33
        // at the next start, while m_draw keeps the exact value until then.
        ini.WriteValue(section::kMaskZone, key::kLeft, int(mask.left * 100));
        ini.WriteValue(section::kMaskZone, key::kRight, int(mask.right * 100));
        ini.WriteValue(section::kMaskZone, key::kTop, int(mask.top * 100));
        ini.WriteValue(section::kMaskZone, key::kBottom, int(mask.bottom * 100));
    }
    update(area);
}

// Each action carries its command id as data, so the choice does not depend on the translated
// text. The caller owns the menu and may delete it before the window, its parent.
std::unique_ptr<QMenu> CParamDialog::BuildLotteryMenu()
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("抽奖菜单"), this);
    const auto add = [&](int id, int textId) {
        QAction* action = menu->addAction(GetLanStr(textId));
        action->setData(id);
        return action;
    };
    add(lottery::kMenuSelectMask, 111);
    QAction* zone = add(lottery::kMenuOperationZone, 112);
    zone->setCheckable(true);
    zone->setChecked(m_operationZoneShown);
    add(lottery::kMenuClearWinners, 115);
    return menu;
}

void CParamDialog::ShowLotteryMenu(QPoint point)
{
    const std::unique_ptr<QMenu> menu = BuildLotteryMenu();
    // exec() gives null when the menu is dismissed. The chosen action belongs to the menu, so it
    // is read while the menu still lives.
    if (QAction* chosen = menu->exec(mapToGlobal(point)))
        OnMenuCommand(chosen->data().toInt());
}

void CParamDialog::OnMenuCommand(int id)
{
    switch (id) {
    case lottery::kMenuSelectMask:
        BeginMaskSelection();
        break;
    case lottery::kMenuOperationZone:
        ToggleOperationZone();
        break;
    case lottery::kMenuClearWinners:
        ClearWinners();
        break;
    default:
        break;
    }
}

// Control 1017 is not in the list: the picture area keeps its width and the column's background is
// still painted.
void CParamDialog::ToggleOperationZone()
{
    m_operationZoneShown = !m_operationZoneShown;
    for (int id : kOperationZone)
        Control(id)->setVisible(m_operationZoneShown);
}

void CParamDialog::ClearWinners()
{
    if (m_draw.ClearWinners())
        RefreshDrawState();
}

// `app` must not be null. The pool is loaded before DoModal because OnInitDialog already loads
// winners and sets the level on the same m_draw.
int OpenLottery(CTessalyApp* app, QWidget* parent)
{
    CParamDialog dlg(app->StorageRoot(), parent);
    dlg.LoadLotteryPool(storage::subFolder(app->GetDayFolder(), storage::kWithTemplate));
    return dlg.DoModal();
}
