#include "modules/upload/CaptureDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using fernwick::modules::formatCaptureDate;

namespace {

// Sets the process's time zone for one test and restores the old one afterwards.
class TimeZone {
public:
    explicit TimeZone(char const* zone)
    {
        if (char const* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

}

TEST(CaptureDate, ReadsLocalTimeAndWritesTheZoneOffset)
{
    struct Case {
        char const* zone;
        char const* exif;
        char const* expected;
    };
    Case const cases[] = {
        { "Europe/Berlin", "2023:05:01 12:34:56", "2023-05-01T12:34:56.000+0200" }, // summer time
        { "Europe/Berlin", "2023:01:15 08:00:00", "2023-01-15T08:00:00.000+0100" },
        { "UTC", "1999:12:31 23:59:59", "1999-12-31T23:59:59.000+0000" },
        { "America/St_Johns", "2020:02:29 00:00:01", "2020-02-29T00:00:01.000-0330" }, // half-hour zone, leap day
        { "America/New_York", "2023:07:04 21:00:00", "2023-07-04T21:00:00.000-0400" },
        // 02:30 does not exist in Berlin on that night: the clock jumps from 02:00 to 03:00.
        { "Europe/Berlin", "2023:03:26 02:30:00", "2023-03-26T03:30:00.000+0200" },
    };
    for (auto const& c : cases) {
        TimeZone zone(c.zone);
        EXPECT_EQ(formatCaptureDate(c.exif), std::optional<std::string>(c.expected)) << c.zone << " " << c.exif;
    }
}

TEST(CaptureDate, TextsThatAreNoDateGiveNone)
{
    TimeZone zone("UTC");
    char const* const refused[] = {
        "0000:00:00 00:00:00", // the placeholder cameras write when the clock was not set
        "    :  :     :  :  ",
        "2023:02:29 10:00:00", // no leap day that year
        "2023:13:01 10:00:00",
        "2023:04:31 10:00:00",
        "2023:05:01 24:00:00",
        "2023:05:01 12:60:00",
        "2023-05-01 12:34:56", // the wrong separators
        "2023:05:01T12:34:56",
        "2023:05:01 12:34", // too short
        "2023:05:01 12:34:56Z", // too long
        "",
    };
    for (char const* text : refused)
        EXPECT_EQ(formatCaptureDate(text), std::nullopt) << '"' << text << '"';
}
