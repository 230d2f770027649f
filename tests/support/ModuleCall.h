#pragma once

// Calling a module's promise method from a test the way the host does.

#include "host/Promise.h"
#include "host/Queues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

namespace fernwick::test {

// Runs `call` on the module's `queue`, handing it the promise the answer arrives through, and
// waits for that answer with the main thread's event loop running (modules may need the main
// thread: panels). A call that never answers fails the test and gives an empty answer.
inline host::Answer callAndWait(host::SerialQueue& queue, std::function<void(host::Promise)> call)
{
    std::mutex mutex;
    std::optional<host::Answer> answer;
    queue.async([&] {
        call(host::Promise([&](host::Answer given) {
            std::lock_guard lock(mutex);
            answer = std::move(given);
        }));
    });
    bool const answered = pumpUntil([&] {
        std::lock_guard lock(mutex);
        return answer.has_value();
    });
    EXPECT_TRUE(answered) << "the module did not answer";
    std::lock_guard lock(mutex);
    return answered ? std::move(*answer) : host::Answer(host::Value());
}

}
