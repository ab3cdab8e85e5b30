// The microblog protocol's plain parts: token answers, the callback catch, the settings and
// what the signed requests carry.
#include "Microblog.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The common starting point: keys, an https host and an https callback, with the access pair left
// unset. Tests replace single fields, so a changed result comes from the field they replaced.
microblog::Config ValidConfig()
{
    microblog::Config c;
    c.appKey = "572000001";
    c.appSecret = "app-secret";
    c.host = QStringLiteral("https://open.example.com");
    c.callback = QStringLiteral("https://guest.example.com/back");
    c.postPath = QStringLiteral("/cgi-bin/add_pic");
    return c;
}

} // namespace

TEST(Microblog, TokenAnswersNeedBothTokenAndSecret)
{
    // Names must match whole, so "xoauth_token" does not count, and the JSON error is refused
    // although its text contains both names. Order and extra pairs do not matter. Values are
    // decoded only after the split at "&": "c%26d" becomes "c&d" instead of ending at the
    // ampersand, and the closing newline is not part of the secret.
    const struct {
        QByteArray answer;
        bool ok;
        QByteArray key;
        QByteArray secret;
    } cases[] = {
        {"oauth_token=first&oauth_token_secret=second&name=third", true, "first", "second"},
        {"oauth_token=k&oauth_token_secret=s&oauth_callback_confirmed=true", true, "k", "s"},
        {"name=x&oauth_token_secret=s&oauth_token=k", true, "k", "s"},
        {"oauth_token=a%2Bb&oauth_token_secret=c%26d\n", true, "a+b", "c&d"},
        {"oauth_token=k", false, {}, {}},
        {"oauth_token_secret=s&oauth_callback_confirmed=true", false, {}, {}},
        {"oauth_token=&oauth_token_secret=s", false, {}, {}},
        {"xoauth_token=k&oauth_token_secret=s", false, {}, {}},
        {"{\"ret\":3,\"msg\":\"oauth_token=k&oauth_token_secret=s\"}", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        const auto token = microblog::ParseTokenAnswer(c.answer);
        // An assertion that ends the test, since the row's fields mean nothing if presence itself
        // is wrong. Refused rows have nothing further to compare.
        ASSERT_EQ(token.has_value(), c.ok);
        if (token) {
            EXPECT_EQ(token->key, c.key);
            EXPECT_EQ(token->secret, c.secret);
        }
    }
}

TEST(Microblog, CatchesOnlyTheCallbackWithAVerifier)
{
    const QString callback = QStringLiteral("http://guest.example.com/back");
    // Scheme and host compare without case and a port equal to the scheme's default is ignored, so
    // ":80" still matches. The path compares exactly: "/BACK", "/backdoor" and "/back/x" all fail.
    // The callback must be the address itself and not text inside another query, and an empty
    // verifier counts as none.
    const struct {
        const char* url;
        const char* verifier; // null: not caught
    } cases[] = {
        {"http://guest.example.com/back?oauth_token=t&oauth_verifier=1234&x=1", "1234"},
        // the verifier as the last parameter
        {"http://guest.example.com/back?oauth_token=t&oauth_verifier=5678", "5678"},
        // scheme and host in another case; the verifier read as sent
        {"HTTP://GUEST.Example.COM/back?oauth_verifier=AbC9", "AbC9"},
        {"http://guest.example.com:80/back?oauth_verifier=42", "42"},
        {"http://guest.example.com/back?oauth_verifier=a%2Fb", "a/b"},
        {"http://guest.example.com/backdoor?oauth_verifier=1", nullptr},
        {"http://guest.example.com/BACK?oauth_verifier=1", nullptr},
        {"http://guest.example.com/back/x?oauth_verifier=1", nullptr},
        {"http://other.example.com/back?oauth_verifier=1", nullptr},
        {"http://guest.example.com:8080/back?oauth_verifier=1", nullptr},
        {"https://guest.example.com/back?oauth_verifier=1", nullptr},
        {"http://evil.example/?u=http://guest.example.com/back&oauth_verifier=1", nullptr},
        {"http://guest.example.com.evil.example/back?oauth_verifier=1", nullptr},
        {"http://guest.example.com/back?oauth_token=t", nullptr},
        {"http://guest.example.com/back?oauth_verifier=", nullptr},
        {"http://guest.example.com/back?xoauth_verifier=1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto verifier =
            microblog::CallbackVerifier(QUrl(QString::fromLatin1(c.url)), callback);
        // Once this holds, a caught address implies a non-null expected verifier, so the
        // conversion below has a string to read.
        ASSERT_EQ(verifier.has_value(), c.verifier != nullptr);
        if (verifier) {
            EXPECT_EQ(*verifier, QString::fromLatin1(c.verifier));
        }
    }
    // A callback with a query of its own comes back with it first.
    const QString withQuery = QStringLiteral("https://guest.example.com/back?site=7");
    // The callback's own query has to match too: "site=7" is caught, while "site=8" with the same
    // path and a verifier is not.
    EXPECT_EQ(microblog::CallbackVerifier(
                  QUrl(QStringLiteral("https://guest.example.com/back?site=7&oauth_verifier=9")),
                  withQuery),
              QStringLiteral("9"));
    EXPECT_FALSE(microblog::CallbackVerifier(
        QUrl(QStringLiteral("https://guest.example.com/back?site=8&oauth_verifier=9")), withQuery));
}

TEST(Microblog, SettingsMustNameKeysAndASafeHost)
{
    // Plain http is accepted for loopback names only, and there the callback's port may differ
    // from the host's. User info or a query in the host is refused, and the callback must be a
    // full address, so "guest-back" fails.
    const struct {
        const char* host;
        const char* callback;
        QByteArray secret;
        bool usable;
    } cases[] = {
        {"https://open.example.com", "https://guest.example.com/back", "s", true},
        {"open.example.com", "https://guest.example.com/back", "s", true}, // https assumed
        {"https://open.example.com:8443/", "https://guest.example.com/back", "s", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/back", "s", true},
        {"http://localhost:8080", "http://localhost/back", "s", true},
        {"http://open.example.com", "https://guest.example.com/back", "s", false},
        {"ftp://open.example.com", "https://guest.example.com/back", "s", false},
        {"https://user:pw@open.example.com", "https://guest.example.com/back", "s", false},
        {"https://open.example.com?x=1", "https://guest.example.com/back", "s", false},
        {"", "https://guest.example.com/back", "s", false},
        {"https://open.example.com", "", "s", false},
        {"https://open.example.com", "guest-back", "s", false},
        // the verifier would travel in the clear if the browser ever went there
        {"https://open.example.com", "http://guest.example.com/back", "s", false},
        {"https://open.example.com", "https://guest.example.com/back", "", false},
    };
    for (const auto& c : cases) {
        // The secret is not in the trace, so the last row, which differs from the first only by
        // its empty secret, shows the same text as the first.
        SCOPED_TRACE(c.host + std::string(" ") + c.callback);
        // Built anew for each row, so nothing carries over from the row before.
        microblog::Config config = ValidConfig();
        config.host = QString::fromLatin1(c.host);
        config.callback = QString::fromLatin1(c.callback);
        config.appSecret = c.secret;
        // An empty problem text means usable; otherwise the text is printed with the failure.
        EXPECT_EQ(microblog::ConfigProblem(config).isEmpty(), c.usable)
            << microblog::ConfigProblem(config);
    }
}

TEST(Microblog, ReadsTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Wblog.ini"));
    // The file has a spaced value, a lower-case key name, a host without a scheme but with a
    // trailing slash, and no PostPath. Reading must cope with each of these.
    ASSERT_TRUE(testsupport::writeFile(path,
                                       "[Config]\nAppKey = 572000001 \nAppSecret=abc\n"
                                       "accesskey=ak\nAccessSecret=as\n"
                                       "Host=open.example.com/\nCallback=http://g.example/b\n"));
    // Reading is separate from judging: the plain http callback is of a kind ConfigProblem
    // refuses, yet the other fields must still be filled in.
    const microblog::Config c = microblog::ReadConfig(path);
    EXPECT_EQ(c.appKey, "572000001");
    EXPECT_EQ(c.appSecret, "abc");
    EXPECT_EQ(c.accessKey, "ak");
    EXPECT_EQ(c.accessSecret, "as");
    // Absent from the file, so this is the default path.
    EXPECT_EQ(c.postPath, QStringLiteral("/cgi-bin/add_pic"));
    // "open.example.com/" gains https and loses its slash, so the joined address has no "//"
    // before "cgi-bin".
    EXPECT_EQ(microblog::RequestTokenUrl(c).toString(),
              QStringLiteral("https://open.example.com/cgi-bin/request_token"));
    // The plus sign must be escaped as "%2B", because form decoding would turn a bare "+" into a
    // space and change the token.
    EXPECT_EQ(microblog::AuthorizeUrl(c, "t+1").toString(QUrl::FullyEncoded),
              QStringLiteral("https://open.example.com/cgi-bin/authorize?oauth_token=t%2B1"));
    EXPECT_EQ(microblog::PostUrl(c).toString(),
              QStringLiteral("https://open.example.com/cgi-bin/add_pic"));
}

TEST(Microblog, RequestsKeepSecretsOutOfTheAddress)
{
    const microblog::Config config = ValidConfig();
    // A fixed nonce and time keep the signed headers the same on every run.
    const oauth1::Stamp stamp{"0123456789abcdef0123456789abcdef", "1700000000"};
    const microblog::Token request{"req-token", "req-secret"};
    const microblog::Token access{"acc-token", "acc-secret"};
    // The order matters: the checks after the loop pick the requests by index.
    const platform::HttpRequest requests[] = {
        microblog::RequestTokenRequest(config, stamp),
        microblog::AccessTokenRequest(config, request, "777", stamp),
        microblog::PostRequest(config, access, QStringLiteral("你好"), "PNG", "TmpLeft.png", stamp),
    };
    for (const platform::HttpRequest& r : requests) {
        SCOPED_TRACE(r.url.toString().toStdString());
        EXPECT_FALSE(r.url.hasQuery());
        ASSERT_EQ(r.headers.size(), 1);
        EXPECT_EQ(r.headers[0].first, "Authorization");
        // The secrets may only feed the signature. The tokens themselves do travel in the header,
        // as the checks below expect.
        for (const QByteArray secret : {"app-secret", "req-secret", "acc-secret"})
            EXPECT_FALSE(r.headers[0].second.contains(secret));
    }
    // The callback is percent-encoded inside its quotes: ":" becomes "%3A" and each "/" becomes
    // "%2F".
    EXPECT_TRUE(requests[0].headers[0].second.contains(
        "oauth_callback=\"https%3A%2F%2Fguest.example.com%2Fback\""));
    // The exchange is made with the request token and the verifier; only the post below uses the
    // access token.
    EXPECT_TRUE(requests[1].headers[0].second.contains("oauth_token=\"req-token\""));
    EXPECT_TRUE(requests[1].headers[0].second.contains("oauth_verifier=\"777\""));

    const platform::HttpRequest& post = requests[2];
    EXPECT_EQ(post.method, "POST");
    EXPECT_TRUE(post.headers[0].second.contains("oauth_token=\"acc-token\""));
    QStringList names;
    for (const platform::HttpPart& part : post.multipart)
        names << QString::fromLatin1(part.name);
    // The part order is fixed here, and the indexes below rely on it: 0 is the format, 1 the text
    // and 5 the picture.
    EXPECT_EQ(names.join(u','), QStringLiteral("format,content,clientip,jing,wei,pic"));
    EXPECT_EQ(post.multipart[0].data, "json");
    // The text goes out as raw UTF-8, not percent-encoded: two characters of three bytes each, six
    // bytes in all.
    EXPECT_EQ(post.multipart[1].data, QStringLiteral("你好").toUtf8());
    EXPECT_EQ(post.multipart[5].fileName, "TmpLeft.png");
    // No picture, no "pic".
    EXPECT_EQ(
        microblog::PostRequest(config, access, QStringLiteral("x"), {}, {}, stamp).multipart.size(),
        5u);
}
