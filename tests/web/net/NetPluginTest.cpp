// The network as the application has it: a plugin loaded on the first exchange, so that start-up
// does not load Qt Network, Qt WebSockets and the libraries they bring.

#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace fernwick;

TEST(NetPlugin, LoadsTheNetworkLibrariesOnTheFirstExchangeOnly)
{
    char const* const libraries[] = { "libfernwick_net.so", "libcurl.so", "libQt6Network.so", "libQt6WebSockets.so" };
    test::ScriptHarness harness({});
    // The web globals are there, and making a request object touches no network.
    auto result = harness.await("[typeof fetch, typeof WebSocket, new Request('http://127.0.0.1:1/').method].join()");
    ASSERT_TRUE(result.settled && !result.rejected);
    EXPECT_EQ(result.value.asString(), "function,function,GET");
    for (auto const* library : libraries)
        EXPECT_FALSE(test::isLibraryLoaded(library)) << library << " is loaded before any exchange";

    // Nothing listens on port 1 of the loopback: the refusal comes from the network thread.
    result = harness.await("fetch('http://127.0.0.1:1/').then(() => 'answered', e => e.cause.code)");
    ASSERT_TRUE(result.settled && !result.rejected);
    EXPECT_EQ(result.value.asString(), "refused");
    for (auto const* library : libraries)
        EXPECT_TRUE(test::isLibraryLoaded(library)) << library;
}
