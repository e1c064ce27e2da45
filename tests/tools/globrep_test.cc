#include "tools/globrep.h"

#include <gtest/gtest.h>

#include "lists/blddbf.h"
#include "tools/record_fixture.h"
#include "xbase/dbf/workarea.h"
#include "xbase/lib/format.h"

namespace tl {
namespace {

using tltest::ToolFixture;
using xbase::FieldDesc;
using xbase::Value;

struct Item {
  const char* name;
  double qty;
  const char* when;  // YYYYMMDD or ""
  const char* text;
};

// ITEMS.DBF: NAME C 12, QTY N 5, PRICE N 5.2, WHEN D, FLAG L, SHORT C 6,
// TEXT C 12, NOTES M.
void makeItems(ToolFixture& fx, const std::vector<Item>& rows) {
  fx.areas().select(1);
  fx.areas().closeCurrent();
  ASSERT_TRUE(bldDbf(fx.areas(), "ITEMS",
                     std::string_view("NAME,C,12:QTY,N,5:PRICE,N,5,2:WHEN,D,8:FLAG,L,1:SHORT,C,6:"
                                      "TEXT,C,12:NOTES,M,10")));
  xbase::WorkArea& wa = fx.wa();
  for (const Item& r : rows) {
    wa.appendBlank();
    wa.put("NAME", Value::chr(r.name));
    wa.put("QTY", Value::num(r.qty));
    if (*r.when) {
      const std::string w = r.when;
      wa.put("WHEN",
             Value::date(xbase::dayFromYmd(std::stoi(w.substr(0, 4)), std::stoi(w.substr(4, 2)),
                                           std::stoi(w.substr(6, 2)))));
    }
    wa.put("TEXT", Value::chr(r.text));
  }
  wa.flush();
  wa.goTop();
  // The colour scheme is made first, as at start-up (making it clears the query).
  ensureColourScheme(fx.rt());
}

std::vector<Item> items() {
  return {{"pkzip v2", 150, "19920301", "42 files"},
          {"arc", 7, "", "none"},
          {"zoo", 99, "19930115", "  12.5kb"}};
}

// One field of every record, trimmed, joined by "|".
std::string column(ToolFixture& fx, const char* field) {
  std::string out;
  xbase::WorkArea& wa = fx.wa();
  for (wa.goTop(); !wa.eof(); wa.skip(1)) {
    const Value v = wa.get(field);
    out += (out.empty() ? "" : "|") + xbase::trimBoth(xbase::displayText(v, fx.rt().sets));
  }
  return out;
}

TEST(GlobalReplaceConversion, EachTargetTypeFromEachSource) {
  xbase::Sets sets;
  const FieldDesc price{"PRICE", 'N', 5, 2}, qty{"QTY", 'N', 5, 0}, c5{"C5", 'C', 5, 0},
      c6{"C6", 'C', 6, 0}, date{"D", 'D', 8, 0}, logic{"L", 'L', 1, 0};
  const Value mar1 = Value::date(xbase::dayFromYmd(1992, 3, 1));
  struct Case {
    Value source;
    FieldDesc target;
    const char* shown;
    bool fits;
  } cases[] = {
      {Value::num(150), price, "0.00", false},   // beyond 99.99
      {Value::num(-150), price, "0.00", false},  // below the lowest that fits
      {Value::num(99.99), price, "99.99", true},
      {Value::num(12.345), price, "12.35", true},  // rounded to the decimals
      {Value::num(150), c5, "150", true},          // digits, not the padded text
      {Value::num(123456), c5, "", false},         // digits wider than the field
      {mar1, c6, "03/01/", true},                  // the first six characters
      {Value::logic(true), c5, "T", true},
      {Value::chr("42abc"), qty, "42", true},  // the leading digits
      {Value::chr("abc"), qty, "0", true},
      {mar1, qty, "0", false},  // eight digits into five
      {mar1, FieldDesc{"N8", 'N', 8, 0}, "19920301", true},
      {Value::chr("03/01/92xx"), date, "03/01/92", true},
      {Value::chr("        "), date, "/  /", true},
      {Value::logic(true), logic, ".T.", true},
  };
  for (const Case& c : cases) {
    bool fits = true;
    const Value v = sfmrConvt(c.source, c.target, sets, fits);
    EXPECT_EQ(xbase::trimBoth(xbase::displayText(v, sets)), c.shown)
        << xbase::displayText(c.source, sets) << " into " << c.target.name;
    EXPECT_EQ(fits, c.fits) << xbase::displayText(c.source, sets) << " into " << c.target.name;
  }
}

TEST(GlobalReplace, CaseChangesOverTheChosenRecords) {
  struct Case {
    const char* keys;
    const char* query;
    const char* names;
  } cases[] = {
      // NAME to upper case, all records, even with a query in force.
      {"{Enter}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Enter}y{F9}x{Esc}", "NAME='arc'",
       "PKZIP V2|ARC|ZOO"},
      // Proper case, query matches, the query kept.
      {"{Enter}{Enter}{Down}{Enter}{Down}{Down}{Down}{Down}{Enter}{Down}{Enter}ny{F9}x{Esc}",
       "NAME='pk'", "Pkzip V2|arc|zoo"},
      // Tagged records with nothing tagged change nothing.
      {"{Enter}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Down}{Down}{Enter}{Esc}y{F9}x{Esc}", "",
       "pkzip v2|arc|zoo"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    makeItems(fx, items());
    fx.setVar("QUERY_EXP", Value::chr(c.query));
    globRep(fx.rt());
    EXPECT_EQ(column(fx, "NAME"), c.names) << c.keys << "\n" << fx.allShots();
  }
}

TEST(GlobalReplace, AnEmptyQuerySaysAllRecordsBeforeTheQuestion) {
  // Query Matches without a query: the builder is left at once with Esc.
  ToolFixture fx("{Enter}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Down}{Enter}{Esc}{F9}y{F9}x{Esc}");
  makeItems(fx, items());
  fx.setVar("QUERY_EXP", Value::chr(""));
  globRep(fx.rt());
  EXPECT_TRUE(fx.shown("Records being replaced    : ALL RECORDS IN DATABASE")) << fx.allShots();
  EXPECT_EQ(column(fx, "NAME"), "PKZIP V2|ARC|ZOO");
}

TEST(GlobalReplace, ValuesThatDoNotFitAreCountedInTheClosingMessage) {
  // PRICE (5.2, largest 99.99) from QTY: 150 does not fit, 7 and 99 do.
  ToolFixture fx(
      "{Enter}{Down}{Down}{Enter}{Down}{Enter}{Down}{Enter}{Down}{Enter}{Enter}y{F9}x{Esc}");
  makeItems(fx, items());
  globRep(fx.rt());
  EXPECT_EQ(column(fx, "PRICE"), "0.00|7.00|99.00");
  EXPECT_TRUE(fx.shown("Replacement Done!")) << fx.allShots();
  EXPECT_TRUE(fx.shown("1 value did not fit and was stored empty")) << fx.allShots();
}

TEST(GlobalReplace, TypedValuesGoToTheQueryMatches) {
  ToolFixture fx("{Enter}{Down}{Enter}{Down}{Enter}{Enter}42{Enter}{Down}{Enter}ny{F9}x{Esc}");
  makeItems(fx, items());
  fx.setVar("QUERY_EXP", Value::chr("QTY<100"));
  globRep(fx.rt());
  EXPECT_EQ(column(fx, "QTY"), "150|42|42");
}

TEST(GlobalReplace, ImpossibleReplacementsAreRefused) {
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {"{End}{Enter}{F9}x{Esc}", "Sorry - can't do replacements on MEMO fields"},
      // Upper case of the numeric QTY.
      {"{Down}{Enter}{Down}{Enter}{Down}{Down}{Enter}{F9}x{Esc}{Esc}",
       "Must be type character to convert to Uppercase, Lowercase or Proper"},
      // FLAG (logical) from NAME.
      {"{Down}{Down}{Down}{Down}{Enter}{Down}{Enter}{Down}{Enter}{Enter}{Enter}{F9}x{Esc}{Esc}",
       "Unable to convert to LOGICAL from another field type"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(std::string("{Enter}") + c.keys);
    makeItems(fx, items());
    globRep(fx.rt());
    EXPECT_TRUE(fx.shown(c.message)) << c.keys << "\n" << fx.allShots();
    EXPECT_EQ(column(fx, "NAME"), "pkzip v2|arc|zoo");
    EXPECT_EQ(column(fx, "QTY"), "150|7|99");
  }
}

}  // namespace
}  // namespace tl
