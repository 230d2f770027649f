#include "host/TaskChannel.h"

namespace fernwick::host {

bool TaskChannel::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed.load(std::memory_order_relaxed))
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_doorbell.ring();
    return true;
}

void TaskChannel::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed.store(true, std::memory_order_relaxed);
        m_tasks.clear();
    }
    m_doorbell.ring();
}

std::optional<TaskChannel::Task> TaskChannel::next(std::optional<Clock::time_point> until, bool expectingAnswer)
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed.load(std::memory_order_relaxed))
                return std::nullopt;
            if (!m_tasks.empty()) {
                auto task = std::move(m_tasks.front());
                m_tasks.pop_front();
                return task;
            }
        }
        if (until && Clock::now() >= *until)
            return std::nullopt;
        if (expectingAnswer)
            spinUntil([&] { return m_doorbell.rung(); });
        // Returns at once when the bell rang while the thread was busy or checking.
        m_doorbell.wait(until);
    }
}

}
