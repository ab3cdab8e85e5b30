// The real two-camera program with its real browser on an X display (Xvfb), against the test
// microblog service named in "Wblog.ini", driven by real pointer and key events (xdotool): two
// guests in a row freeze their picture, press the microblog button, log in on the service's
// page inside the view, and find their picture posted and in the wall.
#include "MicroblogServer.h"
#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::colourDistance;
using testsupport::waitFor;

namespace {

// The default layout on a 1920 x 1080 screen.
const QRect kView[2] = {QRect(200, 160, 350, 370), QRect(1370, 160, 350, 370)};
const QPoint kSnapshotButton[2] = {QPoint(233 + 54, 530 + 33), QPoint(1403 + 54, 530 + 33)};
const QPoint kMicroblogButton[2] = {QPoint(391 + 54, 530 + 33), QPoint(1561 + 54, 530 + 33)};
const QRect kWall(560, 20, 800, 1040);
// The login form's colour; the page is scrolled so that the form fills the view's top-left.
const QRgb kFormColour = qRgb(0xff, 0xcc, 0x00);

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(testsupport::onDisplay());
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

bool Click(QPoint p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

int PicturePixels(const QImage& shot, const QImage& background, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            count += colourDistance(shot.pixel(x, y), background.pixel(x, y)) > 60;
    }
    return count;
}

struct QuorvikBrowser : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QTemporaryDir keyboard;
    MicroblogServer server;
    QProcess program;
    QImage background;
    QImage snapshotFace;
    QImage reSnapshotFace;
    int grabs = 0;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";
        ASSERT_GT(server.port, 0);
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Quorvik"),
                                suite.filePath(QStringLiteral("Quorvik"))));
        for (const char* folder : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(folder),
                        suite.filePath(QLatin1String(folder)));
        ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), ""));
        ASSERT_TRUE(
            testsupport::writeFile(suite.filePath(QStringLiteral("Wblog.ini")), server.WblogIni()));
        background = QImage(suite.filePath(QStringLiteral("images/Quorvik/Background.jpg")))
                         .convertToFormat(QImage::Format_RGB32);
        snapshotFace = QImage(suite.filePath(QStringLiteral("images/Quorvik/Snapshot.png")));
        reSnapshotFace = QImage(suite.filePath(QStringLiteral("images/Quorvik/ReSnapshot.png")));

        // A stand-in "onboard" that notes each start and runs until the test ends.
        QDir(keyboard.path()).mkpath(QStringLiteral("bin"));
        const QString script = keyboard.filePath(QStringLiteral("bin/onboard"));
        ASSERT_TRUE(testsupport::writeFile(
            script, "#!/bin/sh\necho $$ >> '" + keyboard.filePath("starts").toUtf8() +
                        "'\nwhile [ -e '" + keyboard.filePath("run").toUtf8() +
                        "' ]; do sleep 0.2; done\n"));
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        ASSERT_TRUE(testsupport::writeFile(keyboard.filePath(QStringLiteral("run")), ""));

        QProcessEnvironment env = testsupport::onDisplay();
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic:2"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T14:05:07"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), suite.filePath(QStringLiteral("boxes.log")));
        env.insert(QStringLiteral("PATH"), keyboard.filePath(QStringLiteral("bin")) + u':' +
                                               env.value(QStringLiteral("PATH")));
        // The browser engine refuses root without this; the program itself never sets it.
        if (::geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(suite.filePath(QStringLiteral("Quorvik")), {});
        ASSERT_TRUE(program.waitForStarted());
    }
    void TearDown() override
    {
        QFile::remove(keyboard.filePath(QStringLiteral("run")));
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
            program.waitForFinished(5000);
        }
    }

    QImage Grab()
    {
        return testsupport::grabDisplay(suite.filePath(QStringLiteral("shot%1.png").arg(grabs++)));
    }
    bool ShowsFace(const QImage& shot, int view, const QImage& face)
    {
        return colourDistance(shot.pixel(kSnapshotButton[view]), face.pixel(54, 33)) <= 24;
    }

    // A guest at `view` freezes the picture, presses the microblog button and logs in on the
    // page over the view; the picture is then posted as post `post` and saved.
    void Guest(int view, const QString& user, int post)
    {
        SCOPED_TRACE(user);
        ASSERT_TRUE(Click(kSnapshotButton[view]));
        ASSERT_TRUE(waitFor([&] { return ShowsFace(Grab(), view, reSnapshotFace); }, 20000))
            << "the countdown did not freeze the view";

        ASSERT_TRUE(Click(kMicroblogButton[view]));
        const QPoint form = kView[view].topLeft() + QPoint(310, 200);
        ASSERT_TRUE(
            waitFor([&] { return colourDistance(Grab().pixel(form), kFormColour) <= 24; }, 40000))
            << "the login page did not appear scrolled to its form over the view";
        ASSERT_TRUE(Click(kView[view].topLeft() + QPoint(100, 30)));
        ASSERT_TRUE(xdotool({"type", "--delay", "30", user}));
        ASSERT_TRUE(Click(kView[view].topLeft() + QPoint(100, 90)));
        ASSERT_TRUE(
            xdotool({"type", "--delay", "30", QString::fromLatin1(MicroblogServer::kPassword)}));
        ASSERT_TRUE(xdotool({"key", "Return"}));

        ASSERT_TRUE(waitFor([&] { return server.HasPost(post); }, 30000))
            << "nothing posted; the program said: " << program.readAll().toStdString();
        EXPECT_EQ(server.PostFields(post).value(QStringLiteral("user")).toString(), user);
        EXPECT_EQ(testsupport::readFile(server.PostPicture(post)),
                  testsupport::readFile(
                      suite.filePath(view == 0 ? QStringLiteral("Snapshots/TmpLeft.png")
                                               : QStringLiteral("Snapshots/TmpRight.png"))));
        const QString saved = suite.filePath(
            QStringLiteral("Snapshots/2026-03-07/") +
            (post == 1 ? QStringLiteral("14-05-07.jpg") : QStringLiteral("14-05-07_2.jpg")));
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(saved); }, 10000));
    }
};

} // namespace

TEST_F(QuorvikBrowser, TwoGuestsLogInInsideTheirViewAndTheirPicturesArePosted)
{
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = Grab();
            return shot.size() == QSize(1920, 1080) && ShowsFace(shot, 0, snapshotFace) &&
                   ShowsFace(shot, 1, snapshotFace);
        },
        30000));
    EXPECT_LT(PicturePixels(shot, background, kWall), 100) << "an empty wall";
    // The second guest comes while the first picture still flies into the wall.
    Guest(0, QStringLiteral("guest-left"), 1);
    Guest(1, QStringLiteral("guest-right"), 2);
    // Both flights end with the views live again, and the wall scrolls both pictures in, one
    // a row.
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = Grab();
            return ShowsFace(shot, 0, snapshotFace) && ShowsFace(shot, 1, snapshotFace);
        },
        30000));
    for (int row : {0, 1}) {
        const QRect area(kWall.left(), kWall.top() + row * 346 + 5, kWall.width(), 336);
        EXPECT_TRUE(waitFor([&] { return PicturePixels(Grab(), background, area) > 2000; }, 30000))
            << "no picture reached wall row " << row;
    }

    // Each guest met the login form in a fresh session; every signature held.
    EXPECT_EQ(server.Steps(QStringLiteral("login")).size(), 2);
    for (const QJsonObject& entry : server.Log()) {
        EXPECT_TRUE(entry.value(QStringLiteral("ok")).toBool())
            << entry.value(QStringLiteral("path")).toString() << " "
            << entry.value(QStringLiteral("reason")).toString();
        EXPECT_FALSE(entry.value(QStringLiteral("remembered")).toBool());
    }
    // The keyboard was started once and found running the second time.
    EXPECT_EQ(testsupport::readFile(keyboard.filePath(QStringLiteral("starts"))).count('\n'), 1);

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(program.waitForFinished(15000)) << "Esc did not end the program";
    EXPECT_FALSE(QFileInfo::exists(suite.filePath(QStringLiteral("boxes.log"))))
        << testsupport::readFile(suite.filePath(QStringLiteral("boxes.log"))).toStdString();
    // Neither the secret nor a guest's token reached the program's output.
    const QByteArray output = program.readAll();
    EXPECT_FALSE(output.contains(MicroblogServer::kAppSecret)) << output.toStdString();
    EXPECT_FALSE(output.contains("oauth_token")) << output.toStdString();
}
