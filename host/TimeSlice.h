#pragma once

// Scheduler hints for threads that others wait for: the script's thread and the module queues
// run in short bursts between hand-offs, and a call costs as much as their wake-ups.

#include <chrono>
#include <optional>
#include <vector>

namespace fernwick::host {

// The time slice such a thread asks for: the shortest the kernel grants.
inline constexpr std::chrono::microseconds shortTimeSlice { 100 };

// Asks the kernel to give the calling thread short time slices. The kernel's fair scheduler then
// gives it an earlier deadline whenever it wakes, so that it runs at once instead of waiting
// until a thread that computes without sleeping (another program, on a busy machine) has used
// up its much longer slice; its share of the processor stays the same. Needs no privilege;
// where the kernel has no such setting (before Linux 6.12) nothing changes.
void requestShortTimeSlices();

// The processors the calling thread may run on, in ascending order (empty when the kernel does
// not say).
[[nodiscard]] std::vector<int> allowedProcessors();

// Moves the calling thread to `processor` now and leaves it free to run on every processor it
// was allowed before, where the kernel keeps it until there is a reason to move it. Nothing
// happens, and false comes back, when it already runs there, when `processor` is not one it
// may use (-1: unknown), or when the kernel refuses.
bool moveToProcessor(int processor);

// The calling thread's time slice as the kernel reports it (its default one unless the thread
// asked for another); nothing where the kernel reports none (before Linux 6.12).
[[nodiscard]] std::optional<std::chrono::microseconds> currentTimeSlice();

}
