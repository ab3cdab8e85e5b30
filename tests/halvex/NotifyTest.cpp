#include "DisplayLauncher.h"
#include "Halvex.h"
#include "Ipc.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

const QString kPicture = QStringLiteral("/srv/签到照片/Storage/2026-3-7/WithTemplate/14-5-7.jpg");

TEST(NotifyTarget, WindowAndMessageByDisplayType)
{
    // Type 1 alone gets the "add#" prefix; 2, 3 and 4 share one window. Types 0 and 6, on either
    // side of the range, must give an empty window and an empty message.
    struct Case {
        int type;
        const char* window;
        QByteArray message;
    } cases[] = {
        {1, "Sorvane", "add#" + kPicture.toUtf8()},
        {2, "Zephane", kPicture.toUtf8()},
        {3, "Zephane", kPicture.toUtf8()},
        {4, "Zephane", kPicture.toUtf8()},
        {5, "Dunmere", kPicture.toUtf8()},
        {0, "", {}},
        {6, "", {}},
    };
    for (const auto& c : cases) {
        const NotifyTarget t = NotifyTargetFor(c.type, kPicture);
        EXPECT_EQ(t.window, QString::fromLatin1(c.window)) << c.type;
        EXPECT_EQ(t.message, c.message) << c.type;
    }
}

struct NotifyFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QProcess display;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(suite.path());
    }
    void TearDown() override
    {
        // The launcher is a single instance shared by the tests, so it is stopped here to carry
        // nothing into the next one. The program is killed and waited for before the fixture's
        // members, its folder among them, are destroyed.
        halvex::DisplayLauncher::instance().stop();
        if (display.state() != QProcess::NotRunning) {
            display.kill();
            display.waitForFinished();
        }
    }
    void displayType(int type)
    {
        ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                              "[version]\ndisplaytype=" + QByteArray::number(type) + "\n"));
    }
    // The stand-in display program under `name`, logging to received.log in the suite folder.
    void run(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(name)));
        display.setWorkingDirectory(suite.path());
        display.start(suite.filePath(name), {});
        ASSERT_TRUE(display.waitForStarted());
        // A started process may not have its window yet. Waiting until it can be found under the
        // same name keeps the first notification from being lost.
        ASSERT_TRUE(waitFor([&] { return platform::ipc::findWindow(name); }));
    }
    QString received() const
    {
        return QString::fromUtf8(readFile(suite.filePath(QStringLiteral("received.log"))));
    }
    // Notifies and returns how long the caller was held, in ms.
    qint64 notify(const QString& path)
    {
        QElapsedTimer t;
        t.start();
        NotifyFileReceive(path);
        return t.elapsed();
    }
};

TEST_F(NotifyFixture, DisplayProgramsReceiveThePicture)
{
    struct Case {
        const char* program;
        int type;
        QString line;
    } cases[] = {
        {"Sorvane", 1, "|0|add#" + kPicture},
        {"Dunmere", 5, "|0|" + kPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        run(QString::fromLatin1(c.program));
        displayType(c.type);
        EXPECT_LT(notify(kPicture), 500);
        halvex::DisplayLauncher::instance().drain();
        // Matching up to the newline means the whole line was written, and "|0|" directly before
        // the text rules out an unexpected prefix.
        EXPECT_TRUE(waitFor([&] { return received().contains(c.line + u'\n'); })) << received();
        // Only the running program is told; nothing is started or raised.
        EXPECT_FALSE(received().contains(QStringLiteral("activate")));
        // The QProcess is reused for the next program, and the log must go so that old lines
        // cannot satisfy its checks.
        display.kill();
        display.waitForFinished();
        QFile::remove(suite.filePath(QStringLiteral("received.log")));
    }
}

TEST_F(NotifyFixture, AbsentOrSilentProgramsNeverHoldTheCaller)
{
    displayType(1);
    // Not running (and not even installed): nothing happens, at once.
    ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Sorvane")), "#!/bin/sh\nexit 0\n"));
    EXPECT_LT(notify(kPicture), 500);
    QElapsedTimer t;
    t.start();
    halvex::DisplayLauncher::instance().drain();
    EXPECT_LT(t.elapsed(), 800);

    // A window that takes the connection but never answers: the caller returns at once and the
    // notification gives up after its second.
    QLocalServer silent;
    // Listening is enough for a client to connect, since the system completes the connection even
    // though nothing here accepts or reads it.
    ASSERT_TRUE(silent.listen(platform::ipc::socketPath(QStringLiteral("Sorvane"))));
    EXPECT_LT(notify(kPicture), 500);
    EXPECT_LT(notify(kPicture), 500);
    t.restart();
    halvex::DisplayLauncher::instance().drain();
    // The two notifications wait one after the other, so their timeouts add up. The 100 ms
    // allowance covers waiting done before the timer was restarted.
    EXPECT_GE(t.elapsed(), 2 * kNotifyAnswerMs - 100);
    EXPECT_LT(t.elapsed(), 2 * kNotifyAnswerMs + 1500);

    // An empty path is not sent.
    EXPECT_LT(notify(QString()), 500);
}

} // namespace
