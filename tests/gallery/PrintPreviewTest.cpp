// The print preview: zoom, page geometry, the first-print questions and the idle close.
#include "CAutoSizePrinter.h"
#include "CPrintPreviewDlg.h"
#include "HonestPictures.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "PdfPages.h"
#include "TestSupport.h"

#include <QDir>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Chooses a PDF file as the printer and notes whether the preview's idle timer was running.
class PdfChooser final : public PrinterChooser {
public:
    // accept is what choose() returns, so false plays a user who closes the printer dialog without
    // choosing.
    explicit PdfChooser(QString file, bool accept = true)
        : m_file(std::move(file)), m_accept(accept)
    {}
    // The printer is set up for the PDF file even when the choice is refused, so the caller has to
    // go by the return value and not by the state of the printer.
    bool choose(QPrinter& printer, QWidget* owner) override
    {
        ++(*calls);
        // The flag is sticky: one call with the idle timer running leaves it true. An owner that
        // is null or not a CPrintPreviewDlg makes the cast null and leaves the flag alone.
        if (auto* preview = qobject_cast<CPrintPreviewDlg*>(owner))
            *timerDuringDialog = *timerDuringDialog || preview->IdleTimerActive();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_file);
        return m_accept;
    }
    // Shared pointers, because SetPrinterChooser takes over the chooser. A test copies them and
    // can still read the values after this object has been replaced.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<bool> timerDuringDialog = std::make_shared<bool>(false);

private:
    QString m_file;
    bool m_accept;
};

// Answers questions from a list and notes whether the idle timer ran while one was open.
class ProbeBoxes final : public platform::MessageBoxService {
public:
    // Each box is recorded before it is answered. Answers are used up in order, and once the list
    // is empty the box gets its default answer, so an unexpected question shows up as a wrong
    // shown.size() and not as a hang.
    platform::MsgAnswer show(const platform::MsgBox& box) override
    {
        shown << box;
        if (auto* preview = qobject_cast<CPrintPreviewDlg*>(box.owner))
            timerDuringBox = timerDuringBox || preview->IdleTimerActive();
        return answers.isEmpty() ? platform::defaultAnswer(box) : answers.takeFirst();
    }
    QList<platform::MsgBox> shown;
    QList<platform::MsgAnswer> answers;
    bool timerDuringBox = false;
};

class PrintPreviewTest : public ::testing::Test {
protected:
    // The suite folder, its config.ini and the language table have to be in place before a test
    // constructs a preview, because the tests expect the zoom set here from the moment the dialog
    // exists.
    void SetUp() override
    {
        platform::setSuiteDir(m_suite.path());
        QDir(m_suite.path()).mkpath(QStringLiteral("Bin"));
        QFile::link(QStringLiteral(SUITE_DIR "/images"),
                    m_suite.filePath(QStringLiteral("images")));
        // Half size: a 300 x 200 photo is shown 150 x 100, centred in 1920 x 1080 at x = (1920 -
        // 150) / 2 = 885 and y = (1080 - 100) / 2 = 490.
        testsupport::writeFile(m_suite.filePath(QStringLiteral("Bin/config.ini")),
                               "[Dunmere]\npercentZoom=50\n");
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        auto boxes = std::make_unique<ProbeBoxes>();
        // The raw pointer is taken before the move. The seams own the service from then on, so
        // m_boxes holds good as long as no test puts another service in its place.
        m_boxes = boxes.get();
        platform::seams().messageBoxes = std::move(boxes);
    }
    // The chooser is kept outside the fixture, so it is dropped here to keep one test's PDF path
    // from reaching the next test.
    void TearDown() override { SetPrinterChooser(nullptr); }

    // The suffix of name picks the file format. The save is checked with EXPECT because ASSERT
    // returns without a value and does not compile in a function that returns one.
    QString photo(const QString& name, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_suite.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The returned pointer does not own the chooser and dangles as soon as another one is
    // installed. Tests that go on longer copy its shared counters.
    PdfChooser* installChooser(const QString& pdf, bool accept = true)
    {
        auto chooser = std::make_unique<PdfChooser>(pdf, accept);
        PdfChooser* raw = chooser.get();
        SetPrinterChooser(std::move(chooser));
        return raw;
    }

    QTemporaryDir m_suite;
    ProbeBoxes* m_boxes = nullptr;
};

} // namespace

TEST(PrintPreviewGeometry, ZoomRectangles)
{
    struct Case {
        int percent;
        QSize photo, client;
        QRect expected;
    };
    // The corners given as two points are inclusive: 560 to 1359 is 800 pixels. The first row
    // expects 2000 x 1500 at 100 percent, hanging over the client by 40 pixels left and right and
    // 210 above and below. An odd 801 x 601 comes out as 800 x 600, and zero percent as an empty
    // rectangle at the client's centre.
    const std::vector<Case> cases = {
        {100, QSize(4000, 3000), QSize(1920, 1080), QRect(QPoint(-40, -210), QPoint(1959, 1289))},
        {50, QSize(1600, 1200), QSize(1920, 1080), QRect(QPoint(560, 240), QPoint(1359, 839))},
        {100, QSize(801, 601), QSize(1920, 1080), QRect(QPoint(560, 240), QPoint(1359, 839))},
        {80, QSize(1000, 1000), QSize(1920, 1080), QRect(QPoint(560, 140), QPoint(1359, 939))},
        {0, QSize(1600, 1200), QSize(1920, 1080), QRect(960, 540, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrintPreviewDlg::ComputeZoomRect(c.percent, c.photo, c.client), c.expected)
            << c.percent;
}

TEST_F(PrintPreviewTest, FirstPrintAsksThenLaterPrintsAreFittedWithoutAQuestion)
{
    const QString first = m_suite.filePath(QStringLiteral("first.pdf"));
    PdfChooser* chooser = installChooser(first);
    const auto calls = chooser->calls;
    const auto timerDuringDialog = chooser->timerDuringDialog;
    CAutoSizePrinter printer(99);
    // One answer for one question. The second print finds the list empty, so a repeated question
    // would be answered by default and be caught by the count of boxes, which has to stay at 1.
    m_boxes->answers = {platform::MsgAnswer::No};

    CPrintPreviewDlg one(photo(QStringLiteral("wide.png"), QSize(300, 200), Qt::blue), &printer);
    EXPECT_EQ(one.PhotoRect(), QRect(885, 490, 150, 100));
    EXPECT_EQ(one.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Printed);
    EXPECT_EQ(one.result(), QDialog::Accepted);
    EXPECT_EQ(*calls, 1);
    ASSERT_EQ(m_boxes->shown.size(), 1);
    EXPECT_EQ(m_boxes->shown[0].text, GetLanStr(6));
    EXPECT_EQ(m_boxes->shown[0].caption, GetLanStr(7));
    EXPECT_EQ(m_boxes->shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_FALSE(*timerDuringDialog) << "idle close armed under the printer dialog";
    EXPECT_FALSE(m_boxes->timerDuringBox) << "idle close armed under the question";

    // No: stretched over the printable page.
    const QRectF paint = printer.Printer()->pageLayout().paintRectPoints();
    ASSERT_EQ(pdfpages::pageCount(first), 1);
    // Rendered at 72 dots per inch a pixel is one point, so the ink box can be compared directly
    // with paintRectPoints(). The tolerance of 2 allows for rounding at the edges.
    const QRect stretched = pdfpages::inkBox(pdfpages::render(first, 72));
    EXPECT_NEAR(stretched.width(), paint.width(), 2);
    EXPECT_NEAR(stretched.height(), paint.height(), 2);

    // The second print goes to the same printer: rename the first file out of its way.
    const QString second = m_suite.filePath(QStringLiteral("second.pdf"));
    ASSERT_TRUE(QFile::rename(first, second));
    CPrintPreviewDlg two(photo(QStringLiteral("wide2.png"), QSize(300, 200), Qt::blue), &printer);
    EXPECT_EQ(two.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Printed);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(m_boxes->shown.size(), 1);
    // The name first now belongs to the second print's file, since the first print's output was
    // renamed above.
    const QRect fitted = pdfpages::inkBox(pdfpages::render(first, 72));
    EXPECT_NEAR(fitted.width(), paint.width(), 2);
    // The 3:2 photo fills the width of the page, so its height is two thirds of that: a width of
    // 540 points would give 360. The rest of the page is split evenly above and below, which the
    // centre check covers.
    EXPECT_NEAR(fitted.height(), paint.width() * 2 / 3, 2);
    EXPECT_NEAR(fitted.center().y(), paint.center().y(), 2);
}

TEST_F(PrintPreviewTest, NothingPrintedStaysOpenAndSaysWhy)
{
    CAutoSizePrinter printer(99);
    const QString wide = photo(QStringLiteral("wide.png"), QSize(300, 200), Qt::blue);
    const auto calls = installChooser(m_suite.filePath(QStringLiteral("x.pdf")), false)->calls;

    CPrintPreviewDlg cancelled(wide, &printer);
    EXPECT_EQ(cancelled.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Cancelled);
    // The same preview is asked twice, to show that a cancelled choice is not remembered: the
    // chooser runs again and the printer is still null afterwards.
    EXPECT_EQ(cancelled.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Cancelled);
    EXPECT_EQ(*calls, 2) << "a cancelled choice is offered again";
    EXPECT_TRUE(m_boxes->shown.isEmpty());
    EXPECT_TRUE(printer.IsNullPrinter());
    EXPECT_TRUE(cancelled.IdleTimerActive());
    EXPECT_NE(cancelled.result(), QDialog::Accepted);

    const QString broken = m_suite.filePath(QStringLiteral("broken.jpg"));
    ASSERT_TRUE(testsupport::writeFile(broken, "not a picture"));
    CPrintPreviewDlg unreadable(broken, &printer);
    EXPECT_EQ(unreadable.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::PhotoUnreadable);
    // Still 2: the photo is found unreadable before the printer is asked for, so the user is not
    // led through a dialog for nothing.
    EXPECT_EQ(*calls, 2);
    ASSERT_EQ(m_boxes->shown.size(), 1);
    EXPECT_NE(unreadable.result(), QDialog::Accepted);

    // The folder does not exist, so the PDF cannot be opened and the job fails at its start,
    // although the chooser accepts. The counter in calls belongs to the replaced chooser and no
    // longer moves.
    installChooser(m_suite.filePath(QStringLiteral("no/such/folder/x.pdf")));
    // Answers the fit question. The message about the failure then finds the list empty and takes
    // its default answer. With the box for the broken photo that makes three.
    m_boxes->answers = {platform::MsgAnswer::Yes};
    CPrintPreviewDlg refused(wide, &printer);
    EXPECT_EQ(refused.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::StartFailed);
    EXPECT_EQ(m_boxes->shown.size(), 3); // the question, then why nothing was printed
    EXPECT_NE(refused.result(), QDialog::Accepted);
    EXPECT_TRUE(refused.IdleTimerActive());
}

TEST_F(PrintPreviewTest, IdleCloseIsRestartedByAClickAndReturnCloses)
{
    CAutoSizePrinter printer(99);
    const QString wide = photo(QStringLiteral("wide.png"), QSize(300, 200), Qt::blue);
    CPrintPreviewDlg preview(wide, &printer);
    EXPECT_TRUE(preview.IdleTimerActive());
    // The 5000 ms of slack cover the time between constructing the preview and reading the timer.
    EXPECT_GT(preview.IdleRemainingMs(), CPrintPreviewDlg::kIdleCloseMs - 5000);

    preview.SetIdleCloseMs(5000);
    // The condition is never true, so this simply lets events and timers run for 1500 ms. About
    // 3500 of the 5000 ms are left afterwards, hence the limit of 4000 below.
    testsupport::waitFor([] { return false; }, 1500);
    ASSERT_NE(preview.result(), QDialog::Accepted);
    EXPECT_LT(preview.IdleRemainingMs(), 4000);
    QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(5, 1000)); // background
    // Without a restart at most about 3500 ms could be left, so more than 4500 proves that the
    // click set the timer back to its full 5000.
    EXPECT_GT(preview.IdleRemainingMs(), 4500);
    EXPECT_NE(preview.result(), QDialog::Accepted);
    // The idle close ends with Accepted just as a finished print does, so the result alone cannot
    // tell them apart. The null printer checked next shows that nothing was printed.
    EXPECT_TRUE(testsupport::waitFor([&] { return preview.result() == QDialog::Accepted; }, 15000));
    EXPECT_TRUE(printer.IsNullPrinter()) << "idle close printed";

    CPrintPreviewDlg second(wide, &printer);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // An empty rectangle would send the click below to a place that is not the button.
    ASSERT_FALSE(second.ReturnButtonRect().isEmpty());
    testsupport::waitFor([] { return false; }, 100);
    QTest::mouseClick(&second, Qt::LeftButton, {}, second.ReturnButtonRect().center());
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_TRUE(printer.IsNullPrinter());
}

TEST_F(PrintPreviewTest, ScriptedRunsPrintToThePdfFileWithoutADialog)
{
    const QString pdf = m_suite.filePath(QStringLiteral("scripted.pdf"));
    testsupport::ScopedEnv env("SUITE_PRINT_PDF", pdf.toUtf8());
    // This chooser is installed to prove that it is passed over: its count has to stay at 0
    // because the environment variable names the file.
    const auto calls = installChooser(m_suite.filePath(QStringLiteral("unused.pdf")))->calls;
    CAutoSizePrinter printer(99);
    m_boxes->answers = {platform::MsgAnswer::Yes};
    CPrintPreviewDlg preview(photo(QStringLiteral("tall.png"), QSize(200, 300), Qt::blue),
                             &printer);
    EXPECT_EQ(preview.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Printed);
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(m_boxes->shown.size(), 1) << "the fit question is still asked";
    ASSERT_EQ(pdfpages::pageCount(pdf), 1);
    // Fitted: a 2:3 picture on an A4-like page keeps its proportions.
    const QRect ink = pdfpages::inkBox(pdfpages::render(pdf, 72));
    // The cast matters: 200 / 300 in integers would be 0. Stretching over the page would give the
    // proportions of the page in place of 0.667.
    EXPECT_NEAR(double(ink.width()) / ink.height(), 2.0 / 3.0, 0.02);

    CAutoSizePrinter byDefault(99);
    // A fresh object, so the printer filled by the print above cannot make this check pass.
    EXPECT_EQ(byDefault.FillDefaultDC(), 1);
    EXPECT_FALSE(byDefault.IsNullPrinter());
}

// A progressive phone photo is printed with every pixel it has: the page's picture is the whole
// 4000 x 3000 photo, not a smaller scale of it.
TEST_F(PrintPreviewTest, AProgressivePhotoIsPrintedWhole)
{
    const QString pdf = m_suite.filePath(QStringLiteral("whole.pdf"));
    testsupport::ScopedEnv env("SUITE_PRINT_PDF", pdf.toUtf8());
    CAutoSizePrinter printer(99);
    m_boxes->answers = {platform::MsgAnswer::Yes};
    QImage image(4000, 3000, QImage::Format_RGB32);
    // Red rises with x and green with y, while blue switches between 0 and 200 in squares of 50
    // pixels, so the photo has both smooth and sharp content. At x = 3999 red is 3999 * 255 / 4000
    // = 254, within a byte.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 4000, y * 255 / 3000, (x / 50 + y / 50) % 2 * 200));
    const QString path = m_suite.filePath(QStringLiteral("phone.jpg"));
    ASSERT_TRUE(testsupport::writeFile(path, testsupport::honest::libjpegEncoded(
                                                 image, testsupport::honest::JpegKind::Colour420)));
    CPrintPreviewDlg preview(path, &printer);
    ASSERT_EQ(preview.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Printed);
    const QByteArray printed = testsupport::readFile(pdf);
    // A PDF keeps the dictionary of an image stream as plain text, even where the pixel data is
    // compressed, so the stored size can be found in the raw bytes without a parser.
    EXPECT_TRUE(printed.contains("/Width 4000") && printed.contains("/Height 3000"));
}
