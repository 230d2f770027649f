/*
 * Turns the text of Info.json into an app identity and keeps the one installed for the process.
 * readAppIdentity loads the file and passes its text to identityFromInfo, which puts each value
 * through a check that returns either a reason for refusal or nothing. A refused value adds a line
 * to the problems and is replaced or left out, so bad content still yields a usable identity.
 * installAppIdentity and appIdentity share one pointer to a constant identity, guarded by a mutex.
 */
#include "platform/AppIdentity.h"

#include "platform/Folders.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace fernwick::platform {

namespace {

    bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

    // `text` as a JSON string, for a log line: bytes that are not UTF-8 become U+FFFD.
    std::string jsonText(std::string_view text)
    {
        // The replace handler matters: by default dump throws on bytes that are not UTF-8, and the
        // ids quoted here can come from any caller.
        return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // FNV-1a, 64 bits: stable across builds and machines, which is all a refused id needs (anyone
    // who can write Info.json can name any valid id anyway).
    std::uint64_t hash(std::string_view text)
    {
        std::uint64_t value = 0xcbf29ce484222325ULL;
        // Read as unsigned, since a negative char would be sign-extended by the XOR and change the
        // upper bits, giving other hashes where char is signed.
        for (unsigned char c : text) {
            value ^= c;
            value *= 0x100000001b3ULL;
        }
        return value;
    }

    // Without a dot, rfind gives npos, and npos + 1 wraps to 0, so the whole id is returned;
    // "com.example.App" gives "App".
    std::string lastElement(std::string_view id) { return std::string(id.substr(id.rfind('.') + 1)); }

    std::mutex& installedMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Callers hold installedMutex for as long as they use the returned reference, because it
    // refers to the shared pointer itself.
    std::shared_ptr<AppIdentity const>& installed()
    {
        static std::shared_ptr<AppIdentity const> identity;
        return identity;
    }

}

std::string AppIdentity::logIdentifier() const { return isDefault() ? std::string("fernwick") : id; }

std::optional<std::string> appIdProblem(std::string_view id)
{
    if (id.empty())
        return "it is empty";
    if (id.size() > appIdMaxLength)
        return "it is longer than " + std::to_string(appIdMaxLength) + " bytes";
    std::size_t elements = 0;
    std::size_t start = 0;
    // Each pass checks one element. For "com.example.App" start is 0, 4 and 12, and the third
    // search finds no dot, which ends the loop with three elements. After a trailing dot start
    // equals the id's size, which substr accepts, so the empty last element is still seen and
    // refused.
    for (;;) {
        auto end = id.find('.', start);
        auto element = id.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Has to come before the next check, as front() on an empty view is undefined.
        if (element.empty())
            return "it has an empty element (a leading, trailing or doubled \".\")";
        if (!isAsciiLetter(element.front()) && element.front() != '_')
            return "its element " + jsonText(element) + " does not start with a letter or \"_\"";
        for (char c : element) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_' && c != '-')
                return "it holds "
                    + (static_cast<unsigned char>(c) < 0x80 ? jsonText(std::string_view(&c, 1))
                                                            : "a character that is not ASCII")
                    + "; only ASCII letters, digits, \"_\", \"-\" and \".\" between elements are allowed";
        }
        ++elements;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (elements < 2)
        return "it is not in reverse-DNS form (at least two elements joined by \".\", as in com.example.App)";
    return std::nullopt;
}

std::optional<std::string> appNameProblem(std::string_view name)
{
    if (name.empty())
        return "it is empty";
    if (name.size() > appNameMaxLength)
        return "it is longer than " + std::to_string(appNameMaxLength) + " bytes";
    // With a signed char, bytes from 0x80 up would be negative and count as below 0x20, refusing
    // every name with non-ASCII letters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return "it holds a control character";
    }
    return std::nullopt;
}

std::optional<std::string> appIconProblem(std::string_view icon)
{
    // readAppIdentity appends this name to the resource folder; a "/" could lead out of that
    // folder, and an absolute path would replace it altogether.
    if (icon.empty() || icon == "." || icon == ".." || icon.find('/') != std::string_view::npos
        || icon.find('\0') != std::string_view::npos)
        return "it is not a file name in the app's resource folder";
    // The comparison minds case, so "Icon.PNG" is refused.
    if (!icon.ends_with(".png") && !icon.ends_with(".svg"))
        return "it is neither a .png nor an .svg file";
    return std::nullopt;
}

std::string shortHash(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    auto value = hash(text);
    std::string hex;
    // Goes from the top four bits to the lowest, 60 down to 0, which makes sixteen digits with
    // leading zeros kept.
    for (int shift = 60; shift >= 0; shift -= 4)
        hex.push_back(digits[(value >> shift) & 0xf]);
    return hex;
}

std::string refusedAppId(std::string_view written) { return "refused.0x" + shortHash(written); }

namespace {

    // The version is only shown: one that cannot be is left out, and said so.
    void readVersion(nlohmann::json const& info, IdentityReading& reading)
    {
        auto entry = info.find("AppVersion");
        if (entry == info.end())
            return;
        // The version obeys the rules for names: not empty, within the same length, no control
        // characters.
        auto problem = entry->is_string() ? appNameProblem(entry->get_ref<std::string const&>())
                                          : std::optional<std::string>("it is not a text");
        if (problem)
            reading.problems.push_back(
                "The app version " + entry->dump() + " in Info.json is refused: " + *problem + "; none is shown");
        else
            reading.identity.version = entry->get<std::string>();
    }

}

IdentityReading identityFromInfo(std::string_view infoText)
{
    IdentityReading reading;
    auto& identity = reading.identity;
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded
    // value, tested next.
    auto info = nlohmann::json::parse(infoText.begin(), infoText.end(), nullptr, false);
    if (info.is_discarded() || !info.is_object()) {
        // The whole text is hashed, as there is no id to take. Name, icon and version keep their
        // defaults.
        identity.id = refusedAppId(infoText);
        reading.problems.push_back("Info.json is not a JSON object, so the app's id cannot be read; running as "
            + identity.id + ", which shares no data with any other app");
        return reading;
    }

    auto idEntry = info.find("AppId");
    // Without an id, "AppName" and "AppIcon" are not looked at, so they cannot rename the default
    // app; only the version is read.
    if (idEntry == info.end()) {
        readVersion(info, reading);
        return reading; // the Fernwick app
    }
    if (!idEntry->is_string()) {
        // A value that is not a string is hashed in its JSON form, so the number 42 is hashed as
        // the text "42".
        identity.id = refusedAppId(idEntry->dump());
        reading.problems.push_back("The app id " + idEntry->dump()
            + " in Info.json is refused: it is not a text; running as " + identity.id
            + ", which shares no data with any other app");
    } else if (auto problem = appIdProblem(idEntry->get_ref<std::string const&>())) {
        auto const& written = idEntry->get_ref<std::string const&>();
        identity.id = refusedAppId(written);
        reading.problems.push_back("The app id " + jsonText(written) + " in Info.json is refused: " + *problem
            + "; running as " + identity.id + ", which shares no data with any other app");
    } else {
        identity.id = idEntry->get<std::string>();
    }
    // Taken at this point because the list can so far hold only the id's refusal; the checks below
    // may add lines that say nothing about the id.
    bool const refused = !reading.problems.empty();

    // Set before "AppName" is examined, since a refused name leaves this one in place and the
    // message quotes it.
    identity.name = refused ? std::string(defaultAppName) : lastElement(identity.id);
    if (auto nameEntry = info.find("AppName"); nameEntry != info.end()) {
        auto problem = nameEntry->is_string() ? appNameProblem(nameEntry->get_ref<std::string const&>())
                                              : std::optional<std::string>("it is not a text");
        if (problem)
            reading.problems.push_back("The app name " + nameEntry->dump() + " in Info.json is refused: " + *problem
                + "; the app is called " + jsonText(identity.name));
        else
            identity.name = nameEntry->get<std::string>();
    }

    if (auto iconEntry = info.find("AppIcon"); iconEntry != info.end()) {
        auto problem = iconEntry->is_string() ? appIconProblem(iconEntry->get_ref<std::string const&>())
                                              : std::optional<std::string>("it is not a text");
        if (problem)
            reading.problems.push_back(
                "The app icon " + iconEntry->dump() + " in Info.json is refused: " + *problem + "; the app has none");
        else
            identity.icon = std::filesystem::path(iconEntry->get<std::string>());
    }
    readVersion(info, reading);
    return reading;
}

IdentityReading readAppIdentity(std::optional<std::filesystem::path> const& folder)
{
    auto const resources = folder ? *folder : resourceFolder();
    std::ifstream file(resources / infoFileName, std::ios::binary);
    // A file that cannot be opened gives the default identity and no problem line.
    if (!file)
        return {};
    std::string const text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    auto reading = identityFromInfo(text);
    if (reading.identity.icon)
        reading.identity.icon = resources / *reading.identity.icon;
    return reading;
}

AppIdentity appIdentity()
{
    std::lock_guard lock(installedMutex());
    // The caller gets its own copy, made under the lock, so a later install does not alter it.
    if (auto const& identity = installed())
        return *identity;
    return {};
}

void installAppIdentity(AppIdentity identity)
{
    // Built before the lock is taken, which keeps the allocation out of it; readers find either
    // the previous identity or the complete new one.
    auto shared = std::make_shared<AppIdentity const>(std::move(identity));
    std::lock_guard lock(installedMutex());
    installed() = std::move(shared);
}

}
