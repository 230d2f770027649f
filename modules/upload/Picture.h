#pragma once

// A picture file's content as the upload sees it: its stored size, its capture date, and a
// recompressed copy scaled to a given size.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace fernwick::modules {

namespace detail {
    class PictureDecoder;
}

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(PictureSize const&) const = default;
};

// The size a picture of `stored` size is scaled to under the bound `bound` (> 0), for a picture
// that exceeds it: a too-wide picture first gets the bound's width and its height shrunk in
// proportion, then a still too-tall one gets the bound's height and its width shrunk; each side
// is cut to a whole number, not rounded (3024 × 4032 under 1000 gives 749 × 1000). A side that
// would be cut to 0 (a 10000 × 5 strip under 800) is kept at 1, so that there is a picture.
[[nodiscard]] PictureSize scaledSize(PictureSize stored, int bound);

class Picture {
public:
    enum class ScaleFailure {
        // The content names a size but its pixels cannot be decoded.
        CannotDraw,
        // The scaled pixels could not be written as JPEG.
        NoData,
    };
    using ScaleResult = std::variant<std::vector<unsigned char>, ScaleFailure>;

    // Reads what the header of `bytes` says. The bytes are not copied: they must outlive the
    // Picture. Content that no trusted decoder reads gives a picture of size 0 × 0 without a date.
    explicit Picture(std::span<unsigned char const> bytes);
    ~Picture();
    Picture(Picture const&) = delete;
    Picture& operator=(Picture const&) = delete;

    // The size as stored, in pixels: an EXIF orientation is not applied.
    [[nodiscard]] PictureSize size() const;
    // The EXIF "DateTimeOriginal" text, e.g. "2023:05:01 12:34:56", when there is one.
    [[nodiscard]] std::optional<std::string> dateTimeOriginal() const;

    // The whole picture scaled to exactly `target` with high-quality resampling, as stored (not
    // turned by an EXIF orientation), transparency laid on white, written as JPEG of quality 50
    // without metadata.
    [[nodiscard]] ScaleResult scaledJpeg(PictureSize target) const;

private:
    std::span<unsigned char const> m_bytes;
    std::unique_ptr<detail::PictureDecoder> m_decoder;
};

}
