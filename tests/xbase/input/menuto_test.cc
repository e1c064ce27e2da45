/*
 * Runs a menu on scripted keys over a headless screen and checks the number it gives back: the
 * chosen prompt counted from 1, or 0 for Esc and for an empty menu. Prompts are added first, then
 * menuTo waits for keys and uses the prompts up. To see the screen in the middle of a wait, the
 * tests bind F10 to a handler that records it while the menu stays open.
 */
#include "xbase/input/menuto.h"

#include <gtest/gtest.h>

#include "support/headless.h"

using tltest::Headless;
namespace key = xbase::key;

namespace {

// Three prompts on row 10 in "W/N,N/W" colours: " YES " " NO " " Maybe ".
int runMenu(Headless& h, const char* script, int initial = 1) {
  h.feed(script);
  xbase::Menu m;
  m.prompt(h.rt, 10, 20, " YES ");
  m.prompt(h.rt, 10, 30, " NO ");
  m.prompt(h.rt, 10, 40, " Maybe ");
  int r = m.menuTo(h.rt, initial, "CHOICE");
  EXPECT_TRUE(m.prompts().empty());
  // Nothing may be left over: the menu has to take every key up to the one that chooses.
  EXPECT_EQ(h.remaining(), 0u) << script;
  return r;
}

}  // namespace

TEST(MenuTo, KeysChooseAPrompt) {
  struct Case {
    const char* script;
    int initial;
    bool wrap;
    int result;
    int lastKey;
  } cases[] = {
      {"{Enter}", 1, false, 1, key::Enter},
      {"{Down}{Enter}", 2, false, 3, key::Enter},
      {"{Right}{Right}{Right}{Enter}", 1, false, 3, key::Enter},  // stops at the end
      {"{Up}{Enter}", 1, false, 1, key::Enter},
      {"{Up}{Enter}", 1, true, 3, key::Enter},  // SET WRAP ON
      {"{Down}{Down}{Down}{Enter}", 1, true, 1, key::Enter},
      {"{End}{Left}{Enter}", 1, false, 2, key::Enter},
      {"{End}{Home}{PgDn}", 3, false, 1, key::PgDn},
      {"{Esc}", 2, false, 0, key::Esc},
      {"n", 1, false, 2, 'n'},               // first letter chooses
      {"xm", 1, false, 3, 'm'},              // other keys do nothing
      {"{End}y", 1, false, 1, 'y'},          // from wherever the bar is
      {"{Enter}", 0, false, 1, key::Enter},  // out of range: first
      {"{Enter}", 9, false, 1, key::Enter},
  };
  for (const auto& c : cases) {
    Headless h;
    h.rt.sets.wrap = c.wrap;
    EXPECT_EQ(runMenu(h, c.script, c.initial), c.result) << c.script;
    EXPECT_EQ(h.keys.lastKey(), c.lastKey) << c.script;
  }
}

TEST(MenuTo, HighlightsThePromptInTheEnhancedColour) {
  Headless h;
  h.screen.setColor("W+/B,GR+/R");
  EXPECT_EQ(runMenu(h, "{Right}{Enter}", 1), 2);
  EXPECT_EQ(h.line(10), "                     YES       NO        Maybe");
  // Background times 16 plus foreground: W+/B is 1 * 16 + 15 = 0x1F, GR+/R is 4 * 16 + 14 = 0x4E.
  EXPECT_EQ(h.attr(10, 20), 0x1F);
  EXPECT_EQ(h.attr(10, 30), 0x4E);
  // Column 33 is the trailing blank of " NO ", so the bar covers the whole prompt, blanks
  // included.
  EXPECT_EQ(h.attr(10, 33), 0x4E);
  EXPECT_EQ(h.attr(10, 40), 0x1F);
  EXPECT_EQ(h.screen.row(), 10);
  EXPECT_EQ(h.screen.col(), 30);
}

TEST(MenuTo, AKeyPressRepaintsOnlyThePromptsThatChange) {
  Headless h;
  int changed = -1;
  // The handler runs in the wait after {Down}, so the last present it reads is the one that moved
  // the bar.
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace&) { changed = h.backend.lastChanged(); });
  EXPECT_EQ(runMenu(h, "{Down}{F10}{Enter}", 1), 2);
  EXPECT_EQ(changed, 5 + 4);  // " YES " back to normal, " NO " highlighted
}

TEST(MenuTo, MessagesShowOnTheMessageRowWhichIsGivenBack) {
  Headless h("{Down}{F10}{Enter}");
  h.rt.sets.message = 22;
  h.screen.say(22, 0, "underneath");
  std::string during;
  // Row 22 must be read during the wait, since menuTo restores it before returning.
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace& p) {
    during = h.line(22);
    EXPECT_EQ(p.var, "CHOICE");
  });
  xbase::Menu m;
  m.prompt(h.rt, 5, 5, "Open", "Open a database");
  m.prompt(h.rt, 6, 5, "Close", "Close it");
  EXPECT_EQ(m.menuTo(h.rt, 1, "CHOICE"), 2);
  EXPECT_EQ(during, "Close it");
  EXPECT_EQ(h.line(22), "underneath");
}

TEST(MenuTo, CentredMessagesAndPromptsWithoutOne) {
  Headless h("{F10}{Down}{F10}{Enter}");
  h.rt.sets.message = 22;
  h.rt.sets.messageCenter = true;
  h.screen.say(22, 0, "underneath");
  std::vector<std::string> during;
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace&) { during.push_back(h.line(22)); });
  xbase::Menu m;
  m.prompt(h.rt, 5, 5, "Open", "Open a database");  // 15 characters: from column 32
  m.prompt(h.rt, 6, 5, "Close");                    // no message: the row as it was
  EXPECT_EQ(m.menuTo(h.rt, 1), 2);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], std::string(32, ' ') + "Open a database");
  EXPECT_EQ(during[1], "underneath");
  EXPECT_EQ(h.line(22), "underneath");
}

TEST(MenuTo, NoPromptsGivesZeroWithoutWaiting) {
  Headless h;
  xbase::Menu m;
  // The script is empty, and a wait without limit would throw ScriptExhausted, so a plain 0 shows
  // that no key was asked for.
  EXPECT_EQ(m.menuTo(h.rt, 1), 0);
}
