// The dialogs that read input: BOXGET, POPREAD and ONE_READ.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/text.h"
#include "xbase/input/read.h"
#include "xbase/lib/picture.h"
#include "xbase/memvar.h"

namespace tl {

using xbase::Value;
using namespace dialog;

InputBoxGeometry inputBoxGeometry(Runtime& rt, const std::string& title, const std::string& say,
                                  const Value& value, const InputBoxOptions& opt) {
  const int g = static_cast<int>(xbase::transform(value, opt.picture, rt.sets).size());
  // Wide enough for the prompt, a blank and the value, for the title, and never under 21. A
  // 10-column prompt, 8-column value and 5-column title need 19, so w is 21, left is floorDiv(59,
  // 2) - 3 = 26 and right is 52.
  const int w =
      std::max({static_cast<int>(say.size()) + g + 1, static_cast<int>(title.size()), 21});
  InputBoxGeometry geo;
  geo.width = w;
  geo.top = opt.row.value_or(7);
  geo.left = opt.col.value_or(floorDiv(80 - w, 2) - 3);
  geo.bottom = geo.top + 8;
  geo.right = geo.left + w + 5;
  return geo;
}

Value boxGet(Runtime& rt, const std::string& title, const std::string& prompt, const Value& value,
             const InputBoxOptions& opt) {
  const ScreenState state = saveState(rt);
  const InputBoxGeometry g = inputBoxGeometry(rt, title, prompt, value, opt);
  const auto& c = opt.colours;
  setColour(rt, pick(c, 1, "N/W"));
  const std::string saved = shadowBox(rt, g.top, g.left, g.bottom, g.right, 1, 7);
  say(rt, g.top + 2, g.left, separator(g.right - g.left - 1));
  say(rt, g.top + 6, g.left, separator(g.right - g.left - 1));
  setColour(rt, pick(c, 2, "B/W"));
  say(rt, g.top + 1, g.left + 1, center(Value::chr(title), g.width + 4));
  setColour(rt, pick(c, 3, "N/W"));
  say(rt, g.top + 7, g.left + 1, addSpace("  Enter=Done Esc=Cancel", g.width + 2));
  const std::string normal = pick(c, 4, "N/W"), editing = pick(c, 5, "W+/N");
  setColour(rt, normal + "," + editing + ",,," + normal);
  say(rt, g.top + 4, g.left + 3, prompt);
  // The value is edited as the private X_GET of this dialog, so that the
  // validity condition can name it.
  Value edited = value;
  // Declared outside the if so that the private X_GET lasts through the read and until its value
  // is copied back.
  std::optional<xbase::PrivateScope> scope;
  if (rt.vars) {
    scope.emplace(*rt.vars);
    rt.vars->declarePrivate("X_GET") = value;
  }
  xbase::GetList gets;
  xbase::GetInput in;
  in.row = g.top + 4;
  in.col = g.left + 3 + static_cast<int>(prompt.size()) + 1;
  in.name = "X_GET";
  // Without memory variables the input edits the local copy directly; otherwise the result is
  // fetched from X_GET after the read.
  in.bind = rt.vars ? xbase::GetBinding::memvar(*rt.vars, "X_GET") : xbase::GetBinding::ref(edited);
  in.picture = opt.picture;
  in.validText = opt.valid.empty() ? ".T." : opt.valid;
  gets.add(rt, std::move(in));
  setCursorOn(rt, true);
  gets.read(rt);
  if (rt.vars)
    if (const Value* v = rt.vars->find("X_GET")) edited = *v;
  boxRest(rt, saved);
  restoreState(rt, state);
  return edited;
}

void popRead(Runtime& rt, bool below, const std::vector<FormInput>& all, std::optional<int> topArg,
             std::optional<int> leftArg) {
  std::vector<FormInput> inputs(all.begin(), all.begin() + std::min<size_t>(all.size(), 5));
  const std::string before = colour(rt);
  const int n = static_cast<int>(inputs.size());
  int w = 4;
  for (const FormInput& f : inputs) {
    const int p = static_cast<int>(f.prompt.size());
    // An input without a value adds only its prompt's width and is skipped when drawing, yet still
    // counts in n, so the box keeps rows for it.
    const int v = f.value ? static_cast<int>(var2CharOf(rt, *f.value).size()) : 0;
    w = std::max(w, below ? std::max(p, v) + 2 : p + v + 4);
  }
  w = std::min(w, 75);
  // Three inputs beside their prompts give top floorDiv(21, 2) - 1 = 9 and bottom 13; below their
  // prompts they need two rows each, so top is 8 and bottom 15.
  const int top = topArg.value_or(below ? floorDiv(24 - 2 * n, 2) - 1 : floorDiv(24 - n, 2) - 1);
  const int left = leftArg.value_or(floorDiv(79 - w, 2) + 1);
  const int right = left + w + 1;
  const int bottom = below ? top + 2 * n + 1 : top + n + 1;
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"));
  setCursorOn(rt, true);
  xbase::GetList gets;
  // Starts on the frame row; the increment before each use puts the first prompt just inside the
  // box.
  int row = top;
  for (const FormInput& f : inputs) {
    if (!f.value) continue;
    say(rt, ++row, left + 2, f.prompt);
    xbase::GetInput in;
    if (below) {
      in.row = ++row;
      in.col = left + 2;
    } else {
      in.row = row;
      in.col = left + 2 + static_cast<int>(f.prompt.size()) + 1;
    }
    // Binds the caller's own Value, so edits land there without a copy back and the pointer must
    // stay valid through the read.
    in.bind = xbase::GetBinding::ref(*f.value);
    in.picture = f.picture;
    gets.add(rt, std::move(in));
  }
  gets.read(rt);
  setCursorOn(rt, false);
  setColour(rt, before);
  unBox(rt, box);
}

void oneRead(Runtime& rt, const std::vector<NamedInput>& all) {
  // Returns before drawing, because the inputs here are bound only to memory variables.
  if (all.empty() || !rt.vars) return;
  std::vector<NamedInput> inputs(all.begin(), all.begin() + std::min<size_t>(all.size(), 4));
  const int n = static_cast<int>(inputs.size());
  // Two rows per input plus spare: four inputs give d = 10, top floorDiv(14, 2) + 1 = 8 and bottom
  // 18.
  const int d = std::min(2 * n + 2, 20);
  int w = 4;
  for (const NamedInput& f : inputs) {
    w = std::max(w, static_cast<int>(f.prompt.size()) + 2);
    const Value* v = rt.vars->find(f.varName);
    // A variable that is not found leaves the width to the prompts.
    if (v) w = std::max(w, static_cast<int>(var2CharOf(rt, *v).size()) + 2);
  }
  w = std::min(w, 75);
  const int top = floorDiv(24 - d, 2) + 1;
  const int bottom = top + d;
  const int left = floorDiv(79 - w, 2) + 1;
  const int right = left + w + 1;
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"));
  setCursorOn(rt, true);
  xbase::GetList gets;
  int row = top;
  for (const NamedInput& f : inputs) {
    say(rt, ++row, left + 2, f.prompt);
    xbase::GetInput in;
    in.row = ++row;
    in.col = left + 2;
    in.name = xbase::MemVars::normalize(trimBoth(f.varName));
    // Trimmed so that blanks around a name given as text do not become part of it; edits go
    // straight to the variable.
    in.bind = xbase::GetBinding::memvar(*rt.vars, trimBoth(f.varName));
    in.picture = f.picture;
    gets.add(rt, std::move(in));
  }
  gets.read(rt);
  setCursorOn(rt, false);
  unBox(rt, box);
}

}  // namespace tl
