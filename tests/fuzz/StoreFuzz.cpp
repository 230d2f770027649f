// The key-value store's JSON handling through the store itself: the input is split at its first
// newline into a stored value and a merge patch, and the whole input is also tried as the
// store's manifest file. Nothing may crash, and a refused merge leaves the stored value as it was.

#include "FuzzCheck.h"
#include "storage/kv/KeyValueStore.h"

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
