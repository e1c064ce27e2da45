// READ: edits the inputs collected by @ ... GET, one at a time.
//
// Keys: Enter, Down and Tab go to the next input (Enter after the last one
// ends the READ); Up and Shift-Tab to the previous one; with READEXIT on,
// Up on the first and Down on the last input end the READ. PgUp, PgDn and
// Ctrl-W end it, keeping the values; Esc ends it and puts the active input's
// variable back as it was. Ctrl-Home goes to the first input. Typing past
// the end of an input moves on unless SET CONFIRM is on. Ins toggles insert
// mode (READINSERT) and the cursor shape; Left, Right, Home, End, Backspace,
// Del, Ctrl-Y (clear to the end), Ctrl-T (delete a word) and Ctrl-U (undo)
// edit. A value is written back when its input is left; the VALID condition
// is then checked and, while it is false, the input stays open. A date input
// that is not a date stays open too.
//
// SET KEY procedures run inside the READ's key waits and get the caller's
// procedure and line and the active input's name (READVAR()).
#pragma once

#include <string>
#include <vector>

#include "xbase/input/get.h"
#include "xbase/runtime.h"

namespace xbase {

class GetList {
 public:
  // @ row, col GET: adds the input and shows its value in the unselected colour.
  GetInput& add(Runtime& rt, GetInput in);
  size_t size() const { return gets_.size(); }
  GetInput& operator[](size_t i) { return gets_[i]; }
  // CLEAR GETS.
  void clear() { gets_.clear(); }

  // READ: returns true when any value was changed (UPDATED()). The inputs
  // are used up (cleared) afterwards, as READ does. LASTKEY is the key
  // that ended the READ.
  bool read(Runtime& rt);
  // The key that ended the last READ.
  int exitKey() const { return exitKey_; }

  // Shows input i in the unselected (or, active, the enhanced) colour.
  void show(Runtime& rt, size_t i);

 private:
  std::vector<GetInput> gets_;
  int exitKey_ = 0;
};

// READVAR(): the name of the input being edited by the innermost READ, or
// the empty text outside a READ.
std::string readVar();

// Writes text into cells, touching only the cells that differ (a key press
// repaints only what changed).
class Screen;
void paintCells(Screen& s, int row, int col, std::string_view text, unsigned char attr);

}  // namespace xbase
