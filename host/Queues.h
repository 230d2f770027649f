#pragma once

// The queues native work runs on: the main queue (the GUI thread), serial queues (one thread,
// first in first out, one per module), and the global queue (a pool that grows while its tasks
// block, for work that may wait on a person).

#include "platform/MainLoop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fernwick::host {

using Task = std::function<void()>;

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
    [[nodiscard]] std::string const& name() const { return m_name; }
    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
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
