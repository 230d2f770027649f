#include "modules/kv/JsonText.h"

#include "host/Json.h"

#include <array>
#include <cstdio>

namespace fernwick::storage::kv {

namespace {

    void appendCompact(std::string& out, Json const& value)
    {
        switch (value.type()) {
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto const& [name, member] : value.items()) {
                if (!first)
                    out.push_back(',');
                first = false;
                appendJsonString(out, name);
                out.push_back(':');
                appendCompact(out, member);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (auto const& element : value) {
                if (!first)
                    out.push_back(',');
                first = false;
                appendCompact(out, element);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::string:
            appendJsonString(out, value.get_ref<Json::string_t const&>());
            return;
        default:
            // Numbers, Booleans and null have no solidus to escape; the library's shortest
            // round-trip form of numbers is the one we want.
            out += value.dump();
            return;
        }
    }

}

void appendJsonString(std::string& out, std::string_view text)
{
    host::appendJsonString(out, text, host::Solidus::Escaped);
}

std::string compactJson(Json const& value)
{
    std::string out;
    appendCompact(out, value);
    return out;
}

JsonParseResult parseJson(std::string_view text)
{
    try {
        return { Json::parse(text.begin(), text.end()), {} };
    } catch (nlohmann::json::exception const& error) {
        // A syntax error, or a number too large for a double.
        return { std::nullopt, parseErrorText(error) };
    }
}

bool nestsDeeperThan(std::string_view text, std::size_t bound)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > bound)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

std::string parseErrorText(nlohmann::json::exception const& error)
{
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
    std::string_view what = error.what();
    if (auto tag = what.find("] "); what.starts_with("[") && tag != std::string_view::npos)
        what.remove_prefix(tag + 2);
    return std::string(what);
}

}
