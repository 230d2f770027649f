#pragma once

#include "platform/FilePanel.h"

namespace fernwick::platform {

// The file panels as Qt's file dialog: the desktop's own dialog where Qt has one, Qt's widget
// dialog otherwise. Each panel is modal over the active window.
class FilePanelQt final : public FilePanel {
public:
    std::optional<std::filesystem::path> chooseFileToOpen() override;
    std::optional<std::filesystem::path> chooseFileToSave(
        std::string const& title, std::string const& suggestedName) override;
};

}
