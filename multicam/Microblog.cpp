/*
 * Turns the settings into addresses and signed requests for a three-step OAuth 1.0 login followed
 * by a picture post. ReadConfig fills a Config, ConfigProblem vets it, and the request builders
 * combine its keys with a token and a stamp. RequestTokenRequest comes first; ParseTokenAnswer
 * reads the answer, AuthorizeUrl takes the token's key to the login page, CallbackVerifier picks
 * the verifier out of the return address, and AccessTokenRequest uses both to ask for the token
 * that PostRequest signs with. Nothing is sent here and no state is kept, so the caller carries
 * the tokens from step to step.
 */
#include "Microblog.h"

#include "Ini.h"

namespace microblog {

namespace {

const QString kSection = QStringLiteral("Config");
const QString kRequestTokenPath = QStringLiteral("/cgi-bin/request_token");
const QString kAccessTokenPath = QStringLiteral("/cgi-bin/access_token");
const QString kAuthorizePath = QStringLiteral("/cgi-bin/authorize");
const QString kDefaultPostPath = QStringLiteral("/cgi-bin/add_pic");

// Drops the host's trailing slashes, gives the path a leading one and assumes https when the host
// has no scheme, so host "name/" with path "a" becomes "/a" on "name" over https. Failure is an
// invalid QUrl, which callers detect with isValid().
QUrl HostUrl(const Config& config, const QString& path)
{
    QString host = config.host.trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host + (path.startsWith(u'/') ? path : u'/' + path), QUrl::StrictMode);
    // A "?" or "#" in a configured path shows up here as a query or fragment, so PostPath can hold
    // a plain path only.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return {};
    return url;
}

// The signature covers this method and URL, so changing either in the returned request would make
// the header wrong.
platform::HttpRequest Signed(const QByteArray& method, const QUrl& url,
                             const oauth1::Credentials& credentials, const oauth1::Params& extra,
                             const oauth1::Stamp& stamp)
{
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers.append(
        {"Authorization", oauth1::AuthorizationHeader(method, url, credentials, extra, stamp)});
    return request;
}

} // namespace

Config ReadConfig(const QString& path)
{
    const platform::IniFile ini(path);
    Config c;
    c.appKey = ini.readString(kSection, QStringLiteral("AppKey")).trimmed().toUtf8();
    c.appSecret = ini.readString(kSection, QStringLiteral("AppSecret")).trimmed().toUtf8();
    c.accessKey = ini.readString(kSection, QStringLiteral("AccessKey")).trimmed().toUtf8();
    c.accessSecret = ini.readString(kSection, QStringLiteral("AccessSecret")).trimmed().toUtf8();
    c.host = ini.readString(kSection, QStringLiteral("Host")).trimmed();
    c.callback = ini.readString(kSection, QStringLiteral("Callback")).trimmed();
    c.postPath = ini.readString(kSection, QStringLiteral("PostPath"), kDefaultPostPath).trimmed();
    return c;
}

// The checks run in order and the first failure is the one reported. The access key and secret are
// not checked, since a login supplies them.
QString ConfigProblem(const Config& config)
{
    if (config.appKey.isEmpty() || config.appSecret.isEmpty())
        return QStringLiteral("AppKey or AppSecret is not set");
    // The path "/" is only a carrier here: it lets HostUrl judge the host by itself, before
    // PostPath is looked at.
    const QUrl host = HostUrl(config, QStringLiteral("/"));
    if (!host.isValid())
        return QStringLiteral("Host is not an address");
    if (!platform::isSecureOrLoopback(host))
        return QStringLiteral("Host must be https (plain http only on this machine)");
    const QUrl callback(config.callback, QUrl::StrictMode);
    if (!callback.isValid() || !platform::isSecureOrLoopback(callback))
        return QStringLiteral("Callback must be https (plain http only on this machine)");
    if (!PostUrl(config).isValid())
        return QStringLiteral("PostPath is not a path");
    return {};
}

QUrl RequestTokenUrl(const Config& config)
{
    return HostUrl(config, kRequestTokenPath);
}

QUrl AccessTokenUrl(const Config& config)
{
    return HostUrl(config, kAccessTokenPath);
}

QUrl PostUrl(const Config& config)
{
    // HostUrl would turn an empty path into "/" and return a valid address, so the empty case has
    // to be caught first.
    return config.postPath.isEmpty() ? QUrl() : HostUrl(config, config.postPath);
}

QUrl AuthorizeUrl(const Config& config, const QByteArray& requestToken)
{
    QUrl url = HostUrl(config, kAuthorizePath);
    // Encode leaves only ASCII letters, digits, "-._~" and %XX groups, so a "&" or "=" inside the
    // token cannot split the query, and both fromLatin1 and strict parsing take the text as it is.
    if (url.isValid())
        url.setQuery(QStringLiteral("oauth_token=") +
                         QString::fromLatin1(oauth1::Encode(requestToken)),
                     QUrl::StrictMode);
    return url;
}

std::optional<Token> ParseTokenAnswer(const QByteArray& answer)
{
    Token token;
    // Without the trim, a line end after the last pair would become part of its value and spoil
    // the secret. If a name occurs twice, the later value wins.
    for (const oauth1::Param& p : oauth1::DecodeForm(answer.trimmed())) {
        if (p.name == "oauth_token")
            token.key = p.value;
        else if (p.name == "oauth_token_secret")
            token.secret = p.value;
    }
    if (token.key.isEmpty() || token.secret.isEmpty())
        return std::nullopt;
    return token;
}

std::optional<QString> CallbackVerifier(const QUrl& url, const QString& callback)
{
    const QUrl expected(callback, QUrl::StrictMode);
    if (!url.isValid() || !expected.isValid() || expected.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // One default serves both addresses because differing schemes are refused in the same
    // condition. An https callback without a port therefore matches a return address with port
    // 443.
    const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
    if (scheme != expected.scheme().toLower() ||
        url.host().compare(expected.host(), Qt::CaseInsensitive) != 0 ||
        url.port(defaultPort) != expected.port(defaultPort))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    const QString expectedPath = expected.path(QUrl::FullyEncoded);
    // An empty path and "/" mean the same place. Otherwise the encoded paths must agree exactly,
    // case included.
    if ((path.isEmpty() ? QStringLiteral("/") : path) !=
        (expectedPath.isEmpty() ? QStringLiteral("/") : expectedPath))
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    const QString expectedQuery = expected.query(QUrl::FullyEncoded);
    // The "&" keeps a longer value from passing as the callback's own query: for "a=1",
    // "a=1&oauth_verifier=x" is accepted and "a=12&oauth_verifier=x" is not.
    if (!expectedQuery.isEmpty() && query != expectedQuery &&
        !query.startsWith(expectedQuery + u'&'))
        return std::nullopt;
    // The first non-empty verifier is taken; empty ones are passed over.
    for (const oauth1::Param& p : oauth1::DecodeForm(query.toUtf8())) {
        if (p.name == "oauth_verifier" && !p.value.isEmpty())
            return QString::fromUtf8(p.value);
    }
    return std::nullopt;
}

platform::HttpRequest RequestTokenRequest(const Config& config, const oauth1::Stamp& stamp)
{
    // No token exists yet, so the header carries no oauth_token and the signing key ends in a bare
    // "&" after the app secret.
    return Signed("GET", RequestTokenUrl(config), {config.appKey, config.appSecret, {}, {}},
                  {{"oauth_callback", config.callback.toUtf8()}}, stamp);
}

platform::HttpRequest AccessTokenRequest(const Config& config, const Token& requestToken,
                                         const QByteArray& verifier, const oauth1::Stamp& stamp)
{
    // The request token's secret is half of the signing key, so the caller must keep the whole
    // Token from the first answer until the verifier arrives.
    return Signed("GET", AccessTokenUrl(config),
                  {config.appKey, config.appSecret, requestToken.key, requestToken.secret},
                  {{"oauth_verifier", verifier}}, stamp);
}

platform::HttpRequest PostRequest(const Config& config, const Token& access, const QString& text,
                                  const QByteArray& picture, const QString& pictureName,
                                  const oauth1::Stamp& stamp)
{
    // The fields can be added after signing because a multipart body is not part of an OAuth 1.0
    // signature; a form-encoded body would be.
    platform::HttpRequest request =
        Signed("POST", PostUrl(config),
               {config.appKey, config.appSecret, access.key, access.secret}, {}, stamp);
    request.multipart = {{"format", "json", {}, {}},
                         {"content", text.toUtf8(), {}, {}},
                         {"clientip", {}, {}, {}},
                         {"jing", {}, {}, {}},
                         {"wei", {}, {}, {}}};
    if (!picture.isEmpty())
        request.multipart.push_back({"pic", picture, pictureName.toUtf8(), "image/png"});
    return request;
}

} // namespace microblog
