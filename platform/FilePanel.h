#pragma once

// The desktop's file panels: an open panel for one existing file and a save panel. Both are
// modal and run on the main (GUI) thread; they never fail, a cancelled or closed panel simply
// answers no path.

#include <filesystem>
#include <optional>
#include <string>

namespace fernwick::platform {

class FilePanel {
public:
    virtual ~FilePanel() = default;

    // Shows an open panel that accepts exactly one file: no directories, no multiple selection,
    // no file-type filter, no title or start folder of our choosing. Main thread only; returns
    // when the panel closes. Answers the chosen file's absolute path, or no value when the user
    // cancelled or closed the panel.
    [[nodiscard]] virtual std::optional<std::filesystem::path> chooseFileToOpen() = 0;

    // Shows a save panel titled `title` whose name field starts with `suggestedName` (unchanged,
    // no extension added, no file type imposed). The panel itself asks the user before an
    // existing file is chosen for replacement. Main thread only; returns when the panel closes.
    // Answers the chosen absolute path, or no value when the user cancelled or closed the panel.
    [[nodiscard]] virtual std::optional<std::filesystem::path> chooseFileToSave(
        std::string const& title, std::string const& suggestedName)
        = 0;
};

}
