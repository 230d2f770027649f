#pragma once

// A script value as native code sees it. Module methods take and give these; the script host
// converts them to and from engine values on the JS thread, so no module touches the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fernwick::host {

class Value;

using Array = std::vector<Value>;

// Keys keep the order in which they were added, like a script object's own keys.
class Object {
public:
    Object() = default;
    Object(std::initializer_list<std::pair<std::string, Value>> entries);

    // Sets a key, replacing its value when the key is already there.
    void set(std::string key, Value value);
    // Adds a key the object does not have yet (the caller knows: a script object's own keys are
    // distinct), without looking for it first.
    void appendNew(std::string key, Value value);
    // The members that touch the entries are defined below Value: they need it complete, which
    // clang checks where they are written.
    void reserve(std::size_t count);
    [[nodiscard]] Value const* find(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;

    using Entries = std::vector<std::pair<std::string, Value>>;
    Entries::const_iterator begin() const;
    Entries::const_iterator end() const;

    bool operator==(Object const&) const;

private:
    Entries m_entries;
};

struct Undefined {
    bool operator==(Undefined const&) const = default;
};
struct Null {
    bool operator==(Null const&) const = default;
};

class Value {
public:
    enum class Kind { Undefined, Null, Bool, Integer, Double, String, Array, Object };

    Value() = default;
    Value(Null)
        : m_data(Null {})
    {
    }
    Value(bool b)
        : m_data(b)
    {
    }
    Value(int i)
        : m_data(std::int64_t { i })
    {
    }
    Value(std::int64_t i)
        : m_data(i)
    {
    }
    Value(double d)
        : m_data(d)
    {
    }
    Value(char const* s)
        : m_data(std::string(s))
    {
    }
    Value(std::string s)
        : m_data(std::move(s))
    {
    }
    Value(std::string_view s)
        : m_data(std::string(s))
    {
    }
    // Values never change once made, so every empty list shares one (a database answer carries
    // one for each statement that returns no rows).
    Value(Array a)
        : m_data(a.empty() ? emptyArray() : std::make_shared<Array>(std::move(a)))
    {
    }
    Value(Object o)
        : m_data(std::make_shared<Object>(std::move(o)))
    {
    }

    // A number from the script: integral values that fit 64 bits become integers, others stay
    // doubles, so that a database binding can tell 7 from 7.5.
    static Value fromNumber(double d);

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_data.index()); }
    [[nodiscard]] bool isUndefined() const { return kind() == Kind::Undefined; }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }
    // Absent: undefined or null. A script null arrives as an absent argument.
    [[nodiscard]] bool isAbsent() const { return isUndefined() || isNull(); }
    [[nodiscard]] bool isBool() const { return kind() == Kind::Bool; }
    [[nodiscard]] bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }
    [[nodiscard]] bool isInteger() const { return kind() == Kind::Integer; }
    [[nodiscard]] bool isInt32() const;
    [[nodiscard]] bool isDouble() const { return kind() == Kind::Double; }
    [[nodiscard]] bool isString() const { return kind() == Kind::String; }
    [[nodiscard]] bool isArray() const { return kind() == Kind::Array; }
    [[nodiscard]] bool isObject() const { return kind() == Kind::Object; }

    [[nodiscard]] bool asBool() const { return std::get<bool>(m_data); }
    [[nodiscard]] std::int64_t asInteger() const { return std::get<std::int64_t>(m_data); }
    // Any number as a double.
    [[nodiscard]] double asDouble() const;
    [[nodiscard]] std::string const& asString() const { return std::get<std::string>(m_data); }
    // Moves the text out, for large strings that should not be copied.
    [[nodiscard]] std::string takeString() { return std::move(std::get<std::string>(m_data)); }
    [[nodiscard]] Array const& asArray() const { return *std::get<std::shared_ptr<Array>>(m_data); }
    [[nodiscard]] Object const& asObject() const { return *std::get<std::shared_ptr<Object>>(m_data); }

    // Lenient accessors for arguments: no value when the kind does not match.
    [[nodiscard]] std::optional<std::string> string() const;
    [[nodiscard]] std::optional<double> number() const;
    [[nodiscard]] Object const* object() const { return isObject() ? &asObject() : nullptr; }
    [[nodiscard]] Array const* array() const { return isArray() ? &asArray() : nullptr; }

    bool operator==(Value const& other) const;

private:
    static std::shared_ptr<Array> const& emptyArray();

    std::variant<Undefined, Null, bool, std::int64_t, double, std::string, std::shared_ptr<Array>,
        std::shared_ptr<Object>>
        m_data;
};

inline void Object::reserve(std::size_t count) { m_entries.reserve(count); }
inline std::size_t Object::size() const { return m_entries.size(); }
inline bool Object::empty() const { return m_entries.empty(); }
inline Object::Entries::const_iterator Object::begin() const { return m_entries.begin(); }
inline Object::Entries::const_iterator Object::end() const { return m_entries.end(); }

// The script's arguments to one call, in order; a missing argument reads as undefined.
class Arguments {
public:
    Arguments() = default;
    explicit Arguments(std::vector<Value> values)
        : m_values(std::move(values))
    {
    }

    [[nodiscard]] Value const& operator[](std::size_t index) const;
    [[nodiscard]] Value take(std::size_t index);
    [[nodiscard]] std::size_t size() const { return m_values.size(); }

private:
    std::vector<Value> m_values;
};

}
