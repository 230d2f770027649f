// The queues native work runs on.

#include "host/Queues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>

using namespace fernwick;

TEST(Queues, SerialQueueRunsInOrderOnOneThread)
{
    std::vector<int> order;
    std::set<std::thread::id> threads;
    {
        host::SerialQueue queue("test.serial");
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        queue.sync([] {});
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
}

TEST(Queues, GlobalQueueGrowsWhileTasksBlock)
{
    // Eight tasks that each wait for all the others: only a pool that grows can finish them.
    constexpr int count = 8;
    std::latch allStarted(count);
    std::atomic<int> finished { 0 };
    for (int i = 0; i < count; ++i)
        host::GlobalQueue::async([&] {
            allStarted.arrive_and_wait();
            ++finished;
        });
    EXPECT_TRUE(test::pumpUntil([&] { return finished == count; }));
    host::GlobalQueue::drain();
}

TEST(Queues, MainQueueSyncFromAWorkerRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> returned { false };
    std::thread worker([&] {
        host::MainQueue::sync([&] { ranOnMain = host::MainQueue::isMainThread(); });
        returned = true;
    });
    EXPECT_TRUE(test::pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    // On the main thread itself it runs directly instead of waiting for ever.
    bool direct = false;
    EXPECT_TRUE(host::MainQueue::sync([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST(Queues, FinishingOnTheMainThreadRunsTheMainTasksItsQueueWaitsFor)
{
    // A queued task waits for the main thread (as a file panel does) while the main thread ends
    // the queue: joining plainly would wait for ever on a thread that waits for it.
    std::atomic<bool> started { false };
    std::atomic<bool> answered { false };
    bool ran = false;
    host::SerialQueue queue("test.finish");
    queue.async([&] {
        started = true;
        answered = host::MainQueue::sync([&] { ran = host::MainQueue::isMainThread(); });
    });
    while (!started)
        std::this_thread::yield();
    queue.finish(&host::MainQueue::runWaiting);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(answered);
}

TEST(Queues, DoorbellWakesItsThreadForEveryRingAndAtItsDeadline)
{
    // Two threads hand a token back and forth, each sleeping on its own bell: one lost wake-up
    // and the hand-off stops for ever.
    constexpr int handOffs = 20000;
    host::Doorbell pingBell;
    host::Doorbell pongBell;
    std::atomic<int> token { 0 };
    std::thread pong([&] {
        for (int expected = 1; expected < handOffs; expected += 2) {
            while (token.load() != expected)
                pongBell.wait();
            token.store(expected + 1);
            pingBell.ring();
        }
    });
    for (int expected = 0; expected < handOffs; expected += 2) {
        while (token.load() != expected)
            pingBell.wait();
        token.store(expected + 1);
        pongBell.ring();
    }
    pong.join();
    EXPECT_EQ(token.load(), handOffs);

    // Unrung, a wait ends at its deadline, one already past included; rung before, it ends at once.
    host::Doorbell bell;
    for (auto const delay :
        { std::chrono::milliseconds(-5), std::chrono::milliseconds(0), std::chrono::milliseconds(20) }) {
        auto const deadline = std::chrono::steady_clock::now() + delay;
        do
            bell.wait(deadline);
        while (std::chrono::steady_clock::now() < deadline);
    }
    bell.ring();
    EXPECT_TRUE(bell.rung());
    bell.wait(std::chrono::steady_clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(bell.rung());
}
