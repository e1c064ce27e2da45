// A run time with memory variables, the built-in library and in-memory
// tables, for the expression tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "xbase/clock.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/memory_tables.h"
#include "xbase/expr/quote.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/format.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace xbase {

class ExprTest : public ::testing::Test {
 protected:
  ExprTest() : ev(rt) {
    rt.vars = &vars;
    rt.functions = &reg;
    rt.eval = &ev;
    rt.clock = &clock;
    registerBuiltins(reg);
    ev.setTables(&tables);
  }

  Value eval(const std::string& text) { return ev.eval(text); }
  // Type letter, a colon and the display text: "C:abc", "L:.T.", "N:5"
  // (numbers without their leading blanks).
  std::string show(const std::string& text) {
    Value v = eval(text);
    std::string d = displayText(v, rt.sets);
    if (v.isNum()) d.erase(0, d.find_first_not_of(' '));
    return std::string(1, v.typeLetter()) + ":" + d;
  }
  // A table of texts and what `show` gives for each; a text that raises
  // an error is a failure of its own row.
  struct Case {
    const char* text;
    const char* expected;
  };
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      try {
        EXPECT_EQ(show(c.text), c.expected) << c.text;
      } catch (const Error& e) {
        ADD_FAILURE() << c.text << " raised " << e.description << " (" << e.operation << ")";
      }
    }
  }
  // The description of the error an evaluation raises, or "" when none.
  std::string errorOf(const std::string& text) {
    try {
      ev.eval(text);
    } catch (const Error& e) {
      return e.description;
    }
    return "";
  }

  // A list table in area 1 like the program's: FNAME C12, SIZE N7, DATE D,
  // COMMENTS C52, NOTES M.
  void openList() {
    tables.open(1, "LIST",
                {{"FNAME", 'C', 12, 0},
                 {"SIZE", 'N', 7, 0},
                 {"DATE", 'D', 8, 0},
                 {"COMMENTS", 'C', 52, 0},
                 {"NOTES", 'M', 10, 0}});
    tables.append(1, {Value::chr("PKZ204G.EXE"), Value::num(202574),
                      Value::date(dayFromYmd(1993, 2, 1)), Value::chr("PKZIP compression utility"),
                      Value::memo("memo text")});
    tables.append(1,
                  {Value::chr("README.TXT"), Value::num(1200), Value::date(dayFromYmd(1991, 5, 3)),
                   Value::chr("Read me first"), Value::memo("")});
    tables.go(1, 1);
    tables.select(1);
  }

  Runtime rt;
  MemVars vars;
  Registry reg;
  Evaluator ev;
  MemoryTables tables;
  VirtualClock clock{1994, 9, 15, 10, 30, 0};
};

}  // namespace xbase
