#include "modules/export/RNExport.h"

#include "host/Base64.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Ports.h"

namespace fernwick::modules {

RNExport::RNExport()
    : RNExport(platform::port<platform::FilePanel>())
{
}

RNExport::RNExport(std::shared_ptr<platform::FilePanel> panel)
    : m_panel(std::move(panel))
{
}

std::vector<host::MethodRecord> RNExport::methods()
{
    return { host::promiseMethod(
        "Export:(NSString *)filename contents:(NSString *)contents resolver:(Resolve)resolve rejecter:(Reject)reject",
        this, &RNExport::Export) };
}

void RNExport::Export(host::Arguments arguments, host::Promise promise)
{
    std::string const suggestedName = arguments[0].string().value_or(std::string());

    // The content is decoded before the panel: text that is not Base64 (or no text at all) would
    // otherwise replace the file the person chose with nothing.
    auto const* text = arguments[1].isString() ? &arguments[1].asString() : nullptr;
    auto decoded = text ? host::base64DecodeStrict(*text) : std::nullopt;
    if (!decoded) {
        promise.reject("EINVAL", "Content is not valid Base64 text");
        return;
    }
    std::vector<unsigned char> const bytes = std::move(*decoded);

    std::optional<std::filesystem::path> chosen;
    bool const ran = host::MainQueue::sync([&] {
        if (m_panel)
            chosen = m_panel->chooseFileToSave("Select Location", suggestedName);
    });
    if (!ran)
        return; // The application is quitting; nobody is left to answer.
    if (!chosen) {
        promise.reject("ENOENT", "No folder selected");
        return;
    }
    std::string const path = chosen->string();
    platform::log(path);

    auto const error = platform::writeFileAtomically(
        *chosen, std::span<std::byte const>(reinterpret_cast<std::byte const*>(bytes.data()), bytes.size()));
    if (error) {
        promise.reject("ENOENT", "ENOENT: no such file or directory, open '" + path + "'");
        return;
    }
    promise.resolve(path);
}

FERNWICK_REGISTER_MODULE(RNExport)

}
