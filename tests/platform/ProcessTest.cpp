#include "Process.h"
#include "Paths.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::waitFor;

namespace {

// A copy of the peer under a name no other process has.
QString uniquePeer(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    // The copy keeps the source's permissions, so it can be executed.
    QFile::copy(QStringLiteral(PLATFORM_PEER), path);
    return path;
}

} // namespace

TEST(Process, FoundByExecutableNameWithOrWithoutExeInTheSuiteFolderOnly)
{
    testsupport::PrivateRuntime runtime;
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    platform::setSuiteDir(dir.path());
    // The test's own pid keeps runs side by side apart: pid 4711 gives "peer4711".
    const QString name = QStringLiteral("peer%1").arg(QCoreApplication::applicationPid());
    // The same program installed in another folder is another suite's.
    QProcess other;
    other.start(uniquePeer(elsewhere, name), {});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_TRUE(
        waitFor([&] { return !platform::findProcesses(name, elsewhere.path()).isEmpty(); }));
    // The other copy is known to be up by now, so a miss here comes from its folder and not from a
    // slow start.
    EXPECT_FALSE(platform::isProcessRunning(name));
    QProcess peer;
    peer.setWorkingDirectory(dir.path());
    peer.start(uniquePeer(dir, name), {});
    ASSERT_TRUE(peer.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return platform::isProcessRunning(name); }));
    // Both copies still run here, so a list of one pid shows that the folder filters the result.
    EXPECT_EQ(platform::findProcesses(name), QList<qint64>{peer.processId()});
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(platform::isProcessRunning(name + QStringLiteral(".exe")));
    // One character short, as "peer471" for "peer4711": a prefix must not match.
    EXPECT_FALSE(platform::isProcessRunning(name.left(name.size() - 1)));
    peer.kill();
    peer.waitForFinished();
    EXPECT_FALSE(platform::isProcessRunning(name));
    EXPECT_FALSE(platform::isProcessRunning(QString()));
}

TEST(SingleInstanceLock, SecondCopyIsRefusedUntilTheFirstDies)
{
    testsupport::PrivateRuntime runtime;
    {
        platform::SingleInstance first(QStringLiteral("Tessaly"));
        ASSERT_TRUE(first.acquired());
        // The lock refuses a second holder even within one process.
        platform::SingleInstance second(QStringLiteral("Tessaly"));
        EXPECT_FALSE(second.acquired());
        platform::SingleInstance other(QStringLiteral("Sorvane"));
        EXPECT_TRUE(other.acquired());
    }
    // Held by another process, released when it is killed.
    QProcess holder;
    holder.start(QStringLiteral(PLATFORM_PEER), {"lock", "Tessaly"});
    ASSERT_TRUE(holder.waitForReadyRead(15000));
    // The holder prints this line only after it has the lock, so the next check can't run too
    // early.
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
    EXPECT_FALSE(platform::SingleInstance(QStringLiteral("Tessaly")).acquired());
    // The kill gives the holder no chance to run destructors, so the lock must go with the process
    // itself.
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(platform::SingleInstance(QStringLiteral("Tessaly")).acquired());
}

TEST(SingleInstanceLock, ManyCopiesStartedTogetherHaveOneWinner)
{
    testsupport::PrivateRuntime runtime;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 8; ++i) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->start(QStringLiteral(PLATFORM_PEER), {"lock", "Race"});
    }
    int locked = 0;
    // The winner keeps the lock while it sleeps, so no copy is killed until all have answered; an
    // earlier kill could let a late one win too.
    for (auto& p : copies) {
        ASSERT_TRUE(p->waitForReadyRead(15000));
        locked += p->readLine().trimmed() == "locked";
    }
    EXPECT_EQ(locked, 1);
    for (auto& p : copies) {
        p->kill();
        p->waitForFinished();
    }
}

TEST(StartDetached, RunsInTheSuiteFolderWithArgumentsAsGiven)
{
    testsupport::PrivateRuntime runtime;
    QTemporaryDir dir;
    const QString name = QStringLiteral("wall%1").arg(QCoreApplication::applicationPid());
    const QString standIn = uniquePeer(dir, name);
    // The suite folder is the working directory of what is started.
    platform::setSuiteDir(dir.path());
    ASSERT_TRUE(platform::startDetached(standIn, {"-PhotoWall", "$(touch x); `y`"}));
    const QString log = dir.filePath(QStringLiteral("received.log"));
    // The stand-in creates its log before it writes the line.
    const QByteArray expected("started -PhotoWall $(touch x); `y`\n");
    EXPECT_TRUE(waitFor([&] { return testsupport::readFile(log) == expected; }))
        << testsupport::readFile(log).toStdString();
    // A shell would have run the touch and left "x" here, in the working directory.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    // A detached process has no QProcess to kill it through, so it is found by name.
    for (qint64 pid : platform::findProcesses(name))
        QProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
}
