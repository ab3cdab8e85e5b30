// A picture printed through the CUPS queue "suite-pdf" (cups-pdf) comes out as one page with
// the picture whole, across the printable width and centred.
#include "CAutoSizePrinter.h"
#include "CPrintPreviewDlg.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "PdfPages.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

#include <gtest/gtest.h>

namespace {

const QString kQueue = QStringLiteral("suite-pdf");
const QString kOutDir = QStringLiteral("/var/spool/cups-pdf/suite"); // scripts/start-cups.sh

// Answers the printer choice without a dialog by naming the test queue and accepting.
class QueueChooser final : public PrinterChooser {
public:
    bool choose(QPrinter& printer, QWidget*) override
    {
        printer.setPrinterName(kQueue);
        return true;
    }
};

} // namespace

TEST(CupsPrint, FittedPictureOnOnePageOfThePdfQueue)
{
    // QPrinterInfo is null for an unknown queue name, so a machine without the queue skips the
    // test instead of failing it.
    if (QPrinterInfo::printerInfo(kQueue).isNull())
        GTEST_SKIP()
            << "no CUPS queue " << kQueue.toStdString()
            << " (scripts/start-cups.sh starts cupsd and adds it; it needs root and cups-pdf)";
    if (!QFileInfo(kOutDir).isDir())
        GTEST_SKIP() << "cups-pdf's output folder " << kOutDir.toStdString() << " is missing";

    QTemporaryDir suite;
    platform::setSuiteDir(suite.path());
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
    auto boxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
    boxes->answers = {platform::MsgAnswer::Yes}; // fit
    platform::seams().messageBoxes = std::move(boxes);
    SetPrinterChooser(std::make_unique<QueueChooser>());

    // A 2:1 picture: on a portrait page it spans the printable width, centred vertically.
    const QString token = QStringLiteral("dunmerecups%1x%2")
                              .arg(QCoreApplication::applicationPid())
                              .arg(QDateTime::currentMSecsSinceEpoch());
    const QString photo = suite.filePath(token + QStringLiteral(".png"));
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(photo));

    CAutoSizePrinter printer(99);
    CPrintPreviewDlg preview(photo, &printer);
    ASSERT_EQ(preview.PrintPhoto(), CPrintPreviewDlg::PrintOutcome::Printed);
    // Taken after printing, so it describes the page setup the job left on the printer.
    const QPageLayout layout = printer.Printer()->pageLayout();

    QString pdf;
    // Kept outside the lambda so that each poll can compare with the one before. Starting at -1
    // means the first sighting never counts as settled: sizes 0, 4096, 4096 give false, false,
    // true.
    qint64 lastSize = -1;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const QFileInfo& f :
                 QDir(kOutDir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
                if (f.fileName().contains(token)) {
                    // cups-pdf writes in place: wait until the size holds still.
                    const bool settled = f.size() > 0 && f.size() == lastSize;
                    lastSize = f.size();
                    pdf = f.filePath();
                    return settled;
                }
            return false;
        },
        60000))
        << "no PDF from the queue in " << kOutDir.toStdString();

    EXPECT_EQ(pdfpages::pageCount(pdf), 1);
    // At 72 dots per inch one pixel is one point, so the image can be compared with the layout's
    // point rectangles without scaling.
    const QImage page = pdfpages::render(pdf, 72);
    ASSERT_FALSE(page.isNull());
    const QRectF paper = layout.fullRectPoints();
    EXPECT_NEAR(page.width(), paper.width(), 2);
    EXPECT_NEAR(page.height(), paper.height(), 2);
    const QRectF printable = layout.paintRectPoints();
    const QRect ink = pdfpages::inkBox(page);
    EXPECT_NEAR(ink.left(), printable.left(), 3);
    EXPECT_NEAR(ink.width(), printable.width(), 3);
    // The 600 x 300 picture keeps its shape, so its height must be half the printable width.
    EXPECT_NEAR(ink.height(), printable.width() / 2, 3);
    EXPECT_NEAR(ink.center().y(), printable.center().y(), 3);
    // The bounds are loose around the source colour (200, 30, 30), leaving room for colour shifts
    // on the way through the PDF; they only require a clear red.
    const QRgb centre = page.pixel(ink.center());
    EXPECT_GT(qRed(centre), 150);
    EXPECT_LT(qGreen(centre), 80);
    // The output folder lies outside the temporary directory, so the PDF has to be deleted by
    // hand.
    QFile::remove(pdf);
    // The chooser was installed through a global setter, so it is replaced before other tests run
    // in this process.
    SetPrinterChooser(nullptr);
}
