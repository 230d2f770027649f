#include "platform/linux/KeyStoreLibsecret.h"

#include "platform/AppIdentity.h"
#include "platform/Ports.h"
#include "platform/linux/GLibHandles.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <string_view>

namespace fernwick::platform {

using detail::ErrorSlot;
using detail::GHashTablePtr;
using detail::GVariantPtr;

namespace {

    constexpr int busTimeoutMs = 10000;

    SecretSchema const* deviceKeySchema()
    {
        static SecretSchema const schema = {
            "com.tovrel.Fernwick.DeviceKey",
            SECRET_SCHEMA_NONE,
            {
                { "application-tag", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "key-type", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "label", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
        };
        return &schema;
    }

    // The attribute table of a query. The table borrows the strings of `texts`, which must outlive it.
    struct Attributes {
        explicit Attributes(KeyQuery const& query)
            : tag(query.applicationTag.begin(), query.applicationTag.end())
            , type(query.keyType)
            , label(query.label)
            , table(g_hash_table_new(g_str_hash, g_str_equal))
        {
            g_hash_table_insert(table.get(), const_cast<char*>("application-tag"), tag.data());
            g_hash_table_insert(table.get(), const_cast<char*>("key-type"), type.data());
            if (label)
                g_hash_table_insert(table.get(), const_cast<char*>("label"), label->data());
        }

        std::string tag;
        std::string type;
        std::optional<std::string> label;
        GHashTablePtr table;
    };

    // The keyring takes attributes as C strings, so a NUL would cut one short and match another
    // key's ("a@b\0x" would be "a@b"). No stored key has such an attribute.
    bool hasNul(KeyQuery const& query)
    {
        auto const nul = [](auto const& text) { return std::find(text.begin(), text.end(), '\0') != text.end(); };
        return nul(query.applicationTag) || nul(query.keyType) || (query.label && nul(*query.label));
    }

    struct SecretValueUnref {
        void operator()(SecretValue* value) const { secret_value_unref(value); }
    };
    using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

}

KeyStoreLibsecret::Collection KeyStoreLibsecret::defaultCollection(std::string& description)
{
    ErrorSlot error;
    detail::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        description = "the session bus cannot be reached: " + error.message();
        return Collection::Unreachable;
    }
    GVariantPtr alias(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, error.out()));
    if (!alias) {
        description = "the secret service cannot be reached: " + error.message();
        return Collection::Unreachable;
    }
    char const* path = nullptr;
    g_variant_get(alias.get(), "(&o)", &path);
    if (std::string_view(path) == "/") {
        description = "the secret service has no default keyring";
        return Collection::Missing;
    }
    GVariantPtr locked(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets", path,
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, error.out()));
    if (!locked) {
        description = "the default keyring cannot be read: " + error.message();
        return Collection::Unreachable;
    }
    GVariant* boxed = nullptr;
    g_variant_get(locked.get(), "(v)", &boxed);
    GVariantPtr value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
        description = "the default keyring reports no lock state";
        return Collection::Unreachable;
    }
    if (g_variant_get_boolean(value.get())) {
        description = "the keyring is locked";
        return Collection::Locked;
    }
    return Collection::Unlocked;
}

KeyStoreResult KeyStoreLibsecret::resultFromError(GError const* error)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return { keychainStatus::authFailed, "the keyring is locked" };
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        return { keychainStatus::itemNotFound, error->message };
    return { keychainStatus::notAvailable, std::string("the secret service failed: ") + error->message };
}

KeyStoreResult KeyStoreLibsecret::checkWritable()
{
    std::string description;
    switch (defaultCollection(description)) {
    case Collection::Unlocked:
        return {};
    case Collection::Locked:
        return { keychainStatus::authFailed, description };
    case Collection::Missing:
    case Collection::Unreachable:
        break;
    }
    return { keychainStatus::notAvailable, description };
}

KeychainStatus KeyStoreLibsecret::remove(KeyQuery const& query)
{
    if (hasNul(query))
        return keychainStatus::itemNotFound;
    Attributes attributes(query);
    ErrorSlot error;
    if (secret_password_clearv_sync(deviceKeySchema(), attributes.table.get(), nullptr, error.out()))
        return keychainStatus::success;
    if (error)
        return resultFromError(error.get()).status;
    // Nothing removed and no error: nothing matched, or the keyring is locked and hid its items.
    std::string description;
    return defaultCollection(description) == Collection::Locked ? keychainStatus::authFailed
                                                                : keychainStatus::itemNotFound;
}

KeyStoreResult KeyStoreLibsecret::store(KeyQuery const& query, SecretBytes const& key)
{
    if (!query.label)
        return { keychainStatus::notAvailable, "a key needs a label" };
    if (hasNul(query))
        return { keychainStatus::notAvailable, "a label cannot contain a NUL character" };
    Attributes attributes(query);
    // secret_value_new copies the bytes into libsecret's own memory, which it wipes when freed.
    SecretValuePtr value(secret_value_new(
        reinterpret_cast<gchar const*>(key.data()), static_cast<gssize>(key.size()), "application/octet-stream"));
    std::string const itemLabel = appIdentity().name + " device key (" + *query.label + ")";
    ErrorSlot error;
    if (!secret_password_storev_binary_sync(deviceKeySchema(), attributes.table.get(), SECRET_COLLECTION_DEFAULT,
            itemLabel.c_str(), value.get(), nullptr, error.out()))
        return error ? resultFromError(error.get())
                     : KeyStoreResult { keychainStatus::notAvailable, "the key was not stored" };
    return {};
}

KeyStoreResult KeyStoreLibsecret::find(KeyQuery const& query, SecretBytes& key)
{
    if (!query.label)
        return { keychainStatus::itemNotFound, "a key is found by its label" };
    if (hasNul(query))
        return { keychainStatus::itemNotFound, "no key has a label with a NUL character" };
    Attributes attributes(query);
    ErrorSlot error;
    SecretValuePtr value(
        secret_password_lookupv_binary_sync(deviceKeySchema(), attributes.table.get(), nullptr, error.out()));
    if (error)
        return resultFromError(error.get());
    if (!value) {
        // A locked keyring answers like a missing key; tell them apart.
        std::string description;
        if (defaultCollection(description) == Collection::Locked)
            return { keychainStatus::authFailed, description };
        return { keychainStatus::itemNotFound, "no key with this label" };
    }
    gsize length = 0;
    auto const* bytes = reinterpret_cast<unsigned char const*>(secret_value_get(value.get(), &length));
    key = SecretBytes(std::span<unsigned char const>(bytes, length));
    return {};
}

}

using fernwick::platform::KeyStoreLibsecret;
FERNWICK_PROVIDE_PORT(fernwick::platform::KeyStore, KeyStoreLibsecret)
