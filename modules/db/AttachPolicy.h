#pragma once

// Keeps the script's SQL inside the application's database folders. A connection's SQL could
// otherwise open or create a file anywhere the user can write: `ATTACH '/any/path'`, a `file:`
// URI, or `VACUUM INTO '/any/path'` (which SQLite carries out as an ATTACH of its target). The
// policy is an SQLite authorizer: an ATTACH is allowed only for a private database (":memory:",
// or "" for a temporary one) or a plain absolute path whose folder is one of the application's
// database folders, or when the database service attaches one of the application's open
// databases itself. Anything else fails to compile with SQLite's "not authorized", which
// reaches the script as the statement's error answer.

#include <filesystem>
#include <string_view>
#include <vector>

struct sqlite3;

namespace fernwick::storage {

class AttachPolicy {
public:
    explicit AttachPolicy(std::vector<std::filesystem::path> folders);
    AttachPolicy(AttachPolicy const&) = delete;
    AttachPolicy& operator=(AttachPolicy const&) = delete;

    // Makes this policy `db`'s authorizer. The policy must outlive the connection.
    void install(sqlite3* db);

    // Whether SQL may attach `file`, as SQLite hands it to the authorizer.
    [[nodiscard]] bool allowsFile(std::string_view file) const;

    // While an object of this lives, the policy lets an ATTACH of any file through: the
    // service's own attach of an open database, whose path is a bound parameter that the
    // authorizer does not see.
    class OwnAttach {
    public:
        explicit OwnAttach(AttachPolicy& policy)
            : m_policy(policy)
        {
            m_policy.m_ownAttach = true;
        }
        ~OwnAttach() { m_policy.m_ownAttach = false; }
        OwnAttach(OwnAttach const&) = delete;
        OwnAttach& operator=(OwnAttach const&) = delete;

    private:
        AttachPolicy& m_policy;
    };

private:
    static int authorize(void* policy, int action, char const* first, char const*, char const*, char const*);

    std::vector<std::filesystem::path> m_folders;
    bool m_ownAttach = false;
};

}
