#include "host/Queues.h"

#include "host/TimeSlice.h"

#include "platform/Log.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace fernwick::host {

namespace {

    // A sync() call waiting for its task on the main thread. The task runs once: from the main
    // loop, or earlier from runWaiting(), whichever claims it first.
    struct MainWait {
        Task task;
        bool claimed = false;
        bool done = false;
    };

    struct MainQueueState {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<platform::MainLoop> loop;
        bool stopped = false;
        std::vector<std::shared_ptr<MainWait>> waiting;
    };

    MainQueueState& mainState()
    {
        static MainQueueState state;
        return state;
    }

    void nameThisThread(std::string const& name)
    {
        // The kernel keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    }

    // Queues run module code; an exception escaping a task must not take the process down.
    void runGuarded(Task const& task, char const* where)
    {
        try {
            task();
        } catch (std::exception const& e) {
            platform::log(std::string("Uncaught exception on ") + where + ": " + e.what());
        } catch (...) {
            platform::log(std::string("Uncaught exception on ") + where);
        }
    }

    void runClaimed(MainWait& wait)
    {
        auto& state = mainState();
        {
            std::lock_guard lock(state.mutex);
            // Stopped: the caller has given up waiting.
            if (state.stopped || wait.claimed)
                return;
            wait.claimed = true;
        }
        runGuarded(wait.task, "the main queue");
        std::lock_guard lock(state.mutex);
        wait.done = true;
        state.changed.notify_all();
    }

    // The number of runnable threads on the whole machine (the reader included), from the fourth
    // field of /proc/loadavg ("0.52 0.58 0.59 3/467 12345"); nothing when it cannot be read.
    std::optional<long> runnableThreads()
    {
        // Kept open for the life of the process: a read is one pread.
        static int const file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return std::nullopt;
        char text[128];
        auto const length = ::pread(file, text, sizeof text - 1, 0);
        if (length <= 0)
            return std::nullopt;
        char const* field = text;
        char const* const end = text + length;
        for (int spaces = 0; spaces < 3; ++field) {
            if (field == end)
                return std::nullopt;
            if (*field == ' ')
                ++spaces;
        }
        long running = 0;
        if (std::from_chars(field, end, running).ec != std::errc())
            return std::nullopt;
        return running;
    }

    // The processors this process may run on: fewer than the machine has when it was pinned to
    // some (a waiter that checks on the only one it may use holds off the thread it waits for).
    long usableProcessors()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            return CPU_COUNT(&allowed);
        return ::sysconf(_SC_NPROCESSORS_ONLN);
    }

    long futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, timespec const* timeout)
    {
        static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
        return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, timeout, nullptr,
            FUTEX_BITSET_MATCH_ANY);
    }

}

void Doorbell::ring()
{
    // A few nanoseconds: the C library reads it from memory the kernel keeps up to date.
    m_ringerProcessor.store(::sched_getcpu(), std::memory_order_relaxed);
    if (m_state.exchange(Rung, std::memory_order_release) == Sleeping)
        futex(m_state, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

void Doorbell::wait(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    auto state = m_state.exchange(Quiet, std::memory_order_acquire);
    if (state == Rung)
        return;
    state = Quiet;
    if (!m_state.compare_exchange_strong(state, Sleeping, std::memory_order_acquire)) {
        // Rung in between.
        m_state.store(Quiet, std::memory_order_relaxed);
        return;
    }
    // The steady clock is the monotonic clock, which a bitset wait takes as an absolute time.
    timespec until {};
    if (deadline) {
        auto const since = deadline->time_since_epoch();
        auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        until.tv_sec = static_cast<time_t>(std::max<std::chrono::seconds::rep>(0, seconds.count()));
        until.tv_nsec
            = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    }
    // Returns when rung, at the deadline, or on a signal; the caller looks at its work either way.
    futex(m_state, FUTEX_WAIT_BITSET_PRIVATE, Sleeping, deadline ? &until : nullptr);
    m_state.exchange(Quiet, std::memory_order_acquire);
}

bool spinningHelps()
{
    // The count is a snapshot that costs a few microseconds to take; it is taken again when the
    // last one is older than this.
    constexpr auto refresh = std::chrono::milliseconds(5);
    static long const processors = usableProcessors();
    static std::atomic<std::chrono::steady_clock::rep> checkedAt {
        std::numeric_limits<std::chrono::steady_clock::rep>::min() / 2
    };
    static std::atomic<bool> idleCore { false };
    if (processors < 2)
        return false;
    auto const now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = checkedAt.load(std::memory_order_relaxed);
    if (now - last < std::chrono::steady_clock::duration(refresh).count()
        || !checkedAt.compare_exchange_strong(last, now, std::memory_order_relaxed))
        return idleCore.load(std::memory_order_relaxed);
    // The waiter and the thread it waits for may both run; any more and someone waits for a core.
    auto const running = runnableThreads();
    bool const idle = running && *running <= processors;
    idleCore.store(idle, std::memory_order_relaxed);
    return idle;
}

namespace {

    // How many waits a thread sleeps through at once after a check that ran out: a check that
    // does not pay costs its whole budget, so it is tried again only now and then.
    constexpr unsigned waitsAfterRunOut = 64;
    // Four check budgets: checks several times as long would still have missed work that came
    // this late, so the checks were not what failed.
    constexpr auto pauseBetweenBursts = 4 * spinBudget;
    thread_local unsigned waitsWithoutChecking = 0;

}

bool checkingPaysHere()
{
    if (waitsWithoutChecking == 0)
        return true;
    --waitsWithoutChecking;
    return false;
}

void checkingRanOut() { waitsWithoutChecking = waitsAfterRunOut; }

void checkingPaysAgain() { waitsWithoutChecking = 0; }

void MainQueue::install(std::shared_ptr<platform::MainLoop> loop)
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    state.loop = std::move(loop);
    state.stopped = false;
}

void MainQueue::shutdown()
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    state.stopped = true;
    state.loop.reset();
    state.changed.notify_all();
}

void MainQueue::async(Task task)
{
    auto& state = mainState();
    std::shared_ptr<platform::MainLoop> loop;
    {
        std::lock_guard lock(state.mutex);
        if (state.stopped || !state.loop)
            return;
        loop = state.loop;
    }
    loop->post([task = std::move(task)] { runGuarded(task, "the main queue"); });
}

bool MainQueue::sync(Task const& task)
{
    if (isMainThread()) {
        runGuarded(task, "the main queue");
        return true;
    }
    // The posted task owns what it uses: after a shutdown it may still run once sync() has
    // returned.
    auto wait = std::make_shared<MainWait>(MainWait { task });
    auto& state = mainState();
    std::shared_ptr<platform::MainLoop> loop;
    {
        std::lock_guard lock(state.mutex);
        if (state.stopped || !state.loop)
            return false;
        loop = state.loop;
        state.waiting.push_back(wait);
    }
    loop->post([wait] { runClaimed(*wait); });
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&] { return wait->done || state.stopped; });
    std::erase(state.waiting, wait);
    return wait->done;
}

void MainQueue::runWaiting()
{
    auto& state = mainState();
    std::vector<std::shared_ptr<MainWait>> waiting;
    {
        std::lock_guard lock(state.mutex);
        waiting = state.waiting;
    }
    for (auto const& wait : waiting)
        runClaimed(*wait);
}

bool MainQueue::isMainThread()
{
    auto& state = mainState();
    std::shared_ptr<platform::MainLoop> loop;
    {
        std::lock_guard lock(state.mutex);
        loop = state.loop;
    }
    return loop && loop->isMainThread();
}

SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    if (m_thread.joinable())
        finish([] {});
}

void SerialQueue::finish(std::function<void()> const& whileWaiting)
{
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_doorbell.ring();
        while (!m_done.wait_for(lock, std::chrono::milliseconds(2), [&] { return m_finished; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    m_thread.join();
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_doorbell.ring();
}

void SerialQueue::sync(Task const& task)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        runGuarded(task, m_name.c_str());
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

void SerialQueue::run()
{
    nameThisThread(m_name);
    // A module's queue is waited for: by the script's thread for each call's answer.
    requestShortTimeSlices();
    std::deque<Task> batch;
    for (;;) {
        bool stopping = false;
        {
            // Everything queued is taken at once: one lock for a burst of calls.
            std::lock_guard lock(m_mutex);
            batch.swap(m_tasks);
            stopping = m_stopping;
        }
        if (!batch.empty()) {
            for (auto& task : batch)
                runGuarded(task, m_name.c_str());
            batch.clear();
            continue;
        }
        // Tasks queued before the stop have run, so that every call got its chance to answer.
        if (stopping) {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_done.notify_all();
            return;
        }
        // A script calling in a loop sends the next call moments after the last answer. A bell
        // that rang is answered by wait() at once.
        spinUntil([&] { return m_doorbell.rung(); });
        auto const asleepSince = std::chrono::steady_clock::now();
        m_doorbell.wait();
        // A sleep this long after a check that ran out was a pause between bursts of calls, not a
        // call that came a little too late; the next burst is checked for from its second call.
        // Without this, every burst after a pause met a queue that slept through its first 64
        // calls: measured on an idle machine, eight in ten sequential calls woke the queue with a
        // system call, and the database's echo cost 17-22 us instead of 11-12.
        if (std::chrono::steady_clock::now() - asleepSince > pauseBetweenBursts)
            checkingPaysAgain();
        // With more runnable threads than cores, a queue woken on another core than the thread
        // that rang it (the script's thread, for a call) waits there until that core's running
        // thread is preempted, and so does the answer on its way back: measured on a loaded
        // machine, a call then cost 70-250 us instead of 20-30 us. Moving to the ringer's core
        // makes the next hand-offs local; the kernel keeps a woken thread where it last ran.
        // On a machine with a core to spare, the queue stays where it is, free to run beside it.
        if (!spinningHelps())
            (void)moveToProcessor(m_doorbell.ringerProcessor());
    }
}

GlobalQueue& GlobalQueue::instance()
{
    // Never destroyed: at process exit a worker may still wait (for a finger, say), and
    // destroying a joinable thread would end the process with std::terminate.
    struct Storage {
        Storage() { ::new (static_cast<void*>(bytes)) GlobalQueue; }
        alignas(GlobalQueue) unsigned char bytes[sizeof(GlobalQueue)];
    };
    static Storage storage;
    return *std::launder(reinterpret_cast<GlobalQueue*>(storage.bytes));
}

void GlobalQueue::async(Task task)
{
    auto& self = instance();
    std::lock_guard lock(self.m_mutex);
    self.m_tasks.push_back(std::move(task));
    if (self.m_waiting >= self.m_tasks.size()) {
        self.m_wake.notify_one();
        return;
    }
    self.m_threads.emplace_back([&self] { self.worker(); });
}

void GlobalQueue::drain()
{
    auto& self = instance();
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(self.m_mutex);
        self.m_idle.wait(lock, [&] { return self.m_tasks.empty() && self.m_running == 0; });
        self.m_draining = true;
        threads.swap(self.m_threads);
    }
    self.m_wake.notify_all();
    for (auto& thread : threads)
        thread.join();
    std::lock_guard lock(self.m_mutex);
    self.m_draining = false;
}

void GlobalQueue::worker()
{
    nameThisThread("fernwick.global");
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_waiting;
        m_wake.wait(lock, [&] { return m_draining || !m_tasks.empty(); });
        --m_waiting;
        if (m_tasks.empty())
            return; // Draining: drain() joins this thread.
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_running;
        lock.unlock();
        runGuarded(task, "the global queue");
        lock.lock();
        --m_running;
        if (m_tasks.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

}
