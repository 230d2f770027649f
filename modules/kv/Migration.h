#pragma once

// Moving the store's data from the folders older builds used into the current storage directory,
// once when a store is created. Problems are logged as warnings and never fail the store.

#include <filesystem>

namespace fernwick::storage::kv {

struct StoreLocations {
    // The current storage directory: <application support>/<app id>/RCTAsyncLocalStorage_V1.
    std::filesystem::path storage;
    // The folder that holds it and is created when a migration copy finds it missing.
    std::filesystem::path storageParent;
    // Documents/RCTAsyncLocalStorage_V1: where the previous build kept the store.
    std::filesystem::path interim;
    // Documents/RNCAsyncLocalStorage_V1 and Documents/RCTAsyncLocalStorage: older builds.
    std::filesystem::path legacyA;
    std::filesystem::path legacyB;

    // The locations under the user's folders as they are now, for the running app. Only the
    // Fernwick app has older locations (the three in Documents); another app's are empty paths,
    // which the migration finds nothing in.
    [[nodiscard]] static StoreLocations standard();
};

// Runs the migration: picks one of the legacy folders, moves it to the interim folder, and copies
// the interim folder to the storage directory when that does not exist yet.
void migrateStore(StoreLocations const& locations);

}
