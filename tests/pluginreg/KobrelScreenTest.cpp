// The registration utility on a real X display (Xvfb): its window shows both button captions
// and the line whole, and clicks register and unregister the plug-in named in its list file,
// loading it anew for every press; Esc ends the program.
#include "DialogUnits.h"

#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::xdotool;

// The bounding box of the dark (text) pixels of `area`.
QRect inkIn(const QImage& shot, const QRect& area)
{
    // The edges start inside out, so the first dark pixel sets all four. For an area from x = 10
    // to 19, left starts at 20 and right at 9; if no dark pixel turns up they stay that way, and
    // the result is an invalid QRect, which callers read as "no text".
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1,
        bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Grey runs from 0 for black to 255 for white, so pale smoothed edges of a letter do
            // not count as ink.
            if (qGray(shot.pixel(x, y)) < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(KobrelScreen, TextsShowWholeAndClicksRegisterAndUnregisterThePlugin)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    // The program runs from a copy of its folder, so the test can give it a list file and a
    // plug-in of its own without touching the built suite.
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("images/Kobrel"));
    for (const char* f : {"Kobrel", "images/Kobrel/ico.png"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                suite.filePath(QLatin1String(f))));
    // This is mode 0644, set outright because the copied plug-in may bring other permissions along
    // and the umask decides those of the list. The program refuses either file when others may
    // write to it.
    const QFile::Permissions ownerOnlyWrite = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadUser | QFile::WriteUser |
                                              QFile::ReadGroup | QFile::ReadOther;
    const QString plugin = suite.filePath(QStringLiteral("camera.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN), plugin));
    QFile::setPermissions(plugin, ownerOnlyWrite);
    const QString list = suite.filePath(QStringLiteral("ocxlst.ini"));
    ASSERT_TRUE(testsupport::writeFile(list, "[ActiveX]\nOne=camera.so\n"));
    QFile::setPermissions(list, ownerOnlyWrite);

    const QString log = suite.filePath(QStringLiteral("boxes.log"));
    const QString marker = suite.filePath(QStringLiteral("marker"));
    QProcessEnvironment env = testsupport::onDisplay();
    // Boxes are written to this file together with their answer, which is how the test learns what
    // a click did.
    env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), log);
    env.insert(QStringLiteral("TEST_PLUGIN_MARKER"), marker);
    // Both exports of the plug-in return 0, the one result that counts as success for registering
    // and unregistering alike.
    env.insert(QStringLiteral("TEST_PLUGIN_REGISTER"), QStringLiteral("0"));
    env.insert(QStringLiteral("TEST_PLUGIN_UNREGISTER"), QStringLiteral("0"));
    QProcess kobrel;
    kobrel.setProcessEnvironment(env);
    // The program starts in another folder, so it has to find its list, picture and plug-in from
    // its own location and not from the current directory.
    kobrel.setWorkingDirectory(QDir::tempPath());
    kobrel.start(suite.filePath(QStringLiteral("Kobrel")), {});
    ASSERT_TRUE(kobrel.waitForStarted());

    QString window;
    // The window appears some time after the process starts, so the search is repeated. With
    // nothing found, the split still yields one empty string, so last() has something to return.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(kobrel.processId())})
                         .split(u'\n')
                         .last();
            return !window.isEmpty();
        },
        15000))
        << "the window did not appear";
    QRect frame;
    for (const QString& line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
             .split(u'\n')) {
        const QString value = line.section(u'=', 1);
        // The move calls shift the rectangle and keep its size, while the width and height calls
        // keep its corner, so the order in which the values are printed does not matter.
        if (line.startsWith(QLatin1String("X=")))
            frame.moveLeft(value.toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            frame.moveTop(value.toInt());
        else if (line.startsWith(QLatin1String("WIDTH=")))
            frame.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            frame.setHeight(value.toInt());
    }
    ASSERT_EQ(frame.size(), QSize(303, 120));

    // The texts as the CJK font sets them, and where their controls are on the screen.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The size must be the one the window uses, because the widths measured on the screen are
    // compared with this font's.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    struct Text {
        QRect dlu;
        const char* text;
        bool centred;
    };
    // The positions are in dialog units relative to the window; adding the frame's corner after
    // the conversion gives places on the screen.
    const Text texts[] = {
        {QRect(2, 6, 62, 30), "注册插件", true},
        {QRect(91, 6, 62, 30), "卸载插件", true},
        {QRect(5, 41, 160, 13), "此模块用于注册相机模块,如需接相机,则点击注册", false},
    };
    QImage shot;
    // A window can be visible before it is painted, so new pictures are taken until the line at
    // the bottom has ink.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("screen.png")));
            const QRect line = dialog::DluToPixels(texts[2].dlu).translated(frame.topLeft());
            return !shot.isNull() && inkIn(shot, line).isValid();
        },
        10000))
        << "the window shows no text";
    shot.copy(frame).save(suite.filePath(QStringLiteral("kobrel.png")));
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        const QRect control = dialog::DluToPixels(t.dlu).translated(frame.topLeft());
        // Inside the button's frame; the line has none.
        const QRect area = t.centred ? control.adjusted(4, 4, -4, -4) : control;
        const QRect ink = inkIn(shot, area);
        const int advance = metrics.horizontalAdvance(QString::fromUtf8(t.text));
        ASSERT_TRUE(ink.isValid());
        // Whole: as wide as the font sets the text, and not cut at the control's edge.
        EXPECT_GE(ink.width(), advance - 4);
        // The advance includes the blank beside the outer characters, so the ink may be a little
        // narrower. Much wider ink would mean another font or dark pixels that are not part of the
        // text.
        EXPECT_LE(ink.width(), advance + 2);
        // Ink on the very edge would suggest letters cut off there. This matters for the line,
        // whose search area is the whole control; a button's area already starts 4 pixels inside.
        EXPECT_GT(ink.left(), control.left());
        EXPECT_LT(ink.right(), control.right());
        EXPECT_GE(ink.height(), metrics.ascent() / 2);
        if (t.centred) {
            EXPECT_LE(std::abs(ink.center().x() - control.center().x()), 3);
        }
    }

    // Two rounds of Register and Uninstall, each loading the plug-in anew.
    const auto click = [&](const QRect& dlu) {
        // The pointer is moved in screen coordinates, and the move and the click go out in one
        // call so that they stay together.
        const QPoint at = dialog::DluToPixels(dlu).translated(frame.topLeft()).center();
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    };
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        click(texts[0].dlu);
        expected << QStringLiteral("Kobrel\tOCX注册成功!\tok\tok");
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                // Every log line ends with a line feed, so splitting gives one piece more than
                // there are lines: after the first box there are 2 pieces against 1 expected.
                return QString::fromUtf8(testsupport::readFile(log)).split(u'\n').size() >
                       expected.size();
            },
            10000))
            << "no box after Register";
        // Pressed only once the box of the first click is in the log, which keeps the order of the
        // lines fixed.
        click(texts[1].dlu);
        expected << QStringLiteral("Kobrel\t注销成功\tok\tok");
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                return QString::fromUtf8(testsupport::readFile(log)).split(u'\n').size() >
                       expected.size();
            },
            10000))
            << "no box after Uninstall";
    }
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(log)).trimmed().split(u'\n'), expected);
    // Two rounds of two presses make 4 loads. A plug-in that stayed in memory after a press would
    // not run its loading code again, and the count would fall short.
    EXPECT_EQ(testsupport::readFile(marker).count("loaded"), 4);

    // The key goes to whichever window has the focus, so --sync waits until the focus has really
    // moved before Escape is sent.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("Escape")});
    EXPECT_TRUE(kobrel.waitForFinished(10000)) << "Esc did not end the program";
    EXPECT_EQ(kobrel.exitCode(), 0);
    // Qt writes its warnings to stderr, so a missing picture or a wrong connection could show up
    // here even when everything looked right.
    EXPECT_EQ(kobrel.readAllStandardError(), QByteArray()) << "warnings on stderr";
    // Reached with a running program only if Escape failed; it is ended here so that it does not
    // outlive the test.
    if (kobrel.state() != QProcess::NotRunning) {
        kobrel.kill();
        kobrel.waitForFinished(5000);
    }
}
