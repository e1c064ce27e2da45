#include "xbase/screen/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "support/headless.h"
#include "xbase/screen/cp437.h"

using tltest::Headless;
namespace key = xbase::key;

TEST(Keyboard, InkeyReturnsScriptKeysThenTimesOutInVirtualTime) {
  Headless h("a{F10}");
  EXPECT_EQ(h.keys.inkey(0), 'a');
  EXPECT_EQ(h.keys.lastKey(), 'a');
  EXPECT_EQ(h.keys.inkey(5), key::F10);
  double t = h.clock.monotonic();
  EXPECT_EQ(h.keys.inkey(5), 0);  // five seconds pass for nothing
  EXPECT_DOUBLE_EQ(h.clock.monotonic() - t, 5.0);
  EXPECT_EQ(h.keys.lastKey(), 0);
  EXPECT_EQ(h.keys.inkey(), 0);  // no wait at all
}

TEST(Keyboard, PausesInTheScriptMakeTimedWaitsRunOut) {
  Headless h("{Pause 3}x{Pause 1}y");
  EXPECT_EQ(h.keys.inkey(2), 0);
  EXPECT_EQ(h.keys.inkey(2), 'x');  // came after 3 s in all
  EXPECT_DOUBLE_EQ(h.clock.monotonic(), 3.0);
  EXPECT_EQ(h.keys.inkey(0), 'y');  // a wait without limit just takes the time
  EXPECT_DOUBLE_EQ(h.clock.monotonic(), 4.0);
}

TEST(Keyboard, ScriptThatRunsOutEndsTheRunInsteadOfHanging) {
  Headless h("q");
  h.screen.say(0, 0, "Waiting here");
  EXPECT_EQ(h.keys.inkey(0), 'q');
  try {
    h.keys.inkey(0);
    FAIL() << "no exception";
  } catch (const xbase::ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("Waiting here"), std::string::npos);
  }
  // A program that swallows the exception and waits again ends the run.
  EXPECT_DEATH(
      {
        try {
          h.keys.inkey(0);
        } catch (const std::exception&) {
        }
        h.keys.inkey(0);
      },
      "key script ran out");
  // A program that polls forever is stopped too.
  Headless p;
  EXPECT_THROW(for (;;) p.keys.inkey(), xbase::ScriptExhausted);
}

TEST(Keyboard, NextKeyPeeksAndStuffingReplacesTheQueue) {
  Headless h("z");
  EXPECT_EQ(h.keys.nextKey(), 'z');
  EXPECT_EQ(h.keys.nextKey(), 'z');
  h.keys.stuff("ab\r");  // KEYBOARD clears what was waiting
  EXPECT_EQ(h.keys.nextKey(), 'a');
  EXPECT_EQ(h.keys.inkey(0), 'a');
  h.keys.push(key::F2);
  EXPECT_EQ(h.keys.inkey(0), 'b');
  EXPECT_EQ(h.keys.inkey(0), 13);
  EXPECT_EQ(h.keys.inkey(0), key::F2);
  h.keys.stuff("xyz");
  h.keys.clearTypeahead();
  EXPECT_FALSE(h.keys.pending());
  EXPECT_EQ(h.keys.inkey(), 0);
}

TEST(Keyboard, StuffingIsNotCutByTheTypeaheadLimit) {
  Headless h("abcdef");
  h.keys.setTypeahead(2);
  h.keys.nextKey();  // pulls typed keys up to the limit only
  h.keys.stuff(std::string(60, 'x') + "\r");
  int n = 0;
  while (h.keys.inkey() == 'x') ++n;
  EXPECT_EQ(n, 60);
  EXPECT_EQ(h.keys.lastKey(), 13);
}

TEST(Keyboard, SetKeyRunsInTheWaitAndTheWaitGoesOn) {
  Headless h("a{F10}b");
  std::vector<std::string> calls;
  h.keys.setKey(key::F10, [&](int k, const xbase::WaitPlace& p) {
    EXPECT_EQ(k, key::F10);
    EXPECT_EQ(h.keys.lastKey(), key::F10);
    calls.push_back(p.proc + ":" + std::to_string(p.line) + ":" + p.var);
  });
  xbase::WaitPlace where{"EDITIT", 12, "FNAME"};
  EXPECT_EQ(h.keys.wait(-1, where), 'a');
  EXPECT_EQ(h.keys.wait(-1, where), 'b');  // F10 ran its handler, not returned
  EXPECT_EQ(calls, (std::vector<std::string>{"EDITIT:12:FNAME"}));
  // Rebinding returns the old handler; an empty one unbinds.
  auto old = h.keys.setKey(key::F10, {});
  EXPECT_TRUE(old);
  h.feed("{F10}");
  EXPECT_EQ(h.keys.inkey(0), key::F10);
}

TEST(Keyboard, HandlerThatWaitsForItsOwnKeyGetsItAsAKey) {
  Headless h("{F2}{F2}x");
  int depth = 0, seen = 0;
  h.keys.setKey(key::F2, [&](int, const xbase::WaitPlace&) {
    ++depth;
    seen = h.keys.inkey(0);  // F2 inside its own handler is an ordinary key
    --depth;
  });
  EXPECT_EQ(h.keys.inkey(0), 'x');
  EXPECT_EQ(seen, key::F2);
  EXPECT_EQ(depth, 0);
}

TEST(Keyboard, HandlerThatStuffsKeysFeedsTheWait) {
  Headless h("{F10}");
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace&) { h.keys.stuff("\x1b"); });
  EXPECT_EQ(h.keys.inkey(0), key::Esc);
}

TEST(Keyboard, WaitsShowTheScreenAndToneTakesItsTime) {
  Headless h("x");
  h.screen.say(2, 3, "shown");
  EXPECT_EQ(h.backend.presents(), 0);
  h.keys.inkey(0);
  EXPECT_EQ(h.backend.presents(), 1);
  h.keys.inkey();  // nothing changed: a present with no cells changed
  EXPECT_EQ(h.backend.lastChanged(), 0);
  h.screen.say(2, 3, "Shown");
  h.keys.inkey();
  EXPECT_EQ(h.backend.lastChanged(), 1);
  double t = h.clock.monotonic();
  h.keys.tone(440, 18.2);
  EXPECT_NEAR(h.clock.monotonic() - t, 1.0, 1e-9);
  EXPECT_EQ(h.backend.bells(), 1);
}

TEST(Headless, ScreenReadsBackAsTextAndAttributes) {
  Headless h;
  h.screen.setColor("W+/B");
  h.screen.say(0, 0, xbase::cp437("┌─ Tollery ─┐"));
  EXPECT_EQ(h.line(0), "┌─ Tollery ─┐");
  EXPECT_EQ(h.at(0, 3, 7), "Tollery");
  EXPECT_EQ(h.attr(0, 0), 0x1F);
  EXPECT_EQ(h.attrs(0).substr(0, 8), "1F 1F 1F");
  std::string all = h.text();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
  h.feed("{Down}{Pause 2}{Enter}");
  EXPECT_EQ(h.backend.remainingText(), "{Down}{Pause 2}{Enter}");
  EXPECT_THROW(h.feed("{Nokey}"), std::invalid_argument);
}

TEST(Headless, KeyScriptFilesIgnoreLineEndsAndComments) {
  std::string path = std::string(TL_BINARY_DIR) + "/keyscript_test.keys";
  {
    std::ofstream out(path, std::ios::binary);
    out << "# open the file menu\r\n{F10}{Down}\r\nab\n# done\n{Esc}\n";
  }
  EXPECT_EQ(tltest::readKeyScript(path), "{F10}{Down}ab{Esc}");
  std::remove(path.c_str());
  EXPECT_THROW(tltest::readKeyScript(path), std::runtime_error);
}

// The count of keys taken tells a key just pressed from a pass with none:
// keys returned count, a wait that runs out and a bound key's handler do not.
TEST(Keyboard, CountsTheKeysItReturns) {
  Headless h("a{F10}b");
  h.keys.setKey(key::F10, [](int, const xbase::WaitPlace&) {});
  const unsigned long start = h.keys.keysTaken();
  EXPECT_EQ(h.keys.inkey(0), 'a');
  EXPECT_EQ(h.keys.keysTaken(), start + 1);
  EXPECT_EQ(h.keys.nextKey(), key::F10);  // a look does not take it
  EXPECT_EQ(h.keys.keysTaken(), start + 1);
  EXPECT_EQ(h.keys.inkey(0), 'b');
  EXPECT_EQ(h.keys.keysTaken(), start + 2);
  EXPECT_EQ(h.keys.inkey(1), 0);
  EXPECT_EQ(h.keys.keysTaken(), start + 2);
}
