#include "views/Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>
#include <QUrl>

#include <map>

namespace fernwick::host::views {

std::optional<QString> registerFont(QString const& url, QString const& family)
{
    auto const path = url.startsWith(QLatin1String("file:")) ? QUrl(url).toLocalFile() : url;
    // The families each registered file holds; main thread only.
    static std::map<QString, QStringList> registered;
    auto found = registered.find(path);
    if (found == registered.end()) {
        if (!QFileInfo(path).isFile())
            return QStringLiteral("The font %1 could not be registered: there is no such file").arg(path);
        auto const id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            return QStringLiteral("The font %1 could not be registered: it is not a font the toolkit reads").arg(path);
        found = registered.emplace(path, QFontDatabase::applicationFontFamilies(id)).first;
    }
    if (found->second.contains(family))
        return std::nullopt;
    return QStringLiteral("The font %1 is registered as the family \"%2\", not \"%3\": use \"%2\" as its fontFamily")
        .arg(path, found->second.join(QStringLiteral("\", \"")), family);
}

}
