#pragma once

// The queues native work runs on: the main queue (the GUI thread), serial queues (one thread,
// first in first out, one per module), and the global queue (a pool that grows while its tasks
// block, for work that may wait on a person).

#include "platform/MainLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fernwick::host {

using Task = std::function<void()>;

// How long a thread that expects work within microseconds (a module queue between the calls of
// a script's loop, the script's thread while it waits for an answer) keeps checking before it
// goes to sleep, when checking is allowed at all (see spinningHelps). Waking a sleeping thread
// on an idle virtual machine costs tens of microseconds, several times the work of a small call;
// checking costs one otherwise idle core for this long at most, and only right after work.
inline constexpr std::chrono::microseconds spinBudget { 50 };

// Whether a waiting thread may check for work instead of sleeping: only while the machine has a
// core that no runnable thread wants. On a busy machine a checking thread takes the processor
// from the very thread that would bring the work, and a thread that sleeps is the one the kernel
// runs first when it is woken; so there the waiter sleeps at once. Decided from the kernel's
// count of runnable threads, read at most every few milliseconds, against the processors this
// process may use; false where that is one, and where the count cannot be read.
[[nodiscard]] bool spinningHelps();

// Tells the processor that this thread is waiting in a loop, so that a sibling hardware thread
// gets the core's resources meanwhile; nothing where the processor has no such hint.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7)
    asm volatile("yield");
#endif
}

// Puts one thread to sleep until another has work for it, on a futex. Ringing a thread that is
// awake is one atomic exchange and no system call; waking a sleeper is one system call, and the
// woken thread owns the core at once, with no mutex to take again before it can look at its work.
class Doorbell {
public:
    // Any thread: wakes the waiting thread, or makes its next wait() return at once.
    void ring();
    // The one thread that owns the doorbell: returns once the bell was rung since the last
    // return, or at `deadline`. May return early; callers check their work and wait again.
    void wait(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Whether the bell was rung since the last wait() returned; for checking without sleeping.
    [[nodiscard]] bool rung() const { return m_state.load(std::memory_order_acquire) == Rung; }
    // The processor the bell was last rung from; -1 before the first ring.
    [[nodiscard]] int ringerProcessor() const { return m_ringerProcessor.load(std::memory_order_relaxed); }

private:
    enum : std::uint32_t { Quiet, Rung, Sleeping };
    std::atomic<std::uint32_t> m_state { Quiet };
    std::atomic<int> m_ringerProcessor { -1 };
};

// Whether the calling thread's checks have been paying off. A check that runs out of time without
// finding work tells that the work comes too late for checking, or that the thread bringing it
// cannot run while this one checks (the two share one processor while the other is taken); the
// thread then sleeps at once for its next many waits before it tries checking again.
[[nodiscard]] bool checkingPaysHere();
void checkingRanOut();
// Lets the calling thread check again at its next wait: for a thread whose last check ran out
// only because no more work came (the end of a burst), not because the work came late.
void checkingPaysAgain();

// Checks `ready` until it gives true or `budget` has passed, if spinningHelps() and
// checkingPaysHere() allow checking; returns its last answer.
template<typename Ready> bool spinUntil(Ready&& ready, std::chrono::microseconds budget = spinBudget)
{
    if (ready())
        return true;
    if (!checkingPaysHere() || !spinningHelps())
        return false;
    auto const deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            cpuRelax();
            if (ready())
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (ready())
                return true;
            checkingRanOut();
            return false;
        }
    }
}

class MainQueue {
public:
    // Makes `loop` the main queue. Called once by the application (or a test) before any use.
    static void install(std::shared_ptr<platform::MainLoop> loop);
    // Stops the main queue: tasks posted from now on are dropped and waiting sync() calls return
    // false, so that worker threads can be joined while the event loop is gone.
    static void shutdown();

    // Runs `task` on the main thread in a later turn. Any thread.
    static void async(Task task);
    // Runs `task` on the main thread and waits for it. Never call it on the main thread (that
    // would wait for ever); from there it runs the task directly. Returns false when the main
    // queue stopped before the task ran.
    static bool sync(Task const& task);
    // Runs, here and now, the sync() tasks other threads are waiting for. Main thread only: for
    // one that must wait for a worker which may itself be waiting in sync().
    static void runWaiting();
    [[nodiscard]] static bool isMainThread();
};

// One thread that runs its tasks one at a time in the order they were posted.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(SerialQueue const&) = delete;
    SerialQueue& operator=(SerialQueue const&) = delete;

    void async(Task task);
    // Runs `task` on this queue and waits for it. Never from the queue's own thread.
    void sync(Task const& task);
    // Lets the tasks already queued run, then ends the thread. While it waits it calls
    // `whileWaiting` every few milliseconds (MainQueue::runWaiting, when a task may be waiting
    // for the caller's thread). The destructor finishes a queue that was not finished.
    void finish(std::function<void()> const& whileWaiting);
    [[nodiscard]] std::string const& name() const { return m_name; }
    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    Doorbell m_doorbell;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    bool m_finished = false;
    std::condition_variable m_done;
    std::thread m_thread;
};

// A shared pool of worker threads. A task never waits for a free worker: when every worker is
// busy (say, waiting for a fingerprint), a new one starts; idle workers wait for the next task.
class GlobalQueue {
public:
    static void async(Task task);
    // Waits for every task to finish and ends the workers; later async() calls start new ones.
    static void drain();

private:
    GlobalQueue() = default;
    static GlobalQueue& instance();
    void worker();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    std::vector<std::thread> m_threads;
    std::size_t m_waiting = 0;
    std::size_t m_running = 0;
    bool m_draining = false;
};

}
