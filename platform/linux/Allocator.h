#pragma once

namespace fernwick::platform {

// Sets up the C library's allocator for this process: one heap shared by all threads. Call it
// first thing in main(), before any thread starts.
//
// Values that cross between the script and native code are made on one thread and freed on
// another, in bursts of many small blocks (a database batch of 100,000 rows makes millions).
// With a heap per thread, the C library grows each thread's heap a page range at a time and
// gives memory back eagerly, and every burst pays page faults again: measured on the database
// benchmark, the script-side insert batch took 1.4 s with a heap per thread and 0.7 s with one.
// Small blocks still come from per-thread caches, so the shared heap's lock is rarely taken.
void useOneHeapForAllThreads();

}
