// Printing the signed picture: where it comes from, the printer's first choice and the print
// mode, read back from the printed PDF's pixels.
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"
#include "SignedPhotoPrinter.h"

#include "PdfPages.h"
#include "TestSupport.h"

#include <QDir>
#include <QPrinter>

#include <gtest/gtest.h>

using Outcome = SignedPhotoPrinter::Outcome;

namespace {

// Prints into a PDF file (or fails to start when the file cannot be made).
class PdfChooser final : public PrinterChooser {
public:
    // The counter is shared with the fixture because each chooser() call installs a new
    // PdfChooser, while the tests compare one running total.
    PdfChooser(QString file, std::shared_ptr<int> calls, bool accept)
        : m_file(std::move(file)), m_calls(std::move(calls)), m_accept(accept)
    {}
    bool choose(QPrinter& printer, QWidget*) override
    {
        // Counted before the answer is returned, so a cancelled dialog counts as well.
        ++*m_calls;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_file);
        // The printer has been set up even when this returns false, so it is up to the caller to
        // drop a refused printer.
        return m_accept;
    }

private:
    QString m_file;
    std::shared_ptr<int> m_calls;
    bool m_accept;
};

// Gives each test its own suite folder, language table, recording message boxes and chooser
// counter. Answers are queued in m_boxes->answers before a print, and m_boxes->shown collects the
// boxes until a test clears it.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setSuiteDir(m_suite.path());
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        auto boxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
        // The raw pointer has to be taken before the move below, which hands ownership to the
        // seams.
        m_boxes = boxes.get();
        platform::seams().messageBoxes = std::move(boxes);
        m_pdf = m_suite.filePath(QStringLiteral("page.pdf"));
    }
    // The chooser is installed globally, so it is taken out here to keep this test's PdfChooser
    // from reaching the next test.
    void TearDown() override { SetPrinterChooser(nullptr); }

    // Replaces the installed chooser but keeps the call count, so expected counts add up over a
    // whole test.
    void chooser(const QString& pdf, bool accept = true)
    {
        SetPrinterChooser(std::make_unique<PdfChooser>(pdf, m_chooserCalls, accept));
    }
    // One solid, non-white colour makes the picture's edges measurable as ink on the white page
    // and lets single pixels identify it.
    static QImage picture(QSize size, QColor colour = QColor(200, 30, 30))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // A request with a kept photo, whose save zone yields `capture`. The lambda holds its own
    // QImage, so the request may outlive the argument.
    static SignedPhotoPrinter::Request frozen(QImage capture)
    {
        SignedPhotoPrinter::Request r;
        r.photoFrozen = true;
        r.captureSaveZone = [capture] { return capture; };
        return r;
    }
    // The printed page at 72 dpi and the printable area in the same points; the PDF is moved
    // aside so the next print's file is new.
    QImage takePage(const SignedPhotoPrinter& printer, QRectF* printable)
    {
        *printable = printer.m_printer->Printer()->pageLayout().paintRectPoints();
        EXPECT_EQ(pdfpages::pageCount(m_pdf), 1);
        const QImage page = pdfpages::render(m_pdf, 72);
        // The page is already in memory. Later checks that no PDF exists rely on this removal.
        QFile::remove(m_pdf);
        return page;
    }
    QTemporaryDir m_suite;
    QString m_pdf;
    // Not owned: valid only while the seams keep the object installed in SetUp.
    platform::fake::RecordingMessageBoxes* m_boxes = nullptr;
    std::shared_ptr<int> m_chooserCalls = std::make_shared<int>(0);
};

} // namespace

// Covers all 16 combinations of the four flags. With FTP up and sign-only off, a frozen photo
// means SaveFirst, and otherwise the file decides between QrCopy and NothingToPrint. In the other
// combinations only `frozen` matters: SaveZone if set, NothingToPrint if not.
TEST(PrintSource, FtpFrozenSignOnlyAndTheQrCopy)
{
    using S = PrintSource;
    struct Case {
        bool ftp, frozen, signOnly, file;
        PrintSource expected;
    };
    const std::vector<Case> cases = {
        {true, true, false, true, S::SaveFirst},
        {true, true, false, false, S::SaveFirst},
        {true, false, false, true, S::QrCopy},
        {true, false, false, false, S::NothingToPrint},
        {true, true, true, true, S::SaveZone},
        {true, true, true, false, S::SaveZone},
        {true, false, true, true, S::NothingToPrint},
        {true, false, true, false, S::NothingToPrint},
        {false, true, false, true, S::SaveZone},
        {false, true, false, false, S::SaveZone},
        {false, false, false, true, S::NothingToPrint},
        {false, false, false, false, S::NothingToPrint},
        {false, true, true, true, S::SaveZone},
        {false, true, true, false, S::SaveZone},
        {false, false, true, true, S::NothingToPrint},
        {false, false, true, false, S::NothingToPrint},
    };
    // ChoosePrintSource takes signOnly before frozen, while Case lists frozen first. Both are
    // bool, so a swap would compile without complaint.
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePrintSource(c.ftp, c.signOnly, c.frozen, c.file), c.expected)
            << "ftp " << c.ftp << " frozen " << c.frozen << " signOnly " << c.signOnly << " file "
            << c.file;
}

TEST_F(PrintTest, DefaultPrinterAsksNothingAndStretches)
{
    testsupport::ScopedEnv pdf("SUITE_PRINT_PDF", m_pdf.toLocal8Bit());
    // A chooser with a different file: if it were asked, the counter would show it and the page
    // would not land in m_pdf.
    chooser(m_suite.filePath(QStringLiteral("never.pdf")));
    SignedPhotoPrinter printer;
    printer.m_defaultPrinter = 1;
    // The picture is 2:1, so a fitted print would be only half as high as it is wide. Ink that
    // reaches all four sides of the printable area therefore proves stretching.
    ASSERT_EQ(printer.PrintSignedPhoto(frozen(picture(QSize(600, 300)))), Outcome::Printed);
    EXPECT_EQ(*m_chooserCalls, 0);
    EXPECT_TRUE(m_boxes->shown.isEmpty());
    EXPECT_EQ(printer.m_printStretch, 1);
    QRectF printable;
    const QRect ink = pdfpages::inkBox(takePage(printer, &printable));
    EXPECT_NEAR(ink.left(), printable.left(), 2);
    EXPECT_NEAR(ink.top(), printable.top(), 2);
    EXPECT_NEAR(ink.width(), printable.width(), 2);
    EXPECT_NEAR(ink.height(), printable.height(), 2);
}

TEST_F(PrintTest, FirstPrintAsksLaterOnesDoNotAndSetUpChangesTheMode)
{
    chooser(m_pdf);
    SignedPhotoPrinter printer;
    // For this first question Yes means fit, so m_printStretch becomes 0.
    m_boxes->answers = {platform::MsgAnswer::Yes}; // whole and centred
    const QImage wide = picture(QSize(600, 300));
    const QImage narrow = picture(QSize(200, 600), QColor(30, 30, 200));
    ASSERT_EQ(printer.PrintSignedPhoto(frozen(wide)), Outcome::Printed);
    EXPECT_EQ(*m_chooserCalls, 1);
    ASSERT_EQ(m_boxes->shown.size(), 1);
    EXPECT_EQ(m_boxes->shown[0].text, GetLanStr(6));
    EXPECT_EQ(m_boxes->shown[0].caption, GetLanStr(7));
    EXPECT_EQ(m_boxes->shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(printer.m_printStretch, 0);
    QRectF printable;
    QRect ink = pdfpages::inkBox(takePage(printer, &printable));
    EXPECT_NEAR(ink.width(), printable.width(), 2);
    // 600 x 300 fitted to the full width is half as high: a printable width of 500 points gives
    // 250 points of ink. The 2 points of tolerance absorb rounding.
    EXPECT_NEAR(ink.height(), printable.width() / 2, 2);
    EXPECT_NEAR(ink.center().y(), printable.center().y(), 2);

    // Printer set-up, Yes: stretch over the page; the second print asks nothing.
    m_boxes->shown.clear();
    // Yes has the opposite sense here: in the set-up question it selects stretching, in the first
    // print's question fitting.
    m_boxes->answers = {platform::MsgAnswer::Yes};
    printer.ReconfigurePrinter(nullptr, [](const QColor&) -> std::optional<QColor> {
        ADD_FAILURE() << "no colour is asked for stretching";
        return std::nullopt;
    });
    EXPECT_EQ(*m_chooserCalls, 2);
    ASSERT_EQ(m_boxes->shown.size(), 1);
    EXPECT_EQ(m_boxes->shown[0].text, SignedPhotoPrinter::kReconfigureQuestion);
    EXPECT_EQ(m_boxes->shown[0].caption, GetLanStr(7));
    ASSERT_EQ(printer.PrintSignedPhoto(frozen(wide)), Outcome::Printed);
    // Still the one box from the set-up, so the print itself added none.
    EXPECT_EQ(m_boxes->shown.size(), 1);
    ink = pdfpages::inkBox(takePage(printer, &printable));
    // The height tells the modes apart, because this wide picture fills the width either way.
    EXPECT_NEAR(ink.height(), printable.height(), 2);

    // No: fit, and the chosen colour fills the side margins of a narrow picture only.
    m_boxes->shown.clear();
    m_boxes->answers = {platform::MsgAnswer::No};
    // Starts as a valid colour, so the isValid() check below can only pass if the callback ran and
    // was handed an invalid one.
    QColor offered = Qt::red;
    printer.ReconfigurePrinter(nullptr, [&](const QColor& initial) -> std::optional<QColor> {
        offered = initial;
        return QColor(0, 160, 0);
    });
    EXPECT_FALSE(offered.isValid()) << "the colour dialog starts without a colour";
    EXPECT_EQ(m_boxes->texts(), (QStringList{SignedPhotoPrinter::kReconfigureQuestion,
                                             SignedPhotoPrinter::kChooseFill}));
    EXPECT_EQ(m_boxes->shown[1].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(printer.m_printStretch, 0);
    // Green 160 is 0xA0 and sits in the middle byte; red and blue are 0.
    EXPECT_EQ(printer.m_printFillColor, 0x00A000u);

    ASSERT_EQ(printer.PrintSignedPhoto(frozen(narrow)), Outcome::Printed);
    QImage page = takePage(printer, &printable);
    const int midY = int(printable.center().y());
    // Ten points inside the printable area is still margin for a 1:3 picture: on an area of 540 x
    // 780 points it would be 260 wide, leaving 140 on each side.
    const int leftMargin = int(printable.left()) + 10;
    EXPECT_LE(testsupport::colourDistance(page.pixel(leftMargin, midY), qRgb(0, 160, 0)), 30);
    EXPECT_LE(testsupport::colourDistance(page.pixel(int(printable.center().x()), midY),
                                          qRgb(30, 30, 200)),
              30);
    ASSERT_EQ(printer.PrintSignedPhoto(frozen(wide)), Outcome::Printed);
    page = takePage(printer, &printable);
    // The 2:1 picture leaves its free bands above and below, where the fill colour must not
    // appear, hence the exact comparison with white.
    EXPECT_EQ(page.pixel(int(printable.center().x()), int(printable.top()) + 10),
              qRgb(255, 255, 255))
        << "top margin of a wide picture filled";
    // One call from the first print and one from each of the two set-ups; the later prints reuse
    // the printer.
    EXPECT_EQ(*m_chooserCalls, 3);
}

TEST_F(PrintTest, QrCopyIsPrintedOnceAndMissingSourcesPrintNothing)
{
    testsupport::ScopedEnv pdf("SUITE_PRINT_PDF", m_pdf.toLocal8Bit());
    SignedPhotoPrinter printer;
    printer.m_defaultPrinter = 1;
    SignedPhotoPrinter::Request ftp;
    ftp.ftpUp = true;
    // Fails the test if called. It stays in place until the sign-only step below replaces it.
    ftp.captureSaveZone = [] {
        ADD_FAILURE() << "the save zone is not captured while FTP upload runs";
        return QImage();
    };

    // No save yet: nothing to print, and no blank page.
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::NothingToPrint);
    EXPECT_EQ(m_boxes->texts(), QStringList{GetLanStr(8)});
    EXPECT_EQ(m_boxes->shown[0].caption, GetLanStr(9));
    EXPECT_FALSE(QFile::exists(m_pdf));

    // A photo is frozen: save first.
    m_boxes->shown.clear();
    ftp.photoFrozen = true;
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::SaveFirst);
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("保存后打印")});
    EXPECT_EQ(m_boxes->shown[0].caption, QStringLiteral("提示"));

    // The last save's QR copy is printed and removed; a second print finds nothing.
    m_boxes->shown.clear();
    ftp.photoFrozen = false;
    ASSERT_TRUE(picture(QSize(400, 300), QColor(0, 120, 0)).save(SignedPhotoPrinter::QrCopyPath()));
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::Printed);
    // Shows that the default printer prints the copy without a question or a notice.
    EXPECT_TRUE(m_boxes->shown.isEmpty());
    // Removing the copy after printing is what makes the second print below find nothing.
    EXPECT_FALSE(QFile::exists(SignedPhotoPrinter::QrCopyPath()));
    QRectF printable;
    const QImage page = takePage(printer, &printable);
    EXPECT_LE(
        testsupport::colourDistance(page.pixel(printable.center().toPoint()), qRgb(0, 120, 0)), 30);
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::NothingToPrint);
    // Holds only because takePage removed the first print's PDF.
    EXPECT_FALSE(QFile::exists(m_pdf));

    // An unreadable copy is no picture either; sign-only mode prints the save zone.
    ASSERT_TRUE(testsupport::writeFile(SignedPhotoPrinter::QrCopyPath(), "not a picture"));
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::NothingToPrint);
    // Sign-only takes precedence over the running FTP upload, so a frozen photo is printed from
    // the save zone instead of giving SaveFirst.
    ftp.signOnly = true;
    ftp.photoFrozen = true;
    ftp.captureSaveZone = [] { return picture(QSize(300, 300)); };
    EXPECT_EQ(printer.PrintSignedPhoto(ftp), Outcome::Printed);
    // The unreadable file written above is still there: only a print that used the QR copy removes
    // it.
    EXPECT_TRUE(QFile::exists(SignedPhotoPrinter::QrCopyPath())) << "not the QR copy: kept";

    // Without FTP and without a photo: text 8 with caption 9.
    m_boxes->shown.clear();
    EXPECT_EQ(printer.PrintSignedPhoto(SignedPhotoPrinter::Request{}), Outcome::NothingToPrint);
    EXPECT_EQ(m_boxes->texts(), QStringList{GetLanStr(8)});
}

TEST_F(PrintTest, PrinterFailuresAreToldAndACancelStaysSilent)
{
    // Cancelled printer dialog: nothing, and the next print asks again.
    chooser(m_pdf, false);
    SignedPhotoPrinter printer;
    EXPECT_EQ(printer.PrintSignedPhoto(frozen(picture(QSize(300, 200)))), Outcome::Cancelled);
    EXPECT_TRUE(m_boxes->shown.isEmpty());
    // The refused printer was not kept although the chooser had already configured it, so the next
    // print has to ask again.
    EXPECT_TRUE(printer.m_printer->IsNullPrinter());

    // A job that cannot start: the guest is told.
    chooser(m_suite.filePath(QStringLiteral("no/such/folder/page.pdf")));
    // The print mode is asked before the job starts, so this answer is needed even though the job
    // then fails.
    m_boxes->answers = {platform::MsgAnswer::Yes};
    EXPECT_EQ(printer.PrintSignedPhoto(frozen(picture(QSize(300, 200)))), Outcome::JobFailed);
    EXPECT_EQ(*m_chooserCalls, 2);
    // Box 0 is the print mode question, box 1 the failure notice.
    ASSERT_EQ(m_boxes->shown.size(), 2);
    EXPECT_EQ(m_boxes->shown[1].text, printing::kCannotStart);
    EXPECT_EQ(m_boxes->shown[1].caption, GetLanStr(9));

    // No default printer at all (no print server to ask).
    testsupport::ScopedEnv cups("CUPS_SERVER",
                                m_suite.filePath(QStringLiteral("no-cups.sock")).toLocal8Bit());
    m_boxes->shown.clear();
    // A fresh object, because the first one has already been given a printer by the chooser. This
    // test sets no SUITE_PRINT_PDF, so no file stands in for the default printer.
    SignedPhotoPrinter byDefault;
    byDefault.m_defaultPrinter = 1;
    EXPECT_EQ(byDefault.PrintSignedPhoto(frozen(picture(QSize(300, 200)))),
              Outcome::NoDefaultPrinter);
    EXPECT_EQ(m_boxes->texts(), QStringList{printing::kNoDefaultPrinter});
}
