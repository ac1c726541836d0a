/*
 * Checks and produces date text with the chrono calendar types, which know month lengths and leap
 * years. Both producing functions start from the current UTC day and share one formatter, so their
 * output has the zero-padded shape that the check expects.
 */
#include "server/rules/calendar_date.h"

#include <chrono>
#include <cstdio>

namespace ombrix::server {
namespace {

std::string FormatDate(const std::chrono::year_month_day& date)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::chrono::year_month_day TodayUtc()
{
    return std::chrono::year_month_day{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

// The caller must have checked that text holds digits only; any other character would silently
// yield a wrong number.
int Digits(std::string_view text)
{
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

bool IsValidDateText(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = Digits(text.substr(0, 4));
    const auto month = static_cast<unsigned>(Digits(text.substr(5, 2)));
    const auto day = static_cast<unsigned>(Digits(text.substr(8, 2)));
    // chrono counts year 0 as valid, so it is refused here; date.ok() then catches cases such as
    // month 13 or 30 February.
    if (year < 1) return false;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    return date.ok();
}

std::string TodayUtcText()
{
    return FormatDate(TodayUtc());
}

std::string OneYearFromTodayUtcText()
{
    const auto today = TodayUtc();
    std::chrono::year_month_day next{today.year() + std::chrono::years{1}, today.month(),
                                     today.day()};
    // Only 29 February can fail here: from 2028-02-29 next is 2029-02-29, which does not exist, so
    // the last day of that month, 2029-02-28, is taken.
    if (!next.ok()) {
        next = std::chrono::year_month_day{std::chrono::year_month_day_last{
            next.year(), std::chrono::month_day_last{next.month()}}};
    }
    return FormatDate(next);
}

}  // namespace ombrix::server
