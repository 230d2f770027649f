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

std::optional<std::chrono::microseconds> currentTimeSlice()
{
    auto const attributes = currentAttributes();
    if (!attributes || attributes->runtime == 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attributes->runtime));
}

}
