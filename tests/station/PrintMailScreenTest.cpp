// The real station on the X display (Xvfb), driven by pointer and key events through
// xdotool, for two guests in a row: each prints the signed picture into a one-page PDF,
// records a voice note that the save stores under the picture's name, and mails the picture
// to a real SMTP server on loopback, by the mail button or automatically after the save.
#include "SigningLayout.h"

#include "PdfPages.h"
#include "ScreenGrab.h"
#include "SmtpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::SmtpServer;
using testsupport::waitFor;

using testsupport::windowRect;
using testsupport::xdotool;

namespace {

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

// Where a control of the signing window lies on a 1920 x 1080 screen.
QPoint centreOf(int id)
{
    const QSize client = signing::TemplateClientSize();
    const double sx = 1920.0 / client.width();
    const double sy = 1080.0 / client.height();
    const QRect r = signing::DluToPixels(signing::FindControl(id)->dlu);
    return QRect(int(r.x() * sx), int(r.y() * sy), int(r.width() * sx), int(r.height() * sy))
        .center();
}

void click(QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// The visible window of the process whose title contains `title`, once there is one.
QString findWindow(qint64 pid, const QString& title, int timeoutMs = 30000)
{
    QString found;
    waitFor(
        [&] {
            const QStringList ids =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(pid)})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (xdotool({QStringLiteral("getwindowname"), id}).contains(title))
                    found = id;
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

// The files below `folder` whose path ends with `suffix`, sorted.
QStringList filesBelow(const QString& folder, const QString& suffix)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(suffix))
            out << f;
    }
    out.sort();
    return out;
}

// The share of sample points where the printed page shows the picture placed in `where`.
double matchShare(const QImage& page, const QRect& where, const QImage& picture)
{
    const QImage scaled =
        picture.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    int near = 0, samples = 0;
    for (int y = 8; y < scaled.height() - 8; y += 11)
        for (int x = 8; x < scaled.width() - 8; x += 11) {
            ++samples;
            near += testsupport::colourDistance(page.pixel(where.topLeft() + QPoint(x, y)),
                                                scaled.pixel(x, y)) <= 48;
        }
    return samples ? double(near) / samples : 0.0;
}

struct Mode {
    const char* name;
    int defaultPrinter;
    int automail;
    int security; // [Mail] security
};

class PrintMailScreen : public ::testing::TestWithParam<Mode> {};

} // namespace

TEST_P(PrintMailScreen, TwoGuestsPrintRecordSaveAndMail)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    const Mode mode = GetParam();
    const QString serverMode = mode.security == 0   ? QStringLiteral("plain")
                               : mode.security == 1 ? QStringLiteral("starttls")
                                                    : QStringLiteral("tls");
    SmtpServer server(serverMode);
    ASSERT_GT(server.port, 0);

    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    for (const char* d : {"Bin", "template", "Data/签到照片"})
        QDir(suite.path()).mkpath(QString::fromUtf8(d));
    for (const char* f : {"Tessaly", "Bin/language.ini", "template/1.png", "template/2.png"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                suite.filePath(QLatin1String(f))));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    QByteArray settings = "[STORAGEPATH]\nLastPath=Data/签到照片/\n[config]\nDefaultPrinter=" +
                          QByteArray::number(mode.defaultPrinter) +
                          "\nautomail=" + QByteArray::number(mode.automail) +
                          "\n[Mail]\nserver=127.0.0.1\nport=" + QByteArray::number(server.port) +
                          "\nsecurity=" + QByteArray::number(mode.security) +
                          "\nfrom=station@example.com\n";
    if (mode.security)
        settings += "user=" + server.user.toUtf8() + "\npassword=" + server.password.toUtf8() +
                    "\ncafile=" + server.certFile.toUtf8() + "\n";
    ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), settings));

    const QString pdf = suite.filePath(QStringLiteral("print.pdf"));
    const QString boxLog = suite.filePath(QStringLiteral("boxes.log"));
    QProcessEnvironment env = testsupport::onDisplay();
    env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_PRINT_PDF"), pdf);
    env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), boxLog);
    env.insert(QStringLiteral("SUITE_MSGBOX_ANSWERS"), QStringLiteral("yes")); // fit
    env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("null"));
    QProcess station;
    station.setProcessEnvironment(env);
    station.start(suite.filePath(QStringLiteral("Tessaly")), {});
    ASSERT_TRUE(station.waitForStarted());
    ASSERT_FALSE(findWindow(station.processId(), QStringLiteral("Tessaly")).isEmpty())
        << "the signing window did not appear";
    pause(1500); // a photo in the window's first second is refused

    const QString storage = suite.filePath(QStringLiteral("Data/签到照片"));
    const QString mailTitle = QStringLiteral("发送邮件");
    const auto boxes = [&] { return QString::fromUtf8(testsupport::readFile(boxLog)); };
    const auto sendMail = [&](const QString& to, bool screenshot) {
        const QString dialog = findWindow(station.processId(), mailTitle);
        ASSERT_FALSE(dialog.isEmpty()) << "no mail dialog";
        pause(500);
        if (screenshot) {
            // Captions and buttons are drawn: dark text on the light dialog.
            QImage shot;
            int dark = 0;
            waitFor(
                [&] {
                    const QImage screen =
                        testsupport::grabDisplay(suite.filePath(QStringLiteral("screen.png")));
                    shot = screen.copy(windowRect(dialog));
                    dark = 0;
                    for (int y = 0; y < shot.height(); ++y)
                        for (int x = 0; x < shot.width(); ++x)
                            dark += qGray(shot.pixel(x, y)) < 90;
                    return dark > 300;
                },
                15000);
            ASSERT_FALSE(shot.isNull());
            if (!mode.automail) // both pictures: beside the test, for the README
                shot.save(QStringLiteral("mail-dialog.png"));
            EXPECT_GT(dark, 300) << "the mail dialog shows no text";
            EXPECT_GT(shot.width(), 400);
        }
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), to});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    };

    for (int guest = 1; guest <= 2; ++guest) {
        SCOPED_TRACE(guest);
        const QString to = QStringLiteral("guest%1@example.com").arg(guest);
        // The photo: refused until the camera's first picture, so pressed until it is kept.
        const QString photo = storage + QStringLiteral("/temp.jpg");
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(photo); }));
        bool kept = false;
        for (int attempt = 0; attempt < 6 && !kept; ++attempt) {
            click(centreOf(1001));
            kept = waitFor([&] { return QFile::exists(photo); }, 5000);
        }
        ASSERT_TRUE(kept) << "no photo";
        pause(1200);
        // Writing across the picture.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("500"),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int x = 520; x <= 1000; x += 40)
            xdotool({QStringLiteral("mousemove"), QString::number(x),
                     QString::number(500 + (x - 500) / 3)});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        click(centreOf(1016)); // record
        pause(1500);

        // Print: one page of the signed picture.
        QFile::remove(pdf);
        click(centreOf(1015));
        qint64 lastSize = -1;
        ASSERT_TRUE(waitFor(
            [&] {
                const qint64 size = QFileInfo(pdf).size();
                const bool settled = size > 0 && size == lastSize;
                lastSize = size;
                return settled;
            },
            30000))
            << "no PDF printed";
        EXPECT_EQ(pdfpages::pageCount(pdf), 1);
        const QImage page = pdfpages::render(pdf, 72);
        ASSERT_FALSE(page.isNull());
        const QRect ink = pdfpages::inkBox(page);

        // Mail by the button, unless the save mails.
        if (!mode.automail) {
            click(centreOf(1007));
            sendMail(to, guest == 1);
            ASSERT_TRUE(server.waitForMessages(guest))
                << "the mail did not arrive; boxes: " << boxes().toStdString();
        }
        pause(1100);           // the save's second differs from the photo's
        click(centreOf(1002)); // save
        if (mode.automail) {
            sendMail(to, guest == 1);
            ASSERT_TRUE(server.waitForMessages(guest))
                << "the mail did not arrive; boxes: " << boxes().toStdString();
        }

        // The save's files: the picture and, under its name, the voice note.
        QStringList pictures;
        ASSERT_TRUE(waitFor([&] {
            pictures = filesBelow(storage, QStringLiteral(".jpg"));
            pictures = pictures.filter(QStringLiteral("/WithTemplate/"));
            return pictures.size() == guest;
        })) << "the save wrote no picture";
        QString picture = pictures.first();
        for (const QString& p : pictures)
            if (QFileInfo(p).lastModified() > QFileInfo(picture).lastModified())
                picture = p;
        QDir day = QFileInfo(picture).dir();
        day.cdUp();
        const QString wav =
            day.filePath(QStringLiteral("Audio/") + QFileInfo(picture).completeBaseName() +
                         QStringLiteral(".wav"));
        EXPECT_TRUE(waitFor([&] { return QFileInfo(wav).size() > 44; })) << wav;

        // The printed page is that picture (fitted: Yes to the first print's question; the
        // default printer stretches it over the page).
        const QImage saved(picture);
        ASSERT_FALSE(saved.isNull());
        const QSize pageSize = page.size();
        const QRect where = mode.defaultPrinter
                                ? ink
                                : QRect(ink.left(), ink.top(), ink.width(),
                                        int(ink.width() * double(saved.height()) / saved.width()));
        EXPECT_LT(where.bottom(), pageSize.height());
        EXPECT_GT(matchShare(page, where, saved), 0.85);

        // The mail carried the picture the guest saw.
        const QString stored = server.messages().value(guest - 1);
        const QJsonObject meta = SmtpServer::meta(stored);
        EXPECT_EQ(meta[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{to});
        const QJsonArray attachments = meta[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), mode.automail ? 1 : 2);
        const QImage mailed(stored + u'/' + attachments[0].toString());
        EXPECT_EQ(mailed.size(), saved.size());
        if (mode.automail) {
            EXPECT_EQ(testsupport::readFile(stored + u'/' + attachments[0].toString()),
                      testsupport::readFile(picture));
        }
        pause(3000); // the saving animation hides the picture; a photo needs it back
    }

    // The print question came once, with the print dialog's answer kept; mail was "sent" twice.
    const QString log = boxes();
    EXPECT_EQ(log.count(QStringLiteral("打印方式")), mode.defaultPrinter ? 0 : 1) << log;
    EXPECT_EQ(log.count(QStringLiteral("发送成功")), 2) << log;
    EXPECT_FALSE(log.contains(QStringLiteral("发送失败"))) << log;

    station.terminate();
    station.waitForFinished(10000);
    EXPECT_EQ(station.readAllStandardError(), QByteArray()) << "warnings on stderr";
}

INSTANTIATE_TEST_SUITE_P(Modes, PrintMailScreen,
                         ::testing::Values(Mode{"AskPrinterMailButtonStartTls", 0, 0, 1},
                                           Mode{"DefaultPrinterAutomailTls", 1, 1, 2},
                                           Mode{"AskPrinterAutomailPlain", 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
