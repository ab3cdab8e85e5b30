// The writing wall without a window: zones, names, pages and encoders, the layers a guest
// writes on and what the saves make of them, the picture picker's grid and the password.
#include "CPasswordDlg.h"
#include "Paths.h"
#include "PickerModel.h"
#include "SmallDisk.h"
#include "TemplatePages.h"
#include "TestSupport.h"
#include "WritingGeometry.h"
#include "WritingWall.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vemo::wall;

namespace {

// The list is sorted by name, so a test can compare it whole. Hidden files are left out: a
// leftover dot file would not show here, and the small-disk test therefore lists its folder with
// QDir::Hidden itself.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A picture with something in every corner, so scaling from a smaller copy shows.
QImage patterned(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    // Every even column turns black and every odd one keeps the colour. Stripes one pixel wide are
    // lost when the picture shrinks, so a copy enlarged again cannot equal the original.
    for (int x = 0; x < size.width(); x += 2)
        p.fillRect(x, 0, 1, size.height(), Qt::black);
    return image;
}

} // namespace

TEST(WritingGeometry, ZoneWidths)
{
    // left is the photo's left edge on the screen. Rule 0 with 4 zones cuts a 1920 screen at 480,
    // 960 and 1440; a photo from 240 to 1680 then gets 240, 480, 480 and 240. With 3 zones the
    // columns are 640 wide, giving 400, 640 and 400, and the entry past the zone count holds the
    // plain column width. With a left edge of 560 the first border at 480 falls outside the photo,
    // and at 480 it would leave a first zone of width 0, so both fall back to 800 / 4 = 200.
    struct Case {
        int rule, zones, photo, screen, left;
        ZoneWidths expected;
    } cases[] = {
        {0, 4, 1440, 1920, 240, {240, 480, 480, 240}}, // borders on the screen's columns
        {0, 3, 1440, 1920, 240, {400, 640, 400, 640}},
        {0, 2, 1440, 1920, 240, {720, 720, 960, 960}},
        {1, 3, 1440, 1920, 240, {480, 480, 480, 480}},
        {2, 4, 800, 1920, 560, {200, 200, 200, 200}},
        {0, 4, 800, 1920, 560, {200, 200, 200, 200}}, // inside the inner columns: equal parts
        {0, 4, 800, 1920, 480, {200, 200, 200, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoneWidths(c.rule, c.zones, c.photo, c.screen, c.left), c.expected)
            << c.rule << " " << c.zones << " left " << c.left;
}

TEST(WritingGeometry, ZoneBitsStripsAndEraser)
{
    // The page covers x 240 to 1679 and y 100 to 909. Its zones start at x 240, 480, 960 and 1440.
    const QRect page(240, 100, 1440, 810);
    const ZoneRects zones = zoneRects(page, {240, 480, 480, 240});
    // Zone n answers with bit 1 << (n - 1), and a border pixel belongs to the zone on its right: x
    // 479 gives 1, x 480 gives 2. The first pixel past the page on any side gives 0.
    struct {
        QPoint at;
        int bit;
    } hits[] = {{{240, 100}, 1},  {{479, 500}, 1},  {{480, 500}, 2}, {{1000, 909}, 4},
                {{1679, 500}, 8}, {{1680, 500}, 0}, {{500, 99}, 0},  {{500, 910}, 0}};
    for (const auto& h : hits)
        EXPECT_EQ(zoneBitAt(zones, h.at), h.bit) << h.at.x() << "," << h.at.y();

    // Strips are counted from 1 and measured from the page's own corner, not the screen's: zone 3
    // starts at 240 + 480 = 720, whatever the page's place on the wall.
    EXPECT_EQ(zoneStrip(1, {240, 480, 480, 240}, 810), QRect(0, 0, 240, 810));
    EXPECT_EQ(zoneStrip(3, {240, 480, 480, 240}, 810), QRect(720, 0, 480, 810));

    // Half the side is 5 times the factor, cut to a whole number, so 1.5 gives 7 and a square of
    // 14, not 15. Clipping shortens the square instead of moving it: at x 245 it would run from
    // 235 to 255, and 240 to 255 remains, 15 wide.
    struct {
        QPoint at;
        double factor;
        QRect square;
    } erasers[] = {{{500, 500}, 2.0, QRect(490, 490, 20, 20)},
                   {{245, 500}, 2.0, QRect(240, 490, 15, 20)},   // clipped at the left edge
                   {{1675, 905}, 2.0, QRect(1665, 895, 15, 15)}, // bottom-right corner
                   {{500, 500}, 1.5, QRect(493, 493, 14, 14)}};
    for (const auto& e : erasers)
        EXPECT_EQ(eraserSquare(e.at, e.factor, page), e.square) << e.factor;
}

TEST(WritingGeometry, NamesAndVoiceNotes)
{
    // The text from the last dash up to the extension is dropped, so "a-b-c.jpg" loses just "-c".
    // A name without an extension stays whole even when it has a dash.
    struct {
        const char* name;
        const char* blank;
    } bases[] = {{"page-3.png", "page.png"},
                 {"rose-2.jpg", "rose.jpg"},
                 {"rose.jpg", "rose.jpg"},
                 {"a-b-c.jpg", "a-b.jpg"},
                 {"x-1", "x-1"}};
    for (const auto& b : bases)
        EXPECT_EQ(blankPageName(QString::fromUtf8(b.name)), QString::fromUtf8(b.blank));

    // The note is found from the day folder, the parent of the picture's folder, and lies under
    // Storage even when the picture is under lottery. An absolute picture name counts by its file
    // name alone: "9-0-1.jpg" becomes Audio/9-0-1.wav.
    struct {
        const char* folder;
        const char* name;
        const char* note;
    } notes[] = {
        {"/s/3Dtemplate", "page.jpg", ""},
        {"/r/Storage/2026-3-7/WithTemplate", "14-5-7.jpg", "/r/Storage/2026-3-7/Audio/14-5-7.wav"},
        {"/r/lottery/2026-3-7/1", "14-5-7.jpg", "/r/Storage/2026-3-7/Audio/14-5-7.wav"},
        {"/r/Storage/2026-3-7/WithTemplate", "/r/Storage/2026-3-7/WithTemplate/9-0-1.jpg",
         "/r/Storage/2026-3-7/Audio/9-0-1.wav"},
        {"lottery", "a.jpg", ""},
    };
    for (const auto& n : notes)
        EXPECT_EQ(voiceNotePath(QString::fromUtf8(n.folder), QString::fromUtf8(n.name)),
                  QString::fromUtf8(n.note))
            << n.folder << " " << n.name;
}

TEST(WritingGeometry, UniqueNamesAndPrintFit)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("rose.jpg")), "x");
    testsupport::writeFile(dir.filePath(QStringLiteral("rose-1.jpg")), "x");
    // The plain name and number 1 are both taken, so the first free number is 2.
    EXPECT_EQ(makeUniqueName(dir.path(), QStringLiteral("rose.jpg")),
              dir.filePath(QStringLiteral("rose-2.jpg")));
    EXPECT_EQ(makeUniqueName(dir.path(), QStringLiteral("tulip.jpg")),
              dir.filePath(QStringLiteral("tulip.jpg")));
    // A name may carry folders. Asking for it has a side effect: the missing folders a and a/b are
    // created, though the caller has written nothing yet.
    EXPECT_EQ(makeUniqueName(dir.path(), QStringLiteral("a/b/c.jpg")),
              dir.filePath(QStringLiteral("a/b/c.jpg")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());

    // With fit on, the picture keeps its shape and is centred. 1440x810 on a page 4000 wide
    // becomes 4000 * 810 / 1440 = 2250 high, and (6000 - 2250) / 2 = 1875 is left above it. With
    // fit off it fills the page and its shape is lost.
    struct {
        QSize picture, page;
        bool fit;
        QRect at;
    } prints[] = {
        {{1440, 810}, {4000, 6000}, false, QRect(0, 0, 4000, 6000)}, // stretched
        {{1440, 810}, {4000, 6000}, true, QRect(0, 1875, 4000, 2250)},
        {{810, 1440}, {6000, 4000}, true, QRect(1875, 0, 2250, 4000)},
        {{600, 400}, {600, 400}, true, QRect(0, 0, 600, 400)},
    };
    for (const auto& p : prints)
        EXPECT_EQ(printFitRect(p.picture, p.page, p.fit), p.at) << p.fit;
}

TEST(WritingGeometry, WhatAZoneSaveTakes)
{
    // The strips start at 0, 240, 720 and 1200 within the page, which is how the rectangles below
    // name a zone.
    const ZoneWidths w{240, 480, 480, 240};
    // bits are the zones written on, after those still unsaved. 5 is zones 1 and 3: saving zone 1
    // leaves 4, saving zone 3 leaves 1, and zone 2 has no bit set, so it saves nothing and leaves
    // 5. A rectangle that matches no strip cannot tell which bit to clear, so 3 stays 3.
    struct {
        QRect rect;
        int bits;
        bool save;
        int after;
    } cases[] = {
        {QRect(0, 0, 1440, 810), 0, false, 0},  // nothing written
        {QRect(0, 0, 1440, 810), 5, true, 0},   // the whole page clears every bit
        {QRect(0, 0, 240, 810), 5, true, 4},    // zone 1
        {QRect(240, 0, 480, 810), 5, false, 5}, // zone 2 holds nothing
        {QRect(720, 0, 480, 810), 5, true, 1},  // zone 3
        {QRect(1200, 0, 240, 810), 8, true, 0}, // zone 4
        {QRect(100, 0, 50, 810), 3, true, 3},   // no zone's strip: saved, bits kept
    };
    for (const auto& c : cases) {
        const ZoneSave s = decideZoneSave(c.rect, 1440, w, c.bits);
        EXPECT_EQ(s.save, c.save) << c.rect.left() << " bits " << c.bits;
        EXPECT_EQ(s.bits, c.after) << c.rect.left() << " bits " << c.bits;
    }
}

TEST(TemplatePages, EncodersByName)
{
    // The extension is looked for anywhere in the name and in any case, not just at its end:
    // "bmp.jpg" gives bmp and "png-notes.txt" gives png. "a.jpeg" is not found, as it does not
    // contain "jpg".
    struct {
        const char* name;
        bool found;
        const char* format;
    } cases[] = {{"page.bmp", true, "bmp"}, {"PAGE.JPG", true, "jpeg"},    {"a.png", true, "png"},
                 {"bmp.jpg", true, "bmp"},  {"a.jpeg", false, ""},         {"a.gif", false, ""},
                 {"a.tif", false, ""},      {"png-notes.txt", true, "png"}};
    for (const auto& c : cases) {
        QByteArray format;
        EXPECT_EQ(getEncoderByExtension(QString::fromUtf8(c.name), &format), c.found) << c.name;
        if (c.found) {
            // Two letters are enough to tell the formats apart and let "jpg" and "jpeg" both pass
            // for the same encoder.
            EXPECT_EQ(format.toLower().left(2), QByteArray(c.format).left(2)) << c.name;
        }
    }
    QByteArray format;
    // Qt reads GIF but has no writer for it, so the search ends with -1. Found encoders answer
    // with an index from 0 up.
    EXPECT_EQ(findEncoderForMime(QStringLiteral("image/gif"), &format), -1);
    EXPECT_GE(findEncoderForMime(QStringLiteral("image/png"), &format), 0);
    EXPECT_EQ(format, "png");
}

TEST(TemplatePages, PagesAreMadeFromTheBlankPagesOnce)
{
    QTemporaryDir start;
    const QString blank = start.filePath(QStringLiteral("3DtemplateBk")); // either spelling
    QDir().mkpath(blank);
    const QImage rose = patterned({400, 300}, Qt::red);
    // PNG loses nothing, so this picture can be compared pixel by pixel at the end of the test.
    rose.save(blank + QStringLiteral("/rose.png"));
    patterned({200, 100}, Qt::green).save(blank + QStringLiteral("/tulip.jpg"));
    // The content is no real picture. It must pass through byte for byte, since a GIF cannot be
    // encoded at the new size.
    testsupport::writeFile(blank + QStringLiteral("/lily.gif"), "GIF89a-not-resized");
    // This one already has the photo size asked for below.
    patterned({160, 90}, Qt::blue).save(blank + QStringLiteral("/fit.png"));
    const QString pages = start.filePath(QStringLiteral("3Dtemplate"));

    // The result is 0 even though lily.gif could not be resized.
    EXPECT_EQ(normalizeTemplateBackgrounds(start.path(), {160, 90}), 0);
    EXPECT_EQ(filesIn(pages), QStringList({"fit.png", "lily.gif", "rose.png", "tulip.jpg"}));
    EXPECT_EQ(QImage(pages + QStringLiteral("/rose.png")).size(), QSize(160, 90));
    EXPECT_EQ(QImage(pages + QStringLiteral("/tulip.jpg")).size(), QSize(160, 90));
    EXPECT_EQ(testsupport::readFile(pages + QStringLiteral("/lily.gif")), "GIF89a-not-resized");
    EXPECT_EQ(filesIn(blank), QStringList({"fit.png", "lily.gif", "rose.png", "tulip.jpg"}))
        << "no temporary file stays among the pages";
    const QString backup = start.filePath(QStringLiteral("3Dtemplatebk_bak"));
    // The backup holds the picture at its first size, which is what a later change of photo size
    // needs as its source.
    EXPECT_EQ(QImage(backup + QStringLiteral("/rose.png")).size(), QSize(400, 300));

    // Pages of the last run stay; written pages are not replaced.
    testsupport::writeFile(pages + QStringLiteral("/rose.png"), "written");
    // The page folder now holds a rose.png that is no picture at all. If the run made the page
    // again, this text would be gone.
    normalizeTemplateBackgrounds(start.path(), {160, 90});
    EXPECT_EQ(testsupport::readFile(pages + QStringLiteral("/rose.png")), "written");

    // A second photo-size change starts again from the originals, not from the small copy.
    QDir(pages).removeRecursively();
    normalizeTemplateBackgrounds(start.path(), {400, 300});
    const QImage again(pages + QStringLiteral("/rose.png"));
    ASSERT_EQ(again.size(), QSize(400, 300));
    // QImage equality also compares the pixel format, and the PNG reader chooses its own, so the
    // page is converted first. An enlarged 160x90 copy would fail here because its stripes are
    // gone.
    EXPECT_EQ(again.convertToFormat(QImage::Format_RGB32), rose);
    EXPECT_EQ(QImage(backup + QStringLiteral("/rose.png")).size(), QSize(400, 300));
}

TEST(TemplatePages, APictureIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.png"));
    testsupport::writeFile(page, "old");
    // There is no encoder for the name, so the write is refused. The file list at the end shows
    // that neither a.gif nor a temporary file was left.
    EXPECT_FALSE(writePicture(patterned({8, 8}, Qt::red), dir.filePath(QStringLiteral("a.gif"))));
    // An existing file is replaced by a successful write.
    EXPECT_TRUE(writePicture(patterned({8, 8}, Qt::red), page));
    EXPECT_EQ(QImage(page).size(), QSize(8, 8));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"page.png"}));
}

// A disk with room for part of the picture: nothing truncated is committed, the failure is
// told, and once there is room the same write succeeds.
TEST(TemplatePages, APictureThatDoesNotFitIsNotWritten)
{
    // Random pixels hardly compress, so the JPEG of these 76800 pixels needs more than the 48 KB
    // left for it below. A plain picture would fit and the test would prove nothing.
    QImage noise(320, 240, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    testsupport::SmallTmpfs disk(1024);
    std::optional<testsupport::FileSizeLimit> limit;
    const QString filler = disk.dir.filePath(QStringLiteral(".filler"));
    // The filler first takes the whole disk and is then cut by 48 KB, so exactly that much is free
    // for the picture.
    if (disk.mounted) {
        disk.fill();
        QFile(filler).resize(QFileInfo(filler).size() - 48 * 1024);
    } else {
        limit.emplace(48 * 1024); // not root: the file size limit stands in for the disk
    }
    const QString save = disk.dir.filePath(QStringLiteral("12-5-9.jpg"));
    const QString page = disk.dir.filePath(QStringLiteral("page.jpg"));
    // This must come before the writes that fail: the page is the case of a file that already has
    // content to lose.
    ASSERT_TRUE(testsupport::writeFile(page, "old"));
    // The first path does not exist yet, the second does. A failed write must neither create the
    // one nor touch the other.
    for (const QString& path : {save, page}) {
        SCOPED_TRACE(path.toStdString());
        // An absent file is nullopt and an empty one is an empty array, so the comparison after
        // the write also catches a file created with nothing in it.
        const std::optional<QByteArray> before =
            QFileInfo::exists(path) ? std::optional(testsupport::readFile(path)) : std::nullopt;
        QString reason;
        EXPECT_FALSE(writePicture(noise, path, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(QFileInfo::exists(path) ? std::optional(testsupport::readFile(path))
                                          : std::nullopt,
                  before);
    }
    // Hidden files are listed too, because a temporary file could have a leading dot. That brings
    // in the filler, which is taken out again.
    QStringList left = QDir(disk.dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral(".filler"));
    EXPECT_EQ(left, QStringList{"page.jpg"}) << "a temporary file stays";

    // Just one of these two steps has an effect, depending on how the room was limited above: the
    // filler exists on the mounted disk, the limit in the other case.
    QFile::remove(filler);
    limit.reset();
    ASSERT_TRUE(writePicture(noise, save));
    EXPECT_EQ(QImage(save).size(), noise.size());
    EXPECT_TRUE(testsupport::readFile(save).endsWith("\xFF\xD9")) << "the JPEG's end marker";
}

namespace {

// A writing wall on a 400x200 screen over a 200x100 page at (100, 50), in four zones.
class WritingFixture : public ::testing::Test {
protected:
    // The blank page is white and the written page yellow, so the colour of a pixel tells which
    // file it came from.
    void SetUp() override
    {
        folders.pages = start.filePath(QStringLiteral("3Dtemplate"));
        folders.blank = start.filePath(QStringLiteral("3Dtemplatebk"));
        folders.work = start.filePath(QStringLiteral("3DtemplateTemp"));
        QDir().mkpath(folders.pages);
        QDir().mkpath(folders.blank);
        QImage blankPage(200, 100, QImage::Format_RGB32);
        blankPage.fill(Qt::white);
        blankPage.save(folders.blank + QStringLiteral("/rose.png"));
        // The copy shares its pixels with blankPage until fill() detaches it, so the white picture
        // stays white.
        QImage page = blankPage;
        page.fill(QColor(255, 255, 0)); // yellow: written on before
        page.save(folders.pages + QStringLiteral("/rose-1.png"));
        WritingWall::Setup setup;
        setup.photo = {200, 100};
        setup.client = {400, 200};
        setup.folders = folders;
        setup.zoneCount = 4;
        // Rule 1 splits the page evenly, into four zones of 50 pixels.
        setup.zoneRule = 1;
        setup.screenWidth = 400;
        wall = std::make_unique<WritingWall>(setup);
        QImage around(400, 200, QImage::Format_RGB32);
        around.fill(Qt::darkGray);
        // The page's corner is at (100, 50), so a point on the surface is that much larger than
        // the same point on the page or the stroke layer: surface (120, 80) is layer (20, 30).
        wall->begin(QStringLiteral("rose-1.png"), {100, 50}, around);
    }
    // Points are in surface coordinates. The first one presses, the rest move and the last one
    // also releases, so the list must hold at least one point.
    void stroke(quint32 contact, std::initializer_list<QPoint> points)
    {
        auto it = points.begin();
        wall->press(*it, contact);
        for (++it; it != points.end(); ++it)
            wall->move(*it, contact);
        wall->release(*(points.end() - 1), contact);
    }
    // The limit sits below every background used here: white, yellow with a grey of 215, and the
    // dark grey surround with exactly 128. Of the test's colours, ink alone counts as dark.
    static bool dark(QRgb c) { return qGray(c) < 128; }

    QTemporaryDir start;
    // The saves go to a folder of their own, so a file that lands beside the pages by mistake can
    // be noticed.
    QTemporaryDir storage;
    WritingFolders folders;
    // Declared last and so destroyed first, while the temporary folders still exist.
    std::unique_ptr<WritingWall> wall;
};

} // namespace

TEST_F(WritingFixture, ThePageLiesFlatAtItsPlaceOverTheWall)
{
    EXPECT_EQ(wall->surface().size(), QSize(400, 200));
    // A point outside the page shows the surround handed to begin(), and the next one, inside the
    // page, shows the yellow written page.
    EXPECT_EQ(QColor(wall->surface().pixel(10, 10)), QColor(Qt::darkGray));
    EXPECT_EQ(QColor(wall->surface().pixel(150, 60)), QColor(255, 255, 0));
    EXPECT_EQ(wall->zoneWidths(), (ZoneWidths{50, 50, 50, 50}));
    // The working copy comes from the blank page: "rose-1.png" takes "rose.png".
    EXPECT_TRUE(QFileInfo::exists(folders.work + QStringLiteral("/rose-1.png")));
}

TEST_F(WritingFixture, TwoContactsDrawTwoStrokesWithPenAndBrush)
{
    for (bool brush : {false, true}) {
        // The fixture has run this once already. Running it again gives each round a new wall and
        // a fresh page, so the pen's strokes cannot pass for the brush's.
        SetUp();
        wall->setBrush(brush);
        stroke(1, {{110, 70}, {115, 75}, {120, 80}, {125, 85}, {130, 90}});
        stroke(2, {{280, 70}, {275, 75}, {270, 80}, {265, 85}, {260, 90}});
        // On the page the first stroke runs from x 10 to 30, in zone 1, and the second from 160 to
        // 180, in zone 4, hence bits 1 and 8.
        EXPECT_EQ(wall->zoneBits(), 1 | 8) << brush;
        // Each stroke is on the surface and, as drawn, on the stroke layer; nothing joins them.
        const QImage& strokes = wall->strokeLayer();
        EXPECT_TRUE(dark(wall->surface().pixel(120, 80))) << brush;
        EXPECT_TRUE(dark(wall->surface().pixel(270, 80))) << brush;
        EXPECT_TRUE(dark(strokes.pixel(20, 30)) && dark(strokes.pixel(170, 30))) << brush;
        // These are surface columns 140 to 245 at height 80, the gap between the strokes. A line
        // from the end of one contact to the start of the other would cross it.
        for (int x = 40; x < 150; x += 5)
            EXPECT_FALSE(dark(wall->surface().pixel(100 + x, 80))) << brush << " x " << x;
        // A continuous trace, not dots: every step of the line holds ink.
        for (int step = 12; step <= 28; ++step) {
            bool ink = false;
            for (int dy = -3; dy <= 3; ++dy)
                ink = ink || dark(strokes.pixel(step, step + 10 + dy));
            EXPECT_TRUE(ink) << brush << " step " << step;
        }
    }
}

TEST_F(WritingFixture, TheEraserBringsBackTheSavedPage)
{
    wall->setBrush(false);
    // The factor also sizes the eraser: half a side is 5 * 4 = 20, so the square around (150, 80)
    // covers x 130 to 169.
    wall->setPenWidthFactor(4.0);
    stroke(0, {{110, 80}, {190, 80}});
    // Without ink here first, the erased pixel below would prove nothing.
    ASSERT_TRUE(dark(wall->surface().pixel(150, 80)));
    wall->setEraser(true);
    stroke(0, {{150, 80}, {150, 80}});
    // White and not yellow: erasing shows the copy made from the blank page, so what the page held
    // before is not brought back here.
    EXPECT_EQ(QColor(wall->surface().pixel(150, 80)), QColor(Qt::white)); // the working copy
    EXPECT_EQ(QColor(wall->strokeLayer().pixel(50, 30)), QColor(Qt::white));
    EXPECT_TRUE(dark(wall->surface().pixel(120, 80))); // outside the 40x40 square
}

TEST_F(WritingFixture, SavesTakeTheirZoneIntoTheDay)
{
    const QString root = storage.path() + QLatin1Char('/');
    // One-digit parts show that folder and file names are built without leading zeros: 2026-3-7
    // and 12-5-9.
    const QDateTime noon(QDate(2026, 3, 7), QTime(12, 5, 9));
    const QString day = root + QStringLiteral("Storage/2026-3-7/");
    wall->setBrush(false);
    // Nothing has been written yet, so there is no zone bit to save.
    EXPECT_FALSE(wall->savePicture(QStringLiteral("rose-1.png"), root, noon, nullptr));

    stroke(0, {{110, 60}, {140, 60}}); // zone 1
    // Without a storage root nothing is written, not even the page, and the writing stays.
    const QByteArray pageBefore =
        testsupport::readFile(folders.pages + QStringLiteral("/rose-1.png"));
    EXPECT_FALSE(wall->savePicture(QStringLiteral("rose-1.png"), QString(), noon, nullptr));
    EXPECT_EQ(testsupport::readFile(folders.pages + QStringLiteral("/rose-1.png")), pageBefore);
    // The bit must outlive the failed save, or the next attempt would find nothing to save.
    EXPECT_EQ(wall->zoneBits(), 1);
    EXPECT_FALSE(QFileInfo::exists(storage.filePath(QStringLiteral("Storage"))));
    EXPECT_FALSE(QFileInfo::exists(start.filePath(QStringLiteral("Storage"))));

    // The marks and strokes are rose-1's: another focused page has nothing to save.
    EXPECT_FALSE(wall->savePicture(QStringLiteral("rose.png"), root, noon, nullptr));
    EXPECT_FALSE(QFileInfo::exists(folders.pages + QStringLiteral("/rose.png")));
    // The stroke is in zone 1, so the strip of zone 2 has nothing to save and bit 1 stays for the
    // next call.
    wall->setWritingRect(zoneStrip(2, wall->zoneWidths(), 100));
    EXPECT_FALSE(wall->savePicture(QStringLiteral("rose-1.png"), root, noon, nullptr));
    wall->setWritingRect(zoneStrip(1, wall->zoneWidths(), 100));
    const auto first = wall->savePicture(QStringLiteral("rose-1.png"), root, noon, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->picture, day + QStringLiteral("WithTemplate/12-5-9.jpg"));
    EXPECT_TRUE(first->voiceNote.isEmpty());
    const QImage saved(first->picture);
    // Just a strip of 50 pixels was saved, yet the picture has the size of the whole page.
    EXPECT_EQ(saved.size(), QSize(200, 100));
    // Page point (25, 10) is surface (125, 60), the middle of the stroke.
    EXPECT_TRUE(dark(saved.pixel(25, 10)));
    // A save uses up its zone's bit, so the same writing is not saved again.
    EXPECT_EQ(wall->zoneBits(), 0);
    // The page itself holds the strip's writing.
    EXPECT_TRUE(dark(QImage(folders.pages + QStringLiteral("/rose-1.png")).pixel(25, 10)));

    // A second save in the same second keeps the first.
    stroke(0, {{110, 90}, {140, 90}});
    // The writing rectangle is still zone 1's strip and the time is unchanged, so the plain name
    // would again be 12-5-9.jpg.
    const auto second = wall->savePicture(QStringLiteral("rose-1.png"), root, noon, nullptr);
    ASSERT_TRUE(second);
    EXPECT_NE(second->picture, first->picture);
    EXPECT_EQ(filesIn(day + QStringLiteral("WithTemplate")).size(), 2);
    EXPECT_TRUE(filesIn(folders.blank).contains(QStringLiteral("rose.png")));
    EXPECT_EQ(filesIn(folders.blank).size(), 1) << "no temporary BMP stays";
}

TEST(PickerModel, GridAndScrolling)
{
    // The grid has 7 columns and 4 rows. The last top row is the number of full rows less 3, and
    // at least 0: 27 / 7 = 3 gives 0, 28 / 7 = 4 gives 1, 35 / 7 = 5 gives 2. Scrolling thus
    // starts at 28 pictures.
    struct {
        int pictures;
        int lastTopRow;
    } sizes[] = {{0, 0}, {10, 0}, {27, 0}, {28, 1}, {30, 1}, {34, 1}, {35, 2}};
    for (const auto& s : sizes) {
        PickerModel model;
        QStringList paths;
        for (int i = 0; i < s.pictures; ++i)
            paths << QStringLiteral("/p/%1.jpg").arg(i);
        model.setPictures(paths);
        EXPECT_EQ(model.lastTopRow(), s.lastTopRow) << s.pictures;
        EXPECT_EQ(model.scrolls(), s.lastTopRow > 0) << s.pictures;
    }

    PickerModel model;
    QStringList paths;
    for (int i = 0; i < 35; ++i)
        paths << QStringLiteral("/p/%1.jpg").arg(i);
    model.setPictures(paths);
    // from is the row a step starts at and dragged is the thumb's row, which counts for
    // ThumbTrack. Results stay within 0 and 2, the last top row for 35 pictures. The order of the
    // steps matters: Other ignores its from of 2 and answers 1, the row that ThumbTrack set just
    // before.
    struct {
        PickerModel::Scroll code;
        int from, dragged, to;
    } steps[] = {
        {PickerModel::Scroll::LineDown, 0, 0, 1}, {PickerModel::Scroll::LineDown, 2, 0, 2},
        {PickerModel::Scroll::LineUp, 0, 0, 0},   {PickerModel::Scroll::PageDown, 0, 0, 2},
        {PickerModel::Scroll::PageUp, 1, 0, 0},   {PickerModel::Scroll::ThumbTrack, 0, 1, 1},
        {PickerModel::Scroll::Other, 2, 0, 1}};
    for (const auto& s : steps)
        EXPECT_EQ(model.scroll(s.code, s.from, s.dragged), s.to) << int(s.code) << " " << s.from;

    // At top row 1 the first cell is picture 7; pressing twice deselects.
    ASSERT_EQ(model.topRow(), 1);
    EXPECT_TRUE(model.press({10, 10}));
    // Column 6 of row 3 with top row 1 is (1 + 3) * 7 + 6 = 34, the last of the 35 pictures.
    EXPECT_TRUE(model.press({64 * 6 + 1, 64 * 3 + 1})); // picture 34
    // Cells are 64 pixels wide, so x 448 is the first pixel right of the 7 columns, and y 256
    // below is the first under the 4 rows.
    EXPECT_FALSE(model.press({64 * 7, 10}));            // beside the grid
    EXPECT_FALSE(model.press({10, 64 * 4}));
    EXPECT_EQ(model.chosen(), QStringList({"/p/7.jpg", "/p/34.jpg"}));
    model.press({10, 10});
    EXPECT_EQ(model.chosen(), QStringList({"/p/34.jpg"}));

    model.setPictures(paths.mid(0, 10));
    // The third row starts at picture 14 or later, past the end of the 10.
    EXPECT_FALSE(model.press({10, 64 * 2 + 5})) << "the third row of 10 pictures is empty";
}

TEST(PickerModel, ListsPicturesByExactExtensions)
{
    QTemporaryDir dir;
    for (const char* name :
         {"a.jpg", "b.JPG", "c.Jpg", "d.png", "e.PNG", "f.bmp", "g.gif", "h.txt"})
        testsupport::writeFile(dir.filePath(QString::fromUtf8(name)), "x");
    // A folder with a picture's name must not be listed.
    QDir(dir.path()).mkdir(QStringLiteral("folder.jpg"));
    PickerModel model;
    model.loadPictureList(dir.path());
    QStringList names;
    for (int i = 0; i < model.count(); ++i)
        names << QFileInfo(model.path(i)).fileName();
    names.sort();
    // Extensions match in all lower or all upper case, so "c.Jpg" is left out, and so is the GIF.
    EXPECT_EQ(names, QStringList({"a.jpg", "b.JPG", "d.png", "e.PNG", "f.bmp"}));
    model.loadPictureList(QString());
    EXPECT_EQ(model.count(), 0);
}

TEST(PasswordDialog, OnlyTheConfiguredDigitsAccept)
{
    // The digits must match in number and order: one digit too many fails, and so do the right
    // digits the other way round.
    struct {
        const char* password;
        std::vector<int> digits;
        bool accepted;
    } cases[] = {{"524", {5, 2, 4}, true},  {"524", {5, 2, 4, 1}, false},
                 {"524", {4, 2, 5}, false}, {"524", {}, false},
                 {"", {}, false},           {"131", {1, 3, 1}, true}};
    for (const auto& c : cases) {
        CPasswordDlg dialog(QString::fromUtf8(c.password));
        EXPECT_EQ(dialog.status()->text(), QStringLiteral("当前状态:"));
        for (int d : c.digits)
            dialog.appendDigit(d);
        EXPECT_EQ(dialog.edit()->echoMode(), QLineEdit::Password);
        dialog.checkPassword();
        EXPECT_EQ(dialog.accepted(), c.accepted) << c.password;
        EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        if (!c.accepted) {
            // A failed attempt empties the field, so the next one starts from nothing instead of
            // adding digits to the wrong ones.
            EXPECT_TRUE(dialog.edit()->text().isEmpty());
            EXPECT_EQ(dialog.status()->text(), QStringLiteral("输入密码错误"));
            // The message must not give the password away. Every string contains the empty one, so
            // an empty password is left out of this check.
            EXPECT_FALSE(dialog.status()->text().contains(QString::fromUtf8(c.password)) &&
                         !QString::fromUtf8(c.password).isEmpty());
        }
    }
}

TEST(PasswordDialog, TheSettingDefaultsWhenEmpty)
{
    QTemporaryDir suite;
    // The suite folder is shared by the whole process. It is put back at the end, as later tests
    // would otherwise look in a temporary folder that is gone; the checks use EXPECT, which
    // carries on after a failure, so that line is reached.
    const QString oldSuite = platform::suiteDir();
    platform::setSuiteDir(suite.path());
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    struct {
        QByteArray ini;
        const char* password;
    } cases[] = {{"", "524"},
                 {"[Credentials]\nwalldeletepassword=\n", "524"},
                 {"[Credentials]\nwalldeletepassword=3151\n", "3151"}};
    for (const auto& c : cases) {
        // The same file is rewritten in each round, so the password has to be read anew at every
        // call; a value kept from the first round would fail the last.
        testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), c.ini);
        EXPECT_EQ(CPasswordDlg::configuredPassword(), QString::fromUtf8(c.password))
            << c.ini.constData();
    }
    platform::setSuiteDir(oldSuite);
}
