#pragma once

// The script's pending timers, kept in a binary heap ordered by due time: finding the next one
// due, adding one and taking those due cost a logarithm of the number pending, never a walk over
// all of them. The script's thread asks for the next due time on every turn of its loop, so a
// million long timers pending must not cost a module answer anything. Cancelled timers leave
// their heap entry behind until it comes to the top or the heap is rebuilt (when most entries
// are stale), so a cancellation is one hash-table erase. Not thread-safe: the JS thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace fernwick::host {

enum class TimerRepeat { Once, Interval };

class TimerQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::int64_t;

    // Schedules `id` at `due`; an interval timer comes back `interval` after each time it fires.
    // An id already pending is rescheduled.
    void add(Id id, Clock::time_point due, std::chrono::milliseconds interval, TimerRepeat repeat);
    // Forgets `id`; nothing happens when it is not pending.
    void cancel(Id id);
    void clear();

    // When the earliest pending timer falls due; no value when none is pending.
    [[nodiscard]] std::optional<Clock::time_point> nextDue();
    // The timers due at `now`, in the order they fell due (timers due at the same moment in the
    // order they were scheduled). They stay pending until begin() is called for each.
    [[nodiscard]] std::vector<Id> takeDue(Clock::time_point now);
    // Called just before a taken timer's callback runs: false when it was cancelled in the
    // meantime (by an earlier callback of the same round), and the callback must not run.
    // A one-off timer is then done; an interval timer is scheduled again at `now` + its
    // interval (at least a millisecond).
    bool begin(Id id, Clock::time_point now);

    [[nodiscard]] std::size_t size() const { return m_timers.size(); }
    // Heap entries looked at so far, live or stale: the work the queue has done.
    [[nodiscard]] std::uint64_t entriesVisited() const { return m_visited; }

private:
    struct Timer {
        std::chrono::milliseconds interval;
        TimerRepeat repeat;
        std::uint64_t sequence; // of its live heap entry; 0 once taken and not yet begun
    };
    struct Entry {
        Clock::time_point due;
        std::uint64_t sequence;
        Id id;
    };
    // The heap's order: the earliest due time on top, and of equal ones the earliest scheduled.
    static bool later(Entry const& a, Entry const& b);

    void push(Id id, Clock::time_point due, Timer& timer);
    [[nodiscard]] bool live(Entry const& entry) const;
    void dropStaleTop();
    void rebuildWhenMostlyStale();

    std::unordered_map<Id, Timer> m_timers;
    std::vector<Entry> m_heap;
    std::uint64_t m_nextSequence = 1;
    std::uint64_t m_visited = 0;
};

}
