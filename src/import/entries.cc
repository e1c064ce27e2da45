#include "import/entries.h"

#include <cctype>
#include <cstring>

namespace tl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperAlpha(char c) { return c >= 'A' && c <= 'Z'; }

// Characters of a DOS file name besides letters and digits.
bool isNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  if (u >= 128) return true;  // code page 437 letters
  return std::strchr("_-$!#%&'(){}@^~", c) != nullptr && c != 0;
}

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

bool endsToken(std::string_view s, size_t i) { return i >= s.size() || isBlank(s[i]); }

std::string_view trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && (isBlank(s[b - 1]) || s[b - 1] == '\r')) --b;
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
  if (s.size() != 3) return 0;
  char u[3];
  for (int k = 0; k < 3; ++k)
    u[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
  for (int m = 0; m < 12; ++m)
    if (std::memcmp(u, kMonths[m], 3) == 0) return m + 1;
  return 0;
}

xbase::DayNumber dayOf(long y, long m, long d) {
  // Two digits are 19yy; three are a year counted from 1900 (102 for 2002,
  // as some programs wrote after 1999).
  if (y < 1000) y += 1900;
  if (y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return xbase::dayFromYmd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// A date at i: m-d-y or m/d/y (two- or four-digit year), y-m-d, d Mon y and
// d-Mon-y, with a time of day ("06:34 PM") after it, and a "*" (new file)
// right after it; i moves past it. The date is 0 when impossible.
bool readDate(std::string_view s, size_t& i, xbase::DayNumber& day) {
  size_t j = i;
  long a = 0, b = 0, c = 0;
  if (!digits(s, j, a, 4)) return false;
  const size_t lenA = j - i;
  bool ok = false;
  if (j < s.size() && (s[j] == '-' || s[j] == '/') && lenA <= 4) {
    const char sep = s[j++];
    size_t k = j;
    if (digits(s, k, b, 2) && k < s.size() && s[k] == sep) {
      j = k + 1;
      const size_t yStart = j;
      if (digits(s, j, c, 4) && j - yStart >= 2) {
        if (lenA == 4 && sep == '-') day = dayOf(a, b, c), ok = true;  // 1993-01-31
        else if (lenA <= 2) day = dayOf(c, a, b), ok = true;           // 01-31-93, 1/31/1993
      }
    } else if (lenA <= 2 && j + 3 <= s.size() && monthOf(s.substr(j, 3)) && j + 3 < s.size() &&
               s[j + 3] == sep) {
      const int m = monthOf(s.substr(j, 3));
      size_t k = j + 4;
      const size_t yStart = k;
      if (digits(s, k, c, 4) && (k - yStart == 2 || k - yStart == 4))
        day = dayOf(c, m, a), j = k, ok = true;  // 31-Jan-93
    }
  } else if (lenA <= 2 && j < s.size() && s[j] == ' ') {
    size_t k = skipBlanks(s, j);
    if (k + 3 <= s.size() && monthOf(s.substr(k, 3)) && k + 3 < s.size() && s[k + 3] == ' ') {
      const int m = monthOf(s.substr(k, 3));
      k = skipBlanks(s, k + 3);
      const size_t yStart = k;
      if (digits(s, k, c, 4) && (k - yStart == 2 || k - yStart == 4))
        day = dayOf(c, m, a), j = k, ok = true;  // 31 Jan 93
    }
  }
  if (!ok) return false;
  if (j < s.size() && s[j] == '*') ++j;
  if (!endsToken(s, j)) return false;
  // A time of day after the date: hh:mm[:ss] [AM|PM].
  size_t k = skipBlanks(s, j);
  long h = 0, mi = 0;
  size_t t = k;
  if (digits(s, t, h, 2) && t < s.size() && s[t] == ':' && (++t, digits(s, t, mi, 2))) {
    if (t < s.size() && s[t] == ':') {
      ++t;
      long sec = 0;
      digits(s, t, sec, 2);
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

// A size at i: digits (with thousands commas), "12k"/"12K" kilobytes, or
// digits followed by the word "Bytes"; i moves past it.
bool readSize(std::string_view s, size_t& i, std::string& size) {
  size_t j = i;
  std::string ds;
  while (j < s.size() && (isDigit(s[j]) || (s[j] == ',' && !ds.empty() && j + 3 < s.size() + 1 &&
                                            j + 1 < s.size() && isDigit(s[j + 1])))) {
    if (s[j] != ',') ds.push_back(s[j]);
    ++j;
  }
  if (ds.empty() || ds.size() > 12) return false;
  unsigned long long v = std::stoull(ds);
  if (j < s.size() && (s[j] == 'k' || s[j] == 'K')) {
    v *= 1024;
    ++j;
  } else if (j < s.size() && (s[j] == 'm' || s[j] == 'M') && endsToken(s, j + 1)) {
    v *= 1024 * 1024;
    ++j;
  }
  if (!endsToken(s, j)) return false;
  // "13785 Bytes"
  size_t k = skipBlanks(s, j);
  if (k + 5 <= s.size() && endsToken(s, k + 5)) {
    std::string w(s.substr(k, 5));
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w == "BYTES") j = k + 5;
  }
  size = std::to_string(v);
  i = j;
  return true;
}

// A name token at i (up to a blank): 8.3 for FILES.BBS, any run without
// blanks for DESCRIPT.ION.
bool readName(std::string_view s, size_t& i, EntryForm form, std::string& name) {
  size_t j = i;
  while (j < s.size() && !isBlank(s[j])) ++j;
  const std::string_view tok = s.substr(i, j - i);
  if (tok.empty()) return false;
  if (!isNameChar(tok[0]) || tok[0] == '-' || tok[0] == '(' || tok[0] == '\'') return false;
  const size_t dot = tok.rfind('.');
  if (form == EntryForm::DescriptIon) {
    for (char c : tok)
      if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c)) return false;
  } else {
    const std::string_view base = dot == std::string_view::npos ? tok : tok.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : tok.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (char c : base)
      if (!isNameChar(c)) return false;
    for (char c : ext)
      if (!isNameChar(c)) return false;
    if (dot == std::string_view::npos) {
      // Without an extension only an upper-case name counts (DNS, FIDO),
      // not a word of prose.
      for (char c : base)
        if (std::islower(static_cast<unsigned char>(c))) return false;
    }
  }
  name.assign(tok);
  i = j;
  return true;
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

bool parseEntry(std::string_view line, EntryForm form, Entry& out, Columns columns) {
  // Cleared in place: one Entry serves a whole listing without allocating.
  out.name.clear();
  out.size.clear();
  out.date = 0;
  out.description.clear();
  size_t i = 0;
  if (!line.empty() && line[0] == ' ') i = 1;  // one leading blank (some lists indent every entry)
  if (i >= line.size() || isBlank(line[i])) return false;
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
    if (!readName(line, i, form, out.name)) return false;
    // NAME  EXT in the fixed name columns: the extension at the tenth column.
    if (form == EntryForm::FilesBbs && out.name.find('.') == std::string::npos &&
        start + 9 < line.size() && line.size() >= start + 10) {
      size_t e = start + 9;
      size_t k = e;
      while (k < line.size() && k < e + 3 && (std::isalnum(static_cast<unsigned char>(line[k]))))
        ++k;
      bool blanksBetween = true;
      for (size_t b = i; b < e; ++b)
        if (line[b] != ' ') blanksBetween = false;
      bool letter = false;
      for (size_t b = e; b < k; ++b)
        if (isUpperAlpha(line[b])) letter = true;
      if (blanksBetween && k > e && endsToken(line, k) && letter && i < e) {
        out.name += "." + std::string(line.substr(e, k - e));
        i = k;
      }
    }
  }
  if (form == EntryForm::DescriptIon) {
    out.description.assign(trimmed(line.substr(i)));
    return true;
  }
  // Size and date, each at most once, in either order.
  bool haveSize = false, haveDate = false;
  const size_t afterName = i;
  for (;;) {
    size_t k = skipBlanks(line, i);
    if (k >= line.size()) {
      i = k;
      break;
    }
    if (!haveDate && columns.dates && readDate(line, k, out.date)) {
      haveDate = true;
      i = k;
      continue;
    }
    if (!haveSize && columns.sizes && readSize(line, k, out.size)) {
      haveSize = true;
      i = k;
      continue;
    }
    break;
  }
  out.description.assign(trimmed(line.substr(std::min(i, line.size()))));
  // A name without an extension is an entry only in the name column: with
  // a size or a date, or two blanks or a tab before its description (not
  // "BBS files for ...", a heading).
  if (out.name.find('.') == std::string::npos && !haveSize && !haveDate) {
    if (out.description.empty()) return false;
    bool letter = false;
    for (char c : out.name)
      if (isUpperAlpha(c)) letter = true;
    if (!letter) return false;
    const bool gap =
        afterName < line.size() &&
        (line[afterName] == '\t' || (afterName + 1 < line.size() && isBlank(line[afterName + 1])));
    if (!gap) return false;
  }
  return true;
}

void ColumnSurvey::line(std::string_view l) {
  Entry e;
  if (!parseEntry(l, EntryForm::FilesBbs, e)) return;
  ++entries_;
  if (!e.size.empty()) ++sizes_;
  if (e.date) ++dates_;
}

Columns ColumnSurvey::columns() const {
  Columns c;
  // Fewer than three in ten: the listing has no such column.
  if (entries_ >= 10) {
    c.sizes = sizes_ * 10 >= entries_ * 3;
    c.dates = dates_ * 10 >= entries_ * 3;
  }
  return c;
}

bool continuationText(std::string_view line, std::string& out) {
  size_t indent = 0, i = 0;
  while (i < line.size() && isBlank(line[i])) {
    indent += line[i] == '\t' ? 8 : 1;
    ++i;
  }
  if (i >= line.size()) return false;
  if (line[i] == '|') {
    ++i;
    if (i < line.size() && line[i] == ' ') ++i;
  } else if (indent < 8) {
    return false;
  }
  const std::string_view t = trimmed(line.substr(i));
  bool rule = !t.empty();
  for (char c : t)
    if (c != '-' && c != '=' && c != '*' && c != '_' && c != ' ') rule = false;
  if (rule) return false;
  out.assign(t);
  return true;
}

}  // namespace tl
