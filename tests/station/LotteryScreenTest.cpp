// The lottery in the running station on a real X display (Xvfb), driven by xdotool: opened on
// today's pictures, two draws in a row, the grid on screen, the prize folder on the 3D wall
// (a stand-in wall that logs what it receives), and the same winners in every run with a fixed
// clock.
#include "DialogUnits.h"
#include "EndPrograms.h"
#include "Ipc.h"
#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

using testsupport::xdotool;

// The tests run the real station program in a temporary suite folder and talk to it from outside
// only: keys and clicks go in through xdotool, results come back as files in the prize folder,
// window counts, logs and screen grabs. Station builds the folder, writes config.ini, starts the
// process and ends it again. The order is fixed: start(), then openLottery(), then draws, since
// key() sends to the last window listed. The station works in its own process, so results are
// polled with a time limit. The free functions turn grabbed pixels back into picture numbers,
// which works because each picture has a colour of its own.
const QString kDay = QStringLiteral("2026-3-7");
const QString kLevel = QStringLiteral("幸运奖"); // the level the window opens on
constexpr int kPictures = 12;

// The hue encodes the picture number: 360 / 12 gives steps of 30 degrees, so picture 5 has hue
// 150. showsOneOf() relies on these steps being far enough apart for its tolerance.
QColor colourOf(int i)
{
    return QColor::fromHsv(i * 360 / kPictures, 200, 230);
}

// Owns one station run. The destructor body ends the programs first; only then do the members go,
// and with them the temporary folder the programs run from.
struct Station {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QString root;
    QProcess process;

    explicit Station(const QByteArray& settings)
    {
        // QFile::copy and the config writer below need Bin to exist already.
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        for (const char* f : {"Tessaly", "Bin/language.ini"})
            QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                        suite.filePath(QLatin1String(f)));
        // Links save copying the media, but whatever is written below these two names lands in
        // SUITE_DIR itself.
        for (const char* f : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                        suite.filePath(QLatin1String(f)));
        QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(QStringLiteral("Sorvane")));
        // The trailing slash matters: the paths below are appended to root directly.
        root = suite.filePath(QStringLiteral("Data/签到照片/"));
        const QString pool =
            root + QStringLiteral("Storage/") + kDay + QStringLiteral("/WithTemplate");
        QDir().mkpath(pool);
        for (int i = 0; i < kPictures; ++i) {
            QImage img(1920, 1080, QImage::Format_RGB32);
            img.fill(colourOf(i));
            // The white square covers the middle, x 860 to 1059 and y 440 to 639. Points sampled
            // for a picture's colour have to stay clear of it. The temporary painter is gone at
            // the end of this statement, so the image is free to be saved.
            QPainter(&img).fillRect(QRect(860, 440, 200, 200), Qt::white);
            img.save(pool + QStringLiteral("/10-0-%1.jpg").arg(i), "JPG", 90);
        }
        // The settings follow the [STORAGEPATH] section, so they must open with a section header
        // of their own, or their keys would fall into that section.
        writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                  "[STORAGEPATH]\nLastPath=" + root.toUtf8() + "\n" + settings);
    }
    ~Station()
    {
        process.terminate();
        process.waitForFinished(5000);
        testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Sorvane")});
    }
    QString prizeFolder() const { return root + QStringLiteral("lottery/") + kDay + u'/' + kLevel; }
    // Sorted by name, so that lists from two runs can be compared directly. A prize folder that
    // does not exist yet gives an empty list.
    QStringList winners() const { return QDir(prizeFolder()).entryList(QDir::Files, QDir::Name); }
    // Replaces the whole file, also while the station runs. Settings left out of the argument are
    // gone afterwards; only LastPath is written again each time.
    void config(const QByteArray& settings)
    {
        writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                  "[STORAGEPATH]\nLastPath=" + root.toUtf8() + "\n" + settings);
    }
    bool start()
    {
        QProcessEnvironment env = testsupport::onDisplay();
        // Must be the same day as kDay, or the station would look for its pictures in another day
        // folder.
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T10:00:00"));
        // The coordinates in these tests are worked out for this screen size.
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), suite.filePath(QStringLiteral("boxes.log")));
        // QProcess hands the environment over at start, so it has to be set before.
        process.setProcessEnvironment(env);
        process.start(suite.filePath(QStringLiteral("Tessaly")), {});
        // The window search needs the process id, hence the wait for the start first.
        return process.waitForStarted() && waitFor([&] { return !windows().isEmpty(); }, 30000);
    }
    QStringList windows() const
    {
        const QString out =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(process.processId())});
        // Splitting an empty string gives a list with one empty entry, which the callers would
        // count as a window.
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }
    // Keys go to the window that has the focus: the newest of the station's windows.
    void key(const QString& name)
    {
        const QStringList w = windows();
        // With --sync xdotool waits until the focus has really changed, so the key that follows
        // does not reach the previous window.
        if (!w.isEmpty())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w.last()});
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), name});
    }
    bool openLottery()
    {
        key(QStringLiteral("n"));
        // Two windows are the station's main window and the lottery.
        return waitFor([&] { return windows().size() == 2; }, 20000);
    }
    // Types a count into the count box (right column, below the level box).
    void typeCount(const QString& count)
    {
        // The box is given in dialog units of the 516 wide layout. The right column sticks to the
        // right screen edge, so the box moves right by 1920 less the layout's pixel width; its
        // height on the screen is unchanged.
        const QRect box =
            dialog::DluToPixels(QRect(461, 98, 50, 12))
                .translated(1920 - dialog::DluToPixels(QRect(0, 0, 516, 258)).width(), 0);
        xdotool({QStringLiteral("mousemove"), QString::number(box.x() + 20),
                 QString::number(box.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        // Selects the present text so that the typed count replaces it instead of joining it.
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), count});
    }
    // One draw: start, let it roll, stop; true when `total` winners are in the prize folder.
    bool draw(const QString& startKey, const QString& stopKey, int total)
    {
        key(startKey);
        // The condition never holds, so this is a plain pause of 700 ms for the pictures to roll.
        waitFor([] { return false; }, 700);
        key(stopKey);
        // The total counts all draws so far, as the winners of earlier draws stay in the folder:
        // two draws of five need 5, then 10.
        return waitFor([&] { return winners().size() == total; }, 10000);
    }
};

// The pixel shows the colour of one of the pictures "10-0-<n>.jpg".
bool showsOneOf(QRgb pixel, const QStringList& pictures)
{
    return std::any_of(pictures.begin(), pictures.end(), [&](const QString& name) {
        // "10-0-7.jpg" leaves "7.jpg" after the second dash and 7 before the dot.
        const int n = name.section(u'-', 2).section(u'.', 0, 0).toInt();
        // The tolerance takes up what JPEG and scaling change in a colour.
        return testsupport::colourDistance(pixel, colourOf(n).rgb()) <= 30;
    });
}

// Where the grid of five fitted winners with the mask over the top right of each cell is
// not shown: none when it is.
QStringList fiveWinnerGridFaults(const QImage& shot, const QStringList& won)
{
    const QColor red(150, 0, 0);
    // The right column keeps its pixel width, that of the 516 wide layout less the 445 wide
    // picture part; the picture area gets the rest of the 1920.
    const int W = 1920 - (dialog::DluToPixels(QRect(0, 0, 516, 258)).width() -
                          dialog::DluToPixels(QRect(0, 0, 445, 258)).width());
    // Three columns, and rows of a third of the screen height: 1080 / 3 = 360. The six cells
    // checked fill the first two rows.
    const int cellW = W / 3, cellH = 360;
    QStringList faults;
    // A failed grab has no pixels to read, so it is reported as a fault and the caller tries
    // again.
    if (shot.isNull())
        return {QStringLiteral("no screen")};
    for (int i = 0; i < 6; ++i) {
        const QPoint cell((i % 3) * cellW, (i / 3) * cellH);
        // 75% across and 20% down lies inside the mask zone of 50 to 100 across and 0 to 40 down;
        // the next point, 20% across and 75% down, lies outside it.
        const QRgb masked = shot.pixel(cell + QPoint(cellW * 3 / 4, cellH / 5));
        const QRgb picture = shot.pixel(cell + QPoint(cellW / 5, cellH * 3 / 4));
        if (testsupport::colourDistance(masked, red.rgb()) > 30)
            faults << QStringLiteral("cell %1 unmasked").arg(i);
        // Cell 5 has no winner with five drawn, so it must be red at this point too.
        if (i == 5 ? testsupport::colourDistance(picture, red.rgb()) > 30
                   : !showsOneOf(picture, won))
            faults << QStringLiteral("cell %1 picture").arg(i);
    }
    return faults;
}

} // namespace

TEST(LotteryScreen, RemoteKeysDrawTheSameWinnersEachRunAndShowThemOnTheWall)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    const QByteArray settings = "[config]\nshowstart=1\ncontrol=1\nlotterySuit=1\n"
                                "[maskzone]\nleft=50\nright=100\ntop=0\nbottom=40\n"
                                "[version]\ndisplaytype=1\n";
    std::vector<QStringList> runs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // A new station each time starts with an empty prize folder, and the previous one has been
        // ended by its destructor.
        Station station(settings);
        ASSERT_TRUE(station.start()) << "the station did not show its window";
        ASSERT_TRUE(station.openLottery()) << "N did not open the lottery";
        station.typeCount(QStringLiteral("5"));
        ASSERT_TRUE(station.draw(QStringLiteral("m"), QStringLiteral("v"), 5))
            << station.winners().join(u' ').toStdString();
        // Declared outside the polling so that the last attempt is still there to be reported and
        // saved.
        QImage shot;
        QStringList faults;
        // The prize files can be there before the window has painted the grid, so grab until it
        // shows. The result is not needed, as the faults are checked below.
        waitFor(
            [&] {
                shot = testsupport::grabDisplay(station.suite.filePath(QStringLiteral("grid.png")));
                faults = fiveWinnerGridFaults(shot, station.winners());
                return faults.isEmpty();
            },
            15000);
        EXPECT_EQ(faults, QStringList());
        if (run == 0)
            shot.save(QStringLiteral(SHOT_DIR "/lottery.png"));

        // A second draw of five: ten different winners.
        ASSERT_TRUE(station.draw(QStringLiteral("m"), QStringLiteral("v"), 10));

        // X shows the prize folder on the 3D wall.
        station.key(QStringLiteral("x"));
        const QString log = station.suite.filePath(QStringLiteral("received.log"));
        EXPECT_TRUE(
            waitFor([&] { return readFile(log).contains(station.prizeFolder().toUtf8()); }, 15000))
            << readFile(log).toStdString();

        // Z leaves the lottery; the station's main window stays.
        station.key(QStringLiteral("z"));
        // One window left means that only the lottery closed.
        EXPECT_TRUE(waitFor([&] { return station.windows().size() == 1; }, 10000));
        EXPECT_EQ(readFile(station.suite.filePath(QStringLiteral("boxes.log"))), QByteArray());
        // Read while the station object lives, since its temporary folder goes with it.
        runs.push_back(station.winners());
    }
    // A failed ASSERT above leaves the test, so both entries exist here.
    EXPECT_EQ(runs[0].size(), 10);
    EXPECT_EQ(runs[0], runs[1]) << "a fixed clock gives a known draw";
}

TEST(LotteryScreen, PlainKeysStretchedPicturesAndAFixedWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    // Without lotterySuit the winner is stretched, and resize=0 fixes the window.
    Station station("[config]\nshowstart=1\ncontrol=1\nresize=0\n");
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(station.openLottery());
    // The plain keys from the next press on.
    station.config("[config]\nshowstart=1\ncontrol=0\nresize=0\n");

    // The count box is left alone and each draw adds one winner, so the guest number is also the
    // expected total.
    for (int guest = 1; guest <= 2; ++guest) {
        ASSERT_TRUE(station.draw(QStringLiteral("space"), QStringLiteral("space"), guest));
        // One winner, stretched over the whole picture area.
        const QList<QPoint> points{QPoint(20, 20), QPoint(1700, 1060), QPoint(400, 540)};
        QImage shot;
        waitFor(
            [&] {
                shot = testsupport::grabDisplay(
                    station.suite.filePath(QStringLiteral("one%1.png").arg(guest)));
                // The null check comes first, as a failed grab has no pixels.
                return !shot.isNull() && std::all_of(points.begin(), points.end(), [&](QPoint p) {
                    return showsOneOf(shot.pixel(p), station.winners());
                });
            },
            15000);
        ASSERT_FALSE(shot.isNull());
        // Checks each point again to name the one that failed.
        for (const QPoint p : points)
            EXPECT_TRUE(showsOneOf(shot.pixel(p), station.winners()))
                << p.x() << "," << p.y() << " guest " << guest;
    }

    // The window stays where it is when dragged.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500"),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("700"), QStringLiteral("600"), QStringLiteral("mouseup"),
             QStringLiteral("1")});
    // The lottery is the last window listed, as for key().
    const QString geometry =
        xdotool({QStringLiteral("getwindowgeometry"), station.windows().last()});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Position: 0,0"))) << geometry.toStdString();

    // Esc leaves the lottery.
    station.key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor([&] { return station.windows().size() == 1; }, 10000));
    // Leaving with Esc keeps the two winners and adds none.
    EXPECT_EQ(station.winners().size(), 2);
}
