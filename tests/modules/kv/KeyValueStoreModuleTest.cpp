#include "modules/kv/KeyValueStoreModule.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace fernwick::storage::kv {
namespace {

    namespace fs = std::filesystem;
    using host::Arguments;
    using host::Array;
    using host::Callback;
    using host::Null;
    using host::Value;

    // Records every answer of the callbacks it makes, in the order they come.
    class Answers {
    public:
        Callback callback(std::string label)
        {
            return Callback([this, label](std::vector<Value> values) {
                std::lock_guard lock(m_mutex);
                m_answers.emplace_back(label, std::move(values));
            });
        }
        std::vector<std::pair<std::string, std::vector<Value>>> waitFor(std::size_t count)
        {
            test::pumpUntil([&] {
                std::lock_guard lock(m_mutex);
                return m_answers.size() >= count;
            });
            std::lock_guard lock(m_mutex);
            return m_answers;
        }

    private:
        std::mutex m_mutex;
        std::vector<std::pair<std::string, std::vector<Value>>> m_answers;
    };

    Arguments oneArgument(Value value) { return Arguments(std::vector<Value> { std::move(value) }); }

    class KeyValueStoreModuleTest : public ::testing::Test {
    protected:
        test::TemporaryHome home;
        test::LogCapture log;
        StoreLocations locations = StoreLocations::standard();
    };

    TEST_F(KeyValueStoreModuleTest, NamesItsSixMethods)
    {
        KeyValueStoreModule module(locations);
        EXPECT_EQ(module.moduleName(), "KeyValueStore");
        std::vector<std::string> names;
        for (auto const& method : module.methods()) {
            names.push_back(host::methodScriptName(method));
            ASSERT_TRUE(std::holds_alternative<host::CallbackInvoker>(method.invoke));
            EXPECT_EQ(std::get<host::CallbackInvoker>(method.invoke).count, host::CallbackCount::One);
        }
        EXPECT_EQ(names,
            (std::vector<std::string> { "getItems", "setItems", "mergeItems", "removeItems", "clear", "listKeys" }));
    }

    TEST_F(KeyValueStoreModuleTest, MigratesFirstAndAnswersEachCallOnceInOrder)
    {
        // Data an older build left in the documents folder.
        fs::create_directories(locations.legacyB);
        std::ofstream(locations.legacyB / "manifest.json") << R"({"old":"kept"})";

        Answers answers;
        {
            KeyValueStoreModule module(locations);
            module.getItems(oneArgument(Array { "old" }), answers.callback("get old"), {});
            module.setItems(oneArgument(Array { Array { "a", "1" }, Array { "", "x" } }), answers.callback("set"), {});
            module.mergeItems(oneArgument(Array { Array { "j", "{\"x\":1}" } }), answers.callback("merge"), {});
            module.removeItems(oneArgument(Array { "old" }), answers.callback("remove"), {});
            module.listKeys(Arguments(), answers.callback("list"), {});
            module.getItems(oneArgument(Value("not a list")), answers.callback("get bad"), {});
            module.clear(Arguments(), answers.callback("clear"), {});
            module.clear(Arguments(), answers.callback("clear again"), {});
        }
        // The module's queue ran every queued call before the module went.
        auto all = answers.waitFor(8);
        ASSERT_EQ(all.size(), 8u);
        std::vector<std::string> labels;
        for (auto const& [label, values] : all)
            labels.push_back(label);
        EXPECT_EQ(labels,
            (std::vector<std::string> {
                "get old", "set", "merge", "remove", "list", "get bad", "clear", "clear again" }));

        EXPECT_EQ(all[0].second, (std::vector<Value> { Null {}, Array { Array { "old", "kept" } } }));
        ASSERT_EQ(all[1].second.size(), 1u);
        EXPECT_EQ(all[1].second[0].asArray().size(), 1u);
        EXPECT_EQ(all[2].second, std::vector<Value> { Null {} });
        EXPECT_EQ(all[3].second, std::vector<Value> { Null {} });
        EXPECT_EQ(all[4].second, (std::vector<Value> { Null {}, Array { "a", "j" } }));
        EXPECT_EQ(all[5].second[0].asArray()[0].asObject().find("message")->asString(),
            "Expected a list of keys, got: \"not a list\"");
        EXPECT_TRUE(all[5].second[1].isArray());
        EXPECT_EQ(all[6].second, std::vector<Value> { Null {} });
        EXPECT_TRUE(all[7].second[0].isObject());
    }

}
}
