// Key codes as the program sees them (the classic INKEY values), and the
// text form of key sequences used by scripts: "{F10}{Down}{Enter}text{Esc}".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xbase::key {

inline constexpr int None = 0;  // a wait that ran out
inline constexpr int Enter = 13;
inline constexpr int Esc = 27;
inline constexpr int Up = 5;
inline constexpr int Down = 24;
inline constexpr int Left = 19;
inline constexpr int Right = 4;
inline constexpr int PgUp = 18;
inline constexpr int PgDn = 3;
inline constexpr int Home = 1;
inline constexpr int End = 6;
inline constexpr int Ins = 22;
inline constexpr int Del = 7;
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int ShiftTab = 271;
inline constexpr int CtrlW = 23;
inline constexpr int CtrlHome = 29;
inline constexpr int CtrlEnd = 23;
inline constexpr int CtrlPgUp = 31;
inline constexpr int CtrlPgDn = 30;
inline constexpr int CtrlLeft = 26;
inline constexpr int CtrlRight = 2;
inline constexpr int F1 = 28;
inline constexpr int F2 = -1;
inline constexpr int F3 = -2;
inline constexpr int F4 = -3;
inline constexpr int F5 = -4;
inline constexpr int F6 = -5;
inline constexpr int F7 = -6;
inline constexpr int F8 = -7;
inline constexpr int F9 = -8;
inline constexpr int F10 = -9;

// Ctrl-A .. Ctrl-Z give 1 .. 26 (so Ctrl-C is 3, the same as PgDn).
constexpr int ctrl(char letter) {
  return (letter >= 'a' && letter <= 'z')   ? letter - 'a' + 1
         : (letter >= 'A' && letter <= 'Z') ? letter - 'A' + 1
                                            : 0;
}

// Alt-A .. Alt-Z: the scan-code based values (Alt-A 286, Alt-Q 272 ...);
// 0 for anything that is not a letter.
int alt(char letter);

// The letter of an Alt-letter code ('A'..'Z'), or 0 when `code` is none.
char altLetter(int code);

// F1..F10 by number (1..10); 0 outside that range.
constexpr int function(int n) { return n == 1 ? F1 : (n >= 2 && n <= 10) ? 1 - n : 0; }

// Parses the text form of a key sequence. Plain characters are UTF-8 and
// become their code page 437 codes; names in braces are keys: {Enter} {Esc}
// {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ins} {Del}
// {Backspace} {Tab} {Shift-Tab} {F1}..{F10} {Ctrl-A}..{Ctrl-Z} {Alt-A}..{Alt-Z}
// {Ctrl-Home} {Ctrl-End} {Ctrl-PgUp} {Ctrl-PgDn} {Ctrl-Left} {Ctrl-Right}
// {#n} (any code by number); "{{" is a literal "{". Names are matched
// without regard to case. Throws std::invalid_argument for an unknown name
// or an unclosed brace.
std::vector<int> parse(std::string_view text);

// The text form of a sequence of codes; parse(format(codes)) == codes.
std::string format(const std::vector<int>& codes);

// The name of one key in braces, or the character itself ("{Enter}", "a").
std::string name(int code);

}  // namespace xbase::key
