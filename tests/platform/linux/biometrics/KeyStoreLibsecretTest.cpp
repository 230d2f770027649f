// The key store against the real gnome-keyring on a private session bus (with-keyring.sh).

#include "platform/linux/KeyStoreLibsecret.h"
#include "PrivateKeyring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwick::platform {
namespace {

    using Bytes = std::vector<unsigned char>;

    // Turns the tag into raw bytes, the form that KeyQuery holds. std::nullopt means no label,
    // which in a removal stands for every label, while "" is a label that happens to be empty.
    KeyQuery query(std::optional<std::string> label, std::string type = "rsa", std::string tag = "com.tovrel.Fernwick")
    {
        return { Bytes(tag.begin(), tag.end()), std::move(type), std::move(label) };
    }

    SecretBytes secret(Bytes const& bytes) { return SecretBytes(bytes); }

    // Looks up one key, checks the status on the way and copies the bytes out of the SecretBytes
    // for comparison. Some callers want only the status check and ignore the returned bytes.
    Bytes found(KeyStore& store, KeyQuery const& q, KeychainStatus expected = keychainStatus::success)
    {
        SecretBytes key;
        auto const result = store.find(q, key);
        EXPECT_EQ(result.status, expected) << result.description;
        return Bytes(key.bytes().begin(), key.bytes().end());
    }

    class KeyStoreLibsecretTest : public ::testing::Test {
    protected:
        // Leaving out the label removes all labels of a tag and type at once, and the three
        // removals cover the pairs of tag and type that these tests store. The results are dropped
        // because finding nothing is normal on an empty keyring.
        void SetUp() override
        {
            test::requirePrivateKeyring();
            // Every test starts with no keys of ours, whatever the one before left.
            for (auto const& type : { "rsa", "ec" })
                (void)m_store.remove(query(std::nullopt, type));
            (void)m_store.remove(query(std::nullopt, "rsa", "org.example.Other"));
        }

        KeyStoreLibsecret m_store;
    };

    TEST_F(KeyStoreLibsecretTest, BinaryKeysRoundTripByteForByte)
    {
        // NUL bytes and bytes that are no UTF-8 must survive.
        Bytes key { 0x30, 0x00, 0x82, 0xFF, 0x00, 0xC3, 0x28, 0x00 };
        // 1200 more bytes run through 0 to 255 four times and then from 0 to 175, so each byte
        // value occurs and the key is 1208 bytes long.
        for (int i = 0; i < 1200; ++i)
            key.push_back(static_cast<unsigned char>(i));
        ASSERT_TRUE(m_store.checkWritable().ok());
        auto const stored = m_store.store(query("ada@example.com"), secret(key));
        ASSERT_TRUE(stored.ok()) << stored.description;
        EXPECT_EQ(found(m_store, query("ada@example.com")), key);
    }

    TEST_F(KeyStoreLibsecretTest, LabelsAreExact)
    {
        ASSERT_TRUE(m_store.store(query("Ada@Example.com"), secret({ 1, 2, 3 })).ok());
        // These differ by case, a space behind, a space in front, a missing end, or are empty.
        // Each must miss instead of matching loosely, and the empty label must not act as a
        // wildcard.
        for (auto const* other : { "ada@example.com", "Ada@Example.com ", " Ada@Example.com", "Ada@Example", "" })
            EXPECT_TRUE(found(m_store, query(other), keychainStatus::itemNotFound).empty()) << '"' << other << '"';
        EXPECT_EQ(found(m_store, query("Ada@Example.com")), (Bytes { 1, 2, 3 }));
    }

    TEST_F(KeyStoreLibsecretTest, LabelsWithANulAreRefusedNotCut)
    {
        // 15 characters, a NUL and an "x" make 17. Read as a C string the label would end at the
        // NUL and name the key stored next.
        std::string const cut("ada@example.com\0x", 17);
        ASSERT_TRUE(m_store.store(query("ada@example.com"), secret({ 7 })).ok());
        EXPECT_TRUE(found(m_store, query(cut), keychainStatus::itemNotFound).empty());
        // A cut label would delete the other key here. Find and remove answer that nothing
        // matches, while store has to fail with a reason.
        EXPECT_EQ(m_store.remove(query(cut)), keychainStatus::itemNotFound);
        auto const stored = m_store.store(query(cut), secret({ 8 }));
        EXPECT_FALSE(stored.ok());
        EXPECT_EQ(stored.description, "a label cannot contain a NUL character");
        EXPECT_EQ(found(m_store, query("ada@example.com")), (Bytes { 7 }))
            << "the key of the shorter label is untouched";
    }

    TEST_F(KeyStoreLibsecretTest, StoringAgainReplacesTheKey)
    {
        ASSERT_TRUE(m_store.store(query("ada@example.com"), secret({ 1 })).ok());
        // The new key differs in length as well as content, so leftovers of the first one would
        // show.
        ASSERT_TRUE(m_store.store(query("ada@example.com"), secret({ 2, 2 })).ok());
        EXPECT_EQ(found(m_store, query("ada@example.com")), (Bytes { 2, 2 }));
        // One item, not two: a single removal leaves nothing.
        EXPECT_EQ(m_store.remove(query("ada@example.com")), keychainStatus::success);
        EXPECT_EQ(m_store.remove(query("ada@example.com")), keychainStatus::itemNotFound);
    }

    TEST_F(KeyStoreLibsecretTest, RemovalWithoutLabelTakesEveryKeyOfTagAndType)
    {
        // The first two keys match the removal below; the other two differ from it in only the
        // type or only the tag. Three of the four share a label, so the label alone cannot tell
        // them apart.
        ASSERT_TRUE(m_store.store(query("a@example.com"), secret({ 1 })).ok());
        ASSERT_TRUE(m_store.store(query("b@example.com"), secret({ 2 })).ok());
        ASSERT_TRUE(m_store.store(query("a@example.com", "ec"), secret({ 3 })).ok());
        ASSERT_TRUE(m_store.store(query("a@example.com", "rsa", "org.example.Other"), secret({ 4 })).ok());

        // One call has to take both labels and still reports a plain success.
        EXPECT_EQ(m_store.remove(query(std::nullopt)), keychainStatus::success);

        found(m_store, query("a@example.com"), keychainStatus::itemNotFound);
        found(m_store, query("b@example.com"), keychainStatus::itemNotFound);
        EXPECT_EQ(found(m_store, query("a@example.com", "ec")), (Bytes { 3 })) << "another key type stays";
        EXPECT_EQ(found(m_store, query("a@example.com", "rsa", "org.example.Other")), (Bytes { 4 }))
            << "another tag stays";
    }

    TEST_F(KeyStoreLibsecretTest, RemovingWhenNothingExistsReportsNotFound)
    {
        // Both forms of removal, for every label and for a single one, report an empty result
        // instead of success.
        EXPECT_EQ(m_store.remove(query(std::nullopt)), keychainStatus::itemNotFound);
        EXPECT_EQ(m_store.remove(query("nobody@example.com")), keychainStatus::itemNotFound);
    }

    TEST_F(KeyStoreLibsecretTest, KeysNeedALabelToBeStoredOrFound)
    {
        // A missing label is a wildcard only for remove. Storing would have no name for the key
        // and finding could not pick one, so the first fails and the second reports that nothing
        // was found.
        EXPECT_FALSE(m_store.store(query(std::nullopt), secret({ 1 })).ok());
        found(m_store, query(std::nullopt), keychainStatus::itemNotFound);
    }

    // Runs in a program of its own (see CMakeLists.txt): the keyring stays locked afterwards.
    TEST(LockedKeyStoreLibsecret, LockedKeyringIsToldFromAMissingKey)
    {
        test::requirePrivateKeyring();
        KeyStoreLibsecret store;
        // Stored before the lock, so that the lookups below ask for one key that exists and one
        // that does not.
        ASSERT_TRUE(store.store(query("ada@example.com"), secret({ 9 })).ok());
        test::lockDefaultKeyring();

        auto const writable = store.checkWritable();
        EXPECT_EQ(writable.status, keychainStatus::authFailed);
        EXPECT_EQ(writable.description, "the keyring is locked");
        // Both lookups must give authFailed. If the locked keyring answered itemNotFound, a caller
        // would take an existing key for a missing one.
        found(store, query("ada@example.com"), keychainStatus::authFailed);
        found(store, query("nobody@example.com"), keychainStatus::authFailed);
        EXPECT_EQ(store.store(query("ada@example.com"), secret({ 1 })).status, keychainStatus::authFailed);
        // Without a label as well, the lock must not be reported as an empty keyring.
        EXPECT_EQ(store.remove(query(std::nullopt)), keychainStatus::authFailed);
    }

}
}
