#pragma once

#include "CAutoSizePrinter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Where the picture that the print button prints comes from.
enum class PrintSource {
    SaveFirst,      // FTP upload runs and a photo is frozen: its QR copy comes with the save
    QrCopy,         // the last save's copy with the QR code, "TempSaveImg.bmp"
    SaveZone,       // the save zone as the guest sees it
    NothingToPrint, // no frozen photo, or no readable QR copy
};

// `qrCopyReadable`: "TempSaveImg.bmp" exists and decodes.
PrintSource ChoosePrintSource(bool ftpUp, bool signOnly, bool photoFrozen, bool qrCopyReadable);

// The station's printing of the signed picture: one printer kept for the window's life,
// chosen on the first print (the default printer with [config] DefaultPrinter, else the
// print dialog and the fit-or-stretch question), and the print mode with its margin colour.
// Tells the guest through message boxes. GUI thread.
class SignedPhotoPrinter {
public:
    static constexpr quint32 kNoFill = 0xFFFFFF;

    enum class Outcome {
        Printed,
        SaveFirst,
        NothingToPrint,
        Cancelled,
        NoDefaultPrinter,
        JobFailed
    };

    struct Request {
        bool ftpUp = false; // the FTP session is up and upload is on
        bool signOnly = false;
        bool photoFrozen = false;
        std::function<QImage()> captureSaveZone;
        QWidget* owner = nullptr;
    };
    // The colour dialog; nullopt when cancelled.
    using ColorChooser = std::function<std::optional<QColor>(const QColor& initial)>;

    SignedPhotoPrinter();

    Outcome PrintSignedPhoto(const Request& request);
    // Chooses the printer again, then the print mode (Yes: stretch; No: fit, with a colour
    // for the side margins). A cancelled printer dialog changes nothing.
    void ReconfigurePrinter(QWidget* owner, const ColorChooser& chooseColor);

    // The margin colour of fit mode; invalid when there is none.
    QColor FillColor() const;
    // "TempSaveImg.bmp" in the suite folder.
    static QString QrCopyPath();

    std::unique_ptr<CAutoSizePrinter> m_printer;
    int m_defaultPrinter = 0;
    int m_printStretch = 0;
    quint32 m_printFillColor = kNoFill; // red in the low byte

    static const QString kReconfigureQuestion;
    static const QString kSaveFirst;
    static const QString kChooseFill;
};
