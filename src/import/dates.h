// Dates and download times of the listing import: the listing-date reader
// (STOD), the reader of eight-digit YYYYMMDD texts, and the estimated
// download time of a file at the chosen modem speed (CALC_DT).
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace tl {

// Month, day and year in this order from three runs of digits, skipping any
// other characters before each run; a year below 100 is 19yy. An impossible
// date, a missing run or three zeros give the empty date (0).
xbase::DayNumber readMdy(std::string_view text);

// The listing-date rules: "02-01-92", "02/01/92" and "020192" are month
// first; a text with blanks whose first two characters sort above "86" is
// read year first ("92- 1-15"); anything else gives the empty date.
xbase::DayNumber stodListing(std::string_view text);

// Eight digits year, month, day ("19920201"); the empty date otherwise.
xbase::DayNumber readYmd(std::string_view text);

// STOD: the listing-date rules, and eight digits as YYYYMMDD. The load never
// passes eight digits (it cuts eight characters only when the third is "/"
// or "-"), so for listing dates this is exactly stodListing; the expression
// builder's "YYYYMMDD to date" conversions get a real date instead of none.
xbase::DayNumber stodDate(std::string_view text);

// The numeric value of a text as the run time reads it: leading blanks
// skipped, an optional sign, digits and a decimal fraction; 0 when none.
double textValue(std::string_view text);

// The modem speeds that Set Baud Rate offers.
inline constexpr const char* kModemSpeeds[] = {"1200", "2400", "9600", "14400", "19200"};
// True when the C_RATE value holds one of the offered speeds.
bool isModemSpeed(const xbase::Value& rate);

// The download time of `sizeText` bytes at `bytesPerSecond`: minutes, ":",
// seconds, each with at least two digits ("14:04", "138:53"). A speed of 0
// or less gives "" (no estimate).
std::string downloadTime(std::string_view sizeText, long bytesPerSecond);
// Bytes per second of a speed text ("2400" -> 240).
long bytesPerSecond(std::string_view speed);

// The width of the DT field; longer times lose their tail when stored.
inline constexpr size_t kDtWidth = 5;

}  // namespace tl
