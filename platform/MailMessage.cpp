/*
 * Builds the complete text of a mail with attachments, ready to be sent, and checks addresses.
 * compose() writes the headers, then the body and each attachment as base64 parts between boundary
 * lines, with the helpers above it encoding the single values. It writes the addresses and the
 * boundary as given, so isValidAddress() has to pass and newBoundary() be called beforehand. No
 * state is kept between calls.
 */
#include "MailMessage.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdlib>

namespace platform::mime {

namespace {

constexpr int kBase64LineChars = 76;
// 39 bytes of UTF-8 make 52 base64 characters: with "=?UTF-8?B?" and "?=" an encoded word
// is 64 characters, so even after "Subject: " a line stays within the 76 RFC 2047 allows.
constexpr int kWordBytes = 39;

bool isPlainAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Each control character becomes one blank, so a line break in a subject or file name cannot start
// a new header line.
QString withoutControls(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return out;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Room for the line ends: 100 bytes give 136 characters in lines of 76 and 60, and 136 + 2 + 2
    // = 140 is the exact size.
    out.reserve(encoded.size() + encoded.size() / kBase64LineChars * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += kBase64LineChars) {
        out += encoded.mid(i, kBase64LineChars);
        out += "\r\n";
    }
    return out;
}

// A file name parameter: quoted when plain ASCII, else RFC 2231 percent-encoded UTF-8.
QByteArray fileNameParameter(const QString& fileName)
{
    QString name = withoutControls(fileName.section(QLatin1Char('/'), -1));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("attachment");
    // A quote or backslash would need escaping inside the quoted form, so such names take the
    // encoded form too.
    if (isPlainAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\')))
        return "filename=\"" + name.toLatin1() + '"';
    return "filename*=UTF-8''" + name.toUtf8().toPercentEncoding("", "!#$&+-.^_`|~");
}

QByteArray dateHeader(const QDateTime& date)
{
    const QDateTime local = date.isValid() ? date : QDateTime::currentDateTime();
    // Worked in whole minutes without the sign: -12600 seconds are -210 minutes, magnitude 210,
    // written "-0330".
    const int offsetMin = local.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMin);
    // "+hhmm" or "-hhmm".
    const QByteArray zone = (offsetMin < 0 ? "-" : "+") +
                            QByteArray::number(magnitude / 60).rightJustified(2, '0') +
                            QByteArray::number(magnitude % 60).rightJustified(2, '0');
    // The C locale keeps day and month names English, as mail headers require, whatever the user's
    // language.
    return QLocale::c().toString(local, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           ' ' + zone;
}

// Random bits and the current milliseconds make the left part; the right part is the sender's
// domain, or "localhost" when the address has no "@".
QByteArray messageId(const QString& from)
{
    const QString domain = from.section(QLatin1Char('@'), 1);
    return '<' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '.' +
           QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 16) + '@' +
           (domain.isEmpty() ? QByteArray("localhost") : domain.toLatin1()) + '>';
}

} // namespace

bool isValidAddress(const QString& address)
{
    // Local part: the dot-atom characters; domain: labels of letters, digits and '-', or an
    // IPv4 literal in brackets. Length limits of RFC 5321.
    // Anchored at the very end: "$" alone would let a final line feed through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@)"
        R"(([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)"
        R"(|\[[0-9]{1,3}(\.[0-9]{1,3}){3}\]))")));
    if (address.size() > 254 || address.section(QLatin1Char('@'), 0, 0).size() > 64)
        return false;
    for (QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return pattern.match(address).hasMatch();
}

QByteArray encodeHeaderText(const QString& text)
{
    const QString clean = withoutControls(text);
    // Plain text over 60 characters is encoded as well, since only the encoded form is folded into
    // several lines.
    if (isPlainAscii(clean) && clean.size() <= 60)
        return clean.toLatin1();
    QByteArray out;
    QByteArray chunk;
    // Closes the current word. The line break and blank between words fold the header; readers
    // drop them when they join neighbouring encoded words.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // Words never split a character: its UTF-8 bytes stay in one word.
    for (qsizetype i = 0; i < clean.size(); ++i) {
        // A surrogate pair is converted as a whole, because its halves have no UTF-8 form of their
        // own. With 30 letters of two bytes, the first word takes 19 (38 bytes, as 40 would pass
        // 39) and the second the other 11.
        qsizetype n = 1;
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            n = 2;
        const QByteArray bytes = clean.mid(i, n).toUtf8();
        if (chunk.size() + bytes.size() > kWordBytes)
            flush();
        chunk += bytes;
        i += n - 1;
    }
    flush();
    return out;
}

QByteArray newBoundary()
{
    // "_" is not in the base64 alphabet, so no encoded line can look like this boundary. With at
    // most 32 hex digits it has 40 characters, below the 70 that MIME allows.
    return "=_suite_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray compose(const MailMessage& message, const QDateTime& date, const QByteArray& boundary)
{
    QByteArray out;
    // One UTF-16 unit becomes at most 3 bytes of UTF-8, and base64 makes 4 of them. The sum is
    // only a reserve; a low estimate costs a reallocation, nothing else.
    qsizetype size = 2048 + message.body.size() * 4;
    for (const MailAttachment& a : message.attachments)
        size += a.content.size() * 4 / 3 + a.content.size() / 38 + 512;
    out.reserve(size);

    out += "Date: " + dateHeader(date) + "\r\n";
    out += "From: <" + message.from.toLatin1() + ">\r\n";
    out += "To: <" + message.to.toLatin1() + ">\r\n";
    out += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    out += "Message-ID: " + messageId(message.from) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    // The empty line ends the headers. The sentence after it stands before the first boundary,
    // where MIME readers skip it.
    out += "\r\n";
    out += "This is a multi-part message in MIME format.\r\n";

    // The line break before "--" belongs to the boundary, not to the part that it ends.
    out += "\r\n--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(message.body.toUtf8());

    for (const MailAttachment& a : message.attachments) {
        const QByteArray type = a.type.isEmpty() ? QByteArray("application/octet-stream") : a.type;
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + type + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + fileNameParameter(a.fileName) + "\r\n\r\n";
        out += base64Lines(a.content);
    }
    // The trailing "--" marks the end of the last part; without attachments the text is the only
    // part.
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

} // namespace platform::mime
