/*
 * Fits a picture's size under a bound and forwards questions about its content to the decoder
 * opened at construction; without one, scaling fails with CannotDraw.
 */
#include "modules/upload/Picture.h"

#include "modules/upload/PictureDecoder.h"

#include <algorithm>

namespace fernwick::modules {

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
    // This tests the height as already shrunk: 3024 × 4032 under 1000 arrives as 1000 × about
    // 1333.3, and the width then lands just below 750.
    if (limit < height) {
        width = width * (limit / height);
        height = limit;
    }
    return { std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)) };
}

Picture::Picture(std::span<unsigned char const> bytes)
    : m_bytes(bytes)
    , m_decoder(detail::openPicture(bytes))
{
}

Picture::~Picture() = default;

PictureSize Picture::size() const { return m_decoder ? m_decoder->size() : PictureSize {}; }

std::optional<std::string> Picture::dateTimeOriginal() const
{
    return m_decoder ? m_decoder->dateTimeOriginal() : std::nullopt;
}

Picture::ScaleResult Picture::scaledJpeg(PictureSize target) const
{
    if (!m_decoder)
        return ScaleFailure::CannotDraw;
    return m_decoder->scaledJpeg(target);
}

}
