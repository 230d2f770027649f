#pragma once

// JSON text as the store writes it: compact (no white space between tokens), non-ASCII as plain
// UTF-8, and every solidus escaped as "\/", so that the files read the same as those written by
// other builds of the store. Parsing accepts any valid JSON text.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace fernwick::storage::kv {

// Objects keep their members' order, so a merged object keeps the order of the stored one.
using Json = nlohmann::ordered_json;

// Appends `text` as a JSON string literal (with its quotes) in the store's form, '/' as "\/".
void appendJsonString(std::string& out, std::string_view text);

// The compact text of `value`.
[[nodiscard]] std::string compactJson(Json const& value);

struct JsonParseResult {
    std::optional<Json> value;
    // Why the text is not JSON, when it is not.
    std::string error;
};
[[nodiscard]] JsonParseResult parseJson(std::string_view text);

// True when arrays and objects in `text` nest deeper than `bound` levels (brackets inside string
// literals do not count). One pass without recursion and without checking the rest of the syntax,
// so it can vet any text before a recursive parse, merge or write runs on it.
[[nodiscard]] bool nestsDeeperThan(std::string_view text, std::size_t bound);

// Why a text is not JSON, from the parser's exception: where and what, without the library's tag.
[[nodiscard]] std::string parseErrorText(nlohmann::json::exception const& error);

}
