// MEMOEDIT: a text editor in a screen region over a MemoText.
//
// Keys: the cursor keys, Home/End (the line), Ctrl-Left/Ctrl-Right (words),
// PgUp/PgDn (a window), Ctrl-Home and Ctrl-PgUp (start of the text),
// Ctrl-PgDn (its end), Enter, Backspace, Del, Tab, Ins (insert/overwrite,
// READINSERT), Ctrl-Y (delete the line), Ctrl-T (delete a word). Ctrl-W
// (also Ctrl-End) ends and returns the edited text; Esc ends and returns the
// text as it came in. When viewing only, the editing keys do nothing.
//
// A user function, when given, is called with (mode, line, column): mode 3
// once at the start, 0 when no key is waiting (idle), and for Esc, Ctrl-W,
// Ctrl-Y, Ctrl-T, Ins and every key the editor has no use for with mode 1
// (text unchanged so far) or 2 (text changed); LASTKEY is that key. It
// returns 0 for the editor's own action, 32 to ignore the key, 33 to take the
// key as text, or a key code 1-31 whose action is done instead. The line is
// counted from 1 and the column from 0.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "xbase/runtime.h"

namespace xbase {

struct MemoEditOptions {
  int top = 0, left = 0, bottom = 24, right = 79;
  bool edit = true;
  int lineWidth = -1;  // < 1: the window's width
  int tabSize = 4;
  // The saved text carries a soft line break (141, 10) at every wrap point,
  // for readers that expect them; by default only hard line ends are kept.
  bool softBreaks = false;
  std::function<int(int mode, int line, int col)> user;
};

// User-function modes and returns.
namespace memo {
inline constexpr int Idle = 0, KeyUnchanged = 1, KeyChanged = 2, Init = 3;
inline constexpr int Default = 0, Ignore = 32, Data = 33;
}  // namespace memo

// Runs the editor; *saved (when given) tells whether it ended with Ctrl-W.
std::string memoEdit(Runtime& rt, std::string_view text, const MemoEditOptions& o,
                     bool* saved = nullptr);

}  // namespace xbase
