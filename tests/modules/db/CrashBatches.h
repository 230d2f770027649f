#pragma once

// What the database crash test's writer stores: every round is one batch in a transaction,
// rows (round, item, pad) with a pad that grows and shrinks so that pages split and free.

#include "modules/db/DatabaseLocations.h"

#include <filesystem>
#include <string>

namespace fernwick::test::db {

inline constexpr int crashRowsPerBatch = 40;
inline constexpr char const* crashDatabase = "crash.db";

// All four locations on one folder, so the writer and the test find the same file.
inline storage::DatabaseLocations crashLocations(std::filesystem::path const& folder)
{
    return { .documents = folder, .library = folder, .noSync = folder, .shared = {}, .resources = folder };
}

inline std::string crashPad(int round, int item)
{
    return std::string(static_cast<std::size_t>((round * 7 + item) % 13) * 300, static_cast<char>('a' + item % 26));
}

}
