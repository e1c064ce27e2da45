/*
 * Shows a range of table records as a scrolling list in which the user moves, searches by key and
 * picks. smalls chooses the work area under a LookupScope, which undoes that choice on return, and
 * hands it to Lookup::run. There findRange must fix first_ and last_ before anything is drawn;
 * then a loop draws, waits for a key and calls one movement method. The rows are kept as record
 * numbers, while the table's own record pointer serves as a scratch cursor, so code that evaluates
 * an expression has to position the table first.
 */
#include "tools/lookup.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/box.h"
#include "ui/dialog_util.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr int kTop = 7;  // first row of the list
constexpr int kMaxRows = 10;

// SMALLS: one call of the lookup list.
class Lookup {
 public:
  Lookup(xbase::Runtime& rt, xbase::WorkArea& wa, const std::string& shown,
         const std::string& title, const std::string& kbd)
      : rt_(rt), wa_(wa), title_(title), kbd_(kbd), shown_(rt.eval->compile(shown)) {}

  void run(const Value& first, const Value& last) {
    // Text bounds and the key search need a controlling index with character keys. With another
    // index type or none, only record numbers count as bounds and typed letters are ignored.
    indexed_ = wa_.indexOrd() > 0 && keyValue().isChar();
    if (!findRange(first, last)) return;
    // The box: as many rows as the range has records, up to ten.
    int count = 0;
    wa_.go(first_);
    for (; count < kMaxRows && !wa_.eof(); ++count) {
      if (wa_.recno() == last_) {
        // The break skips the loop's own increment, so the last record is counted here: with three
        // records, count is 2 on the third and becomes 3.
        ++count;
        break;
      }
      wa_.skip(1);
    }
    wa_.go(first_);
    rows_ = std::min(count, kMaxRows);
    // Only the first record of the range is measured. A value of 20 characters under a title of 10
    // gives max(21, 12) = 21, so left_ is (78 - 21) / 2 = 28.
    int width = static_cast<int>(valueText(rt_.eval->eval(shown_), rt_.sets).size()) + 1;
    width = std::clamp(std::max(width, static_cast<int>(title_.size()) + 2), 1, 74);
    width_ = width;
    left_ = (78 - width) / 2;
    const int right = left_ + width + 2;
    // The last list row, kTop + rows_ - 1: three records fill rows 7 to 9, ten reach row 16.
    bottom_ = std::min(rows_ + 6, 16);
    const std::string box =
        makeBox(rt_, kTop - 1, left_ - 1, bottom_ + 1, right + 1, dialog::popColour(rt_));
    say(rt_, kTop - 1, left_, title_);
    fill(first_);
    for (bool done = false; !done;) {
      draw();
      const int k = waitKey(rt_, 0);
      switch (k) {
        case key::Down: down(); break;
        case key::Up: up(); break;
        case key::PgDn:
          // Ten single steps even when fewer rows show; down() does nothing once the highlight is
          // on last_, so the range end is never passed.
          for (int i = 0; i < kMaxRows; ++i) down();
          break;
        case key::PgUp:
          for (int i = 0; i < kMaxRows; ++i) up();
          break;
        case key::Home: fill(first_); break;
        case key::End: end(); break;
        case key::Enter:
          wa_.go(recs_[size_t(cur_)]);
          if (!trimBoth(kbd_).empty()) {
            // Evaluated on the highlighted record, so the expression can use its fields. The keys
            // are read by whoever waits next, since the loop ends here.
            const Value v = rt_.eval->eval(kbd_);
            rt_.keys->stuff(valueText(v, rt_.sets));
          }
          done = true;
          break;
        case key::Esc: done = true; break;
        default:
          if (indexed_ && k > 0 && k < 256 && std::isalnum(k)) search(k);
          break;
      }
    }
    // Enter and Esc alike leave the table on the highlighted record.
    wa_.go(recs_[size_t(cur_)]);
    unBox(rt_, box);
  }

 private:
  // The controlling index's key for the record the table stands on now; move first, then call.
  Value keyValue() { return rt_.eval->eval(wa_.indexKey(0)); }

  // The first and last records of the range (in index order); false for an
  // empty range.
  bool findRange(const Value& first, const Value& last) {
    // Starts from the whole table, top to bottom, and lets each usable bound narrow it. A missing
    // bound, or a number below 1, keeps the default end.
    wa_.goTop();
    if (wa_.eof()) return false;
    first_ = wa_.recno();
    if (first.isChar() && indexed_) {
      // The soft seek stops at the first key not below the text; end of file means that all keys
      // lie below it and the range is empty.
      wa_.seek(Value::chr(first.str()), true);
      if (wa_.eof()) return false;
      first_ = wa_.recno();
    } else if (first.isNum() && first.num() >= 1) {
      wa_.go(static_cast<uint32_t>(first.num()));
      if (wa_.eof()) return false;
      first_ = wa_.recno();
    }
    wa_.goBottom();
    last_ = wa_.recno();
    if (last.isChar() && indexed_) {
      // Trimmed so that it works as a prefix: with keys AB1, AB7 and AC, the bound "AB" makes AB7
      // the last record.
      const std::string want = trimRight(last.str());
      if (wa_.seek(Value::chr(want), true)) {
        // The last of the consecutive records whose key begins with it.
        uint32_t r = wa_.recno();
        for (; !wa_.eof(); wa_.skip(1)) {
          if (keyValue().str().compare(0, want.size(), want) != 0) break;
          r = wa_.recno();
        }
        last_ = r;
      } else {
        // No key begins with the text, so the seek stands on the next higher one and the record
        // before it ends the range. With keys A, C and E, "D" lands on E and steps back to C; "F"
        // runs off the end and the bottom record stays last.
        if (!wa_.eof()) wa_.skip(-1);
        if (wa_.bof()) return false;
        if (!wa_.eof()) last_ = wa_.recno();
      }
    } else if (last.isNum() && last.num() >= 1 && last.num() <= wa_.lastrec()) {
      last_ = static_cast<uint32_t>(last.num());
    }
    // A last record before the first leaves nothing in the range.
    if (indexed_) {
      // In index order record numbers say nothing about position, so the keys are compared; equal
      // keys still make a valid range.
      wa_.go(last_);
      const std::string high = keyValue().str();
      wa_.go(first_);
      if (high < keyValue().str()) return false;
    } else if (wa_.indexOrd() == 0 && last_ < first_) {
      return false;
    }
    wa_.go(first_);
    return true;
  }

  // The rows from record r on, the highlight on the top row.
  void fill(uint32_t r) {
    recs_.clear();
    wa_.go(r);
    // Near the end of the range this yields fewer than rows_ entries, and draw() blanks the rows
    // left over.
    while (static_cast<int>(recs_.size()) < rows_ && !wa_.eof()) {
      recs_.push_back(wa_.recno());
      if (wa_.recno() == last_) break;
      wa_.skip(1);
    }
    cur_ = 0;
  }

  // Moves the highlight while there is a row below it; on the bottom row the window slides instead
  // and cur_ stays. Records 4, 7, 9 become 7, 9, 12 with the highlight still on the third row.
  void down() {
    const uint32_t r = recs_[size_t(cur_)];
    if (r == last_) return;
    if (cur_ + 1 < static_cast<int>(recs_.size())) {
      ++cur_;
      return;
    }
    wa_.go(r);
    wa_.skip(1);
    if (wa_.eof()) return;
    recs_.erase(recs_.begin());
    recs_.push_back(wa_.recno());
  }

  void up() {
    const uint32_t r = recs_[size_t(cur_)];
    if (r == first_) return;
    if (cur_ > 0) {
      --cur_;
      return;
    }
    wa_.go(r);
    wa_.skip(-1);
    if (wa_.bof()) return;
    recs_.insert(recs_.begin(), wa_.recno());
    // After a jump close to the end the list may be short; it then grows upward to rows_ entries
    // before any drop off the bottom.
    if (static_cast<int>(recs_.size()) > rows_) recs_.pop_back();
  }

  // The last ten records of the range, the highlight on the last.
  void end() {
    wa_.go(last_);
    // Going back rows_ - 1 records makes last_ land on the bottom row; a shorter way to first_
    // stops the walk early.
    for (int i = 1; i < rows_ && wa_.recno() != first_; ++i) {
      wa_.skip(-1);
      if (wa_.bof()) {
        wa_.go(first_);
        break;
      }
    }
    fill(wa_.recno());
    cur_ = static_cast<int>(recs_.size()) - 1;
  }

  // Repaints all rows, visiting each record to evaluate the expression, then returns the table to
  // the highlighted record.
  void draw() {
    for (int i = 0; i < bottom_ - kTop + 1; ++i) {
      std::string text;
      if (i < static_cast<int>(recs_.size())) {
        wa_.go(recs_[size_t(i)]);
        text = valueText(rt_.eval->eval(shown_), rt_.sets);
      }
      say(rt_, kTop + i, left_, addSpace(text, width_), i == cur_);
    }
    wa_.go(recs_[size_t(cur_)]);
  }

  // The incremental key search, started by the key k.
  void search(int k) {
    std::string text(1, static_cast<char>(std::toupper(k)));
    const int top = std::max(kTop - 1, bottom_ - 2);
    const std::string box =
        makeBox(rt_, top, left_ - 1, top + 2, left_ + width_ + 3, dialog::popColour(rt_));
    say(rt_, top, left_, kSearchFor);
    const int room = std::max(1, width_ + 2);
    size_t pos = 1;
    bool insert = false;
    bool accepted = false;
    setCursorOn(rt_, true);
    for (;;) {
      say(rt_, top + 1, left_, addSpace(text, room));
      // pos may equal room when the text is full, so the cursor is held on the last column.
      setCursorPos(rt_, top + 1, left_ + static_cast<int>(std::min<size_t>(pos, size_t(room - 1))));
      const int c = waitKey(rt_, 0);
      if (c == key::Enter) {
        accepted = true;
        break;
      }
      if (c == key::Esc) break;
      if (c == key::Ins) insert = !insert;
      else if (c == key::Left && pos > 0) --pos;
      else if (c == key::Right && pos < text.size()) ++pos;
      else if (c == key::Backspace && pos > 0) text.erase(--pos, 1);
      else if (c == key::Del && pos < text.size()) text.erase(pos, 1);
      else if (c > 0 && c < 256 && (std::isalnum(c) || c == '.' || c == ' ') &&
               static_cast<int>(text.size()) < room) {
        const char ch = static_cast<char>(std::toupper(c));
        // At the end of the text a character is always added; Ins matters only inside it.
        if (insert || pos >= text.size()) text.insert(pos, 1, ch);
        else text[pos] = ch;
        ++pos;
      }
    }
    setCursorOn(rt_, false);
    unBox(rt_, box);
    const std::string want = trimBoth(text);
    if (!accepted || want.empty()) return;
    // Kept because a failed seek leaves the table at end of file; the list then stays as it was.
    const uint32_t here = recs_[size_t(cur_)];
    wa_.seek(Value::chr(want), true);
    if (wa_.eof()) {
      wa_.go(here);
      return;
    }
    uint32_t r = wa_.recno();
    // Outside the range: its first or last record instead.
    const std::string found = keyValue().str();
    wa_.go(first_);
    const std::string low = keyValue().str();
    wa_.go(last_);
    const std::string high = keyValue().str();
    // The seek covers the whole index, not just the range. With a range from M to P, "C" may find
    // a key below M and shows first_, while "R" shows last_ alone on the top row.
    if (found < low) r = first_;
    else if (found > high) r = last_;
    fill(r);
  }

  xbase::Runtime& rt_;
  xbase::WorkArea& wa_;
  std::string title_, kbd_;
  // Compiled once, as draw() evaluates it for each row after every key.
  xbase::Expr shown_;
  bool indexed_ = false;
  // Record numbers of the range ends; under an index first_ can be the larger number.
  uint32_t first_ = 0, last_ = 0;
  int rows_ = 0, width_ = 1, left_ = 0, bottom_ = kTop;
  // Record numbers of the rows on screen, top to bottom; cur_ is an index into it.
  std::vector<uint32_t> recs_;
  int cur_ = 0;
};

// Puts back the work area, SET EXACT and SET SOFTSEEK, and closes a table
// opened for the list, on every way out.
struct LookupScope {
  LookupScope(xbase::Runtime& rt)
      : rt(rt), area(rt.areas->selected()), exact(rt.sets.exact), state(saveState(rt)) {
    rt.sets.exact = false;
  }
  ~LookupScope() {
    if (opened) {
      // closeCurrent acts on the selected area, so the opened table is selected first and the
      // caller's area only afterwards.
      rt.areas->select(opened);
      rt.areas->closeCurrent();
    }
    rt.areas->select(area);
    rt.sets.exact = exact;
    rt.sets.softseek = false;
    restoreState(rt, state);
    setCursorOn(rt, true);
  }
  xbase::Runtime& rt;
  int area;
  bool exact;
  ScreenState state;
  // Area number of a table opened for this call; 0 means there is nothing to close.
  int opened = 0;
};

}  // namespace

// SMALLS
std::string smalls(xbase::Runtime& rt, const std::string& shown, const std::string& title,
                   const Value& where, const std::string& kbd, const Value& first,
                   const Value& last) {
  ensureColourScheme(rt);
  if (!rt.areas || trimBoth(shown).empty()) return "";
  // Created before any area is selected, so each early return below also goes through its
  // destructor.
  LookupScope scope(rt);
  setCursorOn(rt, false);
  if (where.isChar() && !where.str().empty() && where.str()[0] == '%') {
    const std::string named = where.str().substr(1);  // "TABLE%INDEX"
    // "%CLIENTS%NAME" gives table CLIENTS and index NAME; "%CLIENTS" has no second mark and opens
    // without an index.
    const size_t cut = named.find('%');
    const std::string table = trimBoth(named.substr(0, cut));
    const std::string index = cut == std::string::npos ? "" : trimBoth(named.substr(cut + 1));
    const int n = rt.areas->freeArea();
    if (n == 0 || table.empty()) return "";
    rt.areas->select(n);
    rt.areas->use(table);
    // Set before setIndex, so a table whose index fails to open is still closed.
    scope.opened = n;
    if (!index.empty()) rt.areas->current().setIndex({index});
  } else if (where.isChar() && !trimBoth(where.str()).empty()) {
    if (!rt.areas->select(trimBoth(where.str()))) return "";
  } else if (where.isNum()) {
    const int n = static_cast<int>(where.num());
    if (n < 1 || n > xbase::WorkAreas::kAreas) return "";
    rt.areas->select(n);
  }
  if (!rt.areas->current().used()) return "";
  Lookup(rt, rt.areas->current(), shown, title, kbd).run(first, last);
  return "";
}

}  // namespace tl
