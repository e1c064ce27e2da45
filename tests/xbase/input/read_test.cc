#include "xbase/input/read.h"

#include <gtest/gtest.h>

#include "support/headless.h"
#include "xbase/expr/evaluator.h"
#include "xbase/memvar.h"
#include "xbase/screen/keys.h"

using namespace xbase;

namespace {

struct ReadFixture : ::testing::Test {
  tltest::Headless h;
  MemVars vars;
  Evaluator eval{h.rt};
  GetList gets;

  ReadFixture() {
    h.rt.vars = &vars;
    h.rt.eval = &eval;
  }
  // @ row, col GET name PICTURE pic, over a memory variable.
  GetInput& get(int row, int col, const std::string& name, Value v, std::string pic = {},
                std::string valid = {}) {
    vars.assign(name, v);
    GetInput in;
    in.row = row;
    in.col = col;
    in.name = name;
    in.bind = GetBinding::memvar(vars, name);
    in.picture = std::move(pic);
    in.validText = std::move(valid);
    return gets.add(h.rt, std::move(in));
  }
  Value var(const std::string& name) { return *vars.find(name); }
  bool read(std::string_view keys) {
    h.feed(keys);
    return gets.read(h.rt);
  }
};

// Character edits: each case starts on a fresh 8-character input.
TEST_F(ReadFixture, CharacterEditingKeys) {
  struct {
    const char* start;
    const char* pic;
    const char* keys;
    const char* want;
  } cases[] = {
      {"        ", "", "abc{Enter}", "abc     "},
      {"        ", "@!", "abc{Enter}", "ABC     "},
      {"hello   ", "", "{End}!{Enter}", "hello!  "},
      {"hello   ", "", "{Right}{Del}{Enter}", "hllo    "},
      {"hello   ", "", "{End}{Backspace}{Backspace}{Enter}", "hel     "},
      {"hello wo", "", "{Right}{Right}{Ctrl-Y}{Enter}", "he      "},
      {"one two ", "", "{Ctrl-T}{Enter}", "two     "},
      {"hello   ", "", "xy{Ctrl-U}{Enter}", "hello   "},
      {"hello   ", "@K", "x{Enter}", "x       "},
      {"hello   ", "@K", "{Right}x{Enter}", "hxllo   "},  // a cursor key first keeps the text
      {"hello   ", "", "{Ins}XY{Ins}{Enter}", "XYhello "},
      {"abcdefgh", "", "{Home}{Right}{Left}Z{Enter}", "Zbcdefgh"},
  };
  for (auto& c : cases) {
    h.rt.sets.readInsert = false;
    get(1, 1, "S", Value::chr(c.start), c.pic);
    bool updated = read(c.keys);
    EXPECT_EQ(var("S").str(), c.want) << c.keys;
    EXPECT_EQ(updated, std::string(c.want) != c.start) << c.keys;
  }
}

TEST_F(ReadFixture, EscLeavesTheVariableAsItWas) {
  get(2, 5, "NAME", Value::chr("Smith   "));
  EXPECT_FALSE(read("Jones{Esc}"));
  EXPECT_EQ(var("NAME").str(), "Smith   ");
  EXPECT_EQ(h.keys.lastKey(), key::Esc);
  EXPECT_EQ(gets.exitKey(), key::Esc);
  EXPECT_EQ(h.at(2, 5, 8), "Smith   ");  // shown as it was
  EXPECT_EQ(gets.size(), 0u);            // READ uses up its inputs
}

// Esc gives up only the input being edited: inputs already left keep what
// was typed, so a form that asks "Abort?" after Esc can show the page again
// with the values as edited.
TEST_F(ReadFixture, EscKeepsTheInputsAlreadyLeft) {
  get(1, 1, "FIRST", Value::chr("aaaa"));
  get(2, 1, "SECOND", Value::chr("bbbb"));
  EXPECT_TRUE(read("xy{Enter}zz{Esc}"));
  EXPECT_EQ(var("FIRST").str(), "xyaa");
  EXPECT_EQ(var("SECOND").str(), "bbbb");
  EXPECT_EQ(h.keys.lastKey(), key::Esc);
  EXPECT_EQ(h.at(2, 1, 4), "bbbb");
}

TEST_F(ReadFixture, ConfirmDecidesWhetherTypingPastTheEndMovesOn) {
  get(1, 1, "A", Value::chr("  "));
  get(2, 1, "B", Value::chr("  "));
  read("xyzw");  // CONFIRM off: "xy" fills A, "zw" fills B and ends the READ
  EXPECT_EQ(var("A").str(), "xy");
  EXPECT_EQ(var("B").str(), "zw");
  EXPECT_EQ(h.remaining(), 0u);

  h.rt.sets.confirm = true;
  get(1, 1, "A", Value::chr("  "));
  get(2, 1, "B", Value::chr("  "));
  read("xyz{Enter}q{Enter}");  // the z overwrites the last position of A
  EXPECT_EQ(var("A").str(), "xz");
  EXPECT_EQ(var("B").str(), "q ");
}

TEST_F(ReadFixture, NumbersAreTypedFromTheRight) {
  struct {
    double start;
    const char* pic;
    const char* keys;
    double want;
  } cases[] = {
      {0, "9999.99", "12{Enter}", 12},
      {0, "9999.99", "12.5{Enter}", 12.5},
      {0, "9999.99", "7.25", 7.25},  // the last decimal fills the input
      {0, "9999", "-42{Enter}", -42},
      {0, "9999", "5-{Enter}", -5},
      {123, "9999", "{Enter}", 123},
      {123, "9999", "9{Enter}", 9},  // the first digit replaces the value
      {123, "9999", "45{Backspace}{Enter}", 4},
      {123, "9999", "{Left}5{Enter}", 153},  // moved by hand first: edits in place
      {12.5, "9999.99", ".75", 12.75},       // the point keeps the whole part
  };
  for (auto& c : cases) {
    get(1, 1, "N", Value::num(c.start, 7, 2), c.pic);
    read(c.keys);
    EXPECT_DOUBLE_EQ(var("N").num(), c.want) << c.pic << " " << c.keys;
    EXPECT_EQ(h.remaining(), 0u) << c.keys;
  }
}

TEST_F(ReadFixture, NumberFilledLeavesWithoutConfirm) {
  get(1, 1, "N", Value::num(0, 3, 0), "999");
  get(2, 1, "M", Value::num(0, 3, 0), "999");
  read("1234{Enter}");
  EXPECT_DOUBLE_EQ(var("N").num(), 123);
  EXPECT_DOUBLE_EQ(var("M").num(), 4);
}

TEST_F(ReadFixture, DatesMustBeDates) {
  get(1, 1, "D", Value::date(0));
  // 13/45/94 is refused and the input stays open; Ctrl-U brings back the
  // empty date, which is accepted.
  read("134594{Enter}{Ctrl-U}{Enter}");
  EXPECT_EQ(var("D").day(), 0);
  EXPECT_EQ(h.remaining(), 0u);
  get(1, 1, "D", Value::date(0));
  read("091594{Enter}");
  EXPECT_EQ(var("D").day(), dayFromYmd(1994, 9, 15));
}

TEST_F(ReadFixture, LogicalInputs) {
  get(1, 1, "L", Value::logic(false), "Y");
  get(2, 1, "M", Value::logic(true), "L");
  read("yf");
  EXPECT_TRUE(var("L").logic());
  EXPECT_FALSE(var("M").logic());
  get(1, 1, "L", Value::logic(false), "Y");
  read("x{Enter}");  // not a logical: refused
  EXPECT_FALSE(var("L").logic());
}

TEST_F(ReadFixture, ValidKeepsTheInputOpenWhileFalse) {
  auto& in = get(1, 1, "N", Value::num(0, 3, 0), "999", "N > 0");
  int calls = 0;
  in.valid = [&] {
    ++calls;
    return true;
  };
  read("0{Enter}{Enter}5{Enter}");
  EXPECT_DOUBLE_EQ(var("N").num(), 5);
  EXPECT_EQ(calls, 1);  // the callable runs only once the text holds
  // A callable bound to C++ state.
  Value held = Value::chr("ab");
  GetInput c;
  c.row = 3;
  c.name = "HELD";
  c.bind = GetBinding::ref(held);
  c.valid = [&] { return held.str() != "no"; };
  gets.add(h.rt, c);
  read("no{Enter}ok{Enter}");
  EXPECT_EQ(held.str(), "ok");
}

TEST_F(ReadFixture, EscAfterAFailedValidPutsTheValueBack) {
  get(1, 1, "N", Value::num(7, 3, 0), "999", "N > 10");
  read("3{Enter}{Esc}");
  EXPECT_DOUBLE_EQ(var("N").num(), 7);
}

TEST_F(ReadFixture, UpDownAndReadExit) {
  auto two = [&] {
    get(1, 1, "A", Value::chr("a "));
    get(2, 1, "B", Value::chr("b "));
  };
  two();
  read("{Up}{Down}{Down}{Down}X{Up}Y{Enter}{Enter}");  // READEXIT off: the ends hold
  EXPECT_EQ(var("A").str(), "Y ");
  EXPECT_EQ(var("B").str(), "X ");
  EXPECT_EQ(h.remaining(), 0u);

  h.rt.sets.readExit = true;
  two();
  read("{Up}");
  EXPECT_EQ(h.keys.lastKey(), key::Up);
  two();
  read("{Down}Q{Down}");
  EXPECT_EQ(var("B").str(), "Q ");
  EXPECT_EQ(h.keys.lastKey(), key::Down);
}

TEST_F(ReadFixture, PgUpPgDnAndCtrlWEndTheReadKeepingValues) {
  for (const char* k : {"{PgDn}", "{PgUp}", "{Ctrl-W}"}) {
    get(1, 1, "A", Value::chr(" "));
    get(2, 1, "B", Value::chr(" "));
    read(std::string("q") + k);
    EXPECT_EQ(var("A").str(), "q") << k;
    EXPECT_EQ(h.remaining(), 0u);
    EXPECT_EQ(h.keys.lastKey(), key::parse(k)[0]);
  }
}

TEST_F(ReadFixture, SetKeyRunsInsideReadWithThePlaceAndColours) {
  h.rt.errors.enterProc("SFV_EDITIT", 42);
  h.screen.setColor("W/B,GR+/R,,,BG/N");
  get(1, 1, "FIRST", Value::chr("aa"));
  get(2, 1, "SECOND", Value::chr("bb"));
  WaitPlace seen;
  std::string rv;
  std::uint8_t activeAttr = 0, otherAttr = 0;
  h.keys.setKey(key::F2, [&](int, const WaitPlace& p) {
    seen = p;
    rv = readVar();
    activeAttr = h.attr(2, 1);
    otherAttr = h.attr(1, 1);
    h.keys.push(key::parse("zz"));  // a lookup types into the open input
  });
  read("{Down}{F2}{Enter}");
  EXPECT_EQ(seen.proc, "SFV_EDITIT");
  EXPECT_EQ(seen.line, 42);
  EXPECT_EQ(seen.var, "SECOND");
  EXPECT_EQ(rv, "SECOND");
  EXPECT_EQ(activeAttr, h.screen.enhancedAttr());
  EXPECT_EQ(otherAttr, h.screen.unselectedAttr());
  EXPECT_EQ(var("SECOND").str(), "zz");
  EXPECT_EQ(readVar(), "");
  EXPECT_EQ(h.attr(2, 1), h.screen.unselectedAttr());
}

TEST_F(ReadFixture, InsertKeyTogglesModeAndCursorShape) {
  h.screen.setCursor(CursorShape::Normal);
  get(1, 1, "S", Value::chr("ab  "));
  CursorShape during = CursorShape::None;
  h.keys.setKey(key::F3, [&](int, const WaitPlace&) { during = h.screen.cursor(); });
  read("{Ins}{F3}X{Enter}");
  EXPECT_TRUE(h.rt.sets.readInsert);
  EXPECT_EQ(during, CursorShape::Insert);
  EXPECT_EQ(var("S").str(), "Xab ");
  EXPECT_EQ(h.screen.cursor(), CursorShape::Normal);  // put back after the READ
}

TEST_F(ReadFixture, ScrollingAndLiteralPictures) {
  get(1, 1, "LONG", Value::chr(std::string(20, ' ')), "@S5");
  EXPECT_EQ(h.at(1, 1, 6), "      ");
  std::string seen;
  h.keys.setKey(key::F4, [&](int, const WaitPlace&) { seen = h.at(1, 1, 5); });
  read("abcdefgh{F4}{Enter}");
  EXPECT_EQ(seen, "efgh ");  // the cursor stands after the h
  EXPECT_EQ(var("LONG").str(), "abcdefgh" + std::string(12, ' '));

  get(1, 1, "PHONE", Value::chr("       "), "@R 999-9999");
  read("5551234");
  EXPECT_EQ(var("PHONE").str(), "5551234");
  EXPECT_EQ(h.at(1, 1, 8), "555-1234");
}

TEST_F(ReadFixture, WhenFalseSkipsTheInput) {
  get(1, 1, "A", Value::chr(" "));
  get(2, 1, "B", Value::chr(" ")).when = [] { return false; };
  get(3, 1, "C", Value::chr(" "));
  read("xy");
  EXPECT_EQ(var("A").str(), "x");
  EXPECT_EQ(var("B").str(), " ");
  EXPECT_EQ(var("C").str(), "y");
  // Backwards over a skipped first input: the input stays open.
  get(1, 1, "A", Value::chr(" ")).when = [] { return false; };
  get(2, 1, "B", Value::chr("  "));
  read("{Up}q{Enter}");
  EXPECT_EQ(var("B").str(), "q ");
  EXPECT_EQ(h.remaining(), 0u);
  // No input may be edited: the READ ends at once.
  get(1, 1, "A", Value::chr(" ")).when = [] { return false; };
  EXPECT_FALSE(gets.read(h.rt));
}

}  // namespace

#include "xbase/expr/registry.h"
#include "xbase/input/functions.h"

namespace {

TEST_F(ReadFixture, FunctionsForExpressions) {
  Registry reg;
  registerInputFunctions(reg);
  h.rt.functions = &reg;
  EXPECT_FALSE(eval.eval("READINSERT(.T.)").logic());
  EXPECT_TRUE(h.rt.sets.readInsert);
  EXPECT_TRUE(eval.eval("READINSERT()").logic());
  EXPECT_FALSE(eval.eval("READEXIT(.T.)").logic());
  EXPECT_TRUE(h.rt.sets.readExit);
  get(1, 1, "CITY", Value::chr("    "));
  std::string inside;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { inside = eval.eval("READVAR()").str(); });
  read("{F2}{Enter}");
  EXPECT_EQ(inside, "CITY");
  EXPECT_EQ(eval.eval("READVAR()").str(), "");
}

}  // namespace

namespace {

// Values an input cannot edit (nothing to type into) are left as they were.
TEST_F(ReadFixture, OddValuesAreLeftAsTheyWere) {
  get(1, 1, "EMPTY", Value::chr(""));
  get(2, 1, "NOTHING", Value());
  get(3, 1, "LIST", Value::newArray(2));
  read("abc{Enter}x{Enter}y{Enter}");
  EXPECT_EQ(var("EMPTY").str(), "");
  EXPECT_TRUE(var("NOTHING").isNil());
  EXPECT_TRUE(var("LIST").isArray());
  EXPECT_EQ(h.remaining(), 0u);
}

}  // namespace

namespace {

TEST_F(ReadFixture, AKeyRepaintsOnlyWhatChanged) {
  get(1, 1, "A", Value::chr("hello world "));
  get(2, 1, "B", Value::chr("second      "));
  std::uint64_t before = 0, after = 0;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { before = h.screen.cellWrites(); });
  h.keys.setKey(key::F3, [&](int, const WaitPlace&) { after = h.screen.cellWrites(); });
  read("{F2}{Right}{F3}{Enter}{Enter}");
  EXPECT_EQ(after, before);  // a cursor move writes nothing
  get(1, 1, "A", Value::chr("hello world "));
  read("{F2}J{F3}{Enter}");
  EXPECT_EQ(after - before, 1u);
}

}  // namespace

namespace {

// A SET KEY procedure may run a READ of its own (a lookup dialog); the outer
// READ goes on where it was.
TEST_F(ReadFixture, ReadInsideASetKeyProcedure) {
  get(1, 1, "OUTER", Value::chr("    "));
  std::string innerVar, afterInner;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) {
    GetList inner;
    vars.assign("INNER", Value::chr("  "));
    GetInput in;
    in.row = 10;
    in.name = "INNER";
    in.bind = GetBinding::memvar(vars, "INNER");
    inner.add(h.rt, in);
    h.keys.setKey(key::F3, [&](int, const WaitPlace& p) { innerVar = p.var; });
    inner.read(h.rt);
    afterInner = readVar();
  });
  read("ab{F2}{F3}zzcd{Enter}");  // zz fills the inner input and ends its READ
  EXPECT_EQ(innerVar, "INNER");
  EXPECT_EQ(afterInner, "OUTER");
  EXPECT_EQ(var("INNER").str(), "zz");
  EXPECT_EQ(var("OUTER").str(), "abcd");
}

}  // namespace
