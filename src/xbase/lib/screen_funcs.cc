// Screen and keyboard functions, callable from expressions. Without a
// screen or keyboard in the run time they answer as an idle 25 x 80 screen.
#include <algorithm>

#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/library.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace xbase {

namespace {
using namespace lib;

// Out-of-range positions are moved to the nearest edge, not rejected: with hi 24, a row of 30
// becomes 24 and -3 becomes 0. The clamp works on the long long, before the narrowing to int, so a
// huge number cannot wrap round into the valid range.
int coord(Args a, size_t i, int def, int hi, const char* fn) {
  long long n = countOr(a, i, def, fn);
  return static_cast<int>(std::clamp<long long>(n, 0, hi));
}

}  // namespace

// Each lambda looks at rt.screen or rt.keys when it is called, so one registration serves run
// times with and without a screen.
void registerScreenFunctions(Registry& r) {
  r.addBuiltin("ROW", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.screen ? rt.screen->row() : 0); });
  r.addBuiltin("COL", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.screen ? rt.screen->col() : 0); });
  r.addBuiltin("MAXROW", 0, 0, [](Runtime&, Args) { return whole(Screen::Rows - 1); });
  r.addBuiltin("MAXCOL", 0, 0, [](Runtime&, Args) { return whole(Screen::Cols - 1); });
  r.addBuiltin("ISCOLOR", 0, 0, [](Runtime&, Args) { return Value::logic(true); });
  // The argument is read only when there is a screen; without one the answer is empty text
  // whatever was passed.
  r.addBuiltin("SETCOLOR", 0, 1, [](Runtime& rt, Args a) {
    if (!rt.screen) return Value::chr("");
    if (given(a, 0)) return Value::chr(rt.screen->setColor(text(a, 0, "SETCOLOR")));
    return Value::chr(rt.screen->color());
  });
  r.addBuiltin("SETPOS", 2, 2, [](Runtime& rt, Args a) {
    // The arguments are converted before the screen test, so they are checked the same way with
    // and without a screen.
    int row = coord(a, 0, 0, Screen::Rows - 1, "SETPOS"),
        col = coord(a, 1, 0, Screen::Cols - 1, "SETPOS");
    if (rt.screen) rt.screen->setPos(row, col);
    return Value();
  });
  r.addBuiltin("SAVESCREEN", 0, 4, [](Runtime& rt, Args a) {
    if (!rt.screen) return Value::chr("");
    int t = coord(a, 0, 0, Screen::Rows - 1, "SAVESCREEN"),
        l = coord(a, 1, 0, Screen::Cols - 1, "SAVESCREEN");
    // A missing corner falls on the screen's edge, so a call without arguments saves everything
    // from 0,0 to the last row and column.
    int b = coord(a, 2, Screen::Rows - 1, Screen::Rows - 1, "SAVESCREEN");
    int rr = coord(a, 3, Screen::Cols - 1, Screen::Cols - 1, "SAVESCREEN");
    return Value::chr(rt.screen->save(t, l, b, rr));
  });
  r.addBuiltin("RESTSCREEN", 5, 5, [](Runtime& rt, Args a) {
    int t = coord(a, 0, 0, Screen::Rows - 1, "RESTSCREEN"),
        l = coord(a, 1, 0, Screen::Cols - 1, "RESTSCREEN");
    // The corner defaults match those of SAVESCREEN, so an image saved with corners left out goes
    // back to the same rectangle.
    int b = coord(a, 2, Screen::Rows - 1, Screen::Rows - 1, "RESTSCREEN");
    int rr = coord(a, 3, Screen::Cols - 1, Screen::Cols - 1, "RESTSCREEN");
    const std::string& img = text(a, 4, "RESTSCREEN");
    if (rt.screen) rt.screen->restore(t, l, b, rr, img);
    return Value();
  });
  r.addBuiltin("SCROLL", 0, 5, [](Runtime& rt, Args a) {
    int t = coord(a, 0, 0, Screen::Rows - 1, "SCROLL"),
        l = coord(a, 1, 0, Screen::Cols - 1, "SCROLL");
    int b = coord(a, 2, Screen::Rows - 1, Screen::Rows - 1, "SCROLL");
    int rr = coord(a, 3, Screen::Cols - 1, Screen::Cols - 1, "SCROLL");
    // The count keeps its sign, and the limit of 100 either way is applied before the cast to int.
    long long n = countOr(a, 4, 0, "SCROLL");
    if (rt.screen)
      rt.screen->scroll(t, l, b, rr, static_cast<int>(std::clamp<long long>(n, -100, 100)));
    return Value();
  });
  r.addBuiltin("INKEY", 0, 1, [](Runtime& rt, Args a) {
    if (!rt.keys) return whole(0);
    // No argument and an argument of 0 are different calls: only the second hands a time to the
    // keyboard. A negative time is passed as 0.
    if (!given(a, 0)) return whole(rt.keys->inkey());
    double s = number(a, 0, "INKEY");
    return whole(rt.keys->inkey(s < 0 ? 0 : s));
  });
  r.addBuiltin("LASTKEY", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.keys ? rt.keys->lastKey() : 0); });
  r.addBuiltin("NEXTKEY", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.keys ? rt.keys->nextKey() : 0); });
  r.addBuiltin("TONE", 1, 2, [](Runtime& rt, Args a) {
    double f = number(a, 0, "TONE");
    // Only the duration is limited; the frequency goes on as given.
    double d = std::clamp(numberOr(a, 1, 1, "TONE"), 0.0, 1000.0);
    if (rt.keys) rt.keys->tone(f, d);
    return Value();
  });
}

}  // namespace xbase
