#include "modules/upload/CaptureDate.h"

#include <cstdio>
#include <ctime>

namespace fernwick::modules {

namespace {

    // Reads `count` decimal digits at `at`; no value when any of them is not a digit.
    std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count)
    {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            char const c = text[i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

    int daysInMonth(int year, int month)
    {
        static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
    }

}

std::optional<std::string> formatCaptureDate(std::string_view text)
{
    // "yyyy:MM:dd HH:mm:ss": nineteen characters, separators in fixed places.
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto const year = digits(text, 0, 4);
    auto const month = digits(text, 5, 2);
    auto const day = digits(text, 8, 2);
    auto const hour = digits(text, 11, 2);
    auto const minute = digits(text, 14, 2);
    auto const second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23
        || *minute > 59 || *second > 59)
        return std::nullopt;

    std::tm local {};
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = *hour;
    local.tm_min = *minute;
    local.tm_sec = *second;
    // The zone decides whether daylight saving time applies at that moment.
    local.tm_isdst = -1;
    // mktime answers -1 both for failure and for one real second; only success sets the weekday.
    local.tm_wday = -1;
    std::time_t const moment = std::mktime(&local);
    if (local.tm_wday < 0)
        return std::nullopt;

    // Formatted from the moment, so that a wall time that the zone skips (the hour lost when
    // daylight saving time starts) comes out as the local time that moment really has.
    std::tm shown {};
    if (!localtime_r(&moment, &shown))
        return std::nullopt;
    // Zone offsets stay within a day, so hours and minutes each take two digits.
    int const offsetMinutes = static_cast<int>(shown.tm_gmtoff / 60) % (24 * 60);
    int const magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02d%02d", shown.tm_year + 1900,
        shown.tm_mon + 1, shown.tm_mday, shown.tm_hour, shown.tm_min, shown.tm_sec, offsetMinutes < 0 ? '-' : '+',
        magnitude / 60, magnitude % 60);
    return std::string(out);
}

}
