/*
 * Runs a light-bar menu in two stages: prompts are drawn and collected as they are declared, then
 * a key loop moves a highlight over them and returns the chosen one's number. The member menuTo
 * passes the collected list to the free function of the same name, which takes screen, keyboard
 * and settings from the Runtime and keeps no state between calls. Positions are 0-based inside the
 * loop but 1-based for callers, which leaves 0 free to mean that nothing was chosen.
 */
#include "xbase/input/menuto.h"

#include <algorithm>
#include <cctype>

#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

// The first non-blank character of a prompt, upper-cased; 0 when none.
int triggerOf(const std::string& text) {
  for (char c : text)
    if (c != ' ') return std::toupper(static_cast<unsigned char>(c));
  return 0;
}

}  // namespace

void Menu::prompt(Runtime& rt, int row, int col, std::string text, std::string message) {
  rt.screen->say(row, col, text);
  prompts_.push_back(MenuPrompt{row, col, std::move(text), std::move(message)});
}

int Menu::menuTo(Runtime& rt, int initial, const std::string& var) {
  // The list is taken out before the key loop starts, so prompts added by a SET KEY procedure
  // during a wait go into a new list and cannot disturb this one.
  std::vector<MenuPrompt> prompts = std::move(prompts_);
  prompts_.clear();
  return xbase::menuTo(rt, prompts, initial, var);
}

int menuTo(Runtime& rt, const std::vector<MenuPrompt>& prompts, int initial,
           const std::string& var) {
  Screen& s = *rt.screen;
  Keyboard& keys = *rt.keys;
  const int n = static_cast<int>(prompts.size());
  if (n == 0) return 0;
  // With 5 prompts, an initial of 3 gives index 2, while 0 or 6 gives index 0.
  int cur = (initial >= 1 && initial <= n) ? initial - 1 : 0;

  // The message row is given back as it was found when the menu ends.
  const int msgRow = rt.sets.message;
  const bool messages = msgRow > 0 && msgRow < Screen::Rows;
  const std::string underMessage =
      messages ? s.save(msgRow, 0, msgRow, Screen::Cols - 1) : std::string();

  auto draw = [&](int i, bool highlighted) {
    const MenuPrompt& p = prompts[i];
    s.putText(p.row, p.col, p.text, highlighted ? s.enhancedAttr() : s.standardAttr());
  };
  auto show = [&](int i) {
    draw(i, true);
    if (messages) {
      // Restoring first means a prompt without a message shows the original row, not the previous
      // prompt's message.
      s.restore(msgRow, 0, msgRow, Screen::Cols - 1, underMessage);
      const std::string& m = prompts[i].message;
      if (!m.empty()) {
        // The message takes the whole row, so no rest of what was there
        // runs on after it.
        s.fill(msgRow, 0, msgRow, Screen::Cols - 1, Cell{' ', s.standardAttr()});
        int col = rt.sets.messageCenter
                      ? std::max(0, (Screen::Cols - static_cast<int>(m.size())) / 2)
                      : 0;
        s.putText(msgRow, col, m, s.standardAttr());
      }
    }
    s.setPos(prompts[i].row, prompts[i].col);
  };
  auto moveTo = [&](int next) {
    if (next == cur) return;
    draw(cur, false);
    cur = next;
    show(cur);
  };
  auto finish = [&](int result) {
    if (messages) s.restore(msgRow, 0, msgRow, Screen::Cols - 1, underMessage);
    return result;
  };

  show(cur);
  const WaitPlace place{rt.errors.currentProc(), rt.errors.currentLine(), var};
  for (;;) {
    int k = keys.wait(-1, place);
    switch (k) {
      case key::Up:
      case key::Left:
        if (cur > 0) moveTo(cur - 1);
        else if (rt.sets.wrap) moveTo(n - 1);
        break;
      case key::Down:
      case key::Right:
        if (cur < n - 1) moveTo(cur + 1);
        else if (rt.sets.wrap) moveTo(0);
        break;
      case key::Home: moveTo(0); break;
      case key::End: moveTo(n - 1); break;
      case key::Enter:
      case key::PgUp:
      case key::PgDn: return finish(cur + 1);
      case key::Esc:
        if (rt.sets.escape) return finish(0);
        break;
      default:
        // The range keeps toupper's argument valid. A blank prompt has trigger 0, so no key here
        // can match it.
        if (k >= 32 && k <= 255) {
          // The first prompt with that letter, whatever is highlighted, so a
          // letter always chooses the same prompt.
          int want = std::toupper(k);
          for (int i = 0; i < n; ++i) {
            if (triggerOf(prompts[i].text) == want) {
              // Moves the bar first, so the screen shows the prompt that was chosen.
              moveTo(i);
              return finish(i + 1);
            }
          }
        }
        break;
    }
  }
}

}  // namespace xbase
