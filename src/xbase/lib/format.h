// Display rules shared by the functions, the picture engine and the inputs:
// numbers as STR() writes them, dates as SET DATE and SET CENTURY write them,
// and the reading of date texts (CTOD).
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

struct Sets;

// The display width and decimals a number has when nothing gave it one:
// ten places for the whole part (more when the number has more digits), and
// for fractions a point and SET DECIMALS (or the number's own) decimals.
void defaultNumberShape(const Value& n, const Sets& sets, int& width, int& decimals);

// STR(n [, width [, decimals]]): right-aligned in `width`, rounded to
// `decimals`; asterisks when it does not fit. width < 0: the number's own or
// default width; decimals < 0: the number's own (0 when a width is given
// without decimals).
std::string formatNumber(double d, int width, int decimals);
std::string strOf(const Value& n, const Sets& sets, int width = -1, int decimals = -1);

// DTOC(d): the date in the SET DATE format; SET CENTURY on writes four-digit
// years. The empty date gives the format's shape in blanks ("  /  /  ").
std::string dtoc(DayNumber d, const Sets& sets);
// DTOS(d): "YYYYMMDD"; eight blanks for the empty date.
std::string dtos(DayNumber d);
// CTOD(text): read in the SET DATE order; a two-digit year is 19yy; an
// invalid or blank text gives the empty date (0).
DayNumber ctod(std::string_view text, const Sets& sets);
// The format of a SET DATE name (AMERICAN, ANSI, BRITISH, FRENCH, GERMAN,
// ITALIAN, JAPAN, USA); "" for an unknown name.
std::string dateFormatFor(std::string_view setDateName);
// The date format actually used ("mm/dd/yy" or "mm/dd/yyyy" with CENTURY).
std::string effectiveDateFormat(const Sets& sets);

// The text of a value for "?"/VAR2CHAR-style display: character as is, number
// as STR, date as DTOC, logical .T./.F., NIL "NIL".
std::string displayText(const Value& v, const Sets& sets);

}  // namespace xbase
