// The crash test's writer: stores rounds of values in the store at argv[1], starting with round
// argv[2], and reports each finished round as a line "<round>" on standard output, until it is
// killed.

#include "CrashWriter.h"
#include "modules/kv/KeyValueStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using fernwick::host::Array;
using fernwick::host::Value;
using namespace fernwick::test::kv;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::filesystem::path storage = argv[1];
    fernwick::storage::kv::StoreLocations locations;
    locations.storage = storage;
    locations.storageParent = storage.parent_path();
    fernwick::storage::kv::KeyValueStore store(locations);

    for (int round = std::atoi(argv[2]);; ++round) {
        Array pairs;
        for (int index = 0; index < crashKeyCount; ++index)
            pairs.emplace_back(Array { crashKey(index), crashValue(round, index) });
        if (!store.set(pairs)[0].isNull())
            return 1;
        std::string patch = R"({"round":)" + std::to_string(round) + R"(,"pad":")"
            + std::string(static_cast<std::size_t>(round % 5) * 400, 'p') + "\"}";
        if (!store.merge(Array { Array { "merged", patch } })[0].isNull())
            return 1;
        if (round % 4 == 3 && !store.remove(Array { crashKey(crashRemovedKey) })[0].isNull())
            return 1;
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
