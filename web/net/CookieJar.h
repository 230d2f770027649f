#pragma once

// The application's cookie jar: cookies are stored and sent as a browser does, and every cookie
// with an expiry date is kept in one file so that it outlives the process. Session cookies live
// as long as the jar. Network thread only.
//
// A server cannot fill it without bound: a cookie's name and value together take at most
// `maxCookieBytes`, a host or domain keeps at most `maxCookiesPerDomain` and the jar
// `maxCookies`; beyond those the least recently used (sent or set) go first. And a plain http:
// answer cannot touch what https: set: it may not set a Secure cookie nor replace one, and the
// "__Secure-" and "__Host-" names keep their promises (Secure, from https:; "__Host-" also for
// its host alone and path "/").

#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>

#include <cstdint>
#include <filesystem>

namespace fernwick::host::net {

class CookieJar final : public QNetworkCookieJar {
public:
    static constexpr int maxCookiesPerDomain = 180;
    static constexpr int maxCookies = 3000;
    static constexpr qsizetype maxCookieBytes = 4096;

    // Loads the cookies of `file` (missing or unreadable: an empty jar).
    explicit CookieJar(std::filesystem::path file);

    QList<QNetworkCookie> cookiesForUrl(QUrl const& url) const override;
    bool setCookiesFromUrl(QList<QNetworkCookie> const& cookies, QUrl const& url) override;
    bool deleteCookie(QNetworkCookie const& cookie) override;

    // How many cookies the jar holds.
    [[nodiscard]] qsizetype size() const { return allCookies().size(); }

    // Where the application keeps its cookies: the library folder's "Cookies" file.
    [[nodiscard]] static std::filesystem::path defaultFile();

private:
    // Whether `url` may set `cookie` (as it came, before its domain and path were filled in).
    [[nodiscard]] bool accepts(QNetworkCookie const& cookie, QUrl const& url) const;
    // Drops expired cookies, then the least recently used beyond the bounds; answers whether any went.
    bool evict();
    // Whether the jar, or one of `domains`, holds more cookies than it may.
    [[nodiscard]] bool overBounds(QStringList const& domains) const;
    void touch(QNetworkCookie const& cookie) const;
    void load();
    void save();

    std::filesystem::path m_file;
    // When each cookie (by name, domain and path) was last set or sent, as a running count.
    mutable QHash<QString, std::uint64_t> m_used;
    mutable std::uint64_t m_clock = 0;
    bool m_batch = false;
};

}
