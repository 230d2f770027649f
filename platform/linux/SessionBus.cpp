#include "platform/linux/SessionBus.h"

#include <cstdlib>
#include <sys/stat.h>

namespace fernwick::platform {

std::optional<std::string> settleSessionBus()
{
    if (auto const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::nullopt;
    if (auto const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string const socket = std::string(runtime) + "/bus";
        struct stat info { };
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
            return std::nullopt;
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", unreachableBusAddress, 1);
    return std::string("There is no session bus (DBUS_SESSION_BUS_ADDRESS is not set): the keyring, "
                       "accessibility and the desktop's services are unavailable");
}

}
