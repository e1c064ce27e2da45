// GET: one input at a screen position. GetEditor is the editing buffer of an
// input over a picture (no screen, no keyboard); GetInput describes an input
// of a READ: where it stands, which value it edits and how it is checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xbase/lib/picture.h"
#include "xbase/value.h"

namespace xbase {

class MemVars;
struct Sets;

class GetEditor {
 public:
  GetEditor(const Value& v, const Picture& p, const Sets& sets);

  enum class Typed {
    Refused,   // the character does not fit the template at the cursor
    Accepted,  // stored; the cursor moved on
    Filled,    // stored in the last position: the input is typed full
  };

  // A character typed at the cursor (insert or overwrite).
  Typed type(char c, bool insert);
  void left();
  void right();
  void home();        // the first input position
  void end();         // after the last character typed (on the last position at most)
  void backspace();   // deletes left of the cursor
  void del();         // deletes at the cursor
  void clearToEnd();  // Ctrl-Y: blanks from the cursor to the end
  void deleteWord();  // Ctrl-T: deletes the word right of the cursor
  void undo();        // Ctrl-U: back to the value the input started with

  const std::string& buffer() const { return m_.buffer; }
  int pos() const { return pos_; }
  bool changed() const { return changed_; }
  Type type() const { return m_.type; }
  // A date input holding something that is not a date.
  bool badDate() const;
  // The value of the buffer (the starting value itself while nothing changed).
  Value value() const;

  // The part of the buffer that is shown (all of it, or @S<n> columns that
  // follow the cursor) and the cursor's column within it.
  std::string visible(int* cursorCol) const;
  int displayWidth() const;

 private:
  void start();
  bool editable(int i) const { return i >= 0 && i < size() && m_.mask[i] != 0; }
  int size() const { return static_cast<int>(m_.buffer.size()); }
  int nextPos(int i) const;  // next editable position after i, -1 none
  int prevPos(int i) const;  // previous editable position before i, -1 none
  int firstPos() const { return nextPos(-1); }
  int lastPos() const { return prevPos(size()); }
  void shiftLeftFrom(int i);  // characters after i move one position left
  void blankAll();
  // Numbers: the integer positions (before the point) are typed from the
  // right while the cursor has not been moved by hand.
  bool numeric() const { return m_.type == Type::Num; }
  std::vector<int> integerPositions() const;
  Typed typeNumber(char c);
  bool isPoint(char c) const;

  Value original_;
  Picture pic_;
  const Sets* sets_;
  EditMask m_;
  int pos_ = 0;
  mutable int scrollLeft_ = 0;  // first column shown under @S<n>, follows the cursor
  bool changed_ = false;
  bool calc_ = false;     // numeric input typed from the right
  bool firstKey_ = true;  // no key typed yet (@K and numbers clear on it)
};

// How an input reaches its value: a memory variable, or C++ state.
struct GetBinding {
  std::function<Value()> get;
  std::function<void(const Value&)> set;

  // The visible memory variable `name` (created when it does not exist).
  static GetBinding memvar(MemVars& vars, std::string name);
  // A value held by the caller; it must outlive the READ.
  static GetBinding ref(Value& v);
};

// @ row, col GET var [PICTURE p] [VALID cond] [WHEN cond]
struct GetInput {
  int row = 0;
  int col = 0;
  std::string name;  // READVAR(): the variable's name, upper case
  GetBinding bind;
  std::string picture;
  // VALID: an expression text evaluated when the input is left (empty: none),
  // and/or a callable; the input stays open while either is false.
  std::string validText;
  std::function<bool()> valid;
  // WHEN: a callable; an input whose condition is false is skipped.
  std::function<bool()> when;
};

}  // namespace xbase
