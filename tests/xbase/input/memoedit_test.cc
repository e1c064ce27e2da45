/*
 * Runs the memo editor against a headless screen with scripted keys, and checks the returned text,
 * the saved flag, the last key and the cells drawn. One fixture supplies a small window, and its
 * options and settings carry over from one run to the next within a test. Where the state in the
 * middle of an edit matters, key handlers or a user function capture it while the editor is still
 * active.
 */
#include "xbase/input/memoedit.h"

#include <gtest/gtest.h>

#include "support/headless.h"
#include "xbase/screen/keys.h"

using namespace xbase;

namespace {

struct MemoFixture : ::testing::Test {
  tltest::Headless h;
  MemoEditOptions o;
  MemoFixture() {
    o.top = 5;
    o.left = 10;
    o.bottom = 9;
    o.right = 19;  // 5 rows of 10 columns
  }
  // The keys are queued before the editor starts, so each script must end the edit itself, with
  // Ctrl-W, Esc or a user function that pushes such a key.
  std::string run(std::string_view text, std::string_view keys, bool* saved = nullptr) {
    h.feed(keys);
    return memoEdit(h.rt, text, o, saved);
  }
};

TEST_F(MemoFixture, CtrlWSavesAndEscAbandons) {
  bool saved = false;
  EXPECT_EQ(run("", "Hello{Enter}world{Ctrl-W}", &saved), "Hello\r\nworld");
  EXPECT_TRUE(saved);
  EXPECT_EQ(h.keys.lastKey(), key::CtrlW);
  // The flag is still true from the first run, so the check below proves that Esc writes false to
  // it.
  EXPECT_EQ(run("keep", "{Del}{Del}xx{Esc}", &saved), "keep");
  EXPECT_FALSE(saved);
  EXPECT_EQ(h.keys.lastKey(), key::Esc);
}

TEST_F(MemoFixture, ShowsTheTextWrappedInItsWindow) {
  run("the quick brown fox jumps", "{Esc}");
  EXPECT_EQ(h.at(5, 10, 10), "the quick ");
  EXPECT_EQ(h.at(6, 10, 10), "brown fox ");
  EXPECT_EQ(h.at(7, 10, 10), "jumps     ");
  EXPECT_EQ(h.at(5, 9, 1), " ");  // nothing outside the window
  EXPECT_EQ(h.at(5, 20, 1), " ");
}

TEST_F(MemoFixture, SoftBreaksOnlyWhenAsked) {
  h.rt.sets.readInsert = true;
  EXPECT_EQ(run("the quick \x8D\nbrown fox", "{Ctrl-W}"),
            "the quick \x8D\nbrown fox");  // unchanged
  EXPECT_EQ(run("the quick \x8D\nbrown fox", "!{Ctrl-W}"), "!the quick brown fox");
  o.softBreaks = true;
  // With the "!" in front, "!the quick " needs 11 columns and the window has 10, so "quick" moves
  // down; "quick brown" is 11 as well, which gives the second break.
  EXPECT_EQ(run("the quick brown fox", "!{Ctrl-W}"), "!the \x8D\nquick \x8D\nbrown fox");
}

TEST_F(MemoFixture, InsertAndOverwrite) {
  h.rt.sets.readInsert = true;
  EXPECT_EQ(run("abc", "XY{Ctrl-W}"), "XYabc");
  h.rt.sets.readInsert = false;
  EXPECT_EQ(run("abc", "XY{Ctrl-W}"), "XYc");
  // Ins flips the shared setting, not a copy of it, so insert mode is still on after the editor
  // returns.
  EXPECT_EQ(run("abc", "{Ins}XY{Ctrl-W}"), "XYabc");
  EXPECT_TRUE(h.rt.sets.readInsert);
}

TEST_F(MemoFixture, EditingKeys) {
  // Insert mode matters here: overwriting, the "<" would replace the "x" instead of going before
  // it.
  h.rt.sets.readInsert = true;
  struct {
    const char* text;
    const char* keys;
    const char* want;
  } cases[] = {
      {"one\r\ntwo\r\nthree", "{Down}{Ctrl-Y}{Ctrl-W}", "one\r\nthree"},
      {"one two", "{Ctrl-T}{Ctrl-W}", "two"},
      {"ab", "{End}{Backspace}{Ctrl-W}", "a"},
      {"ab\r\ncd", "{End}{Del}{Ctrl-W}", "abcd"},
      {"abc", "{Right}{Enter}{Ctrl-W}", "a\r\nbc"},
      {"x", "{Ctrl-PgDn}!{Ctrl-PgUp}<{Ctrl-W}", "<x!"},
      {"ab", "{Tab}{Ctrl-W}", "    ab"},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.text, c.keys), c.want) << c.keys;
}

TEST_F(MemoFixture, ViewingOnlyChangesNothing) {
  o.edit = false;
  bool saved = false;
  EXPECT_EQ(run("fixed text", "abc{Del}{Enter}{Ctrl-Y}{Ctrl-W}", &saved), "fixed text");
  // The text is exactly ten characters, the full width, yet its last word wraps to the second row.
  EXPECT_EQ(h.at(5, 10, 10), "fixed     ");
  EXPECT_EQ(h.at(6, 10, 10), "text      ");
}

TEST_F(MemoFixture, UserFunctionModesAndReturns) {
  struct Call {
    int mode, line, col, key;
  };
  std::vector<Call> calls;
  bool esc = false;
  o.user = [&](int mode, int line, int col) {
    calls.push_back({mode, line, col, h.keys.lastKey()});
    if (mode == memo::Idle || mode == memo::Init) return memo::Default;
    int k = h.keys.lastKey();
    if (k == key::F5) {
      // The pushed key comes back as a key exception of its own, and the default answer to it then
      // ends the edit.
      h.keys.push(key::CtrlW);
      return memo::Default;
    }
    if (k == key::Esc && !esc) {
      esc = true;
      return memo::Ignore;
    }  // the first Esc is refused
    return memo::Default;
  };
  h.rt.sets.readInsert = true;
  std::string r = run("ab\r\ncd", "{Esc}{Down}{End}x{Pause 1}{F5}");
  EXPECT_EQ(r, "ab\r\ncdx");
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front().mode, memo::Init);
  // Every key exception carries the mode of the text's state and the cursor.
  std::vector<std::pair<int, int>> exceptions;  // mode, key
  for (auto& c : calls)
    if (c.mode == memo::KeyUnchanged || c.mode == memo::KeyChanged)
      exceptions.push_back({c.mode, c.key});
  // Down, End and the typed x raise no exception. Esc comes before the x and reports unchanged
  // text; the two later keys report changed text.
  std::vector<std::pair<int, int>> want = {{memo::KeyUnchanged, key::Esc},
                                           {memo::KeyChanged, key::F5},
                                           {memo::KeyChanged, key::CtrlW}};
  EXPECT_EQ(exceptions, want);
  // The F5 call saw the cursor after the typed x: line 2, column 3.
  for (auto& c : calls)
    if (c.key == key::F5 && c.mode == memo::KeyChanged) {
      // Lines count from 1 but columns from 0: after "cdx" the cursor is at column 3.
      EXPECT_EQ(c.line, 2);
      EXPECT_EQ(c.col, 3);
    }
  bool idle = false;
  for (auto& c : calls) idle = idle || c.mode == memo::Idle;
  EXPECT_TRUE(idle);
}

TEST_F(MemoFixture, UserFunctionCanRemapAKey) {
  o.user = [&](int mode, int, int) {
    if (mode != memo::KeyUnchanged && mode != memo::KeyChanged) return memo::Default;
    // A key code as the answer makes the editor act on that key in place of the one pressed.
    return h.keys.lastKey() == key::F10 ? key::CtrlW : memo::Default;
  };
  bool saved = false;
  EXPECT_EQ(run("a", "b{F10}", &saved), "b");
  EXPECT_TRUE(saved);
}

TEST_F(MemoFixture, PagesAndScrollsSideways) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line" + std::to_string(i) + "\r\n";
  std::string top;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { top = h.at(5, 10, 10); });
  run(text, "{PgDn}{F2}{Esc}");
  EXPECT_EQ(top, "line6     ");
  run(text, "{Ctrl-PgDn}{F2}{Esc}");
  // The 30 line ends make 31 lines, so the five rows show line27 to line30 and the empty one.
  EXPECT_EQ(top, "line27    ");  // the empty last line at the bottom row
  o.lineWidth = 40;
  run("0123456789abcdefghij", "{End}{F2}{Esc}");
  // The cursor stands after 20 characters, at column 20, so the ten columns shown are 11 to 20,
  // from "b" to the blank under the cursor.
  EXPECT_EQ(top, "bcdefghij ");
  EXPECT_EQ(h.screen.col(), 19);
}

TEST_F(MemoFixture, AKeyRepaintsOnlyWhatChanged) {
  std::string text(2000, 'x');
  std::uint64_t before = 0, after = 0;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { before = h.screen.cellWrites(); });
  h.keys.setKey(key::F3, [&](int, const WaitPlace&) { after = h.screen.cellWrites(); });
  // Overwriting keeps the length and the wrapping, so a typed character changes one cell; an
  // insertion would shift the text after it.
  h.rt.sets.readInsert = false;
  run(text, "{F2}{Right}{F3}{Esc}");
  EXPECT_EQ(after, before);  // a cursor move writes no cells
  run(text, "{F2}y{F3}{Esc}");
  EXPECT_EQ(after - before, 1u);
}

}  // namespace
