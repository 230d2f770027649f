// The EXIF date reader: any text; a date it accepts comes out in the one form the script gets,
// "yyyy-MM-dd'T'HH:mm:ss.SSSZ".

#include "FuzzCheck.h"
#include "modules/upload/CaptureDate.h"

#include <cctype>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto date = fernwick::modules::formatCaptureDate(text);
    if (!date)
        return 0;
    // e.g. 2023-05-01T12:34:56.000+0200
    FUZZ_CHECK(date->size() == 28);
    std::string_view const shape = "dddd-dd-ddTdd:dd:dd.ddd+dddd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = (*date)[i];
        if (shape[i] == 'd')
            FUZZ_CHECK(std::isdigit(static_cast<unsigned char>(c)));
        else if (shape[i] == '+')
            FUZZ_CHECK(c == '+' || c == '-');
        else
            FUZZ_CHECK(c == shape[i]);
    }
    return 0;
}
