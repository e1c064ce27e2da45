#include "ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/colour.h"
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

namespace {

constexpr char kTeeLeft = '\xC3';   // ├
constexpr char kTeeRight = '\xB4';  // ┤
constexpr char kLine = '\xC4';      // ─

std::string separator(int inner) {
  return std::string(1, kTeeLeft) + std::string(static_cast<size_t>(std::max(inner, 0)), kLine) +
         kTeeRight;
}

int floorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// The colour of the tools' boxes from the scheme, with its default.
std::string schemeColour(Runtime& rt, const char* name, const char* fallback) {
  ensureColourScheme(rt);
  Value v = memVar(rt, name);
  return v.isChar() && !v.str().empty() ? v.str() : fallback;
}

std::string pick(const std::vector<std::string>& colours, size_t k, const char* fallback) {
  return k <= colours.size() && !colours[k - 1].empty() ? colours[k - 1] : fallback;
}

int longest(const std::vector<std::string>& v) {
  size_t n = 0;
  for (const auto& s : v) n = std::max(n, s.size());
  return static_cast<int>(n);
}

}  // namespace

MessageBoxGeometry messageBoxGeometry(const MessageText& msg, const MessageBoxOptions& opt,
                                      bool titleWidens) {
  MessageBoxGeometry g;
  std::vector<std::string> prompts = opt.buttons.empty() ? std::vector<std::string>{"OK"}
                                                         : opt.buttons;
  std::vector<int> slotStart;
  for (const std::string& p : prompts) {
    slotStart.push_back(static_cast<int>(g.buttonRow.size()));
    g.buttonRow += " < " + std::string(p.size(), ' ') + " > ";
    g.buttonTexts.push_back(" " + p + " ");
  }
  const bool hasTitle = !opt.title.empty();
  const int lines = static_cast<int>(msg.lines.size());
  const int t = longest(msg.lines);
  int m = std::max(t, static_cast<int>(g.buttonRow.size()) - 2);
  if (titleWidens) m = std::max(m, static_cast<int>(opt.title.size()));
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
    say(rt, g.textRow + static_cast<int>(k), g.textCol, msg.lines[k]);
  if (!opt.title.empty()) {
    setColour(rt, pick(c, 6, "B/W"));
    say(rt, g.top + 1, ctrPos(opt.title, g.left, g.right), opt.title);
    setColour(rt, boxColour);
  }
  say(rt, g.bottom - 1, g.buttonCol, g.buttonRow);
  int choice = 1;
  const int result = menuH(rt, choice, g.bottom - 1, g.buttonCols, g.buttonTexts,
                           {pick(c, 1, "N/W"), pick(c, 2, "W+/W"), pick(c, 3, "W/N"),
                            pick(c, 4, "W+/N")},
                           {}, {}, opt.timeout);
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

int boxChoice(Runtime& rt, const std::string& title, const std::vector<std::string>& list,
              const std::vector<std::string>& colours, std::optional<int> top,
              std::optional<int> left) {
  if (list.empty()) return 0;
  const ScreenState state = saveState(rt);
  const int entries = static_cast<int>(list.size());
  const int w = std::max({static_cast<int>(title.size()), longest(list), 28});
  const int tr = top ? *top : std::max(floorDiv(19 - entries, 2), 1);
  const int lc = left ? *left : floorDiv(80 - w, 2) - 3;
  const int bottom = std::min(tr + 5 + entries, 22);
  const int right = lc + w + 5;
  setColour(rt, pick(colours, 1, "N/W"));
  const std::string saved = shadowBox(rt, tr, lc, bottom, right, 1, 7);
  say(rt, tr + 2, lc, separator(right - lc - 1));
  say(rt, bottom - 2, lc, separator(right - lc - 1));
  if (entries > 16) {
    say(rt, tr + 3, right, "\x18");
    for (int r = tr + 4; r <= bottom - 4; ++r) say(rt, r, right, "\xB0");
    say(rt, bottom - 3, right, "\x19");
  }
  setColour(rt, pick(colours, 2, "B/W"));
  say(rt, tr + 1, lc + 1, center(Value::chr(title), w + 4));
  setColour(rt, pick(colours, 3, "N/W"));
  say(rt, bottom - 1, lc + 1, addSpace("  \x18\x19  Enter=Select  Esc=Cancel", w + 2));
  setColour(rt, pick(colours, 4, "N/W") + "," + pick(colours, 5, "W+/N"));
  const int chosen = xbase::achoice(rt, tr + 3, lc + 3, bottom - 3, right - 3, list);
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
  const int p = 2 + static_cast<int>(p1.size()) + 2 + static_cast<int>(p2.size()) + 2;
  const int n = 2 + static_cast<int>(message.size()) + 2;
  const int w = std::max(p, n);
  const int bottom = top + 3, right = left + w;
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
  return choice == 1;
}

void msg(Runtime& rt, const std::vector<Value>& lines, double seconds) {
  setCursorOn(rt, false);
  std::vector<std::string> texts;
  for (const Value& v : lines) texts.push_back(valueText(v, rt.sets.dateFormat));
  if (texts.size() > (seconds > 0 ? 8u : 9u)) texts.resize(seconds > 0 ? 8 : 9);
  int longestChar = 0;
  for (size_t i = 0; i < texts.size() && i < lines.size(); ++i)
    if (lines[i].isChar()) longestChar = std::max(longestChar, static_cast<int>(texts[i].size()));
  const int n = static_cast<int>(texts.size());
  const int w = std::max(longestChar + 1, 16);
  const int top = 8;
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

void plsWait(Runtime& rt, bool on, const std::string& message,
             const std::optional<std::vector<int>>& corners) {
  for (const char* name : {"PLS_TOP", "PLS_LEFT", "PLS_BOT", "PLS_RIGHT"})
    if (!rt.vars || !memVar(rt, name).isNum()) setPublicVar(rt, name, Value::num(0));
  if (on) {
    setCursorOn(rt, false);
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
  if (optionsIn.size() < 2) return 0;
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
  say(rt, top, left + 1, title);
  xbase::Menu menu;
  for (int k = 1; k <= n; ++k) menu.prompt(rt, 5 + k, left + 2, options[static_cast<size_t>(k - 1)]);
  const int choice = menu.menuTo(rt, 1);
  unBox(rt, box);
  setCursorOn(rt, true);
  return choice;
}

int mChoice(Runtime& rt, const Value& arrayIn, int top, int left, int bottomIn, int right,
            std::optional<std::string> title, bool alphaReturn) {
  setCursorOn(rt, false);
  Value array = arrayIn.isChar() ? memVar(rt, trimBoth(arrayIn.str())) : arrayIn;
  const int entries = aLeng(array);
  if (entries == 0) return 0;
  std::vector<std::string> items;
  for (const Value& v : *array.arr()) {
    if (v.isNil()) continue;
    items.push_back(valueText(v, rt.sets.dateFormat));
  }
  std::string letters;
  for (const std::string& s : items)
    if (!s.empty()) letters += static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (title && static_cast<int>(title->size()) > right - left - 1)
    title = title->substr(0, static_cast<size_t>(std::max(right - left - 1, 0)));
  const int bottom = std::min(bottomIn, top + entries + 1);
  const std::string box =
      makeBox(rt, top, left, bottom, right, schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N"));
  if (title) say(rt, top, left + 1, *title);
  xbase::AchoiceOptions o;
  // S_MC_UDF_: Enter chooses, Esc cancels, a first letter jumps to the next
  // entry with it, and passing either end of the list wraps around.
  o.udf = [&](int mode, int, int) -> int {
    if (mode == xbase::AcTopPassed) {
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
    if (k >= 2 && k <= 127 &&
        letters.find(static_cast<char>(std::toupper(k))) != std::string::npos) {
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
  if (devices.size() > 9) devices.resize(9);
  const int n = static_cast<int>(devices.size());
  const std::string box =
      makeBox(rt, 8, 30, 8 + n + 1, 46, schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N"));
  say(rt, 8, 32, "[Printer Port]");
  xbase::Menu menu;
  for (int k = 0; k < n; ++k) menu.prompt(rt, 9 + k, 34, devices[static_cast<size_t>(k)]);
  const int choice = menu.menuTo(rt, 1);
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
  for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (;;) {
    if (port.find("COM") != std::string::npos) return true;
    int n = -1;
    if (port == "LPT1") n = 0;
    else if (port == "LPT2") n = 1;
    else if (port == "LPT3") n = 2;
    if (n < 0) return false;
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
