// The desktop services module, called from a script on the offscreen platform.

#include "modules/shell/RNShell.h"
#include "platform/AppIdentity.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace fernwick;

namespace {

test::ScriptHarness makeHarness() { return test::ScriptHarness({ test::moduleClass<modules::RNShell>("RNShell") }); }

}

TEST(Shell, ClipboardRoundTripsText)
{
    auto harness = makeHarness();
    auto set = harness.await("modules.RNShell.setClipboard('grüße 👋')");
    ASSERT_TRUE(set.settled && !set.rejected);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("grüße 👋"));
    QApplication::clipboard()->setText("from the desktop");
    auto got = harness.await("modules.RNShell.getClipboard()");
    ASSERT_TRUE(got.settled && !got.rejected);
    EXPECT_EQ(got.value.asString(), "from the desktop");
    auto bad = harness.await("modules.RNShell.setClipboard(5)");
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
    auto refused = harness.await("modules.RNShell.openURL('javascript:alert(1)')");
    ASSERT_TRUE(refused.rejected);
    EXPECT_EQ(refused.error.find("code")->asString(), "EINVAL");
}

// Acts on the message box once it is open (the call reaches the main thread in a later turn).
void onceOpen(std::function<void(QMessageBox*)> act)
{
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
}

TEST(Shell, AlertResolvesWithThePressedButtonOrTheCancelOne)
{
    auto harness = makeHarness();
    auto pressLater = [&](QString text) {
        onceOpen([text](QMessageBox* box) {
            for (auto* button : box->buttons()) {
                if (button->text() == text)
                    button->click();
            }
        });
    };
    pressLater("Delete");
    auto pressed = harness.await("modules.RNShell.alert('Delete the note?', 'It cannot be undone.', "
                                 "[{text: 'Keep', style: 'cancel'}, {text: 'Delete', style: 'destructive'}])");
    ASSERT_TRUE(pressed.settled && !pressed.rejected);
    EXPECT_EQ(pressed.value.asDouble(), 1);

    onceOpen([](QMessageBox* box) { box->reject(); });
    auto dismissed
        = harness.await("modules.RNShell.alert('Saved', 'All done.', ['Fine', {text: 'Back', style: 'cancel'}])");
    ASSERT_TRUE(dismissed.settled && !dismissed.rejected);
    EXPECT_EQ(dismissed.value.asDouble(), 1);
}

// Enter never presses a destructive button, and every way of dismissing the box answers the
// cancel button's index, or -1 without one, instead of leaving the box open and the promise pending.
TEST(Shell, AlertDefaultsToTheLeastDestructiveAndAlwaysAnswersWhenDismissed)
{
    enum class Dismiss { Escape, CloseWindow, Reject };
    struct Case {
        char const* buttons;
        char const* defaultButton; // the button Enter presses, "" for none
        int entered; // what Enter answers (with no default button, Escape after it)
        int dismissed; // what dismissing answers
    };
    Case const cases[] = {
        { "[{text: 'Keep', style: 'cancel'}, {text: 'Delete', style: 'destructive'}]", "Keep", 0, 0 },
        { "[{text: 'Delete', style: 'destructive'}, {text: 'Keep', style: 'cancel'}]", "Keep", 1, 1 },
        { "[{text: 'Delete', style: 'destructive'}, 'Later']", "Later", 1, -1 },
        { "[{text: 'Discard', style: 'destructive'}, 'Maybe', {text: 'Save', style: 'default'}]", "Save", 2, -1 },
        { "[{text: 'Save', style: 'default'}, {text: 'Cancel', style: 'cancel'}]", "Cancel", 1, 1 },
        { "[{text: 'Delete', style: 'destructive'}]", "", -1, -1 },
        { "['Yes', 'No']", "Yes", 0, -1 },
        { "['Fine']", "Fine", 0, -1 },
        { "[]", "OK", 0, -1 },
    };
    auto harness = makeHarness();
    auto alert = [](char const* buttons) {
        return std::string("modules.RNShell.alert('Delete the note?', 'It cannot be undone.', ") + buttons + ")";
    };
    auto keyTarget = [](QMessageBox* box) -> QWidget* { return box->focusWidget() ? box->focusWidget() : box; };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.buttons);
        // Enter presses the default button; with none it leaves the box open, and Escape answers.
        QString pressedByEnter;
        bool stillOpen = false;
        onceOpen([&, keyTarget](QMessageBox* box) {
            auto* defaultButton = box->defaultButton();
            pressedByEnter = defaultButton ? defaultButton->text() : QString();
            QTest::keyClick(keyTarget(box), Qt::Key_Return);
            stillOpen = box->isVisible();
            if (stillOpen)
                QTest::keyClick(keyTarget(box), Qt::Key_Escape);
        });
        auto entered = harness.await(alert(c.buttons));
        ASSERT_TRUE(entered.settled && !entered.rejected);
        EXPECT_EQ(pressedByEnter, QString(c.defaultButton));
        EXPECT_EQ(stillOpen, !*c.defaultButton);
        EXPECT_EQ(entered.value.asDouble(), c.entered);

        for (auto dismiss : { Dismiss::Escape, Dismiss::CloseWindow, Dismiss::Reject }) {
            SCOPED_TRACE(static_cast<int>(dismiss));
            onceOpen([dismiss, keyTarget](QMessageBox* box) {
                if (dismiss == Dismiss::Escape)
                    QTest::keyClick(keyTarget(box), Qt::Key_Escape);
                else if (dismiss == Dismiss::CloseWindow)
                    box->windowHandle()->close(); // as the title bar's close and Alt+F4 do
                else
                    box->reject();
            });
            auto answer = harness.await(alert(c.buttons));
            ASSERT_TRUE(answer.settled && !answer.rejected);
            EXPECT_EQ(answer.value.asDouble(), c.dismissed);
        }
    }
    EXPECT_TRUE(test::pumpUntil([] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                return false;
        }
        return true;
    }));
}

// The title is the box's first line, whole and wrapped, and said once; markup is shown as text.
TEST(Shell, AlertShowsItsTitleOnceAndWhole)
{
    auto harness = makeHarness();
    QString const title = QString("Delete <b>every</b> note in the folder ").repeated(4) + "?";
    QString text, informative, windowTitle;
    bool wraps = false;
    onceOpen([&](QMessageBox* box) {
        text = box->text();
        informative = box->informativeText();
        windowTitle = box->windowTitle();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        wraps = label && label->wordWrap() && label->textFormat() == Qt::PlainText;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    auto answer = harness.await("modules.RNShell.alert(" + QString(title).prepend('\'').append('\'').toStdString()
        + ", 'It cannot be undone.', ['OK'])");
    ASSERT_TRUE(answer.settled);
    EXPECT_EQ(text, title);
    EXPECT_EQ(informative, "It cannot be undone.");
    EXPECT_FALSE(windowTitle.contains("Delete"));
    EXPECT_TRUE(wraps);
}

TEST(Shell, AppearanceAndWindowSize)
{
    auto harness = makeHarness();
    auto appearance = harness.await("modules.RNShell.getAppearance()");
    ASSERT_TRUE(appearance.settled);
    EXPECT_TRUE(appearance.value.asString() == "light" || appearance.value.asString() == "dark");

    QWidget window;
    auto* root = new QWidget(&window);
    root->setObjectName("rootView");
    root->resize(640, 480);
    auto size = harness.await("modules.RNShell.getWindowSize().then(s => s.width + 'x' + s.height)");
    ASSERT_TRUE(size.settled);
    EXPECT_EQ(size.value.asString(), "640x480");
}

TEST(Shell, TheScriptTitlesTheWindowAndLimitsItsSize)
{
    auto harness = makeHarness();
    QMainWindow window;
    window.setWindowTitle("Fernwick");
    auto* root = new QWidget;
    root->setObjectName("rootView");
    window.setCentralWidget(root);
    window.resize(640, 480);
    window.show();

    ASSERT_TRUE(harness.await("modules.RNShell.setWindowTitle('Notes — 3 unsaved')").settled);
    EXPECT_EQ(window.windowTitle(), "Notes — 3 unsaved");
    ASSERT_TRUE(harness.await("modules.RNShell.setWindowTitle('  ')").settled);
    EXPECT_EQ(window.windowTitle(), QString::fromStdString(platform::appIdentity().name)) << "no title: the app's name";

    ASSERT_TRUE(
        harness.await("modules.RNShell.setWindowSizeLimits({minWidth: 700, minHeight: 500, maxWidth: 900})").settled);
    QCoreApplication::processEvents();
    EXPECT_GE(root->width(), 700) << "a window smaller than its new minimum grows";
    EXPECT_GE(root->height(), 500);
    window.resize(2000, 2000);
    QCoreApplication::processEvents();
    EXPECT_LE(root->width(), 900) << "and cannot be made wider than its maximum";
    EXPECT_GT(window.height(), 900) << "a missing maximum is no limit";

    struct Case {
        char const* limits;
        bool accepted;
    };
    for (auto const& c :
        { Case { "{minWidth: 500, maxWidth: 400}", false }, Case { "{minHeight: 10, maxHeight: 10}", true },
            Case { "{minWidth: -5, maxWidth: 'wide'}", true }, Case { "null", true } }) {
        auto answer = harness.await(
            "modules.RNShell.setWindowSizeLimits(" + std::string(c.limits) + ").then(() => 'ok', e => e.code)");
        ASSERT_TRUE(answer.settled) << c.limits;
        EXPECT_EQ(answer.value.asString(), c.accepted ? "ok" : "EINVAL") << c.limits;
    }
    EXPECT_EQ(root->minimumSize(), QSize(0, 0)) << "none given: no limits";
    EXPECT_EQ(root->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}
