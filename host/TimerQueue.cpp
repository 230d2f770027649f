#include "host/TimerQueue.h"

#include <algorithm>

namespace fernwick::host {

bool TimerQueue::later(Entry const& a, Entry const& b)
{
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

void TimerQueue::push(Id id, Clock::time_point due, Timer& timer)
{
    timer.sequence = m_nextSequence++;
    m_heap.push_back(Entry { due, timer.sequence, id });
    std::push_heap(m_heap.begin(), m_heap.end(), &TimerQueue::later);
}

bool TimerQueue::live(Entry const& entry) const
{
    auto found = m_timers.find(entry.id);
    return found != m_timers.end() && found->second.sequence == entry.sequence;
}

void TimerQueue::add(Id id, Clock::time_point due, std::chrono::milliseconds interval, TimerRepeat repeat)
{
    auto& timer = m_timers[id];
    timer.interval = interval;
    timer.repeat = repeat;
    push(id, due, timer);
    rebuildWhenMostlyStale();
}

void TimerQueue::cancel(Id id)
{
    if (m_timers.erase(id))
        rebuildWhenMostlyStale();
}

void TimerQueue::clear()
{
    m_timers.clear();
    m_heap.clear();
}

void TimerQueue::dropStaleTop()
{
    while (!m_heap.empty()) {
        ++m_visited;
        if (live(m_heap.front()))
            return;
        std::pop_heap(m_heap.begin(), m_heap.end(), &TimerQueue::later);
        m_heap.pop_back();
    }
}

// Cancelled timers' entries are dropped lazily; when they outnumber the live ones the heap is
// made again from the live ones alone, so that memory follows the number pending and the cost,
// spread over the cancellations that made the entries stale, stays constant per cancellation.
void TimerQueue::rebuildWhenMostlyStale()
{
    if (m_heap.size() < 1024 || m_heap.size() <= 2 * m_timers.size())
        return;
    std::erase_if(m_heap, [this](Entry const& entry) { return !live(entry); });
    m_visited += m_heap.size();
    std::make_heap(m_heap.begin(), m_heap.end(), &TimerQueue::later);
}

std::optional<TimerQueue::Clock::time_point> TimerQueue::nextDue()
{
    dropStaleTop();
    if (m_heap.empty())
        return std::nullopt;
    return m_heap.front().due;
}

std::vector<TimerQueue::Id> TimerQueue::takeDue(Clock::time_point now)
{
    std::vector<Id> due;
    for (dropStaleTop(); !m_heap.empty() && m_heap.front().due <= now; dropStaleTop()) {
        auto id = m_heap.front().id;
        std::pop_heap(m_heap.begin(), m_heap.end(), &TimerQueue::later);
        m_heap.pop_back();
        m_timers[id].sequence = 0;
        due.push_back(id);
    }
    return due;
}

bool TimerQueue::begin(Id id, Clock::time_point now)
{
    auto found = m_timers.find(id);
    // Rescheduled by the script since it was taken: its new entry decides when it runs.
    if (found == m_timers.end() || found->second.sequence != 0)
        return false;
    if (found->second.repeat == TimerRepeat::Once) {
        m_timers.erase(found);
        return true;
    }
    push(id, now + std::max(found->second.interval, std::chrono::milliseconds(1)), found->second);
    return true;
}

}
