// The wall program itself on the X display.
#include "EndPrograms.h"
#include "Ipc.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

// One wall at a time: a second copy ends at once and without a word; the first keeps running.
TEST(WallProgram, SecondCopyEndsSilently)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    const QString program = suite.filePath(QStringLiteral("Sorvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"), program));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(testsupport::waitFor(
        [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 15000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "a message would have held it";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Sorvane")});
    first.waitForFinished();
}

// The end of the session ends the wall as its exit key does: the hide message, then a normal end.
TEST(WallProgram, SigtermEndsTheWallAsItsExitKeyDoes)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    const QString program = suite.filePath(QStringLiteral("Sorvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"), program));
    platform::ipc::Endpoint hideDlg;
    QList<quint32> messages;
    hideDlg.setMessageHandler([&](quint32 message, qint64, qint64) { messages << message; });
    ASSERT_TRUE(hideDlg.listen(QStringLiteral("HideDlg")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    QProcess wall;
    wall.setProcessEnvironment(env);
    wall.start(program, {});
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return testsupport::catchesSignal(wall.processId(), SIGTERM); }, 15000));
    wall.terminate();
    ASSERT_TRUE(testsupport::waitFor([&] { return wall.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(wall.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wall.exitCode(), 0);
    EXPECT_EQ(messages, QList<quint32>{1802});
}
