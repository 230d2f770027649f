#include "views/ViewsExtension.h"

#include "host/JsConvert.h"
#include "host/Json.h"
#include "host/Queues.h"
#include "platform/Log.h"
#include "views/Fonts.h"
#include "views/HostViews.h"

namespace fernwick::host {

namespace {

    class ViewsExtension final : public HostExtension {
    public:
        explicit ViewsExtension(std::weak_ptr<HostViews> views)
            : m_views(std::move(views))
        {
        }

        void install(HostContext& host) override
        {
            m_context = host.context();
            m_host = &host;
            host.addFunction("commitViews", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (argc >= 1)
                    commit(ctx, argv[0]);
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("viewsSetHandler", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (m_handler)
                    JSValueUnprotect(ctx, m_handler);
                m_handler = argc > 0 ? JSValueToObject(ctx, argv[0], nullptr) : nullptr;
                if (m_handler && !JSObjectIsFunction(ctx, m_handler))
                    m_handler = nullptr;
                if (m_handler)
                    JSValueProtect(ctx, m_handler);
                return JSValueMakeUndefined(ctx);
            });
            // registerFont(url, family): a font the bundle imports, registered on the main thread
            // before any batch that follows could use it (the main queue keeps its order).
            host.addFunction("registerFont", [](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                if (argc >= 2) {
                    auto url = QString::fromStdString(js::toUtf8(ctx, argv[0]));
                    auto family = QString::fromStdString(js::toUtf8(ctx, argv[1]));
                    MainQueue::async([url = std::move(url), family = std::move(family)] {
                        if (auto failure = views::registerFont(url, family))
                            platform::log(failure->toStdString());
                    });
                }
                return JSValueMakeUndefined(ctx);
            });
            // The views are the main thread's: they learn there where their events go, before
            // any batch of this runtime reaches them (the main queue keeps its order).
            auto send = [poster = host.poster(), alive = m_alive, self = this](
                            std::int64_t tag, std::string name, Value payload) {
                poster([alive, self, tag, name = std::move(name), payload = std::move(payload)] {
                    if (*alive)
                        self->deliver(tag, name, payload);
                });
            };
            MainQueue::async([views = m_views, send] {
                if (auto target = views.lock())
                    target->setEventSink(send);
            });
        }

        void teardown() override
        {
            if (m_handler)
                JSValueUnprotect(m_context, m_handler);
            m_handler = nullptr;
            *m_alive = false;
        }

    private:
        // JS thread: hands the batch to the main thread, where the views carry it out whole.
        void commit(JSContextRef ctx, JSValueRef batch)
        {
            // The renderer sends its batch as JSON text: one string crosses much faster than a
            // tree of engine values read a property at a time.
            std::optional<Value> operations;
            if (JSValueIsString(ctx, batch)) {
                auto read = readJson(js::toUtf8(ctx, batch));
                if (!read.value)
                    platform::log(
                        "A batch of view operations is not JSON (" + read.error.describe() + "); it is dropped");
                operations = std::move(read.value);
            } else {
                operations = js::toValue(ctx, batch);
            }
            if (!operations)
                return;
            if (!operations->isArray()) {
                platform::log("A batch of view operations is not a list; it is dropped");
                return;
            }
            MainQueue::async([views = m_views, operations = std::move(operations->asArray())] {
                if (auto target = views.lock())
                    target->applyNow(operations);
            });
        }

        // JS thread: calls the renderer's handler with one event.
        void deliver(std::int64_t tag, std::string const& name, Value const& payload)
        {
            if (!m_handler)
                return;
            auto* ctx = m_context;
            js::String eventName(name);
            JSValueRef args[] = { JSValueMakeNumber(ctx, static_cast<double>(tag)),
                JSValueMakeString(ctx, eventName.get()), js::toJs(ctx, payload) };
            JSValueRef exception = nullptr;
            JSObjectCallAsFunction(ctx, m_handler, nullptr, 3, args, &exception);
            if (exception)
                m_host->logException(exception, "a view event");
        }

        std::weak_ptr<HostViews> m_views;
        // False once torn down: events still on their way to the JS thread find no one.
        std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
        JSGlobalContextRef m_context = nullptr;
        HostContext* m_host = nullptr;
        JSObjectRef m_handler = nullptr;
    };

}

HostExtensionClass viewsExtension(std::weak_ptr<HostViews> views)
{
    return { "ViewsExtension", [views = std::move(views)] {
                return std::unique_ptr<HostExtension>(std::make_unique<ViewsExtension>(views));
            } };
}

}
