/*
 * Runs a choice list over a rectangle of the screen until an entry is chosen or the list is left.
 * achoice() clips the rectangle and hands over to Choice::run(), which paints the window and then
 * turns each key into a target entry for moveTo() or into a mode for the user function. cur_ (the
 * highlight) and first_ (the entry in the top row) are shared by the drawing and moving code and
 * count from 0, while results and the user function count from 1. answer() translates the user
 * function's reply: -1 keeps the loop going, 0 or more is the final result.
 */
#include "xbase/input/achoice.h"

#include <algorithm>
#include <cctype>

#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

// Keeps references to the options and the items, so both must outlive the object; it is meant to
// live for one run().
class Choice {
 public:
  Choice(Runtime& rt, int top, int left, int bottom, int right,
         const std::vector<std::string>& items, const AchoiceOptions& opt)
      : rt_(rt),
        s_(*rt.screen),
        keys_(*rt.keys),
        opt_(opt),
        items_(items),
        top_(top),
        left_(left),
        height_(bottom - top + 1),
        width_(right - left + 1) {
    // Entries after the first empty text are out of reach: {"A", "B", "", "C"} gives 2. Index
    // arithmetic must use n_, not items_.size().
    n_ = 0;
    while (n_ < static_cast<int>(items.size()) && !items[n_].empty()) ++n_;
  }

  int run();

 private:
  bool selectable(int i) const {
    return i >= static_cast<int>(opt_.selectable.size()) || opt_.selectable[i];
  }
  // The search begins one step outside the list, so the end entries themselves are tested too.
  int firstSelectable() const { return nextSelectable(-1, +1); }
  int lastSelectable() const { return nextSelectable(n_, -1); }
  // The nearest selectable entry after `from` in direction `dir`; -1 when none.
  int nextSelectable(int from, int dir) const {
    for (int i = from + dir; i >= 0 && i < n_; i += dir)
      if (selectable(i)) return i;
    return -1;
  }
  // A selectable entry at `i` or, failing that, the nearest in `dir`, then the other way.
  int settle(int i, int dir) const {
    // A page jump may hand in an index beyond either end. The clamp needs n_ of at least 1, which
    // run() checks first.
    i = std::clamp(i, 0, n_ - 1);
    if (selectable(i)) return i;
    int j = nextSelectable(i, dir);
    return j >= 0 ? j : nextSelectable(i, -dir);
  }

  void drawRow(int r);
  void drawAll();
  // Moves the highlight, scrolling the window as little as needed; with
  // `keepRow` the highlight keeps its row in the window where possible.
  void moveTo(int i, bool keepRow = false);
  int letterTarget(int code) const;
  int call(int mode) { return opt_.udf(mode, cur_ + 1, cur_ - first_); }
  // What a user function's answer means: -1 go on, otherwise the result.
  int answer(int r);

  Runtime& rt_;
  Screen& s_;
  Keyboard& keys_;
  const AchoiceOptions& opt_;
  const std::vector<std::string>& items_;
  int top_, left_, height_, width_;
  int n_;
  int cur_ = 0;
  int first_ = 0;
};

void Choice::drawRow(int r) {
  int i = first_ + r;
  std::string text = i < n_ ? items_[i] : std::string();
  text.resize(static_cast<std::size_t>(width_), ' ');
  // The highlight is tested before selectability, so the current entry shows enhanced even when
  // nothing can be chosen. Rows below the last entry are painted blank.
  std::uint8_t attr = i >= n_         ? s_.standardAttr()
                      : i == cur_     ? s_.enhancedAttr()
                      : selectable(i) ? s_.standardAttr()
                                      : s_.unselectedAttr();
  s_.putText(top_ + r, left_, text, attr);
}

void Choice::drawAll() {
  for (int r = 0; r < height_; ++r) drawRow(r);
  s_.setPos(top_ + cur_ - first_, left_);
}

void Choice::moveTo(int i, bool keepRow) {
  if (i < 0 || i >= n_) return;
  int oldCur = cur_, oldFirst = first_;
  int row = cur_ - first_;
  cur_ = i;
  // With height 5, first_ 5 and cur_ 7, a move to 12 gives first_ 10 and the highlight stays in
  // row 2. If n_ is 13, the clamp below lowers first_ to 8 and the highlight lands in row 4.
  if (keepRow) first_ = cur_ - row;
  if (cur_ < first_) first_ = cur_;
  if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
  first_ = std::clamp(first_, 0, std::max(0, n_ - height_));
  // A scroll changes what the rows show, so the window is redrawn; otherwise the old and the new
  // highlight rows are enough.
  if (first_ != oldFirst) {
    drawAll();
    return;
  }
  if (oldCur != cur_) {
    drawRow(oldCur - first_);
    drawRow(cur_ - first_);
  }
  s_.setPos(top_ + cur_ - first_, left_);
}

int Choice::letterTarget(int code) const {
  // Keeps function keys and other codes outside a byte away from toupper(), which is defined only
  // for unsigned char values and EOF.
  if (code < 32 || code > 255) return -1;
  int want = std::toupper(code);
  // Searches from the entry after the highlight and wraps, reaching the current one last: with n_
  // 4 and cur_ 2 the order is 3, 0, 1, 2.
  for (int j = 1; j <= n_; ++j) {
    int i = (cur_ + j) % n_;
    if (!selectable(i)) continue;
    const std::string& t = items_[i];
    auto p = t.find_first_not_of(' ');
    if (p != std::string::npos && std::toupper(static_cast<unsigned char>(t[p])) == want) return i;
  }
  return -1;
}

int Choice::answer(int r) {
  switch (r) {
    case AcAbort: return 0;
    case AcSelect: return cur_ + 1;
    case AcNextLetter: {
      int t = letterTarget(keys_.lastKey());
      if (t >= 0) moveTo(t);
      return -1;
    }
    default: return -1;
  }
}

int Choice::run() {
  // Must come before the clamps below, whose upper bounds would otherwise fall under 0.
  if (n_ == 0 || height_ <= 0 || width_ <= 0) return 0;
  cur_ = std::clamp(opt_.initial - 1, 0, n_ - 1);
  const bool any = firstSelectable() >= 0;
  if (any) cur_ = settle(cur_, +1);
  int row = std::clamp(opt_.initialRow, 0, height_ - 1);
  // Puts the first entry at the wished row as far as the list allows: cur_ 9, row 2 and height 5
  // give first_ 7 among 20 entries, but 5 among 10.
  first_ = std::clamp(cur_ - row, 0, std::max(0, n_ - height_));
  if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
  drawAll();
  if (!any) {
    // Nothing can be chosen: the list is shown, the user function told.
    if (opt_.udf) call(AcNothingSelectable);
    return 0;
  }
  const bool udf = static_cast<bool>(opt_.udf);
  const WaitPlace place{rt_.errors.currentProc(), rt_.errors.currentLine(), opt_.var};
  for (;;) {
    // The idle call waits until the typed-ahead keys are used up, so the user function is not
    // called between them.
    if (udf && !keys_.pending()) {
      if (int r = answer(call(AcIdle)); r >= 0) return r;
    }
    int k = keys_.wait(-1, place);
    int mode = -1;  // the user function's mode this key calls for, if any
    switch (k) {
      case key::Up: {
        int p = nextSelectable(cur_, -1);
        if (p < 0) mode = AcTopPassed;
        else moveTo(p);
        break;
      }
      case key::Down: {
        int p = nextSelectable(cur_, +1);
        if (p < 0) mode = AcBottomPassed;
        else moveTo(p);
        break;
      }
      case key::PgUp:
        // Without a selectable entry above, the key counts as passing the top. In the topmost
        // window it goes to the first selectable entry; otherwise it jumps a window's height,
        // looking onward in the same direction before turning back.
        if (nextSelectable(cur_, -1) < 0) mode = AcTopPassed;
        else if (first_ == 0) moveTo(firstSelectable());
        else moveTo(settle(cur_ - height_, -1), true);
        break;
      case key::PgDn:
        if (nextSelectable(cur_, +1) < 0) mode = AcBottomPassed;
        else if (first_ + height_ >= n_) moveTo(lastSelectable());
        else moveTo(settle(cur_ + height_, +1), true);
        break;
      case key::Home:
      case key::CtrlPgUp: moveTo(firstSelectable()); break;
      case key::End:
      case key::CtrlPgDn: moveTo(lastSelectable()); break;
      case key::CtrlHome: moveTo(settle(first_, +1)); break;
      case key::CtrlEnd: moveTo(settle(std::min(first_ + height_ - 1, n_ - 1), -1)); break;
      default:
        if (udf) {
          mode = AcKeyException;
        } else if (k == key::Enter) {
          return cur_ + 1;
        } else if (k == key::Esc || k == key::Left || k == key::Right) {
          return 0;
        } else if (int t = letterTarget(k); t >= 0) {
          moveTo(t);
        }
        break;
    }
    // Without a user function the mode is dropped, so Up on the first selectable entry does
    // nothing.
    if (udf && mode >= 0) {
      if (int r = answer(call(mode)); r >= 0) return r;
    }
  }
}

}  // namespace

int achoice(Runtime& rt, int top, int left, int bottom, int right,
            const std::vector<std::string>& items, const AchoiceOptions& options) {
  // A rectangle wholly off the screen ends up with no height or width, which run() answers with 0.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, Screen::Rows - 1);
  right = std::min(right, Screen::Cols - 1);
  Choice c(rt, top, left, bottom, right, items, options);
  return c.run();
}

}  // namespace xbase
