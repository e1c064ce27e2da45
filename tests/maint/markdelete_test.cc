/*
 * Drives markDelete from key scripts: the first keys build a query by menu, the rest answer the
 * question about the marked records. Each case runs with two thread settings and must give the
 * same records, marks and query text both times. outcome() reads the table back after the command.
 * The last test looks at the screen while the question is still waiting.
 */
#include "maint/markdelete.h"

#include <gtest/gtest.h>

#include "tools/tools_fixture.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

// The query (QTY>0) built by menu: it matches the first two records.
constexpr const char* kBuild = "B{Down}{Down}{Enter}{Enter}>{Enter}{Enter}0{Enter}DQ";
// A query that matches nothing.
constexpr const char* kBuildNone = "B{Down}{Down}{Enter}{Enter}>{Enter}{Enter}99{Enter}DQ";

struct Outcome {
  std::vector<std::string> names;  // the records left, in order
  std::vector<bool> marked;
};

Outcome outcome(CommandFixture& fx) {
  Outcome o;
  // No index is open in these tests, so this walk gives the records in file order.
  xbase::WorkArea& wa = fx.areas().current();
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    std::string n = wa.get("NAME").str();
    // Cuts at the first blank, so this suits only names without blanks inside them.
    o.names.push_back(n.substr(0, n.find(' ')));
    o.marked.push_back(wa.deleted());
  }
  return o;
}

TEST(MarkDelete, TheAnswersToTheQuestion) {
  struct Case {
    std::string keys;
    // Record 3 has QTY 0 and matches neither query, so its mark shows how older marks fare. UNMARK
    // and Esc clear it, Mark Only keeps it. It also makes the question appear when the query
    // itself matches nothing.
    bool markThirdBefore;
    std::vector<std::string> names;
    std::vector<bool> marked;
  } cases[] = {
      {std::string(kBuild) + "{Enter}", false, {"SMALL"}, {false}},  // Delete Now
      {std::string(kBuild) + "{Right}{Enter}", false, {"A", "B", "SMALL"}, {true, true, false}},
      {std::string(kBuild) + "{Right}{Right}{Enter}",
       true,
       {"A", "B", "SMALL"},
       {false, false, false}},
      {std::string(kBuild) + "{Esc}",
       true,
       {"A", "B", "SMALL"},
       {false, false, false}},  // Esc unmarks
      {kBuildNone,
       false,
       {"A", "B", "SMALL"},
       {false, false, false}},  // nothing marked: no question
      {std::string(kBuildNone) + "{Right}{Right}{Enter}",
       true,
       {"A", "B", "SMALL"},
       {false, false, false}},
      {std::string(kBuildNone) + "{Right}{Enter}", true, {"A", "B", "SMALL"}, {false, false, true}},
      {"{Esc}", true, {"A", "B", "SMALL"}, {false, false, true}},  // no query: nothing happens
  };
  // On one thread, and on several (a table counted as large enough).
  for (uint32_t from : {100000u, 2u})
    for (const Case& c : cases) {
      CommandFixture fx(c.keys);
      // The table has three records: a limit of 100000 keeps the scan on one thread, a limit of 2
      // lets it be split.
      fx.areas().setParallelFrom(from);
      fx.areas().setScanThreads(3);
      tltest::makeTable(fx, "T", {{"A", 5}, {"B", 1}, {"SMALL", 0}});
      fx.app.dbfName = "T";
      // Begins empty, so the {Esc} case can show that leaving the query menu sets nothing.
      fx.setVar("QUERY_EXP", Value::chr(""));
      if (c.markThirdBefore) {
        fx.areas().current().go(3);
        fx.areas().current().deleteRecord();
      }
      markDelete(fx.rt());
      const Outcome o = outcome(fx);
      EXPECT_EQ(o.names, c.names) << c.keys;
      EXPECT_EQ(o.marked, c.marked) << c.keys;
      const std::string q = fx.rt().vars->find("QUERY_EXP")->str();
      // rfind from position 0 matches only at the start, so it tests for a prefix. The two scripts
      // part at the number typed, 0 or 99. The query stays set whatever the answer, even after the
      // records are deleted.
      EXPECT_EQ(q, c.keys == "{Esc}"              ? ""
                   : c.keys.rfind(kBuild, 0) == 0 ? "(QTY>0)"
                                                  : "(QTY>99)")
          << c.keys;
    }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(MarkDelete, TheQuestionBox) {
  tltest::CommandFixture fx(std::string("B{Down}{Down}{Enter}{Enter}>{Enter}{Enter}0{Enter}DQ") +
                            "{F10}{Right}{Enter}");
  std::vector<std::string> rows;
  // F10 comes right after the query keys, when the question box is waiting, so the handler copies
  // the screen with the box on it. The {Right}{Enter} after it then answers Mark Only, which lets
  // the command end.
  fx.rt().keys->setKey(xbase::key::F10, [&](int, const xbase::WaitPlace&) {
    for (int r = 0; r < 25; ++r) rows.push_back(fx.row(r));
  });
  tltest::makeTable(fx, "T", {{"A", 5}, {"B", 1}});
  fx.app.dbfName = "T";
  fx.setVar("QUERY_EXP", xbase::Value::chr(""));
  markDelete(fx.rt());
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  for (const char* text :
       {"DELETE RECORDS", "Delete The Marked Records?", "Delete Now", "Mark Only, Exit", "UNMARK"})
    EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
  // The wait notice of the marking stays on row 23 until the panel is repainted.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[23].find("Marking Records: T"), std::string::npos) << rows[23];
}

}  // namespace
}  // namespace tl
