#include "modules/export/RNExport.h"

#include "host/Base64.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Ports.h"

#include <string>
#include <string_view>

namespace fernwick::modules {

namespace {

    // C0 controls (NUL among them), DEL and the C1 controls, as UTF-8: a panel shows them as
    // blanks or not at all, and a NUL would end the path the file is written to.
    bool holdsControlCharacter(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto const byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte == 0x7f)
                return true;
            if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
                return true;
        }
        return false;
    }

    // The suggested name as a file name: whatever comes after its last "/", so that a name never
    // chooses the folder (the person does, in the panel); "." and ".." name no file and leave the
    // name field empty.
    std::string fileNameOnly(std::string const& suggested)
    {
        auto const slash = suggested.rfind('/');
        std::string name = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
        return name == "." || name == ".." ? std::string() : name;
    }

}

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
    std::string const suggestedName = fileNameOnly(arguments[0].string().value_or(std::string()));
    if (holdsControlCharacter(suggestedName)) {
        promise.reject("EINVAL", "The file name holds a control character");
        return;
    }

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
    // A path the system cannot open as it reads (a NUL would end it early) names another file
    // than the one the person chose.
    if (path.find('\0') != std::string::npos) {
        promise.reject("ENOENT", "ENOENT: no such file or directory, open '" + path + "'");
        return;
    }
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
