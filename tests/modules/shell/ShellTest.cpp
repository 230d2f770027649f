// The desktop services module, called from a script on the offscreen platform.

#include "modules/shell/RNShell.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fernwick;

namespace {

test::ScriptHarness makeHarness() { return test::ScriptHarness({ test::moduleClass<modules::RNShell>("RNShell") }); }

}

TEST(Shell, ClipboardRoundTripsText)
{
    auto harness = makeHarness();
    auto set = harness.await("NativeModules.RNShell.setClipboard('grüße 👋')");
    ASSERT_TRUE(set.settled && !set.rejected);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("grüße 👋"));
    QApplication::clipboard()->setText("from the desktop");
    auto got = harness.await("NativeModules.RNShell.getClipboard()");
    ASSERT_TRUE(got.settled && !got.rejected);
    EXPECT_EQ(got.value.asString(), "from the desktop");
    auto bad = harness.await("NativeModules.RNShell.setClipboard(5)");
    EXPECT_TRUE(bad.rejected);
}

TEST(Shell, OnlyWebMailAndFileUrlsGoToTheOpener)
{
    struct Case {
        char const* url;
        bool openable;
    };
    Case const cases[] = {
        { "https://example.com/a?b=c", true },
        { "http://example.com", true },
        { "mailto:ada@example.com", true },
        { "file:///tmp/report.pdf", true },
        { "javascript:alert(1)", false },
        { "ftp://example.com/file", false },
        { "smb://server/share", false },
        { "https://", false },
        { "/etc/passwd", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(modules::detail::openableUrl(c.url), c.openable) << c.url;

    auto harness = makeHarness();
    auto refused = harness.await("NativeModules.RNShell.openURL('javascript:alert(1)')");
    ASSERT_TRUE(refused.rejected);
    EXPECT_EQ(refused.error.find("code")->asString(), "EINVAL");
}

TEST(Shell, AlertResolvesWithThePressedButtonOrTheCancelOne)
{
    auto harness = makeHarness();
    // Acts on the message box once it is open (the call reaches the main thread in a later turn).
    auto onceOpen = [](std::function<void(QMessageBox*)> act) {
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    act(box);
                    return;
                }
            }
        });
        poll->start();
    };
    auto pressLater = [&](QString text) {
        onceOpen([text](QMessageBox* box) {
            for (auto* button : box->buttons()) {
                if (button->text() == text)
                    button->click();
            }
        });
    };
    pressLater("Delete");
    auto pressed = harness.await("NativeModules.RNShell.alert('Delete the note?', 'It cannot be undone.', "
                                 "[{text: 'Keep', style: 'cancel'}, {text: 'Delete', style: 'destructive'}])");
    ASSERT_TRUE(pressed.settled && !pressed.rejected);
    EXPECT_EQ(pressed.value.asDouble(), 1);

    onceOpen([](QMessageBox* box) { box->reject(); });
    auto dismissed
        = harness.await("NativeModules.RNShell.alert('Saved', 'All done.', ['Fine', {text: 'Back', style: 'cancel'}])");
    ASSERT_TRUE(dismissed.settled && !dismissed.rejected);
    EXPECT_EQ(dismissed.value.asDouble(), 1);
}

TEST(Shell, AppearanceAndWindowSize)
{
    auto harness = makeHarness();
    auto appearance = harness.await("NativeModules.RNShell.getAppearance()");
    ASSERT_TRUE(appearance.settled);
    EXPECT_TRUE(appearance.value.asString() == "light" || appearance.value.asString() == "dark");

    QWidget window;
    auto* root = new QWidget(&window);
    root->setObjectName("rootView");
    root->resize(640, 480);
    auto size = harness.await("NativeModules.RNShell.getWindowSize().then(s => s.width + 'x' + s.height)");
    ASSERT_TRUE(size.settled);
    EXPECT_EQ(size.value.asString(), "640x480");
}
