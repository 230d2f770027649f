#include "DatabaseFixture.h"

#include "modules/db/DatabaseLocations.h"
#include "platform/Folders.h"

#include <fstream>

namespace fernwick::test {
namespace {

    using storage::AssetPath;
    using storage::DatabaseLocations;

    using LocationsTest = DatabaseFixture;

    TEST_F(LocationsTest, CreatesLocalDatabaseFolderExcludedFromBackup)
    {
        ASSERT_FALSE(std::filesystem::exists(platform::libraryFolder()));
        auto locations = DatabaseLocations::fromSystem();
        EXPECT_EQ(locations.noSync, platform::libraryFolder() / "LocalDatabase");
        EXPECT_TRUE(std::filesystem::is_directory(locations.noSync));
        EXPECT_TRUE(platform::isExcludedFromBackup(locations.noSync));
        EXPECT_FALSE(locations.shared.has_value());
        EXPECT_EQ(locations.folder("nosync"), locations.noSync);
        EXPECT_EQ(locations.folder("libs"), platform::libraryFolder());
        EXPECT_EQ(locations.folder("docs"), platform::documentsFolder());
        EXPECT_EQ(locations.folder("shared"), std::nullopt);
        EXPECT_EQ(locations.folder("Docs"), std::nullopt);
        EXPECT_EQ(locations.folder(""), std::nullopt);
    }

    TEST_F(LocationsTest, ExistingLocalDatabaseFolderKeepsItsFlag)
    {
        auto folder = platform::libraryFolder() / "LocalDatabase";
        std::filesystem::create_directories(folder);
        auto locations = DatabaseLocations::fromSystem();
        EXPECT_EQ(locations.noSync, folder);
        EXPECT_FALSE(platform::isExcludedFromBackup(folder));
    }

    TEST_F(LocationsTest, FileInTheWayMakesNoSyncTheLibraryFolder)
    {
        std::filesystem::create_directories(platform::libraryFolder());
        std::ofstream(platform::libraryFolder() / "LocalDatabase") << "not a folder";
        LogCapture log;
        auto locations = DatabaseLocations::fromSystem();
        EXPECT_EQ(locations.noSync, platform::libraryFolder());
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("WARNING: error adding LocalDatabase directory: ")) << lines[0];
        EXPECT_EQ(log.levelOf(lines[0]), platform::LogLevel::Info);
    }

    TEST_F(LocationsTest, SharedFolderComesFromTheAppGroup)
    {
        std::ofstream(resources() / "Info.json") << R"({"AppGroupName": "group.tovrel.shared"})";
        auto locations = DatabaseLocations::fromSystem();
        EXPECT_EQ(locations.folder("shared"), platform::applicationSupportFolder() / "group.tovrel.shared");
    }

    TEST(DatabaseNames, OnlySingleComponentsAreSafe)
    {
        struct Case {
            char const* name;
            bool safe;
        };
        Case const cases[] = {
            { "app.db", true },
            { "my data.sqlite", true },
            { "it's.db", true },
            { "..db", true },
            { "", false },
            { ".", false },
            { "..", false },
            { "../app.db", false },
            { "sub/app.db", false },
            { "/etc/passwd", false },
            { "app.db/", false },
        };
        for (auto const& c : cases)
            EXPECT_EQ(storage::isSafeFileName(c.name), c.safe) << c.name;
        EXPECT_FALSE(storage::isSafeFileName(std::string("a\0b", 3)));
    }

    TEST(AssetPaths, FollowTheAssetFilenameRules)
    {
        DatabaseLocations locations;
        locations.documents = "/home/u/Documents";
        locations.resources = "/opt/app/Resources";

        struct Case {
            std::optional<std::string> asset;
            AssetPath kind;
            std::filesystem::path file;
        };
        Case const cases[] = {
            { std::nullopt, AssetPath::None, {} },
            { "", AssetPath::Empty, {} },
            { "1", AssetPath::File, "/opt/app/Resources/www/app.db" },
            { "~seed/app.db", AssetPath::File, "/opt/app/Resources/seed/app.db" },
            { "~/seed/app.db", AssetPath::File, "/opt/app/Resources/seed/app.db" },
            { "copies/app.db", AssetPath::File, "/home/u/Documents/copies/app.db" },
            { "2", AssetPath::File, "/home/u/Documents/2" },
            // Anything that would leave its folder.
            { "~", AssetPath::Refused, {} },
            { "~/", AssetPath::Refused, {} },
            { "~../secret.db", AssetPath::Refused, {} },
            { "~/seed/../../secret.db", AssetPath::Refused, {} },
            { "~//etc/passwd", AssetPath::Refused, {} },
            { "/etc/passwd", AssetPath::Refused, {} },
            { "../outside.db", AssetPath::Refused, {} },
            { "a/../../outside.db", AssetPath::Refused, {} },
        };
        for (auto const& c : cases) {
            auto choice = storage::assetFor(locations, c.asset, "app.db");
            EXPECT_EQ(choice.kind, c.kind) << c.asset.value_or("<absent>");
            EXPECT_EQ(choice.file, c.file) << c.asset.value_or("<absent>");
        }
    }

}
}
