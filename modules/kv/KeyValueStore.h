#pragma once

// The key-value store's logic: the storage directory with its "manifest.json" and value files,
// the in-memory manifest map and the cache of long values, and the six operations. Each operation
// returns the values its callback gets. Not thread-safe: one store is used from one queue.
//
// On disk: "manifest.json" is one compact JSON object mapping each key to its value (a string of
// at most 1024 UTF-16 code units) or to null, when the value lies in a file of its own named by
// the lower-case MD5 of all the key's UTF-8 bytes. No file ever holds the values of two keys: a
// long value whose file name another live key already owns (two keys with the same MD5) stays in
// the manifest instead.

#include "host/Value.h"
#include "modules/kv/Migration.h"
#include "modules/kv/ValueCache.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fernwick::storage::kv {

inline constexpr std::size_t inlineThreshold = 1024;
inline constexpr std::size_t defaultCacheBytes = 32u << 20;
inline constexpr char const* manifestFileName = "manifest.json";
// The domain of the error records that a merge of text that is not JSON answers with.
inline constexpr char const* jsonErrorDomain = "FernwickJSONErrorDomain";
enum class JsonErrorCode { NotJson = 1, NotAnObject = 2, TooDeep = 3 };
// How deeply a merge lets arrays and objects nest, in the stored value and in the patch. Parsing,
// merging and writing JSON recurse once a level, on the store's queue; deeper text is refused
// before any of them runs.
inline constexpr std::size_t maxMergeDepth = 512;

// The value file's name for `key`: the lower-case MD5 of all its UTF-8 bytes, NULs included.
[[nodiscard]] std::string valueFileName(std::string const& key);

class KeyValueStore {
public:
    explicit KeyValueStore(StoreLocations locations, std::size_t cacheBytes = defaultCacheBytes);

    // keys → [errors or null, [[key, value or null], ...]]
    [[nodiscard]] std::vector<host::Value> get(host::Value const& keys);
    // [[key, value], ...] → [errors or null]
    [[nodiscard]] std::vector<host::Value> set(host::Value const& pairs);
    // [[key, JSON text], ...] → [errors or null]
    [[nodiscard]] std::vector<host::Value> merge(host::Value const& pairs);
    // keys → [errors or null]
    [[nodiscard]] std::vector<host::Value> remove(host::Value const& keys);
    // → [error or null]
    [[nodiscard]] std::vector<host::Value> clear();
    // → [null, [key, ...]] (keys in byte order)
    [[nodiscard]] std::vector<host::Value> listKeys();

    [[nodiscard]] StoreLocations const& locations() const { return m_locations; }

private:
    struct ValueRead {
        std::optional<std::string> value;
        std::optional<host::Object> error;
    };

    // Creates the directory (once per process) and loads the manifest (once per store); the error
    // object that stops the operation when either fails.
    [[nodiscard]] std::optional<host::Object> setUp();
    // Sets or clears the directory's backup attribute from "RCTAsyncStorageExcludeFromBackup".
    void applyBackupSetting() const;
    [[nodiscard]] std::optional<host::Object> loadManifest();
    // Builds the owners of the value files from the manifest map, and gives each key with a NUL
    // the file that older builds kept under a shorter name, where that file can be only its.
    void adoptValueFiles();
    // Renames the storage directory to "<name>.corrupt-<UTC time stamp>" beside it and gives the
    // new path; no value, with the reason in `error`, when that fails.
    [[nodiscard]] std::optional<std::filesystem::path> keepAside(std::error_code& error) const;
    [[nodiscard]] ValueRead valueOf(std::string const& key);
    // Stores one [key, value] pair; `changed` turns true when the manifest map changed.
    [[nodiscard]] std::optional<host::Object> writePair(host::Value const& pair, bool& changed);
    [[nodiscard]] std::optional<host::Object> writeManifest();
    // The frame of set, merge and remove: set-up, the list check, `change` for each entry of
    // `list` (an error object, or none; it turns `changed` true when the manifest map changed),
    // then one manifest write when anything changed. → [errors or null]
    using EntryChange = std::function<std::optional<host::Object>(host::Value const& entry, bool& changed)>;
    [[nodiscard]] std::vector<host::Value> changeEach(
        host::Value const& list, char const* what, EntryChange const& change);
    void forgetValueFile(std::string const& key);
    [[nodiscard]] std::filesystem::path valuePath(std::string const& key) const;

    StoreLocations m_locations;
    bool m_setUp = false;
    // Key → inline value, or no value when it lies in the key's value file.
    std::map<std::string, std::optional<std::string>> m_manifest;
    ValueCache m_cache;
    // Keys whose value file is to go with the next manifest write (their value turned inline or
    // was removed).
    std::set<std::string> m_unreferencedFiles;
    // Value file name → the key whose value it holds. A name stays owned until the manifest that
    // no longer points at the file is on disk, so no other key can take the file before then.
    std::map<std::string, std::string> m_fileOwners;
};

}
