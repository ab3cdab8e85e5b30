// OAuth 1.0 signing against the examples of RFC 5849.
#include "OAuth1.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The example request of the RFC's base string section: its query, its form body and its
// protocol parameters.
const QUrl
    kExampleUrl(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
oauth1::Params ExampleParams()
{
    // "c2" has no "=" and gives an empty value, and the "+" in "2+q" decodes to a space.
    oauth1::Params params = oauth1::DecodeForm("c2&a3=2+q");
    // oauth_signature has to stay last, because the normalizing test drops it by position.
    params.insert(params.end(), {{"oauth_consumer_key", "9djdj82h48djs9d2"},
                                 {"oauth_token", "kkg2d1bg8f75shh5"},
                                 {"oauth_signature_method", "HMAC-SHA1"},
                                 {"oauth_timestamp", "137131201"},
                                 {"oauth_nonce", "7d8f3e4a"},
                                 {"oauth_signature", "djosJKDKJSD8743243%2Fjdk33klY%3D"}});
    return params;
}

} // namespace

TEST(OAuth1, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    // Encoding works on UTF-8 bytes with upper-case hex digits, so "é" gives two escapes and each
    // Chinese character three. "*" is escaped as well, although many URL encoders leave it alone.
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b*c", "a%2Bb%2Ac"},
        {"%=&/?", "%25%3D%26%2F%3F"},
        {"é", "%C3%A9"},
        {"签到", "%E7%AD%BE%E5%88%B0"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oauth1::Encode(c.in), c.out) << c.in.toStdString();
}

TEST(OAuth1, BaseStringUriDropsQueryDefaultPortAndCase)
{
    // Only the scheme's own default port is dropped, 80 for http and 443 for https; 8080 stays.
    // The path keeps its case and its escapes, and an empty path becomes "/".
    const struct {
        const char* in;
        QByteArray out;
    } cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://Example.com:443", "https://example.com/"},
        {"http://127.0.0.1:8080/cgi-bin/request_token",
         "http://127.0.0.1:8080/cgi-bin/request_token"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oauth1::BaseStringUri(QUrl(QString::fromLatin1(c.in))), c.out) << c.in;
}

TEST(OAuth1, NormalizesTheRfcExampleParameters)
{
    oauth1::Params params = oauth1::DecodeForm("b5=%3D%253D&a3=a&c%40=&a2=r%20b");
    const oauth1::Params rest = ExampleParams();
    // NormalizeParameters is given the list without the signature here; leaving it out is checked
    // through SignatureBaseString in the next test.
    params.insert(params.end(), rest.begin(), rest.end() - 1); // without oauth_signature
    // Sorting uses the encoded names, then the values. "c@" becomes "c%40" and comes before "c2"
    // because "%" sorts below "2", while a raw "@" would sort after it. Of the two a3 entries,
    // "2%20q" comes before "a".
    EXPECT_EQ(oauth1::NormalizeParameters(params),
              "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2"
              "&oauth_nonce=7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201"
              "&oauth_token=kkg2d1bg8f75shh5");
}

TEST(OAuth1, BuildsTheRfcExampleBaseString)
{
    EXPECT_EQ(
        oauth1::SignatureBaseString("POST", kExampleUrl, ExampleParams()),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
        "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%"
        "3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_"
        "token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1, SignsTheRfcPhotoRequest)
{
    const QUrl url(
        QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    // "file" and "size" are not listed, since the signer has to pick them up from the address;
    // without them the signature would differ.
    const oauth1::Params params = {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                   {"oauth_token", "nnpp935s01sl7vtp"},
                                   {"oauth_signature_method", "HMAC-SHA1"},
                                   {"oauth_timestamp", "137131202"},
                                   {"oauth_nonce", "chapoH"}};
    // The consumer secret comes first and the token secret second; swapping them would change the
    // key and so the signature.
    EXPECT_EQ(oauth1::HmacSha1Signature(oauth1::SignatureBaseString("GET", url, params),
                                        "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"),
              "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

TEST(OAuth1, HeaderCarriesTheSignedParametersEncoded)
{
    const QUrl url(QStringLiteral("https://api.example.com/cgi-bin/request_token"));
    // There is no token yet, as in the first step of the exchange. The "&" in the secret matters
    // because the same character joins the two secrets in the signing key and must be escaped
    // there.
    const oauth1::Credentials credentials{"key", "secret&1", {}, {}};
    const oauth1::Params extra = {{"oauth_callback", "http://cb.example/back?x=1"}};
    const QByteArray header =
        oauth1::AuthorizationHeader("GET", url, credentials, extra, {"n0nce", "1700000000"});
    ASSERT_TRUE(header.startsWith("OAuth "));
    oauth1::Params sent;
    // Skips the six characters of "OAuth ". Splitting at commas works because a comma inside a
    // value would be percent-encoded.
    for (QByteArray item : header.mid(6).split(',')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        ASSERT_TRUE(item.endsWith('"') && item.at(eq + 1) == '"') << item.toStdString();
        // For an item a="b", eq is 1: the text from index 3 is b and the closing quote, which
        // chopped(1) removes.
        sent.push_back(
            {item.left(eq), QByteArray::fromPercentEncoding(item.mid(eq + 2).chopped(1))});
    }
    const auto value = [&](const QByteArray& name) {
        for (const auto& p : sent) {
            if (p.name == name)
                return p.value;
        }
        // A marker instead of an empty value, so a parameter that was left out can be told from
        // one sent empty.
        return QByteArray("<missing>");
    };
    EXPECT_EQ(value("oauth_callback"), "http://cb.example/back?x=1");
    EXPECT_EQ(value("oauth_version"), "1.0");
    EXPECT_EQ(value("oauth_token"), "<missing>");
    // The signature is worked out again from what was actually sent. The list still holds
    // oauth_signature, which the base string leaves out.
    EXPECT_EQ(
        value("oauth_signature"),
        oauth1::HmacSha1Signature(oauth1::SignatureBaseString("GET", url, sent), "secret&1", {}));
    EXPECT_FALSE(header.contains("secret"));
}

TEST(OAuth1, StampsHaveFreshRandomNonces)
{
    std::set<QByteArray> nonces;
    for (int i = 0; i < 50; ++i) {
        const oauth1::Stamp stamp = oauth1::NewStamp();
        EXPECT_EQ(stamp.nonce.size(), 32);
        // The set drops duplicates, so a final size of 50 shows that no nonce was repeated.
        nonces.insert(stamp.nonce);
    }
    EXPECT_EQ(nonces.size(), 50u);
}
