#include "modules/kv/Migration.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fernwick::storage::kv {
namespace {

    namespace fs = std::filesystem;

    // How a store folder looks before the migration: absent, present without a manifest, or present
    // with a manifest of a given age in hours (larger is older).
    struct Folder {
        bool present = false;
        std::optional<int> manifestAgeHours;
    };
    Folder const absent {};
    Folder const undated { true, std::nullopt };
    Folder dated(int ageHours) { return { true, ageHours }; }

    class MigrationTest : public ::testing::Test {
    protected:
        test::TemporaryHome home;
        test::LogCapture log;
        StoreLocations locations = StoreLocations::standard();

        // Each folder holds a file "origin" naming the folder it started as.
        void make(fs::path const& path, Folder const& folder, std::string const& origin)
        {
            if (!folder.present)
                return;
            fs::create_directories(path);
            std::ofstream(path / "origin") << origin;
            if (folder.manifestAgeHours) {
                std::ofstream(path / "manifest.json") << "{}";
                fs::last_write_time(path / "manifest.json", m_now - std::chrono::hours(*folder.manifestAgeHours));
            }
        }

        // The origin of what lies at `path` now; empty when nothing does.
        static std::string origin(fs::path const& path)
        {
            std::ifstream file(path / "origin");
            std::string text;
            std::getline(file, text);
            return text;
        }

    private:
        fs::file_time_type m_now = fs::file_time_type::clock::now();
    };

    TEST_F(MigrationTest, MovesTheNewestOlderStoreIntoPlace)
    {
        struct Case {
            char const* name;
            Folder a, b, interim, storage;
            // The origin found at each place afterwards ("" for nothing there).
            std::string afterA, afterB, afterInterim, afterStorage;
        };
        Case const cases[] = {
            { "A later than B: B deleted, A moved to interim, interim copied", dated(1), dated(2), absent, absent, "",
                "", "A", "A" },
            { "B later than A", dated(2), dated(1), absent, absent, "", "", "B", "B" },
            { "equal dates take B", dated(1), dated(1), absent, absent, "", "", "B", "B" },
            { "A without a manifest loses to B", undated, dated(5), absent, absent, "", "", "B", "B" },
            { "A with a manifest wins over B without one", dated(5), undated, absent, absent, "", "", "A", "A" },
            { "only B", absent, dated(1), absent, absent, "", "", "B", "B" },
            { "only the interim folder", absent, absent, dated(1), absent, "", "", "interim", "interim" },
            { "an existing storage directory is kept", absent, absent, dated(1), dated(3), "", "", "interim",
                "storage" },
            { "a legacy folder newer than the interim one replaces it", absent, dated(1), dated(2), absent, "", "", "B",
                "B" },
            { "an interim folder newer than the legacy one stays", dated(3), absent, dated(1), absent, "", "",
                "interim", "interim" },
            { "nothing to migrate", absent, absent, absent, absent, "", "", "", "" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            for (auto const& path :
                { locations.legacyA, locations.legacyB, locations.interim, locations.storageParent })
                fs::remove_all(path);
            make(locations.legacyA, c.a, "A");
            make(locations.legacyB, c.b, "B");
            make(locations.interim, c.interim, "interim");
            make(locations.storage, c.storage, "storage");

            migrateStore(locations);

            EXPECT_EQ(origin(locations.legacyA), c.afterA);
            EXPECT_EQ(origin(locations.legacyB), c.afterB);
            EXPECT_EQ(origin(locations.interim), c.afterInterim);
            EXPECT_EQ(origin(locations.storage), c.afterStorage);
            EXPECT_EQ(fs::exists(locations.legacyA), !c.afterA.empty());
            EXPECT_EQ(fs::exists(locations.legacyB), !c.afterB.empty());
        }
        EXPECT_TRUE(log.lines().empty());
    }

    TEST_F(MigrationTest, ACopyThatFailsIsLoggedAndLeavesTheSource)
    {
        make(locations.interim, dated(1), "interim");
        // A file where the folder holding the storage directory should be.
        fs::create_directories(locations.storageParent.parent_path());
        std::ofstream(locations.storageParent) << "in the way";

        migrateStore(locations);

        EXPECT_EQ(log.lines(),
            std::vector<std::string> { "Failed to copy old storage directory to new storage directory location during "
                                       "migration: Not a directory" });
        EXPECT_EQ(origin(locations.interim), "interim");
    }

}
}
