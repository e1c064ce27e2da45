// The key queue: INKEY, LASTKEY, NEXTKEY, KEYBOARD, CLEAR TYPEAHEAD,
// SET TYPEAHEAD, SET KEY and TONE. Every wait state of the run time (READ,
// MENU TO, ACHOICE, DBEDIT, MEMOEDIT, INKEY) takes its keys through wait(),
// which shows the screen first and runs the SET KEY bindings.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/screen/keys.h"

namespace xbase {

class Backend;
class Clock;
class Screen;

// Where a wait happens, handed to a SET KEY procedure: the procedure and
// line of the caller and, inside READ, the name of the active input.
struct WaitPlace {
  std::string proc;
  int line = 0;
  std::string var;
};

// A SET KEY binding: called with the key and the place of the wait.
using KeyHandler = std::function<void(int key, const WaitPlace& place)>;

class Keyboard {
 public:
  // `screen` may be null (nothing is shown before a wait).
  Keyboard(Backend& backend, Clock& clock, Screen* screen = nullptr);

  // --- waiting ---
  // The one wait of the run time: shows the screen, then returns the next
  // key, waiting at most `seconds` (< 0 without a limit). A key bound with
  // SET KEY runs its handler instead of being returned, and the wait goes
  // on. Returns 0 when the wait ran out. Sets LASTKEY to the key returned
  // (0 when the wait ran out).
  int wait(double seconds = -1, const WaitPlace& place = {});

  // INKEY(): a key already pressed, or 0; does not wait.
  int inkey();
  // INKEY(n): waits up to n seconds; INKEY(0) waits without a limit.
  int inkey(double seconds);

  // LASTKEY(): the last key taken from the queue (0 after a wait ran out).
  int lastKey() const { return last_; }
  void setLastKey(int code) { last_ = code; }
  // How many keys the waits have returned so far: a caller that is called
  // both when a key came and when none is waiting (a grid's user function)
  // compares it with the count it saw last to tell a key just pressed from
  // an idle pass.
  unsigned long keysTaken() const { return taken_; }

  // NEXTKEY(): the key that INKEY would return next, left in the queue; 0
  // when none is waiting. Does not wait; shows the screen like INKEY().
  int nextKey();

  // --- filling and clearing ---
  // KEYBOARD text: clears the queue, then queues the text's characters
  // (code page 437 codes; CHR(13) is Enter, CHR(30) Ctrl-PgDn ...). Stuffed
  // keys are not cut by the type-ahead limit.
  void stuff(std::string_view text);
  // Queues key codes after what is waiting (codes that have no character,
  // such as F2 = -1, included).
  void push(int code);
  void push(const std::vector<int>& codes);
  // CLEAR TYPEAHEAD: empties the queue and drops keys typed ahead.
  void clearTypeahead();
  // SET TYPEAHEAD TO n: how many keys typed ahead are kept (0 keeps one
  // key at a time, read as it comes). Stuffed keys do not count.
  void setTypeahead(int n);
  int typeahead() const { return typeahead_; }
  bool pending() const { return !queue_.empty(); }

  // --- SET KEY ---
  // Binds a key to a handler (an empty handler removes the binding) and
  // returns the previous binding, so a caller can put it back.
  KeyHandler setKey(int code, KeyHandler handler);
  KeyHandler keyHandler(int code) const;
  void clearKeys() { handlers_.clear(); }

  // --- sounds ---
  // TONE(frequency, duration in clock ticks of 1/18.2 s): rings the bell
  // (when the backend has one) and takes the duration.
  void tone(double frequency, double ticks);

  Clock& clock() { return clock_; }
  Backend& backend() { return backend_; }
  Screen* screen() { return screen_; }

 private:
  // Takes the next key from the queue or the backend, waiting until
  // `deadline` (< 0: without a limit). 0 when the wait ran out.
  int take(double seconds);

  Backend& backend_;
  Clock& clock_;
  Screen* screen_;
  std::deque<int> queue_;
  std::map<int, KeyHandler> handlers_;
  std::vector<int> running_;  // keys whose handler is running (no re-entry)
  int last_ = 0;
  unsigned long taken_ = 0;
  int typeahead_ = 50;
};

}  // namespace xbase
