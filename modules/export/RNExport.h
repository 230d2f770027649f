#pragma once

#include "host/Module.h"
#include "platform/FilePanel.h"

#include <memory>

namespace fernwick::modules {

// Lets the script save content it produced, given as Base64 text, to a file the user chooses in
// the save panel. Export resolves with the written file's path.
class RNExport final : public host::Module {
public:
    RNExport();
    explicit RNExport(std::shared_ptr<platform::FilePanel> panel);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    // Arguments: the suggested file name and the content. Arrives on the module's queue; the
    // panel runs on the main thread with the queue waiting, then the content is decoded and
    // written from the module's queue. Before any panel: the suggested name is reduced to what
    // follows its last "/", a name holding a control character is refused ("EINVAL"), and so is
    // text that is not strict Base64. The panel asks before an existing file is replaced. The
    // file is replaced as a whole: a failed write leaves the old file as it was.
    void Export(host::Arguments arguments, host::Promise promise);

private:
    std::shared_ptr<platform::FilePanel> m_panel;
};

}
