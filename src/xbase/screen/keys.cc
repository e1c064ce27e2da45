/*
 * Turns key text into integer key codes and back. parse() walks the text, sending braced names
 * through lookup() and other characters through as code page 437 codes; format() joins what name()
 * gives for each code. Both directions share kNames, where the first match wins, and kAlt, which
 * alt() indexes by letter and altLetter() searches by code.
 */
#include "xbase/screen/keys.h"

#include <cctype>
#include <stdexcept>

#include "xbase/screen/cp437.h"

namespace xbase::key {
namespace {

// Indexed by letter - 'A': entry 0 is Alt-A (286), entry 16 is Alt-Q (272). The values all lie
// above 255, so they cannot be mistaken for a character code.
constexpr int kAlt[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                          305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

struct Named {
  const char* name;
  int code;
};

// Canonical names first: format() writes the first name found for a code.
constexpr Named kNames[] = {
    {"Enter", Enter},
    {"Esc", Esc},
    {"Up", Up},
    {"Down", Down},
    {"Left", Left},
    {"Right", Right},
    {"PgUp", PgUp},
    {"PgDn", PgDn},
    {"Home", Home},
    {"End", End},
    {"Ins", Ins},
    {"Del", Del},
    {"Backspace", Backspace},
    {"Tab", Tab},
    {"Shift-Tab", ShiftTab},
    {"Ctrl-W", CtrlW},
    {"Ctrl-Home", CtrlHome},
    {"Ctrl-PgUp", CtrlPgUp},
    {"Ctrl-PgDn", CtrlPgDn},
    {"Ctrl-Left", CtrlLeft},
    {"Ctrl-Right", CtrlRight},
    {"F1", F1},
    {"F2", F2},
    {"F3", F3},
    {"F4", F4},
    {"F5", F5},
    {"F6", F6},
    {"F7", F7},
    {"F8", F8},
    {"F9", F9},
    {"F10", F10},
    // Aliases, accepted when parsing.
    {"Ctrl-End", CtrlEnd},
    {"Return", Enter},
    {"Escape", Esc},
    {"PageUp", PgUp},
    {"PageDown", PgDn},
    {"Insert", Ins},
    {"Delete", Del},
    {"BS", Backspace},
    {"ShiftTab", ShiftTab},
    {"S-Tab", ShiftTab},
    {"Space", ' '},
};

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The table goes first, then the patterns "Ctrl-x", "Alt-x" and "#n". The patterns test the exact
// length, so a longer name such as "Ctrl-Home" can only match in the table.
int lookup(std::string_view n) {
  for (const auto& k : kNames)
    if (equalNoCase(n, k.name)) return k.code;
  if (n.size() == 6 && std::isalpha(static_cast<unsigned char>(n[5]))) {
    if (equalNoCase(n.substr(0, 5), "Ctrl-")) return ctrl(n[5]);
  }
  if (n.size() == 5 && std::isalpha(static_cast<unsigned char>(n[4]))) {
    if (equalNoCase(n.substr(0, 4), "Alt-")) return alt(n[4]);
  }
  if (n.size() > 1 && n[0] == '#') {
    std::size_t pos = 0;
    // stoi() throws when there is no number or it overflows int; swallowing that lets such names
    // end in the same "unknown key name" error as the others.
    try {
      int v = std::stoi(std::string(n.substr(1)), &pos);
      // stoi() stops at the first character that is not part of the number, so "#12x" gives pos 2
      // where 3 is needed and is refused. A sign is accepted: "#-9" is F10.
      if (pos == n.size() - 1) return v;
    } catch (const std::exception&) {
    }
  }
  throw std::invalid_argument("unknown key name {" + std::string(n) + "}");
}

}  // namespace

int alt(char letter) {
  int u = std::toupper(static_cast<unsigned char>(letter));
  return (u >= 'A' && u <= 'Z') ? kAlt[u - 'A'] : 0;
}

char altLetter(int code) {
  for (int i = 0; i < 26; ++i)
    if (kAlt[i] == code) return static_cast<char>('A' + i);
  return 0;
}

std::vector<int> parse(std::string_view text) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out.push_back('{');
        i += 2;
        continue;
      }
      std::size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key text");
      out.push_back(lookup(text.substr(i + 1, close - i - 1)));
      i = close + 1;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    std::string cp = toCp437(text.substr(i, len), '\0');
    if (cp.size() != 1 || cp[0] == '\0')
      throw std::invalid_argument("character without a code page 437 code in key text");
    // Without the cast, a signed char would make codes above 127 negative and confuse them with
    // function keys: byte 255 would become -1, which is F2.
    out.push_back(static_cast<unsigned char>(cp[0]));
    i += len;
  }
  return out;
}

std::string name(int code) {
  for (const auto& k : kNames) {
    if (k.code == ' ') continue;  // a blank is written as itself
    if (k.code == code) return std::string("{") + k.name + "}";
  }
  // Reached only by codes the table does not name: 10 gives "{Ctrl-J}", but 3 has already become
  // "{PgDn}".
  if (code >= 1 && code <= 26)
    return std::string("{Ctrl-") + static_cast<char>('A' + code - 1) + "}";
  if (char a = altLetter(code)) return std::string("{Alt-") + a + "}";
  // Must come before the printable range, since parse() would take a single "{" as the start of a
  // key name.
  if (code == '{') return "{{";
  if ((code >= 32 && code <= 255)) {
    std::string s;
    appendUtf8(s, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    return s;
  }
  return "{#" + std::to_string(code) + "}";
}

std::string format(const std::vector<int>& codes) {
  std::string s;
  for (int c : codes) s += name(c);
  return s;
}

}  // namespace xbase::key
