// Console output on the cell screen: ? and ?? write at the cursor in the
// standard colour, wrapping at the right edge and scrolling at the bottom.
#pragma once

#include "xbase/output/output.h"

namespace xbase {

class Screen;

class ScreenConsole : public ConsoleSink {
 public:
  explicit ScreenConsole(Screen& s) : s_(s) {}
  void consoleText(std::string_view text) override;
  void consoleNewline() override;

 private:
  Screen& s_;
};

}  // namespace xbase
