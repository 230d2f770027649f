#pragma once

// The clock behind requestAnimationFrame: when asked, it ticks once at the next boundary of a
// grid of frame periods (the screen's refresh interval) laid from a fixed origin, so that frames
// are evenly paced whatever the moment they are asked for. A thread of its own sleeps until the
// tick; it runs only while a frame is wanted.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fernwick::host::web {

class FrameClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `tick` runs on the clock's thread with the frame's time.
    FrameClock(TimePoint origin, double framesPerSecond, std::function<void(TimePoint)> tick);
    ~FrameClock();
    FrameClock(FrameClock const&) = delete;
    FrameClock& operator=(FrameClock const&) = delete;

    // Asks for one tick at the next frame boundary; asking again before it comes changes nothing.
    void request();

    // The first frame boundary strictly after `now`.
    [[nodiscard]] static TimePoint nextBoundary(TimePoint origin, std::chrono::nanoseconds period, TimePoint now);

private:
    void run();

    TimePoint m_origin;
    std::chrono::nanoseconds m_period;
    std::function<void(TimePoint)> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    std::jthread m_thread;
};

}
