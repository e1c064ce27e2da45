/*
 * Sends positioned text to the printer when that is the device, otherwise to the screen; without a
 * screen it is dropped.
 */
#include "xbase/output/device.h"

#include "xbase/output/output.h"
#include "xbase/runtime.h"
#include "xbase/screen/screen.h"

namespace xbase {

void deviceSay(Runtime& rt, int row, int col, std::string_view text, bool enhanced) {
  if (rt.out && rt.out->deviceIsPrinter()) {
    rt.out->printerSay(row, col, text);
    return;
  }
  if (rt.screen) rt.screen->say(row, col, text, enhanced);
}

}  // namespace xbase
