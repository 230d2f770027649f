#include "modules/db/AttachPolicy.h"

#include "platform/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace fernwick::storage {

AttachPolicy::AttachPolicy(std::vector<std::filesystem::path> folders)
{
    for (auto& folder : folders) {
        if (!folder.empty())
            m_folders.push_back((folder / "").lexically_normal().parent_path());
    }
}

void AttachPolicy::install(sqlite3* db) { sqlite3_set_authorizer(db, &AttachPolicy::authorize, this); }

bool AttachPolicy::allowsFile(std::string_view file) const
{
    if (file.empty() || file == ":memory:")
        return true;
    // SQLite reads a "file:" name as a URI (with its own idea of paths and options) wherever URIs
    // are enabled; none of the application's databases is named so.
    if (file.size() >= 5 && std::equal(file.begin(), file.begin() + 5, "file:", [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        }))
        return false;
    if (file.find('\0') != std::string_view::npos)
        return false;
    std::filesystem::path const path { std::string(file) };
    // A relative name would be found from the process's working folder, not from a database folder.
    if (!path.is_absolute())
        return false;
    for (auto const& part : path) {
        if (part == "..")
            return false;
    }
    auto const normal = path.lexically_normal();
    auto const name = normal.filename();
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::ranges::find(m_folders, normal.parent_path()) != m_folders.end();
}

int AttachPolicy::authorize(void* data, int action, char const* first, char const*, char const*, char const*)
{
    if (action != SQLITE_ATTACH)
        return SQLITE_OK;
    auto const& policy = *static_cast<AttachPolicy const*>(data);
    // The file is given only when the statement names it as a literal; an expression or a
    // parameter leaves it unknown, and only the service's own attach may use one.
    if (policy.m_ownAttach || (first && policy.allowsFile(first)))
        return SQLITE_OK;
    platform::log("Refused SQL that attaches a file outside the database folders: "
        + std::string(first ? first : "(an expression)"));
    return SQLITE_DENY;
}

}
