/*
 * Prints a signed photo as a one-page job: the request's flags decide which picture is used, a
 * printer is set up if there is none yet, and the result comes back as an Outcome. The printer,
 * the stretch choice and the fill colour stay in the object between calls, so later prints reuse
 * them until ReconfigurePrinter changes them.
 */
#include "SignedPhotoPrinter.h"

#include "Language.h"
#include "MessageBox.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "Seams.h"

#include <QFile>
#include <QPainter>

const QString SignedPhotoPrinter::kReconfigureQuestion =
    QStringLiteral("是否拉伸照片铺满整页？\n是：拉伸照片铺满整页\n否：保持比例，整张照片居中打印");
const QString SignedPhotoPrinter::kSaveFirst = QStringLiteral("保存后打印");
const QString SignedPhotoPrinter::kChooseFill =
    QStringLiteral("此项左右将会有较大空余\n请选择填充色");

namespace {

platform::MsgAnswer ask(QWidget* owner, const QString& text, const QString& caption,
                        platform::MsgIcon icon = platform::MsgIcon::None,
                        platform::MsgButtons buttons = platform::MsgButtons::Ok)
{
    platform::MsgBox box;
    box.owner = owner;
    box.text = text;
    box.caption = caption;
    box.icon = icon;
    box.buttons = buttons;
    return platform::messageBox(box);
}

void tellPrintProblem(QWidget* owner, const QString& text)
{
    ask(owner, text, GetLanStr(9), platform::MsgIcon::Warning);
}

} // namespace

// The QR copy counts only with ftpUp set, signOnly clear and no frozen photo. With signOnly set,
// the same readable copy gives NothingToPrint, because that path prints the save zone and needs a
// frozen photo.
PrintSource ChoosePrintSource(bool ftpUp, bool signOnly, bool photoFrozen, bool qrCopyReadable)
{
    if (ftpUp && !signOnly) {
        if (photoFrozen)
            return PrintSource::SaveFirst;
        return qrCopyReadable ? PrintSource::QrCopy : PrintSource::NothingToPrint;
    }
    return photoFrozen ? PrintSource::SaveZone : PrintSource::NothingToPrint;
}

SignedPhotoPrinter::SignedPhotoPrinter() : m_printer(std::make_unique<CAutoSizePrinter>(99)) {}

QString SignedPhotoPrinter::QrCopyPath()
{
    return platform::suitePath(QStringLiteral("TempSaveImg.bmp"));
}

QColor SignedPhotoPrinter::FillColor() const
{
    // An invalid colour stands for no fill chosen.
    if (m_printFillColor == kNoFill)
        return QColor();
    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(int(m_printFillColor & 0xFF), int((m_printFillColor >> 8) & 0xFF),
                  int((m_printFillColor >> 16) & 0xFF));
}

SignedPhotoPrinter::Outcome SignedPhotoPrinter::PrintSignedPhoto(const Request& request)
{
    const QString qrCopy = QrCopyPath();
    // Read once: the same picture decides the source and is printed.
    QImage picture;
    // This condition must match the QrCopy branch of ChoosePrintSource; if it were narrower, the
    // picture would stay null and a readable copy would be reported as nothing to print.
    if (request.ftpUp && !request.signOnly && !request.photoFrozen)
        picture = platform::picture::read(qrCopy);
    const PrintSource source =
        ChoosePrintSource(request.ftpUp, request.signOnly, request.photoFrozen, !picture.isNull());
    switch (source) {
    case PrintSource::SaveFirst:
        ask(request.owner, kSaveFirst, QStringLiteral("提示"));
        return Outcome::SaveFirst;
    case PrintSource::NothingToPrint:
        ask(request.owner, GetLanStr(8), GetLanStr(9));
        return Outcome::NothingToPrint;
    case PrintSource::SaveZone:
        // Without a capture function the picture stays null and takes the same exit as an empty
        // capture.
        if (request.captureSaveZone)
            picture = request.captureSaveZone();
        if (picture.isNull()) {
            ask(request.owner, GetLanStr(8), GetLanStr(9));
            return Outcome::NothingToPrint;
        }
        break;
    case PrintSource::QrCopy:
        break;
    }

    if (m_printer->IsNullPrinter()) {
        if (m_defaultPrinter) {
            if (!m_printer->FillDefaultDC()) {
                tellPrintProblem(request.owner, printing::kNoDefaultPrinter);
                return Outcome::NoDefaultPrinter;
            }
            m_printStretch = 1;
        } else {
            // Cancelling ends here, before a job is started and with the stretch choice unchanged.
            if (!m_printer->ChoosePrinter(request.owner))
                return Outcome::Cancelled;
            const platform::MsgAnswer fit =
                ask(request.owner, GetLanStr(6), GetLanStr(7), platform::MsgIcon::Warning,
                    platform::MsgButtons::YesNo);
            // Yes stores 0 here but 1 in ReconfigurePrinter. Each mapping belongs to its own
            // question text, so the texts cannot be swapped.
            m_printStretch = fit == platform::MsgAnswer::Yes ? 0 : 1;
        }
    }

    // A job that fails leaves the QR copy for the next attempt.
    if (!m_printer->StartDocW(QStringLiteral("签到照片"))) {
        tellPrintProblem(request.owner, printing::kCannotStart);
        return Outcome::JobFailed;
    }
    m_printer->StartPage();
    if (QPainter* page = m_printer->GetGraphics())
        CAutoSizePrinter::DrawPicture(*page, picture,
                                      QSize(m_printer->m_pageWidth, m_printer->m_pageHeight),
                                      m_printStretch != 0, FillColor());
    m_printer->EndPage();
    if (!m_printer->EndDoc()) {
        tellPrintProblem(request.owner, printing::kNotFinished);
        return Outcome::JobFailed;
    }
    // Removed only after EndDoc succeeds. A repeated request with the same flags then ends as
    // NothingToPrint until a new copy is written.
    if (source == PrintSource::QrCopy)
        QFile::remove(qrCopy);
    return Outcome::Printed;
}

void SignedPhotoPrinter::ReconfigurePrinter(QWidget* owner, const ColorChooser& chooseColor)
{
    if (!m_printer->ChoosePrinter(owner))
        return;
    const platform::MsgAnswer stretch =
        ask(owner, kReconfigureQuestion, GetLanStr(7), platform::MsgIcon::Warning,
            platform::MsgButtons::YesNo);
    m_printStretch = stretch == platform::MsgAnswer::Yes ? 1 : 0;
    // The fill colour concerns only the space left around a picture that keeps its proportions, so
    // stretching skips the question and leaves the stored colour as it was.
    if (m_printStretch)
        return;
    ask(owner, kChooseFill, QStringLiteral("信息提示"), platform::MsgIcon::Warning);
    if (!chooseColor)
        return;
    // An empty result keeps the previous colour.
    if (const std::optional<QColor> c = chooseColor(QColor())) {
        // Packs the bytes in the order FillColor unpacks them: red 255, green 128, blue 0 becomes
        // 0x0080FF. Both must change together.
        m_printFillColor =
            quint32(c->red()) | (quint32(c->green()) << 8) | (quint32(c->blue()) << 16);
    }
}
