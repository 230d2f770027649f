#pragma once

// The text in which the key-value store's messages show a value ("got: [1,undefined]"): JSON
// where JSON can say it, with '/' escaped as the store's texts have it; undefined as
// "undefined", NaN and infinities as null, a double that is a whole number with ".0" (told apart
// from the integer), text that is not UTF-8 as it is.

#include "host/Value.h"

#include <string>

namespace fernwick::storage::kv {

[[nodiscard]] std::string describeValue(host::Value const& value);

}
