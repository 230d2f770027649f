#include "web/FrameClock.h"

#include <pthread.h>

namespace fernwick::host::web {

FrameClock::FrameClock(TimePoint origin, double framesPerSecond, std::function<void(TimePoint)> tick)
    : m_origin(origin)
    , m_period(std::chrono::nanoseconds(static_cast<long long>(1e9 / framesPerSecond)))
    , m_tick(std::move(tick))
{
    m_thread = std::jthread([this] { run(); });
}

FrameClock::~FrameClock()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void FrameClock::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_all();
}

FrameClock::TimePoint FrameClock::nextBoundary(TimePoint origin, std::chrono::nanoseconds period, TimePoint now)
{
    auto elapsed = now - origin;
    auto frames = elapsed.count() < 0 ? 0 : elapsed / period + 1;
    return origin + frames * period;
}

void FrameClock::run()
{
    pthread_setname_np(pthread_self(), "fernwick.frames");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            return;
        auto due = nextBoundary(m_origin, m_period, std::chrono::steady_clock::now());
        if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
            return;
        m_requested = false;
        lock.unlock();
        m_tick(due);
        lock.lock();
    }
}

}
