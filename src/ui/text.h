// Text helpers of the widgets: delimited pieces, wildcard matching, padding,
// centring and alignment, and the text forms of values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/strings.h"
#include "xbase/value.h"

namespace tl {

// TAKEOUT: the n-th piece (from 1) of text split at the first character of
// delimiter; empty when there are fewer pieces or n < 1.
std::string takeOut(std::string_view text, std::string_view delimiter, int n);

// _WILDCARD: text matches pattern with "*" (any run of characters, none
// too) and "?" (exactly one character), in full: characters compare exactly,
// case and trailing blanks count.
bool wildcard(std::string_view pattern, std::string_view text);

// ADDSPACE: s padded with blanks on the right, or cut, to exactly len characters.
std::string addSpace(std::string_view s, int len);

// The default text form of a number: STR with the number's own width and
// decimals, or the default width when it has none.
std::string numberText(const xbase::Value& v);

// CENTER: s (a number goes through STR) trimmed and centred in len columns.
// len < 0 means the length of s as passed.
std::string center(const xbase::Value& s, int len = -1);

// CTRPOS: the column at which s starts when centred between lc and rc.
int ctrPos(std::string_view s, int lc = 0, int rc = 79);

// LJUST: s trimmed at both ends, padded or cut on the right to len.
std::string lJust(const xbase::Value& s, int len = -1);

// RJUST: s without trailing blanks, padded on the left to len; a longer text
// keeps its last len characters.
std::string rJust(const xbase::Value& s, int len = -1);

// The text form of a value as VAR2CHAR gives it: character unchanged, date as
// the date text, number as STR, logical ".T."/".F.", memo and others empty.
std::string valueText(const xbase::Value& v, const xbase::Sets& sets = xbase::Sets{});

// VARLEN: the length of valueText(v).
int varLen(const xbase::Value& v, const xbase::Sets& sets = xbase::Sets{});

// Trimming helpers.
using xbase::trimBoth;
using xbase::trimRight;

// A name from the directory as the screen shows it. Names that are valid
// UTF-8 with characters beyond ASCII are converted to code page 437 (a
// character it lacks shows as '?'); ASCII names and names that are not valid
// UTF-8 are shown byte for byte. Only for showing: files are opened under
// the name as the directory gave it.
std::string shownFileName(std::string_view name);
std::vector<std::string> shownFileNames(const std::vector<std::string>& names);

}  // namespace tl
