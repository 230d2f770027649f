/*
 * Loads the picture plugin on the first call of either public function and keeps the outcome for
 * both, so a failed load is not retried while the process runs.
 */
#include "modules/upload/PictureDecoder.h"

#include "platform/Log.h"
#include "platform/Plugin.h"

#include <optional>
#include <string>

namespace fernwick::modules::detail {

namespace {

    using OpenFunction = PictureDecoder* (*)(unsigned char const*, std::size_t);

    constexpr char const* pluginName = "libfernwick_pictures.so";

    struct Plugin {
        OpenFunction open = nullptr;
        std::string failure; // why `open` is null
    };

    Plugin loadPlugin()
    {
        auto loaded = platform::loadPluginSymbol(pluginName, "fernwickOpenPicture");
        if (!loaded.address)
            return { nullptr, loaded.failure };
        // The cast is unchecked: OpenFunction must match the signature of fernwickOpenPicture in
        // the plugin, so change both together.
        return { reinterpret_cast<OpenFunction>(loaded.address), {} };
    }

    Plugin const& plugin()
    {
        // Threads that arrive during the first load wait for this static's initialisation, so
        // loading and logging happen once.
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
    // The plugin releases ownership of the raw pointer to its caller; null stays null.
    return std::unique_ptr<PictureDecoder>(loaded.open(bytes.data(), bytes.size()));
}

}
