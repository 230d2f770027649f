#pragma once

// The text a database column receives for a list or object, which stored rows hold, so each
// byte here stays as it is: JSON's shape with only '"' and '\' escaped in strings (other bytes,
// control characters too, as they are), true and false as 1 and 0, undefined as null, NaN and
// infinities as the C library writes them ("nan", "inf", "-inf").

#include "host/Value.h"

#include <string>

namespace fernwick::storage {

void appendColumnText(host::Value const& value, std::string& out);

}
