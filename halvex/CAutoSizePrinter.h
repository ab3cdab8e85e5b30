#pragma once

#include <QString>

#include <memory>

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
