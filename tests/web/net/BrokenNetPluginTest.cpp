// The network when its plugin is there but cannot be loaded: every exchange fails as a network
// failure would, saying why, the reason is logged once, and the host's downloads fail the same way.

#include "web/net/Download.h"

#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace fernwick;

TEST(BrokenNetPlugin, ExchangesFailSayingWhyWithOneLogLine)
{
    test::LogCapture log;
    test::ScriptHarness harness({});
    struct Case {
        char const* name;
        char const* expression;
        char const* expected;
    };
    Case const cases[] = {
        { "fetch",
            "fetch('http://127.0.0.1:1/a').then(() => 'answered', e => [e.name, e.cause.code, e.message].join('|'))",
            "TypeError|network|fetch failed: the network is unavailable: " },
        { "second fetch", "fetch('https://127.0.0.1:1/b').then(() => 'answered', e => e.cause.code)", "network" },
        { "XMLHttpRequest",
            "new Promise(resolve => { const x = new XMLHttpRequest(); x.open('GET', 'http://127.0.0.1:1/c');"
            " x.onerror = () => resolve('error ' + x.status); x.onload = () => resolve('load'); x.send(); })",
            "error 0" },
        { "WebSocket",
            "new Promise(resolve => { const ws = new WebSocket('ws://127.0.0.1:1/'); const seen = [];"
            " ws.onopen = () => seen.push('open'); ws.onerror = () => seen.push('error');"
            " ws.onclose = e => resolve([...seen, 'close', e.code, e.wasClean].join(' ')); })",
            "error close 1006 false" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = harness.await(c.expression);
        ASSERT_TRUE(result.settled && !result.rejected);
        EXPECT_EQ(result.value.asString().substr(0, std::string(c.expected).size()), c.expected)
            << result.value.asString();
    }

    // The views' downloads get the reason at once.
    std::optional<host::net::Download::Result> got;
    host::net::Download download(QUrl("http://127.0.0.1:1/picture.png"), [&](auto result) { got = std::move(result); });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->error.startsWith("the network is unavailable: ")) << got->error.toStdString();
    EXPECT_EQ(host::net::Download::running(), 0);

    auto const lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot load the network plugin libfernwick_net.so: "), std::string::npos) << lines[0];
}
