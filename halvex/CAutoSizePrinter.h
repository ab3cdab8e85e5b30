#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <memory>

class QImage;
class QPainter;
class QPrinter;
class QWidget;

// Lets the user pick a printer (and its settings) for `printer`; false when cancelled.
// The real one shows the print dialog; tests install their own with SetPrinterChooser.
class PrinterChooser {
public:
    virtual ~PrinterChooser() = default;
    virtual bool choose(QPrinter& printer, QWidget* owner) = 0;
};

std::unique_ptr<PrinterChooser> makeDialogPrinterChooser();
// Replaces the process's chooser (null restores the print dialog). GUI thread.
void SetPrinterChooser(std::unique_ptr<PrinterChooser> chooser);

// One printer kept for the life of the object, printing one page at a time through Qt's print
// support (CUPS). With SUITE_PRINT_PDF=<file> set, the chosen "printer" is that PDF file and
// no dialog is shown. m_pageWidth and m_pageHeight are the printable page in device pixels,
// the painter's coordinates. GUI thread only.
class CAutoSizePrinter {
public:
    int m_pageWidth = 0;
    int m_pageHeight = 0;

    // photoSize is the photo-size value of the callers (99); kept for them, unused here.
    explicit CAutoSizePrinter(int photoSize = 99);
    ~CAutoSizePrinter();
    CAutoSizePrinter(const CAutoSizePrinter&) = delete;
    CAutoSizePrinter& operator=(const CAutoSizePrinter&) = delete;

    // True while no printer has been chosen.
    bool IsNullPrinter() const;
    // The print dialog (or the PDF file of SUITE_PRINT_PDF); false when cancelled, and the
    // printer chosen before (if any) stays.
    bool ChoosePrinter(QWidget* owner = nullptr);
    // The system's default printer without a dialog; 0 when there is none.
    int FillDefaultDC();
    // Opens the print job; 0 when it cannot start (no printer chosen, device refused).
    int StartDocW(const QString& documentName = QStringLiteral("Photo"));
    // Starts a page; the first page of a job is already started by StartDocW.
    bool StartPage();
    // The page's painter, owned by this object and valid until EndDoc; null outside a job.
    QPainter* GetGraphics();
    bool EndPage();
    // Finishes the job and hands it to the printer (writes the PDF).
    bool EndDoc();

    // Where a picture goes on a page: over all of it when stretching; otherwise whole at its
    // proportions, across the page's width and centred vertically when it is relatively wider
    // than the page, else across the height and centred sideways (halves truncated).
    static QRect PrintRect(QSize picture, QSize page, bool stretch);
    // Draws the picture on a page of `page` size by PrintRect. Fitting a picture narrower than
    // the page first fills the whole page with `fill` when it is valid, so the side margins
    // take that colour; the top and bottom margins of a wider picture stay unprinted.
    static void DrawPicture(QPainter& painter, const QImage& picture, QSize page, bool stretch,
                            const QColor& fill = QColor());

    int PhotoSize() const { return m_photoSize; }
    // The printer in use (null before a choice), e.g. for its page layout.
    QPrinter* Printer() const { return m_printer.get(); }

private:
    void takePageSize();

    int m_photoSize;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_pagesStarted = 0;
};

// What the print routines tell the user when a printer fails them.
namespace printing {
inline const QString kNoDefaultPrinter = QStringLiteral("没有找到默认打印机，无法打印。");
inline const QString kCannotStart = QStringLiteral("打印机无法开始打印，请检查打印机后再试。");
inline const QString kNotFinished = QStringLiteral("打印没有完成，请检查打印机后再试。");
} // namespace printing
