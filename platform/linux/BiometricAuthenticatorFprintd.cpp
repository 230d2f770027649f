#include "platform/linux/BiometricAuthenticatorFprintd.h"

#include "platform/Ports.h"
#include "platform/linux/GLibHandles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace fernwick::platform {

using detail::ErrorSlot;
using detail::GObjectPtr;
using detail::GVariantPtr;

namespace {

    constexpr char const* service = "net.reactivated.Fprint";
    constexpr char const* managerPath = "/net/reactivated/Fprint/Manager";
    constexpr char const* managerInterface = "net.reactivated.Fprint.Manager";
    constexpr char const* deviceInterface = "net.reactivated.Fprint.Device";
    // Opening a reader can take a while; a daemon that does not answer at all is not waited for
    // beyond this.
    constexpr int callTimeoutMs = 10000;

    // A private connection to the system bus, so that the reader's claim ends with it whatever happens.
    GObjectPtr<GDBusConnection> connectSystemBus(ErrorSlot& error)
    {
        detail::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        if (!address)
            return nullptr;
        return GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(address.get(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
    }

    GVariantPtr call(GDBusConnection* bus, char const* path, char const* interface, char const* method,
        GVariant* parameters, GVariantType const* replyType, ErrorSlot& error)
    {
        return GVariantPtr(g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, error.out()));
    }

    std::optional<std::string> defaultDevice(GDBusConnection* bus, ErrorSlot& error)
    {
        auto reply
            = call(bus, managerPath, managerInterface, "GetDefaultDevice", nullptr, G_VARIANT_TYPE("(o)"), error);
        if (!reply)
            return std::nullopt;
        char const* path = nullptr;
        g_variant_get(reply.get(), "(&o)", &path);
        return std::string(path);
    }

    // What the dialog says for a hint that does not end the check.
    std::string hintText(std::string_view result)
    {
        static std::map<std::string_view, char const*> const hints {
            { "verify-no-match", "Not recognised. Try again." },
            { "verify-retry-scan", "Try scanning your finger again." },
            { "verify-swipe-too-short", "Swipe too short. Try again." },
            { "verify-finger-not-centered", "Centre your finger on the reader and try again." },
            { "verify-remove-and-retry", "Remove your finger and try again." },
        };
        if (auto const found = hints.find(result); found != hints.end())
            return found->second;
        return "Try again.";
    }

    BiometricResult failed(std::string description)
    {
        return { BiometricResult::Outcome::Failed, std::move(description) };
    }

    // The dialog that shows the prompt while the reader waits. It lives on the main thread; the
    // worker reaches it only through posted tasks.
    class PromptDialog final : public QDialog {
    public:
        PromptDialog(QString const& prompt, std::function<void()> onCancel)
            : m_onCancel(std::move(onCancel))
        {
            setObjectName("biometricPrompt");
            setWindowTitle(QApplication::applicationName());
            setModal(true);
            auto* layout = new QVBoxLayout(this);
            auto* promptLabel = new QLabel(prompt, this);
            promptLabel->setObjectName("prompt");
            auto* instruction = new QLabel("Touch the fingerprint reader.", this);
            instruction->setObjectName("instruction");
            m_hint = new QLabel(this);
            m_hint->setObjectName("hint");
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
            buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
            layout->addWidget(promptLabel);
            layout->addWidget(instruction);
            layout->addWidget(m_hint);
            layout->addWidget(buttons);
            // Cancel, Escape and closing the window all end in reject().
            connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        }

        void setHint(QString const& text) { m_hint->setText(text); }

        // Closes the dialog without it counting as the person's cancellation.
        void finish()
        {
            m_onCancel = nullptr;
            hide();
            deleteLater();
        }

        void reject() override
        {
            if (auto onCancel = std::exchange(m_onCancel, nullptr))
                onCancel();
            QDialog::reject();
            deleteLater();
        }

    private:
        std::function<void()> m_onCancel;
        QLabel* m_hint = nullptr;
    };

    // What the worker and the dialog share: the person's cancellation, and the worker's main context
    // to wake when it happens.
    struct PromptLink {
        explicit PromptLink(GMainContext* context)
            : context(g_main_context_ref(context))
        {
        }
        ~PromptLink() { g_main_context_unref(context); }
        PromptLink(PromptLink const&) = delete;
        PromptLink& operator=(PromptLink const&) = delete;

        GMainContext* context;
        std::atomic<bool> cancelled { false };
        QPointer<PromptDialog> dialog; // main thread only
    };

    void onMainThread(std::function<void()> task)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }

    // Shows the dialog on the main thread for as long as it lives.
    class Prompt {
    public:
        Prompt(GMainContext* context, std::string const& prompt)
            : m_link(std::make_shared<PromptLink>(context))
        {
            onMainThread([link = m_link, text = QString::fromStdString(prompt)] {
                auto* dialog = new PromptDialog(text, [link] {
                    link->cancelled = true;
                    g_main_context_wakeup(link->context);
                });
                link->dialog = dialog;
                dialog->show();
            });
        }
        ~Prompt()
        {
            onMainThread([link = m_link] {
                if (link->dialog)
                    link->dialog->finish();
            });
        }
        Prompt(Prompt const&) = delete;
        Prompt& operator=(Prompt const&) = delete;

        void setHint(std::string const& text)
        {
            onMainThread([link = m_link, hint = QString::fromStdString(text)] {
                if (link->dialog)
                    link->dialog->setHint(hint);
            });
        }
        [[nodiscard]] bool cancelled() const { return m_link->cancelled; }

    private:
        std::shared_ptr<PromptLink> m_link;
    };

    // The signals the check waits for, filled in by the subscriptions' callbacks on the worker's
    // main context.
    struct VerifyEvents {
        std::optional<std::pair<std::string, bool>> status;
        bool serviceVanished = false;
    };

    // The worker's own main context, current on this thread while the check runs, so that the
    // subscriptions deliver here and nowhere else.
    class ThreadContext {
    public:
        ThreadContext()
            : m_context(g_main_context_new())
        {
            g_main_context_push_thread_default(m_context);
        }
        ~ThreadContext()
        {
            // Let go of what the connection left queued before the context goes.
            while (g_main_context_iteration(m_context, FALSE)) { }
            g_main_context_pop_thread_default(m_context);
            g_main_context_unref(m_context);
        }
        ThreadContext(ThreadContext const&) = delete;
        ThreadContext& operator=(ThreadContext const&) = delete;

        [[nodiscard]] GMainContext* get() const { return m_context; }

    private:
        GMainContext* m_context;
    };

    // One claim of the reader: claimed when made, verification stopped and the reader released when
    // it ends, and the connection closed.
    class ReaderSession {
    public:
        ReaderSession(GObjectPtr<GDBusConnection> bus, std::string devicePath)
            : m_bus(std::move(bus))
            , m_devicePath(std::move(devicePath))
            , m_events(std::make_shared<VerifyEvents>())
        {
        }
        ~ReaderSession()
        {
            if (m_verifying)
                stopVerifying();
            if (m_claimed) {
                ErrorSlot error;
                (void)call(m_bus.get(), m_devicePath.c_str(), deviceInterface, "Release", nullptr, nullptr, error);
            }
            for (auto const id : m_subscriptions)
                g_dbus_connection_signal_unsubscribe(m_bus.get(), id);
            g_dbus_connection_close_sync(m_bus.get(), nullptr, nullptr);
        }
        ReaderSession(ReaderSession const&) = delete;
        ReaderSession& operator=(ReaderSession const&) = delete;

        bool claim(ErrorSlot& error)
        {
            subscribe();
            m_claimed = call(m_bus.get(), m_devicePath.c_str(), deviceInterface, "Claim", g_variant_new("(s)", ""),
                            nullptr, error)
                != nullptr;
            return m_claimed;
        }

        bool startVerifying(ErrorSlot& error)
        {
            m_events->status.reset();
            m_verifying = call(m_bus.get(), m_devicePath.c_str(), deviceInterface, "VerifyStart",
                              g_variant_new("(s)", "any"), nullptr, error)
                != nullptr;
            return m_verifying;
        }

        void stopVerifying()
        {
            ErrorSlot error;
            (void)call(m_bus.get(), m_devicePath.c_str(), deviceInterface, "VerifyStop", nullptr, nullptr, error);
            m_verifying = false;
        }

        [[nodiscard]] VerifyEvents& events() { return *m_events; }

    private:
        void subscribe()
        {
            // The callbacks hold their own reference to the events, so a delivery that was already
            // queued when the session ends finds them alive.
            auto* forStatus = new std::shared_ptr<VerifyEvents>(m_events);
            m_subscriptions.push_back(g_dbus_connection_signal_subscribe(
                m_bus.get(), service, deviceInterface, "VerifyStatus", m_devicePath.c_str(), nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters,
                    gpointer data) {
                    auto& events = **static_cast<std::shared_ptr<VerifyEvents>*>(data);
                    char const* result = nullptr;
                    gboolean done = FALSE;
                    g_variant_get(parameters, "(&sb)", &result, &done);
                    events.status = std::make_pair(std::string(result), done != FALSE);
                },
                forStatus, [](gpointer data) { delete static_cast<std::shared_ptr<VerifyEvents>*>(data); }));

            auto* forOwner = new std::shared_ptr<VerifyEvents>(m_events);
            m_subscriptions.push_back(g_dbus_connection_signal_subscribe(
                m_bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                "/org/freedesktop/DBus", service, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters,
                    gpointer data) {
                    auto& events = **static_cast<std::shared_ptr<VerifyEvents>*>(data);
                    char const* name = nullptr;
                    char const* oldOwner = nullptr;
                    char const* newOwner = nullptr;
                    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
                    if (newOwner[0] == '\0')
                        events.serviceVanished = true;
                },
                forOwner, [](gpointer data) { delete static_cast<std::shared_ptr<VerifyEvents>*>(data); }));
        }

        GObjectPtr<GDBusConnection> m_bus;
        std::string m_devicePath;
        std::shared_ptr<VerifyEvents> m_events;
        std::vector<guint> m_subscriptions;
        bool m_claimed = false;
        bool m_verifying = false;
    };

}

bool BiometricAuthenticatorFprintd::isAvailable()
{
    ErrorSlot error;
    auto bus = connectSystemBus(error);
    if (!bus)
        return false;
    auto const device = defaultDevice(bus.get(), error);
    bool available = false;
    if (device) {
        auto reply = call(bus.get(), device->c_str(), deviceInterface, "ListEnrolledFingers", g_variant_new("(s)", ""),
            G_VARIANT_TYPE("(as)"), error);
        if (reply) {
            GVariantPtr fingers(g_variant_get_child_value(reply.get(), 0));
            available = g_variant_n_children(fingers.get()) > 0;
        }
    }
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return available;
}

BiometricResult BiometricAuthenticatorFprintd::authenticate(std::string const& prompt)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return failed("there is no display to show the biometric prompt on");
    // The check waits for a person; on the main thread it would freeze the dialog it shows.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return failed("the biometric check cannot run on the main thread");

    std::lock_guard oneCheckAtATime(m_checkMutex);
    ThreadContext context;

    ErrorSlot error;
    auto bus = connectSystemBus(error);
    if (!bus)
        return failed("the fingerprint service cannot be reached: " + error.message());
    auto const device = defaultDevice(bus.get(), error);
    if (!device) {
        if (error.remoteName() == "net.reactivated.Fprint.Error.NoSuchDevice")
            return failed("no fingerprint reader is available");
        return failed("the fingerprint service cannot be reached: " + error.message());
    }

    ReaderSession session(std::move(bus), *device);
    if (!session.claim(error))
        return failed("the fingerprint reader cannot be used: " + error.message());
    if (!session.startVerifying(error))
        return failed("the fingerprint reader cannot verify: " + error.message());

    // Shown only now that the reader listens, so a finger on the reader is never missed.
    Prompt dialog(context.get(), prompt);
    int misses = 0;
    for (;;) {
        auto& events = session.events();
        while (!dialog.cancelled() && !events.serviceVanished && !events.status)
            g_main_context_iteration(context.get(), TRUE);

        if (dialog.cancelled())
            return { BiometricResult::Outcome::Cancelled, "the person cancelled the biometric check" };
        if (events.serviceVanished)
            return failed("the fingerprint service stopped");

        auto const [result, done] = *std::exchange(events.status, std::nullopt);
        if (result == "verify-match")
            return { BiometricResult::Outcome::Verified, {} };
        if (result == "verify-no-match") {
            if (++misses >= maxAttempts)
                return failed("the finger was not recognised");
            session.stopVerifying();
            if (!session.startVerifying(error))
                return failed("the fingerprint reader cannot verify: " + error.message());
            dialog.setHint(hintText(result));
            continue;
        }
        if (result == "verify-disconnected")
            return failed("the fingerprint reader was disconnected");
        if (result == "verify-unknown-error")
            return failed("the fingerprint reader failed");
        if (done)
            return failed("the fingerprint reader ended the check: " + result);
        dialog.setHint(hintText(result));
    }
}

}

using fernwick::platform::BiometricAuthenticatorFprintd;
FERNWICK_PROVIDE_PORT(fernwick::platform::BiometricAuthenticator, BiometricAuthenticatorFprintd)
