#pragma once

// The store that keeps the device's private key: the desktop's secret storage. Keys are found by
// their application tag, key type and label; a status tells what happened, with the keychain's
// status numbers so that the texts of keychainErrorToString: apply.

#include <openssl/crypto.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fernwick::platform {

using KeychainStatus = std::int32_t;

namespace keychainStatus {
    inline constexpr KeychainStatus success = 0;
    inline constexpr KeychainStatus itemNotFound = -25300;
    inline constexpr KeychainStatus duplicateItem = -25299;
    inline constexpr KeychainStatus authFailed = -25293;
    // The store cannot be reached (no session bus, no secret service).
    inline constexpr KeychainStatus notAvailable = -25291;
}

// Bytes of key material. The memory is wiped when the object lets go of it, so a private key
// does not linger in freed memory. Move-only, so no copy escapes the wipe.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<unsigned char const> bytes)
        : m_bytes(bytes.begin(), bytes.end())
    {
    }
    ~SecretBytes() { wipe(); }
    SecretBytes(SecretBytes&& other) noexcept
        : m_bytes(std::move(other.m_bytes))
    {
        other.m_bytes.clear();
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept
    {
        if (this != &other) {
            wipe();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    SecretBytes(SecretBytes const&) = delete;
    SecretBytes& operator=(SecretBytes const&) = delete;

    // Makes room for `size` bytes; earlier content is wiped first, so no reallocation leaves a
    // copy behind.
    void resize(std::size_t size)
    {
        wipe();
        m_bytes.resize(size);
    }
    [[nodiscard]] unsigned char* data() { return m_bytes.data(); }
    [[nodiscard]] unsigned char const* data() const { return m_bytes.data(); }
    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
    [[nodiscard]] bool empty() const { return m_bytes.empty(); }
    [[nodiscard]] std::span<unsigned char const> bytes() const { return m_bytes; }

    void wipe()
    {
        if (!m_bytes.empty())
            OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
    }

private:
    std::vector<unsigned char> m_bytes;
};

// Which keys a request is about. Every field is compared exactly (bytes, letter case).
struct KeyQuery {
    std::vector<unsigned char> applicationTag;
    std::string keyType;
    // No value: any label (the deletion query of an enrolment).
    std::optional<std::string> label;
};

struct KeyStoreResult {
    KeychainStatus status = keychainStatus::success;
    // What went wrong, in words, for messages; empty on success.
    std::string description;

    [[nodiscard]] bool ok() const { return status == keychainStatus::success; }
};

class KeyStore {
public:
    virtual ~KeyStore() = default;

    // Whether keys can be written now: the store answers and its default collection is unlocked.
    // Blocks on the session bus: call it from a worker thread. Fails with notAvailable when the
    // store cannot be reached and with authFailed when it is locked.
    [[nodiscard]] virtual KeyStoreResult checkWritable() = 0;

    // Removes every key that matches `query` (tag and type, and the label when the query has
    // one). success when keys were removed, itemNotFound when none matched, authFailed when the
    // store is locked, notAvailable when it cannot be reached. Worker thread.
    [[nodiscard]] virtual KeychainStatus remove(KeyQuery const& query) = 0;

    // Stores `key` under the query's tag, type and label (the label must be set), replacing a key
    // with the same three. Fails with authFailed when the store is locked and notAvailable when it
    // cannot be reached. Worker thread.
    [[nodiscard]] virtual KeyStoreResult store(KeyQuery const& query, SecretBytes const& key) = 0;

    // Finds the key with the query's tag, type and label (the label must be set) and puts its
    // bytes in `key`. itemNotFound when there is none, authFailed when the store is locked (a
    // locked store is told from a missing key), notAvailable when it cannot be reached. Worker
    // thread.
    [[nodiscard]] virtual KeyStoreResult find(KeyQuery const& query, SecretBytes& key) = 0;
};

}
