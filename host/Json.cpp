#include "host/Json.h"

#include "host/Utf8.h"
#include "host/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace fernwick::host {

namespace {

    void appendUtf8(char32_t code, std::string& out)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    class Parser {
    public:
        Parser(std::string_view text, JsonMarkers markers, JsonLimits limits)
            : m_begin(text.data())
            , m_p(text.data())
            , m_end(text.data() + text.size())
            , m_markers(markers)
            , m_limits(limits)
        {
        }

        JsonRead parse()
        {
            Value result;
            skipSpace();
            if (!value(result, 0))
                return { std::nullopt, m_error };
            skipSpace();
            if (m_p != m_end) {
                fail(JsonError::Kind::TrailingText);
                return { std::nullopt, m_error };
            }
            return { std::move(result), {} };
        }

    private:
        // Records why the text is not JSON, and where, and answers false. Failures bubble up
        // through every open array and object: the first one, the innermost, is the one kept.
        bool fail(JsonError::Kind kind)
        {
            if (kind != JsonError::Kind::None && m_error.kind == JsonError::Kind::None) {
                if (kind == JsonError::Kind::UnexpectedCharacter && m_p == m_end)
                    kind = JsonError::Kind::UnexpectedEnd;
                m_error = { kind, static_cast<std::size_t>(m_p - m_begin) };
            }
            return false;
        }

        void skipSpace()
        {
            while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
                ++m_p;
        }

        bool literal(std::string_view word)
        {
            if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
                return fail(JsonError::Kind::UnexpectedCharacter);
            m_p += word.size();
            return true;
        }

        bool value(Value& out, int depth)
        {
            if (m_p == m_end)
                return fail(JsonError::Kind::UnexpectedEnd);
            switch (*m_p) {
            case '{':
                if (depth >= m_limits.maxDepth)
                    return skipNested(out);
                return object(out, depth);
            case '[':
                if (depth >= m_limits.maxDepth)
                    return skipNested(out);
                return array(out, depth);
            default:
                return scalar(out);
            }
        }

        // A string, literal or number.
        bool scalar(Value& out)
        {
            if (m_p == m_end)
                return fail(JsonError::Kind::UnexpectedEnd);
            switch (*m_p) {
            case '"': {
                std::string text;
                if (!string(text))
                    return false;
                out = stringValue(std::move(text));
                return true;
            }
            case 't':
                out = Value(true);
                return literal("true");
            case 'f':
                out = Value(false);
                return literal("false");
            case 'n':
                out = Value(Null {});
                return literal("null");
            default:
                return number(out);
            }
        }

        Value stringValue(std::string&& text) const
        {
            if (m_markers != JsonMarkers::Script || text.size() < 2 || text.front() != '\0')
                return Value(std::move(text));
            switch (text.data()[1]) {
            case 'u':
                return {};
            case 's':
                text.erase(0, 2);
                return Value(std::move(text));
            case 'n': {
                std::string_view number(text.data() + 2, text.size() - 2);
                if (number == "NaN")
                    return Value(std::numeric_limits<double>::quiet_NaN());
                if (number == "Infinity")
                    return Value(std::numeric_limits<double>::infinity());
                if (number == "-Infinity")
                    return Value(-std::numeric_limits<double>::infinity());
                if (number == "-0")
                    return Value(-0.0);
                break;
            }
            default:
                break;
            }
            return Value(std::move(text));
        }

        bool array(Value& out, int depth)
        {
            ++m_p;
            skipSpace();
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                out = Value(Array {});
                return true;
            }
            // The items collect in a buffer kept for this depth, and the array is made once at
            // its final size: a text of many small arrays would otherwise grow each one a few times.
            auto const level = static_cast<std::size_t>(depth);
            if (m_scratch.size() <= level)
                m_scratch.resize(level + 1);
            for (;;) {
                skipSpace();
                Value item;
                if (!value(item, depth + 1)) {
                    m_scratch[level].clear();
                    return false;
                }
                m_scratch[level].push_back(std::move(item));
                skipSpace();
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    continue;
                }
                auto& items = m_scratch[level];
                if (m_p == m_end || *m_p != ']') {
                    items.clear();
                    return fail(JsonError::Kind::UnexpectedCharacter);
                }
                ++m_p;
                Array made;
                made.reserve(items.size());
                std::move(items.begin(), items.end(), std::back_inserter(made));
                items.clear();
                out = Value(std::move(made));
                return true;
            }
        }

        bool object(Value& out, int depth)
        {
            ++m_p;
            skipSpace();
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                out = Value(Object {});
                return true;
            }
            // As for arrays: the members collect in this depth's buffer, the object is made once.
            auto const level = static_cast<std::size_t>(depth);
            if (m_objectScratch.size() <= level)
                m_objectScratch.resize(level + 1);
            auto failHere = [&](JsonError::Kind kind) {
                m_objectScratch[level].clear();
                return fail(kind);
            };
            for (;;) {
                skipSpace();
                std::string key;
                if (m_p == m_end || *m_p != '"')
                    return failHere(JsonError::Kind::UnexpectedCharacter);
                if (!string(key))
                    return failHere(JsonError::Kind::None);
                skipSpace();
                if (m_p == m_end || *m_p != ':')
                    return failHere(JsonError::Kind::UnexpectedCharacter);
                ++m_p;
                skipSpace();
                Value item;
                if (!value(item, depth + 1))
                    return failHere(JsonError::Kind::None);
                m_objectScratch[level].emplace_back(std::move(key), std::move(item));
                skipSpace();
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    continue;
                }
                if (m_p == m_end || *m_p != '}')
                    return failHere(JsonError::Kind::UnexpectedCharacter);
                ++m_p;
                auto& members = m_objectScratch[level];
                Object entries;
                entries.reserve(members.size());
                for (auto& [name, member] : members) {
                    // The packer's keys are an object's own keys, so distinct; other JSON may
                    // repeat a key, and then the last one counts, as in the engine's parser.
                    if (m_markers == JsonMarkers::Script)
                        entries.appendNew(std::move(name), std::move(member));
                    else
                        entries.set(std::move(name), std::move(member));
                }
                members.clear();
                out = Value(std::move(entries));
                return true;
            }
        }

        // Steps over an array or object nested too deep to keep (it becomes undefined). The text is
        // checked as strictly as the rest, but with a stack of the open brackets instead of recursion,
        // so that no depth of nesting can exhaust the thread's stack.
        bool skipNested(Value& out)
        {
            enum class Expect { ValueOrClose, Value, KeyOrClose, Key, Colon, CommaOrClose };
            std::vector<char> open; // the closing bracket of each open array or object
            Expect expect = Expect::Value;
            Value ignored;
            std::string ignoredText;
            for (;;) {
                skipSpace();
                if (m_p == m_end)
                    return fail(JsonError::Kind::UnexpectedEnd);
                char const c = *m_p;
                bool closed = false;
                switch (expect) {
                case Expect::ValueOrClose:
                case Expect::Value:
                    if (expect == Expect::ValueOrClose && c == ']') {
                        closed = true;
                    } else if (c == '[') {
                        ++m_p;
                        open.push_back(']');
                        expect = Expect::ValueOrClose;
                    } else if (c == '{') {
                        ++m_p;
                        open.push_back('}');
                        expect = Expect::KeyOrClose;
                    } else {
                        if (!scalar(ignored))
                            return false;
                        expect = Expect::CommaOrClose;
                    }
                    break;
                case Expect::KeyOrClose:
                case Expect::Key:
                    if (expect == Expect::KeyOrClose && c == '}') {
                        closed = true;
                        break;
                    }
                    ignoredText.clear();
                    if (c != '"')
                        return fail(JsonError::Kind::UnexpectedCharacter);
                    if (!string(ignoredText))
                        return false;
                    expect = Expect::Colon;
                    break;
                case Expect::Colon:
                    if (c != ':')
                        return fail(JsonError::Kind::UnexpectedCharacter);
                    ++m_p;
                    expect = Expect::Value;
                    break;
                case Expect::CommaOrClose:
                    if (c == ',') {
                        ++m_p;
                        expect = open.back() == ']' ? Expect::Value : Expect::Key;
                    } else if (c == open.back()) {
                        closed = true;
                    } else {
                        return fail(JsonError::Kind::UnexpectedCharacter);
                    }
                    break;
                }
                if (closed) {
                    ++m_p;
                    open.pop_back();
                    if (open.empty()) {
                        out = Value();
                        return true;
                    }
                    expect = Expect::CommaOrClose;
                }
            }
        }

        bool hex4(char32_t& code)
        {
            if (m_end - m_p < 4)
                return fail(JsonError::Kind::BadEscape);
            code = 0;
            for (int i = 0; i < 4; ++i) {
                char c = m_p[i];
                int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                 : -1;
                if (digit < 0)
                    return fail(JsonError::Kind::BadEscape);
                code = (code << 4) | static_cast<char32_t>(digit);
            }
            m_p += 4;
            return true;
        }

        bool string(std::string& out)
        {
            ++m_p; // the opening quote
            for (;;) {
                auto const* start = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
                    ++m_p;
                // JSON text is UTF-8. A run ends only at an ASCII byte, so a well-formed sequence is
                // never split between two runs.
                if (!isValidUtf8({ start, static_cast<std::size_t>(m_p - start) })) {
                    m_p = start;
                    return fail(JsonError::Kind::NotUtf8);
                }
                out.append(start, m_p);
                if (m_p == m_end)
                    return fail(JsonError::Kind::UnexpectedEnd);
                if (static_cast<unsigned char>(*m_p) < 0x20)
                    return fail(JsonError::Kind::ControlCharacter);
                if (*m_p == '"') {
                    ++m_p;
                    return true;
                }
                ++m_p; // the backslash
                if (m_p == m_end)
                    return fail(JsonError::Kind::UnexpectedEnd);
                char escape = *m_p++;
                switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t code = 0;
                    if (!hex4(code))
                        return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        char32_t low = 0;
                        auto const* mark = m_p;
                        if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u' && (m_p += 2, hex4(low))
                            && low >= 0xDC00 && low <= 0xDFFF) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            m_p = mark;
                            code = 0xFFFD;
                        }
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        code = 0xFFFD;
                    }
                    appendUtf8(code, out);
                    break;
                }
                default:
                    --m_p;
                    return fail(JsonError::Kind::BadEscape);
                }
            }
        }

        bool number(Value& out)
        {
            auto const* start = m_p;
            bool negative = false;
            if (m_p < m_end && *m_p == '-') {
                negative = true;
                ++m_p;
            }
            auto const* digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            auto const digitCount = m_p - digits;
            if (digitCount == 0 && m_p == start)
                return fail(JsonError::Kind::UnexpectedCharacter);
            if (digitCount == 0 || (digitCount > 1 && *digits == '0'))
                return fail(JsonError::Kind::BadNumber);
            bool integral = true;
            if (m_p < m_end && *m_p == '.') {
                integral = false;
                ++m_p;
                auto const* fraction = m_p;
                while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                    ++m_p;
                if (m_p == fraction)
                    return fail(JsonError::Kind::BadNumber);
            }
            if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
                integral = false;
                ++m_p;
                if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                    ++m_p;
                auto const* exponent = m_p;
                while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                    ++m_p;
                if (m_p == exponent)
                    return fail(JsonError::Kind::BadNumber);
            }
            // Up to 15 digits a decimal integer is exactly a double, so reading it as an integer
            // gives what Value::fromNumber would; -0 and longer texts go through the double.
            if (integral && digitCount <= 15) {
                std::int64_t magnitude = 0;
                for (auto const* d = digits; d < m_p; ++d)
                    magnitude = magnitude * 10 + (*d - '0');
                if (!(negative && magnitude == 0)) {
                    out = Value(negative ? -magnitude : magnitude);
                    return true;
                }
            }
            double number = 0;
            auto result = std::from_chars(start, m_p, number);
            if (result.ec == std::errc::result_out_of_range) {
                // Too large for a double becomes an infinity, too small a zero, both with the sign.
                double const magnitude
                    = decimalExponent(digits, m_p) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
                number = negative ? -magnitude : magnitude;
            } else if (result.ec != std::errc() || result.ptr != m_p) {
                return fail(JsonError::Kind::BadNumber);
            }
            out = Value::fromNumber(number);
            return true;
        }

        // The power of ten of the leading digit of the well-formed number text [digits, end) (after
        // its sign), saturated far beyond any double's range; only its sign matters to the caller.
        static long decimalExponent(char const* digits, char const* end)
        {
            constexpr long saturated = 1'000'000'000;
            long integerDigits = 0;
            long leadingFractionZeros = 0;
            bool nonZero = false;
            long firstNonZero = 0; // the power of ten of the first non-zero digit
            auto const* p = digits;
            for (; p < end && *p >= '0' && *p <= '9'; ++p) {
                if (!nonZero && *p != '0') {
                    nonZero = true;
                    firstNonZero = integerDigits;
                }
                integerDigits = std::min(integerDigits + 1, saturated);
            }
            if (nonZero)
                firstNonZero = integerDigits - 1 - firstNonZero;
            if (p < end && *p == '.') {
                for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
                    if (!nonZero && *p != '0') {
                        nonZero = true;
                        firstNonZero = -(leadingFractionZeros + 1);
                    }
                    leadingFractionZeros = std::min(leadingFractionZeros + 1, saturated);
                }
            }
            if (!nonZero)
                return -saturated; // zero, whatever its exponent
            long exponent = 0;
            if (p < end && (*p == 'e' || *p == 'E')) {
                ++p;
                bool const negativeExponent = p < end && *p == '-';
                if (p < end && (*p == '+' || *p == '-'))
                    ++p;
                for (; p < end; ++p)
                    exponent = std::min(exponent * 10 + (*p - '0'), saturated);
                if (negativeExponent)
                    exponent = -exponent;
            }
            return firstNonZero + exponent;
        }

        char const* m_begin;
        char const* m_p;
        char const* m_end;
        JsonError m_error;
        JsonMarkers m_markers;
        JsonLimits m_limits;
        std::vector<Array> m_scratch; // the items of the arrays open at each depth
        std::vector<Object::Entries> m_objectScratch; // the members of the objects open at each depth
    };

}

bool JsonForm::number(double value, std::string& out)
{
    if (!std::isfinite(value))
        return false;
    (void)appendShortestDouble(value, out);
    return true;
}

bool JsonForm::text(std::string_view text, std::string& out)
{
    if (!isValidUtf8(text))
        return false;
    appendJsonString(out, text);
    return true;
}

bool appendJson(Value const& value, std::string& out) { return appendValueText<JsonForm>(value, out); }

JsonRead readJson(std::string_view text, JsonMarkers markers, JsonLimits limits)
{
    return Parser(text, markers, limits).parse();
}

std::string JsonError::describe() const
{
    char const* what = "";
    switch (kind) {
    case Kind::None:
        return "no error";
    case Kind::UnexpectedEnd:
        what = "the text ends where more was expected";
        break;
    case Kind::UnexpectedCharacter:
        what = "unexpected character";
        break;
    case Kind::BadNumber:
        what = "malformed number";
        break;
    case Kind::BadEscape:
        what = "malformed escape in a string";
        break;
    case Kind::ControlCharacter:
        what = "unescaped control character in a string";
        break;
    case Kind::NotUtf8:
        what = "a string that is not UTF-8";
        break;
    case Kind::TrailingText:
        what = "text after the value";
        break;
    }
    return std::string(what) + " at offset " + std::to_string(offset);
}

void appendJsonString(std::string& out, std::string_view text, Solidus solidus)
{
    static constexpr char hex[] = "0123456789abcdef";
    bool const escapeSolidus = solidus == Solidus::Escaped;
    auto plain = [&](char c) {
        return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && !(escapeSolidus && c == '/');
    };
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    auto const* p = text.data();
    auto const* end = p + text.size();
    while (p < end) {
        auto const* start = p;
        while (p < end && plain(*p))
            ++p;
        out.append(start, p);
        if (p == end)
            break;
        auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escape[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
            out.append(escape, sizeof escape);
        }
        }
    }
    out += '"';
}

}
