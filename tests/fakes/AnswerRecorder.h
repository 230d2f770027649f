#pragma once

#include "host/Promise.h"

#include <mutex>
#include <optional>
#include <vector>

namespace fernwick::test {

// Stands in for the script's side of promise calls: hands out Promises and keeps every answer
// given to them, from whichever thread it came.
class AnswerRecorder {
public:
    [[nodiscard]] host::Promise promise()
    {
        return host::Promise([this](host::Answer answer) {
            std::lock_guard lock(m_mutex);
            m_answers.push_back(std::move(answer));
        });
    }

    [[nodiscard]] std::vector<host::Answer> answers() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    [[nodiscard]] std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers.size();
    }
    // The value of answer `index` when it was a resolve.
    [[nodiscard]] std::optional<host::Value> resolved(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_answers.size() || !std::holds_alternative<host::Value>(m_answers[index]))
            return std::nullopt;
        return std::get<host::Value>(m_answers[index]);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<host::Answer> m_answers;
};

}
