// The host's JSON reader (host::parseJson) beside nlohmann-json's SAX reader building the same
// host values, on texts like the ones the script host carries: a database answer (many small
// objects), a text-heavy answer (long Base64 strings) and a number-heavy list. Each figure is the
// median of five rounds; the anchor is our reader in the same run.

#include "host/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace fernwick;
using host::Value;
using Clock = std::chrono::steady_clock;

namespace {

// Builds host values from nlohmann's SAX events, with the same number rules as ours.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    Value take() { return std::move(m_root); }

    bool null() override { return add(Value(host::Null {})); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(static_cast<std::int64_t>(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return add(value <= static_cast<std::uint64_t>(INT64_MAX) ? Value(static_cast<std::int64_t>(value))
                                                                  : Value::fromNumber(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, string_t const&) override { return add(Value::fromNumber(value)); }
    bool string(string_t& value) override { return add(Value(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        m_stack.push_back({ true, {}, {}, {} });
        return true;
    }
    bool key(string_t& value) override
    {
        m_stack.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        m_stack.push_back({ false, {}, {}, {} });
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    struct Frame {
        bool isObject;
        host::Array array;
        host::Object object;
        std::string key;
    };
    bool add(Value value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
        } else if (!m_stack.back().isObject) {
            m_stack.back().array.push_back(std::move(value));
        } else {
            m_stack.back().object.set(std::move(m_stack.back().key), std::move(value));
        }
        return true;
    }
    bool close()
    {
        auto frame = std::move(m_stack.back());
        m_stack.pop_back();
        return add(frame.isObject ? Value(std::move(frame.object)) : Value(std::move(frame.array)));
    }
    std::vector<Frame> m_stack;
    Value m_root;
};

std::string databaseAnswer()
{
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        text += (i ? "," : "");
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"entry number " + std::to_string(i)
            + "\",\"price\":" + std::to_string(i * 1.25) + ",\"active\":" + (i % 2 ? "true" : "false")
            + ",\"note\":null,\"city\":\"Zürich\"}";
    }
    return text + "]";
}

std::string textAnswer()
{
    std::mt19937 random(7);
    static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "[";
    for (int i = 0; i < 8; ++i) {
        text += (i ? ",\"" : "\"");
        for (int c = 0; c < 2'000'000; ++c)
            text += alphabet[random() % 64];
        text += "\"";
    }
    return text + "]";
}

std::string numberList()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::string text = "[";
    for (int i = 0; i < 200000; ++i) {
        text += (i ? "," : "");
        text += i % 2 ? std::to_string(static_cast<long>(random() % 100000)) : std::to_string(real(random));
    }
    return text + "]";
}

template<typename F> double medianSeconds(F&& run)
{
    std::vector<double> rounds;
    for (int i = 0; i < 5; ++i) {
        auto const start = Clock::now();
        run();
        rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

}

int main()
{
    struct Workload {
        char const* name;
        std::string text;
    };
    Workload const workloads[] = {
        { "database answer, 20000 objects", databaseAnswer() },
        { "text answer, 8 x 2 MB strings", textAnswer() },
        { "number list, 200000 numbers", numberList() },
    };
    std::printf("%-34s %10s %12s %8s %12s %8s\n", "workload", "ours ms", "nlohmann ms", "ratio", "DOM ms", "ratio");
    for (auto const& workload : workloads) {
        std::size_t sink = 0;
        double const ours = medianSeconds([&] {
            auto value = host::parseJson(workload.text);
            sink += value && value->isArray() ? value->asArray().size() : 0;
        });
        double const sax = medianSeconds([&] {
            ValueBuilder builder;
            if (nlohmann::json::sax_parse(workload.text, &builder))
                sink += builder.take().asArray().size();
        });
        double const dom = medianSeconds([&] { sink += nlohmann::json::parse(workload.text).size(); });
        std::printf("%-34s %10.1f %12.1f %7.2fx %12.1f %7.2fx%s\n", workload.name, ours * 1e3, sax * 1e3, sax / ours,
            dom * 1e3, dom / ours, sink == 0 ? " (no result)" : "");
    }
    std::printf("ratio: time of the other reader / time of ours (above 1: ours is faster)\n");
}
