// The signing window driven by its keys, remote commands, watchdog, menu and command buttons:
// real key and mouse events on the window (offscreen), and what each left behind.
#include "CIni.h"
#include "CMyPen.h"
#include "CMySliderControl.h"
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "PictureChecks.h"
#include "Process.h"
#include "SeatGuide.h"
#include "Settings.h"
#include "SigningTestFixture.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using testsupport::readFile;
using testsupport::waitFor;

namespace {

struct CommandsFixture : SigningFixture {
    void TearDown() override
    {
        halvex::DisplayLauncher::instance().stop();
        testsupport::endProgramsFrom(
            suite.path(),
            {QStringLiteral("Sorvane"), QStringLiteral("Dunmere"), QStringLiteral("Lumbrix")});
        if (QDialog* guide = SearchDlg()) {
            guide->close();
            delete guide;
        }
        SigningFixture::TearDown();
    }
    std::unique_ptr<CTessalyDlg> openShown(const QByteArray& settings = "")
    {
        config(settings);
        auto dlg = open();
        dlg->show();
        return dlg;
    }
    static void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }
    // After a save the next photo waits for the save animation to end.
    static bool live(CTessalyDlg& dlg)
    {
        return waitFor([&] { return !dlg.m_overlay->isHidden(); }, 15000);
    }
    static void stroke(CTessalyDlg& dlg, int y)
    {
        const QRect zone = dlg.m_saveZone;
        QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(zone.left() + 100, y));
        for (int x = zone.left() + 120; x <= zone.left() + 300; x += 20)
            QTest::mouseMove(&dlg, QPoint(x, y));
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(zone.left() + 300, y));
    }
    // A stand-in program in the suite folder; it logs to received.log there.
    void install(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(name)));
    }
    QString received() const
    {
        return QString::fromUtf8(readFile(suite.filePath(QStringLiteral("received.log"))));
    }
};

// What the menu showed when it opened, and the command chosen in it.
struct MenuSeen {
    int opened = 0;
    QPoint at;
    QStringList texts;
    QList<int> commands;
    QList<int> checked;
    QList<int> disabled;
};

void runMenus(CChildDialog* overlay, MenuSeen& seen, const int* choose)
{
    overlay->m_menuRunner = [&seen, choose](QMenu& menu, QPoint at) {
        ++seen.opened;
        seen.at = at;
        seen.texts.clear();
        seen.commands.clear();
        seen.checked.clear();
        seen.disabled.clear();
        int chosen = 0;
        for (const QAction* a : menu.actions()) {
            const int id = a->data().toInt();
            if (id == *choose && a->isEnabled())
                chosen = id;
            seen.texts << a->text();
            seen.commands << id;
            if (a->isChecked())
                seen.checked << id;
            if (!a->isEnabled())
                seen.disabled << id;
        }
        return chosen;
    };
}

} // namespace

TEST_F(CommandsFixture, KeysOfBothKeyboardsActAndNeverCloseTheWindow)
{
    auto dlg = openShown();
    QSignalSpy ended(dlg.get(), &QDialog::finished);
    QWidget* w = dlg.get();

    // Plain keys: Space takes the photo, Backspace clears the writing, Space saves.
    at(9, 0, 5);
    key(w, Qt::Key_Space);
    ASSERT_TRUE(dlg->m_photoFrozen);
    stroke(*dlg, dlg->m_saveZone.center().y());
    ASSERT_FALSE(dlg->m_strokes.empty());
    key(w, Qt::Key_Backspace);
    EXPECT_TRUE(dlg->m_strokes.empty());
    stroke(*dlg, dlg->m_saveZone.center().y());
    at(9, 0, 6);
    key(w, Qt::Key_Space);
    EXPECT_EQ(dlg->m_signerCount, 1);
    EXPECT_FALSE(dlg->m_photoFrozen);
    // Esc drops a frozen photo; Enter and Esc never end the window.
    ASSERT_TRUE(live(*dlg));
    at(9, 0, 8);
    key(w, Qt::Key_Space);
    ASSERT_TRUE(dlg->m_photoFrozen);
    key(w, Qt::Key_Return);
    EXPECT_TRUE(dlg->m_photoFrozen);
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(dlg->m_photoFrozen);
    key(w, Qt::Key_Escape);
    key(w, Qt::Key_Enter);

    // [config] control is read at every key: another program switches to the remote.
    config("[config]\ncontrol=1\n");
    at(9, 0, 10);
    key(w, Qt::Key_G);
    ASSERT_TRUE(dlg->m_photoFrozen);
    stroke(*dlg, dlg->m_saveZone.center().y());
    key(w, Qt::Key_H);
    EXPECT_TRUE(dlg->m_strokes.empty());
    stroke(*dlg, dlg->m_saveZone.center().y() + 40);
    // A stray Enter or Esc of the remote keeps the photo and the window.
    key(w, Qt::Key_Escape);
    key(w, Qt::Key_Return);
    key(w, Qt::Key_Space);
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_FALSE(dlg->m_strokes.empty());
    at(9, 0, 11);
    key(w, Qt::Key_J);
    EXPECT_EQ(dlg->m_signerCount, 2);
    ASSERT_TRUE(live(*dlg));
    at(9, 0, 13);
    key(w, Qt::Key_G);
    ASSERT_TRUE(dlg->m_photoFrozen);
    key(w, Qt::Key_G);
    EXPECT_FALSE(dlg->m_photoFrozen);
    key(w, Qt::Key_B);
    EXPECT_EQ(dlg->m_penType, pens::kHighlighter);
    key(w, Qt::Key_A);
    EXPECT_EQ(dlg->m_penType, pens::kPencil);
    // Z is the return button: it asks first.
    boxes->answers = {platform::MsgAnswer::No};
    key(w, Qt::Key_Z);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(40));

    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(CommandsFixture, SeatGuideAndMailDialogHoldTheKeysBack)
{
    auto dlg = openShown();
    QWidget* w = dlg.get();
    at(9, 0, 5);
    dlg->TakePhoto();
    ASSERT_TRUE(dlg->m_photoFrozen);

    // The seat guide is open: Esc is taken but drops nothing, Space does not save.
    key(w, Qt::Key_End); // plain mode: no seat guide from End
    EXPECT_EQ(SearchDlg(), nullptr);
    config("[config]\ncontrol=1\n");
    key(w, Qt::Key_End);
    ASSERT_NE(SearchDlg(), nullptr);
    EXPECT_TRUE(SearchDlg()->isVisible());
    EXPECT_EQ(SearchDlg()->windowTitle(), QStringLiteral("引位"));
    key(w, Qt::Key_G);
    EXPECT_TRUE(dlg->m_photoFrozen);
    config("[config]\ncontrol=0\n");
    key(w, Qt::Key_Escape);
    at(9, 0, 7);
    key(w, Qt::Key_Space);
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->m_signerCount, 0);
    // F8 still acts.
    key(w, Qt::Key_F8);
    EXPECT_EQ(dlg->m_signOnly, 1);
    key(w, Qt::Key_F8);
    EXPECT_EQ(dlg->m_signOnly, 0);
    SearchDlg()->close();
    QTest::qWait(400); // the sign-only wait passes without a photo

    // The mail dialog is open: no key does anything.
    QWidget mail;
    mail.setWindowTitle(GetLanStr(87));
    mail.show();
    key(w, Qt::Key_Escape);
    key(w, Qt::Key_Space);
    key(w, Qt::Key_F8);
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->m_signerCount, 0);
    EXPECT_EQ(dlg->m_signOnly, 0);
    mail.hide();
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(CommandsFixture, FrameKeysActOnceAndPassTheRestToTheWindow)
{
    auto dlg = openShown();
    CChildDialog* frame = dlg->m_overlay;
    // Space on the frame is the photo button (with its short wait).
    at(9, 0, 5);
    key(frame, Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return dlg->m_photoFrozen; }));
    // A key both tables know acts once: sign-only is on, not toggled back by the window.
    key(frame, Qt::Key_F8);
    EXPECT_EQ(dlg->m_signOnly, 1);
    key(frame, Qt::Key_F8);
    EXPECT_EQ(dlg->m_signOnly, 0);
    // A key the frame does not know goes on to the window's table.
    stroke(*dlg, dlg->m_saveZone.center().y());
    ASSERT_FALSE(dlg->m_strokes.empty());
    key(frame, Qt::Key_Backspace);
    EXPECT_TRUE(dlg->m_strokes.empty());
    // Enter and Esc do nothing on the frame; the photo stays.
    key(frame, Qt::Key_Escape);
    key(frame, Qt::Key_Return);
    EXPECT_TRUE(dlg->m_photoFrozen);
    // Remote G on the frame saves a frozen photo.
    config("[config]\ncontrol=1\n");
    at(9, 0, 7);
    key(frame, Qt::Key_G);
    EXPECT_EQ(dlg->m_signerCount, 1);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(CommandsFixture, RemoteCommandCodes)
{
    auto dlg = openShown("[config]\nDefaultPenWidth=3\n");
    at(9, 0, 5);
    EXPECT_EQ(dlg->OnRemoteCommand(3), 0);
    ASSERT_TRUE(dlg->m_photoFrozen);
    stroke(*dlg, dlg->m_saveZone.center().y());
    dlg->OnRemoteCommand(2);
    EXPECT_TRUE(dlg->m_strokes.empty());
    dlg->OnRemoteCommand(1);
    EXPECT_FALSE(dlg->m_photoFrozen);
    for (int code : {4, 5, 15, 20, 23, 25, 26})
        dlg->OnRemoteCommand(code);
    EXPECT_TRUE(boxes->shown.isEmpty());

    // Pen width: one step a code, never below 1, and the slider stays where it is.
    dlg->OnRemoteCommand(6);
    EXPECT_EQ(dlg->m_penWidth, 4);
    for (int i = 0; i < 6; ++i)
        dlg->OnRemoteCommand(7);
    EXPECT_EQ(dlg->m_penWidth, 1);
    EXPECT_EQ(dlg->m_penSlider->value(), 3);
    // The brush is told at once.
    dlg->SelectBrush();
    const int brush = dlg->m_penWidth;
    dlg->OnRemoteCommand(6);
    EXPECT_EQ(dlg->m_penWidth, brush + 1);
    EXPECT_EQ(dlg->m_pen.Width(), pens::DrawnWidth(pens::kBrush, brush + 1));

    // Colours, and the brush takes them too.
    const std::pair<int, QColor> colours[] = {{11, QColor(255, 0, 0)},
                                              {12, QColor(3, 46, 138)},
                                              {13, QColor(228, 215, 5)},
                                              {14, QColor(255, 255, 255)}};
    for (const auto& [code, colour] : colours) {
        dlg->OnRemoteCommand(code);
        EXPECT_EQ(dlg->m_penColor, colour) << code;
        EXPECT_EQ(dlg->m_pen.Color(), colour) << code;
    }
    dlg->OnRemoteCommand(24);
    EXPECT_EQ(dlg->m_penType, pens::kHighlighter);

    // 8 and 27 save a frozen photo.
    for (int code : {8, 27}) {
        ASSERT_TRUE(live(*dlg));
        at(9, 1, code);
        dlg->OnRemoteCommand(3);
        at(9, 2, code);
        dlg->OnRemoteCommand(code);
    }
    EXPECT_EQ(dlg->m_signerCount, 2);

    // Everything else is answered in a box and changes nothing.
    for (qint64 code : {qint64(9), qint64(10), qint64(0), qint64(28), qint64(-1)})
        dlg->OnRemoteCommand(code);
    ASSERT_EQ(boxes->shown.size(), 5);
    for (const platform::MsgBox& b : boxes->shown) {
        EXPECT_EQ(b.text, QStringLiteral("未响应此消息"));
        EXPECT_EQ(b.caption, QStringLiteral("Tessaly"));
    }
    EXPECT_FALSE(dlg->m_photoFrozen);
}

namespace {
// A box that stays open while more codes arrive, as the real one does.
class ReenteringBoxes final : public platform::MessageBoxService {
public:
    std::function<void()> whileOpen;
    int shown = 0;
    platform::MsgAnswer show(const platform::MsgBox&) override
    {
        ++shown;
        if (whileOpen)
            whileOpen();
        return platform::MsgAnswer::Ok;
    }
};
} // namespace

TEST_F(CommandsFixture, UnknownCodesWhileTheirBoxIsOpenAddNone)
{
    auto dlg = openShown();
    auto service = std::make_unique<ReenteringBoxes>();
    ReenteringBoxes* reentering = service.get();
    platform::seams().messageBoxes = std::move(service);
    reentering->whileOpen = [&] {
        for (int code : {9, 28, 10})
            dlg->OnRemoteCommand(code);
    };
    dlg->OnRemoteCommand(9);
    EXPECT_EQ(reentering->shown, 1);
    dlg->OnRemoteCommand(28);
    EXPECT_EQ(reentering->shown, 2);
}

TEST_F(CommandsFixture, IdleWatchdog)
{
    // ScreenProtect 0: neither the opening nor pen-downs nor saves start it.
    auto off = openShown();
    EXPECT_FALSE(off->IsTimerRunning(CTessalyDlg::kTimerIdle));
    at(9, 0, 5);
    off->TakePhoto();
    stroke(*off, off->m_saveZone.center().y());
    at(9, 0, 6);
    off->SaveSignedPhoto();
    EXPECT_FALSE(off->IsTimerRunning(CTessalyDlg::kTimerIdle));
    // The setting is read at each call: switched on in the file, the next pen-down starts it.
    config("[config]\nScreenProtect=1\n");
    stroke(*off, off->m_saveZone.center().y());
    EXPECT_TRUE(off->IsTimerRunning(CTessalyDlg::kTimerIdle));
    off.reset();

    auto dlg = openShown("[config]\nScreenProtect=1\n");
    ASSERT_TRUE(dlg->IsTimerRunning(CTessalyDlg::kTimerIdle));
    QTest::qWait(300);
    const int before = dlg->TimerRemainingMs(CTessalyDlg::kTimerIdle);
    EXPECT_LE(before, CTessalyDlg::kIdleTimerMs - 250);
    // A pen-down, a click on the frame and a save each start the minute again.
    const auto restarted = [&] { return dlg->TimerRemainingMs(CTessalyDlg::kTimerIdle) > before; };
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, dlg->m_saveZone.center());
    EXPECT_TRUE(restarted()) << "pen-down";
    QTest::qWait(300);
    emit dlg->m_overlay->framePressed();
    EXPECT_TRUE(restarted()) << "frame";
    QTest::qWait(300);
    at(9, 0, 8);
    dlg->SaveSignedPhoto();
    EXPECT_TRUE(restarted()) << "save";
    // Switched off later, the running watchdog goes on.
    config("[config]\nScreenProtect=0\n");
    stroke(*dlg, dlg->m_saveZone.center().y());
    EXPECT_TRUE(dlg->IsTimerRunning(CTessalyDlg::kTimerIdle));
}

TEST_F(CommandsFixture, WatchdogStartsTheDisplayProgramThenBringsItForward)
{
    install(QStringLiteral("Sorvane"));
    auto dlg = openShown("[config]\nScreenProtect=1\n[version]\ndisplaytype=1\n");
    dlg->m_idleTimerMs = 300;
    dlg->RestartIdleTimer();
    // Not running: started on today's pictures.
    ASSERT_TRUE(waitFor([&] { return received().contains(QStringLiteral("started")); }, 15000))
        << received().toStdString();
    EXPECT_TRUE(waitFor([&] { return received().contains(QStringLiteral("WithTemplate")); }));
    // Running: asked to come forward at every period, never started again.
    EXPECT_TRUE(waitFor([&] { return received().count(QStringLiteral("activate")) >= 2; }, 15000))
        << received().toStdString();
    EXPECT_EQ(received().count(QStringLiteral("started")), 1);
}

TEST_F(CommandsFixture, RightClickMenuStatesAndCommands)
{
    auto dlg = openShown();
    CChildDialog* frame = dlg->m_overlay;
    MenuSeen seen;
    int choose = 0;
    runMenus(frame, seen, &choose);

    // The window's right button: the fifteen items with their texts and states.
    QTest::mouseClick(dlg.get(), Qt::RightButton, {}, dlg->m_saveZone.center());
    ASSERT_EQ(seen.opened, 1);
    EXPECT_EQ(seen.at, frame->mapToGlobal(dlg->m_saveZone.center() - frame->pos()));
    const QList<int> order = {32778, 32782, 32792, 32790, 32780, 32784, 32796, 32798,
                              32800, 32805, 32803, 32809, 32811, 32810, 32812};
    const QList<int> textIds = {45, 46, 47, 48, 49, 50, 79, 97, 102, 125, 108, 117, 123, 124, 126};
    EXPECT_EQ(seen.commands, order);
    ASSERT_EQ(seen.texts.size(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_FALSE(seen.texts[i].isEmpty());
        EXPECT_EQ(seen.texts[i], GetLanStr(textIds[i]));
    }
    EXPECT_EQ(seen.checked, (QList<int>{32792, 32812}));
    EXPECT_EQ(seen.disabled, (QList<int>{32800})) << "the save zone is chosen without the frame";
    // Without the frame, but on the live picture, where no band can be drawn.
    dlg->ToggleFrame();
    choose = 32800;
    QTest::mouseClick(dlg.get(), Qt::RightButton, {}, dlg->m_saveZone.center());
    ASSERT_EQ(seen.opened, 2);
    EXPECT_EQ(seen.disabled, (QList<int>{32800}));
    EXPECT_FALSE(dlg->m_zoneSelecting);
    dlg->ToggleFrame();

    // Key R opens it at (200, 200) of the frame; with a photo frozen the frame is hidden and
    // the save-zone choice becomes available.
    at(9, 0, 5);
    dlg->TakePhoto();
    QTest::keyClick(dlg.get(), Qt::Key_R);
    ASSERT_EQ(seen.opened, 3);
    EXPECT_EQ(seen.at, frame->mapToGlobal(QPoint(200, 200)));
    EXPECT_TRUE(seen.disabled.isEmpty());
    EXPECT_EQ(dlg->m_zoneSelecting, 1);
    choose = 0;
    dlg->ResetCapture();

    // Each command through the menu, and what the next opening shows.
    struct Case {
        int command;
        QString box; // the box it shows (empty: none)
        bool checkedAfter;
        std::function<bool()> effect;
    };
    CIni ini(settings::kConfigFile);
    const auto file = [&](const QString& section, const QString& key) {
        return ini.GetIValue(section, key);
    };
    using namespace settings;
    boxes->answers = {platform::MsgAnswer::Yes};
    const Case cases[] = {
        {32792, {}, false, [&] { return dlg->m_stampTime == 0; }},
        {32782, GetLanStr(58), true, [&] { return frame->m_allowDblClkSave == 1; }},
        {32782, {}, false, [&] { return frame->m_allowDblClkSave == 0; }},
        {32784, GetLanStr(54), false, [] { return true; }},
        {32790, {}, false, [] { return g_templateAreaShown == 0; }},
        {32790, {}, false, [] { return g_templateAreaShown == 1; }},
        {32805, {}, true, [&] { return app->m_autoShow3DFolder == 0; }},
        {32803, GetLanStr(109), true, [&] { return dlg->m_delayPhoto == 1; }},
        {32809, GetLanStr(119) + GetLanStr(118), true,
         [&] { return file(section::kAdditional, key::kEnableFtp) == 1 && !g_ftpEnabled; }},
        {32809, GetLanStr(120) + GetLanStr(118), false,
         [&] { return file(section::kAdditional, key::kEnableFtp) == 0; }},
        {32811, GetLanStr(121) + GetLanStr(118), true,
         [&] { return file(section::kConfig, key::kShowStart) == 1; }},
        // The open window keeps its mode; the file and the mark hold the next start's.
        {32810, QStringLiteral("重启软件生效"), true,
         [&] { return file(section::kConfig, key::kLastPhoto) == 1 && dlg->m_lastPhotoMode == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        boxes->shown.clear();
        choose = c.command;
        frame->ShowPopupMenu(QPoint(10, 10));
        choose = 0;
        EXPECT_TRUE(c.effect());
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes->shown.isEmpty());
        } else {
            ASSERT_EQ(boxes->shown.size(), 1);
            EXPECT_EQ(boxes->shown[0].text, c.box);
        }
        frame->ShowPopupMenu(QPoint(10, 10));
        EXPECT_EQ(seen.checked.contains(c.command), c.checkedAfter);
    }
    boxes->shown.clear();
    choose = 32811;
    frame->ShowPopupMenu(QPoint(10, 10));
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    choose = 32810;
    frame->ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ(boxes->shown.last().caption, QStringLiteral("Tessaly"));
    EXPECT_EQ(file(section::kConfig, key::kLastPhoto), 0);
    EXPECT_EQ(dlg->m_lastPhotoMode, 0);
}

TEST_F(CommandsFixture, MenuSwitchedOffComesBackOnlyThroughTheFile)
{
    auto dlg = openShown();
    CChildDialog* frame = dlg->m_overlay;
    MenuSeen seen;
    int choose = 32812;
    runMenus(frame, seen, &choose);
    frame->ShowPopupMenu(QPoint(10, 10));
    ASSERT_EQ(seen.opened, 1);
    EXPECT_EQ(CIni(settings::kConfigFile)
                  .GetIValue(settings::section::kConfig, settings::key::kMaskPopMenu),
              1);
    choose = 0;
    // Neither the frame, the window's right button nor key R shows it now.
    frame->ShowPopupMenu(QPoint(10, 10));
    QTest::mouseClick(dlg.get(), Qt::RightButton, {}, dlg->m_saveZone.center());
    QTest::keyClick(dlg.get(), Qt::Key_R);
    EXPECT_EQ(seen.opened, 1);

    // Another program puts 0 back in the file: the menu is there at the next click, and
    // put 1 there again, it is gone.
    const auto write = [&](const char* value) {
        QProcess peer;
        peer.start(QStringLiteral(PLATFORM_PEER),
                   {QStringLiteral("ini-write"), suite.filePath(QStringLiteral("Bin/config.ini")),
                    QStringLiteral("config"), QStringLiteral("MaskPopMenu"),
                    QString::fromLatin1(value)});
        ASSERT_TRUE(peer.waitForFinished(10000));
    };
    write("0");
    QTest::mouseClick(dlg.get(), Qt::RightButton, {}, dlg->m_saveZone.center());
    EXPECT_EQ(seen.opened, 2);
    write("1");
    QTest::keyClick(dlg.get(), Qt::Key_R);
    EXPECT_EQ(seen.opened, 2);
}

TEST_F(CommandsFixture, FrameToggleAndHelpPictureOnScreen)
{
    auto dlg = openShown();
    ASSERT_TRUE(waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
    const TemplateEntry hole = dlg->m_templates.front();
    const QRect holeRect(hole.left, hole.top, hole.right - hole.left, hole.bottom - hole.top);
    ASSERT_EQ(dlg->m_camera->viewRect(), holeRect);
    // Share of the frame's opaque pixels (sampled) that the window shows as the frame.
    const QImage layer = dlg->m_overlay->Layer();
    const auto frameShown = [&] {
        const QImage shot =
            dlg->grab(dlg->m_pictureRect).toImage().convertToFormat(QImage::Format_RGB32);
        int opaque = 0;
        int same = 0;
        for (int y = 0; y < layer.height(); y += 9) {
            for (int x = 0; x < layer.width(); x += 9) {
                const QRgb f = layer.pixel(x, y);
                if (qAlpha(f) < 255)
                    continue;
                ++opaque;
                same += testsupport::channelDistance(shot.pixel(x, y), f) <= 24;
            }
        }
        return opaque ? double(same) / opaque : 0.0;
    };
    EXPECT_GE(frameShown(), 0.9);

    // Hidden frame: the camera fills the picture area, nothing of the frame shows.
    dlg->ToggleFrame();
    EXPECT_TRUE(dlg->m_overlay->isHidden());
    EXPECT_EQ(dlg->m_camera->viewRect(), QRect(QPoint(0, 0), dlg->m_pictureRect.size()));
    EXPECT_TRUE(waitFor([&] { return frameShown() < 0.3; }));
    // Shown again: the camera goes back into the hole.
    dlg->ToggleFrame();
    EXPECT_FALSE(dlg->m_overlay->isHidden());
    EXPECT_EQ(dlg->m_camera->viewRect(), holeRect);
    EXPECT_GE(frameShown(), 0.9);
    // A frozen photo keeps its frame.
    at(9, 0, 5);
    dlg->TakePhoto();
    dlg->ToggleFrame();
    EXPECT_EQ(dlg->m_frameVisible, 1);
    dlg->ResetCapture();

    // The help picture covers the save zone in place of the frame until a pen-down there.
    ASSERT_FALSE(dlg->m_helpImage.isNull());
    dlg->ShowHelpPicture();
    EXPECT_TRUE(dlg->m_helpShown);
    EXPECT_TRUE(dlg->m_overlay->isHidden());
    const QImage help = dlg->m_helpImage.scaled(dlg->m_saveZone.size(), Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
    const QImage seen = dlg->grab(dlg->m_saveZone).toImage().convertToFormat(QImage::Format_RGB32);
    int same = 0;
    int total = 0;
    for (int y = 10; y < help.height() - 10; y += 37) {
        for (int x = 10; x < help.width() - 10; x += 37) {
            ++total;
            same += testsupport::channelDistance(seen.pixel(x, y), help.pixel(x, y)) <= 24;
        }
    }
    EXPECT_GE(double(same) / total, 0.9);
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, dlg->m_saveZone.center());
    EXPECT_FALSE(dlg->m_helpShown);
    EXPECT_FALSE(dlg->m_overlay->isHidden());
    EXPECT_FALSE(dlg->m_photoFrozen) << "the press only removed the help picture";
}

TEST_F(CommandsFixture, AlbumWallByDisplayTypeAndTheMessageBoardOnce)
{
    install(QStringLiteral("Sorvane"));
    install(QStringLiteral("Dunmere"));
    auto dlg = openShown("[version]\ndisplaytype=1\n");
    QTest::mouseClick(dlg->Button(1067), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return platform::isProcessRunning(QStringLiteral("Sorvane")); }));
    EXPECT_TRUE(waitFor([&] { return received().contains(QStringLiteral("WithTemplate")); }));
    EXPECT_FALSE(platform::isProcessRunning(QStringLiteral("Dunmere")));
    config("[version]\ndisplaytype=5\n");
    QTest::mouseClick(dlg->Button(1067), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return platform::isProcessRunning(QStringLiteral("Dunmere")); }));

    // The message board: nothing without it; started once however often it is pressed.
    QTest::mouseClick(dlg->Button(1073), Qt::LeftButton);
    EXPECT_TRUE(platform::findProcesses(QStringLiteral("Lumbrix")).isEmpty());
    install(QStringLiteral("Lumbrix"));
    QElapsedTimer starting;
    starting.start();
    QTest::mouseClick(dlg->Button(1073), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return platform::isProcessRunning(QStringLiteral("Lumbrix")); }));
    const qint64 startMs = starting.elapsed();
    QTest::mouseClick(dlg->Button(1073), Qt::LeftButton);
    EXPECT_FALSE(
        waitFor([] { return platform::findProcesses(QStringLiteral("Lumbrix")).size() > 1; },
                testsupport::watchMs(startMs, 300)));
    EXPECT_EQ(platform::findProcesses(QStringLiteral("Lumbrix")).size(), 1);
    EXPECT_EQ(boxes->shown.size(), 0);
}

TEST_F(CommandsFixture, ASettingThatCannotBeWrittenIsNotReportedAsChanged)
{
    auto dlg = openShown();
    // The settings file cannot be replaced: a folder stands in its place.
    const QString file = suite.filePath(QStringLiteral("Bin/config.ini"));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    dlg->ToggleFtpUpload();
    dlg->ToggleLastPhotoMode();
    ASSERT_EQ(boxes->shown.size(), 2);
    for (const platform::MsgBox& b : boxes->shown) {
        EXPECT_FALSE(b.text.contains(GetLanStr(118)));
        EXPECT_FALSE(b.text.contains(QStringLiteral("重启软件生效")));
        EXPECT_TRUE(b.text.contains(QStringLiteral("未能保存")));
    }
}
