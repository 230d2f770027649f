#pragma once

#include <functional>

namespace fernwick::host {

// Runs a task on a runtime's JS thread; answers false (and drops the task) once the runtime has
// stopped. Safe from any thread, and safe to keep after the runtime is gone.
using JsPoster = std::function<bool(std::function<void()>)>;

}
