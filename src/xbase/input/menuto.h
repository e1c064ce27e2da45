// MENU TO with @ PROMPT: a light-bar over prompts at given positions.
#pragma once

#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace xbase {

struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;     // code page 437
  std::string message;  // shown on the SET MESSAGE row while highlighted
};

// The prompts of one menu, collected by @ PROMPT and used by MENU TO.
class Menu {
 public:
  // @ row, col PROMPT text [MESSAGE message]: shows the prompt in the
  // standard colour and adds it to the menu.
  void prompt(Runtime& rt, int row, int col, std::string text, std::string message = {});
  const std::vector<MenuPrompt>& prompts() const { return prompts_; }
  void clear() { prompts_.clear(); }

  // MENU TO var: runs the light-bar starting on prompt `initial` (1-based;
  // out of range starts on the first) and returns the chosen prompt's
  // number, 0 for Esc. The prompts are used up (cleared). `var` is the
  // variable's name, handed to SET KEY procedures.
  int menuTo(Runtime& rt, int initial = 1, const std::string& var = {});

 private:
  std::vector<MenuPrompt> prompts_;
};

// Runs a light-bar over prompts already shown (see Menu::menuTo).
// Keys: Up/Left the previous prompt, Down/Right the next (around the ends
// when SET WRAP is on), Home the first, End the last, Enter, PgUp or PgDn
// chooses the highlighted one, a prompt's first letter chooses that prompt
// (the first one with that letter),
// Esc gives 0.
int menuTo(Runtime& rt, const std::vector<MenuPrompt>& prompts, int initial = 1,
           const std::string& var = {});

}  // namespace xbase
