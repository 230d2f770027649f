#include "modules/kv/KeyValueStoreModule.h"

#include "StoreFiles.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fernwick::storage::kv {
namespace {

    using host::Array;
    using host::Null;
    using host::Object;
    using host::Value;

    TEST(KeyValueStoreScriptTest, TheScriptUsesEveryMethodThroughItsCallback)
    {
        test::TemporaryHome home;
        test::LogCapture log;
        test::ScriptHarness harness { { test::moduleClass<KeyValueStoreModule>("KeyValueStoreModule") } };

        auto result = harness.await(R"(new Promise(function (resolve) {
      var kv = modules.KeyValueStore;
      var out = {};
      kv.setItems([['a', '1'], ['', 'bad']], function (errors) {
        out.set = errors.map(function (e) { return e.message; });
        kv.mergeItems([['j', '{"a":{"b":1}}'], ['j', '{"a":{"c":"/"}}']], function (errors) {
          out.merge = errors;
          kv.getItems(['a', 'j', 'none'], function (errors, pairs) {
            out.get = [errors, pairs];
            kv.listKeys(function (error, keys) {
              out.keys = [error, keys];
              kv.removeItems(['a'], function (errors) {
                out.remove = errors;
                kv.clear(function (error) {
                  out.clear = error;
                  kv.clear(function (error) {
                    out.clearAgain = error.message;
                    resolve(out);
                  });
                });
              });
            });
          });
        });
      });
    }))",
            std::chrono::seconds(20));

        ASSERT_TRUE(result.settled);
        ASSERT_FALSE(result.rejected);
        auto const& out = result.value.asObject();
        EXPECT_EQ(*out.find("set"), Value(Array { "Invalid key - must be at least one character.  Key: " }));
        EXPECT_TRUE(out.find("merge")->isNull());
        EXPECT_EQ(*out.find("get"),
            Value(Array { Null {},
                Array { Array { "a", "1" }, Array { "j", R"({"a":{"b":1,"c":"\/"}})" }, Array { "none", Null {} } } }));
        EXPECT_EQ(*out.find("keys"), Value(Array { Null {}, Array { "a", "j" } }));
        EXPECT_TRUE(out.find("remove")->isNull());
        EXPECT_TRUE(out.find("clear")->isNull());
        EXPECT_EQ(*out.find("clearAgain"), Value("Failed to delete storage directory.No such file or directory"));
    }

    TEST(KeyValueStoreScriptTest, ScriptLengthsDecideWhereAValueGoes)
    {
        test::TemporaryHome home;
        test::LogCapture log;
        auto storage = StoreLocations::standard().storage;
        test::ScriptHarness harness { { test::moduleClass<KeyValueStoreModule>("KeyValueStoreModule") } };

        // Script string lengths count UTF-16 units, as the threshold does.
        auto result = harness.await(R"(new Promise(function (resolve) {
      var smile = '\u{1F600}';
      var atLimit = smile.repeat(512), overLimit = 'a'.repeat(1023) + smile;
      modules.KeyValueStore.setItems([['at', atLimit], ['over', overLimit]], function (errors) {
        modules.KeyValueStore.getItems(['at', 'over'], function (errors, pairs) {
          resolve([atLimit.length, overLimit.length, pairs[0][1] === atLimit, pairs[1][1] === overLimit]);
        });
      });
    }))");
        ASSERT_TRUE(result.settled);
        EXPECT_EQ(result.value, Value(Array { 1024, 1025, true, true }));
        auto manifest = test::kv::readManifest(storage);
        ASSERT_TRUE(manifest);
        EXPECT_TRUE(manifest->value("at").isString());
        EXPECT_TRUE(manifest->value("over").isNull());
        EXPECT_TRUE(std::filesystem::exists(storage / test::kv::md5Name("over")));
    }

    TEST(KeyValueStoreScriptTest, ADeepPatchIsRefusedAndTheStoredValueStays)
    {
        test::TemporaryHome home;
        test::LogCapture log;
        test::ScriptHarness harness { { test::moduleClass<KeyValueStoreModule>("KeyValueStoreModule") } };

        // The patch is text, so no limit on the depth of script arguments applies to it.
        auto result = harness.await(R"(new Promise(function (resolve) {
      var kv = modules.KeyValueStore;
      kv.setItems([['m', '{}']], function () {
        kv.mergeItems([['m', '{"a":'.repeat(100000) + '1' + '}'.repeat(100000)]], function (errors) {
          kv.getItems(['m'], function (e, pairs) { resolve([errors[0].code, pairs[0][1]]); });
        });
      });
    }))",
            std::chrono::seconds(30));
        ASSERT_TRUE(result.settled);
        EXPECT_EQ(result.value, Value(Array { "EFERNWICKJSONERRORDOMAIN3", "{}" }));
    }

}
}
