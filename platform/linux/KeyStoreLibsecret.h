#pragma once

// The key store on the desktop's Secret Service (libsecret). A key is one secret item whose
// lookup attributes are the application tag, the key type and the label; its secret is the key's
// DER bytes, stored and read as binary so nothing is cut at a NUL.

#include "platform/KeyStore.h"

#include <string>

typedef struct _GError GError;

namespace fernwick::platform {

class KeyStoreLibsecret final : public KeyStore {
public:
    [[nodiscard]] KeyStoreResult checkWritable() override;
    [[nodiscard]] KeychainStatus remove(KeyQuery const& query) override;
    [[nodiscard]] KeyStoreResult store(KeyQuery const& query, SecretBytes const& key) override;
    [[nodiscard]] KeyStoreResult find(KeyQuery const& query, SecretBytes& key) override;

private:
    enum class Collection { Unlocked, Locked, Missing, Unreachable };
    // The state of the default collection, asked anew: libsecret's cached property is only kept
    // up to date on a thread that runs its main context, which a worker does not.
    static Collection defaultCollection(std::string& description);
    // The one place where a failed call becomes a status.
    static KeyStoreResult resultFromError(GError const* error);
};

}
