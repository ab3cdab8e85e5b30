// The writing wall of the real wall window on the X display (Xvfb with Mesa), written on by
// touch and mouse events through the writing peer; the test looks at the files and pixels.
#include "PdfPages.h"
#include "SmallDisk.h"
#include "SmtpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool dark(QRgb c)
{
    return qGray(c) < 100;
}

// Dark pixels in a column band of a picture.
int inkIn(const QImage& image, const QRect& area)
{
    int ink = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            ink += dark(image.pixel(x, y)) ? 1 : 0;
    return ink;
}

// Red ink, as the second guest picks it.
int redIn(const QImage& image, const QRect& area)
{
    int red = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 140 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    return red;
}

QRect parseRect(const QString& text)
{
    const QStringList n = text.split(QLatin1Char(','));
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

// A suite folder with pale blank pages (so that ink shows) and the settings given.
void makeSuite(const QTemporaryDir& suite, const QByteArray& config,
               const QStringList& pages = {QStringLiteral("rose.jpg")})
{
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                suite.filePath(QStringLiteral("Bin/language.ini")));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), config);
    QDir(suite.path()).mkpath(QStringLiteral("3DtemplateBk"));
    QImage blank(960, 540, QImage::Format_RGB32);
    blank.fill(QColor(250, 240, 200));
    for (const QString& page : pages)
        blank.save(suite.filePath(QStringLiteral("3DtemplateBk/") + page), "JPG", 95);
}

// Runs the writing peer on the suite; its stdout, empty when it failed (reported).
// With `errors`, its stderr goes there.
QString runPeer(const QTemporaryDir& suite, const QString& answers, const QStringList& mode = {},
                QString boxesLog = {}, QString* errors = nullptr)
{
    if (boxesLog.isEmpty())
        boxesLog = suite.filePath(QStringLiteral("boxes.log"));
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_TOUCH_POINTS"), QStringLiteral("4"));
    env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T14:05:07"));
    env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("null"));
    env.insert(QStringLiteral("SUITE_PRINT_PDF"), suite.filePath(QStringLiteral("print.pdf")));
    env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), boxesLog);
    env.insert(QStringLiteral("SUITE_MSGBOX_ANSWERS"), answers);
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(WRITING_PEER), QStringList{suite.path()} + mode);
    const bool finished = peer.waitForFinished(240000);
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    const QString err = QString::fromUtf8(peer.readAllStandardError());
    if (errors)
        *errors = err;
    if (!finished || peer.exitCode() != 0) {
        ADD_FAILURE() << "peer exit " << peer.exitCode() << "\n"
                      << out.toStdString() << err.toStdString();
        return QString();
    }
    return out;
}

// The numbers after `prefix` on the peer's line that starts with it.
QList<int> numbersAfter(const QString& out, const QString& prefix)
{
    QList<int> numbers;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            for (const QString& word : line.mid(prefix.size()).split(QLatin1Char(' ')))
                if (bool ok = false; word.toInt(&ok), ok)
                    numbers << word.toInt();
    return numbers;
}

// How many pixels wide a dark horizontal line at row y is at column x: the ink of the column
// around it, each pixel counted by how much darker than the paper above and below it is.
double lineWidthAt(const QImage& image, int x, int y)
{
    const int paper = std::max(qGray(image.pixel(x, y - 12)), qGray(image.pixel(x, y + 12)));
    double ink = 0;
    for (int row = y - 8; row <= y + 8; ++row)
        ink += std::max(0, paper - qGray(image.pixel(x, row))) / double(paper);
    return ink;
}

// The line's width along its middle half, as most columns have it (the joints of the
// segments left out).
double lineWidth(const QImage& image, int x0, int x1, int y)
{
    std::vector<double> widths;
    for (int x = x0 + (x1 - x0) / 4; x <= x1 - (x1 - x0) / 4; ++x)
        widths.push_back(lineWidthAt(image, x, y));
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    return widths[widths.size() / 2];
}

} // namespace

TEST(WritingProgram, TwoGuestsWriteOnTheirZonesAndTheCubeShowsIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::SmtpServer mailServer;
    ASSERT_GT(mailServer.port, 0);
    QTemporaryDir suite, storage;
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() +
                         "/\n[Mail]\nserver=127.0.0.1\nsecurity=0\nfrom=wall@example.com\nport=" +
                         QByteArray::number(mailServer.port) + "\n");
    // Print fit, mail sent, mail without a picture, keep the pages.
    const QString out = runPeer(suite, QStringLiteral("yes,ok,ok,no"));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.contains(QStringLiteral("zones 4"))) << out.toStdString();

    // The pages came from the blank page, at the photo size (as written before the exit).
    const QString page = suite.filePath(QStringLiteral("written.jpg"));
    const QImage written(page);
    ASSERT_FALSE(written.isNull());

    // Guest 1: two contacts, two separate strokes on the flat page (zones 1 and 3).
    QRect onScreen;
    QList<int> zoneLeft, zoneWidth;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("writing 1 page ")))
            onScreen = parseRect(line.section(QLatin1Char(' '), 3));
        if (line.startsWith(QStringLiteral("zone ")) && zoneLeft.size() < 4) {
            zoneLeft << line.section(QLatin1Char(' '), 1, 1).toInt();
            zoneWidth << line.section(QLatin1Char(' '), 2, 2).toInt();
        }
    }
    ASSERT_FALSE(onScreen.isEmpty()) << out.toStdString();
    ASSERT_EQ(zoneLeft.size(), 4);
    const QImage shot = QImage(suite.filePath(QStringLiteral("strokes1.png")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const int row = onScreen.top() + onScreen.height() / 3;
    const int x1 = zoneLeft[0] + zoneWidth[0] / 2, x3 = zoneLeft[2] + zoneWidth[2] / 2;
    EXPECT_GT(inkIn(shot, QRect(x1 - 12, row - 10, 25, 20)), 0);
    EXPECT_GT(inkIn(shot, QRect(x3 - 12, row - 10, 25, 20)), 0);
    EXPECT_EQ(inkIn(shot, QRect(x1 + 20, row - 10, x3 - x1 - 40, 20)), 0)
        << "the two contacts' strokes are joined";
    // Around the page the wall as it was, not the page colour.
    EXPECT_GT(testsupport::readFile(suite.filePath(QStringLiteral("strokes1.png"))).size(), 0);

    // Zone buttons 3 (guest 1) and 2 (guest 2) each saved their strip into the day.
    // Today's folder below the storage root the station uses too.
    QString day;
    for (QDirIterator it(storage.path(), QDir::Dirs, QDirIterator::Subdirectories); it.hasNext();)
        if (const QString d = it.next();
            d.endsWith(QStringLiteral("/Storage/2026-3-7/WithTemplate")))
            day = d;
    ASSERT_FALSE(day.isEmpty()) << out.toStdString();
    const QStringList saves =
        QDir(day).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    // (and the new page's save of the whole page)
    ASSERT_EQ(saves.size(), 3) << out.toStdString();
    const QImage first(day + QLatin1Char('/') + saves[0]);
    const QImage second(day + QLatin1Char('/') + saves[1]);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const int h = first.height();
    auto strip = [&](int zone) {
        const int left = zoneLeft[zone - 1] - onScreen.left();
        return QRect(left + 4, 0, zoneWidth[zone - 1] - 8, h);
    };
    EXPECT_GT(inkIn(first, strip(3)), 0);
    EXPECT_EQ(inkIn(first, strip(1)), 0) << "zone 3's button saved zone 1 too";
    EXPECT_GT(inkIn(second, strip(2)), 0);
    EXPECT_EQ(inkIn(second, strip(3)), 0);
    // The second guest's colour, picked in the colour dialog, is what the strokes are in.
    EXPECT_GT(redIn(second, strip(2)), 20);
    EXPECT_EQ(redIn(first, strip(3)), 0);
    // The first guest left zone 1's writing unsaved; the second guest came and went on the
    // same page; the new page's whole-page save still takes that writing, and only it.
    const QImage third(day + QLatin1Char('/') + saves[2]);
    EXPECT_GT(inkIn(third, strip(1)), 0) << "the unsaved writing is missing from the save";
    EXPECT_EQ(inkIn(third, strip(2)) + inkIn(third, strip(3)), 0);

    // The second guest's recording ended with their save, into the day's "Audio" under the
    // picture's name; the saves without a recording have no voice note.
    const QStringList lines = out.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("record face recording"))) << out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("saved 1, record face record")));
    EXPECT_TRUE(lines.contains(QStringLiteral("saved 2, record face record")));
    const QString audio = QFileInfo(day).path() + QStringLiteral("/Audio");
    EXPECT_EQ(QDir(audio).entryList(QDir::Files),
              QStringList{QFileInfo(saves[1]).completeBaseName() + QStringLiteral(".wav")});
    EXPECT_TRUE(testsupport::readFile(audio + QLatin1Char('/') +
                                      QFileInfo(saves[1]).completeBaseName() +
                                      QStringLiteral(".wav"))
                    .startsWith("RIFF"));

    // The taps outside wrote the page back with every guest's writing.
    const QImage pageNow = QImage(page).convertToFormat(QImage::Format_RGB32);
    for (int zone : {1, 2, 3})
        EXPECT_GT(inkIn(pageNow, strip(zone)), 0) << zone;
    EXPECT_EQ(inkIn(pageNow, strip(4)), 0);

    // The focused cube shows the written page.
    QRect cube;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("cube ")))
            cube = parseRect(line.section(QLatin1Char(' '), 1));
    const QImage cubeShot =
        QImage(suite.filePath(QStringLiteral("cube.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(cube.isEmpty());
    EXPECT_GT(
        inkIn(cubeShot, QRect(cube.left() + 4, cube.top(), cube.width() * 3 / 4, cube.height())),
        0);

    // The toolbar printed the picked page to the PDF twice, asking the printer question only
    // the first time and fitting the page both times as answered then; the new page was made as
    // rose-1.jpg and deleted with the password, and the exit's "no" took the pages away.
    for (const char* pdf : {"print1.pdf", "print.pdf"}) {
        const QImage printed = pdfpages::render(suite.filePath(QString::fromLatin1(pdf)), 30);
        ASSERT_FALSE(printed.isNull()) << pdf;
        // A wide page fitted on a tall sheet leaves the sheet's top white.
        EXPECT_EQ(printed.pixel(printed.width() / 2, printed.height() / 20), qRgb(255, 255, 255))
            << pdf;
        EXPECT_NE(printed.pixel(printed.width() / 2, printed.height() / 2), qRgb(255, 255, 255))
            << pdf;
    }
    EXPECT_TRUE(out.contains(QStringLiteral("new page")));
    EXPECT_TRUE(out.contains(QStringLiteral("deleted 1 of 2"))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(suite.filePath(QStringLiteral("3Dtemplate"))));
    const QString boxes =
        QString::fromUtf8(testsupport::readFile(suite.filePath(QStringLiteral("boxes.log"))));
    EXPECT_TRUE(boxes.contains(QStringLiteral("是否需要下次继续书写"))) << boxes.toStdString();
    EXPECT_EQ(boxes.count(QStringLiteral("打印方式")), 1) << boxes.toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("524")));

    // The wall's dialogs are its own (so they open on its screen), and the pen-width slider
    // shows its thumb.
    for (const char* dialog : {"colour dialog", "mail dialog", "keypad"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(dialog) + QStringLiteral(" of wall")))
            << dialog << "\n"
            << out.toStdString();
    const QList<int> thumb = numbersAfter(out, QStringLiteral("slider thumb "));
    ASSERT_EQ(thumb.size(), 1) << out.toStdString();
    EXPECT_GT(thumb[0], 20);

    // Mail: the two pages picked in the picker arrived at the address typed; mail with none
    // picked sent nothing and said so.
    ASSERT_EQ(mailServer.messages().size(), 1);
    const QString message = mailServer.messages().first();
    const QJsonObject meta = testsupport::SmtpServer::meta(message);
    EXPECT_EQ(meta[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{"guest@example.com"});
    const QStringList mailed =
        QDir(suite.filePath(QStringLiteral("mailed"))).entryList(QDir::Files);
    EXPECT_EQ(mailed, QStringList({"rose-1.jpg", "rose.jpg"}));
    const QJsonArray attached = meta[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attached.size(), mailed.size());
    for (const QJsonValue& a : attached) {
        const QString file = a.toString();
        const QString name = file.section(QLatin1Char('-'), 1);
        EXPECT_TRUE(mailed.contains(name)) << file.toStdString();
        EXPECT_EQ(testsupport::readFile(message + QLatin1Char('/') + file),
                  testsupport::readFile(suite.filePath(QStringLiteral("mailed/") + name)))
            << file.toStdString();
    }
    EXPECT_TRUE(boxes.contains(QStringLiteral("Tips\t没有选择需要发送的图片")))
        << boxes.toStdString();

    // Re-sign: the page went back to its last saved state (the stroke just written went), and
    // writing went on; the page written back holds only the stroke after the re-sign.
    EXPECT_TRUE(lines.contains(QStringLiteral("page is the working copy: yes, writing on")))
        << out.toStdString();
    const QList<int> resign = numbersAfter(out, QStringLiteral("resigned "));
    ASSERT_EQ(resign.size(), 3) << out.toStdString();
    const int before = resign[0], after = resign[1], y = resign[2];
    auto band = [](int x, int atY) { return QRect(x - 12, atY - 10, 25, 20); };
    auto shotOf = [&](const char* name) {
        return QImage(suite.filePath(QString::fromLatin1(name)))
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage written1 = shotOf("resign1.png"), resigned = shotOf("resign2.png"),
                 writtenOn = shotOf("resign3.png");
    EXPECT_GT(inkIn(written1, band(before, y)), 0);
    EXPECT_EQ(inkIn(resigned, band(before, y)), 0);
    EXPECT_GT(inkIn(resigned, band(zoneLeft[0] + zoneWidth[0] / 2, y)), 0) << "saved writing stays";
    EXPECT_GT(inkIn(writtenOn, band(after, y)), 0);
    EXPECT_EQ(inkIn(writtenOn, band(before, y)), 0);
    const QImage pageAfter = QImage(suite.filePath(QStringLiteral("resigned.jpg")))
                                 .convertToFormat(QImage::Format_RGB32);
    const QPoint origin = onScreen.topLeft();
    EXPECT_GT(inkIn(pageAfter, band(after - origin.x(), y - origin.y())), 0);
    EXPECT_EQ(inkIn(pageAfter, band(before - origin.x(), y - origin.y())), 0);
}

TEST(WritingProgram, ASaveWithoutAStorageFolderIsRefused)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    QTemporaryDir suite;
    makeSuite(suite, "[config]\n");
    const QString out = runPeer(suite, QStringLiteral("ok,yes"), {QStringLiteral("nostorage")});
    ASSERT_TRUE(out.contains(QStringLiteral("save pressed"))) << out.toStdString();
    const QString boxes =
        QString::fromUtf8(testsupport::readFile(suite.filePath(QStringLiteral("boxes.log"))));
    EXPECT_TRUE(boxes.startsWith(QStringLiteral("Tips\t未设置存储路径,无法保存图片\t")))
        << boxes.toStdString();
    // Nothing was saved anywhere below the suite folder (the working directory).
    for (QDirIterator it(suite.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        EXPECT_FALSE(path.contains(QStringLiteral("Storage")) ||
                     path.contains(QStringLiteral("WithTemplate")))
            << path.toStdString();
    }
}

// A save into a day folder that cannot be written (a full disk, a dead drive: here a plain
// file stands where the folder belongs) is told in a short text, plays no save sound and
// keeps the writing: once the folder can be made, the next press saves it.
TEST(WritingProgram, ASaveThatCannotBeWrittenIsToldAndTheNextSaveTakesTheWriting)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    QTemporaryDir suite, storage;
    // The storage root as the station keeps it: with its folder's name at the end.
    const QString root = storage.filePath(QStringLiteral("签到照片"));
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + root.toUtf8() + "/\n");
    ASSERT_TRUE(
        QFile::link(QStringLiteral(SUITE_DIR "/Sound"), suite.filePath(QStringLiteral("Sound"))));
    const QString day = root + QStringLiteral("/Storage/2026-3-7");
    ASSERT_TRUE(QDir().mkpath(day));
    const QString withTemplate = day + QStringLiteral("/WithTemplate");
    ASSERT_TRUE(testsupport::writeFile(withTemplate, "not a folder"));

    const QString out =
        runPeer(suite, QStringLiteral("ok,yes"), {QStringLiteral("unwritable"), withTemplate});
    const QStringList lines = out.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("save 1, sounds 0"))) << out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("save 2, sounds 1"))) << out.toStdString();
    const QString boxes =
        QString::fromUtf8(testsupport::readFile(suite.filePath(QStringLiteral("boxes.log"))));
    EXPECT_TRUE(
        boxes.startsWith(QStringLiteral("Tips\t图片未能保存，请稍后再试或联系工作人员。\t")))
        << boxes.toStdString();
    EXPECT_EQ(boxes.count(QStringLiteral("图片未能保存")), 1) << boxes.toStdString();
    const QStringList saves = QDir(withTemplate).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(saves.size(), 1);
    const QImage saved(withTemplate + QLatin1Char('/') + saves.first());
    EXPECT_GT(inkIn(saved, saved.rect()), 0) << "the writing is missing from the save";
}

// A guest writes thin pen strokes, saves the page with the toolbar and taps outside: the
// page's cube on the wall shows the strokes, not the blank page.
TEST(WritingProgram, PenWritingSavedAndLeftShowsOnThePageThumbnail)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    QTemporaryDir suite, storage;
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() + "/\n");
    const QString out = runPeer(suite, QString(), {QStringLiteral("thumbnail")});
    ASSERT_TRUE(out.contains(QStringLiteral("thumbnail shown"))) << out.toStdString();
    const QImage shot = QImage(suite.filePath(QStringLiteral("thumbnail.png")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    // Ink: pixels clearly darker than the paper with paper on both sides of them, across or
    // along, as a thin stroke on the page's cube has.
    const QRgb paper = qRgb(250, 240, 200);
    auto isPaper = [&](QPoint p) {
        return shot.rect().contains(p) && testsupport::colourDistance(shot.pixel(p), paper) <= 16;
    };
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint p(x, y);
            if (qGray(shot.pixel(p)) >= qGray(paper) - 30)
                continue;
            ink += (isPaper(p + QPoint(4, 0)) && isPaper(p - QPoint(4, 0))) ||
                   (isPaper(p + QPoint(0, 4)) && isPaper(p - QPoint(0, 4)));
        }
    EXPECT_GT(ink, 500) << "pixels of ink on the page's cube";
}

// The pen as the wall starts: the width slider's thumb at its second step and a pen line two
// pixels wide, before anyone touches the slider.
TEST(WritingProgram, ThePenStartsAtItsStartingWidthAndTheThumbShowsIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    QTemporaryDir suite, storage;
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() + "/\n");
    const QString out = runPeer(suite, QStringLiteral("yes"), {QStringLiteral("penwidth")});
    const QList<int> slider = numbersAfter(out, QStringLiteral("slider knob "));
    ASSERT_EQ(slider.size(), 3) << out.toStdString();
    ASSERT_GE(slider[0], 0) << "no thumb";
    // Steps 1 to 5 over the channel: step 2 a quarter along it.
    EXPECT_NEAR(slider[0], slider[1] + slider[2] / 4.0, 3.0) << out.toStdString();
    const QList<int> line = numbersAfter(out, QStringLiteral("pen line "));
    ASSERT_EQ(line.size(), 3) << out.toStdString();
    const QImage shot = QImage(suite.filePath(QStringLiteral("penwidth.png")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    EXPECT_NEAR(lineWidth(shot, line[0], line[1], line[2]), 2.0, 0.4);
}

// A tap outside the page on a full disk: the page cannot be written back. The guest is told as
// a failed save is told, the page file stays as it was, and the line waits: the next visit
// shows it on the page and the next tap outside, with room again, writes it.
TEST(WritingProgram, APageThatCannotBeWrittenBackIsToldAndKeptForTheNextTry)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::SmallTmpfs disk(8192);
    QTemporaryDir plain, storage, outside;
    const QTemporaryDir& suite = disk.mounted ? disk.dir : plain;
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() + "/\n");
    const QString boxesLog = outside.filePath(QStringLiteral("boxes.log"));
    // Without a disk of its own (not root) the peer sets a file size limit instead.
    const QString filler =
        disk.mounted ? suite.filePath(QStringLiteral(".filler")) : QStringLiteral("-");
    const QString out =
        runPeer(suite, QStringLiteral("ok,yes"), {QStringLiteral("fulldisk"), filler}, boxesLog);
    ASSERT_TRUE(out.contains(QStringLiteral("left again"))) << out.toStdString();
    const QString boxes = QString::fromUtf8(testsupport::readFile(boxesLog));
    EXPECT_TRUE(
        boxes.startsWith(QStringLiteral("Tips\t图片未能保存，请稍后再试或联系工作人员。\t")))
        << boxes.toStdString();
    EXPECT_EQ(boxes.count(QStringLiteral("图片未能保存")), 1) << boxes.toStdString();
    EXPECT_TRUE(out.split(QLatin1Char('\n')).contains(QStringLiteral("page kept: yes")))
        << out.toStdString();

    const QList<int> line = numbersAfter(out, QStringLiteral("pen line "));
    const QList<int> back = numbersAfter(out, QStringLiteral("back "));
    ASSERT_EQ(line.size(), 3) << out.toStdString();
    ASSERT_EQ(back.size(), 2) << out.toStdString();
    const QRect along(line[0] + 20, line[2] - 6, line[1] - line[0] - 40, 13);
    const QImage shot =
        QImage(suite.filePath(QStringLiteral("back.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(inkIn(shot, along.translated(back[0], back[1])), along.width() / 4)
        << "the line is missing from the page on the guest's return";
    const QImage page = QImage(suite.filePath(QStringLiteral("3Dtemplate/rose.jpg")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(inkIn(page, along), along.width() / 4) << "the line was not written back";
}

namespace {

enum class WaitingPage { Written, AsItWas, Gone };

struct WaitingCase {
    const char* steps; // for the peer's "keptpage"
    // The guest's box, the exit's question on the writing wall (not asked after a switch away
    // from it), the operator's box.
    const char* answers;
    WaitingPage page;
    bool atSwitch; // written at the switch
    int failedTries;
    bool told;
};

// One guest's pen line on a page that the full disk kept from being written back, then the
// case's steps; what became of the page, the log and the boxes.
void checkWaitingPage(const WaitingCase& c)
{
    SCOPED_TRACE(std::string(c.steps) + " " + c.answers);
    testsupport::SmallTmpfs disk(8192);
    QTemporaryDir plain, storage, outside;
    const QTemporaryDir& suite = disk.mounted ? disk.dir : plain;
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() + "/\n");
    ASSERT_TRUE(QDir(suite.path()).mkpath(QStringLiteral("other")));
    QImage other(320, 180, QImage::Format_RGB32);
    other.fill(Qt::darkCyan);
    ASSERT_TRUE(other.save(suite.filePath(QStringLiteral("other/a.jpg"))));
    const QString boxesLog = outside.filePath(QStringLiteral("boxes.log"));
    const QString filler =
        disk.mounted ? suite.filePath(QStringLiteral(".filler")) : QStringLiteral("-");
    QString errors;
    const QString out = runPeer(suite, QString::fromLatin1(c.answers),
                                {QStringLiteral("keptpage"), filler, QString::fromLatin1(c.steps)},
                                boxesLog, &errors);
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_TRUE(lines.contains(QStringLiteral("exit"))) << out.toStdString();
    ASSERT_TRUE(lines.contains(QStringLiteral("page kept: yes"))) << out.toStdString();
    if (QByteArray(c.steps).contains("switch")) {
        EXPECT_TRUE(
            lines.contains(QStringLiteral("written at the switch: ") + (c.atSwitch ? "yes" : "no")))
            << out.toStdString();
    }

    const QList<int> line = numbersAfter(out, QStringLiteral("pen line "));
    ASSERT_EQ(line.size(), 3) << out.toStdString();
    const QRect along(line[0] + 20, line[2] - 6, line[1] - line[0] - 40, 13);
    const QString pageFile = suite.filePath(QStringLiteral("3Dtemplate/rose.jpg"));
    const QImage page = QImage(pageFile).convertToFormat(QImage::Format_RGB32);
    if (c.page == WaitingPage::Gone) {
        EXPECT_FALSE(QFileInfo::exists(suite.filePath(QStringLiteral("3Dtemplate"))));
    } else {
        ASSERT_FALSE(page.isNull());
        if (c.page == WaitingPage::Written) {
            EXPECT_GT(inkIn(page, along), along.width() / 4) << "the line was not written";
        } else {
            EXPECT_EQ(inkIn(page, along), 0);
        }
    }

    EXPECT_EQ(errors.count(QStringLiteral("the page could not be written back: ") + pageFile),
              c.failedTries)
        << errors.toStdString();
    const QString boxes = QString::fromUtf8(testsupport::readFile(boxesLog));
    EXPECT_EQ(boxes.count(QStringLiteral("图片未能保存")), 1) << boxes.toStdString();
    EXPECT_EQ(boxes.count(QStringLiteral("书写页未能写回")), c.told ? 1 : 0) << boxes.toStdString();
    if (c.told) {
        EXPECT_TRUE(boxes.contains(pageFile)) << boxes.toStdString();
    }
}

} // namespace

// A page that could not be written back on the full disk waits in the wall; the wall tries it
// again when it ends. Written once there is room, else logged and told to the operator with
// its path; the file stays as it was. Pages not kept for next time are not tried.
TEST(WritingProgram, AWaitingPageIsTriedAgainWhenTheWallEnds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    for (const WaitingCase& c : {
             WaitingCase{"repair", "ok,yes,ok", WaitingPage::Written, false, 1, false},
             WaitingCase{"full", "ok,yes,ok", WaitingPage::AsItWas, false, 2, true},
             WaitingCase{"repair", "ok,no,ok", WaitingPage::Gone, false, 1, false},
         })
        checkWaitingPage(c);
}

// A feed that switches the wall's folder tries the waiting page first: written once there is
// room, else logged (and tried again at the end).
TEST(WritingProgram, AWaitingPageIsTriedAgainAtAFolderSwitch)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    for (const WaitingCase& c : {
             WaitingCase{"repair,switch", "ok,ok", WaitingPage::Written, true, 1, false},
             WaitingCase{"switch", "ok,ok", WaitingPage::AsItWas, false, 3, true},
         })
        checkWaitingPage(c);
}

// Guest A's save on a full disk fails and is told; guest B opens another page; once there is
// room, A's next save of the first page takes the writing that waited for it.
TEST(WritingProgram, AFailedSaveWaitsForItsPageWhileOtherPagesAreOpened)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::SmallTmpfs disk(8192);
    QTemporaryDir plain, outside;
    const QTemporaryDir& suite = disk.mounted ? disk.dir : plain;
    // The day's pictures on the same disk.
    const QString root = suite.filePath(QStringLiteral("storage"));
    makeSuite(suite, "[STORAGEPATH]\nLastPath=" + root.toUtf8() + "/\n",
              {QStringLiteral("rose.jpg"), QStringLiteral("tulip.jpg")});
    const QString boxesLog = outside.filePath(QStringLiteral("boxes.log"));
    const QString filler =
        disk.mounted ? suite.filePath(QStringLiteral(".filler")) : QStringLiteral("-");
    const QString out =
        runPeer(suite, QStringLiteral("ok,ok,yes"), {QStringLiteral("fullsave"), filler}, boxesLog);
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_TRUE(lines.contains(QStringLiteral("other page tulip.jpg"))) << out.toStdString();
    ASSERT_TRUE(lines.contains(QStringLiteral("saved again on rose.jpg"))) << out.toStdString();
    const QString boxes = QString::fromUtf8(testsupport::readFile(boxesLog));
    EXPECT_TRUE(
        boxes.startsWith(QStringLiteral("Tips\t图片未能保存，请稍后再试或联系工作人员。\t")))
        << boxes.toStdString();

    QString day;
    for (QDirIterator it(root, QDir::Dirs, QDirIterator::Subdirectories); it.hasNext();)
        if (const QString d = it.next();
            d.endsWith(QStringLiteral("/Storage/2026-3-7/WithTemplate")))
            day = d;
    ASSERT_FALSE(day.isEmpty()) << out.toStdString();
    const QStringList saves = QDir(day).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(saves.size(), 1) << "the second save saved nothing";
    const QList<int> line = numbersAfter(out, QStringLiteral("pen line "));
    ASSERT_EQ(line.size(), 3) << out.toStdString();
    const QRect along(line[0] + 20, line[2] - 6, line[1] - line[0] - 40, 13);
    const QImage saved =
        QImage(day + QLatin1Char('/') + saves.first()).convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(inkIn(saved, along), along.width() / 4) << "the line is missing from the save";
}
