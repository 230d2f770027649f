#pragma once

// The application's cookie jar: cookies are stored and sent as a browser does, and every cookie
// with an expiry date is kept in one file so that it outlives the process. Session cookies live
// as long as the jar. Network thread only.

#include <QNetworkCookieJar>

#include <filesystem>

namespace fernwick::host::net {

class CookieJar final : public QNetworkCookieJar {
public:
    // Loads the cookies of `file` (missing or unreadable: an empty jar).
    explicit CookieJar(std::filesystem::path file);

    bool setCookiesFromUrl(QList<QNetworkCookie> const& cookies, QUrl const& url) override;
    bool deleteCookie(QNetworkCookie const& cookie) override;

    // Where the application keeps its cookies: the library folder's "Cookies" file.
    [[nodiscard]] static std::filesystem::path defaultFile();

private:
    void load();
    void save();
    std::filesystem::path m_file;
};

}
