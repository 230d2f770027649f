// The cookie jar against what a hostile server can send: bounds with least-recently-used
// eviction, and the rules that keep plain http: from touching what https: set.

#include "web/net/CookieJar.h"
#include "support/TestSupport.h"

#include <QNetworkCookie>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using fernwick::host::net::CookieJar;

namespace {

QList<QNetworkCookie> parse(std::string const& setCookie)
{
    return QNetworkCookie::parseCookies(QByteArray::fromStdString(setCookie));
}

// The Cookie header the jar sends to `url`.
std::string sent(CookieJar const& jar, char const* url)
{
    std::string header;
    for (auto const& cookie : jar.cookiesForUrl(QUrl(QString::fromLatin1(url)))) {
        if (!header.empty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly).toStdString();
    }
    return header;
}

struct RuleCase {
    char const* name;
    char const* first; // set over https://example.test/ first ("" for nothing)
    char const* from; // where the second Set-Cookie comes from
    char const* second;
    char const* expected; // what https://example.test/a/b is then sent
};

TEST(CookieJar, PlainHttpCannotSetOrReplaceSecureCookies)
{
    RuleCase const cases[] = {
        { "https sets Secure", "", "https://example.test/", "s=1; Secure", "s=1" },
        { "http sets Secure", "", "http://example.test/", "s=1; Secure", "" },
        { "http replaces Secure", "s=1; Secure", "http://example.test/", "s=2", "s=1" },
        { "http shadows Secure on a deeper path", "s=1; Secure; Path=/", "http://example.test/", "s=2; Path=/a",
            "s=1" },
        { "http from a subdomain shadows Secure", "s=1; Secure; Domain=example.test", "http://www.example.test/",
            "s=2; Domain=example.test", "s=1" },
        { "http sets another name beside Secure", "s=1; Secure", "http://example.test/", "t=2", "s=1; t=2" },
        { "https replaces Secure", "s=1; Secure", "https://example.test/", "s=2; Secure", "s=2" },
        { "__Secure- over https with Secure", "", "https://example.test/", "__Secure-a=1; Secure", "__Secure-a=1" },
        { "__Secure- without Secure", "", "https://example.test/", "__Secure-a=1", "" },
        { "__Secure- over http", "", "http://example.test/", "__Secure-a=1; Secure", "" },
        { "__secure- in another case", "", "https://example.test/", "__secure-a=1", "" },
        { "__Host- as it should be", "", "https://example.test/", "__Host-a=1; Secure; Path=/", "__Host-a=1" },
        { "__Host- with a domain", "", "https://example.test/", "__Host-a=1; Secure; Path=/; Domain=example.test", "" },
        { "__Host- without path /", "", "https://example.test/", "__Host-a=1; Secure; Path=/a", "" },
        { "__Host- without Secure", "", "https://example.test/", "__Host-a=1; Path=/", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fernwick::test::TemporaryHome home;
        CookieJar jar(home.path() / "Cookies");
        if (*c.first)
            jar.setCookiesFromUrl(parse(c.first), QUrl(QStringLiteral("https://example.test/")));
        jar.setCookiesFromUrl(parse(c.second), QUrl(QString::fromLatin1(c.from)));
        EXPECT_EQ(sent(jar, "https://example.test/a/b"), c.expected);
    }
}

TEST(CookieJar, ACookieTakesAtMost4096Bytes)
{
    fernwick::test::TemporaryHome home;
    CookieJar jar(home.path() / "Cookies");
    QUrl url(QStringLiteral("https://example.test/"));
    jar.setCookiesFromUrl(parse("n=" + std::string(4095, 'v')), url);
    jar.setCookiesFromUrl(parse("m=" + std::string(4096, 'v')), url);
    auto header = sent(jar, "https://example.test/");
    EXPECT_EQ(header.size(), 4097u);
    EXPECT_EQ(header.rfind("n=", 0), 0u);
}

TEST(CookieJar, ADomainAndTheJarAreBoundedLeastRecentlyUsedFirst)
{
    fernwick::test::TemporaryHome home;
    auto file = home.path() / "Cookies";
    {
        CookieJar jar(file);
        QUrl url(QStringLiteral("https://example.test/"));
        for (int i = 0; i < 100; ++i)
            jar.setCookiesFromUrl(parse("a" + std::to_string(i) + "=1; Max-Age=3600; Path=/a"), url);
        for (int i = 0; i < 100; ++i)
            jar.setCookiesFromUrl(parse("b" + std::to_string(i) + "=1; Max-Age=3600; Path=/b"), url);
        // Sending the a cookies makes the b cookies the least recently used.
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/a"))).size(), 80);
        for (int i = 0; i < 100; ++i)
            jar.setCookiesFromUrl(parse("c" + std::to_string(i) + "=1; Max-Age=3600; Path=/c"), url);
        EXPECT_EQ(jar.size(), CookieJar::maxCookiesPerDomain);
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/a"))).size(), 80);
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/b"))).size(), 0);
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/c"))).size(), 100);
        // Another host has room of its own.
        jar.setCookiesFromUrl(parse("x=1; Max-Age=3600"), QUrl(QStringLiteral("https://other.test/")));
        EXPECT_EQ(sent(jar, "https://other.test/"), "x=1");
    }
    // The bounds and the order hold across a restart.
    {
        CookieJar jar(file);
        EXPECT_EQ(jar.size(), CookieJar::maxCookiesPerDomain + 1);
        jar.setCookiesFromUrl(parse("d=1; Max-Age=3600; Path=/d"), QUrl(QStringLiteral("https://example.test/")));
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/a"))).size(), 79);
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://example.test/c"))).size(), 100);
    }
    // The whole jar: many hosts, at most maxCookies in all, the oldest hosts' cookies gone first.
    {
        CookieJar jar(home.path() / "Many");
        for (int host = 0; host < 20; ++host) {
            QUrl url(QString::fromStdString("https://h" + std::to_string(host) + ".test/"));
            for (int i = 0; i < 170; ++i)
                jar.setCookiesFromUrl(parse("k" + std::to_string(i) + "=1"), url);
        }
        EXPECT_EQ(jar.size(), CookieJar::maxCookies);
        EXPECT_EQ(sent(jar, "https://h0.test/"), "");
        EXPECT_EQ(jar.cookiesForUrl(QUrl(QStringLiteral("https://h19.test/"))).size(), 170);
    }
}

}
