// Another user who may write to the plug-in's folder swaps the trusted plug-in with a library
// of their own as fast as they can while the register button is pressed again and again: no
// code of theirs may ever run as the user of the registration utility.
#include "CKobrelDlg.h"
#include "Controls.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPresses = 2000;

// A system user of its own group, made for the test and removed with the object.
class ThrowawayUser {
public:
    // Leaves problem() empty only when the account exists and its ids are known. After a failure
    // the ids are still 0, which is root, so the test checks problem() before it uses uid() or
    // gid(). The process id in the name keeps runs at the same time apart.
    ThrowawayUser() : m_name(QStringLiteral("kobrelswap%1").arg(::getpid()))
    {
        const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
        const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"), sbin);
        if (::geteuid() != 0 || useradd.isEmpty()) {
            m_problem = QStringLiteral("a second user can only be added by root with useradd");
            return;
        }
        QProcess add;
        add.setProcessChannelMode(QProcess::MergedChannels);
        add.start(useradd, {"--system", "--no-create-home", "--user-group", "--shell",
                            "/usr/sbin/nologin", m_name});
        if (!add.waitForFinished(30000) || add.exitCode() != 0) {
            m_problem = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(add.readAll());
            return;
        }
        // Set before the lookup, so the destructor removes the account even when getpwnam() does
        // not find it.
        m_added = true;
        const passwd* pw = ::getpwnam(QFile::encodeName(m_name).constData());
        if (!pw) {
            m_problem = QStringLiteral("the new user is not found");
            return;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    }
    ~ThrowawayUser()
    {
        if (!m_added)
            return;
        QProcess del;
        del.start(
            QStandardPaths::findExecutable(QStringLiteral("userdel"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}),
            {m_name});
        del.waitForFinished(30000);
    }
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    const QString& problem() const { return m_problem; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QString m_name;
    QString m_problem;
    bool m_added = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A process of `user` that exchanges the names `a` and `b` in a loop until it is killed,
// counting its swaps in shared memory.
class Swapper {
public:
    // Parent and child share one long, mapped before the fork and filled with zero by the kernel.
    // If the mapping or the fork fails, swaps() stays 0 and the test stops at its wait for the
    // first swaps.
    Swapper(const ThrowawayUser& user, const QString& a, const QString& b)
    {
        void* shared = ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        m_swaps = static_cast<long*>(shared);
        // Encoded before the fork because the child must not allocate: a lock that another thread
        // held at that moment would stay locked in the child.
        const QByteArray first = QFile::encodeName(a);
        const QByteArray second = QFile::encodeName(b);
        m_pid = ::fork();
        // The parent returns here, and so does a failed fork. The child gives up its groups, then
        // its gid and last its uid, since without root's uid it could no longer change the others.
        // If one step fails it leaves with _exit(), which runs none of the exit handlers inherited
        // from the test.
        if (m_pid != 0)
            return;
        // The child: system calls only.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid(), user.gid(), user.gid()) != 0 ||
            ::setresuid(user.uid(), user.uid(), user.uid()) != 0)
            ::_exit(3);
        std::atomic_ref<long> swaps(*m_swaps);
        for (;;) {
            // The exchange is one atomic step: both names exist at every moment, and a lookup
            // finds either the one file or the other.
            if (::syscall(SYS_renameat2, AT_FDCWD, first.constData(), AT_FDCWD, second.constData(),
                          RENAME_EXCHANGE) == 0) {
                swaps.fetch_add(1);
            } else if (::rename(first.constData(), second.constData()) == 0) {
                // Without exchange: the file system sees a moment with one name missing.
                ::rename(second.constData(), first.constData());
                swaps.fetch_add(1);
            }
        }
    }
    ~Swapper()
    {
        // The pid is -1 after a failed fork, and kill() with -1 would signal every process it may
        // reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_swaps)
            ::munmap(m_swaps, sizeof(long));
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    long swaps() const { return m_swaps ? std::atomic_ref<long>(*m_swaps).load() : 0; }
    // With WNOHANG the call returns 0 while the child has not ended. A child that could not give
    // up root and left with code 3 makes this false.
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
    long* m_swaps = nullptr;
};

// Message boxes recorded into `shown` while the object lives.
class RecordedBoxes {
public:
    // The seam owns the recorder. m_recording only points at it and stays valid until the
    // destructor puts the saved service back.
    explicit RecordedBoxes(QList<platform::MsgBox>& shown) : m_shown(shown)
    {
        auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
        m_recording = recording.get();
        m_saved = std::exchange(platform::seams().messageBoxes, std::move(recording));
    }
    ~RecordedBoxes()
    {
        // Copied before the next line, whose assignment destroys the recorder. The caller's list
        // is therefore filled only when this object goes.
        m_shown = m_recording->shown;
        platform::seams().messageBoxes = std::move(m_saved);
    }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

private:
    QList<platform::MsgBox>& m_shown;
    platform::fake::RecordingMessageBoxes* m_recording = nullptr;
    std::unique_ptr<platform::MessageBoxService> m_saved;
};

// A failed assertion in here marks the test as failed but ends only this helper; the caller goes
// on.
void setOwnerAndMode(const QString& path, uid_t uid, gid_t gid, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), uid, gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(name.constData(), mode), 0) << path.toStdString();
}

} // namespace

TEST(PluginSwap, AnotherUsersLibraryNeverRunsWhileTheyMayWriteThePluginFolder)
{
    // Declared outside the loop, so each row's swapper is killed before userdel removes the
    // account it runs as.
    ThrowawayUser user;
    if (!user.problem().isEmpty())
        GTEST_SKIP() << user.problem().toStdString();

    struct Row {
        const char* name;
        bool folderOfTheUser; // else the folder is the other user's own
    } rows[] = {{"a folder the other user's group may write", false},
                {"a folder the other user owns", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        const QString out = QFileInfo(root.path()).canonicalFilePath();
        const QString suite = out + QStringLiteral("/suite");
        const QString plugins = suite + QStringLiteral("/plugins");
        ASSERT_TRUE(QDir().mkpath(plugins));
        // QTemporaryDir makes its folder for the owner alone. Mode 0755 lets the other user pass
        // through to the plug-ins without being able to write here.
        setOwnerAndMode(out, 0, 0, 0755);
        setOwnerAndMode(suite, ::geteuid(), ::getegid(), 0755);
        const QString trusted = plugins + QStringLiteral("/camera.so");
        const QString foreign = plugins + QStringLiteral("/foreign.so");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN), trusted));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_FOREIGN), foreign));
        setOwnerAndMode(trusted, ::geteuid(), ::getegid(), 0644);
        // A rename moves the name and not the file, so the foreign library still belongs to the
        // other user while it is called camera.so.
        setOwnerAndMode(foreign, user.uid(), user.gid(), 0644);
        // Renaming needs write permission on the folder, not on the files. The first row grants it
        // through the group the swapper switches to, with mode 0775; the second through ownership,
        // for which 0755 is enough.
        if (row.folderOfTheUser)
            setOwnerAndMode(plugins, user.uid(), user.gid(), 0755);
        else
            setOwnerAndMode(plugins, ::geteuid(), user.gid(), 0775);
        const QString list = suite + QStringLiteral("/ocxlst.ini");
        // The list names camera.so alone. After an odd number of exchanges that name holds the
        // foreign library, after an even number the trusted one.
        ASSERT_TRUE(testsupport::writeFile(list, "[ActiveX]\nOne=plugins/camera.so\n"));
        setOwnerAndMode(list, ::geteuid(), ::getegid(), 0644);

        const QString marker = out + QStringLiteral("/marker");
        testsupport::ScopedEnv markerEnv("TEST_PLUGIN_MARKER", QFile::encodeName(marker));
        platform::setSuiteDir(suite);
        QList<platform::MsgBox> boxes;
        {
            // The order of these objects matters at the end of the block: the swapper is killed
            // first, then the dialog goes, and last the recorder, which fills boxes. The refusals
            // can only be counted after the block.
            RecordedBoxes recorded(boxes);
            CKobrelDlg dlg;
            dlg.OnInitDialog();
            dlg.show();
            auto* button = static_cast<QWidget*>(GetDlgItem(&dlg, CKobrelDlg::IDC_REGISTER));
            Swapper swapper(user, trusted, foreign);
            // The presses wait until more than 100 swaps are counted. Without this a swapper that
            // never got going would leave the test with no race to check.
            ASSERT_TRUE(testsupport::waitFor([&] { return swapper.swaps() > 100; }))
                << "the other user cannot swap the files";
            const long before = swapper.swaps();
            for (int i = 0; i < kPresses; ++i)
                QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(swapper.running());
            EXPECT_GT(swapper.swaps(), before) << "the files were swapped during the presses";
        }

        // The library writes its word from a constructor that runs on loading, before any export
        // is called, so a load that is then refused would show here as well.
        EXPECT_EQ(testsupport::readFile(marker).count("foreign"), 0)
            << "the other user's library ran";
        // The expected reason differs by row: a folder owned by someone else, or one that others
        // may change. The whole text is compared, folder path included, so a box about anything
        // else does not count.
        const QString refusal =
            (row.folderOfTheUser ? QStringLiteral("插件所在文件夹不属于当前用户，拒绝载入: ")
                                 : QStringLiteral("插件所在文件夹可被其他用户修改，拒绝载入: ")) +
            plugins;
        int refused = 0;
        for (const platform::MsgBox& box : boxes)
            refused += box.text == refusal;
        EXPECT_EQ(refused, kPresses) << "every press is refused";
    }
}
