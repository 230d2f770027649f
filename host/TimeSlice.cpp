#include "host/TimeSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace fernwick::host {

namespace {

    // The kernel's struct sched_attr in its first version; the C library of Debian 12 has
    // neither the structure nor a wrapper for the calls, and the kernel's own header clashes
    // with <sched.h>. The kernel reads `size` and accepts this first version everywhere.
    struct SchedAttr {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        // For threads of the normal policy: the time slice asked for, in nanoseconds.
        std::uint64_t runtime;
        std::uint64_t deadline;
        std::uint64_t period;
    };
    static_assert(sizeof(SchedAttr) == 48);

    std::optional<SchedAttr> currentAttributes()
    {
        SchedAttr attributes {};
        if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
            return std::nullopt;
        return attributes;
    }

}

void requestShortTimeSlices()
{
    // Kept as they are: the policy and niceness the thread has (a thread started by a program
    // that runs at a lower priority keeps it).
    auto attributes = currentAttributes();
    if (!attributes || attributes->policy != SCHED_OTHER)
        return;
    attributes->size = sizeof(SchedAttr);
    // Only the flag a thread may not clear without privilege.
    constexpr std::uint64_t resetOnFork = 0x01;
    attributes->flags &= resetOnFork;
    attributes->runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(shortTimeSlice).count());
    // A hint: failing (a kernel without the call, a sandbox that refuses it) changes nothing.
    (void)::syscall(SYS_sched_setattr, 0, &*attributes, 0);
}

std::vector<int> allowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> processors;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int processor = 0; processor < CPU_SETSIZE; ++processor)
            if (CPU_ISSET(processor, &allowed))
                processors.push_back(processor);
    return processors;
}

bool moveToProcessor(int processor)
{
    if (processor < 0 || processor >= CPU_SETSIZE || ::sched_getcpu() == processor)
        return false;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(processor, &allowed))
        return false;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(processor, &only);
    // The kernel has moved the thread when this returns.
    if (::sched_setaffinity(0, sizeof only, &only) != 0)
        return false;
    // The set it had a moment ago. Should the processors the process may use have changed in
    // between so that the kernel refuses it, the thread takes the main thread's set instead of
    // staying on one processor.
    if (::sched_setaffinity(0, sizeof allowed, &allowed) != 0
        && ::sched_getaffinity(::getpid(), sizeof allowed, &allowed) == 0)
        (void)::sched_setaffinity(0, sizeof allowed, &allowed);
    return true;
}

std::optional<std::chrono::microseconds> currentTimeSlice()
{
    auto const attributes = currentAttributes();
    if (!attributes || attributes->runtime == 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attributes->runtime));
}

}
