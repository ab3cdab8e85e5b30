// The lottery window, offscreen: opening, keys by [config] control, the count box, the mask
// zone, dragging, the menu and the operation zone.
#include "CParamDialog.h"
#include "CTessalyApp.h"
#include "Ini.h"
#include "LotteryTestFixture.h"
#include "ScreenGrab.h"
#include "Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

using testsupport::readFile;

namespace {

// Runs the lottery dialog inside the test process, on the fixture's temporary folders, and checks
// it from several sides: its draw state, labels, prize files, recorded message boxes and grabbed
// pixels. Each test starts with six pictures of one colour each in today's pool. Settings go in
// through config.ini: layout, frame and a stored mask are set up before open(), while the control
// setting is changed between key presses. Input is sent straight to the dialog, so its effect can
// be checked on the next line; only the rolling picture has to be waited for.
struct LotteryWindow : LotteryFixture {
    void SetUp() override
    {
        // The base creates the pool folder and the recorders; picture() writes into that pool.
        LotteryFixture::SetUp();
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
        for (int i = 0; i < 6; ++i)
            picture(QStringLiteral("9-0-%1.jpg").arg(i), colours[i]);
    }
    // Stands in for a modal run: the pool is loaded first, then OnInitDialog is called by hand,
    // and show() returns at once so the test keeps control. The caller owns the dialog. Write the
    // config before this call if the layout depends on it.
    std::unique_ptr<CParamDialog> open()
    {
        auto dlg = std::make_unique<CParamDialog>(root);
        dlg->LoadLotteryPool(pool);
        dlg->OnInitDialog();
        dlg->show();
        return dlg;
    }
    // A left drag in window coordinates as the window stood at the press (the pointer's
    // screen positions do not follow a window that moves).
    static void drag(QWidget* w, QPoint from, QPoint to)
    {
        // Taken once at the press; every later point is counted from here, even after the window
        // has moved.
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                              Qt::MouseButtons held) {
            const QPoint global = origin + at;
            // The local position is worked out anew for each event. When a drag from (200,500) to
            // (230,520) reaches its middle, (215,510), and the window has followed by (15,10), the
            // next local positions are counted from the moved window while the global ones stay on
            // the pointer's path.
            QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held,
                          Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move event carries no button of its own, only the held ones. The stop halfway gives
        // the dialog two moves, so errors that add up from move to move would show.
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // At the release the left button is no longer among the held ones, as in real Qt events.
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    QStringList maskKeys() const
    {
        // Opened at each call, so the values are those stored on disk now. Their order is that of
        // the expected lists: left, right, top, bottom.
        const platform::IniFile ini(suite.filePath(QStringLiteral("Bin/config.ini")));
        QStringList values;
        for (const char* k : {"left", "right", "top", "bottom"})
            values << ini.readString(settings::section::kMaskZone, QString::fromLatin1(k));
        return values;
    }
};

// The controls of the right column: they must lie beside the picture control 1017, and the
// operation zone command hides and shows them together.
constexpr int kColumnIds[] = {1069, 1045, 1070, 1027, 1051, 1042, 1030, 1020, 1021, 1040, 1022};

} // namespace

TEST_F(LotteryWindow, OpensFullScreenAtTheSixthLevelWithEveryWinnerKnown)
{
    // Prizes from before the window opens: two at level index 6 and one at index 0.
    for (const auto& [lvl, file] :
         {std::pair{6, "9-0-0.jpg"}, std::pair{6, "9-0-1.jpg"}, std::pair{0, "9-0-2.jpg"}}) {
        QDir().mkpath(prizeFolder(level(lvl)));
        QFile::copy(pool + u'/' + QLatin1String(file),
                    prizeFolder(level(lvl)) + u'/' + QLatin1String(file));
    }
    config("[config]\nlotterySuit=1\n[maskzone]\nleft=10\nright=60\ntop=20\nbottom=70\n");
    auto dlg = open();
    // Position and size are those of the single 1920x1080 monitor forced by the fixture.
    EXPECT_EQ(dlg->pos(), QPoint(0, 0));
    EXPECT_EQ(dlg->size(), QSize(1920, 1080));
    EXPECT_EQ(dlg->LevelBox()->count(), 8);
    EXPECT_EQ(dlg->LevelBox()->currentIndex(), 6);
    EXPECT_EQ(dlg->Label(1045)->text(), level(6));
    // Two, not three: the label counts the current level's folder only.
    EXPECT_EQ(dlg->Label(1070)->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg->Label(1069)->text(), GetLanStr(98));
    EXPECT_EQ(dlg->Label(1027)->text(), GetLanStr(12));
    EXPECT_EQ(dlg->Label(1042)->text(), GetLanStr(13));
    EXPECT_EQ(dlg->CountBox()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(dlg->CountBox()->count(), 6);
    EXPECT_EQ(dlg->Button(1020)->text(), QStringLiteral("开始"));
    // Winners of every level are known; the count is the sixth level's.
    EXPECT_EQ(dlg->Draw().Winners(), (QStringList{"9-0-2.jpg", "9-0-0.jpg", "9-0-1.jpg"}));
    EXPECT_TRUE(dlg->Draw().FitMode());
    // The percent values 10, 60, 20 and 70 of the config arrive as fractions.
    EXPECT_EQ(dlg->Draw().Mask(), (lottery::MaskZone{0.1, 0.6, 0.2, 0.7}));

    // The picture area grows with the screen; the whole column stays right of it.
    const int W = dlg->Control(1017)->width();
    EXPECT_EQ(dlg->Draw().PictureSize(), QSize(W, 1080));
    EXPECT_GT(W, 1700);
    for (int id : kColumnIds) {
        EXPECT_GE(dlg->Control(id)->x(), W) << id;
        EXPECT_LE(dlg->Control(id)->geometry().right(), 1920) << id;
        EXPECT_TRUE(dlg->Control(id)->isVisible()) << id;
    }
    // No resize setting is given here, so the window keeps its frame.
    EXPECT_FALSE(dlg->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(LotteryWindow, KeysFollowTheControlSettingAtEachPress)
{
    // One key press with the control setting in force at that moment, and the state expected right
    // after it.
    struct Step {
        int control;
        int key;
        bool rolling; // after the key
        int winners;  // files in the sixth level's folder after the key
        bool closed;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Keys of the other mode must do nothing: Return and M with control 0, Space with control 1.
    // In the third case a draw started by M under control 1 is stopped by Space under control 0.
    const Case cases[] = {
        {"plain keys",
         {{0, Qt::Key_Space, true, 0, false},
          {0, Qt::Key_Return, true, 0, false},
          {0, Qt::Key_Space, false, 1, false},
          {0, Qt::Key_M, false, 1, false},
          {0, Qt::Key_Escape, false, 1, true}}},
        {"remote letters",
         {{1, Qt::Key_Space, false, 0, false},
          {1, Qt::Key_M, true, 0, false},
          {1, Qt::Key_V, false, 1, false},
          {1, Qt::Key_Z, false, 1, true}}},
        {"the setting changes between two presses",
         {{1, Qt::Key_M, true, 0, false}, {0, Qt::Key_Space, false, 1, false}}},
        {"remote Esc closes mid-draw without winners",
         {{1, Qt::Key_M, true, 0, false}, {1, Qt::Key_Escape, false, 0, true}}},
        {"remote Enter closes too", {{1, Qt::Key_Enter, false, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The winner counts start from zero in each case, so prizes of the case before have to go.
        QDir(root + QStringLiteral("lottery")).removeRecursively();
        auto dlg = open();
        for (const Step& s : c.steps) {
            // Written after the dialog was opened and before every key, so the steps pass only if
            // the setting is read at the press.
            config("[config]\ncontrol=" + QByteArray::number(s.control) + "\n");
            QTest::keyClick(dlg.get(), Qt::Key(s.key));
            // The draw state, the timer and the button text must change together; a timer left
            // running would roll on after the stop.
            EXPECT_EQ(dlg->Draw().IsRolling(), s.rolling) << s.key;
            EXPECT_EQ(dlg->IsTimerRunning(), s.rolling) << s.key;
            EXPECT_EQ(dlg->Button(1020)->text(),
                      s.rolling ? QStringLiteral("停止") : QStringLiteral("开始"));
            EXPECT_EQ(prizeFiles(level(6)).size(), s.winners) << s.key;
            // A closed dialog is only hidden and still owned here, so its state can be read after
            // the last key.
            EXPECT_EQ(dlg->isVisible(), !s.closed) << s.key;
        }
    }
}

TEST_F(LotteryWindow, CountBoxRefusesFiftyAndCountsBelowOneAsOne)
{
    auto dlg = open();
    // Two keys but one box: the limit of 49 is passed only when the second digit arrives. The text
    // then falls back to 1.
    QTest::keyClicks(dlg->CountBox()->lineEdit(), QStringLiteral("60"));
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text,
              QStringLiteral("同时中奖人数不得多于49\n如果需要多人,可以分多次抽取"));
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(boxes->shown[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(dlg->CountBox()->currentText(), QStringLiteral("1"));

    // Running total over the loop: 0, -3 and abc count as one winner each, 2 as two, which makes
    // 1, 2, 3, 5. The six pictures of the pool are enough for that.
    int expected = 0;
    for (const char* text : {"0", "-3", "abc", "2"}) {
        dlg->CountBox()->setEditText(QLatin1String(text));
        // The first call starts the draw, the second stops it and stores the winners.
        dlg->ToggleDraw();
        dlg->ToggleDraw();
        expected += QByteArray(text) == "2" ? 2 : 1;
        EXPECT_EQ(prizeFiles(level(6)).size(), expected) << text;
        // The box shows the count really used, so a refused text is replaced by 1.
        EXPECT_EQ(dlg->CountBox()->currentText(),
                  QByteArray(text) == "2" ? QStringLiteral("2") : QStringLiteral("1"))
            << text;
    }
    EXPECT_EQ(dlg->Label(1070)->text(), QString::number(expected));
    // Still only the box from the 60; counts below one are corrected without a message.
    EXPECT_EQ(boxes->shown.size(), 1);
}

TEST_F(LotteryWindow, MaskZoneIsChosenByDragInPercent)
{
    auto dlg = open();
    // A double, so that the division in pc is not cut to whole numbers.
    const double W = dlg->Control(1017)->width();
    using A = platform::MsgAnswer;
    struct Drag {
        QPoint from, to;
        A answer;
    };
    struct Case {
        const char* name;
        std::vector<Drag> drags;
        QStringList stored; // left, right, top, bottom
    };
    const auto pc = [W](int x) { return QString::number(int(x / W * 100)); };
    // The percent is cut, not rounded: 200 of 1080 is 18.5 and gives 18, and 1070 gives 99.
    const auto pcy = [](int y) { return QString::number(int(y / 1080.0 * 100)); };
    // The cases fix these rules: the ends are sorted whatever the direction, Cancel asks for
    // another drag, a tap gives a zone without area, a drag into the column stops at 100 percent,
    // and No stores zeros.
    const Case cases[] = {
        {"right to left, upwards",
         {{{900, 600}, {300, 200}, A::Yes}},
         {pc(300), pc(900), pcy(200), pcy(600)}},
        {"Cancel, then a tap",
         {{{400, 300}, {700, 500}, A::Cancel}, {{500, 400}, {500, 400}, A::Yes}},
         {pc(500), pc(500), pcy(400), pcy(400)}},
        {"over the column",
         {{{1000, 100}, {1900, 1070}, A::Yes}},
         {pc(1000), "100", pcy(100), pcy(1070)}},
        {"No resets", {{{100, 100}, {800, 800}, A::No}}, {"0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog serves all cases, so the boxes of the case before are dropped to keep the
        // count below right.
        boxes->shown.clear();
        dlg->OnMenuCommand(lottery::kMenuSelectMask);
        for (const Drag& d : c.drags) {
            // Holds before a second drag too: Cancel leaves the choosing mode on.
            EXPECT_TRUE(dlg->m_maskSelecting);
            // The question comes up while the drag is being handled, so the answer has to be ready
            // before it.
            boxes->answers = {d.answer};
            drag(dlg.get(), d.from, d.to);
        }
        EXPECT_FALSE(dlg->m_maskSelecting);
        EXPECT_EQ(maskKeys(), c.stored);
        EXPECT_EQ(dlg->pos(), QPoint(0, 0)) << "choosing the mask does not drag the window";
        // One question for each drag, also for the tap and after a Cancel.
        ASSERT_EQ(boxes->shown.size(), qsizetype(c.drags.size()));
        EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("红色区域为保存区域?"));
        EXPECT_EQ(boxes->shown[0].buttons, platform::MsgButtons::YesNoCancel);
        // The zone in use must agree with the stored one, not only the file.
        const lottery::MaskZone& m = dlg->Draw().Mask();
        EXPECT_EQ(int(m.right * 100), c.stored[1].toInt());
        EXPECT_LE(m.left, m.right);
        EXPECT_LE(m.top, m.bottom);
    }
}

TEST_F(LotteryWindow, DragToMoveFollowsTheResizeSetting)
{
    struct Case {
        QByteArray config;
        bool moves;
    };
    // A missing resize key behaves like resize=1.
    for (const Case& c : {Case{"", true}, Case{"[config]\nresize=1\n", true},
                          Case{"[config]\nresize=0\n", false}}) {
        SCOPED_TRACE(c.config.toStdString());
        config(c.config);
        auto dlg = open();
        // Frame, free size and movement go together: with resize=0 the window has no frame, and
        // equal minimum and maximum sizes fix it.
        EXPECT_EQ(bool(dlg->windowFlags() & Qt::FramelessWindowHint), !c.moves);
        EXPECT_EQ(dlg->minimumSize() == dlg->maximumSize(), !c.moves);
        drag(dlg.get(), QPoint(200, 500), QPoint(230, 520));
        // The window starts at (0,0), so its position after the drag is the drag's own length, 30
        // and 20.
        EXPECT_EQ(dlg->pos(), c.moves ? QPoint(30, 20) : QPoint(0, 0));
    }
}

TEST_F(LotteryWindow, MenuHidesTheColumnAndSpaceStillDraws)
{
    auto dlg = open();
    // The menu is built but not run, so it does not block. The actions belong to it and last as
    // long as it does.
    std::unique_ptr<QMenu> menu = dlg->BuildLotteryMenu();
    const QList<QAction*> actions = menu->actions();
    // Stops here if an entry is missing, as the lines below index all three.
    ASSERT_EQ(actions.size(), 3);
    const int ids[] = {lottery::kMenuSelectMask, lottery::kMenuOperationZone,
                       lottery::kMenuClearWinners};
    const int texts[] = {111, 112, 115};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        EXPECT_EQ(actions[i]->text(), GetLanStr(texts[i]));
    }
    // The check mark stands for a visible column.
    EXPECT_TRUE(actions[1]->isChecked());

    dlg->OnMenuCommand(lottery::kMenuOperationZone);
    for (int id : kColumnIds)
        EXPECT_TRUE(dlg->Control(id)->isHidden()) << id;
    // Built again, since the first menu keeps the mark it was made with.
    EXPECT_FALSE(dlg->BuildLotteryMenu()->actions()[1]->isChecked());
    // No control setting is written, so the plain keys apply. The key goes to the dialog itself
    // and must work with the start button hidden.
    QTest::keyClick(dlg.get(), Qt::Key_Space);
    EXPECT_TRUE(dlg->Draw().IsRolling());
    QTest::keyClick(dlg.get(), Qt::Key_Space);
    EXPECT_EQ(prizeFiles(level(6)).size(), 1);

    dlg->OnMenuCommand(lottery::kMenuOperationZone);
    for (int id : kColumnIds)
        EXPECT_FALSE(dlg->Control(id)->isHidden()) << id;

    // Clearing from the menu, answered Yes.
    boxes->answers = {platform::MsgAnswer::Yes};
    dlg->OnMenuCommand(lottery::kMenuClearWinners);
    // The whole lottery folder goes, not only the current level's.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("lottery")));
    EXPECT_EQ(dlg->Label(1070)->text(), QStringLiteral("0"));
}

TEST_F(LotteryWindow, PaintsRollingPicturesThenTheGridBesideTheColumn)
{
    config("[maskzone]\nleft=50\nright=100\ntop=0\nbottom=50\n");
    auto dlg = open();
    const int W = dlg->Control(1017)->width();
    const QColor red = QColor::fromRgba(lottery::kDarkRed);
    const auto near = [](QRgb a, QColor b) {
        return testsupport::colourDistance(a, b.rgb()) <= 30;
    };

    dlg->StartDraw();
    // The picture is not there at once after the start; without the wait the grab could show none.
    ASSERT_TRUE(testsupport::waitFor([&] { return !dlg->Draw().RollingPicture().isNull(); }));
    // The timer may roll on between the grab and the look at its index: grab again then.
    QImage shot;
    int index = -1;
    // The index is read before and after the grab; when both agree, the grab belongs to that
    // picture. The limit keeps a fast timer from holding the test here for ever.
    for (int tries = 0; tries < 50; ++tries) {
        index = dlg->Draw().CurrentPicture();
        shot = dlg->grab().toImage();
        if (dlg->Draw().CurrentPicture() == index)
            break;
    }
    const QString rolled = lottery::FileNamePart(dlg->Draw().Pool().at(index));
    const QImage source(pool + u'/' + rolled);
    // The picture has one colour throughout, so any source pixel will do to compare with the
    // middle of the area.
    EXPECT_TRUE(near(shot.pixel(W / 2, 540), source.pixel(10, 10))) << rolled;

    // Set while the pictures roll: the number of winners is taken from the box at the stop, not at
    // the start.
    dlg->CountBox()->setEditText(QStringLiteral("5"));
    dlg->StopDraw();
    EXPECT_FALSE(dlg->IsTimerRunning());
    shot = dlg->grab().toImage();
    const std::vector<QRect> cells = lottery::GridCells(5, QSize(W, 1080));
    for (int i = 0; i < 5; ++i) {
        const QRect& cell = cells[size_t(i)];
        // 75% across and 25% down is inside the mask zone, the top right quarter; the mirrored
        // point below is outside and must show the picture.
        EXPECT_TRUE(
            near(shot.pixel(cell.x() + cell.width() * 3 / 4, cell.y() + cell.height() / 4), red))
            << i;
        EXPECT_FALSE(
            near(shot.pixel(cell.x() + cell.width() / 4, cell.y() + cell.height() * 3 / 4), red))
            << i;
    }
    // The middle of the sixth cell: third column, second row of 360 pixel rows.
    EXPECT_TRUE(near(shot.pixel(W * 5 / 6, 540), red)) << "an empty cell";
    const QImage column =
        QImage(SUITE_DIR "/images/wedding/LotWindow/rightBkground.jpg")
            .scaled(1920 - W, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_FALSE(column.isNull());
    // The column image starts at x = W, so window pixel W + 20 is its pixel 20.
    EXPECT_LE(testsupport::colourDistance(shot.pixel(W + 20, 1060), column.pixel(20, 1060)), 30);
    EXPECT_EQ(dlg->Label(1070)->text(), QStringLiteral("5"));

    // Undo shows the background again.
    dlg->UndoDraw();
    shot = dlg->grab().toImage();
    const QImage background = QImage(SUITE_DIR "/images/wedding/start.jpg")
                                  .scaled(W, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // One point in the cell that was empty and one in the middle of the first winner's cell; both
    // must show the background again.
    for (const QPoint p : {QPoint(W * 5 / 6, 540), QPoint(W / 6, 180)})
        EXPECT_LE(testsupport::colourDistance(shot.pixel(p), background.pixel(p)), 30);
    EXPECT_EQ(dlg->Label(1070)->text(), QStringLiteral("0"));
}

TEST_F(LotteryWindow, OpenLotteryRunsOnTodaysPictures)
{
    CTessalyApp app;
    app.SetStorageRoot(root);
    QStringList seenPool;
    // OpenLottery blocks until the dialog ends, so the look inside is queued first and runs in the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CParamDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Copied out, as the dialog is closed on the next line and the checks come after
        // OpenLottery has returned.
        seenPool = dlg->Draw().Pool();
        dlg->ReturnFromLottery();
    });
    EXPECT_EQ(OpenLottery(&app), QDialog::Accepted);
    EXPECT_EQ(seenPool.size(), 6);
    // The pool holds full paths. value(0) gives an empty string for an empty list, so this fails
    // instead of crashing.
    EXPECT_TRUE(seenPool.value(0).startsWith(pool + u'/'));
}
