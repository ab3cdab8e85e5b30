// The wall program itself on the X display.
#include "EndPrograms.h"
#include "Ipc.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A suite folder of its own holding a copy of the wall, run on the X display.
class WallProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"), program));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    }
    void start(QProcess& wall)
    {
        wall.setProcessEnvironment(env);
        wall.start(program, {});
    }

    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    const QString program = suite.filePath(QStringLiteral("Sorvane"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

} // namespace

// One wall at a time: a second copy ends at once and without a word; the first keeps running.
TEST_F(WallProgram, SecondCopyEndsSilently)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(testsupport::waitFor(
        [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 15000));

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(10000)) << "a message would have held it";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Sorvane")});
    first.waitForFinished();
}

// The end of the session ends the wall as its exit key does: the hide message, then a normal end.
TEST_F(WallProgram, SigtermEndsTheWallAsItsExitKeyDoes)
{
    platform::ipc::Endpoint hideDlg;
    QList<quint32> messages;
    hideDlg.setMessageHandler([&](quint32 message, qint64, qint64) { messages << message; });
    ASSERT_TRUE(hideDlg.listen(QStringLiteral("HideDlg")));

    QProcess wall;
    start(wall);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return testsupport::catchesSignal(wall.processId(), SIGTERM); }, 15000));
    wall.terminate();
    ASSERT_TRUE(testsupport::waitFor([&] { return wall.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(wall.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wall.exitCode(), 0);
    EXPECT_EQ(messages, QList<quint32>{1802});
}
