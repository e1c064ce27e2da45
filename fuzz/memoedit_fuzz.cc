// A memo is outside bytes (a memo file written by any program), and so are
// the keys typed at it: any text with any key sequence must edit without a
// crash, keep the wrap consistent with a fresh wrap of the same text, and
// give back the original bytes while nothing was changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xbase/clock.h"
#include "xbase/input/memoedit.h"
#include "xbase/input/memotext.h"
#include "xbase/runtime.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace {

bool sameLines(const xbase::MemoText& a, const xbase::MemoText& b) {
  if (a.lineCount() != b.lineCount()) return false;
  for (int i = 0; i < a.lineCount(); ++i)
    if (a.line(i) != b.line(i)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = data[0] % 40 + 1;
  const std::size_t split = 3 + (data[1] | (data[2] << 8)) % (size - 2);
  std::string_view text(reinterpret_cast<const char*>(data + 3), split - 3);
  std::string_view ops(reinterpret_cast<const char*>(data + split), size - split);

  // The text model with operations chosen by the bytes.
  xbase::MemoText m(text, width);
  if (m.text() != text) std::abort();
  for (std::size_t i = 0; i < ops.size() && i < 200; ++i) {
    unsigned char op = static_cast<unsigned char>(ops[i]);
    switch (op % 16) {
      case 0: m.up(); break;
      case 1: m.down(); break;
      case 2: m.left(); break;
      case 3: m.right(); break;
      case 4: m.home(); break;
      case 5: m.end(); break;
      case 6: m.wordLeft(); break;
      case 7: m.wordRight(); break;
      case 8: m.pageDown(op >> 4); break;
      case 9: m.pageUp(op >> 4); break;
      case 10: m.type(static_cast<char>(op >> 1), op & 1); break;
      case 11: m.enter(op & 16); break;
      case 12: m.backspace(); break;
      case 13: m.del(); break;
      case 14:
        if (op & 16) m.deleteLine();
        else m.deleteWordRight();
        break;
      case 15: m.moveTo(op >> 4, op >> 2); break;
    }
    if (m.cursorLine() < 0 || m.cursorLine() >= m.lineCount()) std::abort();
    if (m.cursorCol() < 0 || m.cursorCol() > width) std::abort();
  }
  xbase::MemoText fresh(m.text(), width);
  if (!sameLines(m, fresh)) std::abort();
  for (int i = 0; i < m.lineCount(); ++i)
    if (static_cast<int>(m.line(i).size()) > width) std::abort();

  // The same keys through the editor on the headless screen.
  xbase::VirtualClock clock;
  xbase::HeadlessBackend backend(clock);
  xbase::Screen screen(&backend);
  xbase::Keyboard keys(backend, clock, &screen);
  xbase::Runtime rt;
  rt.clock = &clock;
  rt.screen = &screen;
  rt.keys = &keys;
  for (std::size_t i = 0; i < ops.size() && i < 64; ++i) {
    int k = static_cast<unsigned char>(ops[i]);
    if (k == xbase::key::Esc || k == xbase::key::CtrlW) continue;
    keys.push(k >= 240 ? 240 - k - 1 : k);  // the top bytes stand for F1..F16-like codes
  }
  keys.push(xbase::key::CtrlW);
  xbase::MemoEditOptions o;
  o.top = data[0] % 20;
  o.left = data[1] % 60;
  o.bottom = o.top + data[2] % 8;
  o.right = o.left + width;
  o.lineWidth = width;
  xbase::memoEdit(rt, text, o);
  return 0;
}
