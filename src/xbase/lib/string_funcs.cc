// Text functions.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/format.h"
#include "xbase/lib/library.h"

namespace xbase {

namespace {
using namespace lib;

// The blanks LTRIM removes. This set is wider than the one for trailing blanks, where only the
// space counts.
bool blankLeading(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A tab or line end at the end of the text stops the trimming. Text that is empty or all spaces
// gives an empty view. The result points into the caller's text and must not outlive it.
std::string_view rtrimSpaces(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}
std::string_view ltrimBlanks(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && blankLeading(s[b])) ++b;
  // For all-blank text b equals the size, which substr accepts and answers with an empty view.
  return s.substr(b);
}

Value chrOf(std::string_view s) { return Value::chr(std::string(s)); }

// Trimming a memo gives character.
void trimmed(Args a, const char* fn, bool left, bool right, Value& out) {
  std::string_view s = text(a, 0, fn);
  // The right end goes first, so text of spaces only is already empty when the left end is
  // searched; the npos case below covers that.
  if (right) s = rtrimSpaces(s);
  if (left) {
    if (right) {
      // ALLTRIM removes spaces only.
      size_t b = s.find_first_not_of(' ');
      s = b == std::string_view::npos ? std::string_view() : s.substr(b);
    } else {
      // Reached by LTRIM alone: a tab followed by "x" becomes "x" here, while ALLTRIM keeps the
      // tab.
      s = ltrimBlanks(s);
    }
  }
  out.setChr(s);
}

// The text a PAD function pads: numbers and dates as displayed.
std::string padSource(Runtime& rt, const Value& v, const char* fn) {
  if (v.isText()) return v.str();
  if (v.isNum()) {
    std::string s = displayText(v, rt.sets);
    // Leading blanks of the displayed number are dropped, so padding 5 on the left to three places
    // with "0" gives "005", with no blanks between. If nothing but blanks is shown, the npos from
    // the search is cut to the size and the result is empty.
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
  }
  if (v.isDate() || v.isLogic()) return displayText(v, rt.sets);
  typeMismatch(fn, {v});
}

// where selects the side that is filled: 0 the right (PADR), 1 the left (PADL), 2 both (PADC). The
// result has exactly n characters, or none when n is zero or negative.
Value pad(Runtime& rt, Args a, const char* fn, int where) {
  if (a.empty()) typeMismatch(fn);
  std::string s = padSource(rt, a[0], fn);
  long long n = count(a, 1, fn);
  if (n <= 0) return Value::chr("");
  // The length is checked before the buffer is built, so an excessive width ends here and not in a
  // huge allocation.
  checkLength(rt, static_cast<long double>(n), fn);
  char fill = ' ';
  if (given(a, 2)) {
    // Only the first character of the fill text counts; an empty one leaves the space in force.
    const std::string& f = text(a, 2, fn);
    if (!f.empty()) fill = f[0];
  }
  size_t w = static_cast<size_t>(n);
  if (s.size() >= w) {
    // PADL keeps the right end, the others the left (a centred text too).
    return chrOf(where == 1 ? std::string_view(s).substr(s.size() - w)
                            : std::string_view(s).substr(0, w));
  }
  // The text is shorter than w from here on, so the unsigned subtraction cannot wrap.
  size_t extra = w - s.size();
  // An odd remainder goes to the right when centring: "abc" in 6 places has 3 to fill, 1 on the
  // left and 2 on the right.
  size_t left = where == 1 ? extra : where == 2 ? extra / 2 : 0;
  std::string r(left, fill);
  r += s;
  r.append(extra - left, fill);
  return Value::chr(std::move(r));
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold. The code '0' marks letters that add no digit: the vowels, H, W and Y.
char soundexCode(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B':
    case 'F':
    case 'P':
    case 'V': return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z': return '2';
    case 'D':
    case 'T': return '3';
    case 'L': return '4';
    case 'M':
    case 'N': return '5';
    case 'R': return '6';
    default: return '0';
  }
}

}  // namespace

// Keeps the first letter and adds up to three digits, skipping a code equal to the one before it.
// "Tymczak" gives T522: M adds 5, C adds 2, Z repeats 2 and is dropped, and K adds 2 again because
// the A in between reset last.
std::string soundex(std::string_view s) {
  std::string r;
  char last = 0;
  for (char c : s) {
    // Skipped characters leave last alone, so a hyphen or blank does not separate equal codes.
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char code = soundexCode(up);
    if (r.empty()) {
      r.push_back(up);
      // The first letter's code is remembered though it is not written, so in "Pfister" the F,
      // which shares code 1 with P, is dropped and the result is P236.
      last = code;
      continue;
    }
    if (code != '0' && code != last) r.push_back(code);
    // H and W do not separate equal codes; vowels do.
    if (up != 'H' && up != 'W') last = code;
    if (r.size() == 4) break;
  }
  // Text without a single letter gives four zeros; a short name is filled up instead, "Lee" to
  // L000.
  if (r.empty()) return "0000";
  r.resize(4, '0');
  return r;
}

// Functions added with addFast write their result into out; those added with addBuiltin return it.
// In the fast ones, "return out.setChr(...)" is only an early exit from a void lambda.
void registerStringFunctions(Registry& r) {
  r.addFast(
      "LEN", 1, 1,
      [](Runtime&, Args a, Value& out) {
        // An array answers with its element count. The empty test must come first because a[0] is
        // read before text() gets to check the arguments.
        if (!a.empty() && a[0].isArray())
          return out.setNum(static_cast<double>(a[0].arr()->size()), -1, 0);
        out.setNum(static_cast<double>(text(a, 0, "LEN").size()), -1, 0);
      },
      true);
  r.addFast(
      "UPPER", 1, 1,
      [](Runtime&, Args a, Value& out) {
        const std::string& in = text(a, 0, "UPPER");
        std::string& s = out.makeChr();
        s.assign(in);
        // Works byte by byte, so the length does not change.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      },
      true);
  r.addFast(
      "LOWER", 1, 1,
      [](Runtime&, Args a, Value& out) {
        const std::string& in = text(a, 0, "LOWER");
        std::string& s = out.makeChr();
        s.assign(in);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      },
      true);
  r.addFast(
      "TRIM", 1, 1, [](Runtime&, Args a, Value& out) { trimmed(a, "TRIM", false, true, out); },
      true);
  r.addFast(
      "RTRIM", 1, 1, [](Runtime&, Args a, Value& out) { trimmed(a, "RTRIM", false, true, out); },
      true);
  r.addFast(
      "LTRIM", 1, 1, [](Runtime&, Args a, Value& out) { trimmed(a, "LTRIM", true, false, out); },
      true);
  r.addFast(
      "ALLTRIM", 1, 1, [](Runtime&, Args a, Value& out) { trimmed(a, "ALLTRIM", true, true, out); },
      true);
  r.addFast(
      "LEFT", 2, 2,
      [](Runtime&, Args a, Value& out) {
        std::string_view s = text(a, 0, "LEFT");
        long long n = count(a, 1, "LEFT");
        if (n <= 0) return out.setChr("");
        // The minimum is taken in long long before the cast, so a count beyond the end returns the
        // whole text.
        out.setChr(s.substr(0, static_cast<size_t>(
                                   std::min<long long>(n, static_cast<long long>(s.size())))));
      },
      true);
  r.addFast(
      "RIGHT", 2, 2,
      [](Runtime&, Args a, Value& out) {
        std::string_view s = text(a, 0, "RIGHT");
        long long n = count(a, 1, "RIGHT");
        // This exit must precede the cast to size_t, where a negative count would turn into a huge
        // one and return the whole text.
        if (n <= 0) return out.setChr("");
        size_t k = static_cast<size_t>(std::min<long long>(n, static_cast<long long>(s.size())));
        out.setChr(s.substr(s.size() - k));
      },
      true);
  r.addFast(
      "SUBSTR", 2, 3,
      [](Runtime&, Args a, Value& out) {
        std::string_view s = text(a, 0, "SUBSTR");
        long long st = count(a, 1, "SUBSTR");
        long long len = static_cast<long long>(s.size());
        // From 0 is from the start; a negative start counts from the end.
        if (st == 0) st = 1;
        else if (st < 0) st = std::max<long long>(1, len + st + 1);
        // st now counts from 1. For "abcdef" a start of -2 became 6 - 2 + 1 = 5, which yields
        // "ef"; a start before the beginning became 1. Empty text always leaves here, as st is at
        // least 1 and len is 0.
        if (st > len) return out.setChr("");
        long long n = given(a, 2) ? count(a, 2, "SUBSTR") : len - st + 1;
        if (n <= 0) return out.setChr("");
        // Limiting n to what is left avoids adding st and n, which could overflow for a very large
        // count.
        n = std::min(n, len - st + 1);
        out.setChr(s.substr(static_cast<size_t>(st - 1), static_cast<size_t>(n)));
      },
      true);
  r.addFast(
      "AT", 2, 2,
      [](Runtime&, Args a, Value& out) {
        std::string_view n = text(a, 0, "AT"), h = text(a, 1, "AT");
        // find would report an empty search text at position 0, which would be answered as 1; it
        // counts as not found instead.
        size_t p = n.empty() ? std::string_view::npos : h.find(n);
        out.setNum(p == std::string_view::npos ? 0 : static_cast<double>(p + 1), -1, 0);
      },
      true);
  r.addBuiltin(
      "RAT", 2, 2,
      [](Runtime&, Args a) {
        std::string_view n = text(a, 0, "RAT"), h = text(a, 1, "RAT");
        // rfind would match an empty text at the very end of h, so this case is answered first.
        if (n.empty()) return whole(0);
        size_t p = h.rfind(n);
        return whole(p == std::string_view::npos ? 0 : static_cast<double>(p + 1));
      },
      true);
  r.addBuiltin(
      "ASC", 1, 1,
      [](Runtime&, Args a) {
        std::string_view s = text(a, 0, "ASC");
        // The cast keeps bytes above 127 positive, giving 0 to 255. Empty text also gives 0, the
        // same as a leading zero byte.
        return whole(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
      },
      true);
  r.addBuiltin(
      "CHR", 1, 1,
      [](Runtime&, Args a) {
        long long n = count(a, 0, "CHR");
        // The second addition brings negative remainders into 0 to 255: -1 becomes 255, and 321
        // becomes 65, "A". The explicit count of 1 keeps a zero byte as a character.
        return Value::chr(
            std::string(1, static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256))));
      },
      true);
  r.addBuiltin("SPACE", 1, 1, [](Runtime& rt, Args a) {
    long long n = count(a, 0, "SPACE");
    if (n <= 0) return Value::chr("");
    checkLength(rt, static_cast<long double>(n), "SPACE");
    return Value::chr(std::string(static_cast<size_t>(n), ' '));
  });
  r.addBuiltin("REPLICATE", 2, 2, [](Runtime& rt, Args a) {
    const std::string& s = text(a, 0, "REPLICATE");
    long long n = count(a, 1, "REPLICATE");
    if (n <= 0 || s.empty()) return Value::chr("");
    // The product is formed in long double, so it cannot overflow before it is checked.
    checkLength(rt, static_cast<long double>(n) * static_cast<long double>(s.size()), "REPLICATE");
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) out += s;
    return Value::chr(std::move(out));
  });
  r.addBuiltin("PADR", 2, 3, [](Runtime& rt, Args a) { return pad(rt, a, "PADR", 0); });
  r.addBuiltin("PADL", 2, 3, [](Runtime& rt, Args a) { return pad(rt, a, "PADL", 1); });
  r.addBuiltin("PADC", 2, 3, [](Runtime& rt, Args a) { return pad(rt, a, "PADC", 2); });
  r.addBuiltin(
      "ISALPHA", 1, 1,
      [](Runtime&, Args a) {
        std::string_view s = text(a, 0, "ISALPHA");
        // Only the first character is tested, and empty text is false. The three tests below work
        // the same way.
        return Value::logic(!s.empty() && std::isalpha(static_cast<unsigned char>(s[0])));
      },
      true);
  r.addBuiltin(
      "ISDIGIT", 1, 1,
      [](Runtime&, Args a) {
        std::string_view s = text(a, 0, "ISDIGIT");
        return Value::logic(!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])));
      },
      true);
  r.addBuiltin(
      "ISUPPER", 1, 1,
      [](Runtime&, Args a) {
        std::string_view s = text(a, 0, "ISUPPER");
        return Value::logic(!s.empty() && std::isupper(static_cast<unsigned char>(s[0])));
      },
      true);
  r.addBuiltin(
      "ISLOWER", 1, 1,
      [](Runtime&, Args a) {
        std::string_view s = text(a, 0, "ISLOWER");
        return Value::logic(!s.empty() && std::islower(static_cast<unsigned char>(s[0])));
      },
      true);
  r.addBuiltin("STRTRAN", 2, 5, [](Runtime& rt, Args a) {
    const std::string& s = text(a, 0, "STRTRAN");
    const std::string& from = text(a, 1, "STRTRAN");
    // Without a replacement the matches are deleted.
    std::string to = given(a, 2) ? text(a, 2, "STRTRAN") : std::string();
    long long first = countOr(a, 3, 1, "STRTRAN");
    // A negative count, also the default, means no limit.
    long long howMany = countOr(a, 4, -1, "STRTRAN");
    // An empty search text would match at every position without moving pos forward, so the loop
    // would not end.
    if (from.empty() || howMany == 0) return Value::chr(s);
    if (first < 1) first = 1;
    std::string out;
    size_t pos = 0;
    long long seen = 0, done = 0;
    for (;;) {
      size_t p = s.find(from, pos);
      if (p == std::string::npos) break;
      ++seen;
      out.append(s, pos, p - pos);
      // seen counts every match, done only the replaced ones. With first 2 and howMany 1,
      // replacing "X" by "-" in "aXbXcX" gives "aXb-cX".
      if (seen >= first && (howMany < 0 || done < howMany)) {
        out += to;
        ++done;
      } else {
        out += from;
      }
      // Checked after each match, so a growing result is stopped early.
      checkLength(rt, static_cast<long double>(out.size()), "STRTRAN");
      // The search goes on behind the match in the source text, so replacements are not searched
      // again and matches do not overlap.
      pos = p + from.size();
    }
    out.append(s, pos, std::string::npos);
    return Value::chr(std::move(out));
  });
  r.addBuiltin(
      "STUFF", 4, 4,
      [](Runtime& rt, Args a) {
        const std::string& s = text(a, 0, "STUFF");
        long long st = count(a, 1, "STUFF");
        long long del = count(a, 2, "STUFF");
        const std::string& ins = text(a, 3, "STUFF");
        long long len = static_cast<long long>(s.size());
        // Position 0 is the start; beyond the end appends.
        if (st < 1) st = 1;
        if (st > len + 1) st = len + 1;
        if (del < 0) del = 0;
        // At the append position len + 1 this leaves nothing to delete. It also keeps the offset
        // of the tail below within the text.
        del = std::min(del, len - st + 1);
        checkLength(rt, static_cast<long double>(len - del) + ins.size(), "STUFF");
        std::string out = s.substr(0, static_cast<size_t>(st - 1));
        out += ins;
        // For "abcdef" with start 3, 2 deleted and "XY" put in, the head is "ab" and the tail
        // starts at offset 4, giving "abXYef".
        out.append(s, static_cast<size_t>(st - 1 + del), std::string::npos);
        return Value::chr(std::move(out));
      },
      true);
  r.addBuiltin(
      "SOUNDEX", 1, 1, [](Runtime&, Args a) { return Value::chr(soundex(text(a, 0, "SOUNDEX"))); },
      true);
  r.addBuiltin(
      "DESCEND", 1, 1,
      [](Runtime&, Args a) {
        if (a.empty()) typeMismatch("DESCEND");
        const Value& v = a[0];
        if (v.isText()) {
          // Byte complement: sorts in reverse, and a blank stays above letters.
          std::string s = v.str();
          for (char& c : s) {
            unsigned char u = static_cast<unsigned char>(c);
            // "A" (65) becomes 191 and "B" (66) becomes 190, so their order turns round; applying
            // it twice restores the text. 0 is kept because 256 does not fit in a byte.
            c = static_cast<char>(u ? 256 - u : 0);
          }
          return Value::chr(std::move(s));
        }
        if (v.isNum()) return Value::num(-v.num(), v.width(), v.decimals());
        // A date comes back as a number, its negated day number, so later dates sort first.
        if (v.isDate()) return Value::num(-static_cast<double>(v.day()), -1, 0);
        if (v.isLogic()) return Value::logic(!v.logic());
        typeMismatch("DESCEND", {v});
      },
      true);
}

}  // namespace xbase
