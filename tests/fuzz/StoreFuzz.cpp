// The key-value store's JSON handling through the store itself: the input is split at its first
// newline into a stored value and a merge patch, and the whole input is also tried as the
// store's manifest file. Nothing may crash, a refused merge leaves the stored value as it was, and
// two keys that differ only after a NUL keep their own values (long ones live in files named by
// the key's bytes).

#include "FuzzCheck.h"
#include "host/Utf8.h"
#include "modules/kv/KeyValueStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fernwick::host::Array;
using fernwick::host::Value;
using fernwick::storage::kv::KeyValueStore;
using fernwick::storage::kv::StoreLocations;

// The process's scratch folder, removed when the process ends.
fs::path const& scratch()
{
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("fernwick-store-fuzz-" + std::to_string(getpid()));
        Folder() { fs::create_directories(path); }
        ~Folder()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static Folder const folder;
    return folder.path;
}

StoreLocations locations(fs::path const& root)
{
    return { root / "storage", root, root / "interim", root / "legacyA", root / "legacyB" };
}

Value pair(std::string key, std::string value)
{
    return Value(Array { Value(Array { Value(std::move(key)), Value(std::move(value)) }) });
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    // A folder of its own for every input: the store creates its folder once per process and path.
    static std::uint64_t round = 0;
    auto root = scratch() / std::to_string(++round);
    std::error_code ignored;
    fs::remove_all(root, ignored);

    {
        auto newline = input.find('\n');
        std::string stored(input.substr(0, newline));
        std::string patch(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
        KeyValueStore store(locations(root));
        (void)store.set(pair("m", stored));
        auto before = store.get(Value(Array { Value("m") }));
        auto answer = store.merge(pair("m", patch));
        auto after = store.get(Value(Array { Value("m") }));
        bool refused = !answer.empty() && !answer[0].isNull() && !answer[0].isUndefined();
        if (refused)
            FUZZ_CHECK(before == after);

        std::string const shortKey("c");
        std::string const nulKey("c\0z", 3);
        (void)store.set(pair(shortKey, stored));
        (void)store.set(pair(nulKey, patch));
        auto both = store.get(Value(Array { Value(shortKey), Value(nulKey) }));
        // A value file that is not UTF-8 reads back as another encoding, and a leading UTF-8
        // byte-order mark is dropped, both by design.
        auto readsBack = [](std::string const& value) {
            return fernwick::host::isValidUtf8(value) && !value.starts_with("\xEF\xBB\xBF");
        };
        if (readsBack(stored) && readsBack(patch)) {
            FUZZ_CHECK(both.size() > 1 && both[1].isArray() && both[1].asArray().size() == 2);
            FUZZ_CHECK(both[1].asArray()[0] == pair(shortKey, stored).asArray()[0]);
            FUZZ_CHECK(both[1].asArray()[1] == pair(nulKey, patch).asArray()[0]);
        }
    }

    fs::remove_all(root, ignored);
    root += "-manifest";
    fs::create_directories(root / "storage");
    {
        std::ofstream manifest(root / "storage" / "manifest.json", std::ios::binary);
        manifest.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    KeyValueStore store(locations(root));
    auto keys = store.listKeys();
    if (keys.size() > 1 && keys[1].isArray())
        (void)store.get(keys[1]);
    fs::remove_all(root, ignored);
    return 0;
}
