#include "app/notices.h"

#include <algorithm>

#include "app/app_state.h"
#include "ui/dialog.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

namespace {

xbase::Screen& scr(xbase::Runtime& rt) { return *rt.screen; }

void cursor(xbase::Runtime& rt, bool on) {
  scr(rt).setCursor(on ? xbase::CursorShape::Normal : xbase::CursorShape::None);
}

AppState::Recorder* recorder(xbase::Runtime& rt) {
  return rt.app ? appState(rt).recorder : nullptr;
}

}  // namespace

int packit(xbase::Runtime& rt) {
  AppState& app = appState(rt);
  ++app.packitCalls;
  if (app.packitCalls >= 12) return 0;
  // Memory needs no consolidation here; report the blocks the reservation
  // would have held (it never fails, so it stops at 20 blocks).
  return 20;
}

void sayAt(xbase::Runtime& rt, int row, int col, const std::string& color,
           const std::string& text) {
  std::string old = scr(rt).setColor(color);
  scr(rt).say(row, col, text);
  scr(rt).setColor(old);
}

bool waitOn(xbase::Runtime& rt, const std::string& comment) {
  packit(rt);
  cursor(rt, false);
  std::string old = scr(rt).color();
  size_t colon = comment.find(':');
  std::string label = colon == std::string::npos ? std::string() : comment.substr(0, colon + 1);
  std::string rest = colon == std::string::npos ? comment : comment.substr(colon + 1);
  scr(rt).setColor("gr+/b");
  scr(rt).say(23, 3, label);
  scr(rt).setColor("GR*+/B");
  scr(rt).say(23, 3 + static_cast<int>(label.size()), rest + std::string(50, ' '));
  scr(rt).setColor(old);
  return true;
}

void beep(xbase::Runtime& rt, int times) {
  for (int i = 0; i < times; ++i) rt.keys->tone(288, 1);
}

bool waitOff(xbase::Runtime& rt) {
  beep(rt, 1);
  cursor(rt, true);
  return true;
}

bool bye(xbase::Runtime& rt) { return rt.keys->lastKey() == 27; }

// A list shows one line per element, even a list of one; a single text shows
// between two empty lines.
bool infos(xbase::Runtime& rt, const std::vector<std::string>& lines) {
  if (AppState::Recorder* r = recorder(rt)) {
    r->notices.push_back(lines);
    return true;
  }
  boxMsg(rt, MessageText(lines));
  return true;
}

bool infos(xbase::Runtime& rt, const std::string& line) {
  if (AppState::Recorder* r = recorder(rt)) {
    r->notices.push_back({line});
    return true;
  }
  boxMsg(rt, MessageText(line));
  return true;
}

int cntr(xbase::Runtime& rt, const Value& p1, const Value& p2, const Value& p3, int argc) {
  packit(rt);
  cursor(rt, false);
  std::string old = scr(rt).color();
  std::string textColour = old;
  if (argc == 3 && p3.isChar()) {
    size_t slash = p3.str().find('/');
    if (slash != std::string::npos && slash + 1 >= 2 && slash + 1 <= 4) textColour = p3.str();
  }
  int result = 0;
  if (p1.isChar()) {
    result = std::max((80 - static_cast<int>(p1.str().size())) / 2, 0);
  } else if (p1.isNum() && p2.isChar()) {
    int len = static_cast<int>(p2.str().size());
    // A text wider than the screen starts at column 0 and is cut at its edge.
    int col = std::max((80 - len) / 2, 0);
    scr(rt).setColor(textColour);
    scr(rt).say(static_cast<int>(p1.num()), col, p2.str());
    scr(rt).setColor(old);
    result = col;
  }
  cursor(rt, true);
  return result;
}

}  // namespace tl
