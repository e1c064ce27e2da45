/*
 * Shows values through picture strings and turns edited fields back into values. Picture::parse
 * splits the functions after '@' from the template, and transform formats by the type of the
 * value. For input, beginEdit builds a buffer and a mask of the same length, where '\0' marks a
 * place that cannot be edited; accept filters typed characters, and endEdit reads the buffer back.
 * Both ends need the same picture and SET switches, since date order and literals are undone by
 * them.
 */
#include "xbase/lib/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "xbase/lib/format.h"
#include "xbase/runtime.h"

namespace xbase {

namespace {

char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool numPlaceholder(char t) { return t == '9' || t == '#' || t == '$' || t == '*'; }

// The default template of a number: its display shape in nines.
std::string numberTemplate(const Value& v, const Sets& sets) {
  int w, d;
  defaultNumberShape(v, sets, w, d);
  // A width of 13 with 2 decimals gives ten nines, a point and two nines; a width with no room
  // before the point falls back to nines alone.
  if (d > 0 && w > d + 1)
    return std::string(static_cast<size_t>(w - d - 1), '9') + "." +
           std::string(static_cast<size_t>(d), '9');
  return std::string(static_cast<size_t>(std::max(w, 1)), '9');
}

std::string dateTemplate(const Sets& sets, bool british) {
  std::string f =
      british ? std::string(sets.century ? "dd/mm/yyyy" : "dd/mm/yy") : effectiveDateFormat(sets);
  for (char& c : f)
    if (c == 'd' || c == 'm' || c == 'y') c = '9';
  return f;
}

std::string dateText(DayNumber d, const Sets& sets, bool british) {
  if (!british) return dtoc(d, sets);
  // Works on a copy so the caller's switches stay as they are; dtoc still widens the year when SET
  // CENTURY is on.
  Sets s = sets;
  s.dateFormat = "dd/mm/yy";
  return dtoc(d, s);
}

// Writes |d| into a numeric template: digits right-aligned in the placeholders
// before the point, the decimals after it, commas only between digits, the
// sign before the first digit, $ or * filling the leading places. All
// placeholders become * when the number does not fit.
std::string formatInTemplate(double d, const std::string& t, bool signAllowed, bool european) {
  // The template marks the decimal point with '.' whatever the european flag says; that flag only
  // swaps the marks written to the result.
  size_t point = t.find('.');
  size_t intEnd = point == std::string::npos ? t.size() : point;
  int decimals = 0;
  if (point != std::string::npos)
    for (size_t i = point + 1; i < t.size(); ++i)
      if (numPlaceholder(t[i])) ++decimals;
  int intPlaces = 0;
  for (size_t i = 0; i < intEnd; ++i)
    if (numPlaceholder(t[i])) ++intPlaces;
  bool neg = d < 0 && signAllowed;
  // Rounding comes before the test for room, so a carry is counted: 99.996 with 2 decimals becomes
  // "100.00" and needs three places. The width of 255 is the most formatNumber allows.
  std::string digits = formatNumber(std::fabs(d), 255, decimals);
  size_t b = digits.find_first_not_of(' ');
  digits = b == std::string::npos ? "0" : digits.substr(b);
  if (digits.find('*') != std::string::npos) return std::string(t.size(), '*');
  std::string intDigits = digits.substr(0, digits.find('.'));
  std::string decDigits =
      digits.find('.') == std::string::npos ? "" : digits.substr(digits.find('.') + 1);
  size_t need = intDigits.size() + (neg ? 1 : 0);
  // The sign takes a place of its own, so -123 does not fit "999". A template with no places
  // before the point still takes a positive value under one: 0.5 in ".99" gives ".50".
  if (need > static_cast<size_t>(intPlaces) && !(intPlaces == 0 && intDigits == "0" && !neg)) {
    std::string stars = t;
    for (char& c : stars)
      if (numPlaceholder(c)) c = '*';
    return stars;
  }
  std::string out = t;
  // Integer part, right to left.
  int k = static_cast<int>(intDigits.size()) - 1;
  bool signDone = !neg;
  char fill = ' ';
  for (size_t i = 0; i < intEnd; ++i)
    if (t[i] == '*' || t[i] == '$') {
      fill = t[i];
      break;
    }
  // k is the next digit to place; once it runs below 0 the sign is written, then the filler. -1234
  // in "999,999" comes out as " -1,234".
  for (int i = static_cast<int>(intEnd) - 1; i >= 0; --i) {
    char c = t[static_cast<size_t>(i)];
    if (numPlaceholder(c)) {
      if (k >= 0) {
        out[static_cast<size_t>(i)] = intDigits[static_cast<size_t>(k--)];
      } else if (!signDone) {
        out[static_cast<size_t>(i)] = '-';
        signDone = true;
      } else {
        out[static_cast<size_t>(i)] = fill;
      }
    } else if (c == ',') {
      // A comma shows only with a digit on its left.
      bool digitLeft = k >= 0;
      // 12 in "$99,999" gives "$$$$$12": the unused comma takes the filler too.
      out[static_cast<size_t>(i)] = digitLeft ? (european ? '.' : ',') : (signDone ? fill : ' ');
    }
  }
  if (point != std::string::npos) {
    out[point] = european ? ',' : '.';
    size_t j = 0;
    for (size_t i = point + 1; i < t.size(); ++i) {
      char c = t[i];
      if (numPlaceholder(c)) out[i] = j < decDigits.size() ? decDigits[j++] : '0';
      else if (c == ',') out[i] = european ? '.' : ',';
    }
  }
  return out;
}

// A date's text already holds its separators: it lies over the template
// place by place, with or without @R.
std::string dateInTemplate(const std::string& s, const std::string& t, PictureFunctions fn);

std::string textInTemplate(const std::string& s, const std::string& t, const PictureFunctions& fn) {
  std::string out;
  out.reserve(t.size());
  size_t vi = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    bool ph = Picture::isPlaceholder(c, Type::Char);
    if (ph) {
      // With insertLiterals each placeholder takes the next character, so "5551234" in "999-9999"
      // gives "555-1234". Without it the text lies under the template place by place and the
      // character under a literal is lost, giving "555-234 ".
      size_t src = fn.insertLiterals ? vi++ : i;
      char ch = src < s.size() ? s[src] : ' ';
      if (c == '!' || fn.upper) ch = up(ch);
      out.push_back(ch);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string dateInTemplate(const std::string& s, const std::string& t, PictureFunctions fn) {
  fn.insertLiterals = false;
  return textInTemplate(s, t, fn);
}

}  // namespace

Picture Picture::parse(std::string_view pic) {
  Picture p;
  std::string_view rest = pic;
  // Functions run from '@' to the first blank and the template is what follows; with no blank
  // there is no template.
  if (!rest.empty() && rest[0] == '@') {
    size_t sp = rest.find(' ');
    std::string_view funcs =
        rest.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    for (size_t i = 0; i < funcs.size(); ++i) {
      switch (up(funcs[i])) {
        case '!': p.fn_.upper = true; break;
        case 'B': p.fn_.leftJustify = true; break;
        case 'C': p.fn_.credit = true; break;
        case 'X': p.fn_.debit = true; break;
        case '(': p.fn_.parens = true; break;
        case 'Z': p.fn_.blankZero = true; break;
        case 'R': p.fn_.insertLiterals = true; break;
        case 'E': p.fn_.british = true; break;
        case 'K': p.fn_.clearOnFirstKey = true; break;
        case 'S': {
          int n = 0;
          // The limit on n keeps a long row of digits from overflowing. i stops on the last digit
          // used, so the next function letter is read normally.
          while (i + 1 < funcs.size() && std::isdigit(static_cast<unsigned char>(funcs[i + 1])) &&
                 n < 10000)
            n = n * 10 + (funcs[++i] - '0');
          p.fn_.scroll = n;
          break;
        }
        default: break;  // unknown function letters are ignored
      }
    }
  }
  p.tmpl_ = std::string(rest);
  return p;
}

// The same letter can be a place or a literal by type: 'X' is a place in text and a literal in a
// number.
bool Picture::isPlaceholder(char t, Type type) {
  switch (type) {
    case Type::Num: return numPlaceholder(t);
    case Type::Date: return t == '9' || t == '#';
    case Type::Logic: return t == 'L' || t == 'Y' || t == 'l' || t == 'y';
    default:
      return t == '9' || t == '#' || t == 'X' || t == 'x' || t == 'A' || t == 'a' || t == '!' ||
             t == 'N' || t == 'n' || t == 'Y' || t == 'y' || t == 'L' || t == 'l';
  }
}

// Returns the character to store, which may be the upper-case form of the one typed, or 0 to
// refuse the key.
char Picture::accept(char t, char typed, Type type) const {
  unsigned char u = static_cast<unsigned char>(typed);
  bool digit = std::isdigit(u) != 0, alpha = std::isalpha(u) != 0;
  char T = up(t);
  if (type == Type::Logic) {
    char c = up(typed);
    if (T == 'Y') return (c == 'Y' || c == 'N') ? c : 0;
    if (c == 'T' || c == 'F' || c == 'Y' || c == 'N') return c;
    return 0;
  }
  if (type == Type::Num || type == Type::Date) {
    if (digit) return typed;
    if (type == Type::Num && (typed == '-' || typed == '+' || typed == ' ')) return typed;
    return 0;
  }
  char out = typed;
  switch (T) {
    case '9':
      if (!digit) return 0;
      break;
    case '#':
      if (!(digit || typed == ' ' || typed == '-' || typed == '+' || typed == '.')) return 0;
      break;
    case 'A':
      if (!alpha) return 0;
      break;
    case 'N':
      if (!(alpha || digit)) return 0;
      break;
    case '!': out = up(typed); break;
    case 'Y':
      out = up(typed);
      if (out != 'Y' && out != 'N') return 0;
      break;
    case 'L':
      out = up(typed);
      if (out != 'T' && out != 'F' && out != 'Y' && out != 'N') return 0;
      break;
    default: break;  // X and no template: anything
  }
  if (fn_.upper) out = up(out);
  return out;
}

std::string Picture::templateFor(const Value& v, const Sets& sets) const {
  if (hasTemplate()) return tmpl_;
  switch (v.type()) {
    case Type::Num: return numberTemplate(v, sets);
    case Type::Date: return dateTemplate(sets, fn_.british);
    case Type::Logic: return "L";
    default: return std::string(v.str().size(), fn_.upper ? '!' : 'X');
  }
}

std::string transform(const Value& v, std::string_view picture, const Sets& sets) {
  return transform(v, Picture::parse(picture), sets);
}

std::string transform(const Value& v, const Picture& p, const Sets& sets) {
  const PictureFunctions& fn = p.fn();
  switch (v.type()) {
    case Type::Char:
    case Type::Memo: {
      if (!p.hasTemplate()) {
        std::string s = v.str();
        if (fn.upper)
          for (char& c : s) c = up(c);
        return s;
      }
      return textInTemplate(v.str(), p.tmpl(), fn);
    }
    case Type::Num: {
      double d = v.num();
      bool neg = d < 0;
      std::string s;
      // The sign is dropped where brackets or DB will show it, which also frees its place: -123
      // then fits "999".
      bool dropSign = fn.parens || (fn.debit && neg);
      if (p.hasTemplate()) {
        s = formatInTemplate(dropSign ? std::fabs(d) : d, p.tmpl(), true, fn.british);
      } else {
        s = strOf(dropSign ? Value::num(std::fabs(d), v.width(), v.decimals()) : v, sets);
        // Both marks are swapped in one pass, as two passes would turn the first swap back.
        if (fn.british)
          for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
      }
      // Tests the value before rounding, so 0.001 shown as 0.00 is not blanked.
      if (fn.blankZero && d == 0) return std::string(s.size(), ' ');
      if (fn.leftJustify) {
        size_t b = s.find_first_not_of(' ');
        if (b != std::string::npos && b > 0) s = s.substr(b) + std::string(b, ' ');
      }
      if (fn.parens && neg) {
        // The bracket uses the blank next to the number when there is one: "  5" becomes " (5)",
        // while "555" grows to "(555)".
        if (!s.empty() && s[0] == ' ') {
          size_t b = s.find_first_not_of(' ');
          s[b - 1] = '(';
        } else {
          s.insert(s.begin(), '(');
        }
        s.push_back(')');
      }
      if (fn.credit && d > 0) s += " CR";
      if (fn.debit && neg) s += " DB";
      return s;
    }
    case Type::Date: {
      std::string s = dateText(v.day(), sets, fn.british);
      if (p.hasTemplate()) return dateInTemplate(s, p.tmpl(), fn);
      return s;
    }
    case Type::Logic: {
      std::string t = p.hasTemplate() ? p.tmpl() : std::string("L");
      std::string out;
      bool done = false;
      for (char c : t) {
        char C = up(c);
        // The first place shows the value as Y/N or T/F by its letter; later places turn blank and
        // literals stay.
        if (!done && (C == 'Y' || C == 'L' || C == 'X' || C == '!' || C == '#' || C == '9' ||
                      C == 'N' || C == 'A')) {
          out.push_back(C == 'Y' ? (v.logic() ? 'Y' : 'N') : (v.logic() ? 'T' : 'F'));
          done = true;
        } else if (!done) {
          out.push_back(c);
        } else {
          out.push_back(Picture::isPlaceholder(c, Type::Char) ? ' ' : c);
        }
      }
      return out;
    }
    default: return "";
  }
}

EditMask beginEdit(const Value& v, const Picture& p, const Sets& sets) {
  EditMask m;
  m.type = v.type() == Type::Memo ? Type::Char : v.type();
  std::string t = p.templateFor(v, sets);
  switch (m.type) {
    case Type::Num: {
      m.buffer = formatInTemplate(v.num(), t, true, p.fn().british);
      for (size_t i = 0; i < t.size(); ++i) m.mask.push_back(numPlaceholder(t[i]) ? t[i] : '\0');
      size_t pt = t.find('.');
      // Taken from the template because the buffer may show the point as a comma, where endEdit
      // could not tell it from a group mark.
      m.decimalPos = pt == std::string::npos ? -1 : static_cast<int>(pt);
      break;
    }
    case Type::Date: {
      std::string s = dateText(v.day(), sets, p.fn().british);
      m.buffer = dateInTemplate(s, t, p.fn());
      for (char c : t) m.mask.push_back(Picture::isPlaceholder(c, Type::Date) ? c : '\0');
      break;
    }
    case Type::Logic: {
      m.buffer = transform(v, p, sets);
      for (char c : m.buffer) (void)c, m.mask.push_back('\0');
      // Only one place of a logical can be edited. When the template has no L or Y, the first
      // place serves.
      for (size_t i = 0; i < t.size() && i < m.mask.size(); ++i)
        if (Picture::isPlaceholder(t[i], Type::Logic)) {
          m.mask[i] = t[i];
          break;
        }
      if (!m.mask.empty() && m.mask.find_first_not_of('\0') == std::string::npos) m.mask[0] = 'L';
      break;
    }
    default: {
      m.type = Type::Char;
      m.buffer = textInTemplate(v.str(), t, p.fn());
      for (char c : t) m.mask.push_back(Picture::isPlaceholder(c, Type::Char) ? c : '\0');
      break;
    }
  }
  return m;
}

Value endEdit(const EditMask& m, const Picture& p, const Value& original, const Sets& sets) {
  switch (m.type) {
    case Type::Num: {
      std::string s;
      // Group marks, fillers and blanks are dropped and the decimal place is known by position: "
      // -1.234,50" with decimalPos 7 becomes "-1234.50".
      for (size_t i = 0; i < m.buffer.size(); ++i) {
        char c = m.buffer[i];
        if (static_cast<int>(i) == m.decimalPos) {
          s.push_back('.');
          continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') s.push_back(c);
      }
      // A minus counts wherever it stands, so "5-" is read as -5.
      bool neg = s.find('-') != std::string::npos;
      s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
      double d = s.empty() || s == "." ? 0 : std::strtod(s.c_str(), nullptr);
      return Value::num(neg ? -d : d, original.width(), original.decimals());
    }
    case Type::Date:
      // With the E function dateText wrote the day before the month, so the buffer must be read in
      // that order too; under a month-first SET DATE, 03/04 would otherwise swap day and month.
      return Value::date(ctod(m.buffer, p.fn().british ? [&] {
      Sets s = sets; s.dateFormat = "dd/mm/yy"; return s; }() : sets));
    case Type::Logic: {
      for (size_t i = 0; i < m.buffer.size(); ++i) {
        if (m.mask[i] == '\0') continue;
        char c = up(m.buffer[i]);
        return Value::logic(c == 'T' || c == 'Y');
      }
      return Value::logic(false);
    }
    default: {
      std::string s;
      // The literals of "555-1234" were not part of the value, so just "5551234" goes back.
      if (p.fn().insertLiterals) {
        for (size_t i = 0; i < m.buffer.size(); ++i)
          if (m.mask[i] != '\0') s.push_back(m.buffer[i]);
      } else {
        s = m.buffer;
      }
      // Characters of the original beyond the template are kept.
      const std::string& o = original.str();
      // With 4 places over a text of 10, the last 6 characters come from the original.
      if (s.size() < o.size()) s += o.substr(s.size());
      return original.isMemo() ? Value::memo(std::move(s)) : Value::chr(std::move(s));
    }
  }
}

}  // namespace xbase
