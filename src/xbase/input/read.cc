#include "xbase/input/read.h"

#include <optional>

#include "xbase/expr/evaluator.h"
#include "xbase/lib/picture.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

// The names of the inputs of the READs in progress, innermost last.
std::vector<std::string>& activeVars() {
  static std::vector<std::string> v;
  return v;
}

struct ActiveVar {
  explicit ActiveVar(const std::string& name) { activeVars().push_back(name); }
  ~ActiveVar() { activeVars().pop_back(); }
  void set(const std::string& name) { activeVars().back() = name; }
};

// Puts the cursor shape back however the READ ends.
struct CursorKeeper {
  Screen& s;
  CursorShape shape;
  explicit CursorKeeper(Screen& sc) : s(sc), shape(sc.cursor()) {}
  ~CursorKeeper() { s.setCursor(shape); }
};

std::string inactiveText(const Value& v, const GetInput& in, const Sets& sets) {
  Picture p = Picture::parse(in.picture);
  EditMask m = beginEdit(v, p, sets);
  std::string t = transform(v, p, sets);
  // The input takes as many columns as its edit buffer (or @S<n>).
  size_t w = m.buffer.size();
  if (p.fn().scroll > 0 && static_cast<size_t>(p.fn().scroll) < w) w = p.fn().scroll;
  if (t.size() < w) t.append(w - t.size(), ' ');
  if (t.size() > w) t.resize(w);
  return t;
}

enum class Move { Stay, Next, Prev, First, Exit, Escape };

}  // namespace

std::string readVar() { return activeVars().empty() ? std::string() : activeVars().back(); }

void paintCells(Screen& s, int row, int col, std::string_view text, unsigned char attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= Screen::Cols) break;
    Cell want{static_cast<std::uint8_t>(text[i]), attr};
    if (!(s.cell(row, c) == want)) s.putCell(row, c, want);
  }
}

GetInput& GetList::add(Runtime& rt, GetInput in) {
  gets_.push_back(std::move(in));
  show(rt, gets_.size() - 1);
  return gets_.back();
}

void GetList::show(Runtime& rt, size_t i) {
  if (!rt.screen || i >= gets_.size()) return;
  const GetInput& in = gets_[i];
  Value v = in.bind.get ? in.bind.get() : Value();
  paintCells(*rt.screen, in.row, in.col, inactiveText(v, in, rt.sets), rt.screen->unselectedAttr());
}

bool GetList::read(Runtime& rt) {
  exitKey_ = 0;
  if (gets_.empty() || !rt.screen || !rt.keys) {
    gets_.clear();
    return false;
  }
  Screen& scr = *rt.screen;
  Keyboard& keys = *rt.keys;
  CursorKeeper keepCursor(scr);
  ActiveVar active(gets_[0].name);
  auto applyShape = [&] {
    if (keepCursor.shape != CursorShape::None)
      scr.setCursor(rt.sets.readInsert ? CursorShape::Insert : CursorShape::Normal);
  };
  applyShape();

  for (size_t i = 0; i < gets_.size(); ++i) show(rt, i);

  bool updated = false;
  int n = static_cast<int>(gets_.size());
  int cur = 0;
  int dir = 1;   // the way WHEN-skipped inputs are passed over
  int from = 0;  // the input last edited
  for (;;) {
    // Skip the inputs whose WHEN condition is false: past the last one the
    // READ ends; before the first one the input last edited stays open.
    int tries = 0;
    while (tries <= n && gets_[cur].when && !gets_[cur].when()) {
      cur += dir;
      if (cur >= n) {
        gets_.clear();
        return updated;
      }
      if (cur < 0) {
        cur = from;
        dir = 1;
      }
      ++tries;
    }
    if (tries > n) break;
    from = cur;

    GetInput& in = gets_[cur];
    active.set(in.name);
    Picture pic = Picture::parse(in.picture);
    Value original = in.bind.get ? in.bind.get() : Value();
    GetEditor ed(original, pic, rt.sets);
    const unsigned char attr = scr.enhancedAttr();
    WaitPlace place{rt.errors.currentProc(), rt.errors.currentLine(), in.name};

    Move move = Move::Stay;
    bool assigned = false;  // the variable took an edited value (VALID then failed)
    while (move == Move::Stay) {
      int cc = 0;
      paintCells(scr, in.row, in.col, ed.visible(&cc), attr);
      scr.setPos(in.row, in.col + cc);
      int k = keys.wait(-1, place);
      switch (k) {
        case key::Enter:
          move = Move::Next;
          dir = 1;
          break;
        case key::Down:
        case key::Tab:
          move = Move::Next;
          dir = 1;
          break;
        case key::Up:
        case key::ShiftTab:
          move = Move::Prev;
          dir = -1;
          break;
        case key::CtrlHome:
          move = Move::First;
          dir = 1;
          break;
        case key::PgUp:
        case key::PgDn:
        case key::CtrlW: move = Move::Exit; break;
        case key::Esc: move = rt.sets.escape ? Move::Escape : Move::Stay; break;
        case key::Ins:
          rt.sets.readInsert = !rt.sets.readInsert;
          applyShape();
          break;
        case key::Left: ed.left(); break;
        case key::Right: ed.right(); break;
        case key::Home: ed.home(); break;
        case key::End: ed.end(); break;
        case key::Backspace: ed.backspace(); break;
        case key::Del: ed.del(); break;
        case 25: ed.clearToEnd(); break;  // Ctrl-Y
        case 20: ed.deleteWord(); break;  // Ctrl-T
        case 21: ed.undo(); break;        // Ctrl-U
        default:
          if (k >= 32 && k <= 255) {
            auto r = ed.type(static_cast<char>(k), rt.sets.readInsert);
            if (r == GetEditor::Typed::Filled && !rt.sets.confirm) {
              move = Move::Next;
              dir = 1;
            } else if (r == GetEditor::Typed::Refused && rt.sets.bell) {
              keys.tone(440, 1);
            }
          }
          break;
      }
      if (move == Move::Escape) break;
      if (move == Move::Stay) continue;

      // Leaving the input: a date must be a date, the value goes back, and
      // the VALID condition must hold.
      if (ed.badDate()) {
        if (rt.sets.bell) keys.tone(440, 1);
        if (rt.sets.scoreboard) paintCells(scr, 0, 60, "Invalid date", scr.standardAttr());
        move = Move::Stay;
        continue;
      }
      if (rt.sets.scoreboard) paintCells(scr, 0, 60, "            ", scr.standardAttr());
      if (ed.changed() && in.bind.set) {
        in.bind.set(ed.value());
        updated = true;
        assigned = true;
      }
      bool ok = true;
      if (!in.validText.empty() && rt.eval) ok = rt.eval->test(in.validText);
      if (ok && in.valid) ok = in.valid();
      if (!ok) {
        move = Move::Stay;
        // Show what the variable now holds (the condition may have changed it).
        ed = GetEditor(in.bind.get ? in.bind.get() : Value(), pic, rt.sets);
      }
    }

    if (move == Move::Escape) {
      if (assigned) in.bind.set(original);
      show(rt, cur);
      exitKey_ = key::Esc;
      break;
    }
    show(rt, cur);
    exitKey_ = keys.lastKey();
    bool last = cur == n - 1, first = cur == 0;
    if (move == Move::Exit) break;
    if (move == Move::First) {
      cur = 0;
      continue;
    }
    if (move == Move::Next) {
      if (!last) {
        ++cur;
        continue;
      }
      // Enter (or typing past the end) after the last input ends the READ;
      // Down does only with READEXIT on.
      int k = keys.lastKey();
      if (k == key::Down || k == key::Tab) {
        if (rt.sets.readExit) break;
        continue;
      }
      break;
    }
    if (move == Move::Prev) {
      if (!first) {
        --cur;
        continue;
      }
      if (rt.sets.readExit && keys.lastKey() == key::Up) break;
      continue;
    }
  }
  gets_.clear();
  return updated;
}

}  // namespace xbase
