// The scoped guards put their switch back on every way out, an error included.
#include "ui/scopes.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/headless.h"

namespace {

TEST(Scopes, CursorOffAndDeletedHiddenPutTheirSwitchBack) {
  for (bool throws : {false, true}) {
    tltest::Headless h;
    h.rt.sets.deleted = false;
    bool cursorDuring = true, deletedDuring = false;
    try {
      tl::CursorOff off(h.rt);
      tl::DeletedHidden hidden(h.rt);
      cursorDuring = h.rt.screen->cursorOn();
      deletedDuring = h.rt.sets.deleted;
      if (throws) throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(cursorDuring) << throws;
    EXPECT_TRUE(deletedDuring) << throws;
    EXPECT_TRUE(h.rt.screen->cursorOn()) << throws;
    EXPECT_FALSE(h.rt.sets.deleted) << throws;
  }
  // SET DELETED that was on stays on.
  tltest::Headless h;
  h.rt.sets.deleted = true;
  { tl::DeletedHidden hidden(h.rt); }
  EXPECT_TRUE(h.rt.sets.deleted);
}

}  // namespace
