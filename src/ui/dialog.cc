#include "ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/colour.h"
#include "ui/dialog_util.h"
#include "ui/menu.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

using namespace dialog;

MessageBoxGeometry messageBoxGeometry(const MessageText& msg, const MessageBoxOptions& opt,
                                      bool titleWidens) {
  MessageBoxGeometry g;
  std::vector<std::string> prompts =
      opt.buttons.empty() ? std::vector<std::string>{"OK"} : opt.buttons;
  std::vector<int> slotStart;
  for (const std::string& p : prompts) {
    slotStart.push_back(static_cast<int>(g.buttonRow.size()));
    g.buttonRow += " < " + std::string(p.size(), ' ') + " > ";
    g.buttonTexts.push_back(" " + p + " ");
  }
  const bool hasTitle = !opt.title.empty();
  const int lines = static_cast<int>(msg.lines.size());
  int t = longest(msg.lines);
  int m = std::max(t, static_cast<int>(g.buttonRow.size()) - 2);
  if (titleWidens) m = std::max(m, static_cast<int>(opt.title.size()));
  // The box is m + 6 columns wide from column col - 3. A text too long for
  // the screen (a long file name in a message) would push the frame and the
  // start of the text off it: the box keeps to the screen instead, and the
  // lines are cut at their end, so that their leading words stay in view.
  const int maxM = opt.col ? std::max(kCols - 3 - *opt.col, 1) : kCols - 6;
  m = std::min(m, maxM);
  t = std::min(t, m);
  g.textWidth = t;
  const int row = opt.row ? *opt.row : floorDiv((hasTitle ? 24 : 22) - lines, 2);
  int col, textCol;
  if (opt.col) {
    col = *opt.col;
    textCol = floorDiv(m - t, 2) + col;
  } else {
    col = floorDiv(80 - m, 2);
    textCol = floorDiv(80 - t, 2);
  }
  g.top = hasTitle ? row - 3 : row - 1;
  g.left = col - 3;
  g.bottom = row + lines + 2;
  g.right = col + m + 2;
  g.textRow = row;
  g.textCol = textCol;
  g.buttonCol = ctrPos(g.buttonRow, g.left, g.right);
  for (int s : slotStart) g.buttonCols.push_back(g.buttonCol + 2 + s);
  return g;
}

namespace {

int runMessageBox(Runtime& rt, const MessageText& msg, const MessageBoxOptions& opt,
                  bool titleWidens) {
  const ScreenState state = saveState(rt);
  setCursorOn(rt, false);
  const MessageBoxGeometry g = messageBoxGeometry(msg, opt, titleWidens);
  const std::vector<std::string>& c = opt.colours;
  const std::string boxColour = pick(c, 5, "N/W");
  setColour(rt, boxColour);
  const std::string saved = shadowBox(rt, g.top, g.left, g.bottom, g.right, 1, 7);
  const int inner = g.right - g.left - 1;
  if (!opt.title.empty()) say(rt, g.top + 2, g.left, separator(inner));
  say(rt, g.bottom - 2, g.left, separator(inner));
  for (size_t k = 0; k < msg.lines.size(); ++k)
    say(rt, g.textRow + static_cast<int>(k), g.textCol,
        msg.lines[k].substr(0, static_cast<size_t>(g.textWidth)));
  if (!opt.title.empty()) {
    // A title that the box was not widened for (MSGBOX) is cut to the
    // inside of the frame, so that nothing is written outside the saved
    // region and the screen comes back whole.
    const std::string title = opt.title.substr(0, static_cast<size_t>(std::max(inner, 0)));
    setColour(rt, pick(c, 6, "B/W"));
    say(rt, g.top + 1, ctrPos(title, g.left, g.right), title);
    setColour(rt, boxColour);
  }
  say(rt, g.bottom - 1, g.buttonCol, g.buttonRow);
  int choice = 1;
  const int result =
      menuH(rt, choice, g.bottom - 1, g.buttonCols, g.buttonTexts,
            {pick(c, 1, "N/W"), pick(c, 2, "W+/W"), pick(c, 3, "W/N"), pick(c, 4, "W+/N")}, {}, {},
            opt.timeout);
  setColour(rt, state.colour);
  boxRest(rt, saved);
  restoreState(rt, state);
  return result;
}

}  // namespace

int boxMsg(Runtime& rt, const MessageText& msg, const MessageBoxOptions& opt) {
  return runMessageBox(rt, msg, opt, true);
}

int msgBox(Runtime& rt, const MessageText& msg, const MessageBoxOptions& opt) {
  return runMessageBox(rt, msg, opt, false);
}

}  // namespace tl
