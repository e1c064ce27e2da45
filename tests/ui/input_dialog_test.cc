/*
 * Runs the input boxes from scripted keys and checks the returned values, the frame as F10
 * pictured it and the screen left behind. boxGet() hands back the result, popRead() edits through
 * pointers and oneRead() goes through variable names.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include "ui/text.h"
#include "ui_fixture.h"

namespace tl {
namespace {

using xbase::Value;

TEST(BoxGet, ExtensionInputGeometryAndResult) {
  InputBoxOptions opt;
  opt.picture = "@!";
  UiHeadless h("{F10}zip");
  const InputBoxGeometry g =
      inputBoxGeometry(h.rt, "Load Extension List",
                       "Enter 3 Character Extensions:", Value::chr("   "), opt);
  // The prompt has 29 characters, then come a blank and 3 input columns: 33. Two blanks on each
  // side make 37 inside the frame, hence the prompt at column 23 and the input at 53.
  EXPECT_EQ(g.width, 33);
  EXPECT_EQ(g.right - g.left - 1, 37);  // inside the frame
  h.screen.setPos(2, 2);
  Value got =
      boxGet(h.rt, "Load Extension List", "Enter 3 Character Extensions:", Value::chr("   "), opt);
  EXPECT_EQ(got.str(), "ZIP");
  const auto& s = h.shots.at(0);
  EXPECT_EQ(s.at(7, 20, 1), "┌");
  EXPECT_EQ(s.at(15, 58, 1), "┘");
  EXPECT_EQ(s.at(9, 20, 1), "├");
  EXPECT_EQ(s.at(13, 58, 1), "┤");
  EXPECT_EQ(s.at(8, 21, 37), center(Value::chr("Load Extension List"), 37));
  EXPECT_EQ(s.at(14, 21, 23), "  Enter=Done Esc=Cancel");
  EXPECT_EQ(s.at(11, 23, 29), "Enter 3 Character Extensions:");
  EXPECT_EQ(s.attr(11, 53), 0x0F);  // the input being edited, W+/N
  EXPECT_EQ(h.screen.row(), 2);
  EXPECT_EQ(h.line(11), "");
}

TEST(BoxGet, EscKeepsTheValueAndValidHoldsTheInput) {
  UiHeadless e("ab{Esc}");
  EXPECT_EQ(boxGet(e.rt, "T", "Name:", Value::chr("xyz")).str(), "xyz");
  InputBoxOptions opt;
  opt.valid = "X_GET <> '   '";
  // Enter on blanks is refused and the input stays open; if it were accepted, "abc" would remain
  // unread and the last check would fail.
  ExprHeadless v("{Enter}abc");
  EXPECT_EQ(boxGet(v.rt, "T", "Code:", Value::chr("   "), opt).str(), "abc");
  EXPECT_EQ(v.remaining(), 0u);
}

TEST(PopRead, EditsTheValuesInPlace) {
  UiHeadless h("{F10}xyz{Enter}");
  Value a = Value::chr("abc"), b = Value::num(5, 3, 0);
  // Typing xyz fills the first input and moves on, so Enter ends the second and leaves b at 5.
  popRead(h.rt, false, {{"First", &a, ""}, {"Second", &b, "999"}});
  EXPECT_EQ(a.str(), "xyz");
  EXPECT_EQ(b.num(), 5);
  // w = 6 + 3 + 4 = 13: left = 34, top = 10; prompts on rows 11 and 12.
  const auto& s = h.shots.at(0);
  EXPECT_EQ(s.at(11, 36, 5), "First");
  EXPECT_EQ(s.at(12, 36, 6), "Second");
  EXPECT_EQ(s.at(11, 42, 3), "abc");
  EXPECT_EQ(s.at(10, 34, 1), "┌");
  EXPECT_FALSE(h.screen.cursorOn());
  EXPECT_EQ(h.line(11), "");
}

TEST(OneRead, EditsNamedVariables) {
  UiHeadless h("{F10}ab{Enter}");
  h.vars.assign("CWHO", Value::chr("    "));
  oneRead(h.rt, {{"Who:", "CWHO", ""}});
  EXPECT_EQ(h.vars.find("CWHO")->str(), "ab  ");
  // d = 4: top = 11, rows 11-15; w = 6: left = 37.
  const auto& s = h.shots.at(0);
  EXPECT_EQ(s.at(11, 37, 1), "┌");
  EXPECT_EQ(s.at(12, 39, 4), "Who:");
  EXPECT_EQ(s.at(15, 44, 1), "┘");
  UiHeadless none;
  // With nothing to read it must return at once, since this terminal has no keys to give.
  oneRead(none.rt, {});
}

}  // namespace
}  // namespace tl
