/*
 * Shows the current work area as a grid and moves its record pointer with the highlight. run()
 * measures the columns, reads a window of records into rows_ and paints it, then turns each key
 * into a record move, a column move or a call of the user function. Between keys, rows_[rowPos_]
 * has to be the record the work area stands on; fill() and the movement methods restore that, and
 * answer() does so after the user function has run. The column side is separate: layout() derives
 * vis_ and x_ from leftCol_ and must run again whenever leftCol_ changes.
 */
#include "xbase/input/dbedit.h"

#include <algorithm>

#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/input/read.h"
#include "xbase/lib/picture.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

// Empty lines are kept: "a;;b" gives three lines, and an empty text gives one, so a heading takes
// at least one row.
std::vector<std::string> splitHeading(const std::string& h) {
  std::vector<std::string> lines;
  size_t b = 0;
  for (;;) {
    size_t e = h.find(';', b);
    lines.push_back(h.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return lines;
}

std::string fit(std::string s, int w) {
  // A negative width would turn into a huge size in the cast below.
  if (w < 0) w = 0;
  s.resize(static_cast<size_t>(w), ' ');
  return s;
}

// The work area is bound at construction, so the grid stays with it even if the user function
// selects another one.
class Grid {
 public:
  Grid(Runtime& rt, const DbEditOptions& o)
      : rt_(rt), o_(o), s_(*rt.screen), keys_(*rt.keys), wa_(rt.areas->current()) {}

  void run() {
    setup();
    CursorShape oldShape = s_.cursor();
    s_.setCursor(CursorShape::None);
    // Puts the caller's cursor shape back on each way out of the loop, including an exception
    // thrown while a cell is evaluated.
    struct Restore {
      Screen& s;
      CursorShape c;
      ~Restore() { s.setCursor(c); }
    } restore{s_, oldShape};

    // The grid needs a record to stand on, so a pointer past the end is moved back to the last
    // one.
    if (wa_.eof() && !isEmpty()) wa_.goBottom();
    fill();
    paintAll();
    WaitPlace place{rt_.errors.currentProc(), rt_.errors.currentLine(), {}};
    for (;;) {
      // Called only when no key waits, so typed-ahead keys are handled first.
      if (o_.user && keys_.nextKey() == 0) {
        int mode = rows_.empty() ? dbedit::Empty : dbedit::Idle;
        if (!answer(callUser(mode))) return;
      }
      // Hidden again on every pass, because the user function may have turned the cursor on for an
      // edit.
      s_.setCursor(CursorShape::None);
      int k = keys_.wait(-1, place);
      int hit = -1;  // a mode to report: top or bottom passed
      switch (k) {
        case key::Up: hit = up(); break;
        case key::Down: hit = down(); break;
        case key::PgUp: hit = pageUp(); break;
        case key::PgDn: hit = pageDown(); break;
        case key::CtrlPgUp: hit = first(); break;
        case key::CtrlPgDn: hit = last(); break;
        case key::Left:
          if (cur_ > 0) setCol(cur_ - 1);
          break;
        case key::Right:
          if (cur_ + 1 < ncols()) setCol(cur_ + 1);
          break;
        case key::CtrlLeft: panLeft(); break;
        case key::CtrlRight: panRight(); break;
        case key::Home: setCol(vis_.empty() ? 0 : vis_.front()); break;
        case key::End: setCol(vis_.empty() ? 0 : vis_.back()); break;
        case key::CtrlHome:
          leftCol_ = 0;
          setCol(0);
          break;
        case key::CtrlEnd: setCol(ncols() - 1); break;
        default:
          if (!o_.user) {
            if (k == key::Esc || k == key::Enter) return;
            break;
          }
          if (!answer(callUser(rows_.empty() ? dbedit::Empty : dbedit::Except))) return;
          // answer() has already repainted, so the paintAll() at the end of the loop is skipped.
          continue;
      }
      // Without a user function a hit at either end has no effect beyond the repaint.
      if (hit >= 0 && o_.user) {
        if (!answer(callUser(rows_.empty() ? dbedit::Empty : hit))) return;
        continue;
      }
      paintAll();
    }
  }

 private:
  // A column's value comes from the first source present, in the order block, field, expr; cell()
  // and setup() both follow it.
  struct Col {
    std::string text;
    int field = -1;     // a plain field name is read straight from the record
    bool memo = false;  // that field is a memo
    Expr expr;
    std::function<Value()> block;
    std::string picture;
    std::vector<std::string> head;
    int width = 1;
  };
  struct Row {
    // The record the cells were read from; comparing it with recno() shows when the window no
    // longer matches the table.
    uint32_t rec = 0;
    std::vector<std::string> cells;
  };

  int ncols() const { return static_cast<int>(cols_.size()); }
  bool isEmpty() const { return wa_.lastrec() == 0; }

  void setup() {
    std::vector<DbEditColumn> defs = o_.columns;
    if (defs.empty()) {
      for (int i = 0; i < wa_.fieldCount(); ++i) defs.push_back({wa_.field(i).name, {}, {}, {}});
    }
    headRows_ = 0;
    for (const auto& d : defs) {
      Col c;
      c.text = d.expr;
      c.block = d.block;
      c.field = c.block ? -1 : wa_.fieldIndex(d.expr);
      c.memo = c.field >= 0 && wa_.field(c.field).type == 'M';
      // Compiled once here, so painting a row only evaluates.
      if (!c.block && c.field < 0 && rt_.eval) c.expr = rt_.eval->compile(d.expr);
      c.picture = d.picture;
      c.head = splitHeading(d.heading.empty() ? d.expr : d.heading);
      c.width = 1;
      for (const auto& h : c.head) c.width = std::max<int>(c.width, static_cast<int>(h.size()));
      cols_.push_back(std::move(c));
      headRows_ = std::max(headRows_, static_cast<int>(cols_.back().head.size()));
    }
    // Widths from the values of the current record (or the blank one past the end).
    for (auto& c : cols_) c.width = std::max<int>(c.width, static_cast<int>(cell(c).size()));
    // With top 2, two heading rows and a separator, data begins at row 5; with bottom 20 that
    // leaves 16 rows. h_ is never below 1, which the paging arithmetic relies on.
    dataTop_ = o_.top + headRows_ + (o_.headSep.empty() ? 0 : 1);
    h_ = std::max(1, o_.bottom - dataTop_ + 1);
    layout();
  }

  std::string cell(const Col& c) {
    // A memo column shows a mark without reading the memo file: a page stays
    // one read of each record, and a damaged memo file cannot stop the grid.
    if (c.memo) return "<Memo>";
    Value v;
    if (c.block) v = c.block();
    else if (c.field >= 0) v = wa_.get(c.field);
    else if (c.expr.valid()) v = rt_.eval->eval(c.expr);
    // Catches memos that come from a block or an expression, which the field test above cannot
    // see.
    if (v.isMemo()) return "<Memo>";
    return transform(v, c.picture, rt_.sets);
  }

  // Reads at the current record without moving the pointer; the callers position it first.
  Row readRow() {
    Row r;
    r.rec = wa_.recno();
    r.cells.reserve(cols_.size());
    for (const auto& c : cols_) r.cells.push_back(cell(c));
    return r;
  }

  // Reads the window around the current record, which stays on screen row
  // rowPos_ when there are records enough above it.
  void fill() {
    rows_.clear();
    if (isEmpty() || (wa_.eof() && wa_.bof())) {
      rowPos_ = 0;
      return;
    }
    if (wa_.eof()) wa_.goBottom();
    if (wa_.eof()) {
      rowPos_ = 0;
      return;
    }
    uint32_t cur = wa_.recno();
    int back = 0;
    // back counts the records really found above. With rowPos_ 4 but only two records before the
    // current one, it ends at 2 and the highlight moves up to row 2.
    while (back < rowPos_) {
      wa_.skip(-1);
      if (wa_.bof()) break;
      ++back;
    }
    for (int r = 0; r < h_; ++r) {
      rows_.push_back(readRow());
      wa_.skip(1);
      if (wa_.eof()) break;
    }
    // Near the end of the table the window is filled from above, so a page
    // never shows blank rows while there are records before it.
    if (static_cast<int>(rows_.size()) < h_) {
      // Each row put in front pushes the current record one row down, so back grows along with it:
      // 6 rows read with back 2 and h_ 10 take up to 4 more, giving back 6.
      wa_.go(rows_.front().rec);
      while (static_cast<int>(rows_.size()) < h_) {
        wa_.skip(-1);
        if (wa_.bof()) break;
        rows_.insert(rows_.begin(), readRow());
        ++back;
      }
    }
    rowPos_ = back;
    // The reading moved the pointer; without this the highlight and the current record would part.
    wa_.go(cur);
  }

  // Steps first and looks afterwards: if the step runs past the end, the pointer goes back and the
  // hit is reported. Returns -1 when it moved, as the other movement methods do.
  int down() {
    if (rows_.empty()) return dbedit::HitBottom;
    uint32_t before = wa_.recno();
    wa_.skip(1);
    if (wa_.eof()) {
      wa_.go(before);
      return dbedit::HitBottom;
    }
    if (rowPos_ + 1 < static_cast<int>(rows_.size())) {
      ++rowPos_;
      // The cached row below is not the record just reached, for instance after a change of order
      // or a newly hidden record, so the window is read afresh.
      if (rows_[rowPos_].rec != wa_.recno()) fill();
      return -1;
    }
    // On the last row the window scrolls by one: the new record is added below and, once there are
    // more than h_ rows, the top one goes.
    rows_.push_back(readRow());
    if (static_cast<int>(rows_.size()) > h_) rows_.erase(rows_.begin());
    rowPos_ = static_cast<int>(rows_.size()) - 1;
    return -1;
  }

  int up() {
    if (rows_.empty()) return dbedit::HitTop;
    wa_.skip(-1);
    // Unlike down(), this does not go back to a saved record; it relies on a skip above the first
    // record leaving the pointer there.
    if (wa_.bof()) return dbedit::HitTop;
    if (rowPos_ > 0) {
      --rowPos_;
      if (rows_[rowPos_].rec != wa_.recno()) fill();
      return -1;
    }
    rows_.insert(rows_.begin(), readRow());
    if (static_cast<int>(rows_.size()) > h_) rows_.pop_back();
    return -1;
  }

  int pageDown() {
    if (rows_.empty()) return dbedit::HitBottom;
    uint32_t before = wa_.recno();
    // The single step tells being on the last record already, which is a hit, from a page that
    // merely runs over the end and stops at the last record. Together with the skip below it moves
    // h_ records.
    wa_.skip(1);
    if (wa_.eof()) {
      wa_.go(before);
      return dbedit::HitBottom;
    }
    if (h_ > 1) wa_.skip(h_ - 1);
    if (wa_.eof()) wa_.goBottom();
    // rowPos_ is left alone, so the highlight keeps its row where the table allows.
    fill();
    return -1;
  }

  int pageUp() {
    if (rows_.empty()) return dbedit::HitTop;
    wa_.skip(-1);
    if (wa_.bof()) return dbedit::HitTop;
    if (h_ > 1) wa_.skip(-(h_ - 1));
    fill();
    return -1;
  }

  int first() {
    if (rows_.empty()) return dbedit::HitTop;
    // Only a probe for being at the top already; the real move is goTop().
    wa_.skip(-1);
    if (wa_.bof()) return dbedit::HitTop;
    wa_.goTop();
    rowPos_ = 0;
    fill();
    return -1;
  }

  int last() {
    if (rows_.empty()) return dbedit::HitBottom;
    uint32_t before = wa_.recno();
    wa_.skip(1);
    if (wa_.eof()) {
      wa_.go(before);
      return dbedit::HitBottom;
    }
    wa_.goBottom();
    // Asks fill() for a window that ends with the last record; in a table shorter than the window,
    // fill() lowers it.
    rowPos_ = h_ - 1;
    fill();
    return -1;
  }

  // The columns that fit from leftCol_ on, and where each starts.
  void layout() {
    vis_.clear();
    x_.clear();
    const int sep = static_cast<int>(o_.colSep.size());
    int x = o_.left;
    for (int j = leftCol_; j < ncols(); ++j) {
      if (j > leftCol_) x += sep;
      // The column at leftCol_ is taken even when it is wider than the window, so vis_ is not
      // empty while there are columns. Later ones must fit whole: from 0 to 20 with separator 3,
      // widths 10 and 10 start at 0 and 13, and the second would end at 22, so it is left out.
      if (x + cols_[j].width - 1 > o_.right && j > leftCol_) break;
      vis_.push_back(j);
      x_.push_back(x);
      x += cols_[j].width;
      if (x > o_.right) break;
    }
  }

  bool visible(int c) const { return std::find(vis_.begin(), vis_.end(), c) != vis_.end(); }

  void setCol(int c) {
    if (ncols() == 0) return;
    cur_ = std::clamp(c, 0, ncols() - 1);
    if (cur_ < leftCol_) leftCol_ = cur_;
    layout();
    // Scrolls right one column at a time until the chosen one fits; this ends at the latest when
    // it is the leftmost, which layout() always accepts.
    while (!visible(cur_) && leftCol_ < cur_) {
      ++leftCol_;
      layout();
    }
  }

  void panLeft() {
    if (leftCol_ == 0) return;
    --leftCol_;
    layout();
    // Panning left can push the highlighted column off the right edge; the highlight then moves to
    // the last visible one.
    if (!visible(cur_)) cur_ = vis_.back();
  }

  void panRight() {
    // Stops once the last column is in view.
    if (vis_.empty() || vis_.back() >= ncols() - 1) return;
    ++leftCol_;
    layout();
    if (cur_ < leftCol_) cur_ = leftCol_;
  }

  void paintAll() {
    const unsigned char std = s_.standardAttr(), enh = s_.enhancedAttr();
    const int width = o_.right - o_.left + 1;
    // Builds the whole line in window coordinates and paints it at once, then paints the
    // highlighted cell over it. The last cell is cut at the window's right edge.
    auto paintLine = [&](int row, auto&& cellText, bool data, int r) {
      std::string line(width, ' ');
      for (size_t k = 0; k < vis_.size(); ++k) {
        int x = x_[k] - o_.left;
        if (k > 0) {
          int sx = x - static_cast<int>(o_.colSep.size());
          for (size_t i = 0; i < o_.colSep.size() && sx + static_cast<int>(i) < width; ++i)
            line[sx + i] = o_.colSep[i];
        }
        std::string t = fit(cellText(vis_[k]), std::min(cols_[vis_[k]].width, width - x));
        line.replace(x, t.size(), t);
      }
      paintCells(s_, row, o_.left, line, std);
      if (data && r == rowPos_ && r < static_cast<int>(rows_.size())) {
        for (size_t k = 0; k < vis_.size(); ++k) {
          if (vis_[k] != cur_) continue;
          int x = x_[k] - o_.left;
          int w = std::min(cols_[cur_].width, width - x);
          paintCells(s_, row, x_[k], line.substr(x, w), enh);
        }
      }
    };
    for (int hr = 0; hr < headRows_; ++hr)
      paintLine(
          o_.top + hr,
          [&](int c) {
            const auto& h = cols_[c].head;
            return hr < static_cast<int>(h.size()) ? h[hr] : std::string();
          },
          false, 0);
    // The first character of headSep fills the line, then the whole text is laid over each gap,
    // starting where colSep starts. For a column at 13 with a three-character colSep that is 10,
    // so the second characters of both stand at 11, one above the other.
    if (!o_.headSep.empty()) {
      std::string line(width, o_.headSep[0]);
      for (size_t k = 1; k < vis_.size(); ++k) {
        int sx = x_[k] - o_.left - static_cast<int>(o_.colSep.size());
        for (size_t i = 0; i < o_.headSep.size() && sx + static_cast<int>(i) < width; ++i)
          if (sx + static_cast<int>(i) >= 0) line[sx + i] = o_.headSep[i];
      }
      paintCells(s_, o_.top + headRows_, o_.left, line, std);
    }
    // Rows without a record are painted blank too, so nothing from a fuller window stays behind.
    for (int r = 0; r < h_; ++r) {
      if (r < static_cast<int>(rows_.size()))
        paintLine(
            dataTop_ + r, [&](int c) { return rows_[r].cells[c]; }, true, r);
      else paintCells(s_, dataTop_ + r, o_.left, std::string(width, ' '), std);
    }
    placeCursor();
  }

  // The user function finds the screen cursor on the current cell (an
  // in-place edit opens its input there).
  int callUser(int mode) {
    placeCursor();
    return o_.user(mode, cur_ + 1);
  }

  void placeCursor() {
    int x = o_.left;
    for (size_t k = 0; k < vis_.size(); ++k)
      if (vis_[k] == cur_) x = x_[k];
    s_.setPos(dataTop_ + rowPos_, x);
  }

  // Acts on the user function's answer; false ends the grid.
  bool answer(int r) {
    if (r == dbedit::Abort) return false;
    if (!wa_.used()) return false;  // the function closed the table: nothing left to show
    // True when the function moved the pointer, or when the table became empty or gained its first
    // record. The test for empty rows comes first so that rows_[rowPos_] is not looked up in an
    // empty window.
    bool moved =
        rows_.empty() != isEmpty() || (!rows_.empty() && rows_[rowPos_].rec != wa_.recno());
    if (r == dbedit::Refresh || moved) {
      fill();
    } else if (!rows_.empty() && !wa_.eof()) {
      rows_[rowPos_] = readRow();  // the function may have changed the record
    }
    paintAll();
    return true;
  }

  Runtime& rt_;
  const DbEditOptions& o_;
  Screen& s_;
  Keyboard& keys_;
  WorkArea& wa_;
  std::vector<Col> cols_;
  std::vector<Row> rows_;
  // Parallel lists: vis_ holds indexes into cols_, x_ the screen column where each begins.
  std::vector<int> vis_, x_;
  int headRows_ = 1, dataTop_ = 0, h_ = 1;
  int rowPos_ = 0, cur_ = 0, leftCol_ = 0;
};

}  // namespace

void dbEdit(Runtime& rt, const DbEditOptions& o) {
  // Has to come before the Grid is built, since its constructor dereferences all three pointers.
  if (!rt.areas || !rt.screen || !rt.keys || !rt.areas->current().used()) return;
  Grid g(rt, o);
  g.run();
}

}  // namespace xbase
