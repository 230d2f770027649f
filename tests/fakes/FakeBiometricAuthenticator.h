#pragma once

#include "host/Queues.h"
#include "platform/BiometricAuthenticator.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace fernwick::test {

// Stands in for the person at the fingerprint reader: answers availability and checks as the test
// says, remembers the prompts it was shown and where it was asked, and can hold a check until the
// test lets it go.
class FakeBiometricAuthenticator final : public platform::BiometricAuthenticator {
public:
    void setAvailable(bool available) { m_available = available; }
    void setResult(platform::BiometricResult result)
    {
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
    }
    // Checks wait in authenticate() until release() is called.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }

    [[nodiscard]] bool isAvailable() override
    {
        m_availabilityOnMainThread = host::MainQueue::isMainThread();
        ++m_availabilityChecks;
        return m_available;
    }

    [[nodiscard]] platform::BiometricResult authenticate(std::string const& prompt) override
    {
        std::unique_lock lock(m_mutex);
        m_lastPrompt = prompt;
        ++m_checks;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        return m_result;
    }

    // Waits until a check has started (for held checks).
    void waitForCheck(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_checks >= count; });
    }

    [[nodiscard]] int checks() const
    {
        std::lock_guard lock(m_mutex);
        return m_checks;
    }
    [[nodiscard]] std::string lastPrompt() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastPrompt;
    }
    [[nodiscard]] int availabilityChecks() const { return m_availabilityChecks; }
    [[nodiscard]] bool availabilityOnMainThread() const { return m_availabilityOnMainThread; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    platform::BiometricResult m_result { platform::BiometricResult::Outcome::Verified, {} };
    bool m_held = false;
    int m_checks = 0;
    std::string m_lastPrompt;
    std::atomic<bool> m_available { true };
    std::atomic<int> m_availabilityChecks { 0 };
    std::atomic<bool> m_availabilityOnMainThread { false };
};

}
