#include "modules/kv/KeyValueStore.h"

#include "NestedJson.h"
#include "StoreFiles.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace fernwick::storage::kv {
namespace {

    namespace fs = std::filesystem;
    using host::Array;
    using host::Null;
    using host::Object;
    using host::Value;
    using test::kv::fileBytes;
    using test::kv::md5Name;
    using test::kv::qs;
    using test::kv::readManifest;

    Value pairs(std::vector<std::pair<Value, Value>> const& list)
    {
        Array array;
        for (auto const& [key, value] : list)
            array.emplace_back(Array { key, value });
        return array;
    }

    Value keys(std::vector<Value> list) { return Array(std::move(list)); }

    void writeFile(fs::path const& path, std::string_view content)
    {
        fs::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    ino_t inodeOf(fs::path const& path)
    {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // A UTF-8 string of `count` copies of `unit`.
    std::string repeat(std::string_view unit, std::size_t count)
    {
        std::string text;
        text.reserve(unit.size() * count);
        for (std::size_t i = 0; i < count; ++i)
            text += unit;
        return text;
    }

    class KeyValueStoreTest : public ::testing::Test {
    protected:
        test::TemporaryHome home;
        test::LogCapture log;
        StoreLocations locations = StoreLocations::standard();
        fs::path storage = locations.storage;
        fs::path manifest = storage / "manifest.json";
        std::unique_ptr<KeyValueStore> store = std::make_unique<KeyValueStore>(locations);

        // A fresh instance, as after the application started anew: no map, no cache.
        void restart() { store = std::make_unique<KeyValueStore>(locations); }

        Value stored(std::string const& key)
        {
            auto answer = store->get(keys({ key }));
            EXPECT_TRUE(answer[0].isNull()) << test::kv::qs(key).toStdString();
            return answer[1].asArray()[0].asArray()[1];
        }
        void set(std::string const& key, std::string const& value)
        {
            auto answer = store->set(pairs({ { key, value } }));
            ASSERT_TRUE(answer[0].isNull());
        }
        static std::string message(Value const& error) { return error.asObject().find("message")->asString(); }
    };

    TEST_F(KeyValueStoreTest, AFirstStartSaysAtTraceLevelThatItMakesTheManifest)
    {
        set("k", "v");
        auto line = "Manifest does not exist - creating a new one.\n\n" + manifest.string();
        EXPECT_EQ(log.levelOf(line), platform::LogLevel::Trace) << "only the journal and verbose output show it";
    }

    TEST_F(KeyValueStoreTest, ValuesGoInlineUpTo1024Utf16UnitsAndToAnMd5NamedFileBeyond)
    {
        struct Case {
            char const* name;
            std::string key;
            std::string value;
            bool inlineValue;
        };
        Case const cases[] = {
            { "1024 ASCII", "a", std::string(1024, 'x'), true },
            { "1025 ASCII", "b", std::string(1025, 'x'), false },
            { "1024 two-byte characters (2048 bytes)", "c", repeat("\xc3\xa9", 1024), true },
            { "512 astral characters (1024 units)", "d", repeat("\xf0\x9f\x98\x80", 512), true },
            { "513 astral characters (1026 units)", "e", repeat("\xf0\x9f\x98\x80", 513), false },
            { "key with a solidus and non-ASCII", "dir/k\xc3\xbc", std::string(2000, 'y'), false },
            { "key with a NUL", std::string("nul\0tail", 8), std::string(1500, 'z'), false },
            { "empty value", "f", "", true },
        };
        for (auto const& c : cases)
            set(c.key, c.value);
        restart();
        auto manifestObject = readManifest(storage);
        ASSERT_TRUE(manifestObject);
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            auto member = manifestObject->value(qs(c.key));
            auto file = storage / md5Name(c.key);
            if (c.inlineValue) {
                EXPECT_EQ(member.toString(), qs(c.value));
                EXPECT_FALSE(fs::exists(file));
            } else {
                EXPECT_TRUE(member.isNull());
                EXPECT_EQ(fileBytes(file), QByteArray::fromStdString(c.value));
            }
            EXPECT_EQ(stored(c.key), Value(c.value));
        }
    }

    TEST_F(KeyValueStoreTest, NoTwoKeysShareAValueFile)
    {
        // Keys that older builds sent to one file (the text before a NUL) and two printable keys with
        // the same MD5: each keeps its own value through restarts, replacements and removals.
        std::string const collisionA = "TEXTCOLLBYfGiJUETHQ4hAcKSMd5zYpgqf1YRDhkmxHkhPWptrkoyz28wnI9V0aHeAuaKnak";
        std::string const collisionB = "TEXTCOLLBYfGiJUETHQ4hEcKSMd5zYpgqf1YRDhkmxHkhPWptrkoyz28wnI9V0aHeAuaKnak";
        ASSERT_EQ(md5Name(collisionA), md5Name(collisionB));
        struct Case {
            char const* name;
            std::string first;
            std::string second;
        };
        Case const cases[] = {
            { "a key and the same key with a NUL and more", "c", std::string("c\0z", 3) },
            { "two keys equal up to a NUL", std::string("d\0x", 3), std::string("d\0y", 3) },
            { "two keys with the same MD5", collisionA, collisionB },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            std::string const firstValue(3000, 'f');
            std::string const secondValue(2000, 's');
            set(c.first, firstValue);
            set(c.second, secondValue);
            restart();
            EXPECT_EQ(stored(c.first), Value(firstValue));
            EXPECT_EQ(stored(c.second), Value(secondValue));

            // Replacing and removing one never touches the other.
            set(c.second, std::string(2500, 't'));
            restart();
            EXPECT_EQ(stored(c.first), Value(firstValue));
            ASSERT_TRUE(store->remove(keys({ c.second }))[0].isNull());
            restart();
            EXPECT_EQ(stored(c.first), Value(firstValue));
            EXPECT_EQ(stored(c.second), Value(Null {}));
            ASSERT_TRUE(store->remove(keys({ c.first }))[0].isNull());
        }
        // Keys without a NUL keep the file named by their MD5.
        set("c", std::string(3000, 'f'));
        EXPECT_TRUE(fs::exists(storage / "4a8a08f09d37b73795649038408b5f33"));
    }

    TEST_F(KeyValueStoreTest, AValueOfAKeyWithANulStoredByOlderBuildsStillReads)
    {
        // Older builds named the file by the text before the NUL. Such a file is taken over by its key
        // when no other key can own it.
        std::string const alone("e\0mail", 6);
        std::string const shared("c\0z", 3);
        writeFile(manifest, R"({"e\u0000mail":null,"c":null,"c\u0000z":null})");
        writeFile(storage / md5Name("e"), "value of e-NUL-mail");
        writeFile(storage / md5Name("c"), "value of c");
        restart();
        EXPECT_EQ(stored(alone), Value("value of e-NUL-mail"));
        EXPECT_EQ(stored("c"), Value("value of c"));
        EXPECT_EQ(stored(shared), Value(Null {})) << "the file is c's";
        set(alone, std::string(1100, 'n'));
        EXPECT_EQ(fileBytes(storage / md5Name(alone)), QByteArray(1100, 'n'));
        restart();
        EXPECT_EQ(stored("c"), Value("value of c"));
    }

    TEST_F(KeyValueStoreTest, ManifestIsCompactUtf8WithEscapedSolidus)
    {
        set("path/to", "a/b");
        set("quote\"back\\slash", "tab\tline\n");
        set("gr\xc3\xbc\xc3\x9f", "\xe2\x82\xac");
        auto raw = fileBytes(manifest);
        ASSERT_TRUE(raw);
        auto object = readManifest(storage);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->value("path/to").toString(), "a/b");
        EXPECT_EQ(object->value("quote\"back\\slash").toString(), "tab\tline\n");
        EXPECT_EQ(object->value(QString::fromUtf8("gr\xc3\xbc\xc3\x9f")).toString(), QString::fromUtf8("\xe2\x82\xac"));
        // Qt's compact form escapes no solidus; ours escapes each one. Keys are ASCII or sort the same.
        auto expected = QJsonDocument(*object).toJson(QJsonDocument::Compact).replace("/", "\\/");
        EXPECT_EQ(*raw, expected);
        EXPECT_FALSE(raw->startsWith("\xef\xbb\xbf"));
        EXPECT_TRUE(raw->contains("\xe2\x82\xac")) << "non-ASCII stays plain UTF-8";
    }

    TEST_F(KeyValueStoreTest, ReplacingValuesMovesThemBetweenManifestAndFile)
    {
        std::string const longA(3000, 'a'), longB(4000, 'b');
        struct Case {
            char const* name;
            std::string first, second;
            bool fileAfter;
            bool manifestRewritten;
        };
        Case const cases[] = {
            { "long to short", longA, "short", false, true },
            { "long to long", longA, longB, true, false },
            { "short to long", "short", longB, true, true },
            { "short to short", "one", "two", false, true },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            set(c.name, c.first);
            auto manifestBefore = fileBytes(manifest);
            auto inodeBefore = inodeOf(manifest);
            set(c.name, c.second);
            EXPECT_EQ(fs::exists(storage / md5Name(c.name)), c.fileAfter);
            EXPECT_EQ(inodeOf(manifest) != inodeBefore, c.manifestRewritten);
            if (!c.manifestRewritten) {
                EXPECT_EQ(fileBytes(manifest), manifestBefore);
            }
            EXPECT_EQ(stored(c.name), Value(c.second));
            restart();
            EXPECT_EQ(stored(c.name), Value(c.second)) << "after a restart";
        }
    }

    TEST_F(KeyValueStoreTest, GetAnswersEveryKeyInOrder)
    {
        set("k1", "v1");
        set("k2", std::string(1100, 'v'));
        auto answer = store->get(keys({ "k2", "never", 7, "k1", "" }));
        EXPECT_TRUE(answer[0].isNull());
        Array expected {
            Array { "k2", std::string(1100, 'v') },
            Array { "never", Null {} },
            Array { 7, Null {} },
            Array { "k1", "v1" },
            Array { "", Null {} },
        };
        EXPECT_EQ(answer[1], Value(expected));
    }

    TEST_F(KeyValueStoreTest, BadPairsFailAloneAndAreLogged)
    {
        struct Case {
            char const* name;
            Value pair;
            std::string message;
            std::optional<Value> key;
        };
        Case const cases[] = {
            { "empty key", Array { "", "v" }, "Invalid key - must be at least one character.  Key: ", Value("") },
            { "number key", Array { 5, "v" }, "Invalid key - must be a string.  Key: 5", Value(5) },
            { "null key", Array { Null {}, "v" }, "Invalid key - must be a string.  Key: null", Value(Null {}) },
            { "one element", Array { "k" },
                "Entries must be arrays of the form [key: string, value: string], got: [\"k\"]", std::nullopt },
            { "three elements", Array { "k", "v", "w" },
                "Entries must be arrays of the form [key: string, value: string], got: [\"k\",\"v\",\"w\"]",
                std::nullopt },
            { "not a list", Value("k"), "Entries must be arrays of the form [key: string, value: string], got: \"k\"",
                std::nullopt },
            { "value not a string", Array { "k", 3 },
                "Entries must be arrays of the form [key: string, value: string], got: [\"k\",3]", std::nullopt },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            auto answer = store->set(Array { Array { "before", "1" }, c.pair, Array { "after", "2" } });
            ASSERT_TRUE(answer[0].isArray());
            ASSERT_EQ(answer[0].asArray().size(), 1u);
            auto const& error = answer[0].asArray()[0].asObject();
            EXPECT_EQ(error.find("message")->asString(), c.message);
            if (c.key)
                EXPECT_EQ(*error.find("key"), *c.key);
            else
                EXPECT_FALSE(error.contains("key"));
            EXPECT_EQ(stored("before"), Value("1"));
            EXPECT_EQ(stored("after"), Value("2"));
            EXPECT_FALSE(log.lines().empty());
            EXPECT_TRUE(log.lines().back().starts_with("\nError: ")) << log.lines().back();
            ASSERT_TRUE(store->remove(keys({ "before", "after" }))[0].isNull());
        }
    }

    TEST_F(KeyValueStoreTest, RemoveDropsValuesAndLeavesAnUntouchedManifestForAbsentKeys)
    {
        set("short", "s");
        set("long", std::string(2000, 'l'));
        auto inode = inodeOf(manifest);
        auto answer = store->remove(keys({ "never-set" }));
        EXPECT_TRUE(answer[0].isNull());
        EXPECT_EQ(inodeOf(manifest), inode) << "no manifest write";

        answer = store->remove(keys({ "short", 3, "", "long" }));
        ASSERT_TRUE(answer[0].isArray());
        ASSERT_EQ(answer[0].asArray().size(), 2u);
        EXPECT_EQ(message(answer[0].asArray()[0]), "Invalid key - must be a string.  Key: 3");
        EXPECT_EQ(message(answer[0].asArray()[1]), "Invalid key - must be at least one character.  Key: ");
        EXPECT_FALSE(fs::exists(storage / md5Name("long")));
        EXPECT_EQ(readManifest(storage), QJsonObject());
        EXPECT_EQ(store->listKeys()[1], Value(Array {}));
    }

    TEST_F(KeyValueStoreTest, MergeCombinesObjectsDeeply)
    {
        struct Case {
            char const* name;
            std::optional<std::string> before; // none: the key has no value
            std::string patch;
            std::string after; // the stored text afterwards, byte for byte
            std::optional<std::string> errorCode;
        };
        std::string const spaced = "{ \"a\" : 1,\n \"b\": {\"c\": [1, 2]} }";
        Case const cases[] = {
            { "nested example", R"({"a":1,"b":{"c":2},"e":[0,5]})", R"({"b":{"d":3},"e":[1]})",
                R"({"a":1,"b":{"c":2,"d":3},"e":[1]})", std::nullopt },
            { "empty patch keeps the text", spaced, "{}", spaced, std::nullopt },
            { "patch equal to stored members keeps the text", spaced, R"({"b":{"c":[1,2]},"a":1.0})", spaced,
                std::nullopt },
            { "no value stores the patch unparsed", std::nullopt, "not json {", "not json {", std::nullopt },
            { "no value stores a JSON patch as given", std::nullopt, "{ \"x\" : 1 }", "{ \"x\" : 1 }", std::nullopt },
            { "null sets, arrays replace, objects replace scalars", R"({"a":1,"b":[1,2],"c":5})",
                R"({"a":null,"b":[3],"c":{"d":"/"}})", R"({"a":null,"b":[3],"c":{"d":"\/"}})", std::nullopt },
            { "stored value not JSON", "plain text", R"({"a":1})", "plain text", "EFERNWICKJSONERRORDOMAIN1" },
            { "patch not JSON", R"({"a":1})", "{oops", R"({"a":1})", "EFERNWICKJSONERRORDOMAIN1" },
            { "number too large for a double", R"({"a":1e400})", R"({"a":2})", R"({"a":1e400})",
                "EFERNWICKJSONERRORDOMAIN1" },
            { "stored value not an object", "[1,2]", R"({"a":1})", "[1,2]", "EFERNWICKJSONERRORDOMAIN2" },
            { "patch not an object", R"({"a":1})", "[3]", R"({"a":1})", "EFERNWICKJSONERRORDOMAIN2" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(store->remove(keys({ "m" }))[0].isNull());
            if (c.before)
                set("m", *c.before);
            auto inode = inodeOf(manifest);
            auto answer = store->merge(pairs({ { "m", c.patch } }));
            if (c.errorCode) {
                ASSERT_TRUE(answer[0].isArray());
                auto const& error = answer[0].asArray()[0].asObject();
                EXPECT_EQ(error.find("code")->asString(), *c.errorCode);
                EXPECT_EQ(error.find("domain")->asString(), "FernwickJSONErrorDomain");
                EXPECT_TRUE(error.find("userInfo")->isNull());
                EXPECT_TRUE(error.find("nativeStackIOS")->isArray());
                EXPECT_FALSE(error.find("message")->asString().empty());
            } else {
                EXPECT_TRUE(answer[0].isNull());
            }
            EXPECT_EQ(stored("m"), Value(c.after));
            if (c.before && c.after == *c.before) {
                EXPECT_EQ(inodeOf(manifest), inode) << "nothing written";
            }
            restart();
            EXPECT_EQ(stored("m"), Value(c.after)) << "after a restart";
        }
    }

    TEST_F(KeyValueStoreTest, MergeRefusesJsonNestedBeyondTheBound)
    {
        using test::kv::nestedJsonArray;
        using test::kv::nestedJsonObject;
        struct Case {
            char const* name;
            std::string before;
            std::string patch;
            std::optional<std::string> after; // none: refused, the stored text stays
        };
        // A member "p" whose value is `depth - 1` more levels, so the whole patch nests `depth` deep.
        auto const patchOfDepth = [](std::size_t depth) { return "{\"p\":" + nestedJsonObject(depth - 1) + "}"; };
        Case const cases[] = {
            { "a patch 100000 levels deep", "{}", nestedJsonObject(100000), std::nullopt },
            { "arrays 100000 levels deep", "{}", "{\"p\":" + nestedJsonArray(100000) + "}", std::nullopt },
            { "a stored value 100000 levels deep", nestedJsonObject(100000), "{\"b\":1}", std::nullopt },
            { "one level beyond the bound", "{}", patchOfDepth(maxMergeDepth + 1), std::nullopt },
            { "exactly the bound", "{}", patchOfDepth(maxMergeDepth),
                "{\"p\":" + nestedJsonObject(maxMergeDepth - 1) + "}" },
            { "brackets inside strings do not count", "{}", "{\"s\":\"" + nestedJsonArray(2000) + "\\\"[\"}",
                "{\"s\":\"" + nestedJsonArray(2000) + "\\\"[\"}" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            set("m", c.before);
            auto answer = store->merge(pairs({ { "m", c.patch } }));
            if (c.after) {
                EXPECT_TRUE(answer[0].isNull());
                EXPECT_EQ(stored("m"), Value(*c.after));
                continue;
            }
            ASSERT_TRUE(answer[0].isArray());
            auto const& error = answer[0].asArray()[0].asObject();
            EXPECT_EQ(error.find("code")->asString(), "EFERNWICKJSONERRORDOMAIN3");
            EXPECT_EQ(error.find("domain")->asString(), "FernwickJSONErrorDomain");
            EXPECT_NE(error.find("message")->asString().find("deeper than 512 levels"), std::string::npos);
            EXPECT_EQ(stored("m"), Value(c.before));
        }
    }

    TEST_F(KeyValueStoreTest, MergeMovesAGrowingValueToItsFileAndKeepsGoingAfterAFailure)
    {
        set("grow", R"({"n":0})");
        auto answer = store->merge(Array {
            Array { "grow", "{\"pad\":\"" + std::string(1100, 'p') + "\"}" },
            Array {},
            Array { "", "{}" },
            Array { "fresh", "{\"a\":1}" },
        });
        ASSERT_TRUE(answer[0].isArray());
        ASSERT_EQ(answer[0].asArray().size(), 2u);
        EXPECT_EQ(message(answer[0].asArray()[0]),
            "Entries must be arrays of the form [key: string, value: string], got: []");
        EXPECT_EQ(message(answer[0].asArray()[1]), "Invalid key - must be at least one character.  Key: ");
        EXPECT_TRUE(readManifest(storage)->value("grow").isNull());
        EXPECT_EQ(stored("grow"), Value("{\"n\":0,\"pad\":\"" + std::string(1100, 'p') + "\"}"));
        EXPECT_EQ(stored("fresh"), Value("{\"a\":1}"));
    }

    TEST_F(KeyValueStoreTest, AValueFileLostBehindTheStoresBackReadsAsNoValue)
    {
        set("lost", std::string(5000, 'x'));
        set("kept", "k");
        restart();
        fs::remove(storage / md5Name("lost"));
        auto answer = store->get(keys({ "lost" }));
        EXPECT_TRUE(answer[0].isNull());
        EXPECT_EQ(answer[1], Value(Array { Array { "lost", Null {} } }));
        EXPECT_TRUE(readManifest(storage)->contains("lost")) << "the map changes, the file waits for the next write";
        set("other", "o");
        EXPECT_FALSE(readManifest(storage)->contains("lost"));
    }

    TEST_F(KeyValueStoreTest, UnreadableFilesAnswerWithTheirErrors)
    {
        set("long", std::string(2000, 'x'));
        restart();
        writeFile(storage / md5Name("long"), "caf\xe9"); // ISO-8859-1, not UTF-8
        auto answer = store->get(keys({ "long" }));
        ASSERT_TRUE(answer[0].isArray());
        auto const& error = answer[0].asArray()[0].asObject();
        EXPECT_EQ(error.find("message")->asString(), "Incorrect encoding of storage file: 4");
        EXPECT_EQ(*error.find("key"), Value("long"));
        EXPECT_EQ(answer[1], Value(Array { Array { "long", Null {} } }));
        EXPECT_EQ(store->listKeys()[1], Value(Array {})) << "the key left the map";
    }

    TEST_F(KeyValueStoreTest, ManifestProblemsAtSetup)
    {
        struct Case {
            char const* name;
            std::function<void(fs::path const&)> prepare;
            std::optional<std::string> error; // none: the store starts empty
            std::string logPrefix;
        };
        Case const cases[] = {
            { "invalid JSON", [](fs::path const& m) { writeFile(m, "{\"a\":"); }, std::nullopt,
                "Failed to parse manifest - creating a new one.\n\n" },
            { "JSON but no object", [](fs::path const& m) { writeFile(m, "[\"a\"]"); }, std::nullopt,
                "Failed to parse manifest - creating a new one.\n\n" },
            { "UTF-16 text", [](fs::path const& m) { writeFile(m, std::string("\xff\xfe{\0}\0", 6)); },
                "Incorrect encoding of storage file: 1014",
                "Could not open the existing manifest, perhaps data protection is enabled?\n\n" },
            { "unreadable", [](fs::path const& m) { fs::create_directories(m / "x"); },
                "Failed to read storage file.Is a directory",
                "Could not open the existing manifest, perhaps data protection is enabled?\n\n" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            fs::remove_all(storage);
            c.prepare(manifest);
            restart();
            auto linesBefore = log.lines().size();
            auto answer = store->listKeys();
            auto lines = log.lines();
            bool logged = false;
            for (auto i = linesBefore; i < lines.size(); ++i)
                logged = logged || lines[i].starts_with(c.logPrefix);
            EXPECT_TRUE(logged);
            if (c.error) {
                EXPECT_EQ(message(answer[0]), *c.error);
                EXPECT_EQ(*answer[0].asObject().find("key"), Value("manifest.json"));
                EXPECT_TRUE(answer[1].isNull());
                EXPECT_EQ(message(store->set(pairs({ { "k", "v" } }))[0].asArray()[0]), *c.error)
                    << "setup stays undone";
                // Once the file can be read, the next operation sets up.
                fs::remove_all(manifest);
                writeFile(manifest, R"({"k":"v"})");
                EXPECT_EQ(stored("k"), Value("v"));
            } else {
                EXPECT_TRUE(answer[0].isNull());
                EXPECT_EQ(answer[1], Value(Array {}));
                set("k", "v");
                EXPECT_EQ(readManifest(storage), QJsonObject({ { "k", "v" } })) << "the first write replaces the file";
            }
        }
    }

    // A manifest that cannot be parsed loses its keys for the store, but nothing on disk: the
    // directory as it was (the broken manifest byte for byte, every value file) moves aside under
    // a time-stamped name, the log says where, and writes go to a new directory. A second broken
    // manifest in the same second gets a folder of its own.
    TEST_F(KeyValueStoreTest, ACorruptManifestIsKeptAside)
    {
        auto asideFolders = [&] {
            std::vector<fs::path> found;
            for (auto const& entry : fs::directory_iterator(storage.parent_path())) {
                if (entry.path().filename().string().starts_with(storage.filename().string() + ".corrupt-"))
                    found.push_back(entry.path());
            }
            std::sort(found.begin(), found.end());
            return found;
        };
        auto bytesOf = [](fs::path const& path) {
            auto bytes = fileBytes(path);
            return bytes ? bytes->toStdString() : std::string("(missing)");
        };
        std::string const longValue(2000, 'v');
        set("short", "s");
        set("long", longValue);
        auto const broken = bytesOf(manifest).substr(0, 9);
        writeFile(manifest, broken);
        restart();
        EXPECT_EQ(store->listKeys()[1], Value(Array {}));
        auto aside = asideFolders();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(bytesOf(aside[0] / "manifest.json"), broken);
        EXPECT_EQ(bytesOf(aside[0] / md5Name("long")), longValue);
        bool toldWhere = false;
        for (auto const& line : log.lines()) {
            toldWhere = toldWhere
                || (line.starts_with("Failed to parse manifest - creating a new one.\n\n")
                    && line.ends_with("The storage directory as it was is kept in " + aside[0].string()));
        }
        EXPECT_TRUE(toldWhere);

        set("long", "new");
        EXPECT_EQ(readManifest(storage), QJsonObject({ { "long", "new" } }));
        EXPECT_EQ(bytesOf(aside[0] / md5Name("long")), longValue) << "the kept directory is left alone";

        writeFile(manifest, "not JSON");
        restart();
        EXPECT_EQ(store->listKeys()[1], Value(Array {}));
        aside = asideFolders();
        ASSERT_EQ(aside.size(), 2u);
        EXPECT_EQ(bytesOf(aside[0] / "manifest.json"), broken);
        EXPECT_EQ(bytesOf(aside[1] / "manifest.json"), "not JSON");
    }

    TEST_F(KeyValueStoreTest, WriteFailuresAreReported)
    {
        set("short", "s");
        // A non-empty folder where a file should go makes the rename fail.
        fs::create_directories(storage / md5Name("blocked") / "x");
        auto answer = store->set(pairs({ { "blocked", std::string(2000, 'b') }, { "ok", "fine" } }));
        ASSERT_TRUE(answer[0].isArray());
        EXPECT_EQ(message(answer[0].asArray()[0]), "Failed to write value.Is a directory");
        EXPECT_EQ(*answer[0].asArray()[0].asObject().find("key"), Value("blocked"));
        EXPECT_FALSE(readManifest(storage)->contains("blocked"));
        EXPECT_EQ(stored("ok"), Value("fine"));

        fs::remove(manifest);
        fs::create_directories(manifest / "x");
        answer = store->set(pairs({ { "later", "l" } }));
        ASSERT_TRUE(answer[0].isArray());
        EXPECT_EQ(message(answer[0].asArray()[0]), "Failed to write manifest file.Is a directory");
        EXPECT_EQ(stored("later"), Value("l")) << "the map keeps the change";
    }

    TEST_F(KeyValueStoreTest, ClearDeletesTheDirectoryAndTheNextWriteBringsItBack)
    {
        set("a", "1");
        set("b", std::string(2000, 'b'));
        EXPECT_EQ(store->clear(), std::vector<Value> { Null {} });
        EXPECT_FALSE(fs::exists(storage));

        auto second = store->clear();
        ASSERT_TRUE(second[0].isObject());
        EXPECT_EQ(message(second[0]), "Failed to delete storage directory.No such file or directory");

        EXPECT_EQ(store->listKeys(), (std::vector<Value> { Null {}, Array {} }));
        EXPECT_TRUE(fs::is_directory(storage)) << "setup created it again";
        EXPECT_FALSE(fs::exists(manifest));
        EXPECT_EQ(stored("b"), Value(Null {}));
        set("c", "3");
        EXPECT_EQ(readManifest(storage), QJsonObject({ { "c", "3" } }));
    }

    TEST_F(KeyValueStoreTest, TheDirectoryMadeAnewAfterAClearIsExcludedFromBackup)
    {
        set("a", "1");
        ASSERT_TRUE(platform::isExcludedFromBackup(storage));
        ASSERT_EQ(store->clear(), std::vector<Value> { Null {} });
        set("b", "2");
        ASSERT_TRUE(fs::is_directory(storage));
        EXPECT_TRUE(platform::isExcludedFromBackup(storage));
    }

    TEST_F(KeyValueStoreTest, SetupFailsWhenTheDirectoryCannotBeCreatedAndRetries)
    {
        // A file where the folder holding the storage directory should be.
        fs::remove_all(locations.storageParent);
        writeFile(locations.storageParent, "in the way");
        auto get = store->get(keys({ "k" }));
        ASSERT_TRUE(get[0].isArray());
        EXPECT_EQ(message(get[0].asArray()[0]), "Failed to create storage directory.Not a directory");
        EXPECT_TRUE(get[1].isNull());
        auto list = store->listKeys();
        EXPECT_EQ(message(list[0]), "Failed to create storage directory.Not a directory");

        fs::remove(locations.storageParent);
        set("k", "v");
        EXPECT_EQ(stored("k"), Value("v"));
    }

    TEST_F(KeyValueStoreTest, BackupAttributeFollowsInfoJson)
    {
        struct Case {
            char const* name;
            std::optional<std::string> info; // none: no Info.json at all
            bool excluded;
        };
        Case const cases[] = {
            { "no Info.json", std::nullopt, true },
            { "key absent", "{}", true },
            { "true", R"({"RCTAsyncStorageExcludeFromBackup": true})", true },
            { "false clears an earlier exclusion", R"({"RCTAsyncStorageExcludeFromBackup": false})", false },
        };
        auto resources = home.path() / "resources";
        fs::create_directories(resources);
        platform::overrideResourceFolder(resources);
        fs::create_directories(storage);
        ASSERT_TRUE(platform::setBackupAttribute(storage, platform::Backup::Exclude));
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            fs::remove(resources / "Info.json");
            if (c.info)
                writeFile(resources / "Info.json", *c.info);
            restart();
            (void)store->listKeys();
            EXPECT_EQ(platform::isExcludedFromBackup(storage), c.excluded);
        }
        platform::overrideResourceFolder({});
    }

}
}
