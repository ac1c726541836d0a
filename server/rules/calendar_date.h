#pragma once
// Calendar dates as the "YYYY-MM-DD" text kept in account records. Text in this form orders the
// same way as the dates it names, so comparisons work on the text directly.

#include <string>
#include <string_view>

namespace ombrix::server {

// Exactly four digits, "-", two digits, "-", two digits, naming a real date (year >= 1).
bool IsValidDateText(std::string_view text);

std::string TodayUtcText();

// Today's date (UTC) one year on; 29 February becomes 28 February.
std::string OneYearFromTodayUtcText();

}  // namespace ombrix::server
