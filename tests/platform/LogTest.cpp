/*
 * Checks the log file a program writes, by running the helper program in a process of its own with
 * a chosen environment and then reading the file from outside. One test covers where the file
 * goes, who may read it and what is masked in it; the other covers its size over several runs.
 */
#include "Log.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::readFile;

namespace {

struct PeerRun {
    QByteArray err;
    int exitCode = -1;
};

// The peer logs the text `count` times, each message starting with its number. Callers check the
// exit code before relying on the file.
PeerRun logFromPeer(const QProcessEnvironment& env, int count, const QString& text)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLATFORM_PEER), {"log", "Tessaly", QString::number(count), text});
    p.waitForFinished(60000);
    return {p.readAllStandardError(), p.exitCode()};
}

} // namespace

TEST(Log, WarningsReachTheProgramsFileInTheStateFolder)
{
    QTemporaryDir home;
    const struct {
        const char* what;
        QString stateHome; // empty: unset
        QString expectedFolder;
    } cases[] = {
        {"XDG_STATE_HOME", home.filePath("state"), home.filePath("state/Tavrin")},
        {"unset", QString(), home.filePath(".local/state/Tavrin")},
        {"relative", QStringLiteral("rel/state"), home.filePath(".local/state/Tavrin")},
    };
    // The second and third cases expect the same folder: a relative XDG_STATE_HOME is ignored, as
    // if it were unset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // Removed first because the environment is inherited, and the machine running the test may
        // have it set.
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        if (!c.stateHome.isEmpty())
            env.insert(QStringLiteral("XDG_STATE_HOME"), c.stateHome);
        const PeerRun run =
            logFromPeer(env, 1, QStringLiteral("cannot write /x/a.ini: no space, pw hunter2"));
        ASSERT_EQ(run.exitCode, 0);
        const QString file = c.expectedFolder + QStringLiteral("/Tessaly.log");
        const QString text = QString::fromUtf8(readFile(file));
        // One message must make exactly one line, so anything else the peer wrote to the file
        // would be noticed.
        EXPECT_EQ(text.count(u'\n'), 1) << text;
        EXPECT_TRUE(
            text.contains(QStringLiteral("Tessaly[")) &&
            text.contains(QStringLiteral("warning: 1 cannot write /x/a.ini: no space, pw ***")))
            << text;
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(text.contains(QStringLiteral("debug lines")));
        struct stat st {};
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Standard error still gets the messages.
        EXPECT_TRUE(run.err.contains("1 cannot write /x/a.ini")) << run.err.constData();
        // The home is emptied between cases; otherwise the third would find the second's line in
        // the same file and count two.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }
}

TEST(Log, FileStaysBoundedAndKeepsTheLatestLines)
{
    QTemporaryDir state;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    // 2000 such lines come to over 1 MB a run, before the prefixes are counted.
    const QString line(500, u'x');
    // About three times the bound, in two runs of the program.
    ASSERT_EQ(logFromPeer(env, 2000, line).exitCode, 0);
    ASSERT_EQ(logFromPeer(env, 2000, line).exitCode, 0);
    const QString file = state.filePath(QStringLiteral("Tavrin/Tessaly.log"));
    const QFileInfo current(file);
    const QFileInfo older(file + QStringLiteral(".1"));
    EXPECT_LE(current.size(), platform::log::kMaxBytes);
    EXPECT_LE(older.size(), platform::log::kMaxBytes);
    // The older file must be well filled, which shows that lines are not moved out or dropped long
    // before the bound.
    EXPECT_GT(older.size(), platform::log::kMaxBytes / 2);
    const QByteArray last = readFile(file);
    // The newest message, number 2000 of the second run, must be whole and last.
    EXPECT_TRUE(last.endsWith(("2000 " + line + u'\n').toUtf8()));
    // Just the current file and ".1" may exist, so older lines are dropped and not kept in further
    // files.
    EXPECT_EQ(QDir(state.filePath(QStringLiteral("Tavrin"))).entryList(QDir::Files).size(), 2);
}
