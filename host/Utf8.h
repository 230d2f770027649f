#pragma once

#include <string_view>

namespace fernwick::host {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

}
