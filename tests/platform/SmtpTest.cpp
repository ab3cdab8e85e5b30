// Mail on the wire: addresses and headers that cannot be split, and sending to a real SMTP
// server on loopback in each security mode, with the failures a guest can meet.
#include "MailMessage.h"
#include "SmtpClient.h"

#include "SmtpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using platform::MailMessage;
using platform::MailSecurity;
using platform::MailServer;
using platform::SmtpClient;
using Result = platform::SmtpClient::Result;
using testsupport::SmtpServer;

namespace {

// The seed fixes the bytes, so a failing attachment can be produced again exactly.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(seed);
    // bounded(256) yields 0 to 255, so any byte value can turn up in the attachment.
    for (char& c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

// Every call builds the same content, so a test can compare what the server stored with a message
// it made itself. The subject is long and not ASCII, which forces both encoding and folding on the
// way out.
MailMessage message(const QString& to = QStringLiteral("guest@example.com"))
{
    MailMessage m;
    m.from = QStringLiteral("station@example.com");
    m.to = to;
    m.subject =
        QStringLiteral("签到照片 — 张三 & 李四的婚礼，2026年3月7日，欢迎再次光临我们的签到台");
    m.body = QStringLiteral("您好！附件是您的签到照片。");
    // Bytes that would break a careless encoder: a leading ".", CR LF, and NUL.
    m.attachments.push_back(
        {QStringLiteral("TempSaveImg.jpg"), "image/jpeg", ".\r\n.\r\n" + randomBytes(300000, 1)});
    // The length 120001 is one more than a multiple of 3, so base64 of it needs padding at the
    // end, while the first attachment's 6 + 300000 bytes divide evenly and need none.
    m.attachments.push_back({QStringLiteral("temp.jpg"), "image/jpeg", randomBytes(120001, 2)});
    return m;
}

// A plain connection gets no login, because the client answers BadSettings when a password would
// go over one. The two TLS modes also need caFile: without it the test's own certificate is
// unknown and the send ends in SecureFailed.
MailServer serverFor(const SmtpServer& s, MailSecurity security)
{
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = s.port;
    server.security = security;
    if (security != MailSecurity::None) {
        server.user = s.user;
        server.password = s.password;
        server.caFile = s.certFile;
    }
    return server;
}

} // namespace

// Each address as a guest types it, sent to a real server: a plain address arrives as it
// stands; anything else is refused before the connection and nothing arrives.
TEST(MailAddress, OnlyOnePlainAddressReachesTheServer)
{
    // One server takes all the cases, so its message count at the end also tells whether a refused
    // address got through.
    SmtpServer server;
    ASSERT_GT(server.port, 0);
    // The flag says whether the address is valid. Line breaks are tried at the end, at the start
    // and in the middle, as CR, LF and both: a check that trims first, or a pattern whose "$" also
    // matches before a final line feed, would let some of them pass.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("guest@example.com"), true},
        {QStringLiteral("a.b+wedding@mail-host.example.cn"), true},
        {QStringLiteral("x@[127.0.0.1]"), true},
        {QString(), false},
        {QStringLiteral("guest"), false},
        {QStringLiteral("guest@"), false},
        {QStringLiteral("@example.com"), false},
        {QStringLiteral("two words@example.com"), false},
        {QStringLiteral("<guest@example.com>"), false},
        {QStringLiteral("a@example.com,b@example.com"), false},
        {QStringLiteral("guest@example.com\n"), false},
        {QStringLiteral("guest@example.com\r"), false},
        {QStringLiteral("guest@example.com\r\n"), false},
        {QStringLiteral("\nguest@example.com"), false},
        {QStringLiteral("guest@example.com\r\nBcc: spy@example.com"), false},
        {QStringLiteral("guest@example.com\nX: y"), false},
        {QStringLiteral("guest\t@example.com"), false},
        {QStringLiteral("guest@example.com") + QChar(0), false},
        {QStringLiteral("guest@example.com") + QChar(0x7F), false},
        {QStringLiteral("guest@example.com "), false},
        {QStringLiteral("guest@-bad.example"), false},
        {QStringLiteral("guest@double..dot"), false},
        {QStringLiteral("\"quoted\"@example.com"), false},
        {QStringLiteral("张三@example.com"), false},
    };
    MailMessage m;
    m.from = QStringLiteral("station@example.com");
    m.subject = QStringLiteral("Photo");
    m.body = QStringLiteral("Hello");
    int delivered = 0;
    for (const auto& [address, valid] : cases) {
        // Percent-encoding keeps CR, LF, NUL and DEL visible in a failure text; a raw NUL would
        // cut the text short.
        const QByteArray shown = address.toUtf8().toPercentEncoding("@.+[]");
        // The check and the send are tested apart, since send() has to refuse a bad address even
        // if its caller never asked isValidAddress().
        EXPECT_EQ(platform::mime::isValidAddress(address), valid) << shown.constData();
        m.to = address;
        SmtpClient client;
        EXPECT_EQ(client.send(serverFor(server, MailSecurity::None), m),
                  valid ? Result::Sent : Result::BadAddress)
            << shown.constData() << " " << client.lastResponse();
        if (!valid)
            continue;
        // Only valid addresses count, so waiting for `delivered` messages waits for this one, and
        // last() is then the message just sent.
        ++delivered;
        ASSERT_TRUE(server.waitForMessages(delivered)) << shown.constData();
        EXPECT_EQ(SmtpServer::meta(server.messages().last())[QStringLiteral("rcpt_tos")].toArray(),
                  QJsonArray{address});
    }
    // Three addresses are valid, so three messages must be there; one more would mean that a
    // refused address was delivered.
    EXPECT_EQ(server.messages().size(), delivered);
}

// The Date header as RFC 5322 writes it: "Sat, 07 Mar 2026 14:05:07 +0800".
TEST(MailHeaders, DateCarriesItsZone)
{
    // The offsets cover whole hours, 45 minutes and a negative half hour: 5 h 45 min must read
    // +0545, and the sign of -0330 must cover hours and minutes together. St John's is tested in
    // January because summer time there would give -0230.
    const struct {
        const char* zone;
        QDate day;
        const char* expected;
    } cases[] = {
        {"UTC", {2026, 3, 7}, "Sat, 07 Mar 2026 14:05:07 +0000"},
        {"Asia/Shanghai", {2026, 3, 7}, "Sat, 07 Mar 2026 14:05:07 +0800"},
        {"Asia/Kathmandu", {2026, 3, 7}, "Sat, 07 Mar 2026 14:05:07 +0545"},
        {"America/St_Johns", {2026, 1, 15}, "Thu, 15 Jan 2026 14:05:07 -0330"},
    };
    for (const auto& c : cases) {
        // The wall clock reads 14:05:07 in every zone, so a header converted to UTC or to the
        // machine's zone would show another time.
        const QDateTime when(c.day, QTime(14, 5, 7), QTimeZone(c.zone));
        const QByteArray composed = platform::mime::compose(message(), when, "=_b");
        // Date has to be the very first header, and the CR LF right after the offset rules out a
        // trailing zone name.
        EXPECT_TRUE(composed.startsWith("Date: " + QByteArray(c.expected) + "\r\n"))
            << c.zone << ": " << composed.left(composed.indexOf('\r')).constData();
    }
}

// A mail sent now, in two time zones of the machine: the server reads the sending moment and
// the zone that `date` gives there.
TEST(SmtpSend, DateHeaderReadsBackInTheMachineZone)
{
    // The server outlives both rounds, so `sent` keeps counting across the zones instead of
    // starting anew.
    SmtpServer server;
    ASSERT_GT(server.port, 0);
    int sent = 0;
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
        // The C library may keep the zone it has already read, so tzset() must follow the change
        // of TZ. The variable is put back at the end of each round, and the tzset() after the loop
        // picks up the restored value.
        const testsupport::ScopedEnv tz("TZ", zone);
        ::tzset();
        QProcess date;
        date.start(QStringLiteral("date"), {QStringLiteral("+%z")});
        ASSERT_TRUE(date.waitForFinished(10000));
        const QByteArray offset = date.readAllStandardOutput().trimmed(); // "+0800"
        ASSERT_EQ(offset.size(), 5) << zone;
        // "+0800" gives 8 * 60 + 0 = 480 and "-0330" gives -(3 * 60 + 30) = -210. The sign is
        // applied to the sum, since applying it to the hours alone would give -150.
        const int offsetMin = (offset.mid(1, 2).toInt() * 60 + offset.mid(3, 2).toInt()) *
                              (offset.startsWith('-') ? -1 : 1);

        // Taken before the send, this is the earliest moment the header may name.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        SmtpClient client;
        ASSERT_EQ(client.send(serverFor(server, MailSecurity::None), message()), Result::Sent)
            << zone << " " << client.lastResponse();
        // The count is 1 in the first round and 2 in the second, so the wait cannot be satisfied
        // by the message of the round before.
        ASSERT_TRUE(server.waitForMessages(++sent)) << zone;
        const QString stored = server.messages().last();
        const QJsonObject meta = SmtpServer::meta(stored);
        // As it went over the wire, the first header.
        const QByteArray raw = testsupport::readFile(stored + QStringLiteral("/raw.eml"));
        const QString header = QString::fromLatin1(raw.left(raw.indexOf("\r\n")));
        // The pattern checks the form only: a day such as 39 would match, and the epoch comparison
        // further down is what catches a wrong value.
        static const QRegularExpression rfc5322(
            QStringLiteral(R"(^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] )"
                           R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) 20[0-9]{2} )"
                           R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}$)"));
        EXPECT_TRUE(rfc5322.match(header).hasMatch()) << zone << ": " << header;
        EXPECT_TRUE(header.endsWith(u' ' + QString::fromLatin1(offset))) << zone << ": " << header;
        // As the server's mail parser reads it.
        EXPECT_EQ(meta[QStringLiteral("date_defects")].toInt(), 0) << zone << ": " << header;
        // The fallback of -1 makes a missing field fail even in UTC, where the right offset is 0.
        EXPECT_EQ(meta[QStringLiteral("date_offset_min")].toInt(-1), offsetMin) << zone;
        // JSON numbers arrive as doubles, which hold a count of seconds exactly.
        const qint64 epoch = qint64(meta[QStringLiteral("date_epoch")].toDouble());
        // The header carries whole seconds, so one second of slack is allowed on either side.
        EXPECT_GE(epoch, before - 1) << zone;
        EXPECT_LE(epoch, QDateTime::currentSecsSinceEpoch() + 1) << zone;
    }
    ::tzset();
}

TEST(MailHeaders, SubjectsAreEncodedFoldedAndCannotAddLines)
{
    struct Case {
        const char* text;
        const char* expected; // null: check the form only
    };
    // Plain ASCII must stay as it is. The four Chinese characters take 12 bytes of UTF-8, which
    // become 16 base64 characters without padding. The long texts have no fixed expectation, so
    // the folds may fall anywhere that keeps the rules checked below.
    const std::vector<Case> cases = {
        {"Photo", "Photo"},
        {"签到照片", "=?UTF-8?B?562+5Yiw54Wn54mH?="},
        {"Hi\r\nBcc: spy@example.com", nullptr},
        {"很长的主题很长的主题很长的主题很长的主题很长的主题很长的主题很长的主题很长的主题",
         nullptr},
        {"emoji 🎉 in the middle of a rather long subject line that must be folded", nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QByteArray encoded = platform::mime::encodeHeaderText(text);
        if (c.expected) {
            EXPECT_EQ(encoded, QByteArray(c.expected)) << c.text;
        }
        // Lines only as folds (CRLF + blank), none longer than 76 characters.
        const QList<QByteArray> lines = encoded.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            // Splitting at LF leaves the CR on every line but the last. It is taken off here, so
            // that the later check for CR finds only stray ones.
            if (i + 1 < lines.size()) {
                ASSERT_TRUE(line.endsWith('\r')) << c.text;
                line.chop(1);
            }
            if (i > 0) {
                EXPECT_TRUE(line.startsWith(' ')) << c.text;
            }
            // The first line shares its 76 characters with the 9 of the header name, which leaves
            // 67 for the text; later lines have the full width.
            EXPECT_LE(line.size() + (i == 0 ? 9 : 0), 76) << c.text; // after "Subject: "
            EXPECT_FALSE(line.contains('\r')) << c.text;
        }
        // The words decode back to the text (control characters as blanks).
        QString decoded;
        // An encoded word has 10 characters in front and "?=" behind, so 12 come off its length:
        // the 28 characters for 签到照片 leave 16 of base64. The blank of a fold is trimmed away,
        // because blanks between neighbouring encoded words do not belong to the text.
        for (QByteArray word : encoded.split('\n')) {
            word = word.trimmed();
            if (word.startsWith("=?UTF-8?B?"))
                decoded +=
                    QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
            else
                decoded += QString::fromLatin1(word);
        }
        // CR and LF become one blank each, so "Hi\r\nBcc" must read back with two blanks between
        // the words, on the same header line.
        QString expected = text;
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        // Words of UTF-8 split only between characters, so each decodes on its own.
        EXPECT_EQ(decoded, expected) << c.text;
    }
}

TEST(SmtpSend, EachSecurityModeDeliversTheMessageWhole)
{
    struct Case {
        const char* mode;
        MailSecurity security;
    };
    // The mode tells the server how to behave and the security tells the client, so the two have
    // to be paired correctly or the connection fails.
    for (const Case& c :
         {Case{"plain", MailSecurity::None}, Case{"starttls", MailSecurity::StartTls},
          Case{"tls", MailSecurity::Tls}}) {
        SmtpServer server(QString::fromLatin1(c.mode));
        ASSERT_GT(server.port, 0) << c.mode;
        const MailMessage m = message();
        SmtpClient client;
        EXPECT_EQ(client.send(serverFor(server, c.security), m), Result::Sent)
            << c.mode << " " << client.lastResponse();
        ASSERT_TRUE(server.waitForMessages(1)) << c.mode;
        const QString stored = server.messages().first();
        const QJsonObject meta = SmtpServer::meta(stored);
        // The sender and recipients of the SMTP dialogue are checked apart from the To header, as
        // the two travel separately and could differ.
        EXPECT_EQ(meta[QStringLiteral("mail_from")].toString(), m.from) << c.mode;
        EXPECT_EQ(meta[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{m.to}) << c.mode;
        EXPECT_EQ(meta[QStringLiteral("to")].toString(), m.to) << c.mode;
        EXPECT_EQ(meta[QStringLiteral("subject")].toString(), m.subject) << c.mode;
        // Line ends around the body are ignored, since they may come from the mail format and not
        // from the text.
        EXPECT_EQ(meta[QStringLiteral("body")].toString().trimmed(), m.body) << c.mode;
        EXPECT_EQ(meta[QStringLiteral("defects")].toInt(), 0) << c.mode;
        const QJsonArray files = meta[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(files.size(), 2) << c.mode;
        for (int i = 0; i < 2; ++i) {
            // The server stores each file under its position and name, as in
            // "att0-TempSaveImg.jpg", so this checks the order as well.
            EXPECT_EQ(files[i].toString(),
                      QStringLiteral("att%1-").arg(i) + m.attachments[i].fileName);
            EXPECT_EQ(testsupport::readFile(stored + u'/' + files[i].toString()),
                      m.attachments[i].content)
                << c.mode << " attachment " << i << " differs";
        }
    }
}

TEST(SmtpSend, FailuresAreNeverReportedAsSent)
{
    // The first server speaks STARTTLS and knows a login; the second breaks the connection off
    // while the message is being sent.
    SmtpServer secure(QStringLiteral("starttls"));
    SmtpServer dropping(QStringLiteral("drop"));
    ASSERT_GT(secure.port, 0);
    ASSERT_GT(dropping.port, 0);
    const int closedPort = testsupport::closedLoopbackPort();
    ASSERT_GT(closedPort, 0);

    struct Case {
        const char* name;
        MailServer server;
        QString to;
        Result expected;
        QString problem;
    };
    // Each of these starts from settings that fit their server and spoils one thing, so the result
    // can be traced to that one change.
    MailServer wrongPassword = serverFor(secure, MailSecurity::StartTls);
    wrongPassword.password = QStringLiteral("wrong");
    MailServer unknownCertificate = serverFor(secure, MailSecurity::StartTls);
    unknownCertificate.caFile.clear(); // the system's CAs do not know the test's certificate
    // serverFor() leaves the login out for a plain connection, so it is put back by hand to
    // provoke the refusal.
    MailServer plainWithLogin = serverFor(secure, MailSecurity::None);
    plainWithLogin.user = secure.user;
    plainWithLogin.password = secure.password;
    MailServer noServer = serverFor(dropping, MailSecurity::None);
    noServer.port = closedPort;
    MailServer hostWithPath = serverFor(dropping, MailSecurity::None);
    hostWithPath.host = QStringLiteral("127.0.0.1/evil");
    const QString to = QStringLiteral("guest@example.com");
    // The last field is what problem() must name: the setting or address at fault where the input
    // itself is refused, and nothing where the failure came from the connection or the server.
    const std::vector<Case> cases = {
        {"wrong password", wrongPassword, to, Result::LoginRefused, {}},
        {"certificate not trusted", unknownCertificate, to, Result::SecureFailed, {}},
        {"password over a plain connection", plainWithLogin, to, Result::BadSettings,
         QStringLiteral("security")},
        {"no server", noServer, to, Result::ConnectFailed, {}},
        {"dropped in DATA",
         serverFor(dropping, MailSecurity::None),
         to,
         Result::ConnectionLost,
         {}},
        {"host with a path", hostWithPath, to, Result::BadSettings, QStringLiteral("server")},
        {"injected header", serverFor(dropping, MailSecurity::None),
         QStringLiteral("guest@example.com\r\nBcc: spy@example.com"), Result::BadAddress,
         QStringLiteral("to")},
    };
    // A new client for each case keeps the problem of one send from showing up in the next.
    for (const Case& c : cases) {
        SmtpClient client;
        EXPECT_EQ(client.send(c.server, message(c.to)), c.expected) << c.name;
        EXPECT_EQ(client.problem(), c.problem) << c.name;
    }
    // Checked after all the cases, so a message accepted in spite of a reported failure is noticed
    // too, the half-sent one included.
    EXPECT_TRUE(secure.messages().isEmpty());
    EXPECT_TRUE(dropping.messages().isEmpty());
}

TEST(SmtpSend, JobRunsOnAWorkerAndCancelsPromptly)
{
    // A server that accepts the connection and never greets.
    QTcpServer silent;
    // The system completes the connection for a listening socket by itself, so the client gets as
    // far as waiting for a greeting.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = silent.serverPort();
    server.security = MailSecurity::None;

    platform::MailSendJob job;
    // The spy has to exist before start(), or an early finish would be missed.
    QSignalSpy finished(&job, &platform::MailSendJob::finished);
    ASSERT_TRUE(job.start(server, message()));
    EXPECT_TRUE(job.running());
    EXPECT_FALSE(job.start(server, message())) << "a second send while one runs";
    // The condition never holds, so this simply lets 300 ms pass, in which the job can connect and
    // begin to wait. Cancelling at once could hit a job that has not reached the network yet.
    testsupport::waitFor([] { return false; }, 300);
    EXPECT_TRUE(finished.isEmpty());
    QElapsedTimer clock;
    clock.start();
    job.cancel();
    // The wait allows more time than the 5 seconds demanded next, so a slow cancel fails with its
    // measured time rather than as a plain timeout.
    ASSERT_TRUE(testsupport::waitFor([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_LT(clock.elapsed(), 5000);
    // A cancelled job still emits finished, so whoever waits for that signal is not left hanging.
    EXPECT_EQ(finished.first().at(0).value<Result>(), Result::Cancelled);
    EXPECT_FALSE(job.running());
}
