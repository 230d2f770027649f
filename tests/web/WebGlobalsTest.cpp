// The web platform's globals, run by the real runtime: each test evaluates a script and compares
// what it computes with the standard's answers.

#include "support/ScriptHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace fernwick;
using host::Value;

namespace {

// Runs `source` (statements that leave a list of mismatch descriptions in `problems`) and
// expects the list to be empty.
void expectNoProblems(test::ScriptHarness& harness, std::string const& source)
{
    auto result = harness.await("(async function () { var problems = [];\n" + source + "\nreturn problems; })()");
    ASSERT_TRUE(result.settled);
    ASSERT_FALSE(result.rejected) << result.error.find("message")->string().value_or("");
    auto const* problems = result.value.array();
    ASSERT_NE(problems, nullptr);
    std::string listed;
    for (auto const& problem : *problems)
        listed += problem.string().value_or("(not a text)") + "\n";
    EXPECT_TRUE(problems->empty()) << listed;
}

}

// Input, base (null for none), and the href the parser gives, or null where it must fail.
TEST(WebGlobals, UrlParsingFollowsTheStandard)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    var cases = [
        ["http://example.com/a/b/../c/./d", null, "http://example.com/a/c/d"],
        ["HTTP://EXAMPLE.COM:80/", null, "http://example.com/"],
        ["https://example.com:443/x", null, "https://example.com/x"],
        ["http://example.com:8080", null, "http://example.com:8080/"],
        ["http://user:pa ss@example.com/", null, "http://user:pa%20ss@example.com/"],
        ["http://@example.com/", null, "http://example.com/"],
        ["http://example.com/ä?ö#ü", null, "http://example.com/%C3%A4?%C3%B6#%C3%BC"],
        ["http://example.com/a%2fb%zz", null, "http://example.com/a%2fb%zz"],
        ["http://example.com/?q=a b&x=\"y\"", null, "http://example.com/?q=a%20b&x=%22y%22"],
        ["http://example.com/#frag ment`", null, "http://example.com/#frag%20ment%60"],
        ["http://münchen.de/", null, "http://xn--mnchen-3ya.de/"],
        ["http://xn--mnchen-3ya.de/", null, "http://xn--mnchen-3ya.de/"],
        ["http://faß.ExAmPlE/", null, "http://xn--fa-hia.example/"],
        ["http://ＥＸＡＭＰＬＥ．ｃｏｍ/", null, "http://example.com/"],
        ["http://xn--/", null, null],
        ["http://a..b/", null, "http://a..b/"],
        ["http://exa mple.com/", null, null],
        ["http://exa%41mple.com/", null, "http://exaample.com/"],
        ["http://%zz/", null, null],
        ["http://[::1]/", null, "http://[::1]/"],
        ["http://[0:0:0:0:0:0:0:1]:8080/", null, "http://[::1]:8080/"],
        ["http://[2001:db8::0:1]/", null, "http://[2001:db8::1]/"],
        ["http://[::ffff:192.168.0.1]/", null, "http://[::ffff:c0a8:1]/"],
        ["http://[1:2:3:4:5:6:7:8:9]/", null, null],
        ["http://[::1/", null, null],
        ["http://[1::2::3]/", null, null],
        ["http://192.168.0.257/", null, null],
        ["http://0x7f.1/", null, "http://127.0.0.1/"],
        ["http://0177.0.0.1/", null, "http://127.0.0.1/"],
        ["http://4294967295/", null, "http://255.255.255.255/"],
        ["http://4294967296/", null, null],
        ["http://1.2.3.4.5/", null, null],
        ["http://1.2.3.09/", null, null],
        ["http://127.1/", null, "http://127.0.0.1/"],
        ["http://foo.09/", null, null],
        ["file:///home/ada/doc.txt", null, "file:///home/ada/doc.txt"],
        ["file:/etc/hosts", null, "file:///etc/hosts"],
        ["file://localhost/etc/hosts", null, "file:///etc/hosts"],
        ["file://server/share/x", null, "file://server/share/x"],
        ["file:///C:/Windows/../x", null, "file:///C:/x"],
        ["file:c:\\foo\\bar", null, "file:///c:/foo/bar"],
        ["../c", "file:///a/b/x", "file:///a/c"],
        ["..", "file:///C:/", "file:///C:/"],
        ["g", "http://a/b/c/d;p?q", "http://a/b/c/g"],
        ["./g", "http://a/b/c/d;p?q", "http://a/b/c/g"],
        ["g/", "http://a/b/c/d;p?q", "http://a/b/c/g/"],
        ["/g", "http://a/b/c/d;p?q", "http://a/g"],
        ["//g", "http://a/b/c/d;p?q", "http://g/"],
        ["?y", "http://a/b/c/d;p?q", "http://a/b/c/d;p?y"],
        ["#s", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q#s"],
        ["g?y#s", "http://a/b/c/d;p?q", "http://a/b/c/g?y#s"],
        ["", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q"],
        ["../../../g", "http://a/b/c/d;p?q", "http://a/g"],
        ["g;x=1/../y", "http://a/b/c/d;p?q", "http://a/b/c/y"],
        ["http:g", "http://a/b/c/d;p?q", "http://a/b/c/g"],
        ["\\\\x\\y", "http://a/b", "http://x/y"],
        ["  http://example.com/  ", null, "http://example.com/"],
        ["http://exa\tmple.com/\n", null, "http://example.com/"],
        ["a", null, null],
        ["a", "mailto:x@y", null],
        ["mailto:Ada@Example.com", null, "mailto:Ada@Example.com"],
        ["javascript:alert(1)", null, "javascript:alert(1)"],
        ["data:text/plain,hello world", null, "data:text/plain,hello world"],
        ["blob:https://a.b/uuid", null, "blob:https://a.b/uuid"],
        ["non-spec://host/a/../b", null, "non-spec://host/b"],
        ["non-spec:/a/../b", null, "non-spec:/b"],
        ["ws://example.com:80/chat", null, "ws://example.com/chat"],
        ["wss://example.com:443", null, "wss://example.com/"],
        ["ftp://example.com:21/x", null, "ftp://example.com/x"],
        ["http://example.com:65536/", null, null],
        ["http://example.com:-1/", null, null],
        ["http:", null, null],
        ["http://", null, null],
        ["https://ex%41mple.com/%7e", null, "https://example.com/%7e"],
        ["http://a/b?%e2%82%ac&€", null, "http://a/b?%e2%82%ac&%E2%82%AC"],
        ["http://example.com/😀", null, "http://example.com/%F0%9F%98%80"],
        ["http://xn--53h.example/", null, "http://xn--53h.example/"],

    ];
    cases.forEach(function (c) {
        var got;
        try { got = new URL(c[0], c[1] === null ? undefined : c[1]).href; } catch (e) { got = e instanceof TypeError ? null : 'threw ' + e; }
        if (got !== c[2]) problems.push(JSON.stringify(c) + ' gave ' + JSON.stringify(got));
        if (URL.canParse(c[0], c[1] === null ? undefined : c[1]) !== (c[2] !== null)) problems.push('canParse ' + JSON.stringify(c));
    });
)JS");
}

TEST(WebGlobals, UrlPartsSettersAndSearchParams)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (got !== expected) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    var u = new URL('https://user:pw@Example.COM:8443/p/a/t/h?query=1&x=%20#hash');
    check('parts', [u.protocol, u.username, u.password, u.host, u.hostname, u.port, u.pathname, u.search, u.hash, u.origin].join('|'),
        'https:|user|pw|example.com:8443|example.com|8443|/p/a/t/h|?query=1&x=%20|#hash|https://example.com:8443');
    u.port = '443'; check('default port dropped', u.host, 'example.com');
    u.pathname = 'a b/ü'; check('pathname set', u.pathname, '/a%20b/%C3%BC');
    u.searchParams.append('q', 'a&b=c d'); check('searchParams.append', u.search, '?query=1&x=+&q=a%26b%3Dc+d');
    u.hash = ''; check('hash cleared', u.href, 'https://user:pw@example.com/a%20b/%C3%BC?query=1&x=+&q=a%26b%3Dc+d');
    u.protocol = 'ftp'; check('special to special', u.protocol, 'ftp:');
    u.protocol = 'foo'; check('special to non-special refused', u.protocol, 'ftp:');
    var p = new URLSearchParams('?b=2&a=1&b=1&c=%E2%82%AC+x');
    check('get', p.get('c'), '€ x');
    check('getAll', p.getAll('b').join(), '2,1');
    p.sort(); check('sort is stable', p.toString(), 'a=1&b=2&b=1&c=%E2%82%AC+x');
    p.delete('b'); check('delete', p.toString(), 'a=1&c=%E2%82%AC+x');
    check('from record', new URLSearchParams({ x: '1', 'y z': '~*' }).toString(), 'x=1&y+z=%7E*');
    check('from pairs', new URLSearchParams([['a', '1'], ['a', '2']]).toString(), 'a=1&a=2');
    check('size', new URLSearchParams('a=1&b=2&a=3').size, 3);
    check('has with value', new URLSearchParams('a=1&a=2').has('a', '2'), true);
    check('toJSON', JSON.stringify(new URL('http://a/b')), '"http://a/b"');
    check('not a TypeError-free parse', (function () { try { new URL('nope'); return 'parsed'; } catch (e) { return e.name; } })(), 'TypeError');
    check('URL.parse', URL.parse('nope'), null);
    check('globals replaceable', (function () { var saved = URL; URL = 1; var ok = URL === 1; URL = saved; return ok; })(), true);
)JS");
}

TEST(WebGlobals, TextEncoderAndDecoder)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function decode(label, options, bytes) {
        try { return new TextDecoder(label, options).decode(new Uint8Array(bytes)); } catch (e) { return e.name; }
    }
    // label, options, bytes, expected text (or the error's name)
    var cases = [
        ['utf-8', {}, [0x68, 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80], 'hé€😀'],
        ['utf-8', {}, [0xff, 0x41], '\ufffdA'],
        ['utf-8', { fatal: true }, [0xff, 0x41], 'TypeError'],
        ['utf-8', {}, [0xc0, 0x80], '\ufffd\ufffd'],
        ['utf-8', {}, [0xed, 0xa0, 0x80], '\ufffd\ufffd\ufffd'],
        ['utf-8', { fatal: true }, [0xed, 0xa0, 0x80], 'TypeError'],
        ['utf-8', {}, [0xe2, 0x82], '\ufffd'],
        ['utf-8', {}, [0xe2, 0x82, 0x41], '\ufffdA'],
        ['utf-8', {}, [0xf4, 0x90, 0x80, 0x80], '\ufffd\ufffd\ufffd\ufffd'],
        ['utf-8', {}, [0xf0, 0x9f, 0x98], '\ufffd'],
        ['utf-8', {}, [0x80, 0xbf], '\ufffd\ufffd'],
        ['utf-8', {}, [0xef, 0xbb, 0xbf, 0x41], 'A'],
        ['utf-8', {}, [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], '\ufeff'],
        ['utf-8', { ignoreBOM: true }, [0xef, 0xbb, 0xbf, 0x41], '\ufeffA'],
        ['utf-8', {}, [0x00, 0x7f], '\u0000\u007f'],
        ['utf-8', {}, [], ''],
        ['utf-16le', {}, [0x41, 0x00, 0x3d, 0xd8, 0x00, 0xde], 'A😀'],
        ['utf-16le', {}, [0xff, 0xfe, 0x41, 0x00], 'A'],
        ['utf-16le', {}, [0x00, 0xd8, 0x41, 0x00], '\ufffdA'],
        ['utf-16le', { fatal: true }, [0x00, 0xd8], 'TypeError'],
        ['utf-16le', {}, [0x41, 0x00, 0x42], 'A\ufffd'],
        ['utf-16be', {}, [0x00, 0x41, 0xd8, 0x3d, 0xde, 0x00], 'A😀'],
        ['latin1', {}, [0x41, 0x80, 0xe9, 0xff], 'A€éÿ'],
        ['iso-8859-2', {}, [0xa1, 0xb3], 'Ął'],
        ['shift_jis', {}, [0x82, 0xa0], 'あ'],
        ['bogus', {}, [], 'RangeError'],
        ['replacement', {}, [], 'RangeError'],
    ];
    cases.forEach(function (c) { check('decode ' + JSON.stringify(c.slice(0, 3)), decode(c[0], c[1], c[2]), c[3]); });
    // Labels name encodings as the standard's table does, case and surrounding blanks ignored.
    [['UTF8', 'utf-8'], [' unicode-1-1-utf-8\n', 'utf-8'], ['latin1', 'windows-1252'], ['ascii', 'windows-1252'],
     ['utf-16', 'utf-16le'], ['UTF-16BE', 'utf-16be'], ['x-sjis', 'shift_jis']].forEach(function (l) {
        check('label ' + l[0], new TextDecoder(l[0]).encoding, l[1]);
    });
    // Streaming: every split of the bytes gives the same text; an unfinished sequence at the end
    // is an error only when the last call says the stream is done.
    var bytes = new TextEncoder().encode('\ufeff€😀x');
    for (var cut = 0; cut <= bytes.length; cut++) {
        var d = new TextDecoder('utf-8', { fatal: true });
        check('split at ' + cut, d.decode(bytes.subarray(0, cut), { stream: true }) + d.decode(bytes.subarray(cut)), '€😀x');
    }
    var oneByOne = new TextDecoder();
    var text = '';
    for (var i = 0; i < bytes.length; i++) text += oneByOne.decode(bytes.subarray(i, i + 1), { stream: true });
    check('byte by byte', text + oneByOne.decode(), '€😀x');
    var unfinished = new TextDecoder('utf-8', { fatal: true });
    unfinished.decode(new Uint8Array([0xe2, 0x82]), { stream: true });
    check('unfinished at the end (fatal)', (function () { try { return unfinished.decode(); } catch (e) { return e.name; } })(), 'TypeError');
    var lenient = new TextDecoder();
    lenient.decode(new Uint8Array([0xe2, 0x82]), { stream: true });
    check('unfinished at the end', lenient.decode(), '\ufffd');
    check('decoder reusable after the end', lenient.decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x41])), 'A');
    var utf16 = new TextDecoder('utf-16le');
    check('utf-16 split in a pair', utf16.decode(new Uint8Array([0x3d, 0xd8, 0x00]), { stream: true }) + utf16.decode(new Uint8Array([0xde])), '😀');
    check('decode of a DataView and an ArrayBuffer', new TextDecoder().decode(new DataView(new Uint8Array([0x61, 0x62]).buffer)) + new TextDecoder().decode(new Uint8Array([0x63]).buffer), 'abc');
    check('decode of a view into a larger buffer', new TextDecoder().decode(new Uint8Array([0x61, 0x62, 0x63, 0x64]).subarray(1, 3)), 'bc');
    // Encoding: lone surrogates become U+FFFD.
    var encoder = new TextEncoder();
    check('encoding', encoder.encoding, 'utf-8');
    check('encode', Array.from(encoder.encode('a\ud800b\udc00😀')), [0x61, 0xef, 0xbf, 0xbd, 0x62, 0xef, 0xbf, 0xbd, 0xf0, 0x9f, 0x98, 0x80]);
    check('encode nothing', encoder.encode().length, 0);
    check('encode a non-string', Array.from(encoder.encode(12)), [0x31, 0x32]);
    check('encode returns a Uint8Array', Object.prototype.toString.call(encoder.encode('x')), '[object Uint8Array]');
    var target = new Uint8Array(5);
    check('encodeInto stops before a character that does not fit', encoder.encodeInto('hé😀', target), { read: 2, written: 3 });
    check('encodeInto wrote', Array.from(target), [0x68, 0xc3, 0xa9, 0, 0]);
    check('encodeInto a subarray', encoder.encodeInto('€', new Uint8Array(8).subarray(2, 5)), { read: 1, written: 3 });
    check('encodeInto counts a pair as two read', encoder.encodeInto('😀a', new Uint8Array(8)), { read: 3, written: 5 });
    // Malformed input gives the same text whatever the pieces it arrives in.
    var messy = new Uint8Array([0xe2, 0x82, 0x41, 0xf0, 0x9f, 0x98, 0xff, 0xed, 0xa0, 0x80, 0xc3, 0xa9, 0xf4, 0x90, 0xe0, 0x80, 0xc3]);
    var whole = new TextDecoder().decode(messy);
    check('malformed input in one piece', whole, '\ufffdA\ufffd\ufffd\ufffd\ufffd\ufffdé\ufffd\ufffd\ufffd\ufffd\ufffd');
    for (var a = 0; a <= messy.length; a++) {
        for (var b = a; b <= messy.length; b++) {
            var pieces = new TextDecoder();
            var joined = pieces.decode(messy.subarray(0, a), { stream: true }) + pieces.decode(messy.subarray(a, b), { stream: true }) + pieces.decode(messy.subarray(b));
            if (joined !== whole) { check('malformed input cut at ' + a + ' and ' + b, joined, whole); break; }
        }
    }
)JS");
}

TEST(WebGlobals, AtobAndBtoa)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function run(f, input) { try { return f(input); } catch (e) { return e.name + (e instanceof DOMException ? ' ' + e.code : ''); } }
    // input, what atob gives (or the error)
    [
        ['', ''], ['YQ==', 'a'], ['YQ', 'a'], ['YWI=', 'ab'], ['YWI', 'ab'], ['YWJj', 'abc'],
        [' Y W\tJ\nj\r\f', 'abc'], ['YQ==\n', 'a'], ['/+/+', '\xff\xef\xfe'],
        ['YQ=', 'InvalidCharacterError 5'], ['Y', 'InvalidCharacterError 5'], ['YQ===', 'InvalidCharacterError 5'],
        ['=YQ', 'InvalidCharacterError 5'], ['Y=Q=', 'InvalidCharacterError 5'], ['YQ-_', 'InvalidCharacterError 5'],
        ['YQ\u00a0', 'InvalidCharacterError 5'], ['YR==', 'a'], ['AAAA', '\x00\x00\x00'], [undefined, 'InvalidCharacterError 5'],
        [null, '\x9e\xe9e'], [12, '\xd7'],
    ].forEach(function (c) { check('atob ' + JSON.stringify(c[0]), run(atob, c[0]), c[1]); });
    [
        ['', ''], ['a', 'YQ=='], ['ab', 'YWI='], ['abc', 'YWJj'], ['\x00\xff\x80', 'AP+A'], ['é', '6Q=='],
        ['€', 'InvalidCharacterError 5'], ['\ud83d', 'InvalidCharacterError 5'], [undefined, 'dW5kZWZpbmVk'], [null, 'bnVsbA=='],
    ].forEach(function (c) { check('btoa ' + JSON.stringify(c[0]), run(btoa, c[0]), c[1]); });
    check('atob without an argument', run(function () { return atob(); }), 'TypeError');
    check('btoa without an argument', run(function () { return btoa(); }), 'TypeError');
    var all = ''; for (var i = 0; i < 256; i++) all += String.fromCharCode(i);
    check('every byte round trips', atob(btoa(all)), all);
    var long = all.repeat(1000) + 'xy';
    check('long text round trips', atob(btoa(long)) === long, true);
)JS");
}

TEST(WebGlobals, EventsAndAbortSignals)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    var target = new EventTarget();
    var log = [];
    function first(e) { log.push('first ' + e.type + ' ' + (e.target === target) + ' ' + (e.currentTarget === target) + ' ' + e.eventPhase); }
    target.addEventListener('ping', first);
    target.addEventListener('ping', first); // the same listener once only
    target.addEventListener('ping', { handleEvent: function (e) { log.push('object'); } });
    target.addEventListener('ping', function () { log.push('once'); }, { once: true });
    target.addEventListener('ping', function () { throw new Error('a listener failed'); });
    target.addEventListener('ping', function (e) { log.push('after the failure'); e.preventDefault(); });
    check('dispatch result of a cancelable event', target.dispatchEvent(new Event('ping', { cancelable: true })), false);
    check('dispatch result of another', target.dispatchEvent(new Event('ping')), true);
    check('listeners ran in order', log, ['first ping true true 2', 'object', 'once', 'after the failure', 'first ping true true 2', 'object', 'after the failure']);
    var stopped = [];
    var t2 = new EventTarget();
    t2.addEventListener('x', function (e) { stopped.push(1); e.stopImmediatePropagation(); });
    t2.addEventListener('x', function () { stopped.push(2); });
    t2.dispatchEvent(new Event('x'));
    check('stopImmediatePropagation', stopped, [1]);
    var passive = new Event('p', { cancelable: true });
    t2.addEventListener('p', function (e) { e.preventDefault(); }, { passive: true });
    t2.dispatchEvent(passive);
    check('passive listeners cannot cancel', passive.defaultPrevented, false);
    var removed = [];
    var t3 = new EventTarget();
    function later() { removed.push('later'); }
    t3.addEventListener('r', function () { removed.push('remover'); t3.removeEventListener('r', later); });
    t3.addEventListener('r', later);
    t3.dispatchEvent(new Event('r'));
    check('a listener removed during dispatch does not run', removed, ['remover']);
    var custom = new CustomEvent('c', { detail: { n: 1 } });
    check('CustomEvent', [custom.type, custom.detail.n, custom instanceof Event, custom.bubbles, custom.isTrusted], ['c', 1, true, false, false]);
    check('dispatching twice at once', (function () {
        var t = new EventTarget(); var e = new Event('again'); var inner;
        t.addEventListener('again', function () { try { t.dispatchEvent(e); } catch (x) { inner = x.name; } });
        t.dispatchEvent(e); return inner; })(), 'InvalidStateError');
    check('subclassing EventTarget', (function () { class Emitter extends EventTarget {} var m = new Emitter(); var n = 0; m.addEventListener('z', function () { n++; }); m.dispatchEvent(new Event('z')); return n; })(), 1);

    // AbortController, AbortSignal and listeners removed by a signal.
    var controller = new AbortController();
    var signalLog = [];
    controller.signal.onabort = function (e) { signalLog.push('onabort ' + e.type); };
    controller.signal.addEventListener('abort', function () { signalLog.push('listener ' + controller.signal.aborted); });
    var t4 = new EventTarget();
    t4.addEventListener('y', function () { signalLog.push('y'); }, { signal: controller.signal });
    t4.dispatchEvent(new Event('y'));
    controller.abort();
    controller.abort('again');
    t4.dispatchEvent(new Event('y'));
    check('abort', signalLog, ['y', 'onabort abort', 'listener true']);
    check('default reason', [controller.signal.reason.name, controller.signal.reason.code, controller.signal.reason instanceof DOMException, controller.signal.reason instanceof Error], ['AbortError', 20, true, true]);
    check('throwIfAborted', (function () { try { controller.signal.throwIfAborted(); return 'no'; } catch (e) { return e.name; } })(), 'AbortError');
    var withReason = new AbortController(); withReason.abort('why');
    check('given reason', withReason.signal.reason, 'why');
    check('AbortSignal.abort', [AbortSignal.abort().aborted, AbortSignal.abort(7).reason], [true, 7]);
    check('no public constructor', (function () { try { new AbortSignal(); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');
    var a = new AbortController(), b = new AbortController();
    var any = AbortSignal.any([a.signal, b.signal]);
    var anyOfAny = AbortSignal.any([any]);
    var anyLog = [];
    any.addEventListener('abort', function () { anyLog.push('any ' + any.reason); });
    anyOfAny.addEventListener('abort', function () { anyLog.push('anyOfAny ' + anyOfAny.reason); });
    b.abort('b first'); a.abort('a later');
    check('AbortSignal.any', anyLog, ['any b first', 'anyOfAny b first']);
    check('AbortSignal.any of an aborted signal', AbortSignal.any([AbortSignal.abort('done')]).reason, 'done');
    var timed = AbortSignal.timeout(10);
    var timedOut = await new Promise(function (resolve) { timed.addEventListener('abort', function () { resolve(timed.reason); }); });
    check('AbortSignal.timeout', [timedOut.name, timedOut.code, timed.aborted], ['TimeoutError', 23, true]);
    check('DOMException', (function () { var e = new DOMException('m', 'NotFoundError'); return [e.name, e.message, e.code, String(e), DOMException.NOT_FOUND_ERR, Object.prototype.toString.call(e)]; })(),
        ['NotFoundError', 'm', 8, 'NotFoundError: m', 8, '[object DOMException]']);
)JS");
}

TEST(WebGlobals, BlobFileFormDataAndStreams)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    var source = new Uint8Array([1, 2, 3, 4]);
    var blob = new Blob(['ab', source.subarray(1, 3), new Blob(['é']), source.buffer], { type: 'Text/Plain;charset=UTF-8' });
    source[1] = 99; // the blob took a copy
    check('size and type', [blob.size, blob.type], [10, 'text/plain;charset=utf-8']);
    check('bytes', Array.from(new Uint8Array(await blob.arrayBuffer())), [97, 98, 2, 3, 0xc3, 0xa9, 1, 2, 3, 4]);
    check('text', await new Blob(['h', 'é', 'llo']).text(), 'héllo');
    check('slice', await blob.slice(1, -5).text(), 'b\u0002\u0003\ufffd');
    check('slice with negative start and a type', [blob.slice(-2).size, blob.slice(-2, undefined, 'A/B').type, blob.slice(5, 2).size], [2, 'a/b', 0]);
    check('invalid type is dropped', new Blob([], { type: 'a\u00e9' }).type, '');
    check('native endings', await new Blob(['a\r\nb\rc'], { endings: 'native' }).text(), 'a\nb\nc');
    check('not a sequence', (function () { try { new Blob('abc'); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');
    var big = new Uint8Array(200000); for (var i = 0; i < big.length; i++) big[i] = i & 255;
    var reader = new Blob([big, 'tail']).stream().getReader();
    var received = 0, pieces = 0, sum = 0;
    for (;;) { var step = await reader.read(); if (step.done) break; pieces++; received += step.value.byteLength; sum = (sum + step.value[step.value.length - 1]) & 0xffff; }
    check('stream delivers every byte in pieces', [received, pieces > 1], [200004, true]);
    var file = new File(['x'], 'a.txt', { type: 'text/plain', lastModified: 42 });
    check('File', [file.name, file.lastModified, file.size, file instanceof Blob, Object.prototype.toString.call(file)], ['a.txt', 42, 1, true, '[object File]']);
    check('a Blob is no File', new Blob([]) instanceof File, false);
    check('File needs a name', (function () { try { new File(['x']); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');

    var form = new FormData();
    form.append('a', '1');
    form.append('a', 2);
    form.append('f', new Blob(['x'], { type: 'text/plain' }));
    form.append('g', file, 'renamed.txt');
    form.set('b', 'only');
    check('entries', Array.from(form).map(function (e) { return [e[0], typeof e[1] === 'string' ? e[1] : e[1].name + ':' + e[1].type]; }),
        [['a', '1'], ['a', '2'], ['f', 'blob:text/plain'], ['g', 'renamed.txt:text/plain'], ['b', 'only']]);
    check('getAll and get', [form.getAll('a'), form.get('missing'), form.has('f'), form.get('f') instanceof File], [['1', '2'], null, true, true]);
    form.set('a', 'replaced');
    form.delete('f');
    check('set and delete', Array.from(form.keys()), ['a', 'g', 'b']);
    check('a string value with a file name', (function () { try { form.append('x', 'y', 'z'); return 'added'; } catch (e) { return e.name; } })(), 'TypeError');

    var chunks = [];
    var upper = new TransformStream({ transform: function (chunk, controller) { controller.enqueue(chunk.toUpperCase()); } });
    var readable = new ReadableStream({ start: function (c) { c.enqueue('a'); c.enqueue('b'); c.close(); } });
    await readable.pipeThrough(upper).pipeTo(new WritableStream({ write: function (chunk) { chunks.push(chunk); } }));
    check('pipeThrough and pipeTo', chunks, ['A', 'B']);
    var textStream = new Blob(['h\u00e9llo']).stream().pipeThrough(new TextDecoderStream());
    var decoded = ''; for await (var part of textStream) decoded += part;
    check('TextDecoderStream and async iteration', decoded, 'h\u00e9llo');
    var tee = new ReadableStream({ start: function (c) { c.enqueue(1); c.close(); } }).tee();
    check('tee', [(await tee[0].getReader().read()).value, (await tee[1].getReader().read()).value], [1, 1]);
    var byob = new ReadableStream({ type: 'bytes', start: function (c) { c.enqueue(new Uint8Array([5, 6, 7])); c.close(); } }).getReader({ mode: 'byob' });
    var view = (await byob.read(new Uint8Array(2))).value;
    check('byob reader', Array.from(view), [5, 6]);
    check('queuing strategies', [new CountQueuingStrategy({ highWaterMark: 3 }).highWaterMark, new ByteLengthQueuingStrategy({ highWaterMark: 8 }).size(new Uint8Array(5))], [3, 5]);
)JS");
}

TEST(WebGlobals, StructuredClone)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(value, options) { try { structuredClone(value, options); return 'cloned'; } catch (e) { return e.name + ' ' + (e instanceof DOMException ? e.code : ''); } }
    var buffer = new Uint8Array([1, 2, 3, 4]).buffer;
    var original = {
        date: new Date(86400000), re: /a+b/gimsuy, map: new Map([[{ k: 1 }, 'object key'], ['s', new Set([1, 'two'])]]),
        bytes: new Uint8Array(buffer, 1, 2), words: new Uint16Array([65535]), view: new DataView(buffer, 2),
        floats: new Float64Array([0.5, -0]), big: new BigInt64Array([-5n]), buffer: buffer,
        boxed: [Object(1), Object('s'), Object(true), Object(2n)], error: new RangeError('out', { cause: 'why' }),
        nested: [[1, [2, [3]]], { a: { b: { c: null } } }], undef: undefined, nan: NaN, negZero: -0, bigint: 10n,
        sparse: [1, , 3], text: 'é\u0000€',
    };
    original.cycle = original;
    original.sameTwice = [original.map, original.map];
    var copy = structuredClone(original);
    check('a new object', copy !== original && copy.map !== original.map, true);
    check('cycles and shared references kept', [copy.cycle === copy, copy.sameTwice[0] === copy.sameTwice[1], copy.sameTwice[0] === copy.map], [true, true, true]);
    check('Date', [copy.date instanceof Date, copy.date.getTime()], [true, 86400000]);
    check('RegExp', [copy.re instanceof RegExp, copy.re.source, copy.re.flags], [true, 'a+b', 'gimsuy']);
    var entries = Array.from(copy.map);
    check('Map', [entries[0][0].k, entries[0][1], entries[1][1] instanceof Set, Array.from(entries[1][1])], [1, 'object key', true, [1, 'two']]);
    check('views share one copied buffer', [copy.bytes.buffer === copy.buffer, copy.view.buffer === copy.buffer, copy.buffer !== buffer,
        Array.from(copy.bytes), copy.bytes.byteOffset, copy.view.getUint8(0)], [true, true, true, [2, 3], 1, 3]);
    check('typed arrays', [copy.words[0], copy.floats[0], Object.is(copy.floats[1], -0), copy.big[0] === -5n], [65535, 0.5, true, true]);
    check('boxed primitives', copy.boxed.map(function (b) { return typeof b + ':' + String(b.valueOf()); }), ['object:1', 'object:s', 'object:true', 'object:2']);
    check('Error', [copy.error instanceof RangeError, copy.error.name, copy.error.message, copy.error.cause], [true, 'RangeError', 'out', 'why']);
    check('plain values', [copy.undef === undefined && 'undef' in copy, Number.isNaN(copy.nan), Object.is(copy.negZero, -0), copy.bigint === 10n, 1 in copy.sparse, copy.sparse.length, copy.text],
        [true, true, true, true, false, 3, 'é\u0000€']);
    check('nested', JSON.stringify(copy.nested), JSON.stringify(original.nested));
    var instance = new (class Point { constructor() { this.x = 1; } get y() { return 2; } })();
    var flat = structuredClone(instance);
    check('class instances become plain objects', [Object.getPrototypeOf(flat) === Object.prototype, flat.x, flat.y], [true, 1, undefined]);
    check('__proto__ stays a property', Object.getPrototypeOf(structuredClone(JSON.parse('{"__proto__": {"polluted": 1}}'))) === Object.prototype, true);
    var blob = new Blob(['blob text'], { type: 'text/plain' });
    var file = new File(['file text'], 'f.txt', { lastModified: 7 });
    var clonedFiles = structuredClone([blob, file, new DOMException('gone', 'NotFoundError')]);
    check('Blob, File and DOMException', [clonedFiles[0] instanceof Blob, clonedFiles[0].type, await clonedFiles[0].text(), clonedFiles[1] instanceof File,
        clonedFiles[1].name, clonedFiles[1].lastModified, await clonedFiles[1].text(), clonedFiles[2].name, clonedFiles[2].message],
        [true, 'text/plain', 'blob text', true, 'f.txt', 7, 'file text', 'NotFoundError', 'gone']);
    // What cannot be cloned.
    [['a function', function () {}], ['a method inside', { f: function () {} }], ['a symbol', Symbol('s')], ['a WeakMap', new WeakMap()],
     ['a promise', Promise.resolve()], ['an event target', new EventTarget()], ['a stream', new ReadableStream()]].forEach(function (c) {
        check(c[0], failure(c[1]), 'DataCloneError 25');
    });
    check('without arguments', (function () { try { structuredClone(); return 'cloned'; } catch (e) { return e.name; } })(), 'TypeError');
    // Transfer moves a buffer: the clone has its bytes, the original is detached.
    var moving = new Uint8Array([9, 8, 7]);
    var moved = structuredClone({ data: moving }, { transfer: [moving.buffer] });
    check('transfer', [Array.from(moved.data), moving.byteLength, moving.buffer.detached], [[9, 8, 7], 0, true]);
    check('transfer of a non-buffer', failure({}, { transfer: [{}] }), 'DataCloneError 25');
)JS");
}

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value)
        : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}

TEST(WebGlobals, CryptoClocksSchedulingAndNavigator)
{
    ScopedEnvironment language("LC_ALL", "de_AT.UTF-8");
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'ran'; } catch (e) { return e.name + (e instanceof DOMException ? ' ' + e.code : ''); } }
    // crypto
    var kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array, BigInt64Array, BigUint64Array];
    kinds.forEach(function (Kind) {
        var a = new Kind(64);
        check('getRandomValues answers its argument: ' + Kind.name, crypto.getRandomValues(a) === a, true);
    });
    var big = new Uint8Array(65536);
    crypto.getRandomValues(big);
    var counts = new Array(256).fill(0);
    for (var i = 0; i < big.length; i++) counts[big[i]]++;
    check('every byte value turns up in 64 KB', counts.every(function (c) { return c > 100 && c < 420; }), true);
    var window = new Uint8Array(32);
    var part = window.subarray(8, 16);
    crypto.getRandomValues(part);
    check('only the view is filled', Array.from(window.subarray(0, 8)).concat(Array.from(window.subarray(16))).every(function (b) { return b === 0; }), true);
    check('too much at once', failure(function () { crypto.getRandomValues(new Uint8Array(65537)); }), 'QuotaExceededError 22');
    check('floats refused', failure(function () { crypto.getRandomValues(new Float32Array(4)); }), 'TypeMismatchError 17');
    check('a plain array refused', failure(function () { crypto.getRandomValues([1, 2]); }), 'TypeMismatchError 17');
    var uuids = new Set();
    for (var u = 0; u < 1000; u++) uuids.add(crypto.randomUUID());
    check('randomUUID is version 4 and unique', Array.from(uuids).every(function (id) { return /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(id); }) && uuids.size === 1000, true);
    // performance
    var t0 = performance.now();
    await new Promise(function (resolve) { setTimeout(resolve, 30); });
    var t1 = performance.now();
    check('performance.now moves on with the clock', t1 - t0 >= 29 && t1 - t0 < 5000, true);
    check('timeOrigin plus now is the wall clock', Math.abs(performance.timeOrigin + performance.now() - Date.now()) < 50, true);
    check('sub-millisecond resolution', (function () { for (var k = 0; k < 1000; k++) if (performance.now() % 1 !== 0) return true; return false; })(), true);
    // setImmediate
    var order = [];
    setImmediate(function (a, b) { order.push('immediate ' + a + b); setImmediate(function () { order.push('nested'); }); }, 'x', 'y');
    var cancelled = setImmediate(function () { order.push('cancelled'); });
    setImmediate(function () { order.push('second'); clearImmediate(third); });
    var third = setImmediate(function () { order.push('third, cleared by the second'); });
    clearImmediate(cancelled);
    Promise.resolve().then(function () { order.push('microtask'); });
    order.push('sync');
    await new Promise(function (resolve) { setTimeout(resolve, 50); });
    check('setImmediate', order, ['sync', 'microtask', 'immediate xy', 'second', 'nested']);
    // requestAnimationFrame: one time for all callbacks of a frame, on a grid of frame periods.
    var frames = [];
    var cancelledFrame = requestAnimationFrame(function () { frames.push('cancelled'); });
    cancelAnimationFrame(cancelledFrame);
    var stamps = await new Promise(function (resolve) {
        var seen = [];
        requestAnimationFrame(function (t) { seen.push(t); });
        requestAnimationFrame(function loop(t) {
            seen.push(t);
            if (seen.length < 6) requestAnimationFrame(loop); else resolve(seen);
        });
    });
    check('callbacks of one frame share its time', stamps[0] === stamps[1], true);
    var period = 1000 / __fernwickNative.frameRate();
    check('frames on the grid', stamps.every(function (t) { var k = t / period; return Math.abs(k - Math.round(k)) < 0.01; }), true);
    check('frames in order, whole periods apart', stamps.slice(2).every(function (t, i) { var d = (t - stamps[i + 1]) / period; return d >= 0.99 && Math.abs(d - Math.round(d)) < 0.01; }), true);
    check('a cancelled frame callback never runs', frames, []);
    check('frame time is on the performance clock', Math.abs(stamps[stamps.length - 1] - performance.now()) < 1000, true);
    check('a callback is needed', failure(function () { requestAnimationFrame(1); }), 'TypeError');
    // navigator
    check('userAgent', /^Fernwick\/\d+(\.\d+)* \(Linux\)$/.test(navigator.userAgent), true);
    check('language', [navigator.language, navigator.languages], ['de-AT', ['de-AT']]);
    check('onLine is a boolean', typeof navigator.onLine, 'boolean');
)JS");
}

// Headers' init is converted as Web IDL says (a sequence of pairs or a record, the record's keys
// read in order and Symbols refused), and its iterators are Web IDL's: they inherit from
// %IteratorPrototype% and read the list as it is at each step.
TEST(WebGlobals, HeadersConversionAndLiveIteration)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'ran'; } catch (e) { return e.name; } }
    [
        ['null', null], ['a number', 1], ['a Symbol key', { a: 'b', [Symbol('k')]: 'v' }], ['a pair of one', [['a']]],
        ['a pair that is a string', ['ab']], ['a name past Latin-1', { '\uFFFF': 'd' }], ['a value past Latin-1', { a: '\u0100' }],
        ['a Symbol value', [['a', Symbol('v')]]], ['an iterator method that is not a function', { [Symbol.iterator]: 1 }],
    ].forEach(function (c) { check('new Headers(' + c[0] + ')', failure(function () { new Headers(c[1]); }), 'TypeError'); });
    check('undefined is no headers', Array.from(new Headers(undefined)), []);
    var hidden = { a: 'b' };
    Object.defineProperty(hidden, Symbol.toStringTag, { value: 'x', enumerable: false });
    Object.defineProperty(hidden, 'c', { value: 'd', enumerable: false });
    check('non-enumerable keys, Symbols too, are skipped', Array.from(new Headers(hidden)), [['a', 'b']]);
    var log = [];
    var traced = new Proxy({ a: 'b', c: 'd' }, {
        ownKeys: function (t) { log.push('ownKeys'); return Reflect.ownKeys(t); },
        getOwnPropertyDescriptor: function (t, k) { log.push('describe ' + String(k)); return Reflect.getOwnPropertyDescriptor(t, k); },
        get: function (t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); },
    });
    new Headers(traced);
    check('a record is read key by key', log, ['get Symbol(Symbol.iterator)', 'ownKeys', 'describe a', 'get a', 'describe c', 'get c']);
    var custom = new Headers();
    custom[Symbol.iterator] = function* () { yield ['test', 'value']; };
    check('a Headers with its own iterator is read through it', new Headers(custom).get('test'), 'value');

    var IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));
    [['Headers', new Headers({ a: '1' })], ['FormData', (function () { var f = new FormData(); f.append('a', '1'); return f; })()]].forEach(function (c) {
        ['keys', 'values', 'entries'].forEach(function (method) {
            var it = c[1][method]();
            var prototype = Object.getPrototypeOf(it);
            var next = Object.getOwnPropertyDescriptor(prototype, 'next');
            check(c[0] + '.' + method + ' iterator', [Object.getPrototypeOf(prototype) === IteratorPrototype, Object.prototype.toString.call(it),
                !!next && next.writable && next.enumerable && next.configurable, Object.getOwnPropertyNames(it).length],
                [true, '[object ' + c[0] + ' Iterator]', true, 0]);
        });
        check(c[0] + ' @@iterator is entries', c[1][Symbol.iterator] === c[1].entries, true);
        check(c[0] + ' iterator next on another object', failure(function () { c[1].keys().next.call({}); }), 'TypeError');
    });

    // [what is done when the iteration reaches "baz", the names seen]
    [
        [function (h) { h.delete('foo'); }, ['bar', 'baz', 'quux']],
        [function (h) { h.delete('bar'); }, ['bar', 'baz', 'quux']],
        [function (h) { h.append('x-yz', '4'); }, ['bar', 'baz', 'foo', 'quux', 'x-yz']],
        [function (h) { h.append('abc', '-1'); }, ['bar', 'baz', 'baz', 'foo', 'quux']],
        [function (h) { h.set('Foo', '5'); }, ['bar', 'baz', 'foo', 'quux']],
    ].forEach(function (c) {
        var headers = new Headers({ foo: '2', baz: '1', BAR: '0', quux: '3' });
        var seen = [];
        for (var entry of headers) { seen.push(entry[0]); if (entry[0] === 'baz') c[0](headers); }
        check('for-of with ' + c[0], seen, c[1]);
        headers = new Headers({ foo: '2', baz: '1', BAR: '0', quux: '3' });
        seen = [];
        headers.forEach(function (value, name) { seen.push(name); if (name === 'baz') c[0](headers); });
        check('forEach with ' + c[0], seen, c[1]);
    });
    var cookies = new Headers([['Set-Cookie', 'a=1'], ['x', '1'], ['set-cookie', 'b=2'], ['X', '2']]);
    check('sorted, combined, Set-Cookie kept apart', Array.from(cookies), [['set-cookie', 'a=1'], ['set-cookie', 'b=2'], ['x', '1, 2']]);
    var done = new Headers({ a: '1' }).keys();
    check('an iterator past its end', [done.next().value, done.next().done, done.next().done], ['a', true, true]);
)JS");
}

// A body is used once its stream is disturbed (read from, cancelled or piped) and unusable while
// locked; a null body is never used; the body's stream is a byte stream, the script's own
// stream when the body was made from one.
TEST(WebGlobals, BodiesAreDisturbedAndLockedThroughTheirStreams)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'ran'; } catch (e) { return e.name; } }
    function settled(promise) { return promise.then(function (v) { return v; }, function (e) { return e.name; }); }
    function streamOf(text) { return new ReadableStream({ start: function (c) { c.enqueue(new TextEncoder().encode(text)); c.close(); } }); }

    var empty = new Response(null, { headers: { 'content-type': 'application/x-www-form-urlencoded' } });
    check('a null body read every way stays unused', [await empty.text(), (await empty.arrayBuffer()).byteLength, (await empty.blob()).size,
        Array.from(await empty.formData()).length, empty.bodyUsed, empty.body], ['', 0, 0, 0, false, null]);
    var none = new Request('http://127.0.0.1/');
    await none.blob();
    check('a request without a body can be cloned after a read', [none.bodyUsed, failure(function () { none.clone(); })], [false, 'ran']);
    [['string', ''], ['Blob', new Blob([])], ['ArrayBuffer', new ArrayBuffer(0)], ['FormData', new FormData()], ['URLSearchParams', new URLSearchParams('')]].forEach(function (c) {
        var response = new Response(c[1]);
        check('an empty ' + c[0] + ' body before a read', response.bodyUsed, false);
        response.text();
        check('an empty ' + c[0] + ' body after a read', response.bodyUsed, true);
    });

    // [how the body is made, what is done to its stream, bodyUsed then, what text() gives then]
    var makers = [['a string', function () { return new Response('abc'); }], ['a stream', function () { return new Response(streamOf('abc')); }]];
    var actions = [
        ['nothing', function () {}, false, 'abc'],
        ['a reader taken', function (s) { s.getReader(); }, false, 'TypeError'],
        ['a read', function (s) { s.getReader().read(); }, true, 'TypeError'],
        ['a cancel', function (s) { s.cancel(); }, true, 'TypeError'],
        ['a cancel through a reader', function (s) { s.getReader().cancel(); }, true, 'TypeError'],
        ['pipeTo', function (s) { s.pipeTo(new WritableStream({}, { highWaterMark: 0 })); }, true, 'TypeError'],
        ['pipeThrough', function (s) { s.pipeThrough({ writable: new WritableStream({}, { highWaterMark: 0 }), readable: new ReadableStream() }); }, true, 'TypeError'],
        ['a reader released unread', function (s) { s.getReader().releaseLock(); }, false, 'abc'],
    ];
    for (var m of makers) {
        for (var a of actions) {
            var response = m[1]();
            a[1](response.body);
            check('a body of ' + m[0] + ' after ' + a[0], [response.bodyUsed, await settled(response.text())], [a[2], a[3]]);
        }
        var read = m[1]();
        read.text();
        check('a reader of a body of ' + m[0] + ' read as text', failure(function () { read.body.getReader(); }), 'TypeError');
        var cloned = m[1]();
        var before = cloned.body;
        var copy = cloned.clone();
        check('a clone of a body of ' + m[0], [cloned.body !== before, await cloned.text(), await copy.text()], [true, 'abc', 'abc']);
    }
    var stream = new ReadableStream();
    var fromStream = new Response(stream);
    check('the body is the given stream', fromStream.body === stream, true);
    stream.getReader().read();
    check('a read of the given stream uses the body', fromStream.bodyUsed, true);
    [['read', function (s) { s.getReader().read(); }], ['cancelled', function (s) { s.cancel(); }], ['locked', function (s) { s.getReader(); }]].forEach(function (c) {
        var given = new ReadableStream({ start: function (controller) { controller.close(); } });
        c[1](given);
        check('a body from a stream already ' + c[0], [failure(function () { new Response(given); }), failure(function () { new Request('http://127.0.0.1/', { method: 'POST', body: given, duplex: 'half' }); })], ['TypeError', 'TypeError']);
    });

    var byob = new Response('abcdef').body.getReader({ mode: 'byob' });
    var first = await byob.read(new Uint8Array(4));
    var second = await byob.read(new Uint8Array(4));
    var end = await byob.read(new Uint8Array(4));
    check('a BYOB reader of a body', [new TextDecoder().decode(first.value), new TextDecoder().decode(second.value), end.done, end.value.byteLength], ['abcd', 'ef', true, 0]);
    var request = new Request('http://127.0.0.1/', { method: 'POST', body: new Uint8Array([1, 2, 3]) });
    check('a request body is a byte stream too', Array.from((await request.body.getReader({ mode: 'byob' }).read(new Uint8Array(8))).value), [1, 2, 3]);

    var input = new Request('http://127.0.0.1/', { method: 'POST', body: 'moved' });
    var inputBody = input.body;
    check('a request that fails to be made from another leaves it unused',
        [failure(function () { new Request(input, { method: 'GET' }); }), failure(function () { new Request(input, { method: 'CONNECT' }); }), input.bodyUsed],
        ['TypeError', 'TypeError', false]);
    var next = new Request(input);
    check('a request made from another takes its body', [input.bodyUsed, input.body === inputBody, next.body !== inputBody, await next.text()], [true, true, true, 'moved']);
    check('a used request', [failure(function () { input.clone(); }), failure(function () { new Request(input); }), await settled(input.blob())], ['TypeError', 'TypeError', 'TypeError']);
    check('a used request given a new body', await new Request(input, { body: 'new' }).text(), 'new');
)JS");
}

// The streams' own behaviours: a BYOB read of Blob#stream after the last bytes ends the stream,
// ReadableStream.from takes any iterable (a string too), tee() and pipeTo() work whatever a
// script has made of Promise.prototype.then, and async iterators inherit from
// %AsyncIteratorPrototype%.
TEST(WebGlobals, StreamsFollowTheStandard)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function within(promise, ms) { return Promise.race([promise, new Promise(function (resolve) { setTimeout(function () { resolve('still pending'); }, ms); })]); }
    // Patched before the first stream is made (the streams load then) and again after.
    var then = Promise.prototype.then;
    var patchedCalls = 0;
    function patch() { Promise.prototype.then = function () { patchedCalls++; throw new Error('the patched then'); }; }
    for (var round of ['before the first stream', 'after']) {
        patch();
        var outcome;
        try {
            var branches = new ReadableStream().tee();
            var controller;
            var piped = new ReadableStream({ start: function (c) { controller = c; } });
            piped.pipeTo(new WritableStream());
            controller.close();
            outcome = [branches.length, typeof branches[0].getReader];
        } catch (e) {
            outcome = String(e);
        }
        Promise.prototype.then = then;
        check('tee and pipeTo with a patched then, ' + round, [outcome, patchedCalls], [[2, 'function'], 0]);
    }

    // [the blob's size, the reader's view size]
    for (var c of [[5, 16], [0, 16], [70000, 65536]]) {
        var reader = new Blob([new Uint8Array(c[0]).fill(7)]).stream().getReader({ mode: 'byob' });
        var total = 0;
        var last;
        for (var reads = 0; reads < 5; reads++) {
            last = await within(reader.read(new Uint8Array(c[1])), 2000);
            if (last === 'still pending' || last.done) break;
            total += last.value.byteLength;
        }
        check('BYOB reads of a Blob of ' + c[0] + ' bytes', [total, last === 'still pending' ? last : last.done], [c[0], true]);
    }

    // [what ReadableStream.from is given, the chunks]
    var fromCases = [
        ['a string', 'a\uD83D\uDE00b', ['a', '\uD83D\uDE00', 'b']],
        ['an array', [1, 2], [1, 2]],
        ['a generator', (function* () { yield 'x'; })(), ['x']],
        ['an async generator', (async function* () { yield 'y'; })(), ['y']],
    ];
    for (var f of fromCases) {
        var chunks = [];
        for await (var chunk of ReadableStream.from(f[1])) chunks.push(chunk);
        check('ReadableStream.from(' + f[0] + ')', chunks, f[2]);
    }
    check('ReadableStream.from(a number)', (function () { try { ReadableStream.from(1); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');

    var AsyncIteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf(async function* () {}).prototype);
    var iterator = new ReadableStream().values();
    var prototype = Object.getPrototypeOf(iterator);
    check('the async iterator prototype', [Object.getPrototypeOf(prototype) === AsyncIteratorPrototype, Object.getOwnPropertyNames(prototype).sort(),
        iterator[Symbol.asyncIterator]() === iterator, typeof iterator.throw], [true, ['next', 'return'], true, 'undefined']);
)JS");
}

// RequestInit's members are checked as the Fetch standard says.
TEST(WebGlobals, RequestInitIsChecked)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function outcome(init) { try { return new Request('http://127.0.0.1/', init).referrerPolicy; } catch (e) { return e.name; } }
    // [the init, the referrerPolicy of the request made, or the error]
    [
        [{ referrerPolicy: 'BAD' }, 'TypeError'],
        [{ referrerPolicy: '' }, ''],
        [{ referrerPolicy: 'strict-origin-when-cross-origin' }, 'strict-origin-when-cross-origin'],
        [{ window: 'http://test.url' }, 'TypeError'],
        [{ window: {} }, 'TypeError'],
        [{ window: null }, ''],
        [{ window: undefined }, ''],
        [{ mode: 'no-cors', method: 'PUT' }, 'TypeError'],
        [{ mode: 'no-cors', method: 'DELETE' }, 'TypeError'],
        [{ mode: 'no-cors', method: 'post' }, ''],
        [{ mode: 'no-cors', method: 'HEAD' }, ''],
        [{ mode: 'cors', method: 'PUT' }, ''],
        [{ mode: 'BAD' }, 'TypeError'],
        [{ credentials: 'BAD' }, 'TypeError'],
        [{ cache: 'BAD' }, 'TypeError'],
        [{ redirect: 'BAD' }, 'TypeError'],
    ].forEach(function (c) {
        var got = outcome(c[0]);
        if (got !== c[1]) problems.push(JSON.stringify(c[0]) + ' gave ' + JSON.stringify(got));
    });
    var noCors = new Request('http://127.0.0.1/', { mode: 'no-cors' });
    if (outcome.call(null, undefined) !== '' || (function () { try { new Request(noCors, { method: 'PUT' }); return 'made'; } catch (e) { return e.name; } })() !== 'TypeError')
        problems.push('a no-cors request given a method that is not simple');
)JS");
}

// Resizable buffers stay resizable through a clone or a transfer, views that follow their
// buffer's length still do, and a view past the end of its shrunk buffer cannot be cloned.
TEST(WebGlobals, StructuredCloneOfResizableBuffersAndTheirViews)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'cloned'; } catch (e) { return e.name + (e instanceof DOMException ? ' ' + e.code : ''); } }
    for (var transfer of [false, true]) {
        var how = transfer ? 'transferred' : 'cloned';
        var buffer = new ArrayBuffer(16, { maxByteLength: 1024 });
        new Uint8Array(buffer)[3] = 7;
        var copy = structuredClone(buffer, { transfer: transfer ? [buffer] : [] });
        check('a resizable buffer ' + how, [copy.resizable, copy.maxByteLength, copy.byteLength, new Uint8Array(copy)[3], buffer.byteLength],
            [true, 1024, 16, 7, transfer ? 0 : 16]);
        // [the view, its length in bytes once the copy's buffer has grown to 32 bytes, once it has
        // shrunk to 8]. The original buffer has room to grow, or is at its largest (then its bytes
        // must survive the look at the view).
        for (var maximum of [1024, 16]) {
            [
                ['Uint8Array following the length', function (b) { return new Uint8Array(b); }, 32, 8],
                ['Float64Array from 8 following the length', function (b) { return new Float64Array(b, 8); }, 24, 0],
                ['DataView following the length', function (b) { return new DataView(b); }, 32, 8],
                ['Uint8Array of a fixed length', function (b) { return new Uint8Array(b, 0, 8); }, 8, 8],
                ['Uint16Array of a fixed length to the end', function (b) { return new Uint16Array(b, 8, 4); }, 8, 0],
                ['DataView of a fixed length', function (b) { return new DataView(b, 4, 4); }, 4, 4],
            ].forEach(function (c) {
                var source = new ArrayBuffer(16, { maxByteLength: maximum });
                new Uint8Array(source).fill(9);
                var cloned = structuredClone(c[1](source), { transfer: transfer ? [source] : [] });
                var kept = transfer || (source.byteLength === 16 && new Uint8Array(source).every(function (b) { return b === 9; }));
                if (!cloned.buffer.resizable) return problems.push(c[0] + ' ' + how + ': the buffer is not resizable');
                cloned.buffer.resize(maximum === 1024 ? 32 : 8);
                check(c[0] + ' ' + how + ', at most ' + maximum + ' bytes', [cloned.byteLength, kept], [maximum === 1024 ? c[2] : c[3], true]);
            });
        }
        var shrunk = new ArrayBuffer(16, { maxByteLength: 1024 });
        var typed = new Uint8Array(shrunk, 8);
        var data = new DataView(shrunk, 8);
        shrunk.resize(0);
        check('a typed array past its buffer ' + how, failure(function () { structuredClone(typed, { transfer: transfer ? [shrunk] : [] }); }), 'DataCloneError 25');
        check('a DataView past its buffer ' + how, failure(function () { structuredClone(data, { transfer: transfer ? [shrunk] : [] }); }), 'DataCloneError 25');
        check('the buffer of a failed transfer stays', shrunk.detached, false);
    }
)JS");
}

// MessageChannel: what one port posts arrives at the other once it has started; ports can be
// transferred, and a transferred port is detached.
TEST(WebGlobals, MessageChannelsAndTransferredPorts)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'ran'; } catch (e) { return e.name + (e instanceof DOMException ? ' ' + e.code : ''); } }
    function nextMessage(port) { return new Promise(function (resolve) { port.addEventListener('message', resolve, { once: true }); port.start(); }); }
    function turns(n) { return new Promise(function (resolve) { setTimeout(resolve, n); }); }

    var channel = new MessageChannel();
    var seen = [];
    channel.port2.addEventListener('message', function (event) { seen.push(event.data); });
    var sent = { list: [1, 'two'], when: new Date(0) };
    channel.port1.postMessage(sent);
    channel.port1.postMessage('second');
    await turns(20);
    seen.push('started');
    channel.port2.start();
    await turns(20);
    check('messages wait for start(), then arrive in order as clones', [seen.length, seen[0], seen[1].list, seen[1] !== sent, seen[1].when instanceof Date, seen[2]],
        [3, 'started', [1, 'two'], true, true, 'second']);

    var pair = new MessageChannel();
    var arrived = new Promise(function (resolve) { pair.port1.onmessage = resolve; });
    var moved = structuredClone(pair.port2, { transfer: [pair.port2] });
    moved.postMessage('through the moved port');
    var event = await arrived;
    check('a transferred port', [event.data, moved instanceof MessagePort, Object.prototype.toString.call(event)], ['through the moved port', true, '[object MessageEvent]']);
    check('a port cannot be transferred twice', failure(function () { structuredClone(pair.port2, { transfer: [pair.port2] }); }), 'DataCloneError 25');
    check('a port is not cloned', failure(function () { structuredClone(pair.port1); }), 'DataCloneError 25');
    check('a port cannot go through itself', failure(function () { pair.port1.postMessage(1, [pair.port1]); }), 'DataCloneError 25');
    check('a Blob is not transferable', failure(function () { var b = new Blob(); structuredClone(b, { transfer: [b] }); }), 'DataCloneError 25');

    var outer = new MessageChannel();
    var inner = new MessageChannel();
    var received = nextMessage(outer.port2);
    outer.port1.postMessage({ port: inner.port1 }, { transfer: [inner.port1] });
    var carried = await received;
    check('a port carried in a message', [carried.ports.length, carried.ports[0] === carried.data.port, Object.isFrozen(carried.ports)], [1, true, true]);
    var back = nextMessage(inner.port2);
    carried.data.port.postMessage('back');
    check('the carried port is entangled', (await back).data, 'back');

    var closed = new MessageChannel();
    var lost = [];
    closed.port2.onmessage = function (e) { lost.push(e.data); };
    closed.port1.close();
    closed.port1.postMessage('after close');
    await turns(20);
    check('a closed port sends nothing', lost, []);
    check('MessagePort has no constructor', failure(function () { new MessagePort(); }), 'TypeError');
    check('MessageEvent', [new MessageEvent('message', { data: 1, lastEventId: 'x' }).lastEventId, new MessageEvent('message').data], ['x', null]);
)JS");
}

// The rest: timer delays wrap as 32-bit integers, user info after an astral character keeps its
// characters, formData() keeps a leading BOM of a urlencoded body, records reach DOMException's
// attributes, and addEventListener checks its options before it ignores a null callback.
TEST(WebGlobals, TimersUrlsFormsAndListenerOptions)
{
    test::ScriptHarness harness({});
    expectNoProblems(harness, R"JS(
    function check(what, got, expected) { if (JSON.stringify(got) !== JSON.stringify(expected)) problems.push(what + ': ' + JSON.stringify(got) + ' instead of ' + JSON.stringify(expected)); }
    function failure(f) { try { f(); return 'ran'; } catch (e) { return e.name; } }
    // [the delay, as the script gives it]: each wraps to 0 (or less) or a few milliseconds.
    var delays = [2 ** 32, 2 ** 32 + 5, 2 ** 31, -(2 ** 32) + 1, 2 ** 33, -1, NaN, Infinity, '4294967296'];
    var fired = await Promise.all(delays.map(function (delay) {
        return Promise.race([
            new Promise(function (resolve) { setTimeout(function () { resolve('fired'); }, delay); }),
            new Promise(function (resolve) { setTimeout(function () { resolve('not yet'); }, 2000); }),
        ]);
    }));
    check('delays wrap to 32 bits', fired, delays.map(function () { return 'fired'; }));

    // [the URL, its href]
    [
        ['http://\uD83D\uDE00x@host/', 'http://%F0%9F%98%80x@host/'],
        ['http://a\uD83D\uDE00b:c\uD83D\uDE00d@host/', 'http://a%F0%9F%98%80b:c%F0%9F%98%80d@host/'],
        ['http://\uD83D\uDE00\uD83D\uDE00@host/', 'http://%F0%9F%98%80%F0%9F%98%80@host/'],
        ['http://u:\uD83D\uDE00@host/\uD83D\uDE00x', 'http://u:%F0%9F%98%80@host/%F0%9F%98%80x'],
    ].forEach(function (c) { check(c[0], new URL(c[0]).href, c[1]); });
    var u = new URL('http://host/');
    u.username = '\uD83D\uDE00y';
    check('username setter', u.href, 'http://%F0%9F%98%80y@host/');

    // [the urlencoded body's bytes, the entries formData() gives]
    var forms = [
        [[0xEF, 0xBB, 0xBF, 0x61, 0x3D, 0x62], [['\uFEFFa', 'b']]],
        [[0x3F, 0x61, 0x3D, 0x62], [['?a', 'b']]],
        [[0x61, 0x3D, 0x62, 0x26, 0x63], [['a', 'b'], ['c', '']]],
    ];
    for (var f of forms) {
        var form = await new Response(new Uint8Array(f[0]), { headers: { 'content-type': 'application/x-www-form-urlencoded' } }).formData();
        check('formData of ' + JSON.stringify(f[0]), Array.from(form), f[1]);
    }

    check('URLSearchParams from DOMException.prototype', failure(function () { new URLSearchParams(DOMException.prototype); }), 'TypeError');
    check('URLSearchParams from DOMException', new URLSearchParams(DOMException).toString().split('&').slice(0, 2), ['INDEX_SIZE_ERR=1', 'DOMSTRING_SIZE_ERR=2']);
    var target = new EventTarget();
    // [the callback, the options, what addEventListener does]
    [
        [null, { signal: null }, 'TypeError'],
        [null, { signal: 'nope' }, 'TypeError'],
        [function () {}, { signal: null }, 'TypeError'],
        [null, { signal: undefined }, 'ran'],
        [null, { signal: new AbortController().signal }, 'ran'],
        [null, undefined, 'ran'],
        [1, undefined, 'TypeError'],
    ].forEach(function (c) {
        check('addEventListener(' + String(c[0]) + ', ' + JSON.stringify(c[1]) + ')', failure(function () { target.addEventListener('x', c[0], c[1]); }), c[2]);
    });
)JS");
}
