#include "import/entries.h"

#include <cctype>
#include <cstring>

namespace tl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperAlpha(char c) { return c >= 'A' && c <= 'Z'; }

// The line without its ANSI colour sequences (ESC [ ... letter), which a
// listing captured from a colour terminal carries; `buf` holds the copy
// when there are any.
std::string_view withoutAnsi(std::string_view line, std::string& buf) {
  if (line.find('\x1b') == std::string_view::npos) return line;
  buf.clear();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\x1b') {
      buf.push_back(line[i]);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '[') {
      size_t k = i + 2;
      while (k < line.size() && !(line[k] >= 0x40 && line[k] <= 0x7e)) ++k;
      i = k;  // past the final byte (or the end)
    }
  }
  return buf;
}

// The shades, lines and blocks of code page 437 that draw boxes and rules.
bool isBoxChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0xB0 && u <= 0xDF;
}

// A character of a rule: a dash, an equal sign, an asterisk, an
// underscore, a blank or a box line.
bool isRuleChar(char c) {
  return c == '-' || c == '=' || c == '*' || c == '_' || c == ' ' || isBoxChar(c);
}

// Characters of a DOS file name besides letters and digits.
bool isNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
  if (u >= 128) return true;  // code page 437 letters
  return c != 0 && std::strchr("_-$!#%&'(){}@^~", c) != nullptr;
}

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

bool endsToken(std::string_view s, size_t i) { return i >= s.size() || isBlank(s[i]); }

std::string_view trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && (isBlank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\f')) --b;
  return s.substr(a, b - a);
}

// A run of digits at i: its value and end; false when none.
bool digits(std::string_view s, size_t& i, long& value, size_t maxLen = 9) {
  const size_t start = i;
  value = 0;
  while (i < s.size() && isDigit(s[i]) && i - start < maxLen) value = value * 10 + (s[i++] - '0');
  return i > start && !(i < s.size() && isDigit(s[i]));
}

int monthOf(std::string_view s) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (s.size() != 3 || !std::strchr("JFMASONDjfmasond", s[0]) || s[0] == 0) return 0;
  char u[3];
  for (int k = 0; k < 3; ++k)
    u[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
  for (int m = 0; m < 12; ++m)
    if (std::memcmp(u, kMonths[m], 3) == 0) return m + 1;
  return 0;
}

// The name of a month at k: three letters ("Jan") or more of its name
// ("Sept", "January"); its number, with `len` its length, or 0.
int monthWord(std::string_view s, size_t k, size_t& len) {
  static const char* const kNames[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                       "MAY",       "JUNE",     "JULY",     "AUGUST",
                                       "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  if (k + 3 > s.size()) return 0;
  const int m = monthOf(s.substr(k, 3));
  if (m == 0) return 0;
  size_t e = k + 3;
  while (e < s.size() && std::isalpha(static_cast<unsigned char>(s[e])) && e - k < 10) ++e;
  const char* name = kNames[m - 1];
  if (e - k > std::strlen(name)) return 0;
  for (size_t n = 3; n < e - k; ++n)
    if (std::toupper(static_cast<unsigned char>(s[k + n])) != name[n]) return 0;
  len = e - k;
  return m;
}

xbase::DayNumber dayOf(long y, long m, long d) {
  // Two digits are 19yy; three are a year counted from 1900 (102 for 2002,
  // as some programs wrote after 1999).
  if (y < 1000) y += 1900;
  if (y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return xbase::dayFromYmd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// A date with the month's name first at j ("Jan 12 94", "Jan 12, 1994",
// "Jan-12-94"); j moves past it. Only a possible date counts.
bool readMonthFirst(std::string_view s, size_t& j, xbase::DayNumber& day) {
  size_t len = 0;
  const int m = monthWord(s, j, len);
  if (m == 0 || j + len + 1 >= s.size() || (s[j + len] != ' ' && s[j + len] != '-')) return false;
  const char sep = s[j + len];
  size_t k = sep == ' ' ? skipBlanks(s, j + len) : j + len + 1;
  long d = 0, y = 0;
  if (!digits(s, k, d, 2)) return false;
  if (k < s.size() && s[k] == ',') ++k;
  if (k >= s.size() || s[k] != sep) return false;
  k = sep == ' ' ? skipBlanks(s, k) : k + 1;
  const size_t yStart = k;
  if (!digits(s, k, y, 4) || (k - yStart != 2 && k - yStart != 4)) return false;
  const xbase::DayNumber dn = dayOf(y, m, d);
  if (dn == 0) return false;
  day = dn;
  j = k;
  return true;
}

// A date at i: m-d-y or m/d/y (two- or four-digit year), y-m-d or y/m/d
// (four digits, or two when the first two cannot be a month), d.m.y,
// d Mon y, d-Mon-y and Mon d y (the month's name in three letters or
// more), with a time of day ("06:34 PM") after it, and a "*"
// (new file) right after it; i moves past it. The date is 0 when
// impossible.
bool readDate(std::string_view s, size_t& i, xbase::DayNumber& day, bool dayFirst, int& order) {
  size_t j = i;
  order = 0;
  long a = 0, b = 0, c = 0;
  bool ok = readMonthFirst(s, j, day);
  const size_t lenA = ok ? 0 : (digits(s, j, a, 4) ? j - i : 0);
  if (!ok && lenA == 0) return false;
  if (ok) {
    // The month's name first: read whole above.
  } else if (j < s.size() && (s[j] == '-' || s[j] == '/') && lenA <= 4) {
    const char sep = s[j++];
    size_t k = j;
    if (digits(s, k, b, 2) && k < s.size() && s[k] == sep) {
      j = k + 1;
      const size_t yStart = j;
      if (digits(s, j, c, 4) && j - yStart >= 2) {
        if (lenA == 4) {
          day = dayOf(a, b, c), ok = true;  // 1993-01-31, 1993/01/31
        } else if (lenA <= 2) {
          // 01-31-93, 1/31/1993; 31/01/93 where the month cannot come
          // first, or where the listing writes the day first.
          const xbase::DayNumber md = dayOf(c, a, b), dm = dayOf(c, b, a);
          if (md == 0 && dm != 0) order = -1;
          if (md != 0 && dm == 0) order = 1;
          day = dayFirst ? (dm ? dm : md) : (md ? md : dm);
          ok = true;
          // 93-01-31: no month 93, but a year, a month and a day.
          if (day == 0 && lenA == 2 && j - yStart == 2 && sep == '-') day = dayOf(a, b, c);
        }
      }
    } else if (size_t len = 0;
               lenA <= 2 && monthWord(s, j, len) && j + len < s.size() && s[j + len] == sep) {
      const int m = monthWord(s, j, len);
      size_t k = j + len + 1;
      const size_t yStart = k;
      if (digits(s, k, c, 4) && (k - yStart == 2 || k - yStart == 4))
        day = dayOf(c, m, a), j = k, ok = true;  // 31-Jan-93
    }
  } else if (lenA <= 2 && j < s.size() && s[j] == '.') {
    // 31.01.93 or 31.01.1993, day first; only a possible date counts, so a
    // version number ("1.20.3") stays text.
    size_t k = j + 1;
    const size_t mStart = k;
    if (digits(s, k, b, 2) && k - mStart == 2 && k < s.size() && s[k] == '.') {
      const size_t yStart = ++k;
      if (digits(s, k, c, 4) && (k - yStart == 2 || k - yStart == 4)) {
        day = dayOf(c, b, a);
        if (day != 0) j = k, ok = true;
      }
    }
  } else if (lenA <= 2 && j < s.size() && s[j] == ' ') {
    size_t k = skipBlanks(s, j);
    size_t len = 0;
    if (const int m = monthWord(s, k, len); m && k + len < s.size() && s[k + len] == ' ') {
      k = skipBlanks(s, k + len);
      const size_t yStart = k;
      if (digits(s, k, c, 4) && (k - yStart == 2 || k - yStart == 4))
        day = dayOf(c, m, a), j = k, ok = true;  // 31 Jan 93
    }
  }
  if (!ok) return false;
  if (j < s.size() && s[j] == '*') ++j;
  if (!endsToken(s, j)) return false;
  // A time of day after the date: hh:mm[:ss] [AM|PM], or 12:30p, 9:05am.
  size_t k = skipBlanks(s, j);
  long h = 0, mi = 0;
  size_t t = k;
  if (digits(s, t, h, 2) && t < s.size() && s[t] == ':' && (++t, digits(s, t, mi, 2))) {
    if (t < s.size() && s[t] == ':') {
      ++t;
      long sec = 0;
      digits(s, t, sec, 2);
    }
    if (t < s.size() && std::strchr("aApP", s[t]) && s[t] != 0) {
      const size_t m = t + 1 < s.size() && (s[t + 1] == 'm' || s[t + 1] == 'M') ? t + 2 : t + 1;
      if (endsToken(s, m)) t = m;
    }
    if (endsToken(s, t)) {
      j = t;
      size_t p = skipBlanks(s, j);
      if (p + 2 <= s.size() && endsToken(s, p + 2)) {
        const std::string ap = {static_cast<char>(std::toupper(static_cast<unsigned char>(s[p]))),
                                static_cast<char>(
                                    std::toupper(static_cast<unsigned char>(s[p + 1])))};
        if (ap == "AM" || ap == "PM") j = p + 2;
      }
    }
  }
  i = j;
  return true;
}

// A size at i: digits, with thousands commas or points ("12,345",
// "2.048"); kilobytes or megabytes, whole or with a fraction after a point
// or a comma ("12K", "12kb", "1.2M", "1,5 MB"); or digits followed by the
// word "Bytes"; i moves past it.
bool readSize(std::string_view s, size_t& i, std::string& size) {
  auto upper = [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  size_t j = i;
  std::string ds;  // every digit
  while (j < s.size() && isDigit(s[j])) ds.push_back(s[j++]);
  if (ds.empty()) return false;
  // Groups after a point or a comma: one of one to three digits may be a
  // fraction; runs of exactly three are thousands.
  const size_t intLen = ds.size();
  char sep = 0;
  size_t groups = 0, lastGroup = 0;
  while (j + 1 < s.size() && (s[j] == ',' || s[j] == '.') && isDigit(s[j + 1]) &&
         (sep == 0 || s[j] == sep)) {
    size_t k = j + 1;
    while (k < s.size() && isDigit(s[k])) ds.push_back(s[k++]);
    sep = s[j];
    lastGroup = k - j - 1;
    ++groups;
    j = k;
  }
  if (ds.size() > 12) return false;
  // The unit, joined (12K, 12kb) or a word apart (12 KB); "Bytes" after.
  unsigned long long unit = 1;
  if (j < s.size() && (upper(s[j]) == 'K' || upper(s[j]) == 'M')) {
    const size_t k = j + 1 < s.size() && upper(s[j + 1]) == 'B' ? j + 2 : j + 1;
    if (endsToken(s, k)) {
      unit = upper(s[j]) == 'K' ? 1024 : 1024 * 1024;
      j = k;
    }
  }
  if (!endsToken(s, j)) return false;
  size_t end = j;
  const size_t w0 = skipBlanks(s, j);
  if (w0 > j && w0 < s.size() && std::strchr("BbKkMm", s[w0]) && s[w0] != 0) {
    size_t e = w0;
    std::string w;
    while (e < s.size() && !isBlank(s[e]) && w.size() < 6) w.push_back(upper(s[e++]));
    if (endsToken(s, e)) {
      if (w == "BYTES" && unit == 1) {
        end = e;
      } else if (unit == 1 && (w == "KB" || w == "MB")) {
        unit = w == "KB" ? 1024 : 1024 * 1024;
        end = e;
      }
    }
  }
  const bool thousands = groups > 0 && lastGroup == 3 && !(unit > 1 && sep == '.' && groups == 1);
  bool allThree = true;  // every group of three digits (checked from the digit counts)
  if (groups > 0) allThree = (ds.size() - intLen) == groups * 3 && intLen <= 3;
  unsigned long long v = 0;
  if (groups == 0 || (thousands && allThree)) {
    v = std::stoull(ds) * unit;
  } else if (groups == 1 && unit > 1) {
    // A fraction of K or M.
    const std::string whole = ds.substr(0, intLen), frac = ds.substr(intLen);
    unsigned long long scale = 1;
    for (size_t n = 0; n < frac.size(); ++n) scale *= 10;
    v = std::stoull(whole) * unit + std::stoull(frac) * unit / scale;
  } else {
    return false;
  }
  size = std::to_string(v);
  i = end;
  return true;
}

// An 8.3 name (or a name of up to eight characters without extension).
bool isShortName(std::string_view tok) {
  const size_t dot = tok.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? tok : tok.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : tok.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!isNameChar(c)) return false;
  for (char c : ext)
    if (!isNameChar(c)) return false;
  return true;
}

// Blanks with a tab among them at i (a tab-separated name column).
bool tabFollows(std::string_view s, size_t i) {
  for (; i < s.size() && isBlank(s[i]); ++i)
    if (s[i] == '\t') return true;
  return false;
}

// The point before the extension of a name of at most 255 characters
// whose extension is one to four letters or digits after a point that is
// not its first character; npos when it has none.
size_t extensionPoint(std::string_view tok) {
  const size_t dot = tok.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || tok.size() > 255) return std::string_view::npos;
  const std::string_view ext = tok.substr(dot + 1);
  if (ext.empty() || ext.size() > 4) return std::string_view::npos;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::string_view::npos;
  return dot;
}

// A name before a tab: printable, with an extension of one to four
// letters or digits after a point that is not its first character.
bool isTabbedName(std::string_view tok) {
  if (extensionPoint(tok) == std::string_view::npos) return false;
  for (char c : tok)
    if (static_cast<unsigned char>(c) <= 32 || c == '"' || c == 127) return false;
  return std::isalnum(static_cast<unsigned char>(tok[0])) || tok[0] == '-' || tok[0] == '_' ||
         static_cast<unsigned char>(tok[0]) >= 128;
}

// A long name of FILES.BBS: any run of name characters and points (more
// than 8.3) ending in an extension of one to four letters or digits.
bool isLongName(std::string_view tok) {
  const size_t dot = extensionPoint(tok);
  if (dot == std::string_view::npos) return false;
  for (char c : tok.substr(0, dot))
    if (!isNameChar(c) && c != '.' && c != '+') return false;
  return true;
}

// A name token at i (up to a blank): 8.3 (or, with `longName` set, a long
// name) for FILES.BBS, any run without blanks for DESCRIPT.ION.
bool readName(std::string_view s, size_t& i, EntryForm form, std::string& name, bool& longName,
              bool lowerNames) {
  longName = false;
  size_t j = i;
  while (j < s.size() && !isBlank(s[j])) ++j;
  const std::string_view tok = s.substr(i, j - i);
  if (tok.empty()) return false;
  if (form == EntryForm::FilesBbs && tabFollows(s, j) && isTabbedName(tok)) {
    // A tab after it: a name of another system ("MBAS/XR.BQS", "-FILES.DOC").
    longName = !isShortName(tok);
    name.assign(tok);
    i = j;
    return true;
  }
  if (!isNameChar(tok[0]) || tok[0] == '-' || tok[0] == '(' || tok[0] == '\'') return false;
  const size_t dot = tok.rfind('.');
  if (form == EntryForm::DescriptIon) {
    for (char c : tok)
      if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c)) return false;
  } else {
    const std::string_view base = dot == std::string_view::npos ? tok : tok.substr(0, dot);
    if (!isShortName(tok)) {
      if (!isLongName(tok)) return false;
      longName = true;
    }
    if (dot == std::string_view::npos) {
      // Without an extension only an upper-case name counts (DNS, FIDO),
      // not a word of prose; in a listing of lower-case names a lower-case
      // one too (readme), never one of mixed case.
      bool lower = false, upper = false;
      for (char c : base) {
        lower |= std::islower(static_cast<unsigned char>(c)) != 0;
        upper |= isUpperAlpha(c);
      }
      if (lower && (upper || !lowerNames)) return false;
    }
  }
  name.assign(tok);
  i = j;
  return true;
}

// NAME  EXT in the fixed name columns (the extension at the tenth column)
// and NAME    .EXT (a name padded to its eight columns, the point at the
// ninth or tenth): the name read up to `i` gets its extension, and `i`
// moves past it.
void joinApartExtension(std::string_view line, size_t start, size_t& i, std::string& name) {
  size_t gapEnd = start + 9;  // blanks from i up to here, then the extension
  bool dotted = false;
  for (size_t p : {start + 8, start + 9})
    if (p < line.size() && line[p] == '.' && i < p) dotted = true, gapEnd = p;
  if (!dotted && i >= gapEnd) return;
  for (size_t b = i; b < gapEnd; ++b)
    if (b >= line.size() || line[b] != ' ') return;
  const size_t e = dotted ? gapEnd + 1 : gapEnd;  // where the extension starts
  size_t k = e;
  bool letter = false;
  while (k < line.size() && k < e + 3 && std::isalnum(static_cast<unsigned char>(line[k]))) {
    if (isUpperAlpha(line[k]) || (dotted && std::isalpha(static_cast<unsigned char>(line[k]))))
      letter = true;
    ++k;
  }
  if (k > e && endsToken(line, k) && letter) {
    name += "." + std::string(line.substr(e, k - e));
    i = k;
  }
}

// A line of column headings ("Filename  Size  Date  Description"): no
// digits, its first word names the file column and a later one the size,
// the date or the description.
bool isColumnHeading(std::string_view line) {
  if (line.empty()) return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  if (first != 'F' && first != 'N') return false;
  std::string word;
  bool firstWord = true;
  for (size_t i = 0; i <= line.size(); ++i) {
    const unsigned char c = i < line.size() ? static_cast<unsigned char>(line[i]) : ' ';
    if (isDigit(static_cast<char>(c))) return false;
    if (!isBlank(static_cast<char>(c))) {
      if (word.size() < 16) word.push_back(static_cast<char>(std::toupper(c)));
      continue;
    }
    if (word.empty()) continue;
    while (!word.empty() && std::strchr(":-|", word.back())) word.pop_back();
    if (firstWord) {
      static const char* const kNames[] = {"FILE", "FILES",        "FILENAME",
                                           "NAME", "FILENAME.EXT", "NAME.EXT"};
      bool known = false;
      for (const char* n : kNames)
        if (word == n) known = true;
      if (!known) return false;
      firstWord = false;
    } else {
      static const char* const kColumns[] = {"SIZE", "BYTES", "LENGTH", "DATE", "DESCRIPTION"};
      for (const char* n : kColumns)
        if (word == n) return true;
    }
    word.clear();
  }
  return false;
}

// A filler standing for a missing size or date.
bool isFiller(std::string_view tok) {
  if (tok == "?" || tok == "n/a" || tok == "N/A") return true;
  if (tok.empty() || tok.size() > 3) return false;
  for (char c : tok)
    if (c != '-') return false;
  return true;
}

// A download counter: digits in brackets or parentheses.
bool isCounter(std::string_view tok) {
  if (tok.size() < 3 || tok.size() > 7) return false;
  const char open = tok.front(), close = tok.back();
  if (!((open == '[' && close == ']') || (open == '(' && close == ')'))) return false;
  for (char c : tok.substr(1, tok.size() - 2))
    if (!isDigit(c) && c != ' ') return false;
  return true;
}

// Does a size or a date (one still wanted) follow the blanks at i?
bool columnFollows(std::string_view s, size_t i, const Columns& columns, bool size, bool date) {
  size_t k = skipBlanks(s, i);
  if (k == i || k >= s.size()) return false;
  xbase::DayNumber d = 0;
  int order = 0;
  std::string sz;
  size_t k2 = k;
  if (date && columns.dates && readDate(s, k2, d, columns.dayFirst, order)) return true;
  k2 = k;
  return size && columns.sizes && readSize(s, k2, sz);
}

// An offline marker at i where the size stands ("Offline", "[OFFLINE]",
// "MISSING", "<off-line>"): where it ends, or i when there is none.
size_t offlineMarkerEnd(std::string_view s, size_t i) {
  if (i >= s.size() || !std::strchr("OoMm[(<*", s[i])) return i;
  size_t j = i;
  while (j < s.size() && !isBlank(s[j])) ++j;
  std::string w;
  for (size_t k = i; k < j && w.size() < 12; ++k) {
    const char c = s[k];
    if (std::strchr("[]()<>*", c)) continue;
    w.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return w == "OFFLINE" || w == "OFF-LINE" || w == "MISSING" ? j : i;
}

}  // namespace

std::string extensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  std::string e = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

bool inExtList(std::string_view ext, std::string_view extList) {
  if (ext.empty() || ext.size() > 3) return false;
  std::string piece = ".";
  piece.append(ext);
  piece.resize(4, ' ');
  piece.push_back(' ');
  return extList.find(piece) != std::string_view::npos;
}

bool parseEntry(std::string_view rawLine, EntryForm form, Entry& out, Columns columns) {
  std::string plain;
  const std::string_view line = withoutAnsi(rawLine, plain);
  // Cleared in place: one Entry serves a whole listing without allocating.
  out.name.clear();
  out.size.clear();
  out.date = 0;
  out.dateOrder = 0;
  out.description.clear();
  size_t i = 0;
  // A byte order mark (a listing saved by a newer editor), a page break.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < line.size() && line[i] == '\f') ++i;
  // Some lists indent every entry: by one blank, or by two or three when
  // a size or a date shows it is an entry (not a continuation line).
  const size_t lead = i;
  while (i < line.size() && line[i] == ' ' && i - lead < 3) ++i;
  const bool indented = i - lead >= 2;
  if (i >= line.size() || isBlank(line[i])) return false;
  if (isColumnHeading(line.substr(i))) return false;
  bool longName = false;
  if (line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos || close == i + 1) return false;
    out.name.assign(line.substr(i + 1, close - i - 1));
    for (char c : out.name)
      if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?<>|", c)) return false;
    i = close + 1;
    if (!endsToken(line, i)) return false;
  } else {
    const size_t start = i;
    if (!readName(line, i, form, out.name, longName, columns.lowerNames)) return false;
    if (form == EntryForm::FilesBbs && out.name.find('.') == std::string::npos)
      joinApartExtension(line, start, i, out.name);
  }
  if (form == EntryForm::DescriptIon) {
    if (indented) return false;
    out.description.assign(trimmed(line.substr(i)));
    return true;
  }
  // Size and date, each at most once, in either order; an offline marker
  // may stand in their place.
  bool haveSize = false, haveDate = false;
  std::string_view offline, counter;
  const size_t afterName = i;
  for (;;) {
    size_t k = skipBlanks(line, i);
    if (k >= line.size()) {
      i = k;
      break;
    }
    if (!haveDate && columns.dates &&
        readDate(line, k, out.date, columns.dayFirst, out.dateOrder)) {
      haveDate = true;
      i = k;
      continue;
    }
    if (!haveSize && columns.sizes && readSize(line, k, out.size)) {
      haveSize = true;
      i = k;
      continue;
    }
    if (offline.empty() && !haveSize) {
      const size_t e = offlineMarkerEnd(line, k);
      if (e > k) {
        offline = line.substr(k, e - k);
        i = e;
        continue;
      }
    }
    // A filler for a missing size or date ("-", "--", "?", "n/a") where a
    // size or a date follows, at the end of the line, or in the place of
    // the one column of the listing not read yet; a download counter
    // ("[3]", "(12)") where a size or a date follows.
    size_t e = k;
    while (e < line.size() && !isBlank(line[e])) ++e;
    const std::string_view tok = line.substr(k, e - k);
    const bool filler = isFiller(tok);
    const bool fillerPlace =
        filler && (skipBlanks(line, e) >= line.size() || (haveSize && !haveDate && columns.dates) ||
                   (haveDate && !haveSize && columns.sized));
    if ((filler || (counter.empty() && isCounter(tok))) &&
        (fillerPlace || columnFollows(line, e, columns, !haveSize, !haveDate))) {
      if (!filler) counter = tok;
      i = e;
      continue;
    }
    break;
  }
  out.description.assign(trimmed(line.substr(std::min(i, line.size()))));
  // An offline marker and a counter are kept at the front of the
  // description, one blank after each in place of the column's gap.
  for (const std::string_view front : {counter, offline}) {
    if (front.empty()) continue;
    if (!out.description.empty()) out.description.insert(0, " ");
    out.description.insert(0, front);
  }
  const bool tabAfterName = tabFollows(line, afterName);
  // A long name is an entry with a size, a date or a tab after it.
  if (longName && !haveSize && !haveDate && !tabAfterName) return false;
  if (indented && !haveSize && !haveDate) return false;
  // A name without an extension is an entry only in the name column: with
  // a date, or two blanks or a tab before its description (not "BBS files
  // for ...", a heading); with a size and no date only where the listing
  // has no dates (not "PAGE 2", "TOTALS  12 files"); in a listing of sizes
  // only with a size or an offline marker (not "GAMES    Shareware games").
  if (out.name.find('.') == std::string::npos && columns.sized && !haveSize && offline.empty())
    return false;
  if (out.name.find('.') == std::string::npos && !haveDate) {
    if (haveSize && columns.dates) return false;
    if (out.description.empty()) return false;
    bool letter = false;
    for (char c : out.name)
      if (isUpperAlpha(c) || (columns.lowerNames && c >= 'a' && c <= 'z')) letter = true;
    if (!letter) return false;
    const bool gap = tabAfterName || (afterName + 1 < line.size() && isBlank(line[afterName]) &&
                                      isBlank(line[afterName + 1]));
    if (!gap) return false;
  }
  return true;
}

void ColumnSurvey::line(std::string_view l) {
  Entry e;
  if (descriptLines_ && !trimmed(l).empty()) {
    if (isBlank(l[0]) || !parseEntry(l, EntryForm::DescriptIon, e)) descriptLines_ = false;
    else if (l[0] == '"') ++quoted_;
  }
  if (!parseEntry(l, EntryForm::FilesBbs, e)) return;
  ++entries_;
  if (e.name.find('.') != std::string::npos) {
    ++dotted_;
    bool lower = false, upper = false;
    for (char c : e.name) {
      lower |= c >= 'a' && c <= 'z';
      upper |= isUpperAlpha(c);
    }
    if (lower && !upper) ++lower_;
  }
  if (!e.size.empty()) ++sizes_;
  if (e.date) ++dates_;
  if (e.dateOrder < 0) ++dayFirst_;
  if (e.dateOrder > 0) ++monthFirst_;
}

Columns ColumnSurvey::columns() const {
  Columns c;
  // Fewer than three in ten: the listing has no such column (from three
  // entries on, so a short FILES.BBS reads "3 levels of fun" as text too).
  if (entries_ >= 3) {
    c.sizes = sizes_ * 10 >= entries_ * 3;
    c.dates = dates_ * 10 >= entries_ * 3;
  }
  // Dates that can only be day first (31/01/93) outnumber those that can
  // only be month first (01/31/93): 05/06/93 is the fifth of June.
  c.dayFirst = dayFirst_ > monthFirst_;
  c.sized = sizes_ * 2 > entries_;
  c.extensions = dotted_ * 2 > entries_;
  // Eight in ten names with an extension in lower case, from three on.
  c.lowerNames = dotted_ >= 3 && lower_ * 10 >= dotted_ * 8;
  c.descriptIon = descriptLines_ && quoted_ > 0 && sizes_ == 0 && dates_ == 0;
  return c;
}

namespace {

enum class Continuation { None, Text, Rule };

// What a line adds below an entry: text or a rule (either set in `out`), or
// nothing (it is no continuation).
Continuation continuationOf(std::string_view rawLine, std::string& out) {
  std::string plain;
  const std::string_view line = withoutAnsi(rawLine, plain);
  size_t indent = 0, i = 0;
  while (i < line.size() && isBlank(line[i])) {
    indent += line[i] == '\t' ? 8 : 1;
    ++i;
  }
  if (i >= line.size()) return Continuation::None;
  if (line[i] == '|') {
    ++i;
    if (i < line.size() && line[i] == ' ') ++i;
  } else if (indent < 8) {
    return Continuation::None;
  }
  const std::string_view t = trimmed(line.substr(i));
  // Dashes, equal signs, asterisks, underscores or the box lines of code
  // page 437.
  bool rule = !t.empty();
  for (char c : t)
    if (!isRuleChar(c)) {
      rule = false;
      break;
    }
  out.assign(t);
  return rule ? Continuation::Rule : Continuation::Text;
}

}  // namespace

bool continuationText(std::string_view line, std::string& out) {
  return continuationOf(line, out) == Continuation::Text;
}

bool continuationRule(std::string_view line, std::string& out) {
  return continuationOf(line, out) == Continuation::Rule;
}

bool shallowContinuation(std::string_view rawLine, std::string& out) {
  std::string plain;
  const std::string_view line = withoutAnsi(rawLine, plain);
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < 2 || i >= 8 || i >= line.size() || line[i] == '\t' || line[i] == '|') return false;
  std::string rule;
  if (continuationOf(line, rule) != Continuation::None) return false;
  const std::string_view t = trimmed(line.substr(i));
  bool isRule = !t.empty();
  for (char c : t)
    if (!isRuleChar(c)) {
      isRule = false;
      break;
    }
  if (t.empty() || isRule) return false;
  Entry e;
  if (parseEntry(line, EntryForm::FilesBbs, e)) return false;
  out.assign(t);
  return true;
}

bool titleName(std::string_view name) {
  bool upper = false;
  for (char c : name) {
    if (c == '.' || (c >= 'a' && c <= 'z')) return false;
    upper |= isUpperAlpha(c);
  }
  return upper;
}

bool pageBreak(std::string_view line) {
  const size_t i = skipBlanks(line, 0);
  return (i < line.size() && line[i] == '\f') || pageBreakAfter(line);
}

bool pageBreakAfter(std::string_view line) {
  size_t e = line.size();
  while (e > 0 && (line[e - 1] == '\r' || isBlank(line[e - 1]))) --e;
  return e > 0 && line[e - 1] == '\f';
}

bool endsPageHeading(std::string_view rawLine) {
  // Most lines are settled by their first character that is not blank: an
  // entry's name, or text after an indentation.
  size_t k = 0;
  while (k < rawLine.size() && (isBlank(rawLine[k]) || rawLine[k] == '\f' || rawLine[k] == '\r'))
    ++k;
  if (k < rawLine.size() && rawLine[k] != '\x1b') {
    const char c = rawLine[k];
    if (k > 0 && isBlank(rawLine[k - 1])) return false;
    if (isDigit(c) ||
        ((c | 0x20) >= 'a' && (c | 0x20) <= 'z' && (c | 0x20) != 'f' && (c | 0x20) != 'n'))
      return false;
  }
  std::string plain;
  const std::string_view line = withoutAnsi(rawLine, plain);
  size_t i = 0;
  bool margin = true;  // no blank before the text (form feeds aside)
  while (i < line.size() && (isBlank(line[i]) || line[i] == '\f')) margin &= line[i++] == '\f';
  const std::string_view t = trimmed(line.substr(i));
  if (t.empty()) return true;
  if (!margin) return false;
  if (isColumnHeading(t)) return true;
  for (char c : t)
    if (!isRuleChar(c)) return false;
  return true;
}

bool continuesEntry(std::string_view line) {
  std::string t;
  return continuationOf(line, t) != Continuation::None || shallowContinuation(line, t);
}

}  // namespace tl
