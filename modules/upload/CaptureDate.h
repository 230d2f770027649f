#pragma once

// The date a photograph was taken, as the script receives it.

#include <optional>
#include <string>
#include <string_view>

namespace fernwick::modules {

// Reads an EXIF date and time ("yyyy:MM:dd HH:mm:ss", no zone) as a local time of the machine's
// current time zone and writes it as "yyyy-MM-dd'T'HH:mm:ss.SSSZ", e.g.
// "2023-05-01T12:34:56.000+0200". No value when the text does not have that form or names no
// real date or time (the all-zero placeholder "0000:00:00 00:00:00" among them).
[[nodiscard]] std::optional<std::string> formatCaptureDate(std::string_view exifDateTime);

}
