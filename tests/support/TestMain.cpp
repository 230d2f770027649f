// The main of every test executable: the session bus settled as the application settles it, a
// QApplication on the main thread (offscreen unless the
// environment says otherwise) serving as the main queue, then the tests.

#include "host/Queues.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"
#include "platform/linux/SessionBus.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    fernwick::platform::useOneHeapForAllThreads();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // As the application does: a test given no bus never makes one start.
    (void)fernwick::platform::settleSessionBus();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        fernwick::host::MainQueue::install(std::make_shared<fernwick::platform::MainLoopQt>());
        result = RUN_ALL_TESTS();
        fernwick::host::MainQueue::shutdown();
        fernwick::host::GlobalQueue::drain();
    }
    return result;
}
