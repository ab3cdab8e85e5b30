/*
 * Selects a printer, runs one print job at a time on it and fits a picture to the page.
 * ChoosePrinter or FillDefaultDC has to set the printer first; StartDocW then opens the painter,
 * StartPage and GetGraphics work only while it is active, and EndDoc closes the job. A PDF target
 * in the environment bypasses both the dialog and the default printer. The page size is read again
 * whenever a printer is set or a job starts. PrintRect and DrawPicture are static and need no job.
 */
#include "CAutoSizePrinter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

class DialogPrinterChooser final : public PrinterChooser {
public:
    bool choose(QPrinter& printer, QWidget* owner) override
    {
        QPrintDialog dialog(&printer, owner);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile |
                          QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    }
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::unique_ptr<PrinterChooser>& chooser()
{
    static std::unique_ptr<PrinterChooser> c;
    if (!c)
        c = makeDialogPrinterChooser();
    return c;
}

QString pdfTarget()
{
    return qEnvironmentVariable("SUITE_PRINT_PDF");
}

std::unique_ptr<QPrinter> pdfPrinter(const QString& file)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printer;
}

} // namespace

std::unique_ptr<PrinterChooser> makeDialogPrinterChooser()
{
    return std::make_unique<DialogPrinterChooser>();
}

void SetPrinterChooser(std::unique_ptr<PrinterChooser> c)
{
    chooser() = c ? std::move(c) : makeDialogPrinterChooser();
}

CAutoSizePrinter::CAutoSizePrinter(int photoSize) : m_photoSize(photoSize) {}

CAutoSizePrinter::~CAutoSizePrinter()
{
    // The painter has to end while the printer it draws on still exists.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool CAutoSizePrinter::IsNullPrinter() const
{
    return !m_printer;
}

bool CAutoSizePrinter::ChoosePrinter(QWidget* owner)
{
    const QString pdf = pdfTarget();
    if (!pdf.isEmpty()) {
        m_printer = pdfPrinter(pdf);
        takePageSize();
        return true;
    }
    // The dialog works on a fresh printer, so cancelling leaves the current one untouched. Only
    // the name is carried over; other settings of the earlier choice are not.
    auto candidate = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_printer)
        candidate->setPrinterName(m_printer->printerName());
    if (!chooser()->choose(*candidate, owner))
        return false;
    m_printer = std::move(candidate);
    takePageSize();
    return true;
}

int CAutoSizePrinter::FillDefaultDC()
{
    const QString pdf = pdfTarget();
    if (!pdf.isEmpty()) {
        m_printer = pdfPrinter(pdf);
        takePageSize();
        return 1;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return 0;
    m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    takePageSize();
    return 1;
}

int CAutoSizePrinter::StartDocW(const QString& documentName)
{
    // A second start during an open job is refused, which leaves the running job as it is.
    if (!m_printer || (m_painter && m_painter->isActive()))
        return 0;
    m_printer->setDocName(documentName);
    if (!m_painter)
        m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get()))
        return 0;
    m_pagesStarted = 0;
    takePageSize();
    return 1;
}

bool CAutoSizePrinter::StartPage()
{
    if (!m_painter || !m_painter->isActive())
        return false;
    // QPainter::begin opened the first page already.
    if (m_pagesStarted > 0 && !m_printer->newPage())
        return false;
    // Counts requested pages: the first call finds 0 and skips newPage, which would otherwise
    // leave a blank first page; later calls break the page.
    ++m_pagesStarted;
    return true;
}

QPainter* CAutoSizePrinter::GetGraphics()
{
    return m_painter && m_painter->isActive() ? m_painter.get() : nullptr;
}

bool CAutoSizePrinter::EndPage()
{
    // Only reports whether a job is open; the page break itself comes from the next StartPage.
    return m_painter && m_painter->isActive();
}

bool CAutoSizePrinter::EndDoc()
{
    if (!m_painter || !m_painter->isActive())
        return false;
    return m_painter->end();
}

QRect CAutoSizePrinter::PrintRect(QSize picture, QSize page, bool stretch)
{
    const int pw = page.width();
    const int ph = page.height();
    if (stretch || picture.width() <= 0 || picture.height() <= 0 || ph <= 0)
        return QRect(0, 0, pw, ph);
    const float g = float(picture.width()) / float(picture.height());
    const float r = float(pw) / float(ph);
    // Compares width-to-height ratios. A 3000 x 2000 picture (1.5) on a 1000 x 1400 page (0.71)
    // takes the full width: height int(666.7) = 666, top (1400 - 666) / 2 = 367.
    if (r <= g) {
        const int h = int(pw / g);
        return QRect(0, (ph - h) / 2, pw, h);
    }
    const int w = int(g * ph);
    return QRect((pw - w) / 2, 0, w, ph);
}

void CAutoSizePrinter::DrawPicture(QPainter& painter, const QImage& picture, QSize page,
                                   bool stretch, const QColor& fill)
{
    const QRect target = PrintRect(picture.size(), page, stretch);
    // Full height with less than full width means there are side margins. The colour is rebuilt
    // without its alpha, so the fill is opaque, and it must come before the picture, which it
    // would otherwise cover.
    if (!stretch && fill.isValid() && target.height() == page.height() &&
        target.width() < page.width())
        painter.fillRect(QRect(QPoint(0, 0), page), QColor(fill.red(), fill.green(), fill.blue()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

void CAutoSizePrinter::takePageSize()
{
    m_pageWidth = m_printer ? m_printer->width() : 0;
    m_pageHeight = m_printer ? m_printer->height() : 0;
}
