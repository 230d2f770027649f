#include "modules/upload/PictureDecoder.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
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

OpenFunction loadPlugin()
{
    std::string failure = "not found";
    for (auto const& candidate : pluginCandidates()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error))
            continue;
        // Kept loaded for the life of the process.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = dlerror();
            continue;
        }
        if (auto* open = reinterpret_cast<OpenFunction>(dlsym(handle, "fernwickOpenPicture")))
            return open;
        failure = candidate.string() + " has no picture decoder";
    }
    platform::log(std::string("Cannot load the picture decoder ") + pluginName + ": " + failure);
    return nullptr;
}

}

std::unique_ptr<PictureDecoder> openPicture(std::span<unsigned char const> bytes)
{
    static std::once_flag once;
    static OpenFunction open = nullptr;
    std::call_once(once, [] { open = loadPlugin(); });
    if (!open)
        return nullptr;
    return std::unique_ptr<PictureDecoder>(open(bytes.data(), bytes.size()));
}

}
