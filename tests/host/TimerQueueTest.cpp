// The timer heap: order, cancellation and rescheduling against a plain reference, and the work
// a turn of the script's loop costs with many timers pending.

#include "host/TimerQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace fernwick::host;
using Clock = TimerQueue::Clock;
using std::chrono::milliseconds;

namespace {

Clock::time_point at(int ms) { return Clock::time_point() + milliseconds(ms); }

}

// Thousands of timers with colliding due times, a third cancelled, taken in steps: each step
// gives exactly the reference's due timers, by due time and then by order of scheduling.
TEST(TimerQueue, TakesDueTimersInOrderAndSkipsCancelledOnes)
{
    TimerQueue queue;
    std::mt19937 random(7);
    std::map<std::pair<int, int>, TimerQueue::Id> reference; // (due, order scheduled) -> id
    std::vector<int> dueOf(20001);
    for (int id = 1; id <= 20000; ++id) {
        dueOf[id] = static_cast<int>(random() % 1000);
        queue.add(id, at(dueOf[id]), milliseconds(0), TimerRepeat::Once);
        reference[{ dueOf[id], id }] = id;
    }
    for (int id = 3; id <= 20000; id += 3) {
        queue.cancel(id);
        reference.erase({ dueOf[id], id });
    }
    EXPECT_EQ(queue.size(), reference.size());
    for (int now = 0; now < 1000; now += 37) {
        std::vector<TimerQueue::Id> expected;
        while (!reference.empty() && reference.begin()->first.first <= now) {
            expected.push_back(reference.begin()->second);
            reference.erase(reference.begin());
        }
        auto due = queue.takeDue(at(now));
        ASSERT_EQ(due, expected) << "at " << now;
        for (auto id : due)
            EXPECT_TRUE(queue.begin(id, at(now)));
        if (!reference.empty()) {
            EXPECT_EQ(queue.nextDue(), at(reference.begin()->first.first));
        }
    }
}

TEST(TimerQueue, IntervalsComeBackAndACallbackCanCancelALaterOneOfItsRound)
{
    TimerQueue queue;
    queue.add(1, at(10), milliseconds(10), TimerRepeat::Interval);
    queue.add(2, at(10), milliseconds(0), TimerRepeat::Once);
    queue.add(3, at(5), milliseconds(0), TimerRepeat::Interval); // an interval of 0 waits 1 ms
    auto due = queue.takeDue(at(10));
    ASSERT_EQ(due, (std::vector<TimerQueue::Id> { 3, 1, 2 }));
    EXPECT_TRUE(queue.begin(3, at(10)));
    EXPECT_TRUE(queue.begin(1, at(10)));
    queue.cancel(2); // by the callback of timer 1
    EXPECT_FALSE(queue.begin(2, at(10)));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.nextDue(), at(11));
    EXPECT_EQ(queue.takeDue(at(19)), (std::vector<TimerQueue::Id> { 3 }));
    EXPECT_TRUE(queue.begin(3, at(19)));
    EXPECT_EQ(queue.takeDue(at(20)), (std::vector<TimerQueue::Id> { 1, 3 }));
    queue.cancel(1);
    queue.cancel(3);
    EXPECT_EQ(queue.nextDue(), std::nullopt);
}

// A million long timers pending, then short ones set and cleared as a busy script does: each
// turn (next due time, take the due ones) looks at a handful of heap entries, not at every timer
// pending; clearing them all afterwards leaves nothing pending.
TEST(TimerQueue, ATurnsWorkDoesNotGrowWithTheTimersPending)
{
    TimerQueue queue;
    TimerQueue::Id id = 0;
    for (; id < 1'000'000; ++id)
        queue.add(id, at(3'600'000), milliseconds(0), TimerRepeat::Once);
    auto const before = queue.entriesVisited();
    constexpr int turns = 10000;
    for (int turn = 0; turn < turns; ++turn) {
        auto shortTimer = ++id;
        queue.add(shortTimer, at(turn + 1), milliseconds(0), TimerRepeat::Once);
        if (turn % 2)
            queue.cancel(shortTimer);
        (void)queue.nextDue();
        for (auto due : queue.takeDue(at(turn + 1)))
            EXPECT_TRUE(queue.begin(due, at(turn + 1)));
    }
    EXPECT_LT(queue.entriesVisited() - before, 10u * turns);
    EXPECT_EQ(queue.size(), 1'000'000u);
    for (TimerQueue::Id each = 0; each < 1'000'000; ++each)
        queue.cancel(each);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.nextDue(), std::nullopt);
}
