#include "web/net/CookieJar.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QNetworkCookie>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fernwick::host::net {

namespace {

    // One cookie a line: "H" (sent to its host only) or "D" (sent to the domain and its
    // subdomains), a tab, then the cookie in Set-Cookie form with every attribute. Qt reads a
    // domain attribute as a domain cookie, so the first letter keeps host-only cookies host-only.
    constexpr char hostOnlyMark = 'H';
    constexpr char domainMark = 'D';

}

CookieJar::CookieJar(std::filesystem::path file)
    : m_file(std::move(file))
{
    load();
}

std::filesystem::path CookieJar::defaultFile() { return platform::libraryFolder() / "Cookies"; }

void CookieJar::load()
{
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return;
    QList<QNetworkCookie> cookies;
    auto now = QDateTime::currentDateTimeUtc();
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || line[1] != '\t' || (line[0] != hostOnlyMark && line[0] != domainMark))
            continue;
        for (auto cookie : QNetworkCookie::parseCookies(QByteArray::fromStdString(line.substr(2)))) {
            if (cookie.isSessionCookie() || cookie.expirationDate() <= now)
                continue;
            if (line[0] == hostOnlyMark && cookie.domain().startsWith(u'.'))
                cookie.setDomain(cookie.domain().mid(1));
            cookies.append(cookie);
        }
    }
    setAllCookies(cookies);
}

void CookieJar::save()
{
    std::string text;
    auto now = QDateTime::currentDateTimeUtc();
    for (auto const& cookie : allCookies()) {
        if (cookie.isSessionCookie() || cookie.expirationDate() <= now)
            continue;
        text += cookie.domain().startsWith(u'.') ? domainMark : hostOnlyMark;
        text += '\t';
        text += cookie.toRawForm(QNetworkCookie::Full).toStdString();
        text += '\n';
    }
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    // The file holds login sessions: it is created readable by its owner only, and the atomic
    // replacement keeps those permission bits.
    if (int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    if (auto failed = platform::writeFileAtomically(m_file, text))
        platform::log("Cannot write the cookie file " + m_file.string() + ": " + failed.message());
}

bool CookieJar::setCookiesFromUrl(QList<QNetworkCookie> const& cookies, QUrl const& url)
{
    // Any change may add, replace or remove a lasting cookie: write the file anew.
    bool changed = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (changed)
        save();
    return changed;
}

bool CookieJar::deleteCookie(QNetworkCookie const& cookie)
{
    bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted)
        save();
    return deleted;
}

}
