#pragma once

#include "HttpClient.h"
#include "OAuth1.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The microblog service's protocol: the settings file "Wblog.ini", the three OAuth 1.0 steps
// (request token, the guest's login, access token) and the picture post. Plain functions;
// any thread.
namespace microblog {

// [Config] of "Wblog.ini". The keys and secrets are the operator's and never logged.
struct Config {
    QByteArray appKey;
    QByteArray appSecret;
    QByteArray accessKey;    // read; every guest's login replaces it
    QByteArray accessSecret; // likewise
    QString host;            // "https://name[:port]" of the service
    QString callback;        // where the login page sends the guest back with the verifier
    QString postPath;        // the post's path on the host
};
constexpr const char* kConfigFile = "Wblog.ini";
Config ReadConfig(const QString& path);

// Why the settings cannot be used (a missing key or secret, a host that is not https and not
// this machine), or empty.
QString ConfigProblem(const Config& config);

QUrl RequestTokenUrl(const Config& config);
QUrl AccessTokenUrl(const Config& config);
QUrl PostUrl(const Config& config);
// The login page for a request token.
QUrl AuthorizeUrl(const Config& config, const QByteArray& requestToken);

struct Token {
    QByteArray key;
    QByteArray secret;
};
// A token answer: form-encoded pairs in any order that hold a non-empty oauth_token and
// oauth_token_secret; nothing else counts.
std::optional<Token> ParseTokenAnswer(const QByteArray& answer);

// The verifier of an address the login page sends the browser to: the address must be the
// callback (scheme and host in any case, the same port and path, the callback's own query
// first) with a non-empty oauth_verifier parameter, read as sent.
std::optional<QString> CallbackVerifier(const QUrl& url, const QString& callback);

// The signed requests. Tokens and secrets travel in the Authorization header only.
platform::HttpRequest RequestTokenRequest(const Config& config, const oauth1::Stamp& stamp);
platform::HttpRequest AccessTokenRequest(const Config& config, const Token& requestToken,
                                         const QByteArray& verifier, const oauth1::Stamp& stamp);
// The post: multipart fields "format" = "json", "content", "clientip", "jing", "wei" (empty)
// and, when `picture` is not empty, "pic" with the PNG bytes under `pictureName`.
platform::HttpRequest PostRequest(const Config& config, const Token& access, const QString& text,
                                  const QByteArray& picture, const QString& pictureName,
                                  const oauth1::Stamp& stamp);

} // namespace microblog
