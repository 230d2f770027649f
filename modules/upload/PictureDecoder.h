#pragma once

// What the picture plugin offers: a decoder for one picture's bytes. The upload loads the plugin
// on its first picture, so that the image libraries are not loaded when the application starts.

#include "modules/upload/Picture.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace fernwick::modules::detail {

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    [[nodiscard]] virtual PictureSize size() const = 0;
    [[nodiscard]] virtual std::optional<std::string> dateTimeOriginal() const = 0;
    [[nodiscard]] virtual Picture::ScaleResult scaledJpeg(PictureSize target) const = 0;
};

// Why the picture plugin cannot be used (it is missing, or there but does not load), or no value
// when it is loaded. The first call loads it; a failure is logged once. Any thread.
[[nodiscard]] std::optional<std::string> pictureDecoderFailure();

// The decoder for `bytes` (viewed, not copied), or null when no trusted decoder reads them or
// the plugin cannot be loaded. Any thread.
[[nodiscard]] std::unique_ptr<PictureDecoder> openPicture(std::span<unsigned char const> bytes);

}
