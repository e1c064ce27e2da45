/*
 * Runs the pop-up dialogs: pick lists, menus, a yes/no question, messages, a wait notice and the
 * printer checks. Each drawing function keeps the string that makeBox or shadowBox returns and
 * hands it to unBox or boxRest, which ends the dialog. plsWait spreads this over two calls and
 * keeps the string in a public variable in between. pReady draws nothing itself but loops through
 * menuV and prnPort until the printer question is settled.
 */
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
#include "xbase/input/achoice.h"
#include "xbase/input/menuto.h"
#include "xbase/output/output.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

using namespace dialog;

int boxChoice(Runtime& rt, const std::string& title, const std::vector<std::string>& list,
              const std::vector<std::string>& colours, std::optional<int> top,
              std::optional<int> left) {
  // Returns before the state is saved or anything is drawn, so an empty list leaves the screen
  // alone.
  if (list.empty()) return 0;
  const ScreenState state = saveState(rt);
  const int entries = static_cast<int>(list.size());
  // The box is w + 6 columns wide from column lc. A title or an entry too
  // long for the screen (a long file name) would push the frame and the
  // help line off it: the box keeps to the screen instead, the pick list
  // cuts the entries at its edge and the title is cut to the box (CENTER).
  int w = std::max({static_cast<int>(title.size()), longest(list), 28});
  // With a given left column only the space to its right counts, and the width never falls below
  // 1.
  w = std::min(w, left ? std::max(kCols - 6 - *left, 1) : kCols - 6);
  // Five entries start at row (19 - 5) / 2 = 7 and end at row 17, which leaves rows 10 to 14 for
  // the list, one for each entry. Long lists start at row 1.
  const int tr = top ? *top : std::max(floorDiv(19 - entries, 2), 1);
  // A width of 28 gives column 26 - 3 = 23 and a right edge at 56, so the box is 34 columns wide,
  // centred on 80.
  const int lc = left ? *left : floorDiv(80 - w, 2) - 3;
  const int bottom = std::min(tr + 5 + entries, 22);
  const int right = lc + w + 5;
  setColour(rt, pick(colours, 1, "N/W"));
  const std::string saved = shadowBox(rt, tr, lc, bottom, right, 1, 7);
  say(rt, tr + 2, lc, separator(right - lc - 1));
  say(rt, bottom - 2, lc, separator(right - lc - 1));
  // A box from row 1 to row 22 has list rows 4 to 19, which is 16 entries. A longer list has to
  // scroll, so arrows and a shaded bar are drawn on the right edge.
  if (entries > 16) {
    say(rt, tr + 3, right, "\x18");
    for (int r = tr + 4; r <= bottom - 4; ++r) say(rt, r, right, "\xB0");
    say(rt, bottom - 3, right, "\x19");
  }
  setColour(rt, pick(colours, 2, "B/W"));
  say(rt, tr + 1, lc + 1, center(Value::chr(title), w + 4));
  setColour(rt, pick(colours, 3, "N/W"));
  say(rt, bottom - 1, lc + 1, addSpace("  \x18\x19  Enter=Select  Esc=Cancel", w + 2));
  // The part before the comma colours the plain entries, the part after it the highlighted one.
  setColour(rt, pick(colours, 4, "N/W") + "," + pick(colours, 5, "W+/N"));
  const int chosen = xbase::achoice(rt, tr + 3, lc + 3, bottom - 3, right - 3, list);
  // Undone in reverse order: the box was drawn after the state was saved, so it goes first.
  boxRest(rt, saved);
  restoreState(rt, state);
  return chosen;
}

bool messYn(Runtime& rt, const std::string& message,
            const std::optional<std::pair<std::string, std::string>>& prompts,
            std::optional<int> topArg, std::optional<int> leftArg) {
  setCursorOn(rt, false);
  const std::string p1 = prompts ? prompts->first : "YES";
  const std::string p2 = prompts ? prompts->second : "NO";
  const int top = topArg.value_or(10);
  const int left =
      leftArg.value_or(static_cast<int>(std::floor(35 - static_cast<double>(message.size()) / 2)));
  // Width of the prompt row with two blanks before, between and after the prompts: 2 + 3 + 2 + 2 +
  // 2 = 11 for YES and NO.
  const int p = 2 + static_cast<int>(p1.size()) + 2 + static_cast<int>(p2.size()) + 2;
  const int n = 2 + static_cast<int>(message.size()) + 2;
  const int w = std::max(p, n);
  const int bottom = top + 3, right = left + w;
  // p - 4 is the width of both prompts with the gap between them. A message of 12 characters gives
  // left = 29 and w = 16, so YES starts at 29 + (16 - 7) / 2 = 33 and NO at 38.
  const int col1 = left + floorDiv(w - (p - 4), 2);
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"));
  say(rt, top + 1, left + 1, message);
  xbase::Menu menu;
  menu.prompt(rt, top + 2, col1, p1);
  menu.prompt(rt, top + 2, col1 + static_cast<int>(p1.size()) + 2, p2);
  const int choice = menu.menuTo(rt, 1);
  unBox(rt, box);
  setCursorOn(rt, true);
  // Any result other than the first prompt, such as leaving the menu without a choice, counts as
  // no.
  return choice == 1;
}

void msg(Runtime& rt, const std::vector<Value>& lines, double seconds) {
  setCursorOn(rt, false);
  std::vector<std::string> texts;
  for (const Value& v : lines) texts.push_back(valueText(v, rt.sets));
  // At most nine lines are shown, or eight when the message is timed; the rest are dropped.
  if (texts.size() > (seconds > 0 ? 8u : 9u)) texts.resize(seconds > 0 ? 8 : 9);
  int longestChar = 0;
  for (size_t i = 0; i < texts.size() && i < lines.size(); ++i)
    if (lines[i].isChar()) longestChar = std::max(longestChar, static_cast<int>(texts[i].size()));
  const int n = static_cast<int>(texts.size());
  // Only character values set the width. The minimum of 16 leaves room for the 14 characters of
  // the key prompt.
  const int w = std::max(longestChar + 1, 16);
  const int top = 8;
  // The untimed box is two rows taller for a blank row and the key prompt. Three lines fill rows 9
  // to 11, the prompt goes on row 13 and the frame ends on row 14.
  const int bottom = seconds > 0 ? top + n + 1 : top + n + 3;
  const int left = static_cast<int>(std::floor((79 - w) / 2.0 - 1));
  const int right = left + w + 2;
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"));
  for (int k = 1; k <= n; ++k) say(rt, 8 + k, left + 2, texts[static_cast<size_t>(k - 1)]);
  if (seconds > 0) {
    waitKey(rt, seconds);
  } else {
    say(rt, bottom - 1, left + 2, "Press a key...");
    waitKey(rt, 0);
  }
  unBox(rt, box);
  setCursorOn(rt, true);
}

// Opens the notice when on is true and closes it when on is false. PL_WAIT holds one saved box, so
// a notice has to be closed before the next one is opened.
void plsWait(Runtime& rt, bool on, const std::string& message,
             const std::optional<std::vector<int>>& corners) {
  // Runs on both kinds of call, so the four corner variables exist as numbers before anything else
  // happens.
  for (const char* name : {"PLS_TOP", "PLS_LEFT", "PLS_BOT", "PLS_RIGHT"})
    if (!rt.vars || !memVar(rt, name).isNum()) setPublicVar(rt, name, Value::num(0));
  if (on) {
    setCursorOn(rt, false);
    // 76 characters are the most that fit: they give left = 0 and right = 78.
    const std::string text = message.substr(0, std::min<size_t>(message.size(), 76));
    int top = 10, bottom = 12;
    int left = static_cast<int>(std::floor((79 - static_cast<double>(text.size())) / 2 - 1));
    int right = left + static_cast<int>(text.size()) + 2;
    if (corners && corners->size() >= 4) {
      top = (*corners)[0];
      left = (*corners)[1];
      bottom = (*corners)[2];
      right = (*corners)[3];
    }
    // The notice stays up while the caller goes on working, so the caller's colour is put back as
    // soon as the box is drawn.
    const std::string before = colour(rt);
    const std::string box =
        makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"));
    setPublicVar(rt, "PL_WAIT", Value::chr(box));
    setPublicVar(rt, "PLS_TOP", Value::num(top));
    setPublicVar(rt, "PLS_LEFT", Value::num(left));
    setPublicVar(rt, "PLS_BOT", Value::num(bottom));
    setPublicVar(rt, "PLS_RIGHT", Value::num(right));
    say(rt, top + 1, left + 1, text);
    setColour(rt, before);
    return;
  }
  // Closing without an open box leaves the screen alone.
  const Value box = memVar(rt, "PL_WAIT");
  if (box.isChar()) unBox(rt, box.str());
  for (const char* name : {"PL_WAIT", "PLS_TOP", "PLS_LEFT", "PLS_BOT", "PLS_RIGHT"})
    releaseVar(rt, name);
}

int menuV(Runtime& rt, const std::string& title, const std::vector<std::string>& optionsIn) {
  // A menu with fewer than two options offers no choice, so 0 is returned and nothing is drawn.
  if (optionsIn.size() < 2) return 0;
  // Options past the fifteenth are dropped. Fifteen fill rows 6 to 20 and put the frame's last row
  // at 21.
  std::vector<std::string> options(optionsIn.begin(),
                                   optionsIn.begin() + std::min<size_t>(optionsIn.size(), 15));
  setCursorOn(rt, false);
  const int n = static_cast<int>(options.size());
  const int w = std::max(static_cast<int>(title.size()), longest(options));
  const int top = 5, bottom = 6 + n;
  const int left = static_cast<int>(std::floor((79 - w) / 2.0 - 1));
  const int right = left + w + 2;
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N"));
  // Written over the top row of the frame, so the title takes no row from the options.
  say(rt, top, left + 1, title);
  xbase::Menu menu;
  for (int k = 1; k <= n; ++k)
    menu.prompt(rt, 5 + k, left + 2, options[static_cast<size_t>(k - 1)]);
  const int choice = menu.menuTo(rt, 1);
  unBox(rt, box);
  setCursorOn(rt, true);
  return choice;
}

int mChoice(Runtime& rt, const Value& arrayIn, int top, int left, int bottomIn, int right,
            std::optional<std::string> title, bool alphaReturn) {
  setCursorOn(rt, false);
  // A character value is the name of a memory variable that holds the array.
  Value array = arrayIn.isChar() ? memVar(rt, trimBoth(arrayIn.str())) : arrayIn;
  const int entries = aLeng(array);
  if (entries == 0) return 0;
  std::vector<std::string> items;
  for (const Value& v : *array.arr()) {
    if (v.isNil()) continue;
    items.push_back(valueText(v, rt.sets));
  }
  // Upper-case first characters of the entries. The key handler below looks a typed letter up here
  // to tell whether some entry starts with it.
  std::string letters;
  for (const std::string& s : items)
    if (!s.empty()) letters += static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  // The title lies on the top frame row and must leave both corners free.
  if (title && static_cast<int>(title->size()) > right - left - 1)
    title = title->substr(0, static_cast<size_t>(std::max(right - left - 1, 0)));
  // Shrinks the box to a short list: with top = 5 and three entries the frame ends at row 9 at the
  // latest.
  const int bottom = std::min(bottomIn, top + entries + 1);
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N"));
  if (title) say(rt, top, left + 1, *title);
  xbase::AchoiceOptions o;
  // S_MC_UDF_: Enter chooses, Esc cancels, a first letter jumps to the next
  // entry with it, and passing either end of the list wraps around.
  o.udf = [&](int mode, int, int) -> int {
    if (mode == xbase::AcTopPassed) {
      // Going on alone would leave the bar at the top; the stuffed key sends it to the last entry.
      // Passing the bottom works the same way in reverse.
      stuffKey(rt, key::CtrlPgDn);
      return xbase::AcContinue;
    }
    if (mode == xbase::AcBottomPassed) {
      stuffKey(rt, key::CtrlPgUp);
      return xbase::AcContinue;
    }
    if (mode != xbase::AcKeyException) return xbase::AcContinue;
    const int k = lastKey(rt);
    if (k == key::Enter) return xbase::AcSelect;
    if (k == key::Esc) return xbase::AcAbort;
    // The range test keeps function and extended key codes away from toupper and the cast to char.
    if (k >= 2 && k <= 127 &&
        letters.find(static_cast<char>(std::toupper(k))) != std::string::npos) {
      // The letter moves the bar in both cases. With alphaReturn the stuffed Enter then selects
      // that entry, so one key picks and returns; without it the list stays open.
      stuffKey(rt, alphaReturn ? key::Enter : key::Right);
      return xbase::AcNextLetter;
    }
    return xbase::AcContinue;
  };
  const int chosen = xbase::achoice(rt, top + 1, left + 1, bottom - 1, right - 1, items, o);
  unBox(rt, box);
  setCursorOn(rt, true);
  return chosen;
}

std::string prnPort(Runtime& rt, std::vector<std::string> devices) {
  if (devices.empty()) devices = {"LPT1", "LPT2", "COM1"};
  // The box grows by one row for each device, and nine is the limit.
  if (devices.size() > 9) devices.resize(9);
  const int n = static_cast<int>(devices.size());
  const std::string box =
      makeBox(rt, 8, 30, 8 + n + 1, 46, schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N"));
  say(rt, 8, 32, "[Printer Port]");
  xbase::Menu menu;
  for (int k = 0; k < n; ++k) menu.prompt(rt, 9 + k, 34, devices[static_cast<size_t>(k)]);
  const int choice = menu.menuTo(rt, 1);
  // Result when no device is chosen. Whatever port ends up here is both stored in _TOOLPRN and
  // returned.
  std::string port = "LPT1";
  if (choice > 0) {
    port = devices[static_cast<size_t>(choice - 1)];
    if (rt.out) rt.out->setPrinter(port);
  } else if (rt.out) {
    rt.out->setPrinter("");
  }
  setPublicVar(rt, "_TOOLPRN", Value::chr(port));
  unBox(rt, box);
  return port;
}

bool pReady(Runtime& rt, std::string port) {
  // The comparisons below are with upper-case names, so "lpt1" has to become "LPT1" first.
  for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (;;) {
    // Serial ports are not tested and count as ready.
    if (port.find("COM") != std::string::npos) return true;
    int n = -1;
    if (port == "LPT1") n = 0;
    else if (port == "LPT2") n = 1;
    else if (port == "LPT3") n = 2;
    // A printer that is a file (SET PRINTER TO a file name) is always ready.
    if (n < 0) return rt.out && rt.out->printerIsFile();
    // Repeats for one port. Choice 1 tests it again, 3 reports it ready without a test, and 4
    // leaves this loop for a new port, which the outer loop then tests. Abort or no choice returns
    // false.
    for (;;) {
      if (isPrn(rt, n)) return true;
      const int c = menuV(rt, "Printer (" + port + ") apparently not ready",
                          {"Try again", "Abort", "Ignore", "Change Printer Port"});
      if (c == 1) continue;
      if (c == 3) return true;
      if (c == 4) break;
      return false;
    }
    port = prnPort(rt);
    if (port.rfind("COM", 0) == 0) return true;
  }
}

}  // namespace tl
