#include "DatabaseFixture.h"

#include "platform/Folders.h"

#include <fstream>

namespace fernwick::test {
namespace {

    using host::Object;
    using host::Value;
    using storage::DatabaseAnswer;

    using ServiceTest = DatabaseFixture;

    void expectAnswer(DatabaseAnswer const& answer, DatabaseAnswer::Status status, Value const& value)
    {
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.value, value);
    }

    constexpr auto Ok = DatabaseAnswer::Status::Ok;
    constexpr auto Error = DatabaseAnswer::Status::Error;

    TEST_F(ServiceTest, OpenCreatesTheDatabaseInLocalDatabaseInWalMode)
    {
        openDatabase("app.db");
        auto file = localDatabaseFolder() / "app.db";
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(platform::isExcludedFromBackup(localDatabaseFolder()));
        EXPECT_EQ(service().openNames(), std::vector<std::string> { "app.db" });

        execute("app.db", "CREATE TABLE t(x)");
        execute("app.db", "INSERT INTO t VALUES (42)");
        expectAnswer(service().close(Object { { "path", "app.db" } }), Ok, "DB closed");
        EXPECT_EQ(sqliteShell(file, "PRAGMA journal_mode; SELECT x FROM t;"), "wal\n42");
    }

    TEST_F(ServiceTest, LocationsPlaceTheFile)
    {
        std::ofstream(resources() / "Info.json") << R"({"AppGroupName": "group.fernwick"})";
        struct Case {
            char const* location;
            std::filesystem::path folder;
        };
        Case const cases[] = {
            { "docs", documents() },
            { "libs", platform::libraryFolder() },
            { "nosync", localDatabaseFolder() },
            { "shared", platform::applicationSupportFolder() / "group.fernwick" },
        };
        for (auto const& c : cases) {
            auto name = std::string(c.location) + ".db";
            openDatabase(name, Object { { "dblocation", c.location } });
            EXPECT_TRUE(std::filesystem::exists(c.folder / name)) << c.location;
        }
    }

    TEST_F(ServiceTest, UnknownLocationIsAnErrorNamingIt)
    {
        expectAnswer(service().open(Object { { "name", "a.db" }, { "dblocation", "shared" } }), Error,
            "Unknown database location: shared");
        expectAnswer(service().open(Object { { "name", "a.db" }, { "dblocation", "cloud" } }), Error,
            "Unknown database location: cloud");
        expectAnswer(service().remove(Object { { "path", "a.db" }, { "dblocation", "cloud" } }), Error,
            "Unknown database location: cloud");
        EXPECT_TRUE(service().openNames().empty());
    }

    TEST_F(ServiceTest, MissingNameAnswersThroughSuccess)
    {
        expectAnswer(service().open(Object {}), Ok, "You must specify database name");
        expectAnswer(service().open(Value()), Ok, "You must specify database name");
    }

    TEST_F(ServiceTest, AssetIsCopiedOnceThenTheCopyIsUsed)
    {
        makeSeedDatabase(resources() / "www" / "app.db", "from asset");
        openDatabase("app.db", Object { { "assetFilename", "1" } });
        EXPECT_EQ(firstRow("app.db", "SELECT name FROM seed").find("name")->asString(), "from asset");
        execute("app.db", "UPDATE seed SET name = 'changed'");
        expectAnswer(service().close(Object { { "path", "app.db" } }), Ok, "DB closed");

        openDatabase("app.db", Object { { "assetFilename", "1" } });
        EXPECT_EQ(firstRow("app.db", "SELECT name FROM seed").find("name")->asString(), "changed");
        EXPECT_EQ(sqliteShell(resources() / "www" / "app.db", "SELECT name FROM seed;"), "from asset");
        EXPECT_FALSE(std::filesystem::exists(localDatabaseFolder() / "app.db.copying"));
    }

    TEST_F(ServiceTest, AssetFromDocumentsAndMissingAssets)
    {
        makeSeedDatabase(documents() / "seeds" / "docs.db", "documents seed");
        openDatabase("copy.db", Object { { "assetFilename", "seeds/docs.db" } });
        EXPECT_EQ(firstRow("copy.db", "SELECT name FROM seed").find("name")->asString(), "documents seed");

        // A missing asset or the empty path copies nothing: the database starts empty.
        openDatabase("fresh.db", Object { { "assetFilename", "seeds/none.db" } });
        openDatabase("empty.db", Object { { "assetFilename", "" } });
        for (auto const* name : { "fresh.db", "empty.db" })
            EXPECT_EQ(firstRow(name, "SELECT count(*) AS n FROM sqlite_master").find("n")->asInteger(), 0) << name;
    }

    TEST_F(ServiceTest, ReadOnlyAssetOpensInPlace)
    {
        auto asset = resources() / "seed" / "app.db";
        makeSeedDatabase(asset, "shipped");
        auto before = filesUnder(homePath());
        openDatabase("app.db", Object { { "assetFilename", "~seed/app.db" }, { "readOnly", false } });

        EXPECT_EQ(firstRow("app.db", "SELECT name FROM seed").find("name")->asString(), "shipped");
        auto write = execute("app.db", "INSERT INTO seed(name) VALUES('x')");
        ASSERT_TRUE(write.isObject());
        EXPECT_EQ(*write.asObject().find("code"), Value(0));
        EXPECT_EQ(*write.asObject().find("message"), Value("attempt to write a readonly database"));
        expectAnswer(service().close(Object { { "path", "app.db" } }), Ok, "DB closed");

        // Nothing was copied, and the asset is as it was.
        EXPECT_FALSE(std::filesystem::exists(localDatabaseFolder() / "app.db"));
        EXPECT_EQ(sqliteShell(asset, "SELECT count(*) FROM seed;"), "1");
        EXPECT_EQ(filesUnder(homePath()), before);
    }

    TEST_F(ServiceTest, ReadOnlyWithoutAnAssetOrWithTheEmptyPath)
    {
        // Without an asset "readOnly" has nothing to open in place: a normal, writable open.
        openDatabase("plain.db", Object { { "readOnly", true } });
        auto result = execute("plain.db", "CREATE TABLE t(x)");
        EXPECT_TRUE(result.asObject().contains("rows"));

        expectAnswer(service().open(Object { { "name", "none.db" }, { "assetFilename", "" }, { "readOnly", true } }),
            Error, "Unable to open DB");
        expectAnswer(
            service().open(Object { { "name", "gone.db" }, { "assetFilename", "~missing.db" }, { "readOnly", true } }),
            Error, "Unable to open DB");
        EXPECT_EQ(service().openNames(), std::vector<std::string> { "plain.db" });
    }

    TEST_F(ServiceTest, OpeningAnOpenNameReusesTheConnection)
    {
        openDatabase("app.db");
        execute("app.db", "CREATE TEMP TABLE only_here(x)");
        // A second open, even at another location, answers at once with the first connection.
        openDatabase("app.db", Object { { "dblocation", "docs" } });
        EXPECT_FALSE(std::filesystem::exists(documents() / "app.db"));
        auto row = firstRow("app.db", "SELECT count(*) AS n FROM temp.sqlite_master WHERE name = 'only_here'");
        EXPECT_EQ(*row.find("n"), Value(1));
    }

    TEST_F(ServiceTest, NonDatabaseFileIsRefused)
    {
        std::filesystem::create_directories(localDatabaseFolder());
        std::ofstream(localDatabaseFolder() / "notes.db") << std::string(4096, 'x');
        expectAnswer(service().open(Object { { "name", "notes.db" } }), Error, "Unable to open database");
        EXPECT_TRUE(service().openNames().empty());
        // The service wrote nothing into it.
        std::ifstream in(localDatabaseFolder() / "notes.db");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
    }

    TEST_F(ServiceTest, UnopenableFileIsUnableToOpen)
    {
        // A folder where the file should be cannot be opened as a database.
        std::filesystem::create_directories(localDatabaseFolder() / "folder.db");
        expectAnswer(service().open(Object { { "name", "folder.db" } }), Error, "Unable to open DB");
        EXPECT_TRUE(service().openNames().empty());
    }

    TEST_F(ServiceTest, CloseAnswers)
    {
        openDatabase("app.db");
        expectAnswer(service().close(Object {}), Error, "You must specify database path");
        expectAnswer(service().close(Object { { "path", "other.db" } }), Error, "Specified db was not open");
        expectAnswer(service().close(Object { { "path", "app.db" } }), Ok, "DB closed");
        expectAnswer(service().close(Object { { "path", "app.db" } }), Error, "Specified db was not open");
        EXPECT_EQ(execute("app.db", "SELECT 1"), Value("No such database, you must open it first"));
    }

    TEST_F(ServiceTest, DeleteAnswers)
    {
        expectAnswer(service().remove(Object {}), Error, "You must specify database path");
        expectAnswer(
            service().remove(Object { { "path", "none.db" } }), Error, "The database does not exist on that path");

        openDatabase("docs.db", Object { { "dblocation", "docs" } });
        expectAnswer(service().close(Object { { "path", "docs.db" } }), Ok, "DB closed");
        // The default location is "nosync", not where the file is.
        expectAnswer(
            service().remove(Object { { "path", "docs.db" } }), Error, "The database does not exist on that path");
        expectAnswer(service().remove(Object { { "path", "docs.db" }, { "dblocation", "docs" } }), Ok, "DB deleted");
        EXPECT_FALSE(std::filesystem::exists(documents() / "docs.db"));
    }

    TEST_F(ServiceTest, DeleteOfAnOpenDatabaseClosesItAndRemovesItsCompanions)
    {
        openDatabase("app.db");
        execute("app.db", "CREATE TABLE t(x)");
        execute("app.db", "INSERT INTO t VALUES (1)");
        auto file = localDatabaseFolder() / "app.db";
        ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));
        ASSERT_TRUE(std::filesystem::exists(file.string() + "-shm"));

        expectAnswer(service().remove(Object { { "path", "app.db" } }), Ok, "DB deleted");
        EXPECT_TRUE(service().openNames().empty());
        EXPECT_EQ(filesUnder(localDatabaseFolder()), std::vector<std::string> {});

        // A new database of the same name starts empty, without old log pages.
        openDatabase("app.db");
        EXPECT_EQ(*firstRow("app.db", "SELECT count(*) AS n FROM sqlite_master").find("n"), Value(0));
    }

    TEST_F(ServiceTest, DeleteLeavesAnOpenConnectionOnAnotherFileAlone)
    {
        openDatabase("app.db");
        std::filesystem::create_directories(documents());
        makeSeedDatabase(documents() / "app.db", "in documents");
        expectAnswer(service().remove(Object { { "path", "app.db" }, { "dblocation", "docs" } }), Ok, "DB deleted");
        EXPECT_EQ(service().openNames(), std::vector<std::string> { "app.db" });
        EXPECT_TRUE(execute("app.db", "SELECT 1").asObject().contains("rows"));
    }

    TEST_F(ServiceTest, AttachAnswersAndQueriesAcrossDatabases)
    {
        openDatabase("main.db");
        openDatabase("other.db", Object { { "dblocation", "docs" } });
        execute("other.db", "CREATE TABLE items(name TEXT)");
        execute("other.db", "INSERT INTO items VALUES ('from other')");

        struct Case {
            Object options;
            DatabaseAnswer::Status status;
            char const* answer;
        };
        Case const cases[] = {
            { Object { { "path", "main.db" }, { "dbName", "other.db" } }, Error,
                "You must specify dbName and dbAlias" },
            { Object { { "path", "main.db" }, { "dbAlias", "o" } }, Error, "You must specify dbName and dbAlias" },
            { Object { { "dbName", "other.db" }, { "dbAlias", "o" } }, Error, "Specified db was not open" },
            { Object { { "path", "nope.db" }, { "dbName", "other.db" }, { "dbAlias", "o" } }, Error,
                "Specified db was not open" },
            { Object { { "path", "main.db" }, { "dbName", "nope.db" }, { "dbAlias", "o" } }, Error,
                "Specified db for ALIAS was not open" },
            { Object { { "path", "main.db" }, { "dbName", "other.db" }, { "dbAlias", "o" } }, Ok,
                "Database attached successfully." },
            // The same alias twice is SQLite's error.
            { Object { { "path", "main.db" }, { "dbName", "other.db" }, { "dbAlias", "o" } }, Error,
                "Unable to attach DB" },
        };
        for (auto const& c : cases)
            expectAnswer(service().attach(c.options), c.status, c.answer);

        EXPECT_EQ(*firstRow("main.db", "SELECT name FROM o.items").find("name"), Value("from other"));
    }

    TEST_F(ServiceTest, AttachQuotesTheAliasAndBindsThePath)
    {
        // A database whose name carries quotes, attached under aliases that try to end the statement.
        openDatabase("main.db");
        openDatabase("it's \"x\".db");
        execute("it's \"x\".db", "CREATE TABLE t(v)");
        execute("it's \"x\".db", "INSERT INTO t VALUES ('quoted')");

        char const* const aliases[] = { "a\"; DROP TABLE t; --", "b' AS c; --", "weird \"\" name" };
        for (auto const* alias : aliases) {
            expectAnswer(
                service().attach(Object { { "path", "main.db" }, { "dbName", "it's \"x\".db" }, { "dbAlias", alias } }),
                Ok, "Database attached successfully.");
        }
        auto rows = execute("main.db", "SELECT name FROM pragma_database_list ORDER BY seq");
        Object names;
        for (auto const& row : rows.asObject().find("rows")->asArray())
            names.set(row.asObject().find("name")->asString(), true);
        for (auto const* alias : aliases)
            EXPECT_TRUE(names.contains(alias)) << alias;
        EXPECT_EQ(*firstRow("it's \"x\".db", "SELECT v FROM t").find("v"), Value("quoted"));
    }

    // Names and paths that would leave their folders, for every operation that takes one. Nothing
    // outside the location folders may be created, read or removed.
    TEST_F(ServiceTest, NamesAndPathsLeavingTheirFolderAreRefused)
    {
        LogCapture log;
        auto outside = homePath() / "outside.db";
        makeSeedDatabase(outside, "outside");
        auto resourcesSecret = resources().parent_path() / "secret.db";
        makeSeedDatabase(resourcesSecret, "secret");
        std::filesystem::create_directories(localDatabaseFolder());
        std::filesystem::create_directories(documents());
        auto before = filesUnder(homePath());

        std::string const badNames[]
            = { "../outside.db", "../../outside.db", "../../../outside.db", "../../../../outside.db", "..", ".", "",
                  "sub/x.db", "/tmp/absolute.db", (homePath() / "outside.db").string(), std::string("a\0b", 3) };
        for (auto const& name : badNames) {
            expectAnswer(service().open(Object { { "name", name } }), Error, "Unable to open DB");
            expectAnswer(
                service().open(Object { { "name", name }, { "dblocation", "docs" } }), Error, "Unable to open DB");
            expectAnswer(
                service().remove(Object { { "path", name } }), Error, "The database does not exist on that path");
            expectAnswer(service().remove(Object { { "path", name }, { "dblocation", "docs" } }), Error,
                "The database does not exist on that path");
        }

        char const* const badAssets[] = { "../outside.db", "/tmp/absolute.db", "~../secret.db", "~/../secret.db",
            "~seed/../../secret.db", "a/../../outside.db" };
        for (auto const* asset : badAssets) {
            expectAnswer(service().open(Object { { "name", "copy.db" }, { "assetFilename", asset } }), Error,
                "Unable to open DB");
            expectAnswer(
                service().open(Object { { "name", "copy.db" }, { "assetFilename", asset }, { "readOnly", true } }),
                Error, "Unable to open DB");
        }

        EXPECT_TRUE(service().openNames().empty());
        EXPECT_EQ(filesUnder(homePath()), before);
        EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.db"));
        EXPECT_EQ(sqliteShell(outside, "SELECT name FROM seed;"), "outside");
    }

    // The script's SQL cannot open or create a file outside the database folders: an ATTACH of
    // another path, of a relative name, of a "file:" URI or of a name the statement computes, and a
    // VACUUM INTO outside them, each fail as that statement's error answer and create nothing.
    // Private databases, files in the database folders and the service's own attach keep working.
    TEST_F(ServiceTest, SqlCannotReachFilesOutsideTheDatabaseFolders)
    {
        LogCapture log;
        openDatabase("main.db");
        openDatabase("other.db");
        execute("main.db", "CREATE TABLE t(v)");
        execute("main.db", "INSERT INTO t VALUES ('kept')");
        auto const outside = homePath() / "outside";
        std::filesystem::create_directories(outside);
        makeSeedDatabase(outside / "seed.db", "outside");
        std::string const away = outside.string();
        std::string const local = localDatabaseFolder().string();
        struct Case {
            std::string sql;
            host::Array params;
        };
        Case const refused[] = {
            { "ATTACH '" + away + "/new.db' AS x", {} },
            { "ATTACH DATABASE '" + away + "/seed.db' AS x", {} },
            { "ATTACH 'file:" + away + "/uri.db' AS x", {} },
            { "ATTACH 'FILE:" + away + "/uri.db?mode=rwc' AS x", {} },
            { "ATTACH 'file:main.db' AS x", {} },
            { "ATTACH 'relative.db' AS x", {} },
            { "ATTACH '" + local + "/../escape.db' AS x", {} },
            { "ATTACH '" + local + "/sub/deeper.db' AS x", {} },
            { "ATTACH '" + away + "/' || 'joined.db' AS x", {} },
            { "ATTACH ? AS x", { away + "/bound.db" } },
            { "VACUUM INTO '" + away + "/vacuum.db'", {} },
            { "VACUUM main INTO 'file:" + away + "/vacuum-uri.db'", {} },
            { "VACUUM INTO ?", { away + "/vacuum-bound.db" } },
            { "VACUUM INTO 'relative-vacuum.db'", {} },
        };
        for (auto const& c : refused) {
            SCOPED_TRACE(c.sql);
            auto const answer = execute("main.db", c.sql, c.params);
            auto const* message = answer.object() ? answer.asObject().find("message") : nullptr;
            ASSERT_TRUE(message && message->isString()) << "the statement did not fail";
            // "not authorized" when the statement is prepared; "authorization denied" when
            // VACUUM INTO attaches its target as it runs.
            EXPECT_TRUE(message->asString() == "not authorized" || message->asString() == "authorization denied")
                << message->asString();
        }
        EXPECT_EQ(filesUnder(outside), std::vector<std::string> { "seed.db" });
        EXPECT_FALSE(std::filesystem::exists("relative.db"));
        EXPECT_FALSE(std::filesystem::exists("relative-vacuum.db"));
        EXPECT_FALSE(std::filesystem::exists(localDatabaseFolder().parent_path() / "escape.db"));

        Case const allowed[] = {
            { "ATTACH ':memory:' AS m", {} },
            { "ATTACH '' AS scratch", {} },
            { "ATTACH '" + local + "/other.db' AS o", {} },
            { "ATTACH '" + documents().string() + "/in-documents.db' AS d", {} },
            { "VACUUM INTO '" + local + "/backup.db'", {} },
        };
        std::filesystem::create_directories(documents());
        for (auto const& c : allowed) {
            SCOPED_TRACE(c.sql);
            auto const answer = execute("main.db", c.sql, c.params);
            EXPECT_TRUE(answer.object() && answer.asObject().contains("rows")) << "the statement failed";
        }
        EXPECT_EQ(sqliteShell(localDatabaseFolder() / "backup.db", "SELECT v FROM t;"), "kept");
        expectAnswer(service().attach(Object { { "path", "main.db" }, { "dbName", "other.db" }, { "dbAlias", "own" } }),
            Ok, "Database attached successfully.");
    }

    TEST_F(ServiceTest, TeardownClosesEveryConnection)
    {
        auto file = localDatabaseFolder() / "a.db";
        {
            storage::DatabaseService local;
            ASSERT_TRUE(local.open(Object { { "name", "a.db" } }).isOk());
            auto sql = [&](char const* text) {
                return local.executeStatement(
                    Object { { "dbargs", dbargs("a.db") }, { "ex", Object { { "sql", text } } } });
            };
            sql("CREATE TABLE t(x)");
            sql("INSERT INTO t VALUES (7)");
            ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));
        }
        // Closing the last connection checkpoints the log into the file and removes it.
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        EXPECT_EQ(sqliteShell(file, "SELECT x FROM t;"), "7");
    }

    TEST_F(ServiceTest, EchoAnswersTheValue)
    {
        expectAnswer(service().echo(Object { { "value", "hello" } }), Ok, "hello");
        expectAnswer(service().echo(Object { { "value", host::Array { 1, "two" } } }), Ok, host::Array { 1, "two" });
        expectAnswer(service().echo(Object {}), Ok, Value());
    }

}
}
