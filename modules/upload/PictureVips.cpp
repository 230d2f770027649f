// The picture decoder, built as a plugin that the upload loads on first use: libvips and the
// many libraries it brings then cost nothing at start-up.

#include "modules/upload/PictureDecoder.h"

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

class VipsPictureDecoder final : public detail::PictureDecoder {
public:
    VipsPictureDecoder(std::span<unsigned char const> bytes, vips::VImage image)
        : m_bytes(bytes)
        , m_image(std::move(image))
    {
    }

    PictureSize size() const override { return { m_image.width(), m_image.height() }; }
    std::optional<std::string> dateTimeOriginal() const override;
    Picture::ScaleResult scaledJpeg(PictureSize target) const override;

private:
    std::span<unsigned char const> m_bytes;
    vips::VImage m_image;
};

std::optional<std::string> VipsPictureDecoder::dateTimeOriginal() const
{
    static constexpr char const* field = "exif-ifd2-DateTimeOriginal";
    VipsImage* image = m_image.get_image();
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

Picture::ScaleResult VipsPictureDecoder::scaledJpeg(PictureSize target) const
{
    using ScaleFailure = Picture::ScaleFailure;
    if (target.width < 1 || target.height < 1)
        return ScaleFailure::CannotDraw;

    // The pipeline reads the bytes through the blob until the JPEG is written.
    auto blob = viewAsBlob(m_bytes);
    // A forced size gives exactly the target, cut as computed, while the decoder still shrinks on
    // load where the format allows it. Nothing is decoded yet.
    auto const scaledPicture = [&] {
        auto picture = vips::VImage::thumbnail_buffer(blob.get(), target.width,
            vips::VImage::option()->set("height", target.height)->set("size", VIPS_SIZE_FORCE)->set("no_rotate", true));
        if (picture.has_alpha())
            picture = picture.flatten(vips::VImage::option()->set("background", std::vector<double> { 255.0 }));
        return picture;
    };
    vips::VImage scaled;
    try {
        scaled = scaledPicture();
    } catch (vips::VError const&) {
        vips_error_clear();
        return ScaleFailure::CannotDraw;
    }

    // The pixels are decoded as the JPEG is written, with no full-size copy of the scaled picture
    // in between.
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
    }
    // Only now does it matter why: a picture whose pixels cannot be read is told apart from a JPEG
    // that cannot be written by decoding it alone, in a pipeline of its own (the one above may
    // have been read part way, and reads only forward).
    try {
        (void)scaledPicture().copy_memory();
    } catch (vips::VError const&) {
        vips_error_clear();
        return ScaleFailure::CannotDraw;
    }
    return ScaleFailure::NoData;
}

}

// The plugin's entry point: the decoder for `bytes` (which it views, not copies), or null when
// no trusted decoder reads them. The caller owns the result.
extern "C" __attribute__((visibility("default"))) fernwick::modules::detail::PictureDecoder* fernwickOpenPicture(
    unsigned char const* data, std::size_t size)
{
    using namespace fernwick::modules;
    startVips();
    if (size == 0)
        return nullptr;
    try {
        // Only the header is read here; pixels are decoded when a scaled copy is asked for.
        auto image = vips::VImage::new_from_buffer(data, size, "");
        return std::make_unique<VipsPictureDecoder>(std::span<unsigned char const>(data, size), std::move(image))
            .release();
    } catch (vips::VError const&) {
        vips_error_clear();
        return nullptr;
    }
}
