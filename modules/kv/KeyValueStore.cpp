#include "modules/kv/KeyValueStore.h"

#include "host/Json.h"
#include "host/Promise.h"
#include "modules/kv/DeepMerge.h"
#include "modules/kv/JsonText.h"
#include "modules/kv/TextFile.h"
#include "modules/kv/ValueDescription.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

namespace fernwick::storage::kv {

namespace fs = std::filesystem;
using host::Array;
using host::Null;
using host::Object;
using host::Value;

namespace {

    // The storage directories created by this process. A clear takes its directory off the list, so
    // the next operation's setup creates it again.
    class CreatedDirectories {
    public:
        static CreatedDirectories& instance()
        {
            static CreatedDirectories directories;
            return directories;
        }
        bool contains(fs::path const& path)
        {
            std::lock_guard lock(m_mutex);
            return m_paths.contains(path);
        }
        void add(fs::path const& path)
        {
            std::lock_guard lock(m_mutex);
            m_paths.insert(path);
        }
        void remove(fs::path const& path)
        {
            std::lock_guard lock(m_mutex);
            m_paths.erase(path);
        }

    private:
        std::mutex m_mutex;
        std::set<fs::path> m_paths;
    };

    Object errorObject(std::string message, std::optional<Value> key = std::nullopt)
    {
        Object error { { "message", std::move(message) } };
        if (key)
            error.set("key", std::move(*key));
        return error;
    }

    // A fixed text followed, without a separator, by the description of the system error.
    Object systemError(char const* text, std::error_code const& error, std::optional<Value> key = std::nullopt)
    {
        return errorObject(text + error.message(), std::move(key));
    }

    Object readError(TextFileResult const& read, std::string const& key)
    {
        if (read.status == TextFileResult::Status::WrongEncoding) {
            return errorObject(
                "Incorrect encoding of storage file: " + std::to_string(static_cast<int>(read.encoding)), Value(key));
        }
        return systemError("Failed to read storage file.", read.error, Value(key));
    }

    // Input errors (a malformed pair, a bad key) also go to the log, as they point at a script bug.
    Object loggedInputError(Object error)
    {
        platform::log("\nError: " + describeValue(Value(error)));
        return error;
    }

    // The error record a merge answers with when a text is not a JSON object: the fields of a
    // promise rejection, with the code made from the domain and the number.
    Object jsonErrorRecord(JsonErrorCode code, std::string message)
    {
        std::string domain = jsonErrorDomain;
        std::string codeText = "E";
        for (char c : domain)
            codeText.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        codeText += std::to_string(static_cast<int>(code));
        auto rejection = host::makeRejection(codeText, std::move(message));
        Array stack;
        stack.reserve(rejection.nativeStack.size());
        for (auto& line : rejection.nativeStack)
            stack.emplace_back(std::move(line));
        return Object {
            { "code", std::move(rejection.code) },
            { "message", std::move(rejection.message) },
            { "domain", domain },
            { "userInfo", Null {} },
            { "nativeStackIOS", std::move(stack) },
        };
    }

    Value errorsOrNull(Array errors)
    {
        if (errors.empty())
            return Null {};
        return errors;
    }

    Array const* listArgument(Value const& list, char const* what, Array& errors)
    {
        if (auto const* array = list.array())
            return array;
        errors.emplace_back(errorObject(std::string("Expected a list of ") + what + ", got: " + describeValue(list)));
        return nullptr;
    }

    std::string manifestText(std::map<std::string, std::optional<std::string>> const& manifest)
    {
        std::string text = "{";
        for (auto const& [key, value] : manifest) {
            if (text.size() > 1)
                text.push_back(',');
            appendJsonString(text, key);
            text.push_back(':');
            if (value)
                appendJsonString(text, *value);
            else
                text += "null";
        }
        text.push_back('}');
        return text;
    }

}

namespace {

    std::string md5Hex(std::string_view bytes)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        std::string name;
        if (EVP_Digest(bytes.data(), bytes.size(), digest, &digestLength, EVP_md5(), nullptr) != 1)
            return name;
        static constexpr char hex[] = "0123456789abcdef";
        for (unsigned int i = 0; i < digestLength; ++i) {
            name.push_back(hex[digest[i] >> 4]);
            name.push_back(hex[digest[i] & 0xf]);
        }
        return name;
    }

    // The name that older builds gave the value file of a key with a NUL: the digest stopped at the
    // first NUL, so "c" and "c\0z" shared one file.
    std::string legacyValueFileName(std::string const& key)
    {
        return md5Hex(std::string_view(key).substr(0, key.find('\0')));
    }

}

std::string valueFileName(std::string const& key) { return md5Hex(key); }

KeyValueStore::KeyValueStore(StoreLocations locations, std::size_t cacheBytes)
    : m_locations(std::move(locations))
    , m_cache(cacheBytes)
{
}

fs::path KeyValueStore::valuePath(std::string const& key) const { return m_locations.storage / valueFileName(key); }

std::optional<Object> KeyValueStore::setUp()
{
    auto& created = CreatedDirectories::instance();
    bool createdNow = false;
    if (!created.contains(m_locations.storage)) {
        std::error_code error;
        fs::create_directories(m_locations.storage, error);
        if (error)
            return systemError("Failed to create storage directory.", error);
        created.add(m_locations.storage);
        createdNow = true;
    }
    // The backup setting goes on the directory at the first setup and on every directory the
    // store makes anew (after a clear), so a re-created directory is never left unmarked.
    if (!m_setUp || createdNow)
        applyBackupSetting();
    if (m_setUp)
        return std::nullopt;

    if (auto failure = loadManifest())
        return failure;
    m_setUp = true;
    return std::nullopt;
}

void KeyValueStore::applyBackupSetting() const
{
    std::error_code error;
    if (!fs::is_directory(m_locations.storage, error))
        return;
    bool exclude = platform::infoBool("RCTAsyncStorageExcludeFromBackup").value_or(true);
    if (!platform::setBackupAttribute(
            m_locations.storage, exclude ? platform::Backup::Exclude : platform::Backup::Include)) {
        platform::log("Failed to set the backup attribute of the storage directory " + m_locations.storage.string()
            + ": " + std::strerror(errno));
    }
}

std::optional<Object> KeyValueStore::loadManifest()
{
    auto path = m_locations.storage / manifestFileName;
    auto read = readTextFile(path);
    m_manifest.clear();
    m_fileOwners.clear();
    switch (read.status) {
    case TextFileResult::Status::Missing:
        platform::log(platform::LogLevel::Trace, "Manifest does not exist - creating a new one.\n\n" + path.string());
        return std::nullopt;
    case TextFileResult::Status::ReadFailed:
    case TextFileResult::Status::WrongEncoding: {
        // Never replace a manifest that exists but cannot be read: the operation fails and the
        // next one tries again.
        auto error = readError(read, manifestFileName);
        platform::log("Could not open the existing manifest, perhaps data protection is enabled?\n\n"
            + describeValue(Value(error)));
        return error;
    }
    case TextFileResult::Status::Text:
        break;
    }

    // The plain (sorted) JSON object: the insertion-ordered one is slow to build for many keys.
    nlohmann::json parsed;
    std::string parseError;
    try {
        parsed = nlohmann::json::parse(read.text);
        if (!parsed.is_object())
            parseError = "the manifest is not a JSON object";
    } catch (nlohmann::json::exception const& error) {
        parseError = parseErrorText(error);
    }
    if (!parseError.empty()) {
        // The keys are gone for the store, but nothing is destroyed: the directory as it was, the
        // manifest and every value file, moves aside, and the store starts empty in a new one.
        // When it cannot move, the store does not start: an empty manifest would be written over
        // the old one with the next change.
        std::error_code error;
        auto const aside = keepAside(error);
        if (!aside) {
            platform::log("Failed to parse manifest and to move the storage directory aside.\n\n" + parseError + "\n\n"
                + error.message());
            return systemError("Failed to move the unreadable manifest aside.", error, Value(manifestFileName));
        }
        platform::log("Failed to parse manifest - creating a new one.\n\n" + parseError
            + "\n\nThe storage directory as it was is kept in " + aside->string());
        fs::create_directories(m_locations.storage, error);
        if (error)
            return systemError("Failed to create storage directory.", error);
        applyBackupSetting();
        return std::nullopt;
    }
    // Members that are neither a string nor null name no value, as in a manifest that never held them.
    for (auto& [key, value] : parsed.items()) {
        if (value.is_string())
            m_manifest.emplace(key, std::move(value.get_ref<std::string&>()));
        else if (value.is_null())
            m_manifest.emplace(key, std::nullopt);
    }
    adoptValueFiles();
    return std::nullopt;
}

std::optional<fs::path> KeyValueStore::keepAside(std::error_code& error) const
{
    auto const now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    auto const base = m_locations.storage.filename().string() + ".corrupt-" + stamp;
    // A second one within the same second gets a number; an existing folder is never replaced.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto target = m_locations.storage.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        fs::rename(m_locations.storage, target, error);
        if (error)
            return std::nullopt;
        return target;
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

void KeyValueStore::adoptValueFiles()
{
    m_fileOwners.clear();
    std::map<std::string, std::vector<std::string const*>> legacyClaims;
    for (auto const& [key, value] : m_manifest) {
        if (value)
            continue;
        m_fileOwners.emplace(valueFileName(key), key);
        if (key.find('\0') != std::string::npos)
            legacyClaims[legacyValueFileName(key)].push_back(&key);
    }
    // A key with a NUL whose own file is missing may have its value under the older, shorter
    // name. The file is taken only when no other key can own it: not a key that names it today,
    // not a second key with the same text before the NUL (whose value it may hold instead).
    for (auto const& [legacyName, claimants] : legacyClaims) {
        if (claimants.size() != 1 || m_fileOwners.contains(legacyName))
            continue;
        auto const& key = *claimants.front();
        std::error_code error;
        auto const target = valuePath(key);
        auto const legacy = m_locations.storage / legacyName;
        if (fs::exists(target, error) || !fs::is_regular_file(legacy, error))
            continue;
        fs::rename(legacy, target, error);
        if (error)
            platform::log(
                "Failed to move the value file " + legacy.string() + " to " + target.string() + ": " + error.message());
    }
}

KeyValueStore::ValueRead KeyValueStore::valueOf(std::string const& key)
{
    auto member = m_manifest.find(key);
    if (member == m_manifest.end())
        return {};
    if (member->second)
        return { member->second, std::nullopt };
    if (auto cached = m_cache.find(key))
        return { std::move(cached), std::nullopt };
    auto read = readTextFile(valuePath(key));
    if (read.status == TextFileResult::Status::Text) {
        m_cache.put(key, read.text);
        return { std::move(read.text), std::nullopt };
    }
    // The file is gone or unreadable: the key has no value any more. The map changes now and the
    // manifest file with the next write.
    m_manifest.erase(member);
    if (auto owner = m_fileOwners.find(valueFileName(key)); owner != m_fileOwners.end() && owner->second == key)
        m_fileOwners.erase(owner);
    if (read.status == TextFileResult::Status::Missing)
        return {};
    return { std::nullopt, readError(read, key) };
}

void KeyValueStore::forgetValueFile(std::string const& key)
{
    // The file goes only once a manifest that no longer points at it is on disk: deleting it
    // first would leave the old manifest pointing at nothing if the process died in between.
    m_cache.erase(key);
    m_unreferencedFiles.insert(key);
}

std::optional<Object> KeyValueStore::writePair(Value const& pair, bool& changed)
{
    auto const* entry = pair.array();
    if (!entry || entry->size() != 2 || !(*entry)[1].isString()) {
        return loggedInputError(errorObject(
            "Entries must be arrays of the form [key: string, value: string], got: " + describeValue(pair)));
    }
    auto const& keyValue = (*entry)[0];
    if (!keyValue.isString())
        return loggedInputError(
            errorObject("Invalid key - must be a string.  Key: " + describeValue(keyValue), keyValue));
    auto const& key = keyValue.asString();
    if (key.empty())
        return loggedInputError(errorObject("Invalid key - must be at least one character.  Key: ", keyValue));
    auto const& value = (*entry)[1].asString();

    auto member = m_manifest.find(key);
    if (utf16Length(value) <= inlineThreshold) {
        if (member != m_manifest.end() && !member->second)
            forgetValueFile(key);
        m_manifest.insert_or_assign(key, value);
        changed = true;
        return std::nullopt;
    }

    auto const fileName = valueFileName(key);
    if (auto owner = m_fileOwners.find(fileName); owner != m_fileOwners.end() && owner->second != key) {
        // Another live key's file has this name (the two keys have the same MD5): writing it would
        // swap their values. This value stays in the manifest, which takes strings of any length.
        platform::log("The value file of key " + describeValue(keyValue) + " would be the one of key "
            + describeValue(Value(owner->second)) + "; the value is kept in the manifest");
        if (member != m_manifest.end() && !member->second)
            forgetValueFile(key);
        m_manifest.insert_or_assign(key, value);
        changed = true;
        return std::nullopt;
    }
    if (auto error = platform::writeFileAtomically(m_locations.storage / fileName, value))
        return systemError("Failed to write value.", error, keyValue);
    m_fileOwners.insert_or_assign(fileName, key);
    m_cache.put(key, value);
    if (member == m_manifest.end() || member->second) {
        m_manifest.insert_or_assign(key, std::nullopt);
        changed = true;
    }
    return std::nullopt;
}

std::optional<Object> KeyValueStore::writeManifest()
{
    if (auto error = platform::writeFileAtomically(m_locations.storage / manifestFileName, manifestText(m_manifest)))
        return systemError("Failed to write manifest file.", error);
    for (auto const& key : m_unreferencedFiles) {
        auto member = m_manifest.find(key);
        if (member != m_manifest.end() && !member->second)
            continue; // the key went back to its file
        auto owner = m_fileOwners.find(valueFileName(key));
        if (owner == m_fileOwners.end() || owner->second != key)
            continue; // the file is not this key's
        std::error_code ignored;
        fs::remove(m_locations.storage / owner->first, ignored);
        m_fileOwners.erase(owner);
    }
    m_unreferencedFiles.clear();
    return std::nullopt;
}

std::vector<Value> KeyValueStore::get(Value const& keys)
{
    if (auto failure = setUp())
        return { Array { std::move(*failure) }, Null {} };
    Array errors;
    Array pairs;
    if (auto const* list = listArgument(keys, "keys", errors)) {
        pairs.reserve(list->size());
        for (auto const& key : *list) {
            if (!key.isString()) {
                pairs.emplace_back(Array { key, Null {} });
                continue;
            }
            auto read = valueOf(key.asString());
            if (read.error)
                errors.emplace_back(std::move(*read.error));
            pairs.emplace_back(Array { key, read.value ? Value(std::move(*read.value)) : Value(Null {}) });
        }
    }
    return { errorsOrNull(std::move(errors)), std::move(pairs) };
}

std::vector<Value> KeyValueStore::changeEach(Value const& list, char const* what, EntryChange const& change)
{
    if (auto failure = setUp())
        return { Array { std::move(*failure) } };
    Array errors;
    bool changed = false;
    if (auto const* entries = listArgument(list, what, errors)) {
        for (auto const& entry : *entries) {
            if (auto error = change(entry, changed))
                errors.emplace_back(std::move(*error));
        }
    }
    if (changed) {
        if (auto error = writeManifest())
            errors.emplace_back(std::move(*error));
    }
    return { errorsOrNull(std::move(errors)) };
}

std::vector<Value> KeyValueStore::set(Value const& pairs)
{
    return changeEach(pairs, "pairs", [&](Value const& pair, bool& changed) { return writePair(pair, changed); });
}

std::vector<Value> KeyValueStore::merge(Value const& pairs)
{
    return changeEach(pairs, "pairs", [&](Value const& pair, bool& changed) -> std::optional<Object> {
        auto const* entry = pair.array();
        if (!entry || entry->empty()) {
            // Without a first element there is no key to merge into.
            return loggedInputError(errorObject(
                "Entries must be arrays of the form [key: string, value: string], got: " + describeValue(pair)));
        }
        auto const& keyValue = (*entry)[0];
        ValueRead stored;
        if (keyValue.isString())
            stored = valueOf(keyValue.asString());
        if (stored.error)
            return std::move(stored.error);
        if (!stored.value || entry->size() != 2 || !(*entry)[1].isString()) {
            // No value yet (or a malformed pair, which set reports): the patch is stored as it
            // is, unparsed.
            return writePair(pair, changed);
        }
        auto const& key = keyValue.asString();
        // Parsing, merging and writing recurse once a level: text nested deeper than the bound
        // would overflow the queue's stack, so it is refused before any of them runs.
        std::string const& patchText = (*entry)[1].asString();
        for (std::string const* text : { &std::as_const(*stored.value), &patchText }) {
            if (nestsDeeperThan(*text, maxMergeDepth)) {
                return jsonErrorRecord(JsonErrorCode::TooDeep,
                    std::string(text == &patchText ? "The patch" : "The stored value") + " of key "
                        + describeValue(keyValue) + " nests arrays and objects deeper than "
                        + std::to_string(maxMergeDepth) + " levels");
            }
        }
        auto target = parseJson(*stored.value);
        auto patch = parseJson((*entry)[1].asString());
        if (!target.value || !patch.value) {
            auto const& failed = !target.value ? target : patch;
            return jsonErrorRecord(JsonErrorCode::NotJson,
                std::string(!target.value ? "The stored value" : "The patch") + " of key " + describeValue(keyValue)
                    + " is not valid JSON: " + failed.error);
        }
        if (!target.value->is_object() || !patch.value->is_object()) {
            return jsonErrorRecord(JsonErrorCode::NotAnObject,
                std::string(!target.value->is_object() ? "The stored value" : "The patch") + " of key "
                    + describeValue(keyValue) + " is not a JSON object; only objects can be merged");
        }
        if (!deepMerge(*target.value, *patch.value))
            return std::nullopt;
        return writePair(Value(Array { key, compactJson(*target.value) }), changed);
    });
}

std::vector<Value> KeyValueStore::remove(Value const& keys)
{
    return changeEach(keys, "keys", [&](Value const& keyValue, bool& changed) -> std::optional<Object> {
        if (!keyValue.isString()) {
            return loggedInputError(
                errorObject("Invalid key - must be a string.  Key: " + describeValue(keyValue), keyValue));
        }
        auto const& key = keyValue.asString();
        if (key.empty())
            return loggedInputError(errorObject("Invalid key - must be at least one character.  Key: ", keyValue));
        auto member = m_manifest.find(key);
        if (member == m_manifest.end())
            return std::nullopt;
        if (!member->second)
            forgetValueFile(key);
        m_manifest.erase(member);
        changed = true;
        return std::nullopt;
    });
}

std::vector<Value> KeyValueStore::clear()
{
    m_manifest.clear();
    m_cache.clear();
    m_unreferencedFiles.clear();
    m_fileOwners.clear();
    CreatedDirectories::instance().remove(m_locations.storage);
    std::error_code error;
    auto status = fs::symlink_status(m_locations.storage, error);
    if (!fs::exists(status)) {
        // Removing nothing is a failure here: the script learns that there was no store.
        return { systemError(
            "Failed to delete storage directory.", std::make_error_code(std::errc::no_such_file_or_directory)) };
    }
    fs::remove_all(m_locations.storage, error);
    if (error)
        return { systemError("Failed to delete storage directory.", error) };
    return { Null {} };
}

std::vector<Value> KeyValueStore::listKeys()
{
    if (auto failure = setUp())
        return { std::move(*failure), Null {} };
    Array keys;
    keys.reserve(m_manifest.size());
    for (auto const& [key, value] : m_manifest)
        keys.emplace_back(key);
    return { Null {}, std::move(keys) };
}

}
