// Keys typed into inputs are outside bytes: any key sequence into inputs of
// every type and picture must end the READ without a crash, with values of
// the type each variable had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xbase/clock.h"
#include "xbase/input/read.h"
#include "xbase/runtime.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const char* pictures[] = {"",        "@!",  "@K",          "@S5",  "@R 999-9999",
                                   "9999.99", "999", "@Z 9,999.99", "Y",    "L",
                                   "!!!",     "AAA", "NNNN",        "##.#", "@E 99.99",
                                   "@B 9999"};
  xbase::VirtualClock clock;
  xbase::HeadlessBackend backend(clock);
  xbase::Screen screen(&backend);
  xbase::Keyboard keys(backend, clock, &screen);
  xbase::Runtime rt;
  rt.clock = &clock;
  rt.screen = &screen;
  rt.keys = &keys;
  rt.sets.confirm = data[0] & 1;
  rt.sets.readExit = data[0] & 2;
  rt.sets.readInsert = data[0] & 4;

  xbase::Value values[3];
  xbase::GetList gets;
  for (int i = 0; i < 3; ++i) {
    std::uint8_t b = data[1 + i];
    switch (b % 4) {
      case 0: values[i] = xbase::Value::chr(std::string(b % 13, 'a')); break;
      case 1: values[i] = xbase::Value::num((b % 7) - 3.5, 7, 2); break;
      case 2: values[i] = xbase::Value::date(b % 2 ? xbase::dayFromYmd(1994, 9, 15) : 0); break;
      case 3: values[i] = xbase::Value::logic(b & 8); break;
    }
    xbase::GetInput in;
    in.row = 2 + i;
    in.col = (b * 7) % 80;
    in.name = "V" + std::to_string(i);
    in.bind = xbase::GetBinding::ref(values[i]);
    in.picture = pictures[(b >> 2) % (sizeof pictures / sizeof *pictures)];
    gets.add(rt, std::move(in));
  }
  const xbase::Type types[3] = {values[0].type(), values[1].type(), values[2].type()};
  for (std::size_t i = 4; i < size && i < 300; ++i) {
    int k = data[i];
    if (k >= 250) k = 249 - k;  // some of the function keys
    keys.push(k);
  }
  keys.push(xbase::key::CtrlW);
  keys.push(xbase::key::Esc);
  // A VALID or a date that is not one may keep an input open: the last keys
  // then run out, which the headless terminal reports by throwing.
  try {
    gets.read(rt);
  } catch (const xbase::ScriptExhausted&) {
  }
  for (int i = 0; i < 3; ++i)
    if (values[i].type() != types[i]) std::abort();
  return 0;
}
