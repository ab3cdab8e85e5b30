#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace platform {

struct MailAttachment {
    QString fileName;   // shown to the reader; no folder part
    QByteArray type;    // MIME type, "image/jpeg"
    QByteArray content; // the file's bytes
};

struct MailMessage {
    QString from;
    QString to; // one address
    QString subject;
    QString body; // plain text
    std::vector<MailAttachment> attachments;
};

namespace mime {

// A bare address "local@domain": no blanks, angle brackets, quotes, control characters or
// line breaks, one "@", a dotted or bracketed domain. Nothing a header or an SMTP command
// could be split with gets through.
bool isValidAddress(const QString& address);

// A header value as RFC 2047 encoded words (UTF-8, base64) when it is not plain printable
// ASCII, folded so no line passes 76 characters. Control characters become blanks.
QByteArray encodeHeaderText(const QString& text);

// The whole message as sent after DATA: headers, a multipart/mixed body with the text and
// every attachment in base64, CRLF line ends. `boundary` must not occur in the parts (base64
// and the headers never contain "=_"); `date` fills the Date header.
QByteArray compose(const MailMessage& message, const QDateTime& date, const QByteArray& boundary);

// A boundary unlikely to appear anywhere else.
QByteArray newBoundary();

} // namespace mime
} // namespace platform
