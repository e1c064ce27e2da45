// Dialog boxes. The shell's dialogs (BOXMSG, MSGBOX, BOXCHOICE, BOXGET) take
// fixed colours and place themselves from their texts; the tools' dialogs
// (MESSYN, MSG, PLSWAIT, MENU_V, MCHOICE, POPREAD, ONE_READ, P_READY, PRNPORT)
// open their boxes with makeBox in the tools' colour scheme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/term.h"
#include "xbase/value.h"

namespace tl {

// The text of a message box: a single text shows as three lines (an empty
// line, the text, an empty line), a list of lines one line each.
struct MessageText {
  MessageText(std::string single) : lines{"", std::move(single), ""} {}
  MessageText(const char* single) : MessageText(std::string(single)) {}
  MessageText(std::vector<std::string> many) : lines(std::move(many)) {}
  std::vector<std::string> lines;
};

struct MessageBoxOptions {
  std::string title;                 // empty: no title
  std::vector<std::string> buttons;  // empty: one " OK " button
  // Buttons, button triggers, highlighted button and its trigger, box and
  // text, title. Empty: the defaults.
  std::vector<std::string> colours;
  std::optional<int> row, col;  // first text row and text column
  double timeout = 0;           // seconds; 0 without limit
};

// BOXMSG: a message with a row of buttons, centred unless placed. Returns the
// chosen button's number, 0 for Esc or when the time limit ran out. The box
// is at least as wide as the title.
int boxMsg(Runtime& rt, const MessageText& msg, const MessageBoxOptions& opt = {});
// MSGBOX: the same, but the title does not widen the box.
int msgBox(Runtime& rt, const MessageText& msg, const MessageBoxOptions& opt = {});

// The geometry of a message box, for the callers that draw around one.
struct MessageBoxGeometry {
  int top, left, bottom, right;
  int textRow, textCol;
  int textWidth;          // the longest line as shown; longer lines are cut
  int buttonCol;          // start of the button row
  std::string buttonRow;  // the slots " < ... > "
  std::vector<int> buttonCols;
  std::vector<std::string> buttonTexts;
};
MessageBoxGeometry messageBoxGeometry(const MessageText& msg, const MessageBoxOptions& opt,
                                      bool titleWidens);

// BOXCHOICE: picks one entry of a list in a centred box (placed when top and
// left are given). Returns the entry's number, 0 for Esc or an empty list.
int boxChoice(Runtime& rt, const std::string& title, const std::vector<std::string>& list,
              const std::vector<std::string>& colours = {}, std::optional<int> top = {},
              std::optional<int> left = {});

// BOXGET: one input in a box under a title; returns the value after
// editing, or the value passed in when the user pressed Esc. valid is a
// condition text checked when the input is left (empty: always valid).
// Colours: box, title, key help line, input, input being edited.
struct InputBoxOptions {
  std::string picture;
  std::string valid = ".T.";
  std::vector<std::string> colours;
  std::optional<int> row, col;
};
xbase::Value boxGet(Runtime& rt, const std::string& title, const std::string& say,
                    const xbase::Value& value, const InputBoxOptions& opt = {});

// The geometry of an input box.
struct InputBoxGeometry {
  int top, left, bottom, right, width;
};
InputBoxGeometry inputBoxGeometry(Runtime& rt, const std::string& title, const std::string& say,
                                  const xbase::Value& value, const InputBoxOptions& opt);

// POPREAD: a form of up to five inputs, each a prompt, a value edited in
// place and a picture; below puts each input under its prompt.
struct FormInput {
  std::string prompt;
  xbase::Value* value;
  std::string picture;
};
void popRead(Runtime& rt, bool below, const std::vector<FormInput>& inputs,
             std::optional<int> top = {}, std::optional<int> left = {});

// ONE_READ: a form of up to four inputs over memory variables named by text.
struct NamedInput {
  std::string prompt;
  std::string varName;
  std::string picture;
};
void oneRead(Runtime& rt, const std::vector<NamedInput>& inputs);

// MESSYN: a yes/no question; true for the first prompt, false for the second
// or Esc. Prompts default to "YES" and "NO", the box to row 10, centred.
bool messYn(Runtime& rt, const std::string& msg,
            const std::optional<std::pair<std::string, std::string>>& prompts = {},
            std::optional<int> top = {}, std::optional<int> left = {});

// MSG: a notice of up to nine lines; waits for a key under "Press a key..."
// when seconds is 0, otherwise at most that many seconds.
void msg(Runtime& rt, const std::vector<xbase::Value>& lines, double seconds = 0);

// PLSWAIT: opens (on) or closes (off) the wait box kept in PL_WAIT. The box
// stays on the screen while the caller works in its own colour.
void plsWait(Runtime& rt, bool on, const std::string& message = "Please wait...",
             const std::optional<std::vector<int>>& corners = {});

// MENU_V: a vertical menu of up to 15 options; the chosen option's number,
// 0 for Esc or fewer than two options.
int menuV(Runtime& rt, const std::string& title, const std::vector<std::string>& options);

// MCHOICE: a pick list over the filled elements of an array, with jumps to
// the next entry of a typed first letter (choosing it at once when
// alphaReturn). 0 for Esc or an empty array.
int mChoice(Runtime& rt, const xbase::Value& array, int top, int left, int bottom, int right,
            std::optional<std::string> title = {}, bool alphaReturn = false);

// P_READY: true when output to the port may go ahead (asking to try again,
// abort, ignore or change the port while the printer is not ready).
bool pReady(Runtime& rt, std::string port = "LPT1");

// PRNPORT: lets the user choose the printer port (default choices LPT1, LPT2,
// COM1), directs printer output there and sets _TOOLPRN. Esc gives "LPT1".
std::string prnPort(Runtime& rt, std::vector<std::string> devices = {});

}  // namespace tl
