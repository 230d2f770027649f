#include "modules/upload/Picture.h"

#include <vips/vips8>

#include <algorithm>
#include <mutex>
#include <string_view>

namespace fernwick::modules {

namespace {

void startVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("fernwick") != 0)
            return;
        // The file comes from anywhere on the user's disk: only the decoders that libvips
        // considers safe for untrusted input may read it.
        vips_block_untrusted_set(TRUE);
    });
}

struct AreaUnref {
    void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using BlobPointer = std::unique_ptr<VipsBlob, AreaUnref>;

// The blob views the bytes without owning them.
BlobPointer viewAsBlob(std::span<unsigned char const> bytes)
{
    return BlobPointer(vips_blob_new(nullptr, bytes.data(), bytes.size()));
}

}

struct Picture::Decoded {
    vips::VImage image;
};

PictureSize scaledSize(PictureSize stored, int bound)
{
    double width = stored.width;
    double height = stored.height;
    double const limit = bound;
    // Ratio first, then the product, in double precision: the cut below depends on it.
    if (limit < width) {
        height = height * (limit / width);
        width = limit;
    }
    if (limit < height) {
        width = width * (limit / height);
        height = limit;
    }
    return { std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)) };
}

Picture::Picture(std::span<unsigned char const> bytes)
    : m_bytes(bytes)
{
    startVips();
    if (bytes.empty())
        return;
    try {
        // Only the header is read here; pixels are decoded when a scaled copy is asked for.
        auto image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
        m_decoded = std::make_unique<Decoded>(Decoded { std::move(image) });
    } catch (vips::VError const&) {
        vips_error_clear();
    }
}

Picture::~Picture() = default;

PictureSize Picture::size() const
{
    if (!m_decoded)
        return {};
    return { m_decoded->image.width(), m_decoded->image.height() };
}

std::optional<std::string> Picture::dateTimeOriginal() const
{
    if (!m_decoded)
        return std::nullopt;
    static constexpr char const* field = "exif-ifd2-DateTimeOriginal";
    VipsImage* image = m_decoded->image.get_image();
    if (vips_image_get_typeof(image, field) == 0)
        return std::nullopt;
    char const* text = nullptr;
    if (vips_image_get_string(image, field, &text) != 0 || !text) {
        vips_error_clear();
        return std::nullopt;
    }
    // libvips writes the value followed by a description in brackets:
    // "2023:05:01 12:34:56 (2023:05:01 12:34:56, ASCII, 20 components, 20 bytes)".
    std::string_view value(text);
    if (auto const bracket = value.find(" ("); bracket != std::string_view::npos)
        value = value.substr(0, bracket);
    return std::string(value);
}

Picture::ScaleResult Picture::scaledJpeg(PictureSize target) const
{
    if (!m_decoded || target.width < 1 || target.height < 1)
        return ScaleFailure::CannotDraw;

    vips::VImage scaled;
    try {
        auto blob = viewAsBlob(m_bytes);
        // A forced size gives exactly the target, cut as computed, while the decoder still
        // shrinks on load where the format allows it.
        scaled = vips::VImage::thumbnail_buffer(blob.get(), target.width,
            vips::VImage::option()
                ->set("height", target.height)
                ->set("size", VIPS_SIZE_FORCE)
                ->set("no_rotate", true));
        if (scaled.has_alpha())
            scaled = scaled.flatten(vips::VImage::option()->set("background", std::vector<double> { 255.0 }));
        // Decoding happens here, so that a picture whose pixels cannot be read is told apart from
        // a JPEG that cannot be written.
        scaled = scaled.copy_memory();
    } catch (vips::VError const&) {
        vips_error_clear();
        return ScaleFailure::CannotDraw;
    }

    try {
        BlobPointer jpeg(scaled.jpegsave_buffer(vips::VImage::option()->set("Q", 50)->set("strip", true)));
        if (!jpeg)
            return ScaleFailure::NoData;
        std::size_t length = 0;
        auto const* data = static_cast<unsigned char const*>(vips_blob_get(jpeg.get(), &length));
        if (!data || length == 0)
            return ScaleFailure::NoData;
        return std::vector<unsigned char>(data, data + length);
    } catch (vips::VError const&) {
        vips_error_clear();
        return ScaleFailure::NoData;
    }
}

}
