#include "modules/upload/PictureDecoder.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::modules::detail {

namespace {

    using OpenFunction = PictureDecoder* (*)(unsigned char const*, std::size_t);

    constexpr char const* pluginName = "libfernwick_pictures.so";

    // Beside the executable (the build tree), in ../lib/fernwick of an install prefix, and, for
    // programs run from elsewhere in the build tree (tests, benchmarks), the build tree's own copy.
    std::vector<std::filesystem::path> pluginCandidates()
    {
        std::vector<std::filesystem::path> candidates;
        std::error_code error;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            candidates.push_back(executable.parent_path() / pluginName);
            candidates.push_back(executable.parent_path().parent_path() / "lib" / "fernwick" / pluginName);
        }
        candidates.push_back(std::filesystem::path(FERNWICK_BUILD_DIR) / pluginName);
        return candidates;
    }

    struct Plugin {
        OpenFunction open = nullptr;
        std::string failure; // why `open` is null
    };

    // The first candidate that exists is the plugin: one that is there but does not load (a library
    // it needs is missing, the file is damaged) is a broken install, reported as such rather than
    // passed over for another copy.
    Plugin loadPlugin()
    {
        for (auto const& candidate : pluginCandidates()) {
            std::error_code error;
            if (!std::filesystem::exists(candidate, error))
                continue;
            // Kept loaded for the life of the process.
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return { nullptr, dlerror() };
            if (auto* open = reinterpret_cast<OpenFunction>(dlsym(handle, "fernwickOpenPicture")))
                return { open, {} };
            return { nullptr, candidate.string() + " has no picture decoder" };
        }
        return { nullptr, std::string(pluginName) + " is not installed" };
    }

    Plugin const& plugin()
    {
        static Plugin const loaded = [] {
            auto result = loadPlugin();
            if (!result.open)
                platform::log(std::string("Cannot load the picture decoder ") + pluginName + ": " + result.failure);
            return result;
        }();
        return loaded;
    }

}

std::optional<std::string> pictureDecoderFailure()
{
    auto const& loaded = plugin();
    if (loaded.open)
        return std::nullopt;
    return loaded.failure;
}

std::unique_ptr<PictureDecoder> openPicture(std::span<unsigned char const> bytes)
{
    auto const& loaded = plugin();
    if (!loaded.open)
        return nullptr;
    return std::unique_ptr<PictureDecoder>(loaded.open(bytes.data(), bytes.size()));
}

}
