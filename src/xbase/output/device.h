// @ row, col SAY through SET DEVICE: on the screen, or at the print head
// while the device is the printer.
#pragma once

#include <string_view>

namespace xbase {

struct Runtime;

void deviceSay(Runtime& rt, int row, int col, std::string_view text, bool enhanced = false);

}  // namespace xbase
