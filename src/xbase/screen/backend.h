// What shows the screen and supplies key presses: the real terminal
// (terminal.h) or the headless screen of the tests (headless.h).
#pragma once

#include <optional>

namespace xbase {

class Screen;

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the screen, rendering only the cells that changed since the last
  // call, and the cursor.
  virtual void present(const Screen& screen) = 0;

  // The next key code, waiting at most `seconds` (< 0: without a limit;
  // 0: only a key already pressed). Nothing when the wait ran out.
  virtual std::optional<int> readKey(double seconds) = 0;

  // Drops keys typed but not yet read (CLEAR TYPEAHEAD).
  virtual void discardPending() {}

  // How many keys typed ahead are kept (SET TYPEAHEAD); keys typed into a
  // full buffer are lost. At least one is always kept.
  virtual void setTypeahead(int /*keys*/) {}

  // The bell (TONE); may do nothing.
  virtual void bell() {}
};

}  // namespace xbase
