#include "host/Value.h"

#include <cmath>
#include <limits>

namespace fernwick::host {

Object::Object(std::initializer_list<std::pair<std::string, Value>> entries)
{
    m_entries.reserve(entries.size());
    for (auto const& [key, value] : entries)
        set(key, value);
}

void Object::set(std::string key, Value value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

void Object::appendNew(std::string key, Value value) { m_entries.emplace_back(std::move(key), std::move(value)); }

Value const* Object::find(std::string_view key) const
{
    for (auto const& entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

bool Object::operator==(Object const& other) const
{
    if (size() != other.size())
        return false;
    for (auto const& [key, value] : m_entries) {
        auto const* theirs = other.find(key);
        if (!theirs || !(*theirs == value))
            return false;
    }
    return true;
}

std::shared_ptr<Array> const& Value::emptyArray()
{
    static auto const empty = std::make_shared<Array>();
    return empty;
}

Value Value::fromNumber(double d)
{
    // 2^63 itself does not fit; every integral double below it does, exactly.
    constexpr double limit = 9223372036854775808.0;
    if (std::isfinite(d) && std::trunc(d) == d && d >= -limit && d < limit && !(d == 0 && std::signbit(d)))
        return Value(static_cast<std::int64_t>(d));
    return Value(d);
}

bool Value::isInt32() const
{
    if (!isInteger())
        return false;
    auto i = asInteger();
    return i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max();
}

double Value::asDouble() const
{
    if (isInteger())
        return static_cast<double>(asInteger());
    return std::get<double>(m_data);
}

std::optional<std::string> Value::string() const
{
    if (!isString())
        return std::nullopt;
    return asString();
}

std::optional<double> Value::number() const
{
    if (!isNumber())
        return std::nullopt;
    return asDouble();
}

bool Value::operator==(Value const& other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Array:
        return asArray() == other.asArray();
    case Kind::Object:
        return asObject() == other.asObject();
    default:
        return m_data == other.m_data;
    }
}

Value const& Arguments::operator[](std::size_t index) const
{
    static Value const undefined;
    return index < m_values.size() ? m_values[index] : undefined;
}

Value Arguments::take(std::size_t index) { return index < m_values.size() ? std::move(m_values[index]) : Value(); }

}
