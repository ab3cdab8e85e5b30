// The wall program itself on the X display.
#include "EndPrograms.h"
#include "Ipc.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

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
