// The script's way to the network: native functions under __fernwickNative that js/web/net/
// builds fetch, XMLHttpRequest and WebSocket on. Every exchange runs on the network thread; its
// events come back to one script function, netHandler(id, kind, ...values), in batches.
//
//   netSetHandler(fn)
//   netFetch(id, method, url, [name, value, ...], bodyBuffer|null, bodyOffset, bodyLength, flags)
//       flags: 1 = no cookies, 2 = report upload progress, 4 = the body comes by netSendBody
//   netSendBody(id, buffer|null, offset, length)   the next piece of a streamed body; null ends it
//   netPull(id, bytes)     the script has read `bytes` more of the body
//   netAbort(id)           ends an exchange or a WebSocket without further events
//   netSocketOpen(id, url, [protocol, ...])
//   netSocketSend(id, text | buffer, offset, length)
//   netSocketClose(id, code, reason)
//
// Events: response(status, statusText, [name, value, ...], url), data(ArrayBuffer), end(),
// error(code, message), upload(sent, total), more() (a streamed body may send its next piece); for WebSockets
// open(protocol, extensions), text(string), binary(ArrayBuffer), written(bytes), failure(message), close(code, reason,
// clean).
//
// The exchanges run in the network plugin, loaded on the first fetch or WebSocket. When it
// cannot be loaded, every fetch fails with error("network", ...) and every WebSocket with
// failure(...) and close(1006), each saying why.

#include "host/HostExtension.h"
#include "host/JsConvert.h"
#include "web/net/NetPlugin.h"

#include <stdexcept>

namespace fernwick::host::net {

namespace {

    JSValueRef makeString(JSContextRef ctx, QString const& text)
    {
        js::String string(JSStringCreateWithCharacters(
            reinterpret_cast<JSChar const*>(text.utf16()), static_cast<size_t>(text.size())));
        return JSValueMakeString(ctx, string.get());
    }

    JSValueRef makeArrayBuffer(JSContextRef ctx, std::unique_ptr<QByteArray> bytes)
    {
        auto* owned = bytes.release();
        JSValueRef exception = nullptr;
        auto* buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
            ctx, owned->data(), static_cast<size_t>(owned->size()),
            [](void*, void* context) { std::unique_ptr<QByteArray> freed(static_cast<QByteArray*>(context)); }, owned,
            &exception);
        return buffer ? buffer : JSValueMakeUndefined(ctx);
    }

    JSValueRef toJs(JSContextRef ctx, EventArgument& argument)
    {
        return std::visit(
            [ctx](auto& value) -> JSValueRef {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, double>) {
                    return JSValueMakeNumber(ctx, value);
                } else if constexpr (std::is_same_v<T, bool>) {
                    return JSValueMakeBoolean(ctx, value);
                } else if constexpr (std::is_same_v<T, QString>) {
                    return makeString(ctx, value);
                } else if constexpr (std::is_same_v<T, QList<QByteArray>>) {
                    std::vector<JSValueRef> items;
                    items.reserve(static_cast<size_t>(value.size()));
                    for (auto const& item : value)
                        items.push_back(makeString(ctx, QString::fromLatin1(item)));
                    return JSObjectMakeArray(ctx, items.size(), items.data(), nullptr);
                } else {
                    return makeArrayBuffer(ctx, std::move(value));
                }
            },
            argument);
    }

    double numberAt(JSContextRef ctx, size_t argc, JSValueRef const* argv, size_t index)
    {
        return index < argc ? JSValueToNumber(ctx, argv[index], nullptr) : 0;
    }

    QByteArray latin1At(JSContextRef ctx, size_t argc, JSValueRef const* argv, size_t index)
    {
        if (index >= argc)
            return {};
        js::String string(JSValueToStringCopy(ctx, argv[index], nullptr));
        if (!string.get())
            return {};
        auto length = JSStringGetLength(string.get());
        auto const* characters = JSStringGetCharactersPtr(string.get());
        return QString(reinterpret_cast<QChar const*>(characters), static_cast<qsizetype>(length)).toLatin1();
    }

    QString textAt(JSContextRef ctx, size_t argc, JSValueRef const* argv, size_t index)
    {
        if (index >= argc)
            return {};
        js::String string(JSValueToStringCopy(ctx, argv[index], nullptr));
        if (!string.get())
            return {};
        return QString(reinterpret_cast<QChar const*>(JSStringGetCharactersPtr(string.get())),
            static_cast<qsizetype>(JSStringGetLength(string.get())));
    }

    QList<QByteArray> latin1ListAt(JSContextRef ctx, size_t argc, JSValueRef const* argv, size_t index)
    {
        QList<QByteArray> list;
        if (index >= argc || !JSValueIsArray(ctx, argv[index]))
            return list;
        auto* array = JSValueToObject(ctx, argv[index], nullptr);
        auto length = static_cast<unsigned>(JSValueToNumber(ctx, js::getProperty(ctx, array, "length"), nullptr));
        for (unsigned i = 0; i < length; ++i) {
            JSValueRef item = JSObjectGetPropertyAtIndex(ctx, array, i, nullptr);
            list.append(latin1At(ctx, 1, &item, 0));
        }
        return list;
    }

    // The bytes of an ArrayBuffer between offset and offset + length, copied: the network thread
    // sends them later, while the engine may have moved or freed the buffer.
    std::optional<QByteArray> bytesAt(JSContextRef ctx, size_t argc, JSValueRef const* argv, size_t index)
    {
        if (index >= argc || !JSValueIsObject(ctx, argv[index]))
            return std::nullopt;
        JSValueRef exception = nullptr;
        if (JSValueGetTypedArrayType(ctx, argv[index], &exception) != kJSTypedArrayTypeArrayBuffer)
            throw std::invalid_argument("The body must be an ArrayBuffer");
        auto* buffer = JSValueToObject(ctx, argv[index], nullptr);
        auto* bytes = static_cast<char const*>(JSObjectGetArrayBufferBytesPtr(ctx, buffer, nullptr));
        auto size = JSObjectGetArrayBufferByteLength(ctx, buffer, nullptr);
        auto offset = static_cast<size_t>(numberAt(ctx, argc, argv, index + 1));
        auto length = static_cast<size_t>(numberAt(ctx, argc, argv, index + 2));
        if (offset > size || length > size - offset)
            throw std::out_of_range("The body lies outside its buffer");
        return QByteArray(bytes + offset, static_cast<qsizetype>(length));
    }

    class NetExtension final : public HostExtension {
    public:
        void install(HostContext& host) override
        {
            m_context = host.context();
            m_host = &host;
            m_poster = host.poster();

            host.addFunction("netSetHandler", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_handler)
                    JSValueUnprotect(ctx, m_handler);
                m_handler = argc > 0 ? JSValueToObject(ctx, argv[0], nullptr) : nullptr;
                if (m_handler)
                    JSValueProtect(ctx, m_handler);
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netFetch", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                FetchRequest request;
                request.id = numberAt(ctx, argc, argv, 0);
                request.method = latin1At(ctx, argc, argv, 1);
                request.url = latin1At(ctx, argc, argv, 2);
                request.headers = latin1ListAt(ctx, argc, argv, 3);
                request.body = bytesAt(ctx, argc, argv, 4);
                auto flags = static_cast<int>(numberAt(ctx, argc, argv, 7));
                request.sendCookies = !(flags & 1);
                request.reportUpload = flags & 2;
                request.streamBody = flags & 4;
                if (auto* connection = connect())
                    connection->fetch(std::move(request));
                else
                    failLater(request.id, false);
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netPull", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_connection)
                    m_connection->pull(numberAt(ctx, argc, argv, 0), static_cast<qint64>(numberAt(ctx, argc, argv, 1)));
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netSendBody", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_connection)
                    m_connection->sendBody(numberAt(ctx, argc, argv, 0), bytesAt(ctx, argc, argv, 1));
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netAbort", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_connection)
                    m_connection->abort(numberAt(ctx, argc, argv, 0));
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netSocketOpen", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                auto id = numberAt(ctx, argc, argv, 0);
                if (auto* connection = connect())
                    connection->openSocket(id, latin1At(ctx, argc, argv, 1), latin1ListAt(ctx, argc, argv, 2));
                else
                    failLater(id, true);
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netSocketSend", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                auto id = numberAt(ctx, argc, argv, 0);
                if (!m_connection)
                    return JSValueMakeUndefined(ctx);
                if (argc > 1 && JSValueIsString(ctx, argv[1]))
                    m_connection->sendText(id, textAt(ctx, argc, argv, 1));
                else if (auto bytes = bytesAt(ctx, argc, argv, 1))
                    m_connection->sendBinary(id, std::move(*bytes));
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("netSocketClose", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_connection)
                    m_connection->closeSocket(numberAt(ctx, argc, argv, 0),
                        static_cast<int>(numberAt(ctx, argc, argv, 1)), textAt(ctx, argc, argv, 2));
                return JSValueMakeUndefined(ctx);
            });
        }

        void teardown() override
        {
            if (m_connection)
                m_connection->shutdown();
            if (m_handler)
                JSValueUnprotect(m_context, m_handler);
            m_handler = nullptr;
            *m_alive = false;
        }

    private:
        // The runtime's connection, made on the first exchange; null when the plugin cannot be
        // loaded (netPlugin() tries that once for the process).
        NetConnection* connect()
        {
            if (!m_connection) {
                if (auto* plugin = netPlugin())
                    m_connection = plugin->connect(
                        m_poster, [this](std::vector<NetEvent> events) { deliver(std::move(events)); });
            }
            return m_connection.get();
        }

        // Without the plugin, exchange `id` fails on a later turn as a failure on the network
        // would: an HTTP exchange with error("network", why), a WebSocket with failure(why) and
        // then its close.
        void failLater(double id, bool socket)
        {
            auto why = QString::fromStdString("the network is unavailable: " + netPluginFailure());
            auto events = std::make_shared<std::vector<NetEvent>>();
            auto add = [&](char const* kind, auto... arguments) {
                auto& event = events->emplace_back(NetEvent { id, kind, {} });
                (event.arguments.emplace_back(arguments), ...);
            };
            if (socket) {
                add("failure", why);
                add("close", 1006.0, QString(), false);
            } else {
                add("error", QStringLiteral("network"), why);
            }
            m_poster([this, alive = m_alive, events] {
                if (*alive)
                    deliver(std::move(*events));
            });
        }

        void deliver(std::vector<NetEvent> events)
        {
            if (!m_handler)
                return;
            auto* ctx = m_context;
            for (auto& event : events) {
                JSValueRef arguments[6];
                size_t count = 0;
                arguments[count++] = JSValueMakeNumber(ctx, event.id);
                js::String kind(event.kind);
                arguments[count++] = JSValueMakeString(ctx, kind.get());
                for (auto& argument : event.arguments) {
                    if (count < std::size(arguments))
                        arguments[count++] = toJs(ctx, argument);
                }
                JSValueRef exception = nullptr;
                JSObjectCallAsFunction(ctx, m_handler, nullptr, count, arguments, &exception);
                if (exception)
                    m_host->logException(exception, "a network event");
            }
        }

        // The connection holds the network thread; its last tasks run there before the thread
        // stops (when this was the last runtime using it).
        std::shared_ptr<NetConnection> m_connection;
        JsPoster m_poster;
        std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
        JSGlobalContextRef m_context = nullptr;
        HostContext* m_host = nullptr;
        JSObjectRef m_handler = nullptr;
    };

}

}

using fernwick::host::net::NetExtension;
FERNWICK_REGISTER_HOST_EXTENSION(NetExtension)
