#include "modules/upload/RNUpload.h"

#include "host/Base64.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "modules/upload/CaptureDate.h"
#include "modules/upload/FileText.h"
#include "modules/upload/LargeArray.h"
#include "modules/upload/Picture.h"
#include "modules/upload/PictureDecoder.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/Ports.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace fernwick::modules {

namespace {

    constexpr char const* rejectionCode = "ENOENT";

    struct FileBytes {
        LargeArray data;
        std::size_t size = 0;
        [[nodiscard]] std::span<unsigned char const> span() const
        {
            return { reinterpret_cast<unsigned char const*>(data.get()), size };
        }
    };

    // All bytes of a regular file, or no value when it cannot be opened or read. The buffer is not
    // cleared before the read fills it: for a file of hundreds of megabytes that pass is noticeable.
    // (A mapping of the file would save the copy, but a file cut short by another program while it is
    // mapped kills the process.)
    std::optional<FileBytes> readWholeFile(std::filesystem::path const& path)
    {
        auto opened = platform::openRegularFile(path);
        if (!opened)
            return std::nullopt;
        auto const& file = opened->descriptor;

        std::size_t capacity = opened->size + 1;
        FileBytes bytes { allocateLargeArray(capacity), 0 };
        for (;;) {
            if (bytes.size == capacity) {
                // The file grew while it was read: keep reading into a larger buffer.
                std::size_t const larger = capacity * 2;
                auto grown = allocateLargeArray(larger);
                std::copy_n(bytes.data.get(), bytes.size, grown.get());
                bytes.data = std::move(grown);
                capacity = larger;
            }
            auto* const rest = reinterpret_cast<unsigned char*>(bytes.data.get()) + bytes.size;
            auto const got = platform::readFully(file.get(), { rest, capacity - bytes.size });
            if (!got)
                return std::nullopt;
            bytes.size += *got;
            if (bytes.size < capacity)
                break; // the end of the file
        }
        return bytes;
    }

    TransferBuffer::Text encode(std::span<unsigned char const> bytes)
    {
        auto text = TransferBuffer::Text::allocate(host::base64EncodedLength(bytes.size()));
        host::base64EncodeTo(bytes, text.characters.get());
        return text;
    }

    int toBound(double number)
    {
        if (std::isnan(number) || number <= 0)
            return 0;
        // Larger than any picture can be: no bound in effect.
        if (number >= static_cast<double>(INT_MAX))
            return INT_MAX;
        return static_cast<int>(number);
    }

}

int uploadBound(host::Value const& parameters)
{
    auto const* object = parameters.object();
    if (!object)
        return 0;
    auto const* entry = object->find("maxWidth");
    if (!entry)
        return 0;
    if (auto number = entry->number())
        return toBound(*number);
    if (auto text = entry->string()) {
        // A number written as text, as a form field gives it: "1024" or "1024.5".
        double number = 0;
        auto const* begin = text->data();
        auto const* end = text->data() + text->size();
        auto const [rest, error] = std::from_chars(begin, end, number);
        if (error == std::errc() && rest == end)
            return toBound(number);
    }
    return 0;
}

std::string fileNameExtension(std::string const& fileName)
{
    auto const dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return {};
    return fileName.substr(dot + 1);
}

RNUpload::RNUpload()
    : RNUpload(platform::port<platform::FilePanel>(), TransferBuffer::shared())
{
}

RNUpload::RNUpload(std::shared_ptr<platform::FilePanel> panel, TransferBuffer& buffer)
    : m_panel(std::move(panel))
    , m_buffer(buffer)
{
}

std::vector<host::MethodRecord> RNUpload::methods()
{
    return {
        host::promiseMethod(
            "Upload:(NSDictionary *)params resolver:(Resolve)resolve rejecter:(Reject)reject", this, &RNUpload::Upload),
        host::promiseMethod("Chunk:(Resolve)resolve rejecter:(Reject)reject", this, &RNUpload::Chunk),
    };
}

std::vector<std::string> RNUpload::imageExtensions() const { return { "png", "jpg", "jpeg", "heic" }; }

void RNUpload::Upload(host::Arguments arguments, host::Promise promise)
{
    host::Object result;

    std::optional<std::filesystem::path> chosen;
    bool const ran = host::MainQueue::sync([&] {
        if (m_panel)
            chosen = m_panel->chooseFileToOpen();
    });
    if (!ran)
        return; // The application is quitting; nobody is left to answer.
    if (!chosen) {
        promise.reject(rejectionCode, "No file selected");
        return;
    }

    std::string const fileName = chosen->filename().string();
    std::string const extension = fileNameExtension(fileName);
    result.set("fileName", fileName);
    result.set("fileExtension", extension);

    // Puts the text into the buffer, or leaves the buffer without text when there is none, and
    // reports the text's length.
    auto const deliverText = [&](std::optional<TransferBuffer::Text> text) {
        std::size_t length = 0;
        if (text) {
            length = text->size;
            m_buffer.replace(std::move(*text));
        } else {
            m_buffer.clear();
        }
        result.set("fileSize", std::to_string(length));
    };
    auto const deliver = [&](std::optional<std::span<unsigned char const>> content) {
        deliverText(content ? std::optional(encode(*content)) : std::nullopt);
    };

    auto const extensions = imageExtensions();
    bool const isPicture = std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    if (!isPicture) {
        platform::log("Returning Original");
        // Encoded while it is read: the content is never held whole, only its text.
        deliverText(base64TextOfFile(*chosen));
        promise.resolve(std::move(result));
        return;
    }

    // Without its decoder a picture could be neither measured nor scaled: delivering it as it is
    // would hide a broken install behind a success.
    if (auto const failure = detail::pictureDecoderFailure()) {
        platform::log(
            "Cannot prepare the picture " + fileName + ": the picture decoder is not loaded (" + *failure + ")");
        promise.reject(rejectionCode, "Cannot load the picture decoder");
        return;
    }

    auto const bytes = readWholeFile(*chosen);
    Picture const picture(bytes ? bytes->span() : std::span<unsigned char const> {});

    std::optional<std::string> date;
    if (auto const original = picture.dateTimeOriginal()) {
        date = formatCaptureDate(*original);
        if (date)
            platform::log("New date string: " + *date);
    }
    int const bound = uploadBound(arguments[0]);
    platform::log("Resizing Image");

    PictureSize const size = picture.size();
    if (bound == 0 || (size.width <= bound && size.height <= bound)) {
        deliver(bytes ? std::optional(bytes->span()) : std::nullopt);
    } else {
        auto scaled = picture.scaledJpeg(scaledSize(size, bound));
        if (auto const* failure = std::get_if<Picture::ScaleFailure>(&scaled)) {
            if (*failure == Picture::ScaleFailure::CannotDraw) {
                promise.reject(rejectionCode, "Invalid Image");
                return;
            }
            deliver(std::nullopt);
        } else {
            auto const& jpeg = std::get<std::vector<unsigned char>>(scaled);
            deliver(std::span<unsigned char const>(jpeg));
        }
    }
    if (date)
        result.set("fileDate", *date);
    promise.resolve(std::move(result));
}

void RNUpload::Chunk(host::Arguments, host::Promise promise)
{
    // The buffer outlives the module: a fetch still queued when the runtime stops is harmless.
    host::MainQueue::async([&buffer = m_buffer, promise = std::move(promise)] {
        if (auto piece = buffer.takePiece())
            promise.resolve(std::move(*piece));
        else
            promise.resolve();
    });
}

FERNWICK_REGISTER_MODULE(RNUpload)

}
