#include "web/net/CookieJar.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QNetworkCookie>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace fernwick::host::net {

namespace {

    // One cookie a line: "H" (sent to its host only) or "D" (sent to the domain and its
    // subdomains), a tab, then the cookie in Set-Cookie form with every attribute. Qt reads a
    // domain attribute as a domain cookie, so the first letter keeps host-only cookies host-only.
    // The lines go least recently used first, so that the order outlives the process.
    constexpr char hostOnlyMark = 'H';
    constexpr char domainMark = 'D';

    QString identity(QNetworkCookie const& cookie)
    {
        return QString::fromLatin1(cookie.name()) + u'\n' + cookie.domain() + u'\n' + cookie.path();
    }

    // The host or domain a cookie counts against.
    QString bareDomain(QString const& domain) { return domain.startsWith(u'.') ? domain.mid(1) : domain; }

    bool domainMatches(QString const& host, QString const& domain)
    {
        return host == domain || (host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.');
    }

    bool pathMatches(QString const& path, QString const& cookiePath)
    {
        if (path == cookiePath)
            return true;
        return path.startsWith(cookiePath) && (cookiePath.endsWith(u'/') || path[cookiePath.size()] == u'/');
    }

    bool isSecureScheme(QUrl const& url)
    {
        auto scheme = url.scheme();
        return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    }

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
    // A file written before the bounds (or by hand) may hold more than they allow.
    for (auto const& cookie : cookies)
        touch(cookie);
    if (evict())
        save();
}

void CookieJar::save()
{
    auto all = allCookies();
    std::vector<std::pair<std::uint64_t, qsizetype>> order;
    order.reserve(static_cast<std::size_t>(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i)
        order.emplace_back(m_used.value(identity(all[i])), i);
    std::sort(order.begin(), order.end());
    QList<QNetworkCookie> cookies;
    cookies.reserve(all.size());
    for (auto const& [used, index] : order)
        cookies.append(all[index]);
    std::string text;
    auto now = QDateTime::currentDateTimeUtc();
    for (auto const& cookie : cookies) {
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

void CookieJar::touch(QNetworkCookie const& cookie) const { m_used.insert(identity(cookie), ++m_clock); }

QList<QNetworkCookie> CookieJar::cookiesForUrl(QUrl const& url) const
{
    auto cookies = QNetworkCookieJar::cookiesForUrl(url);
    for (auto const& cookie : cookies)
        touch(cookie);
    return cookies;
}

bool CookieJar::accepts(QNetworkCookie const& cookie, QUrl const& url) const
{
    if (cookie.name().size() + cookie.value().size() > maxCookieBytes)
        return false;
    bool secureUrl = isSecureScheme(url);
    if (cookie.isSecure() && !secureUrl)
        return false;
    auto const& name = cookie.name();
    if (name.size() >= 9 && qstrnicmp(name.constData(), "__Secure-", 9) == 0 && !(cookie.isSecure() && secureUrl))
        return false;
    if (name.size() >= 7 && qstrnicmp(name.constData(), "__Host-", 7) == 0
        && !(cookie.isSecure() && secureUrl && cookie.domain().isEmpty() && cookie.path() == QLatin1String("/")))
        return false;
    if (!secureUrl) {
        // Over plain http: a Secure cookie of the same name for a related domain and a path
        // this one falls under is neither replaced nor shadowed.
        auto normalized = cookie;
        normalized.normalize(url);
        auto domain = bareDomain(normalized.domain());
        for (auto const& existing : allCookies()) {
            if (!existing.isSecure() || existing.name() != name)
                continue;
            auto existingDomain = bareDomain(existing.domain());
            if ((domainMatches(domain, existingDomain) || domainMatches(existingDomain, domain))
                && pathMatches(normalized.path(), existing.path()))
                return false;
        }
    }
    return true;
}

bool CookieJar::setCookiesFromUrl(QList<QNetworkCookie> const& cookies, QUrl const& url)
{
    bool changed = false;
    bool lastingChanged = false;
    QStringList domains;
    m_batch = true;
    for (auto cookie : cookies) {
        if (!accepts(cookie, url))
            continue;
        cookie.normalize(url);
        if (!validateCookie(cookie, url))
            continue;
        // Insertion replaces a cookie of the same name, domain and path; an expired one only
        // removes it (and answers false).
        auto before = allCookies().size();
        bool inserted = insertCookie(cookie);
        if (inserted)
            touch(cookie);
        else
            m_used.remove(identity(cookie));
        if (inserted || allCookies().size() != before) {
            changed = true;
            // A session cookie may have replaced a lasting one: only an insertion of one is surely
            // no change to the file.
            lastingChanged = lastingChanged || !inserted || !cookie.isSessionCookie() || before == allCookies().size();
            domains.append(bareDomain(cookie.domain()));
        }
    }
    m_batch = false;
    domains.removeDuplicates();
    if (changed && overBounds(domains) && evict())
        lastingChanged = true;
    // Any change may add, replace or remove a lasting cookie: write the file anew.
    if (lastingChanged)
        save();
    return changed;
}

bool CookieJar::overBounds(QStringList const& domains) const
{
    auto all = allCookies();
    if (all.size() > maxCookies)
        return true;
    for (auto const& domain : domains) {
        int count = 0;
        for (auto const& cookie : all)
            count += QStringView(cookie.domain()).sliced(cookie.domain().startsWith(u'.') ? 1 : 0) == domain;
        if (count > maxCookiesPerDomain)
            return true;
    }
    return false;
}

bool CookieJar::deleteCookie(QNetworkCookie const& cookie)
{
    bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_batch) {
        m_used.remove(identity(cookie));
        save();
    }
    return deleted;
}

bool CookieJar::evict()
{
    auto now = QDateTime::currentDateTimeUtc();
    auto all = allCookies();
    std::vector<QNetworkCookie> live;
    live.reserve(static_cast<std::size_t>(all.size()));
    for (auto const& cookie : all)
        if (cookie.isSessionCookie() || cookie.expirationDate() > now)
            live.push_back(cookie);
    bool dropped = live.size() != static_cast<std::size_t>(all.size());
    {
        // Most recently used first; a cookie is kept while its domain and the jar have room.
        std::vector<std::pair<std::uint64_t, std::size_t>> order;
        order.reserve(live.size());
        for (std::size_t i = 0; i < live.size(); ++i)
            order.emplace_back(m_used.value(identity(live[i])), i);
        std::sort(order.begin(), order.end(), std::greater<>());
        QHash<QString, int> perDomain;
        std::vector<QNetworkCookie> kept;
        kept.reserve(live.size());
        for (auto const& [used, index] : order) {
            auto& count = perDomain[bareDomain(live[index].domain())];
            if (count >= maxCookiesPerDomain || kept.size() >= static_cast<std::size_t>(maxCookies)) {
                m_used.remove(identity(live[index]));
                continue;
            }
            ++count;
            kept.push_back(live[index]);
        }
        dropped = dropped || kept.size() != live.size();
        live = std::move(kept);
    }
    if (dropped)
        setAllCookies(QList<QNetworkCookie>(live.begin(), live.end()));
    return dropped;
}

}
