#pragma once

// The JS thread's inbox: every other thread reaches the engine by posting a task here.

#include "host/Queues.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace fernwick::host {

// Promises hold the channel weakly; once closed, whatever is posted is dropped.
class TaskChannel {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // Any thread. False (and the task dropped) once the channel is closed.
    bool post(Task task);
    // Any thread: drops what is queued and wakes the JS thread.
    void close();

    // Waits until a task arrives, `until` passes or the channel closes. No task on time-out or
    // close. With `expectingAnswer` (a module call is pending) it first checks for a while
    // without sleeping, since a small call answers within microseconds. The JS thread only.
    std::optional<Task> next(std::optional<Clock::time_point> until, bool expectingAnswer);

    [[nodiscard]] bool closed() const { return m_closed.load(std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    Doorbell m_doorbell;
    std::deque<Task> m_tasks;
    std::atomic<bool> m_closed { false };
};

}
