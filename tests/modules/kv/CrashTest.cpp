#include "CrashWriter.h"
#include "StoreFiles.h"
#include "modules/kv/KeyValueStore.h"
#include "support/KillRounds.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fernwick::storage::kv {
namespace {

    namespace fs = std::filesystem;
    using host::Array;
    using host::Value;
    using namespace test::kv;

    TEST(KeyValueStoreCrashTest, AKilledWriterLeavesOnlyValuesItWrote)
    {
        test::TemporaryHome home;
        auto storage = home.path() / "store";
        StoreLocations locations { .storage = storage, .storageParent = home.path() };
        int const last = test::runKillRounds(KV_CRASH_WRITER, storage, [&](int& finished) {
            // The manifest is whole: Qt's parser reads it.
            ASSERT_TRUE(readManifest(storage)) << "torn manifest";
            KeyValueStore store(locations);
            Array keys;
            for (int index = 0; index < crashKeyCount; ++index)
                keys.emplace_back(crashKey(index));
            keys.emplace_back("merged");
            auto answer = store.get(keys);
            ASSERT_TRUE(answer[0].isNull());
            auto const& pairs = answer[1].asArray();
            for (int index = 0; index < crashKeyCount; ++index) {
                auto const& value = pairs[static_cast<std::size_t>(index)].asArray()[1];
                if (finished < 0 || (index == crashRemovedKey && value.isNull()))
                    continue;
                ASSERT_TRUE(value.isString()) << crashKey(index) << " lost its value";
                // Finished rounds are on disk; the interrupted one may or may not be.
                EXPECT_TRUE(value.asString() == crashValue(finished, index)
                    || value.asString() == crashValue(finished + 1, index))
                    << crashKey(index) << " holds " << value.asString().substr(0, 20);
            }
            auto const& merged = pairs.back().asArray()[1];
            if (finished >= 0) {
                ASSERT_TRUE(merged.isString());
                auto object = QJsonDocument::fromJson(QByteArray::fromStdString(merged.asString())).object();
                auto round = object.value("round").toInt(-1);
                EXPECT_TRUE(round == finished || round == finished + 1) << merged.asString().substr(0, 40);
            }
        });
        EXPECT_GT(last, 10) << "the writer got some rounds done";
    }

}
}
