// The biometric check against the real fprintd and libfprint's virtual reader on a private
// system bus (with-fprintd.sh). The test plays the person: it places fingers on the virtual
// reader and answers the dialog.

#include "platform/linux/BiometricAuthenticatorFprintd.h"
#include "VirtualReader.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace fernwick::platform {
namespace {

    using test::VirtualReader;
    using Outcome = BiometricResult::Outcome;

    // Finds the dialog by object name among the top-level widgets, since authenticate hands out no
    // pointer to it. A hidden dialog counts as absent, so null also tells that a check has put its
    // dialog away. It reads widgets, so call it on the main thread.
    QDialog* visiblePrompt()
    {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "biometricPrompt" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        }
        return nullptr;
    }

    // Needs a live dialog with a label named "hint"; do not use a pointer kept from before finish,
    // as the dialog goes with the check.
    QString hint(QDialog* dialog) { return dialog->findChild<QLabel*>("hint")->text(); }

    class BiometricAuthenticatorFprintdTest : public ::testing::Test {
    protected:
        // A fatal failure during SetUp keeps the test body from running, so without the private
        // bus no check is started.
        void SetUp() override { test::requirePrivateSystemBus(); }

        // Starts a check on a worker thread, as the module does.
        std::future<BiometricResult> startCheck()
        {
            // The check blocks its thread until there is a result, while its dialog needs the main
            // thread's event loop. The launch policy matters: a deferred task would never become
            // ready in finish. The future joins its thread when destroyed, and as a local of the
            // test it goes before the fixture and m_authenticator.
            return std::async(std::launch::async, [this] { return m_authenticator.authenticate("Verifying Account"); });
        }

        // Waits until the check's dialog shows; the reader listens from then on.
        QDialog* waitForPrompt()
        {
            QDialog* dialog = nullptr;
            // The predicate assigns and tests in one step, so dialog holds the pointer of the last
            // poll. It is null when the wait fails, which is why callers assert on it.
            EXPECT_TRUE(test::pumpUntil([&] { return (dialog = visiblePrompt()) != nullptr; }));
            return dialog;
        }

        // Waits for a new hint: clears the label and waits until the check writes it again.
        void expectHint(QDialog* dialog, std::function<void()> const& action, QString const& expected)
        {
            // The same hint can come twice in a row, as in TooManyWrongFingersFail, and only an
            // emptied label shows that it was written again.
            dialog->findChild<QLabel*>("hint")->clear();
            action();
            EXPECT_TRUE(test::pumpUntil([&] { return !hint(dialog).isEmpty(); }));
            EXPECT_EQ(hint(dialog), expected);
        }

        // Keeps the event loop running until the check is ready, because the check and its dialog
        // depend on the main thread, then takes the result. Use it once for each future, since get
        // leaves the future without a state.
        static BiometricResult finish(std::future<BiometricResult>& check)
        {
            // The wait of 0 seconds only polls; a longer one would stop the event loop between
            // polls.
            EXPECT_TRUE(
                test::pumpUntil([&] { return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    std::chrono::seconds(30)));
            auto result = check.get();
            // The dialog goes with the check.
            EXPECT_TRUE(test::pumpUntil([] { return visiblePrompt() == nullptr; }));
            return result;
        }

        // One object serves all checks of a test; the cancellation test runs four in a row on it.
        BiometricAuthenticatorFprintd m_authenticator;
    };

    TEST_F(BiometricAuthenticatorFprintdTest, AvailableOnlyWithAReaderAndEnrolledPrints)
    {
        struct Case {
            char const* name;
            // No value means that no fprintd is started, while Absent starts the service without a
            // virtual device.
            std::optional<VirtualReader::Reader> reader;
            bool enrol;
            bool available;
        };
        Case const cases[] {
            { "reader with an enrolled print", VirtualReader::Reader::Present, true, true },
            { "reader without prints", VirtualReader::Reader::Present, false, false },
            { "no reader", VirtualReader::Reader::Absent, false, false },
            { "no fingerprint service", std::nullopt, false, false },
        };
        for (auto const& c : cases) {
            // Declared inside the loop so that each case's service has ended and given up its bus
            // name before the next case starts.
            std::optional<VirtualReader> reader;
            if (c.reader)
                reader.emplace(*c.reader);
            // A case may set enrol only together with a reader, because the optional is
            // dereferenced here.
            if (c.enrol)
                reader->enroll("ada-finger");
            EXPECT_EQ(m_authenticator.isAvailable(), c.available) << c.name;
            EXPECT_EQ(visiblePrompt(), nullptr) << "availability shows nothing: " << c.name;
        }
    }

    TEST_F(BiometricAuthenticatorFprintdTest, MatchingFingerVerifies)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        auto* dialog = waitForPrompt();
        ASSERT_TRUE(dialog);
        // The text that startCheck passes to authenticate must reach the dialog unchanged.
        EXPECT_EQ(dialog->findChild<QLabel*>("prompt")->text(), "Verifying Account");
        reader.send("SCAN ada-finger");
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Verified) << result.description;
    }

    TEST_F(BiometricAuthenticatorFprintdTest, NoMatchThenMatchVerifies)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        auto* dialog = waitForPrompt();
        ASSERT_TRUE(dialog);
        // Waiting for the hint also orders the scans: the right finger is sent only after the
        // check has dealt with the wrong one. The same dialog and future then carry on to the
        // match.
        expectHint(
            dialog, [&] { reader.send("SCAN someone-else"); }, "Not recognised. Try again.");
        reader.send("SCAN ada-finger");
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Verified) << result.description;
    }

    TEST_F(BiometricAuthenticatorFprintdTest, RetryHintKeepsWaiting)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        auto* dialog = waitForPrompt();
        ASSERT_TRUE(dialog);
        expectHint(
            dialog, [&] { reader.send("RETRY 0"); }, "Try scanning your finger again.");
        // The hint alone does not show that the check goes on, so this looks at the future without
        // waiting.
        EXPECT_NE(check.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        reader.send("SCAN ada-finger");
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Verified) << result.description;
    }

    TEST_F(BiometricAuthenticatorFprintdTest, TooManyWrongFingersFail)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        auto* dialog = waitForPrompt();
        ASSERT_TRUE(dialog);
        // Starting at 1 sends one wrong finger fewer than the limit, each still answered with a
        // hint; a limit of 3 would give two rounds. The miss after the loop reaches the limit and
        // ends the check, so no hint is awaited for it.
        for (int miss = 1; miss < BiometricAuthenticatorFprintd::maxAttempts; ++miss)
            expectHint(
                dialog, [&] { reader.send("SCAN someone-else"); }, "Not recognised. Try again.");
        reader.send("SCAN someone-else");
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.description, "the finger was not recognised");
    }

    TEST_F(BiometricAuthenticatorFprintdTest, DialogCancellationIsTheUsersAndReleasesTheReader)
    {
        struct Case {
            char const* name;
            std::function<void(QDialog*)> cancel;
        };
        // The three ways to dismiss the dialog must give the same outcome. They act on the main
        // thread, and finish then lets the check take notice.
        Case const cases[] {
            { "Cancel button", [](QDialog* d) { d->findChild<QPushButton*>("cancel")->click(); } },
            { "closing the window", [](QDialog* d) { d->close(); } },
            { "Escape key", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); } },
        };
        // One reader serves all cases, so a cancelled check that kept its claim would get in the
        // way of the next.
        VirtualReader reader;
        reader.enroll("ada-finger");
        for (auto const& c : cases) {
            auto check = startCheck();
            auto* dialog = waitForPrompt();
            ASSERT_TRUE(dialog) << c.name;
            c.cancel(dialog);
            auto const result = finish(check);
            EXPECT_EQ(result.outcome, Outcome::Cancelled) << c.name << ": " << result.description;
        }
        // The reader was released: a new check can claim it and verify.
        auto check = startCheck();
        ASSERT_TRUE(waitForPrompt());
        reader.send("SCAN ada-finger");
        EXPECT_EQ(finish(check).outcome, Outcome::Verified);
    }

    TEST_F(BiometricAuthenticatorFprintdTest, UnpluggedReaderFails)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        ASSERT_TRUE(waitForPrompt());
        // The device goes away while the fprintd process stays, unlike in VanishedServiceFails.
        reader.send("UNPLUG");
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.description, "the fingerprint reader failed");
    }

    TEST_F(BiometricAuthenticatorFprintdTest, VanishedServiceFails)
    {
        VirtualReader reader;
        reader.enroll("ada-finger");
        auto check = startCheck();
        ASSERT_TRUE(waitForPrompt());
        // Returns once the process has ended and its bus name is free. The destructor calls kill
        // again later, which then does nothing.
        reader.kill();
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Failed);
    }

    TEST_F(BiometricAuthenticatorFprintdTest, NoReaderFailsWithoutADialog)
    {
        // The service runs without a device, so the check has to end by itself: no finger is
        // placed and no dialog is answered.
        VirtualReader reader(VirtualReader::Reader::Absent);
        auto check = startCheck();
        auto const result = finish(check);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.description, "no fingerprint reader is available");
    }

    TEST_F(BiometricAuthenticatorFprintdTest, RefusesToWaitOnTheMainThread)
    {
        // Called directly, so it runs on the thread that would have to show the dialog. Waiting
        // here would stop the event loop that the answer depends on, so the call has to come back
        // with a failure.
        auto const result = m_authenticator.authenticate("Verifying Account");
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(visiblePrompt(), nullptr);
    }

}
}
