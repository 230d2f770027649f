#pragma once

// Pictures made with libvips for the upload tests: a gradient (so that JPEG has something to
// compress) of a given size, written in the format its file name asks for, optionally with an
// EXIF capture date and orientation.

#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::test {

struct PictureSpec {
    int width = 0;
    int height = 0;
    char const* dateTimeOriginal = nullptr; // EXIF text, e.g. "2023:05:01 12:34:56"
    int orientation = 0; // EXIF orientation, 0 for none
    bool alpha = false;
};

inline void writePicture(std::filesystem::path const& path, PictureSpec const& spec)
{
    static bool const started = VIPS_INIT("fernwick-tests") == 0;
    (void)started;
    vips::VImage xy = vips::VImage::xyz(spec.width, spec.height);
    vips::VImage red = xy.extract_band(0) * (255.0 / spec.width);
    vips::VImage green = xy.extract_band(1) * (255.0 / spec.height);
    vips::VImage image = red.bandjoin(green).bandjoin(vips::VImage::black(spec.width, spec.height) + 128);
    if (spec.alpha)
        image = image.bandjoin(vips::VImage::black(spec.width, spec.height) + 64);
    image = image.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (spec.dateTimeOriginal)
        image.set("exif-ifd2-DateTimeOriginal", spec.dateTimeOriginal);
    if (spec.orientation)
        image.set("orientation", spec.orientation);
    // Written by format, not by the name's extension, so that IMG.JPG or a name without a picture
    // extension can hold a real picture too.
    std::string const name = path.filename().string();
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string format = ".png";
    if (lower.ends_with(".jpg") || lower.ends_with(".jpeg"))
        format = ".jpg";
    else if (lower.ends_with(".heic"))
        format = ".heif";
    void* data = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(format.c_str(), &data, &size);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<char const*>(data), static_cast<std::streamsize>(size));
    g_free(data);
}

// The size and loader of encoded picture bytes, as libvips reads them.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::string loader;
};

inline DecodedPicture decodePicture(std::vector<unsigned char> const& bytes)
{
    auto image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    return { image.width(), image.height(), image.get_string("vips-loader") };
}

inline std::vector<unsigned char> readBytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

inline void writeBytes(std::filesystem::path const& path, std::vector<unsigned char> const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}
