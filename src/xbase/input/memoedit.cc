/*
 * Runs a modal editing loop over a MemoText and paints the part of it that fits a screen region.
 * Each pass scrolls the window to the cursor, waits for a key, may let the caller's function
 * swallow or replace it, and then either ends or hands the key to the text model. The model owns
 * text, wrapping and cursor; the editor adds the window's scroll offsets. Insert mode lives in the
 * runtime's settings, so a change outlasts the call.
 */
#include "xbase/input/memoedit.h"

#include <algorithm>

#include "xbase/input/memotext.h"
#include "xbase/input/read.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

constexpr int kCtrlY = 25, kCtrlT = 20;

bool isEditKey(int k) {
  switch (k) {
    case key::Up:
    case key::Down:
    case key::Left:
    case key::Right:
    case key::Home:
    case key::End:
    case key::CtrlLeft:
    case key::CtrlRight:
    case key::PgUp:
    case key::PgDn:
    case key::CtrlHome:
    case key::CtrlPgUp:
    case key::CtrlPgDn:
    case key::Enter:
    case key::Backspace:
    case key::Del:
    case key::Tab: return true;
    default: return k >= 32 && k <= 255;
  }
}

// The keys a user function sees besides the ones the editor has no use for.
bool isConfigurable(int k) {
  return k == key::Esc || k == key::CtrlW || k == kCtrlY || k == kCtrlT || k == key::Ins;
}

class MemoEditor {
 public:
  // Height and width are at least 1 even when bottom or right lies before top or left. The options
  // are kept by reference and must outlive the editor.
  MemoEditor(Runtime& rt, std::string_view text, const MemoEditOptions& o)
      : rt_(rt),
        o_(o),
        scr_(*rt.screen),
        h_(std::max(1, o.bottom - o.top + 1)),
        w_(std::max(1, o.right - o.left + 1)),
        t_(text, o.lineWidth > 0 ? o.lineWidth : std::max(1, o.right - o.left + 1)) {}

  std::string run(bool* saved) {
    if (saved) *saved = false;
    Keyboard& keys = *rt_.keys;
    WaitPlace place{rt_.errors.currentProc(), rt_.errors.currentLine(), {}};
    if (o_.user) o_.user(memo::Init, t_.cursorLine() + 1, t_.cursorCol());
    for (;;) {
      view();
      if (o_.user && keys.nextKey() == 0) {
        o_.user(memo::Idle, t_.cursorLine() + 1, t_.cursorCol());
        view();
      }
      int k = keys.wait(-1, place);
      bool asData = false;
      if (o_.user && (isConfigurable(k) || !isEditKey(k))) {
        int r = o_.user(t_.modified() ? memo::KeyChanged : memo::KeyUnchanged, t_.cursorLine() + 1,
                        t_.cursorCol());
        if (r == memo::Ignore) continue;
        // A return of 1 to 31 takes the place of the key: 25 in answer to Esc deletes a line
        // instead of ending the editor.
        if (r == memo::Data) asData = true;
        else if (r >= 1 && r <= 31) k = r;
      }
      if (asData && k >= 32 && k <= 255) {
        if (o_.edit) t_.type(static_cast<char>(k), rt_.sets.readInsert);
        continue;
      }
      // Esc hands back the incoming text, so edits made in the model are dropped.
      if (k == key::Esc) return std::string(original());
      if (k == key::CtrlW) {
        if (saved) *saved = true;
        // Unchanged text goes out byte for byte through text(), even when soft breaks are asked
        // for.
        if (o_.softBreaks && t_.modified()) return t_.textWithSoftBreaks();
        return t_.text();
      }
      act(k);
    }
  }

  std::string_view original() const { return original_; }
  void setOriginal(std::string_view s) { original_ = s; }

 private:
  void act(int k) {
    const bool ins = rt_.sets.readInsert;
    switch (k) {
      case key::Up: t_.up(); return;
      case key::Down: t_.down(); return;
      case key::Left: t_.left(); return;
      case key::Right: t_.right(); return;
      case key::Home: t_.home(); return;
      case key::End: t_.end(); return;
      case key::CtrlLeft: t_.wordLeft(); return;
      case key::CtrlRight: t_.wordRight(); return;
      case key::CtrlHome:
      case key::CtrlPgUp: t_.textStart(); return;
      case key::CtrlPgDn: t_.textEnd(); return;
      case key::PgUp:
        t_.pageUp(h_);
        top_ = std::max(0, top_ - h_);
        return;
      case key::PgDn:
        t_.pageDown(h_);
        top_ = std::min(std::max(0, t_.lineCount() - h_), top_ + h_);
        return;
      case key::Ins:
        rt_.sets.readInsert = !rt_.sets.readInsert;
        if (scr_.cursorOn())
          scr_.setCursor(rt_.sets.readInsert ? CursorShape::Insert : CursorShape::Normal);
        return;
      default: break;
    }
    // Moves and Ins were handled above, so a view-only text can still be scrolled.
    if (!o_.edit) return;
    switch (k) {
      case key::Enter: t_.enter(ins); return;
      case key::Backspace: t_.backspace(); return;
      case key::Del: t_.del(); return;
      case kCtrlY: t_.deleteLine(); return;
      case kCtrlT: t_.deleteWordRight(); return;
      case key::Tab: {
        // Blanks up to the next tab stop: with size 4, column 6 takes 2 and column 8 takes 4. The
        // count is fixed before typing because each blank moves the cursor.
        int n = o_.tabSize > 0 ? o_.tabSize - t_.cursorCol() % o_.tabSize : 1;
        for (int i = 0; i < n; ++i) t_.type(' ', ins);
        return;
      }
      default:
        if (k >= 32 && k <= 255) t_.type(static_cast<char>(k), ins);
    }
  }

  // Keeps the cursor in the window and repaints the rows that changed.
  void view() {
    int line = t_.cursorLine(), col = t_.cursorCol();
    if (line < top_) top_ = line;
    if (line >= top_ + h_) top_ = line - h_ + 1;
    if (col < left_) left_ = col;
    if (col >= left_ + w_) left_ = col - w_ + 1;
    const unsigned char attr = scr_.standardAttr();
    std::string row;
    for (int r = 0; r < h_; ++r) {
      std::string_view l = t_.line(top_ + r);
      row.assign(w_, ' ');
      // substr throws for a start past the end, so a line shorter than the scroll offset is left
      // blank.
      if (static_cast<int>(l.size()) > left_) {
        auto part = l.substr(left_, w_);
        // A tab takes one cell, which keeps screen columns equal to byte offsets in the line.
        for (size_t i = 0; i < part.size(); ++i) row[i] = part[i] == '\t' ? ' ' : part[i];
      }
      paintCells(scr_, o_.top + r, o_.left, row, attr);
    }
    scr_.setPos(o_.top + line - top_, o_.left + col - left_);
  }

  Runtime& rt_;
  const MemoEditOptions& o_;
  Screen& scr_;
  int h_, w_;
  MemoText t_;
  // A view of the caller's text, not a copy. setOriginal() must come before run(), or Esc returns
  // an empty string.
  std::string_view original_;
  int top_ = 0, left_ = 0;
};

}  // namespace

std::string memoEdit(Runtime& rt, std::string_view text, const MemoEditOptions& o, bool* saved) {
  if (saved) *saved = false;
  if (!rt.screen || !rt.keys) return std::string(text);
  // Insert mode shows the larger cursor while the editor runs; the shape
  // the caller had comes back afterwards.
  struct Shape {
    Screen& s;
    CursorShape was;
    // The destructor also runs when the editor is left by an exception.
    ~Shape() { s.setCursor(was); }
  } shape{*rt.screen, rt.screen->cursor()};
  if (shape.was != CursorShape::None)
    rt.screen->setCursor(rt.sets.readInsert ? CursorShape::Insert : CursorShape::Normal);
  MemoEditor ed(rt, text, o);
  ed.setOriginal(text);
  return ed.run(saved);
}

}  // namespace xbase
