// The app's identity: which ids an app may declare, what the host makes of Info.json, and every
// per-app place derived from the id, with the Fernwick app's places exactly as they always were.

#include "support/TestSupport.h"

#include "app/SingleInstance.h"
#include "modules/biometrics/DeviceCredential.h"
#include "modules/db/DatabaseLocations.h"
#include "modules/kv/Migration.h"
#include "platform/AppIdentity.h"
#include "platform/Folders.h"
#include "platform/linux/MachineIdentifierSystemd.h"
#include "web/net/CookieJar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace fernwick::test {
namespace {

    namespace fs = std::filesystem;
    using platform::AppIdentity;

    // Plays the app `identity` for the life of the object.
    class PlayingApp {
    public:
        // The identity is shared by the whole process. The destructor installs the default one,
        // not the one that was in force before, so after a nested object ends the outer app is no
        // longer playing.
        explicit PlayingApp(AppIdentity identity) { platform::installAppIdentity(std::move(identity)); }
        ~PlayingApp() { platform::installAppIdentity({}); }
        // A copy would reset the identity when it is destroyed, while the first object still
        // counts on it.
        PlayingApp(PlayingApp const&) = delete;
        PlayingApp& operator=(PlayingApp const&) = delete;
    };

    // Sets only the id and the name; the other fields keep their defaults.
    AppIdentity app(std::string id, std::string name)
    {
        AppIdentity identity;
        identity.id = std::move(id);
        identity.name = std::move(name);
        return identity;
    }

    TEST(AppIdTest, TheSharedTableOfCases)
    {
        std::ifstream file(fs::path(FERNWICK_TEST_DATA_DIR) / "platform" / "app-ids.json");
        // A table that cannot be opened makes the parser throw, which fails the test.
        auto const table = nlohmann::json::parse(file);
        int checked = 0;
        for (auto const& entry : table["cases"]) {
            // An entry either spells its id out or describes a long one: times 3, repeat "a" and
            // suffix ".b" give "aaa.b". Only the first character of repeat is used.
            std::string id = entry.contains("id")
                ? entry["id"].get<std::string>()
                : std::string(entry["times"].get<std::size_t>(), entry["repeat"].get<std::string>()[0])
                    + entry["suffix"].get<std::string>();
            // No value means that the id may be declared; otherwise the value says what is wrong
            // and appears in the failure message.
            auto problem = platform::appIdProblem(id);
            EXPECT_EQ(!problem.has_value(), entry["valid"].get<bool>())
                << nlohmann::json(id).dump() << " " << entry.value("why", "") << ": " << problem.value_or("accepted");
            ++checked;
        }
        // Keeps the test from passing on an empty or misnamed table, where the loop would check
        // nothing.
        EXPECT_GT(checked, 20);
    }

    TEST(AppIdentityTest, WhatInfoJsonDeclares)
    {
        struct Case {
            char const* info;
            std::string id;
            std::string name;
            std::optional<fs::path> icon;
            // Says only whether anything was reported, not what or how often.
            bool problems;
        };
        auto const refusedNotes = platform::refusedAppId("com/example/notes");
        Case const cases[] = {
            { R"({"RCTAsyncStorageExcludeFromBackup": true})", "com.tovrel.Fernwick", "Fernwick", std::nullopt, false },
            { R"({})", "com.tovrel.Fernwick", "Fernwick", std::nullopt, false },
            { R"({"AppId": "com.example.notes", "AppName": "My Notes", "AppIcon": "icon.svg"})", "com.example.notes",
                "My Notes", fs::path("icon.svg"), false },
            { R"({"AppId": "com.example.notes"})", "com.example.notes", "notes", std::nullopt, false },
            { R"({"AppId": "com/example/notes", "AppName": "Notes"})", refusedNotes, "Notes", std::nullopt, true },
            { R"({"AppId": "com.example.notes", "AppName": "two\nlines"})", "com.example.notes", "notes", std::nullopt,
                true },
            { R"({"AppId": "com.example.notes", "AppName": ""})", "com.example.notes", "notes", std::nullopt, true },
            { R"({"AppId": "com.example.notes", "AppIcon": "../../etc/icon.png"})", "com.example.notes", "notes",
                std::nullopt, true },
            { R"({"AppId": "com.example.notes", "AppIcon": "icon.gif"})", "com.example.notes", "notes", std::nullopt,
                true },
            { R"({"AppId": "com.example.nötes"})", platform::refusedAppId("com.example.nötes"), "Fernwick",
                std::nullopt, true },
            { "{\"AppId\": \"com.example.\xff\"}", platform::refusedAppId("{\"AppId\": \"com.example.\xff\"}"),
                "Fernwick", std::nullopt, true },
            { R"({"AppId": 7})", platform::refusedAppId("7"), "Fernwick", std::nullopt, true },
            { R"({"AppId": null})", platform::refusedAppId("null"), "Fernwick", std::nullopt, true },
        };
        for (auto const& c : cases) {
            auto reading = platform::identityFromInfo(c.info);
            EXPECT_EQ(reading.identity.id, c.id) << c.info;
            EXPECT_EQ(reading.identity.name, c.name) << c.info;
            EXPECT_EQ(reading.identity.icon, c.icon) << c.info;
            EXPECT_EQ(!reading.problems.empty(), c.problems) << c.info;
        }
    }

    TEST(AppIdentityTest, TheVersionIsShownWhenItCanBe)
    {
        struct Case {
            char const* info;
            std::string version;
            bool problems;
        };
        // A missing version is no problem and stays empty. A number, or a text with a line break,
        // also gives an empty version but is reported.
        Case const cases[] = {
            { R"({"AppId": "com.example.notes", "AppVersion": "1.4.2"})", "1.4.2", false },
            { R"({"AppVersion": "2.0"})", "2.0", false },
            { R"({"AppId": "com.example.notes"})", "", false },
            { R"({"AppId": "com.example.notes", "AppVersion": 3})", "", true },
            { R"({"AppId": "com.example.notes", "AppVersion": "1\n2"})", "", true },
        };
        for (auto const& c : cases) {
            auto reading = platform::identityFromInfo(c.info);
            EXPECT_EQ(reading.identity.version, c.version) << c.info;
            EXPECT_EQ(!reading.problems.empty(), c.problems) << c.info;
            // Compares pointers, which works because c refers to an element of this same array.
            // The second case is the only one that declares no AppId and so keeps the default id.
            EXPECT_EQ(reading.identity.id, c.info == cases[1].info ? "com.tovrel.Fernwick" : "com.example.notes")
                << "the version does not change the id: " << c.info;
        }
    }

    TEST(AppIdentityTest, ARefusedIdSharesNothingAndSaysWhy)
    {
        auto reading = platform::identityFromInfo(R"({"AppId": "../com.tovrel.Fernwick"})");
        auto const& id = reading.identity.id;
        EXPECT_TRUE(id.starts_with("refused.0x")) << id;
        // The prefix has 10 characters and 16 follow it, 26 in all, however long the refused text
        // was.
        EXPECT_EQ(id.size(), std::string("refused.0x").size() + 16);
        // No app can declare it, and it is a plain folder name.
        EXPECT_TRUE(platform::appIdProblem(id).has_value());
        // A path equal to its own last component has no separator in it, so the id cannot lead out
        // of the folder it is put in.
        EXPECT_EQ(fs::path(id).filename(), fs::path(id));
        // The same text gives the same stand-in (its data is found again); another text another one.
        EXPECT_EQ(platform::identityFromInfo(R"({"AppId": "../com.tovrel.Fernwick"})").identity.id, id);
        EXPECT_NE(platform::identityFromInfo(R"({"AppId": "../com.example.notes"})").identity.id, id);
        ASSERT_EQ(reading.problems.size(), 1U);
        EXPECT_NE(reading.problems[0].find("\"../com.tovrel.Fernwick\""), std::string::npos) << reading.problems[0];
        EXPECT_NE(reading.problems[0].find(id), std::string::npos) << reading.problems[0];

        // Info.json that is not JSON at all: no id can be read, and none is guessed.
        auto broken = platform::identityFromInfo("{\"AppId\": \"com.example.notes\"");
        EXPECT_TRUE(broken.identity.id.starts_with("refused.0x"));
        EXPECT_EQ(broken.problems.size(), 1U);
    }

    TEST(AppIdentityTest, ReadFromTheResourceFolderWithTheIconThere)
    {
        TemporaryHome home;
        auto folder = home.path() / "Resources";
        fs::create_directories(folder);
        EXPECT_TRUE(platform::readAppIdentity(folder).identity.isDefault()) << "no Info.json: the Fernwick app";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is read below.
        std::ofstream(folder / "Info.json")
            << R"({"AppId": "com.example.notes", "AppName": "Notes", "AppIcon": "icon.png"})";
        auto identity = platform::readAppIdentity(folder).identity;
        EXPECT_EQ(identity.id, "com.example.notes");
        // The reading from text alone keeps the icon as declared, as in the table above; reading
        // from a folder puts that folder in front.
        EXPECT_EQ(identity.icon, folder / "icon.png");
    }

    // The Fernwick app's places, written out as they were before apps had ids.
    TEST(AppPlacesTest, TheFernwickAppKeepsTodaysPaths)
    {
        // Comes before any folder is asked for, so that the paths lie in the test's own home.
        TemporaryHome home;
        auto const data = platform::applicationSupportFolder();
        auto const documents = platform::documentsFolder();
        // No app is installed here: a default identity is already the Fernwick app, and the
        // functions below that take no identity must answer for it too.
        AppIdentity const identity;
        EXPECT_TRUE(identity.isDefault());
        EXPECT_EQ(identity.id, "com.tovrel.Fernwick");
        EXPECT_EQ(identity.name, "Fernwick");

        // Compares the stored text, because comparing paths goes component by component and would
        // accept a doubled separator as equal.
        EXPECT_EQ(platform::libraryFolder().native(), (data / "com.tovrel.Fernwick").native());
        auto store = storage::kv::StoreLocations::standard();
        EXPECT_EQ(store.storage.native(), (data / "com.tovrel.Fernwick" / "RCTAsyncLocalStorage_V1").native());
        EXPECT_EQ(store.storageParent.native(), (data / "com.tovrel.Fernwick").native());
        EXPECT_EQ(store.interim.native(), (documents / "RCTAsyncLocalStorage_V1").native());
        EXPECT_EQ(store.legacyA.native(), (documents / "RNCAsyncLocalStorage_V1").native());
        EXPECT_EQ(store.legacyB.native(), (documents / "RCTAsyncLocalStorage").native());
        EXPECT_EQ(host::net::CookieJar::defaultFile().native(), (data / "com.tovrel.Fernwick" / "Cookies").native());
        auto databases = storage::DatabaseLocations::fromSystem();
        EXPECT_EQ(databases.library.native(), (data / "com.tovrel.Fernwick").native());
        EXPECT_EQ(databases.noSync.native(), (data / "com.tovrel.Fernwick" / "LocalDatabase").native());

        auto places = app::SingleInstance::placesFor(identity);
        auto const runtime = app::SingleInstance::runtimeFolder();
        // The lock and the socket have the short name here, while another app's carry its full id;
        // only the data folder goes by the id in both cases.
        EXPECT_EQ(places.lock, runtime / "fernwick.lock");
        EXPECT_EQ(places.socket, runtime / "fernwick.socket");
        EXPECT_EQ(places.dataFolder, data / "com.tovrel.Fernwick");

        // The tag is a sequence of bytes, turned into a string for the comparison.
        auto const tag = modules::DeviceCredential::getBiometricKeyTag();
        EXPECT_EQ(std::string(tag.begin(), tag.end()), "com.tovrel.Fernwick");
        // For the default id the key is the fixed constant itself, not one derived from the id.
        EXPECT_EQ(platform::MachineIdentifierSystemd::applicationKey(identity.id),
            platform::MachineIdentifierSystemd::applicationId);
        EXPECT_EQ(identity.logIdentifier(), "fernwick");
    }

    TEST(AppPlacesTest, AnotherAppHasItsOwn)
    {
        TemporaryHome home;
        auto const data = platform::applicationSupportFolder();
        // From here on the functions without an identity argument answer for Notes. The data
        // folder was asked for earlier, which does no harm as it is the parent of every app's
        // folder.
        PlayingApp notes(app("com.example.notes", "Notes"));
        auto const own = data / "com.example.notes";

        EXPECT_EQ(platform::libraryFolder(), own);
        auto store = storage::kv::StoreLocations::standard();
        EXPECT_EQ(store.storage, own / "RCTAsyncLocalStorage_V1");
        // The Documents folders hold the Fernwick app's old stores, never this app's.
        EXPECT_TRUE(store.interim.empty());
        EXPECT_TRUE(store.legacyA.empty());
        EXPECT_TRUE(store.legacyB.empty());
        EXPECT_EQ(host::net::CookieJar::defaultFile(), own / "Cookies");
        EXPECT_EQ(storage::DatabaseLocations::fromSystem().noSync, own / "LocalDatabase");

        auto const runtime = app::SingleInstance::runtimeFolder();
        // This function takes the identity as an argument, so the installed one is passed on.
        auto places = app::SingleInstance::placesFor(platform::appIdentity());
        EXPECT_EQ(places.lock, runtime / "com.example.notes.lock");
        EXPECT_EQ(places.socket, runtime / "com.example.notes.socket");
        EXPECT_EQ(places.dataFolder, own);

        auto const tag = modules::DeviceCredential::getBiometricKeyTag();
        EXPECT_EQ(std::string(tag.begin(), tag.end()), "com.example.notes");
        EXPECT_EQ(platform::appIdentity().logIdentifier(), "com.example.notes");

        // The device identifier's key: fixed for the id (servers keep what it gives), unrelated to
        // the Fernwick app's and to any other app's.
        auto const key = platform::MachineIdentifierSystemd::applicationKey("com.example.notes");
        // Written out as bytes, because an expectation computed by the same code would change
        // along with it and hide the change.
        std::array<std::uint8_t, 16> const pinned { 0xfe, 0x21, 0xec, 0x74, 0x8b, 0x5f, 0x3f, 0xf1, 0x32, 0xaf, 0x2c,
            0xb2, 0x78, 0xf9, 0x0d, 0x19 };
        EXPECT_EQ(key, pinned);
        // One more character at the end of the id must already give another key.
        EXPECT_NE(key, platform::MachineIdentifierSystemd::applicationKey("com.example.notes2"));
        // Taken while Notes is playing, since the identifier depends on the installed app.
        auto const other = platform::MachineIdentifierSystemd().identifier();
        {
            // When this block ends the default app stays installed, not Notes, so checks that need
            // Notes have to stand above it.
            PlayingApp fernwick({});
            auto const fernwicks = platform::MachineIdentifierSystemd().identifier();
            // Either value may be absent, for instance on a machine without a machine id; then
            // there is nothing to compare.
            if (other && fernwicks) {
                EXPECT_NE(*other, *fernwicks);
            }
        }
    }

    TEST(AppPlacesTest, ALongIdStillGetsASocketThatFitsItsAddress)
    {
        // 12 + 200 = 212 characters: an id that may be declared, yet is too long to be a socket's
        // name in full.
        std::string id = "com.example." + std::string(200, 'n');
        ASSERT_FALSE(platform::appIdProblem(id));
        auto places = app::SingleInstance::placesFor(app(id, "Long"));
        // A Unix socket address on Linux has 108 bytes for the path with its closing zero, which
        // leaves 107 for the text.
        EXPECT_LT(places.socket.native().size(), 108U);
        EXPECT_EQ(places.socket.parent_path(), app::SingleInstance::runtimeFolder());
        // The two ids differ only in their last character, so a name made by cutting off the end
        // would be the same for both and the apps would share a socket.
        EXPECT_NE(places.socket, app::SingleInstance::placesFor(app(id + "x", "Longer")).socket);
        // The lock is an ordinary file without that limit, so it keeps the full id.
        EXPECT_EQ(places.lock.filename(), id + ".lock");
    }

}
}
