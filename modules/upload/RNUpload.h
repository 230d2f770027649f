#pragma once

#include "host/Module.h"
#include "modules/upload/TransferBuffer.h"
#include "platform/FilePanel.h"

#include <memory>
#include <string>
#include <vector>

namespace fernwick::modules {

// Lets the script take one file from the user's disk. Upload shows the open panel, prepares the
// chosen file's content as Base64 text (photographs above the script's bound are scaled and
// recompressed as JPEG first), puts the text into the transfer buffer and resolves with a short
// description of the file; Chunk hands the text over piece by piece.
class RNUpload final : public host::Module {
public:
    RNUpload();
    RNUpload(std::shared_ptr<platform::FilePanel> panel, TransferBuffer& buffer);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    // The extensions that make a file a picture, compared with their case: "png", "jpg",
    // "jpeg", "heic". A new list on every call.
    [[nodiscard]] std::vector<std::string> imageExtensions() const;

    // Arrives on the module's queue. Runs the panel on the main thread with the queue waiting,
    // then reads, scales and encodes the file on the module's queue, so that the interface is not
    // held up while a large file is encoded; the queue stays busy until the answer is given, so a
    // Chunk called meanwhile runs after it.
    void Upload(host::Arguments arguments, host::Promise promise);
    // Queues the fetch of the next piece onto the main thread and returns at once. Never rejects.
    void Chunk(host::Arguments arguments, host::Promise promise);

private:
    std::shared_ptr<platform::FilePanel> m_panel;
    TransferBuffer& m_buffer;
};

// The bound on a picture's width and height from Upload's parameters: the "maxWidth" entry as a
// whole number (a fraction is cut off); 0, meaning no bound, when the parameters or the entry are
// absent, when it is neither a number nor a text holding one, or when it is not positive.
[[nodiscard]] int uploadBound(host::Value const& parameters);

// The extension of a file name: what follows its last dot, or "" when there is no dot.
[[nodiscard]] std::string fileNameExtension(std::string const& fileName);

}
