// Notifications through the desktop's notification service: python-dbusmock's notification daemon
// on a session bus of the test's own (with-notifications.sh).

#include "modules/shell/RNShell.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace fernwick;

namespace {

test::ScriptHarness makeHarness() { return test::ScriptHarness({ test::moduleClass<modules::RNShell>("RNShell") }); }

QDBusMessage mockCall(QString const& method, QVariantList const& arguments)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The Notify calls the daemon got so far: their arguments.
std::vector<QVariantList> notifyCalls()
{
    std::vector<QVariantList> calls;
    auto reply = mockCall(QStringLiteral("GetMethodCalls"), { QStringLiteral("Notify") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    auto const argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong time = 0;
        QVariantList args;
        argument.beginStructure();
        argument >> time;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant value;
            argument >> value;
            args << value.variant();
        }
        argument.endArray();
        argument.endStructure();
        calls.push_back(args);
    }
    argument.endArray();
    return calls;
}

void emitSignal(QString const& name, QString const& signature, QVariantList const& arguments)
{
    mockCall(QStringLiteral("EmitSignal"),
        { QStringLiteral("org.freedesktop.Notifications"), name, signature, QVariant::fromValue(arguments) });
}

}

TEST(Notifications, AClickOrAnActionReachesTheScriptAndClosingSaysSo)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    auto harness = makeHarness();
    harness.run("globalThis.outcomes = [];"
                "modules.RNShell.notify('a', {title: 'Saved', body: '3 notes', icon: 'document-save',"
                "  actions: [{action: 'open', title: 'Open'}, {action: '', title: 'dropped'}]})"
                "  .then(o => outcomes.push('a:' + o.event + ':' + o.action));");
    ASSERT_TRUE(test::pumpUntil([] { return notifyCalls().size() == 1; }));
    auto first = notifyCalls().at(0);
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[3].toString(), "Saved");
    EXPECT_EQ(first[4].toString(), "3 notes");
    EXPECT_EQ(first[2].toString(), "document-save");
    EXPECT_EQ(first[5].toStringList(), (QStringList { "default", "", "open", "Open" }));

    emitSignal("ActionInvoked", "us", { 1U, QStringLiteral("open") });
    auto outcome = harness.await("new Promise(r => { const t = setInterval(() => { if (outcomes.length) {"
                                 " clearInterval(t); r(outcomes.join()); } }, 10); })");
    ASSERT_TRUE(outcome.settled);
    EXPECT_EQ(outcome.value.asString(), "a:click:open");

    // A click on the body is an empty action; a closed notification says "close".
    harness.run(
        "outcomes.length = 0;"
        "modules.RNShell.notify('b', {title: 'Body'}).then(o => outcomes.push('b:' + o.event + ':' + o.action));"
        "modules.RNShell.notify('c', {title: 'Closed'}).then(o => outcomes.push('c:' + o.event));");
    ASSERT_TRUE(test::pumpUntil([] { return notifyCalls().size() == 3; }));
    emitSignal("ActionInvoked", "us", { 2U, QStringLiteral("default") });
    emitSignal("NotificationClosed", "uu", { 3U, 2U });
    auto both = harness.await("new Promise(r => { const t = setInterval(() => { if (outcomes.length === 2) {"
                              " clearInterval(t); r(outcomes.sort().join()); } }, 10); })");
    ASSERT_TRUE(both.settled);
    EXPECT_EQ(both.value.asString(), "b:click:,c:close");
}
