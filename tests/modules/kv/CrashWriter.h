#pragma once

// The values the crash test's writer stores, shared by the writer and the test that checks them.

#include <string>

namespace fernwick::test::kv {

inline constexpr int crashKeyCount = 8;
// The key that the writer removes in some rounds.
inline constexpr int crashRemovedKey = 6;

// The value of key `index` in round `round`: short or long (past the inline threshold) by turns,
// so that rounds move values between the manifest and their files.
inline std::string crashValue(int round, int index)
{
    std::string value = "r" + std::to_string(round) + ":k" + std::to_string(index) + ":";
    bool longValue = (round + index) % 3 != 0;
    value.append(longValue ? 1500 + static_cast<std::size_t>(index) * 10 : 10, static_cast<char>('a' + (round % 26)));
    return value;
}

inline std::string crashKey(int index) { return "k" + std::to_string(index); }

}
