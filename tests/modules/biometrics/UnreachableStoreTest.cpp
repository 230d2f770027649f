// Without a Secret Service (no session bus, as on a headless machine) the credential says so and
// nothing is half done.

#include "modules/biometrics/RNBiometrics.h"

#include "fakes/AnswerRecorder.h"
#include "fakes/FakeBiometricAuthenticator.h"
#include "fakes/FakeMachineIdentifier.h"
#include "platform/linux/KeyStoreLibsecret.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fernwick::modules {
namespace {

    host::Rejection rejectionOf(test::AnswerRecorder const& recorder)
    {
        EXPECT_TRUE(test::pumpUntil([&] { return recorder.count() > 0; }));
        auto const answers = recorder.answers();
        EXPECT_EQ(answers.size(), 1u);
        auto const* rejection = answers.empty() ? nullptr : std::get_if<host::Rejection>(&answers.front());
        EXPECT_NE(rejection, nullptr);
        return rejection ? *rejection : host::Rejection {};
    }

    TEST(UnreachableKeyStore, EveryCallSaysTheStoreIsNotThere)
    {
        // This program never talks to a session bus before this point, so the address below is the
        // one GLib uses; it leads nowhere.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fernwick-test-bus", 1);

        auto store = std::make_shared<platform::KeyStoreLibsecret>();
        auto const writable = store->checkWritable();
        EXPECT_EQ(writable.status, platform::keychainStatus::notAvailable);
        EXPECT_NE(writable.description.find("cannot be reached"), std::string::npos) << writable.description;

        auto person = std::make_shared<test::FakeBiometricAuthenticator>();
        RNBiometrics module(
            store, person, std::make_shared<test::FakeMachineIdentifier>("6F0C3A2E-4B1D-4C8E-9A7F-2D5E8B1C0F93"));
        EXPECT_EQ(module.deleteBiometricKey(), platform::keychainStatus::notAvailable);

        test::AnswerRecorder enrolment;
        module.Enroll(host::Arguments({ host::Value("ada@example.com") }), enrolment.promise());
        auto const enrolError = rejectionOf(enrolment);
        EXPECT_EQ(enrolError.code, "storage_error");
        EXPECT_TRUE(enrolError.message.starts_with("SecItemAdd can't create sacObject: the ")) << enrolError.message;

        test::AnswerRecorder signing;
        module.SignChallenge(host::Arguments({ host::Value("ada@example.com"), host::Value("x") }), signing.promise());
        auto const signError = rejectionOf(signing);
        EXPECT_EQ(signError.code, "storage_error");
        EXPECT_EQ(signError.message, "Key not found: -25291");
        EXPECT_EQ(person->checks(), 0);
    }

}
}
