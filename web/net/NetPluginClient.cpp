#include "web/net/NetPlugin.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

namespace fernwick::host::net {

namespace {

    struct Loaded {
        NetPlugin* plugin = nullptr;
        std::string failure;
    };

    Loaded const& loaded()
    {
        static Loaded const result = [] {
            Loaded loaded;
            auto symbol = platform::loadPluginSymbol(netPluginLibrary, netPluginEntry);
            if (!symbol.address) {
                loaded.failure = symbol.failure;
                platform::log(
                    std::string("Cannot load the network plugin ") + netPluginLibrary + ": " + symbol.failure);
                return loaded;
            }
            auto const get = reinterpret_cast<GetNetPlugin>(symbol.address);
            loaded.plugin = get(platform::applicationLogLine(), platform::appIdentity());
            return loaded;
        }();
        return result;
    }

}

NetPlugin* netPlugin() { return loaded().plugin; }

std::string netPluginFailure() { return loaded().failure; }

}
