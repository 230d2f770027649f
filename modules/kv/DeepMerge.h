#pragma once

#include "modules/kv/JsonText.h"

namespace fernwick::storage::kv {

// Merges the object `patch` into the object `target`, member by member: an object member merges
// into an object member recursively; any other patch member (arrays included, and null, which
// does not delete) replaces the target's member when the two differ as JSON values. Members the
// patch does not name stay. Returns true when anything in `target` changed.
bool deepMerge(Json& target, Json const& patch);

}
