// The on-screen keyboard "onboard", played by a script of that name put first on PATH.
#include "ScreenKeyboard.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::waitFor;

TEST(ScreenKeyboard, StartsOnboardFromThePathAndSeesItRunning)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    const QString script = dir.filePath(QStringLiteral("bin/onboard"));
    const QString starts = dir.filePath(QStringLiteral("starts"));
    const QString run = dir.filePath(QStringLiteral("run"));
    // The script appends its pid as one line to "starts", then stays alive for as long as the file
    // "run" exists.
    ASSERT_TRUE(testsupport::writeFile(script, "#!/bin/sh\necho $$ >> '" + starts.toUtf8() +
                                                   "'\nwhile [ -e '" + run.toUtf8() +
                                                   "' ]; do sleep 0.1; done\n"));
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Must exist before the start, or the script would leave its loop at once and might never be
    // seen running.
    ASSERT_TRUE(testsupport::writeFile(run, ""));
    const auto keyboard = platform::makeOnboardKeyboard();
    {
        // The script's folder comes first so that it wins over an installed onboard; the old PATH
        // stays behind it because the script needs sleep.
        testsupport::ScopedEnv path("PATH", dir.filePath(QStringLiteral("bin")).toUtf8() + ':' +
                                                qgetenv("PATH"));
        EXPECT_FALSE(keyboard->isRunning());
        EXPECT_TRUE(keyboard->start());
        EXPECT_TRUE(waitFor([&] { return keyboard->isRunning(); }, 10000));
        // The process can be visible before its echo is written, hence the wait; one line means
        // one start.
        EXPECT_TRUE(waitFor([&] { return testsupport::readFile(starts).count('\n') == 1; }, 10000));
        QFile::remove(run);
        EXPECT_TRUE(waitFor([&] { return !keyboard->isRunning(); }, 10000));
    }
    // Replaces PATH entirely, so an onboard installed on the machine can't be found either.
    testsupport::ScopedEnv nowhere("PATH", dir.filePath(QStringLiteral("none")).toUtf8());
    EXPECT_FALSE(keyboard->start()) << "not installed";
}
