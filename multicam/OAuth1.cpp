/*
 * Builds the OAuth 1.0 "Authorization" header by signing a request's method, address and
 * parameters. AuthorizationHeader drives the rest: it collects the protocol parameters,
 * SignatureBaseString merges them with the URL's query and normalizes them, HmacSha1Signature
 * signs the text, and the signature joins the list that is sent. Parameters stay decoded until
 * NormalizeParameters or the header writer encodes them; encoding them earlier would encode them
 * twice. NewStamp supplies a nonce and time for each request.
 */
#include "OAuth1.h"

#include "Crypto.h"

#include <QDateTime>

#include <algorithm>

namespace oauth1 {

namespace {

bool IsUnreserved(char c)
{
    // Explicit ASCII ranges keep the answer independent of the locale, and bytes of multi-byte
    // UTF-8 characters fall outside them.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

QByteArray DecodeFormPart(QByteArray part)
{
    // Must come before percent-decoding, or a literal plus sent as "%2B" would turn into a blank:
    // "a+b%2Bc" has to become "a b+c".
    part.replace('+', ' ');
    return QByteArray::fromPercentEncoding(part);
}

} // namespace

QByteArray Encode(const QByteArray& utf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (IsUnreserved(c)) {
            out += c;
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and would index outside kHex;
            // as unsigned it gives "%C3".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0f];
        }
    }
    return out;
}

Params DecodeForm(const QByteArray& form)
{
    Params params;
    if (form.isEmpty())
        return params;
    for (const QByteArray& pair : form.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" has the value "b=c". Decoding follows the
        // split, so an encoded "&" or "=" stays inside its part.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            params.push_back({DecodeFormPart(pair), {}});
        else
            params.push_back({DecodeFormPart(pair.left(eq)), DecodeFormPart(pair.mid(eq + 1))});
    }
    return params;
}

QByteArray BaseStringUri(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray out = scheme.toUtf8() + "://" + url.host(QUrl::FullyEncoded).toLower().toUtf8();
    // QUrl reports -1 when the address names no port, which counts as the default.
    const int port = url.port();
    const bool defaultPort = port < 0 || (scheme == QStringLiteral("http") && port == 80) ||
                             (scheme == QStringLiteral("https") && port == 443);
    if (!defaultPort)
        out += ':' + QByteArray::number(port);
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    out += path.isEmpty() ? QByteArray("/") : path;
    return out;
}

QByteArray NormalizeParameters(Params params)
{
    // Encoding comes before sorting because the order is that of the encoded bytes: "}" sorts
    // after "b" when raw, but as "%7D" before it.
    for (Param& p : params) {
        p.name = Encode(p.name);
        p.value = Encode(p.value);
    }
    std::sort(params.begin(), params.end(), [](const Param& a, const Param& b) {
        return a.name != b.name ? a.name < b.name : a.value < b.value;
    });
    QByteArray out;
    for (const Param& p : params) {
        if (!out.isEmpty())
            out += '&';
        out += p.name + '=' + p.value;
    }
    return out;
}

QByteArray SignatureBaseString(const QByteArray& method, const QUrl& url, const Params& params)
{
    Params all = DecodeForm(url.query(QUrl::FullyEncoded).toUtf8());
    for (const Param& p : params) {
        if (p.name != "oauth_signature")
            all.push_back(p);
    }
    // The joined parameters are encoded a second time, as the signature format requires: a value
    // "a b" becomes "a%20b" and then "a%2520b".
    return method.toUpper() + '&' + Encode(BaseStringUri(url)) + '&' +
           Encode(NormalizeParameters(std::move(all)));
}

QByteArray HmacSha1Signature(const QByteArray& baseString, const QByteArray& consumerSecret,
                             const QByteArray& tokenSecret)
{
    // The "&" stays even when the token secret is empty, as in the first login step.
    const QByteArray key = Encode(consumerSecret) + '&' + Encode(tokenSecret);
    return platform::hmacSha1(key, baseString).toBase64();
}

Stamp NewStamp()
{
    return {platform::systemRandomBytes(16).toHex(),
            QByteArray::number(QDateTime::currentSecsSinceEpoch())};
}

QByteArray AuthorizationHeader(const QByteArray& method, const QUrl& url,
                               const Credentials& credentials, const Params& extra,
                               const Stamp& stamp)
{
    Params protocol = {{"oauth_consumer_key", credentials.consumerKey},
                       {"oauth_signature_method", "HMAC-SHA1"},
                       {"oauth_timestamp", stamp.timestamp},
                       {"oauth_nonce", stamp.nonce},
                       {"oauth_version", "1.0"}};
    // Leaving the token out here removes it from both the signature and the header, which must
    // agree.
    if (!credentials.token.isEmpty())
        protocol.push_back({"oauth_token", credentials.token});
    protocol.insert(protocol.end(), extra.begin(), extra.end());
    // Everything in the list so far is signed, so `extra` has to be in it by now. The signature
    // itself can only be added afterwards.
    const QByteArray signature =
        HmacSha1Signature(SignatureBaseString(method, url, protocol), credentials.consumerSecret,
                          credentials.tokenSecret);
    protocol.push_back({"oauth_signature", signature});
    QByteArray header = "OAuth ";
    for (size_t i = 0; i < protocol.size(); ++i) {
        if (i)
            header += ", ";
        // Base64 may contain "+", "/" and "=", so the signature needs encoding like the other
        // values; a final "=" is sent as "%3D".
        header += Encode(protocol[i].name) + "=\"" + Encode(protocol[i].value) + '"';
    }
    return header;
}

} // namespace oauth1
