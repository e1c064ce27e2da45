#include "tools/append.h"

#include <gtest/gtest.h>

#include "lists/command_fixture.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "ui/term.h"
#include "xbase/dbf/table.h"
#include "xbase/memvar.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

// The tools' functions for expression texts, as the shell registers them.
void registerTools(tltest::CommandFixture& fx) {
  registerLocateFunctions(*fx.rt().functions);
  registerQueryFunctions(*fx.rt().functions);
  registerExprBuilder(*fx.rt().functions);
}

using tltest::CommandFixture;
using xbase::FieldDesc;
using xbase::Value;

TEST(ConversionFor, ExpressionsByTargetAndSourceType) {
  ConversionAnswers a;
  a.trueText = "YES";
  a.falseText = "NO ";
  ConversionAnswers b = a;
  b.truncateRight = false;
  b.dateAsDtos = true;
  b.truncateNumber = false;
  ConversionAnswers bracket = a;
  bracket.trueText = "a]b";
  bracket.falseText = "say \"no\"";
  ConversionAnswers unquotable = a;
  unquotable.trueText = "\"'[]";
  const FieldDesc c3{"T", 'C', 3, 0}, c5{"T", 'C', 5, 0}, c10{"T", 'C', 10, 0};
  const FieldDesc n52{"T", 'N', 5, 2}, d{"T", 'D', 8, 0}, l{"T", 'L', 1, 0}, m{"T", 'M', 10, 0};
  struct Case {
    FieldDesc target;
    char work;
    int len;
    ConversionAnswers answers;
    std::optional<std::string> expected;
  } cases[] = {
      {c10, 'C', 8, a, "E"},
      {c5, 'C', 8, a, "LEFT(E,5)"},
      {c5, 'M', 8, b, "SUBST(E,-5)"},
      {c10, 'D', 8, a, "DTOC(E)"},
      {c10, 'D', 8, b, "DTOS(E)"},
      {c5, 'D', 8, a, std::nullopt},
      {c3, 'L', 1, a, "IIF(E,\"YES\",\"NO \")"},
      {c10, 'L', 1, bracket, "IIF(E,\"a]b\",'say \"no\"')"},
      {c10, 'L', 1, unquotable, std::nullopt},
      {c5, 'N', 7, a, "SUBST(STR(E),-5)"},
      {c5, 'N', 7, b, std::nullopt},
      {c10, 'N', 7, a, "STR(E)"},
      {m, 'D', 8, b, "DTOS(E)"},
      {m, 'N', 7, a, "STR(E)"},
      {m, 'C', 70, a, "E"},
      {n52, 'N', 9, a, "VAL(STR(E,5,2))"},
      {n52, 'C', 5, a, std::nullopt},
      {d, 'D', 8, a, "E"},
      {d, 'C', 8, a, std::nullopt},
      {l, 'L', 1, a, "E"},
      {l, 'N', 1, a, std::nullopt},
  };
  for (const Case& k : cases)
    EXPECT_EQ(conversionFor(k.target, "E", k.work, k.len, k.answers), k.expected)
        << k.target.type << k.target.width << " <- " << k.work << k.len;
}

// The current table T (NAME C 8, QTY N 5, FLAG C 3, WHEN D, NOTES M) open
// in area 1, one record; a source S of other widths and types, three records.
void makeTables(CommandFixture& fx) {
  registerTools(fx);
  fx.areas().select(1);
  fx.areas().create("S.DBF", {{"NAME", 'C', 12, 0},
                              {"QTY", 'N', 7, 0},
                              {"FLAG", 'L', 1, 0},
                              {"WHEN", 'C', 8, 0},
                              {"NOTES", 'M', 10, 0}});
  fx.areas().use("S.DBF");
  xbase::WorkArea& s = fx.areas().current();
  const char* names[] = {"FIRST.ZIP", "SECOND.ARJ", "THIRD.LZH"};
  for (int i = 0; i < 3; ++i) {
    s.appendBlank();
    s.put("NAME", Value::chr(names[i]));
    s.put("QTY", Value::num(i == 2 ? 1234567 : 10 * (i + 1)));
    s.put("FLAG", Value::logic(i != 1));
    s.put("WHEN", Value::chr("20010203"));
    s.put("NOTES", Value::memo(std::string("memo ") + names[i]));
  }
  fx.areas().closeCurrent();
  fx.areas().create("T.DBF", {{"NAME", 'C', 8, 0},
                              {"QTY", 'N', 5, 0},
                              {"FLAG", 'C', 3, 0},
                              {"WHEN", 'D', 8, 0},
                              {"NOTES", 'M', 10, 0}});
  fx.areas().use("T.DBF");
  fx.areas().current().appendBlank();
  fx.areas().current().put("NAME", Value::chr("OLD"));
}

// The raw field of every record of T after the first.
std::vector<std::string> appended(CommandFixture& fx, const std::string& field) {
  fx.areas().select(1);
  xbase::WorkArea& t = fx.areas().current();
  std::vector<std::string> out;
  const int i = t.fieldIndex(field);
  for (uint32_t r = 2; r <= t.lastrec(); ++r) {
    t.go(r);
    out.push_back(t.fieldCount() && i >= 0 && t.field(i).type == 'M'
                      ? t.get(i).str()
                      : std::string(t.table()->raw(i)));
  }
  return out;
}

std::string screenWhenKeysRunOut(CommandFixture& fx) {
  try {
    appendIt(fx.rt());
  } catch (const xbase::ScriptExhausted& e) {
    return e.what();
  }
  return "<the tool returned>";
}

// Keys: S.DBF from the pick list, Esc on "Append =>" (all records).
constexpr const char* kFromS = "{Enter}{Esc}";

TEST(AppendIt, SameNamedFieldsOfOtherTypesGoThroughTheConversion) {
  CommandFixture fx;
  makeTables(fx);
  // QTY N 7 into N 5: the number note; FLAG L into C 3: the two texts;
  // WHEN C into D: refused, left unfilled; then F10 and yes.
  fx.feed(std::string(kFromS) + "{Enter}" + "YESNO{Enter}" + "{Enter}" + "{F10}{Enter}");
  EXPECT_EQ(appendIt(fx.rt()), "");
  EXPECT_EQ(appended(fx, "NAME"), (std::vector<std::string>{"FIRST.ZI", "SECOND.A", "THIRD.LZ"}));
  // 1234567 does not fit N 5: zero, not an end of the program halfway.
  EXPECT_EQ(appended(fx, "QTY"), (std::vector<std::string>{"   10", "   20", "    0"}));
  EXPECT_EQ(appended(fx, "FLAG"), (std::vector<std::string>{"YES", "NO ", "YES"}));
  EXPECT_EQ(appended(fx, "WHEN"), (std::vector<std::string>{"        ", "        ", "        "}));
  EXPECT_EQ(appended(fx, "NOTES"),
            (std::vector<std::string>{"memo FIRST.ZIP", "memo SECOND.ARJ", "memo THIRD.LZH"}));
  EXPECT_EQ(fx.areas().selected(), 1);
  EXPECT_FALSE(fx.rt().sets.exact);
}

TEST(AppendIt, QueryMatchesAndTaggedRecordsOfTheSource) {
  struct Case {
    const char* choice;  // on "Append =>"
    std::vector<std::string> names;
  } cases[] = {
      // Records matching a Query: NAME like *.ARJ*, done, quit.
      {"{Enter}B{Down}{Enter}{Enter}?{Enter}{Enter}*.ARJ*{Enter}DQ", {"SECOND.A"}},
      // Tagged Records: the first and the third.
      {"{Down}{Enter} {Down} {Esc}", {"FIRST.ZI", "THIRD.LZ"}},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTables(fx);
    ensureColourScheme(fx.rt());
    fx.setVar("QUERY_EXP", Value::chr("(QTY > 1)"));
    fx.feed(std::string("{Enter}") + c.choice + "{Enter}YESNO{Enter}{Enter}{F10}{Enter}");
    appendIt(fx.rt());
    EXPECT_EQ(appended(fx, "NAME"), c.names) << c.choice;
    // The query in force is the one before the append.
    EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), "(QTY > 1)");
  }
}

TEST(AppendIt, RefusalsAndMessages) {
  struct Case {
    const char* keys;
    const char* shows;
  } cases[] = {
      {"{Down}{Enter}", "appended to the table itself."},
      {"{Enter}{Esc}", "Note: If the size of the TARGET field is less than the"},
      {"{Enter}{Esc}{Enter}YESNO{Enter}",
       "You are attempting to move a non Date value into a Date"},
      {"{Enter}{Esc}{Enter}YESNO{Enter}{Enter}{Esc}", "Abandon Append Procedure?"},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTables(fx);
    fx.feed(c.keys);
    const std::string screen = screenWhenKeysRunOut(fx);
    EXPECT_NE(screen.find(c.shows), std::string::npos) << c.keys << "\n" << screen;
  }
}

TEST(AppendIt, PickedFieldsAndTheirQuestions) {
  CommandFixture fx;
  makeTables(fx);
  // Through the pre-match, then: FLAG picked again from QTY (N 7 into C 3:
  // truncate the result), NAME unmatched with Esc in the pick list.
  fx.feed(std::string(kFromS) + "{Enter}" + "YESNO{Enter}" + "{Enter}" +
          "{Down}{Down}{Enter}{Down}{Enter}{Right}{Enter}{Enter}" + "{Home}{Enter}{Esc}" +
          "{F10}{Enter}");
  appendIt(fx.rt());
  EXPECT_EQ(appended(fx, "FLAG"), (std::vector<std::string>{" 10", " 20", "567"}));
  EXPECT_EQ(appended(fx, "NAME"), (std::vector<std::string>{"        ", "        ", "        "}));
}

TEST(AppendIt, NoAppendWithoutTheGoAheadOrAfterAStop) {
  const char* endings[] = {
      "{F10}{Right}{Enter}",       // "Go ahead with import ?": no
      "{F10}{Enter}{Esc}{Enter}",  // Esc while appending, "Stop process ?": yes
  };
  for (const char* end : endings) {
    CommandFixture fx;
    makeTables(fx);
    fx.feed(std::string(kFromS) + "{Enter}YESNO{Enter}{Enter}" + end);
    appendIt(fx.rt());
    EXPECT_EQ(fx.areas().current().lastrec(), 1u) << end;
  }
}

TEST(AppendIt, SourcesNamedLikeTheTargetOrWithPoints) {
  // A name that begins with the target's is another table; a name with a
  // point before its extension is that file, not one cut at the point.
  for (const char* name : {"T2", "T.LIST"}) {
    CommandFixture fx;
    makeTables(fx);
    fx.areas().closeAll();
    const std::string to = name;
    ASSERT_EQ(std::rename(fx.path("S.DBF").c_str(), fx.path(to + ".DBF").c_str()), 0);
    ASSERT_EQ(std::rename(fx.path("S.DBT").c_str(), fx.path(to + ".DBT").c_str()), 0);
    fx.areas().use("T.DBF");
    // The pick list is sorted: T.DBF, then the source.
    fx.feed("{Down}{Enter}{Esc}{Enter}YESNO{Enter}{Enter}{F10}{Enter}");
    appendIt(fx.rt());
    EXPECT_EQ(fx.areas().current().lastrec(), 4u) << name;
  }
}

TEST(AppendIt, SourceThatCannotBeOpened) {
  const char* damage[] = {"memo file", "header"};
  for (const char* what : damage) {
    CommandFixture fx;
    makeTables(fx);
    if (std::string(what) == "header") fx.write("S.DBF", fx.read("S.DBF").substr(0, 20));
    else std::remove(fx.path("S.DBT").c_str());
    fx.feed("{Enter}");
    EXPECT_NE(screenWhenKeysRunOut(fx).find(
                  "UNABLE TO OPEN DATABASE  - POSSIBLY CORRUPT OR .DBT FILE MISSING"),
              std::string::npos)
        << what;
    fx.feed("{Enter}{Enter}");
    EXPECT_EQ(appendIt(fx.rt()), "");
    EXPECT_EQ(fx.areas().current().lastrec(), 1u);
  }
}

// A source whose memo file or table turns out damaged while its records
// are read: the append stops at the damaged record with a message naming
// the file (a damaged memo is no value too wide for its field), and keeps
// the records before it, as a stop by Esc does.
TEST(AppendIt, DamagedSourceStopsTheAppendNamingTheFile) {
  struct Case {
    const char* damage;
    const char* message;
  } cases[] = {
      {"memo pointer past the end", "memo file corrupted S.DBT"},
      {"memo without its end mark", "memo file corrupted S.DBT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    CommandFixture fx;
    makeTables(fx);
    std::string s = fx.read("S.DBF"), m = fx.read("S.DBT");
    const size_t header = 32 + 32 * 5 + 1, record = 1 + 12 + 7 + 1 + 8 + 10;
    if (std::string(c.damage) == "memo pointer past the end") {
      s.replace(header + record + record - 10, 10, "      4000");  // SECOND's memo
      fx.write("S.DBF", s);
    } else {
      m.resize(m.find("memo SECOND.ARJ") + 15);  // SECOND's memo, its end mark gone
      fx.write("S.DBT", m);
    }
    // All records, the conversions of the first test, F10 and yes.
    fx.feed(std::string(kFromS) + "{Enter}YESNO{Enter}{Enter}{F10}{Enter}");
    const std::string screen = screenWhenKeysRunOut(fx);
    EXPECT_NE(screen.find("The append stopped after 1 records:"), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_EQ(screen.find("did not fit"), std::string::npos) << screen;
    EXPECT_EQ(appended(fx, "NAME"), (std::vector<std::string>{"FIRST.ZI"}));
  }
}

}  // namespace
}  // namespace tl
