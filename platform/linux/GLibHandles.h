#pragma once

// Owning handles for the GLib, GIO and libsecret objects the adapters use, so that every
// early return frees what it holds.

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <string>

namespace fernwick::platform::detail {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// A place for a GError that frees what the call put there.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(ErrorSlot const&) = delete;
    ErrorSlot& operator=(ErrorSlot const&) = delete;
    ~ErrorSlot() { g_clear_error(&m_error); }
    [[nodiscard]] GError** out()
    {
        g_clear_error(&m_error);
        return &m_error;
    }
    [[nodiscard]] GError const* get() const { return m_error; }
    [[nodiscard]] explicit operator bool() const { return m_error != nullptr; }
    // The message with a D-Bus error's remote name taken off.
    [[nodiscard]] std::string message() const
    {
        if (!m_error)
            return {};
        if (g_dbus_error_is_remote_error(m_error)) {
            GErrorPtr copy(g_error_copy(m_error));
            g_dbus_error_strip_remote_error(copy.get());
            return copy->message;
        }
        return m_error->message;
    }
    // The D-Bus error name of a remote error, else empty.
    [[nodiscard]] std::string remoteName() const
    {
        if (!m_error)
            return {};
        GCharPtr name(g_dbus_error_get_remote_error(m_error));
        return name ? std::string(name.get()) : std::string();
    }

private:
    GError* m_error = nullptr;
};

}
