// fetch, XMLHttpRequest and WebSocket against real servers on the loopback (servers.py): HTTP,
// HTTPS with a test authority that only this run trusts, and WebSocket.

#include "support/NetServers.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"
#include "web/net/Download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace fernwick;

namespace {

std::unique_ptr<test::TrustedNetServers> net;

class Net : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net = std::make_unique<test::TrustedNetServers>(); }
    static void TearDownTestSuite() { net.reset(); }

    void SetUp() override { m_harness.run(net->servers.scriptPrelude()); }

    // Awaits `expression` and answers its value as text, or "rejected: <name>: <message>".
    std::string text(std::string const& expression, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        auto result = m_harness.await(expression, timeout);
        if (!result.settled)
            return "pending";
        if (result.rejected) {
            auto name = result.error.find("name");
            auto message = result.error.find("message");
            return "rejected: " + (name && name->isString() ? name->asString() : std::string()) + ": "
                + (message && message->isString() ? message->asString() : std::string());
        }
        return result.value.isString() ? result.value.asString()
            : result.value.isNumber()  ? std::to_string(result.value.asDouble())
                                       : "(not text)";
    }

    test::ScriptHarness m_harness { {} };
};

struct BodyCase {
    char const* name;
    char const* init; // the fetch options, as script
    char const* expected; // method | content type | body as Base64
};

TEST_F(Net, MethodsAndBodiesReachTheServer)
{
    BodyCase const cases[] = {
        { "GET", "{}", "GET||" },
        { "POST text", "{ method: 'POST', body: 'hello' }", "POST|text/plain;charset=UTF-8|aGVsbG8=" },
        { "PUT bytes", "{ method: 'PUT', body: new Uint8Array([0, 1, 255]) }", "PUT||AAH/" },
        { "PATCH buffer", "{ method: 'PATCH', body: new Uint8Array([7, 8, 9]).buffer }", "PATCH||BwgJ" },
        { "typed array view", "{ method: 'POST', body: new Uint8Array([1, 2, 3, 4]).subarray(1, 3) }", "POST||AgM=" },
        { "DELETE", "{ method: 'delete' }", "DELETE||" },
        { "OPTIONS", "{ method: 'OPTIONS' }", "OPTIONS||" },
        { "custom method", "{ method: 'QUERY', body: 'q' }", "QUERY|text/plain;charset=UTF-8|cQ==" },
        { "blob", "{ method: 'POST', body: new Blob(['a', 'b'], { type: 'text/x-ab' }) }", "POST|text/x-ab|YWI=" },
        { "search params", "{ method: 'POST', body: new URLSearchParams({ a: '1 2', b: 'é' }) }",
            "POST|application/x-www-form-urlencoded;charset=UTF-8|YT0xKzImYj0lQzMlQTk=" },
        { "explicit type", "{ method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } }",
            "POST|application/json|e30=" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto expression = std::string("fetch(HTTP + '/echo', ") + c.init
            + ").then(r => r.json()).then(j => "
              "j.method + '|' + ((j.headers.find(h => h[0] === 'content-type') || [])[1] || '') + '|' + j.body)";
        EXPECT_EQ(text(expression), c.expected);
    }
}

TEST_F(Net, MultipartFormDataIsEncodedAndReadBack)
{
    // The server echoes the body; Response.formData() reads the multipart text the host made.
    auto result = text("(async () => {"
                       "  const form = new FormData(); form.append('name', 'Ada'); form.append('file', new "
                       "Blob(['x\\0y'], { type: 'text/plain' }), 'a.txt');"
                       "  const echo = await (await fetch(HTTP + '/echo', { method: 'POST', body: form })).json();"
                       "  const type = echo.headers.find(h => h[0] === 'content-type')[1];"
                       "  const bytes = Uint8Array.from(atob(echo.body), c => c.charCodeAt(0));"
                       "  const back = await new Response(bytes, { headers: { 'content-type': type } }).formData();"
                       "  const file = back.get('file');"
                       "  return [type.split(';')[0], back.get('name'), file.name, file.type, JSON.stringify(await "
                       "file.text())].join('|');"
                       "})()");
    EXPECT_EQ(result, "multipart/form-data|Ada|a.txt|text/plain|\"x\\u0000y\"");
}

TEST_F(Net, ResponseFieldsAndRepeatedHeaders)
{
    EXPECT_EQ(text("fetch(HTTP + '/repeated').then(r => [r.status, r.statusText, r.ok, r.url === HTTP + '/repeated', "
                   "r.redirected,"
                   " r.headers.get('x-multi'), r.headers.getSetCookie().join(';'), r.type].join('|'))"),
        "200|OK|true|true|false|a, b|r1=1; Path=/repeated;r2=2; Path=/repeated|basic");
    EXPECT_EQ(text("fetch(HTTP + '/status/404').then(async r => [r.status, r.ok, await r.text()].join('|'))"),
        "404|false|status 404");
    EXPECT_EQ(text("fetch(HTTP + '/status/500').then(async r => [r.status, r.statusText, await r.text()].join('|'))"),
        "500|Internal Server Error|status 500");
}

struct RedirectCase {
    int status;
    char const* method;
    char const* expected; // method at the target | body at the target (Base64) | content type kept
};

TEST_F(Net, RedirectsFollowTheMethodAndBodyRules)
{
    RedirectCase const cases[] = {
        { 301, "POST", "GET||" },
        { 302, "POST", "GET||" },
        { 303, "POST", "GET||" },
        { 303, "PUT", "GET||" },
        { 307, "POST", "POST|Ym9keQ==|text/plain;charset=UTF-8" },
        { 308, "PUT", "PUT|Ym9keQ==|text/plain;charset=UTF-8" },
        { 301, "PUT", "PUT|Ym9keQ==|text/plain;charset=UTF-8" },
        { 302, "DELETE", "DELETE|Ym9keQ==|text/plain;charset=UTF-8" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        auto expression = "fetch(HTTP + '/redirect/" + std::to_string(c.status) + "?to=/echo', { method: '" + c.method
            + "', body: 'body' }).then(async r => { const j = await r.json(); return r.redirected && r.url === HTTP + "
              "'/echo' ? "
              "j.method + '|' + j.body + '|' + ((j.headers.find(h => h[0] === 'content-type') || [])[1] || '') : 'not "
              "redirected'; })";
        EXPECT_EQ(text(expression), c.expected);
    }
    EXPECT_EQ(text("fetch(HTTP + '/redirect/302?to=/echo', { redirect: 'manual' }).then(r => r.status + '|' + "
                   "r.headers.get('location'))"),
        "302|/echo");
    EXPECT_EQ(text("fetch(HTTP + '/redirect/302?to=/echo', { redirect: 'error' })"),
        "rejected: TypeError: fetch failed: redirect not allowed (" + std::string("http://127.0.0.1:")
            + std::to_string(net->servers.http) + "/redirect/302?to=/echo)");
    EXPECT_EQ(text("fetch(HTTP + '/redirect/301?to=' + encodeURIComponent(HTTPS + '/echo')).then(r => r.url)"),
        "https://localhost:" + std::to_string(net->servers.https) + "/echo");
}

struct CrossOriginCase {
    char const* name;
    char const* target; // where the redirect goes, as script
    char const* expected; // the credential headers that arrive there, name=value joined with ","
};

TEST_F(Net, ARedirectToAnotherOriginDropsTheScriptsCredentials)
{
    CrossOriginCase const cases[] = {
        { "same origin", "HTTP + '/echo'", "authorization=Basic YTpi,cookie=c=1,proxy-authorization=Basic cDpx" },
        { "another port", "HTTPS + '/echo'", "" },
        { "another host", "HTTP.replace('127.0.0.1', 'localhost') + '/echo'", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto status : { 301, 302, 303, 307, 308 }) {
            SCOPED_TRACE(status);
            auto expression = std::string("fetch(HTTP + '/redirect/") + std::to_string(status)
                + "?to=' + encodeURIComponent(" + c.target
                + "), { headers: { Authorization: 'Basic YTpi', Cookie: 'c=1', 'Proxy-Authorization': 'Basic cDpx', "
                  "'X-Other': 'kept' } }).then(r => r.json()).then(j => { const h = new Map(j.headers); if "
                  "(h.get('x-other') !== 'kept') return 'lost x-other'; return ['authorization', 'cookie', "
                  "'proxy-authorization'].filter(n => h.has(n)).map(n => n + '=' + h.get(n)).join(','); })";
            EXPECT_EQ(text(expression), c.expected);
        }
    }
    // A location with a user name or password for another origin is refused.
    EXPECT_EQ(text("fetch(HTTP + '/redirect/302?to=' + encodeURIComponent(HTTPS.replace('//', '//u:p@') + "
                   "'/echo')).then(r => 'followed', e => e.message.split(' (')[0])"),
        "fetch failed: redirect to another origin with credentials in its URL");
}

struct DataUrlCase {
    char const* name;
    char const* url; // as script
    char const* expected; // content type | body bytes as hex, or "rejected"
};

TEST_F(Net, DataUrlsAreDecoded)
{
    DataUrlCase const cases[] = {
        { "plain", "'data:,a%20b'", "text/plain;charset=US-ASCII|612062" },
        { "type", "'data:text/html;charset=utf-8,%3Cp%3E'", "text/html;charset=utf-8|3c703e" },
        { "parameters only", "'data:;charset=utf-8,x'", "text/plain;charset=utf-8|78" },
        { "base64", "'data:application/octet-stream;base64,AAH/'", "application/octet-stream|0001ff" },
        { "base64 with spaces and padding", "'data:;base64,YW Jj%0AZA=='", "text/plain;charset=US-ASCII|61626364" },
        { "base64 without padding", "'data:;base64,YWJjZA'", "text/plain;charset=US-ASCII|61626364" },
        { "fragment", "'data:,abc#frag'", "text/plain;charset=US-ASCII|616263" },
        { "bad base64 character", "'data:;base64,YW*j'", "rejected" },
        { "base64 one character over", "'data:;base64,YWJjZ'", "rejected" },
        { "no comma", "'data:text/plain'", "rejected" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto expression = std::string("fetch(") + c.url
            + ").then(async r => r.headers.get('content-type') + '|' + Array.from(new Uint8Array(await "
              "r.arrayBuffer()), b => b.toString(16).padStart(2, '0')).join(''), () => 'rejected')";
        EXPECT_EQ(text(expression), c.expected);
    }
    // Large ones (once refused outright): 1 MB of Base64 and 3 MB percent-encoded, read back exactly.
    EXPECT_EQ(text("(async () => {"
                   "  const bytes = new Uint8Array(786432).map((_, i) => (i * 7) & 255);"
                   "  let binary = ''; for (let i = 0; i < bytes.length; i += 8192) binary += "
                   "String.fromCharCode(...bytes.subarray(i, i + 8192));"
                   "  const back = new Uint8Array(await (await fetch('data:;base64,' + btoa(binary))).arrayBuffer());"
                   "  const plain = await (await fetch('data:,' + '%41b'.repeat(1 << 20))).text();"
                   "  return back.length + '|' + back.every((b, i) => b === bytes[i]) + '|' + plain.length + '|' + "
                   "(plain === 'Ab'.repeat(1 << 20));"
                   "})()",
                  std::chrono::seconds(60)),
        "786432|true|2097152|true");
}

TEST_F(Net, NullBodyStatusesAndHead)
{
    EXPECT_EQ(text("fetch(HTTP + '/status/204').then(async r => [r.status, r.body === null, JSON.stringify(await "
                   "r.text())].join('|'))"),
        "204|true|\"\"");
    EXPECT_EQ(text("fetch(HTTP + '/status/304').then(async r => [r.status, r.body === null, "
                   "r.headers.get('etag')].join('|'))"),
        "304|true|\"v1\"");
    EXPECT_EQ(text("fetch(HTTP + '/status/200', { method: 'HEAD' }).then(async r => [r.status, r.body === null, "
                   "r.headers.get('content-length')].join('|'))"),
        "200|true|10");
}

TEST_F(Net, ChunkedAndCompressedBodiesAreDecoded)
{
    EXPECT_EQ(text("fetch(HTTP + '/chunked').then(r => r.text())"), "first,second,third");
    for (char const* route : { "gzip", "deflate" }) {
        SCOPED_TRACE(route);
        EXPECT_EQ(text(std::string("fetch(HTTP + '/") + route
                      + "').then(async r => { const t = await r.text(); return r.headers.get('content-encoding') + '|' "
                        "+ t.length + '|' + t.slice(0, 16); })"),
            std::string(route) + "|16000|compressed text ");
    }
}

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST_F(Net, ALargeBodyStreamsInBoundedMemory)
{
    // 512 MB read piece by piece through body.getReader(); the full 1 GB runs in bench/net.
    constexpr long megabytes = 512;
    auto before = peakResidentKb();
    auto result = text("(async () => {"
                       "  const r = await fetch(HTTP + '/bytes/"
            + std::to_string(megabytes << 20)
            + "');"
              "  const reader = r.body.getReader(); let total = 0, pieces = 0, good = true;"
              "  for (;;) { const { value, done } = await reader.read(); if (done) break;"
              "    if (value[0] !== (total & 255)) good = false; total += value.byteLength; pieces++; }"
              "  return total + '|' + good + '|' + (pieces > 100);"
              "})()",
        std::chrono::seconds(120));
    EXPECT_EQ(result, std::to_string(megabytes << 20) + "|true|true");
    // Pieces the script has read wait for the engine's collector, so some tens of megabytes come
    // and go; holding the body would take 512.
    auto grown = peakResidentKb() - before;
    EXPECT_LT(grown, 128 * 1024) << "peak resident memory grew by " << grown << " KB";
}

// A body from the network is a byte stream: a BYOB reader gets every byte in the views it gives,
// and reading it uses the body; a clone gets the same bytes.
TEST_F(Net, AFetchedBodyIsAByteStream)
{
    EXPECT_EQ(text("(async () => {"
                   "  const r = await fetch(HTTP + '/bytes/100000'); const used = [r.bodyUsed];"
                   "  const reader = r.body.getReader({ mode: 'byob' }); let total = 0, good = true;"
                   "  for (;;) { const { value, done } = await reader.read(new Uint8Array(7000)); if (done) break;"
                   "    for (let i = 0; i < value.length; i++) if (value[i] !== ((total + i) & 255)) good = false;"
                   "    total += value.byteLength; }"
                   "  used.push(r.bodyUsed);"
                   "  const c = await fetch(HTTP + '/bytes/1000'); const copy = c.clone();"
                   "  const [a, b] = [new Uint8Array(await c.arrayBuffer()), new Uint8Array(await copy.arrayBuffer())];"
                   "  return [total, good, used.join(), a.length, b.length, a.every((x, i) => x === b[i])].join('|');"
                   "})()"),
        "100000|true|false,true|1000|1000|true");
}

// Over TLS the network speaks HTTP/2 where the server offers it (by ALPN): a body read with
// back-pressure, a coded body and many requests at once all arrive, and the server saw HTTP/2.
TEST_F(Net, Http2OverTls)
{
    if (net->servers.http2 == 0)
        GTEST_SKIP() << "nginx is not installed";
    EXPECT_EQ(
        text("(async () => {"
             "  const r = await fetch(HTTP2 + '/pattern.bin'); const reader = r.body.getReader(); let total = 0, "
             "good = true;"
             "  for (;;) { const { value, done } = await reader.read(); if (done) break;"
             "    await new Promise(s => setTimeout(s, 1));"
             "    for (let i = 0; i < value.length; i += 4099) if (value[i] !== ((total + i) & 255)) good = false;"
             "    total += value.byteLength; }"
             "  const texts = await Promise.all(Array.from({ length: 50 }, () => fetch(HTTP2 + "
             "'/small.txt').then(async r => r.headers.get('content-encoding') + ' ' + (await r.text()).length)));"
             "  return [r.status, total, good, new Set(texts).size, texts[0]].join('|');"
             "})()"),
        "200|1048576|true|1|gzip 256");
    std::ifstream log(net->servers.http2Log);
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines)
        EXPECT_EQ(line.rfind("HTTP/2.0 200 ", 0), 0u) << line;
    EXPECT_EQ(lines, 51);
}

TEST_F(Net, AbortBeforeAndDuringTheBody)
{
    EXPECT_EQ(text("(() => { const c = new AbortController(); c.abort(); return fetch(HTTP + '/echo', { signal: "
                   "c.signal }); })()"),
        "rejected: AbortError: signal is aborted without reason");
    EXPECT_EQ(text("(async () => { const c = new AbortController(); const r = await fetch(HTTP + '/slow', { signal: "
                   "c.signal });"
                   "  const reader = r.body.getReader(); const first = await reader.read();"
                   "  setTimeout(() => c.abort(), 10);"
                   "  try { await reader.read(); return 'read on'; } catch (e) { return first.value.byteLength + '|' + "
                   "e.name; } })()"),
        "1000|AbortError");
    EXPECT_EQ(
        text("(async () => { const c = new AbortController(); const p = fetch(HTTP + '/hang', { signal: c.signal });"
             "  setTimeout(() => c.abort(new Error('enough')), 20); try { await p; return 'fulfilled'; } catch (e) { "
             "return e.message; } })()"),
        "enough");
}

TEST_F(Net, FailuresSayWhatFailed)
{
    EXPECT_EQ(text("fetch(HTTP + '/hang', { signal: AbortSignal.timeout(100) })"),
        "rejected: TimeoutError: signal timed out");
    auto refused = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/";
    EXPECT_EQ(
        text("fetch('" + refused + "')"), "rejected: TypeError: fetch failed: connection refused (" + refused + ")");
    EXPECT_EQ(text("fetch('http://no-such-host.invalid/').catch(e => { throw new TypeError(e.message + '|' + "
                   "e.cause.code); })"),
        "rejected: TypeError: fetch failed: host name not found (http://no-such-host.invalid/)|dns");
    auto untrusted
        = text("fetch(UNTRUSTED + '/echo').catch(e => { throw new TypeError(e.message + '|' + e.cause.code); })");
    EXPECT_EQ(untrusted.rfind("rejected: TypeError: fetch failed: TLS verification failed", 0), 0u) << untrusted;
    EXPECT_NE(untrusted.find("|tls"), std::string::npos) << untrusted;
    EXPECT_EQ(text("fetch(HTTP + '/drop').catch(e => { throw new TypeError(e.cause.code); })"),
        "rejected: TypeError: closed");
    EXPECT_EQ(text("fetch(HTTPS + '/status/200').then(r => r.text())"), "status 200");
}

TEST_F(Net, HeadersWithLineBreaksAreRefusedBeforeSending)
{
    for (char const* headers : { "{ 'x-a': 'one\\r\\nX-Injected: two' }", "{ 'x-a': 'one\\ntwo' }",
             "{ 'x-a\\r\\nb': 'v' }", "[['x-a', 'a\\0b']]" }) {
        SCOPED_TRACE(headers);
        auto result = text(std::string("fetch(HTTP + '/echo', { headers: ") + headers + " })");
        EXPECT_EQ(result.rfind("rejected: TypeError: Invalid header", 0), 0u) << result;
    }
    EXPECT_EQ(text("(() => { const x = new XMLHttpRequest(); x.open('GET', HTTP + '/echo');"
                   "  try { x.setRequestHeader('x-a', 'b\\r\\nc'); return 'set'; } catch (e) { return e.name; } })()"),
        "SyntaxError");
}

TEST_F(Net, CookiesAreStoredSentAndKeptInAnOwnerOnlyFile)
{
    EXPECT_EQ(text("(async () => { await fetch(HTTP + '/cookie/set?session=s1&keep=k1');"
                   "  const sent = await (await fetch(HTTP + '/cookie/get')).text();"
                   "  const omitted = await (await fetch(HTTP + '/cookie/get', { credentials: 'omit' })).text();"
                   "  return sent + '|' + omitted; })()"),
        "session=s1; keep=k1|");
    auto file = net->home.path() / ".local/share/com.tovrel.Fernwick/Cookies";
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("keep=k1"), std::string::npos);
    EXPECT_EQ(content.find("session=s1"), std::string::npos);
}

// Runs this test executable again as another process, with the cookie jar of this test's home.
std::string runChild(char const* mode)
{
    auto command = std::string("FERNWICK_NET_CHILD=") + mode + " FERNWICK_NET_PRELUDE=\"" + net->servers.scriptPrelude()
        + "\" /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=NetChild.Cookies 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (auto n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << output;
    }
    auto marker = output.find("COOKIES[");
    return marker == std::string::npos ? output : output.substr(marker + 8, output.find(']', marker) - marker - 8);
}

TEST_F(Net, CookiesSurviveARestartOfTheExecutable)
{
    runChild("set");
    auto sent = runChild("get");
    EXPECT_NE(sent.find("lasting=v2"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("passing="), std::string::npos) << sent;
}

// The child's half of the test above (does nothing unless run by it).
TEST(NetChild, Cookies)
{
    char const* mode = std::getenv("FERNWICK_NET_CHILD");
    if (!mode)
        GTEST_SKIP() << "run by Net.CookiesSurviveARestartOfTheExecutable";
    test::ScriptHarness harness({});
    harness.run(std::getenv("FERNWICK_NET_PRELUDE"));
    if (std::string(mode) == "set") {
        auto result = harness.await("fetch(HTTP + '/cookie/set?keeplasting=v2&passing=x').then(r => r.status)");
        EXPECT_EQ(result.value, host::Value(200));
    } else {
        auto result = harness.await("fetch(HTTP + '/cookie/get').then(r => r.text())");
        std::printf("COOKIES[%s]\n", result.value.isString() ? result.value.asString().c_str() : "?");
    }
}

// A ReadableStream body goes out piece by piece (chunked) as the network takes it: a slow server
// holds the stream back instead of the whole stream being read into memory first.
TEST_F(Net, StreamedRequestBodiesGoOutAsTheNetworkTakesThem)
{
    EXPECT_EQ(text("(async () => {"
                   "  let left = 128, sum = 0;"
                   "  const body = new ReadableStream({ pull(c) {"
                   "    if (left-- === 0) return c.close();"
                   "    const piece = new Uint8Array(65536).map((_, i) => (i * 31 + left) & 255);"
                   "    for (const b of piece) sum += b; c.enqueue(piece); } });"
                   "  const got = await (await fetch(HTTP + '/sink-count', { method: 'POST', body, duplex: 'half' "
                   "})).text();"
                   "  return got === 8388608 + '|' + sum + '|chunked' ? 'same' : got + ' against ' + sum;"
                   "})()",
                  std::chrono::seconds(60)),
        "same");
    EXPECT_EQ(text("(async () => {"
                   "  const body = new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode('he')); "
                   "c.enqueue(new TextEncoder().encode('llo')); c.close(); } });"
                   "  const j = await (await fetch(HTTP + '/echo', { method: 'PUT', body, duplex: 'half', headers: { "
                   "'content-type': 'text/x-parts' } })).json();"
                   "  const h = new Map(j.headers);"
                   "  return [j.method, atob(j.body), h.get('content-type'), h.has('content-length')].join('|');"
                   "})()"),
        "PUT|hello|text/x-parts|false");
    // An endless stream into a server that reads slowly: what the stream gives stays near what
    // the connection holds, far from what an unbounded read would take in the time.
    EXPECT_EQ(
        text("(async () => {"
             "  let pulled = 0; const control = new AbortController();"
             "  const body = new ReadableStream({ pull(c) { pulled += 65536; c.enqueue(new Uint8Array(65536)); } "
             "});"
             "  const answer = fetch(HTTP + '/slow-sink', { method: 'POST', body, duplex: 'half', signal: "
             "control.signal }).then(() => 'answered', e => e.name);"
             "  await new Promise(r => setTimeout(r, 1500));"
             "  const held = pulled; control.abort();"
             "  return (held > 0 && held < 32 * 1048576 ? 'bounded' : held + ' bytes pulled') + '|' + await answer;"
             "})()"),
        "bounded|AbortError");
    // Such a body cannot be sent twice: a redirect that keeps it fails, one that drops it is followed.
    auto redirected = [this](int status) {
        return text("fetch(HTTP + '/redirect/" + std::to_string(status)
            + "?to=/echo', { method: 'POST', body: new ReadableStream({ start(c) { c.enqueue(new Uint8Array([1])); "
              "c.close(); } }), duplex: 'half' }).then(r => r.json()).then(j => j.method, e => e.constructor.name + "
              "': ' + e.message.split(' (')[0])");
    };
    EXPECT_EQ(redirected(307), "TypeError: fetch failed: a redirect would send a streamed body again");
    EXPECT_EQ(redirected(303), "GET");
}

struct PictureCase {
    char const* name;
    char const* path;
    char const* expected; // "picture", "not a picture" or the start of the error
};

TEST_F(Net, PictureDownloadsStopAtBytesThatAreNotAPictureOrPastTheBound)
{
    PictureCase const cases[] = {
        { "a picture", "/image/4x4", "picture" },
        { "a picture behind a redirect", "/redirect/302?to=/image/4x4", "picture" },
        { "10 MiB that is not a picture", "/bytes/10485760", "not a picture" },
        { "2 GiB that is not a picture", "/bytes/2147483648", "it is larger than 64 MiB" },
        { "text", "/status/200", "not a picture" },
        { "an error status with a large body", "/status/404", "HTTP 404 Not Found" },
        { "a declared length past the bound", "/fake-png/2147483648", "it is larger than 64 MiB" },
        { "an undeclared length past the bound", "/fake-png/2147483648?declare=0", "it is larger than 64 MiB" },
        { "just under the bound", "/fake-png/67108864?declare=0", "picture" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<host::net::Download::Result> promise;
        auto future = promise.get_future();
        host::net::Download download(
            QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(net->servers.http) + c.path)),
            [&](auto result) { promise.set_value(std::move(result)); });
        // Far less than reading 2 GiB would take.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto result = future.get();
        std::string got = !result.error.isEmpty() ? result.error.toStdString()
            : result.body.startsWith("\x89PNG")   ? "picture"
                                                  : "not a picture";
        EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << got;
        if (got == "not a picture") {
            EXPECT_LT(result.body.size(), 1 << 20);
        }
    }
}

struct BrokenBodyCase {
    char const* name;
    char const* path;
};

// A body whose framing or coding breaks is a network error, never a shorter body: fetch's read
// rejects with a TypeError and XMLHttpRequest fires error. Whole coded bodies decode exactly.
TEST_F(Net, MalformedTruncatedOrUndecodableBodiesFail)
{
    BrokenBodyCase const cases[] = {
        { "chunk size in letters", "/bad-chunk/letters" },
        { "negative chunk size", "/bad-chunk/negative" },
        { "chunk size past 64 bits", "/bad-chunk/overflow" },
        { "a good chunk, then garbage", "/bad-chunk/garbage-after" },
        { "chunked body cut short", "/bad-chunk/cut" },
        { "gzip cut in half", "/coded/gzip/cut" },
        { "gzip without its end", "/coded/gzip/end" },
        { "garbage as gzip", "/coded/gzip/garbage" },
        { "deflate cut in half", "/coded/deflate/cut" },
        { "brotli cut in half", "/coded/br/cut" },
        { "brotli without its end", "/coded/br/end" },
        { "garbage as brotli", "/coded/br/garbage" },
        { "zstd cut in half", "/coded/zstd/cut" },
        { "garbage as zstd", "/coded/zstd/garbage" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(std::string("fetch(HTTP + '") + c.path
                      + "').then(r => r.arrayBuffer()).then(b => 'resolved with ' + b.byteLength, e => "
                        "e.constructor.name + ' ' + e.message.startsWith('fetch failed: '))"),
            "TypeError true");
        EXPECT_EQ(text(std::string("new Promise(resolve => { const x = new XMLHttpRequest(); x.responseType = "
                                   "'arraybuffer';"
                                   "  x.onload = () => resolve('load ' + x.response.byteLength); x.onerror = () => "
                                   "resolve('error');"
                                   "  x.open('GET', HTTP + '")
                      + c.path + "'); x.send(); })"),
            "error");
    }
    for (char const* coding : { "gzip", "deflate", "br", "zstd" }) {
        SCOPED_TRACE(coding);
        EXPECT_EQ(text(std::string("fetch(HTTP + '/coded/") + coding
                      + "/whole').then(r => r.arrayBuffer()).then(b => { const v = new Uint8Array(b); return "
                        "v.length + '|' + v.every((x, i) => x === (i & 255)); })"),
            "8388608|true");
    }
}

// A header section is bounded (1,000 fields, 256 KiB), well past what servers send (101 fields
// and 16 KiB pass), and a response that takes its time over its headers, or sends far too many,
// holds up no other request.
TEST_F(Net, HeaderSectionsAreBoundedAndHoldUpNoOtherRequest)
{
    EXPECT_EQ(text("fetch(HTTP + '/headers/101/10').then(r => [...r.headers.keys()].filter(k => "
                   "k.startsWith('x-field-')).length)"),
        "101.000000");
    EXPECT_EQ(text("fetch(HTTP + '/headers/4/4000').then(r => r.headers.get('x-field-3').length + '|' + "
                   "r.headers.get('content-type'))"),
        "4000|text/plain");
    auto failure = [this](std::string const& path) {
        return text("fetch(HTTP + '" + path + "').then(() => 'resolved', e => e.constructor.name + ': ' + "
            + "e.message.split(' (')[0])");
    };
    EXPECT_EQ(failure("/headers/1001/1"), "TypeError: fetch failed: the response has more than 1000 header fields");
    EXPECT_EQ(failure("/headers/100000/1"), "TypeError: fetch failed: the response has more than 1000 header fields");
    EXPECT_EQ(failure("/headers/1000/10000"),
        "TypeError: fetch failed: the response's header section is larger than 256 KiB");
    EXPECT_EQ(text("(async () => {"
                   "  const slow = new AbortController();"
                   "  const pending = fetch(HTTP + '/slow-headers', { signal: slow.signal }).then(() => 'resolved', e "
                   "=> e.name);"
                   "  const huge = fetch(HTTP + '/headers/1000/10000').then(() => 'resolved', e => e.name);"
                   "  await new Promise(r => setTimeout(r, 200));"
                   "  const start = Date.now();"
                   "  const other = await (await fetch(HTTP.replace('127.0.0.1', 'localhost') + '/echo')).json();"
                   "  const took = Date.now() - start;"
                   "  slow.abort();"
                   "  return [other.method, took < 2000 ? 'soon' : took + ' ms', await huge, await pending].join('|');"
                   "})()"),
        "GET|soon|TypeError|AbortError");
}

TEST_F(Net, XMLHttpRequestEventsAndResponseTypes)
{
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest(); const log = [];"
                   "  x.onreadystatechange = () => { if (log[log.length - 1] !== 'rs' + x.readyState) log.push('rs' + "
                   "x.readyState); };"
                   "  for (const t of ['loadstart', 'load', 'loadend']) x.addEventListener(t, () => log.push(t));"
                   "  x.upload.onprogress = e => { if (!log.includes('up')) log.push('up'); };"
                   "  x.upload.onload = () => log.push('upload load');"
                   "  x.onloadend = () => resolve(log.join(',') + '|' + x.status + '|' + x.response.method + '|' + "
                   "x.getResponseHeader('Content-Type')"
                   "    + '|' + x.getAllResponseHeaders().split('\\r\\n')[0].split(':')[0]);"
                   "  x.open('POST', HTTP + '/echo'); x.responseType = 'json'; x.send(new Uint8Array(1 << 20)); })"),
        "rs1,loadstart,up,upload load,rs2,rs3,rs4,load,loadend|200|POST|application/json|content-length");
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest(); x.responseType = 'arraybuffer';"
                   "  x.onload = () => resolve(x.response.byteLength + '|' + new Uint8Array(x.response)[5]);"
                   "  x.open('GET', HTTP + '/bytes/3000'); x.send(); })"),
        "3000|5");
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest(); x.responseType = 'blob';"
                   "  x.onload = () => x.response.text().then(t => resolve(x.response.type + '|' + t));"
                   "  x.open('GET', HTTP + '/status/201'); x.send(); })"),
        "text/plain|status 201");
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest(); x.timeout = 100; const log = [];"
                   "  x.ontimeout = () => log.push('timeout'); x.onloadend = () => resolve(log.join(',') + '|' + "
                   "x.readyState + '|' + x.status);"
                   "  x.open('GET', HTTP + '/hang'); x.send(); })"),
        "timeout|4|0");
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest(); const log = [];"
                   "  x.onabort = () => log.push('abort'); x.onloadend = () => log.push('loadend');"
                   "  x.open('GET', HTTP + '/hang'); x.send(); setTimeout(() => { x.abort(); resolve(log.join(',') + "
                   "'|' + x.readyState); }, 20); })"),
        "abort,loadend|0");
    EXPECT_EQ(text("new Promise(resolve => { const x = new XMLHttpRequest();"
                   "  x.onerror = () => resolve('error|' + x.readyState + '|' + x.status);"
                   "  x.open('GET', 'http://127.0.0.1:"
                  + std::to_string(test::closedPort()) + "/'); x.send(); })"),
        "error|4|0");
}

TEST_F(Net, AxiosWorksOnXMLHttpRequest)
{
    std::ifstream bundle(NET_AXIOS_BUNDLE);
    std::string source((std::istreambuf_iterator<char>(bundle)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    m_harness.run(source);
    EXPECT_EQ(text("axiosRequests(HTTP)"),
        "200 GET /echo?q=a+b yes|POST application/json {\"hello\":\"world\"}|404 status 404|1000 255|upload true "
        "300000|ECONNABORTED");
}

TEST_F(Net, WebSocketEchoesTextAndBinary)
{
    EXPECT_EQ(text("new Promise(resolve => { const ws = new WebSocket(WS + '/echo', ['chat']); const got = [];"
                   "  ws.binaryType = 'arraybuffer';"
                   "  ws.onopen = () => { ws.send('héllo'); ws.send(new Uint8Array([1, 2, 255])); };"
                   "  ws.addEventListener('message', e => { got.push(typeof e.data === 'string' ? e.data : "
                   "Array.from(new Uint8Array(e.data)).join(','));"
                   "    if (got.length === 2) ws.close(1000, 'done'); });"
                   "  ws.onclose = e => resolve([ws.protocol, got.join('|'), e.code, e.reason, e.wasClean, "
                   "ws.readyState].join(' ')); })"),
        "chat héllo|1,2,255 1000 done true 3");
    EXPECT_EQ(text("new Promise(resolve => { const ws = new WebSocket(WSS + '/echo');"
                   "  ws.onopen = () => ws.send(new Uint8Array([9, 8]));"
                   "  ws.onmessage = async e => { resolve((e.data instanceof Blob) + '|' + Array.from(new "
                   "Uint8Array(await e.data.arrayBuffer())).join(',')); ws.close(); }; })"),
        "true|9,8");
}

TEST_F(Net, WebSocketCountsUtf8BytesAndGivesTheOrigin)
{
    // bufferedAmount grows by each message's UTF-8 size as it is sent; a lone surrogate is sent
    // as the three bytes of the replacement character. Each message event carries the origin.
    EXPECT_EQ(
        text(
            "new Promise(resolve => { const ws = new WebSocket(WS + '/echo'); const sizes = [];"
            "  ws.onopen = () => { for (const m of ['a', '\\u00e9', '\\u20ac', '\\ud83d\\ude00', '\\ud800', "
            "'x\\udc00y']) { const before = ws.bufferedAmount; ws.send(m); sizes.push(ws.bufferedAmount - before); } };"
            "  ws.onmessage = e => { ws.onmessage = null; ws.close(); resolve(sizes.join(',') + ' ' + "
            "(e.origin === new URL(WS).origin)); }; })"),
        "1,2,3,4,3,5 true");
    // A close reason may take 123 UTF-8 bytes and no more.
    EXPECT_EQ(text("(() => { const ws = new WebSocket(WS + '/echo'); const tries = ['\\u20ac'.repeat(41), "
                   "'\\u20ac'.repeat(41) + 'a'].map(r => { try { ws.close(1000, r); return 'ok'; } "
                   "catch (e) { return e.name; } }); return tries.join(','); })()"),
        "ok,SyntaxError");
}

TEST_F(Net, WebSocketCloseCodesAndDroppedConnections)
{
    EXPECT_EQ(text("new Promise(resolve => { const ws = new WebSocket(WS + '/close?code=4001&reason=bye');"
                   "  ws.onclose = e => resolve([e.code, e.reason, e.wasClean].join('|')); })"),
        "4001|bye|true");
    EXPECT_EQ(text("new Promise(resolve => { const ws = new WebSocket(WS + '/drop'); const log = [];"
                   "  ws.onerror = () => log.push('error');"
                   "  ws.onclose = e => resolve(log.join(',') + '|' + [e.code, e.wasClean].join('|')); })"),
        "error|1006|false");
    EXPECT_EQ(
        text("new Promise(resolve => { const ws = new WebSocket('ws://127.0.0.1:" + std::to_string(test::closedPort())
            + "/');"
              "  ws.onerror = () => {}; ws.onclose = e => resolve([e.code, e.wasClean, ws.readyState].join('|')); })"),
        "1006|false|3");
    // A server that breaks the rules fails the connection: error, then an unclean close at once.
    // The servers hold their connections for 10 s, so an answer within 8 s comes at once; the
    // endless message takes as long as 100 MiB takes to arrive (several seconds in the sanitizer
    // build on a busy machine) and its server never stops.
    struct HostileCase {
        char const* path;
        char const* expected; // the events, then the close's code and cleanness
        std::chrono::seconds within = std::chrono::seconds(8);
    };
    HostileCase const hostile[] = {
        { "bad-utf8", "message:fine,error|1006|false" },
        { "bad-close", "error|1006|false" },
        { "endless", "error|1006|false", std::chrono::seconds(60) },
        { "404", "error|1006|false" },
    };
    for (auto const& c : hostile) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(text(std::string("new Promise(resolve => { const ws = new WebSocket(HTTP.replace('http', 'ws') + "
                                   "'/ws-hostile/")
                          + c.path
                          + "'); const log = [];"
                            "  ws.onmessage = e => log.push('message:' + e.data); ws.onerror = () => log.push('error');"
                            "  ws.onclose = e => resolve(log.join(',') + '|' + [e.code, e.wasClean].join('|')); })",
                      c.within),
            c.expected);
    }
    EXPECT_EQ(text("(() => { try { new WebSocket(WS).close(1001); } catch (e) { return e.name; } })()"),
        "InvalidAccessError");
    EXPECT_EQ(text("(() => { try { new WebSocket('ftp://x/'); } catch (e) { return e.name; } })()"), "SyntaxError");
}

}
