#pragma once

// Stands in for the person at the file panels: answers each panel with the next scripted path
// (or a cancel) and remembers how each panel was asked for and on which thread it ran.

#include "host/Queues.h"
#include "platform/FilePanel.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::test {

class FakeFilePanel final : public platform::FilePanel {
public:
    struct Request {
        enum class Kind { Open, Save } kind;
        std::string title;
        std::string suggestedName;
        bool onMainThread = false;
    };

    // The next panel answers `path`; no value makes it a cancel.
    void answerNext(std::optional<std::filesystem::path> path)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(path));
    }

    [[nodiscard]] std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    std::optional<std::filesystem::path> chooseFileToOpen() override
    {
        return next({ Request::Kind::Open, {}, {}, host::MainQueue::isMainThread() });
    }

    std::optional<std::filesystem::path> chooseFileToSave(
        std::string const& title, std::string const& suggestedName) override
    {
        return next({ Request::Kind::Save, title, suggestedName, host::MainQueue::isMainThread() });
    }

private:
    // A panel with no scripted answer is cancelled, as a person closing it would.
    std::optional<std::filesystem::path> next(Request request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
        if (m_answers.empty())
            return std::nullopt;
        auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }

    mutable std::mutex m_mutex;
    std::deque<std::optional<std::filesystem::path>> m_answers;
    std::vector<Request> m_requests;
};

}
