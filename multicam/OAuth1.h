#pragma once

#include <QByteArray>
#include <QUrl>

#include <vector>

// OAuth 1.0 request signing with HMAC-SHA1 (RFC 5849). Values are UTF-8 bytes, decoded (not
// percent-encoded). Plain functions; any thread.
namespace oauth1 {

struct Param {
    QByteArray name;
    QByteArray value;
};
using Params = std::vector<Param>;

// Percent-encodes everything but ALPHA, DIGIT, "-", ".", "_" and "~", with upper-case hex.
QByteArray Encode(const QByteArray& utf8);

// The decoded pairs of a form-encoded text ("+" is a blank); a pair without "=" has an
// empty value.
Params DecodeForm(const QByteArray& form);

// The base string URI: lower-case scheme and host, the port only when not the scheme's
// default, the path ("/" when empty), no query or fragment.
QByteArray BaseStringUri(const QUrl& url);

// The parameters encoded, sorted by name and then value, joined as "name=value" with "&".
QByteArray NormalizeParameters(Params params);

// METHOD&encoded base string URI&encoded normalized parameters; the parameters are those of
// the URL's query and `params` (the protocol parameters and any form-encoded body), without
// oauth_signature.
QByteArray SignatureBaseString(const QByteArray& method, const QUrl& url, const Params& params);

// Base64 of HMAC-SHA1 over the base string, keyed "consumer secret&token secret" (each
// encoded).
QByteArray HmacSha1Signature(const QByteArray& baseString, const QByteArray& consumerSecret,
                             const QByteArray& tokenSecret);

struct Credentials {
    QByteArray consumerKey;
    QByteArray consumerSecret;
    QByteArray token; // empty: no oauth_token
    QByteArray tokenSecret;
};

// The nonce and time of one request.
struct Stamp {
    QByteArray nonce;
    QByteArray timestamp;
};
// A fresh stamp: 16 bytes of the system's random source in hex, and the seconds since 1970.
Stamp NewStamp();

// The value of the "Authorization" header for a request: "OAuth " and the protocol
// parameters (consumer key, token, signature method, timestamp, nonce, version 1.0, `extra`
// such as oauth_callback or oauth_verifier, and the signature), each name="encoded value".
// Only the URL's query and `extra` are signed besides the protocol parameters: a
// multipart body is not.
QByteArray AuthorizationHeader(const QByteArray& method, const QUrl& url,
                               const Credentials& credentials, const Params& extra,
                               const Stamp& stamp);

} // namespace oauth1
