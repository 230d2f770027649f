#pragma once

#include "platform/MachineIdentifier.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace fernwick::test {

// A machine identifier whose answer the test sets; counts the lookups and remembers whether the
// last one ran on the main thread.
class FakeMachineIdentifier final : public platform::MachineIdentifier {
public:
    explicit FakeMachineIdentifier(std::optional<std::string> value = std::nullopt)
        : m_value(std::move(value))
    {
    }

    void setValue(std::optional<std::string> value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    [[nodiscard]] std::optional<std::string> identifier() const override;

    [[nodiscard]] int lookups() const { return m_lookups; }
    [[nodiscard]] bool lastLookupOnMainThread() const { return m_lastOnMain; }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_value;
    mutable std::atomic<int> m_lookups { 0 };
    mutable std::atomic<bool> m_lastOnMain { false };
};

}
