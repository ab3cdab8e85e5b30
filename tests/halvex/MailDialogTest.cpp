// The mail dialog against a real SMTP server on loopback: what it sends, what it tells the
// guest, and the settings it reads.
#include "CSendMailDlg.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "SmtpServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Result = platform::SmtpClient::Result;
using testsupport::SmtpServer;

namespace {

// Gives each test a temporary suite folder, the real language table and a recorder in place of
// message boxes. The tests write Bin/config.ini through config(), load it with LoadMailSettings()
// and drive the dialog as a guest would, by field, key and button.
class MailDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(m_suite.path());
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        // The seam takes over ownership, so m_boxes is taken from the unique_ptr before the move
        // and stays valid only while this recorder is installed.
        auto boxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
        m_boxes = boxes.get();
        platform::seams().messageBoxes = std::move(boxes);
    }

    // A picture file of random bytes (a guest's pictures are compared byte for byte).
    QString file(const QString& name, int size, quint32 seed)
    {
        QByteArray bytes(size, '\0');
        // A fixed seed gives the same bytes on each run, and different seeds keep the two
        // attachments apart.
        QRandomGenerator gen(seed);
        for (char& c : bytes)
            c = static_cast<char>(gen.bounded(256));
        const QString path = m_suite.filePath(name);
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed write is
        // recorded and the test goes on.
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    void config(const QByteArray& text)
    {
        ASSERT_TRUE(
            testsupport::writeFile(m_suite.filePath(QStringLiteral("Bin/config.ini")), text));
    }
    // Builds the [Mail] section for a running test server. With security 0 the text ends after the
    // sender; any other value adds the server's user and password and names its own certificate
    // file as cafile.
    static QByteArray mailSection(const SmtpServer& s, int security)
    {
        QByteArray text = "[Mail]\nserver=127.0.0.1\nport=" + QByteArray::number(s.port) +
                          "\nsecurity=" + QByteArray::number(security) +
                          "\nfrom=station@example.com\n";
        if (security)
            text += "user=" + s.user.toUtf8() + "\npassword=" + s.password.toUtf8() +
                    "\ncafile=" + s.certFile.toUtf8() + "\n";
        return text;
    }
    // Clicks Send and runs events until the dialog reports an end, for up to 30 seconds. On a
    // timeout it returns false and leaves *result as it was.
    static bool send(CSendMailDlg& dlg, const QString& to, Result* result = nullptr)
    {
        // The spy must listen before the click, or a quick failure could be over before anyone
        // counted it.
        QSignalSpy finished(&dlg, &CSendMailDlg::sendFinished);
        dlg.Recipient()->setText(to);
        QTest::mouseClick(dlg.SendButton(), Qt::LeftButton);
        if (!testsupport::waitFor([&] { return !finished.isEmpty(); }, 30000))
            return false;
        if (result)
            *result = finished.first().at(0).value<Result>();
        return true;
    }
    QTemporaryDir m_suite;
    // Not owned; it points to the recorder that SetUp() installed.
    platform::fake::RecordingMessageBoxes* m_boxes = nullptr;
};

} // namespace

TEST_F(MailDialogTest, SendsThePicturesItReadWhenItOpened)
{
    SmtpServer server(QStringLiteral("starttls"));
    ASSERT_GT(server.port, 0);
    config(mailSection(server, 1));
    const QString picture = file(QStringLiteral("TempSaveImg.jpg"), 250000, 1);
    const QString photo = file(QStringLiteral("temp.jpg"), 90000, 2);
    // Read before the files are removed below, as the measure for what the server stores.
    const QByteArray pictureBytes = testsupport::readFile(picture);
    const QByteArray photoBytes = testsupport::readFile(photo);

    CSendMailDlg dlg({picture, photo}, LoadMailSettings());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), GetLanStr(87));
    EXPECT_EQ(dlg.SendButton()->text(), GetLanStr(82));
    EXPECT_EQ(dlg.CancelButton()->text(), GetLanStr(92));
    EXPECT_EQ(dlg.Recipient()->placeholderText(), GetLanStr(89));
    ASSERT_EQ(dlg.AttachmentCount(), 2);
    // The station deletes its copies at once; the mail still carries them.
    QFile::remove(picture);
    QFile::remove(photo);

    // A malformed address is pointed out; nothing is sent.
    dlg.Recipient()->setText(QStringLiteral("guest@example.com\nBcc: spy@example.com"));
    QTest::mouseClick(dlg.SendButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.Status()->text(), GetLanStr(90));
    EXPECT_FALSE(dlg.Sending());

    const QString subject = QStringLiteral("签到照片：张三与李四的婚礼");
    dlg.Subject()->setText(subject);
    // Created after the refused address, so its first entry belongs to the real send.
    QSignalSpy finished(&dlg, &CSendMailDlg::sendFinished);
    dlg.Recipient()->setText(QStringLiteral(" guest@example.com "));
    dlg.activateWindow();
    // setFocus() gives a widget the keyboard only in the active window, so the window has to be
    // active before Return is pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.Recipient()->setFocus();
    QTest::keyClick(dlg.Recipient(), Qt::Key_Return);
    EXPECT_EQ(dlg.Status()->text(), GetLanStr(91));
    // The button is off while the mail is under way, so a second press can't start another send.
    EXPECT_FALSE(dlg.SendButton()->isEnabled());
    ASSERT_TRUE(testsupport::waitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.first().at(0).value<Result>(), Result::Sent);
    EXPECT_EQ(m_boxes->texts(), QStringList{GetLanStr(85)});
    EXPECT_EQ(m_boxes->shown.first().caption, GetLanStr(81));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    ASSERT_TRUE(server.waitForMessages(1));
    const QString stored = server.messages().first();
    const QJsonObject meta = SmtpServer::meta(stored);
    EXPECT_EQ(meta[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{"guest@example.com"});
    EXPECT_EQ(meta[QStringLiteral("subject")].toString(), subject);
    // The server stores attachments by position and file name, so att0 and att1 also check that
    // the order given to the dialog is kept.
    EXPECT_EQ(testsupport::readFile(stored + QStringLiteral("/att0-TempSaveImg.jpg")),
              pictureBytes);
    EXPECT_EQ(testsupport::readFile(stored + QStringLiteral("/att1-temp.jpg")), photoBytes);
}

TEST_F(MailDialogTest, FailuresSayNotSentAndKeepTheDialogOpen)
{
    SmtpServer secure(QStringLiteral("starttls"));
    SmtpServer dropping(QStringLiteral("drop"));
    ASSERT_GT(secure.port, 0);
    ASSERT_GT(dropping.port, 0);
    const int closedPort = testsupport::closedLoopbackPort();
    ASSERT_GT(closedPort, 0);
    // Each variant changes one line of a working section, so only that line can explain the
    // failure.
    QByteArray wrongPassword = mailSection(secure, 1);
    wrongPassword.replace("password=" + secure.password.toUtf8(), "password=wrong");
    QByteArray plainWithLogin = mailSection(secure, 1);
    plainWithLogin.replace("security=1", "security=0");
    QByteArray noServer = mailSection(dropping, 0);
    noServer.replace("port=" + QByteArray::number(dropping.port),
                     "port=" + QByteArray::number(closedPort));
    struct Case {
        const char* name;
        QByteArray settings;
        Result expected;
        const char* reasonMentions;
    };
    const std::vector<Case> cases = {
        {"wrong password", wrongPassword, Result::LoginRefused, "password"},
        {"password without encryption", plainWithLogin, Result::BadSettings, "security"},
        {"no server", noServer, Result::ConnectFailed, nullptr},
        {"dropped in DATA", mailSection(dropping, 0), Result::ConnectionLost, nullptr},
    };
    const QString picture = file(QStringLiteral("TempSaveImg.jpg"), 50000, 3);
    for (const Case& c : cases) {
        config(c.settings);
        m_boxes->shown.clear();
        CSendMailDlg dlg({picture, QString()}, LoadMailSettings());
        dlg.show();
        EXPECT_EQ(dlg.AttachmentCount(), 1) << c.name;
        // No case expects Sent, so a result that was never filled in can't pass.
        Result result = Result::Sent;
        ASSERT_TRUE(send(dlg, QStringLiteral("guest@example.com"), &result)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        ASSERT_EQ(m_boxes->shown.size(), 1) << c.name;
        const QString text = m_boxes->shown.first().text;
        // The box opens with the general text on its own line, and the reason follows below.
        EXPECT_TRUE(text.startsWith(GetLanStr(86) + u'\n')) << c.name << ": " << text;
        EXPECT_FALSE(text.contains(GetLanStr(85))) << c.name;
        // The second case has the real password in its settings, so it would show up here if the
        // reason quoted them.
        EXPECT_FALSE(text.contains(secure.password)) << c.name;
        if (c.reasonMentions) {
            EXPECT_TRUE(text.contains(QLatin1String(c.reasonMentions))) << c.name << ": " << text;
        }
        EXPECT_EQ(dlg.Status()->text(), GetLanStr(86)) << c.name;
        EXPECT_TRUE(dlg.isVisible()) << c.name;
        // A failure must leave the dialog usable for another try.
        EXPECT_TRUE(dlg.SendButton()->isEnabled()) << c.name;
    }
    EXPECT_TRUE(secure.messages().isEmpty());
    EXPECT_TRUE(dropping.messages().isEmpty());
}

TEST_F(MailDialogTest, OpensModallyOnlyWithAServerAndSomethingToSend)
{
    const QString picture = file(QStringLiteral("9-0-7.jpg"), 40000, 4);

    // No server: the guest is told mail is not set up, and no dialog opens.
    config("[Mail]\nserver=\nfrom=station@example.com\n");
    bool dialogOpened = false;
    QTimer watch;
    // DlgSendMail() blocks while its dialog is open. This watcher notes a modal window and closes
    // it, so a wrongly opened one fails the test instead of hanging it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogOpened = true;
            modal->close();
        }
    });
    watch.start(20);
    DlgSendMail(picture, QString());
    ASSERT_EQ(m_boxes->shown.size(), 1);
    EXPECT_TRUE(m_boxes->shown.first().text.contains(QLatin1String("[Mail]")));
    EXPECT_FALSE(dialogOpened);
    // Left running, the watcher would close the dialog the next part needs.
    watch.stop();

    // A server and one picture: the modal dialog sends it.
    SmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.port, 0);
    config(mailSection(server, 0));
    m_boxes->shown.clear();
    // The call below doesn't return until the dialog closes, so the guest's part is queued first
    // and runs inside the dialog's event loop.
    QTimer::singleShot(0, [] {
        testsupport::waitFor([] {
            return qobject_cast<CSendMailDlg*>(QApplication::activeModalWidget()) != nullptr;
        });
        auto* dlg = qobject_cast<CSendMailDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->AttachmentCount(), 1);
        dlg->Recipient()->setText(QStringLiteral("guest@example.com"));
        QTest::mouseClick(dlg->SendButton(), Qt::LeftButton);
    });
    DlgSendMail(picture, QString());
    EXPECT_EQ(m_boxes->texts(), QStringList{GetLanStr(85)});
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_EQ(
        SmtpServer::meta(server.messages().first())[QStringLiteral("attachments")].toArray().size(),
        1);

    // Nothing readable to send: said so, no dialog.
    m_boxes->shown.clear();
    DlgSendMail(m_suite.filePath(QStringLiteral("missing.jpg")), QString());
    ASSERT_EQ(m_boxes->shown.size(), 1);
    // Still the one message from the part before: the unreadable picture sent nothing.
    EXPECT_EQ(server.messages().size(), 1);
}

TEST_F(MailDialogTest, SettingsKeepThePasswordToTheOwner)
{
    const QString path = m_suite.filePath(QStringLiteral("Bin/config.ini"));
    struct Case {
        QByteArray text;
        platform::MailSecurity security;
        int port;
        bool ownerOnly;
    };
    // Without a security line the first case gets StartTls, and without a port line it gets 0.
    // Only that case has a password, so only its file has to be closed to others.
    const std::vector<Case> cases = {
        {"[Mail]\nserver= smtp.example.com \nuser=u\npassword=p w\nfrom=a@b.cn\n",
         platform::MailSecurity::StartTls, 0, true},
        {"[mail]\nSERVER=smtp.example.com\nsecurity=2\nport=2465\n", platform::MailSecurity::Tls,
         2465, false},
        {"[Mail]\nserver=smtp.example.com\nsecurity=0\n", platform::MailSecurity::None, 0, false},
    };
    for (const Case& c : cases) {
        config(c.text);
        // Opened to others before each load, so it must be LoadMailSettings() itself that narrows
        // the rights.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const MailSettings s = LoadMailSettings();
        EXPECT_TRUE(s.configured()) << c.text.constData();
        EXPECT_EQ(s.server.host, QStringLiteral("smtp.example.com"));
        EXPECT_EQ(s.server.security, c.security) << c.text.constData();
        EXPECT_EQ(s.server.port, c.port) << c.text.constData();
        const bool othersRead = QFile::permissions(path) & QFileDevice::ReadOther;
        EXPECT_EQ(!othersRead, c.ownerOnly) << c.text.constData();
    }
    EXPECT_EQ(LoadMailSettings().server.password, QString()); // last case: none
    config("[Mail]\nserver=smtp.example.com\nuser=u\npassword=p w\n");
    // The blank inside the value belongs to the password and is kept.
    EXPECT_EQ(LoadMailSettings().server.password, QStringLiteral("p w"));
}
