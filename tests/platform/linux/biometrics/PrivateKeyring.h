#pragma once

// For tests that run against the private keyring that with-keyring.sh starts.

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace fernwick::test {

// Fails the test unless the program runs on the private session bus of with-keyring.sh: these
// tests write and delete keys, and must never do so in a real person's keyring.
inline void requirePrivateKeyring()
{
    ASSERT_NE(std::getenv("FERNWICK_TEST_PRIVATE_SESSION_BUS"), nullptr)
        << "run this test through tests/platform/linux/biometrics/with-keyring.sh (ctest does)";
}

// Locks the default collection, as a desktop does when the session locks. The private keyring
// cannot be unlocked again without a prompt, so tests that lock run in a program of their own.
inline void lockDefaultKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection
        = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    GList objects {};
    objects.data = collection;
    GList* locked = nullptr;
    secret_service_lock_sync(service, &objects, nullptr, &locked, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    EXPECT_EQ(g_list_length(locked), 1u);
    g_list_free_full(locked, g_object_unref);
    g_clear_error(&error);
    g_object_unref(collection);
    g_object_unref(service);
}

}
