#pragma once

#include <cstddef>
#include <string_view>

namespace fernwick::host {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 0; // bytes taken, at least 1
    bool valid = false;
};

// Decodes the sequence at the start of `bytes` (not empty). A well-formed one gives its code
// point. An ill-formed one gives U+FFFD and the length of its longest well-formed beginning (at
// least one byte), as Unicode recommends for replacement; so nothing decoded is ever a surrogate
// or above U+10FFFF.
[[nodiscard]] Utf8Sequence decodeUtf8(std::string_view bytes);

}
