/*
 * Answers under the lock setValue() takes; the count and thread flag are atomics outside it.
 */
#include "fakes/FakeMachineIdentifier.h"

#include "host/Queues.h"

namespace fernwick::test {

std::optional<std::string> FakeMachineIdentifier::identifier() const
{
    ++m_lookups;
    m_lastOnMain = host::MainQueue::isMainThread();
    std::lock_guard lock(m_mutex);
    return m_value;
}

}
