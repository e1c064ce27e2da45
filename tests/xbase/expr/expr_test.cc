#include "expr_fixture.h"

namespace xbase {
namespace {

class Expressions : public ExprTest {};

TEST_F(Expressions, LiteralsAndOperators) {
  check({
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"2 ** 3 ^ 2", "N:64"},
      {"-2 ** 2", "N:4"},
      {"7 % 3", "N:1"},
      {"10 / 4", "N:2.50"},
      {"1.5 * 1.5", "N:2.25"},
      {"1.25 + 1", "N:2.25"},
      {".5 + .25", "N:0.75"},
      {"\"ab\" + 'cd' + [ef]", "C:abcdef"},
      {"\"ab  \" - \"cd\"", "C:abcd  "},
      {".T. .AND. .N.", "L:.F."},
      {".y. .OR. .F.", "L:.T."},
      {"!.T.", "L:.F."},
      {".NOT. .F. .AND. .T.", "L:.T."},
      {"1 < 2 .AND. 2 <= 2 .AND. 3 > 2 .AND. 3 >= 3", "L:.T."},
      {"1 # 2 .AND. 1 != 2 .AND. 1 <> 2", "L:.T."},
      {"0.1 + 0.2 = 0.3", "L:.T."},
      {"IIF(1 > 2, \"yes\", \"no\")", "C:no"},
      {"IF(.T., 1, 2)", "N:1"},
      {"CTOD(\"01/31/92\") + 1", "D:02/01/92"},
      {"1 + CTOD(\"01/31/92\")", "D:02/01/92"},
      {"CTOD(\"03/01/92\") - 1", "D:02/29/92"},
      {"CTOD(\"03/01/92\") - CTOD(\"02/01/92\")", "N:29"},
      {"CTOD(\"\") + 5", "D:  /  /  "},
      // The fraction of a day is dropped either way.
      {"CTOD(\"01/01/92\") - 0.5", "D:01/01/92"},
      {"CTOD(\"01/01/92\") + -1.5", "D:12/31/91"},
      {"CTOD(\"01/01/92\") + 0.5 - 0.5", "D:01/01/92"},
      {"{1, 2, 3}[2]", "N:2"},
  });
}

// With SET EXACT off "=" compares over the right side's length and fails when
// the left is shorter; "==" is always exact; EXACT on ignores trailing blanks.
TEST_F(Expressions, TextComparisonFollowsSetExact) {
  struct Row {
    const char* text;
    bool off, on;
  } rows[] = {
      {"\"abc\" = \"ab\"", true, false},   {"\"ab\" = \"abc\"", false, false},
      {"\"abc\" = \"\"", true, false},     {"\"\" = \"\"", true, true},
      {"\"abc  \" = \"abc\"", true, true}, {"\"abc\" = \"abc  \"", false, true},
      {"\"abc\" == \"ab\"", false, false}, {"\"abc \" == \"abc\"", false, false},
      {"\"abc\" == \"abc\"", true, true},  {"\"abc\" != \"ab\"", false, true},
      {"\"abd\" > \"abc\"", true, true},   {"\"ab\" < \"abc\"", true, true},
      {"\"B\" > \"a\"", false, false},  // bytes, not collation
  };
  for (bool exact : {false, true}) {
    rt.sets.exact = exact;
    for (const Row& r : rows)
      EXPECT_EQ(eval(r.text).logic(), exact ? r.on : r.off) << r.text << " exact=" << exact;
  }
}

TEST_F(Expressions, ContainsIsFalseForAnEmptyLeftSide) {
  check({
      {"\"ZIP\" $ \"PKZIP utility\"", "L:.T."},
      {"\"zip\" $ \"PKZIP utility\"", "L:.F."},
      {"\"\" $ \"PKZIP\"", "L:.F."},
      {"\"\" $ \"\"", "L:.F."},
      {"\"a\" $ \"\"", "L:.F."},
  });
}

// `$` over texts longer than one step of the search, with the needle at
// either end, across the steps, with its first and last characters
// matching elsewhere, and longer than the text.
TEST_F(Expressions, ContainsFindsTheNeedleAnywhere) {
  const std::string hay = "the best modem utility for your BBS door, with docs and a viewer";
  auto has = [&](const std::string& needle) {
    return ev.test("\"" + needle + "\" $ \"" + hay + "\"");
  };
  for (size_t len : {1u, 2u, 3u, 5u, 16u, 17u, 31u})
    for (size_t at = 0; at + len <= hay.size(); at += 7) {
      EXPECT_TRUE(has(hay.substr(at, len))) << at << "+" << len;
      EXPECT_TRUE(has(hay.substr(hay.size() - len))) << len;
    }
  for (const char* no :
       {"modes", "rdoor", "viewers", "x", "tt", "the best modem utility for yours", "Modem"})
    EXPECT_FALSE(has(no)) << no;
  EXPECT_FALSE(has(hay + "!"));
  EXPECT_TRUE(has(hay));
}

TEST_F(Expressions, AndOrShortCircuit) {
  // The right side would raise; it must not run.
  EXPECT_FALSE(eval(".F. .AND. (1/0 > 1)").logic());
  EXPECT_TRUE(eval(".T. .OR. UNDEFINED_X").logic());
  EXPECT_EQ(show("IIF(.T., 1, 1/0)"), "N:1");
  EXPECT_EQ(errorOf(".T. .AND. (1/0 > 1)"), "zero divide");
}

TEST_F(Expressions, ErrorsCarryClassDescriptionAndOperands) {
  struct Row {
    const char* text;
    ErrorClass cls;
    const char* desc;
    const char* op;
  } rows[] = {
      {"1 + \"a\"", ErrorClass::Expr, "type mismatch", "+"},
      {"\"a\" * 2", ErrorClass::Expr, "type mismatch", "*"},
      {"1 / 0", ErrorClass::Expr, "zero divide", "/"},
      {"5 % 0", ErrorClass::Expr, "zero divide", "%"},
      {"1 +", ErrorClass::Expr, "expression error", "EXPRESSION"},
      {"(1", ErrorClass::Expr, "expression error", "EXPRESSION"},
      {"\"open", ErrorClass::Expr, "expression error", "EXPRESSION"},
      {"NOSUCHVAR + 1", ErrorClass::Undef, "undefined identifier", "NOSUCHVAR"},
      {"NOSUCHFUNC(1)", ErrorClass::Undef, "missing EXTERNAL", "NOSUCHFUNC"},
      {"1 .AND. .T.", ErrorClass::Expr, "type mismatch", ".AND."},
      {"CTOD(\"01/01/92\") + 10000000", ErrorClass::Expr, "numeric overflow", "+"},
      {"CTOD(\"01/01/92\") - 1 / 0.0000000000000000000001", ErrorClass::Expr, "numeric overflow",
       "-"},
      {"IIF(1, 2, 3)", ErrorClass::Expr, "type mismatch", "EXPRESSION"},
      {"LEFT(\"abc\")", ErrorClass::Expr, "argument error", "LEFT"},
      {"SUBSTR(1, 2)", ErrorClass::Expr, "type mismatch", "SUBSTR"},
      {"{1,2}[3]", ErrorClass::Expr, "subscript range", "[]"},
      {"{1,2}[0]", ErrorClass::Expr, "subscript range", "[]"},
      {"(5)[1]", ErrorClass::Undef, "not an array", "[]"},
  };
  for (const Row& r : rows) {
    try {
      eval(r.text);
      ADD_FAILURE() << r.text << " raised nothing";
    } catch (const Error& e) {
      EXPECT_EQ(e.cls, r.cls) << r.text;
      EXPECT_EQ(e.description, r.desc) << r.text;
      EXPECT_EQ(e.operation, r.op) << r.text;
    }
  }
  // The operands travel with the error; an undefined name is operand 1.
  try {
    eval("1 + \"a\"");
  } catch (const Error& e) {
    ASSERT_EQ(e.operands.size(), 2u);
    EXPECT_EQ(e.operands[0].num(), 1);
    EXPECT_EQ(e.operands[1].str(), "a");
  }
  try {
    eval("FOO_BAR");
  } catch (const Error& e) {
    ASSERT_EQ(e.operands.size(), 1u);
    EXPECT_EQ(e.operands[0].str(), "FOO_BAR");
  }
}

TEST_F(Expressions, NamesAreFieldsFirstThenMemoryVariables) {
  openList();
  vars.declarePublic("FNAME") = Value::chr("memvar");
  vars.declarePublic("CNT") = Value::num(3);
  check({
      {"FNAME", "C:PKZ204G.EXE "},
      {"fname", "C:PKZ204G.EXE "},
      {"M->FNAME", "C:memvar"},
      {"MEMVAR->FNAME", "C:memvar"},
      {"FIELD->FNAME", "C:PKZ204G.EXE "},
      {"LIST->FNAME", "C:PKZ204G.EXE "},
      {"A->SIZE", "N:202574"},
      {"1->FNAME", "C:PKZ204G.EXE "},
      {"1->SIZE + 1", "N:202575"},
      {"CNT + 1", "N:4"},
      {"left(FNAME,3)==\"PKZ\".AND.(DATE>=CTOD(\"01/01/92\")).OR.(\"ZIP\"$COMMENTS)", "L:.T."},
      {"NOTES", "M:memo text"},
      {"DATE", "D:02/01/93"},
  });
  // The field keeps its width for STR.
  EXPECT_EQ(eval("STR(SIZE)").str(), " 202574");
  // Moving to another record changes what the same compiled text reads.
  Expr e = ev.compile("TRIM(FNAME)");
  EXPECT_EQ(ev.eval(e).str(), "PKZ204G.EXE");
  tables.go(1, 2);
  EXPECT_EQ(ev.eval(e).str(), "README.TXT");
  // Another table in the area: the cached field position is not reused.
  tables.open(1, "OTHER", {{"X", 'C', 3, 0}, {"FNAME", 'C', 4, 0}});
  tables.append(1, {Value::chr("abc"), Value::chr("wxyz")});
  EXPECT_EQ(ev.eval(e).str(), "wxyz");
  // No field of that name any more: the memory variable shows.
  tables.close(1);
  EXPECT_EQ(ev.eval(e).str(), "memvar");
  // Other tables installed: positions learnt from the first do not count.
  MemoryTables other;
  other.open(1, "X", {{"A", 'C', 1, 0}, {"FNAME", 'C', 2, 0}});
  other.append(1, {Value::chr("a"), Value::chr("zz")});
  ev.setTables(&other);
  EXPECT_EQ(ev.eval(e).str(), "zz");
  ev.setTables(&tables);
  EXPECT_EQ(errorOf("NOALIAS->FNAME"), "undefined identifier");
  EXPECT_EQ(errorOf("FIELD->NOSUCH"), "undefined identifier");
  EXPECT_EQ(errorOf("2->FNAME"), "undefined identifier");  // nothing open there
  EXPECT_EQ(errorOf("1.5->FNAME"), "expression error");
  EXPECT_EQ(errorOf("256->FNAME"), "expression error");
}

TEST_F(Expressions, AssignmentTargetsVariablesFieldsAndElements) {
  openList();
  vars.declarePublic("N") = Value::num(1);
  EXPECT_EQ(show("N := N + 1"), "N:2");
  EXPECT_EQ(vars.find("N")->num(), 2);
  // An unknown name becomes a new variable.
  eval("NEWVAR := \"x\"");
  EXPECT_EQ(vars.find("NEWVAR")->str(), "x");
  eval("FIELD->FNAME := \"NEW.ZIP\"");
  EXPECT_EQ(eval("FNAME").str(), "NEW.ZIP     ");
  vars.declarePublic("ARR") = MemVars::makeArray(std::vector<int>{3, 2});
  eval("ARR[2, 1] := 7");
  eval("ARR[3][2] := \"z\"");
  EXPECT_EQ(show("ARR[2,1] + 1"), "N:8");
  EXPECT_EQ(show("ARR[3,2]"), "C:z");
  EXPECT_EQ(show("LEN(ARR[1])"), "N:2");
  EXPECT_EQ(errorOf("ARR[4] := 1"), "subscript range");
  // An array cannot be stored inside itself (it could never be freed).
  EXPECT_EQ(errorOf("ARR[1] := ARR"), "recursive array");
  EXPECT_EQ(errorOf("ARR[1,1] := {1, ARR}"), "recursive array");
  EXPECT_EQ(errorOf("AADD(ARR[2], ARR)"), "recursive array");
  EXPECT_EQ(errorOf("AFILL(ARR, ARR)"), "recursive array");
  EXPECT_EQ(show("LEN(ARR[1] := {ARR[2], ARR[2]})"), "N:2");  // shared, not cyclic
  EXPECT_EQ(errorOf("1 := 2"), "expression error");
  EXPECT_EQ(errorOf("FIELD->SIZE := \"x\""), "type mismatch");
}

TEST_F(Expressions, FunctionNamesMayBeCutToFourLetters) {
  check({
      {"SUBS(\"abcdef\", 2, 3)", "C:bcd"},
      {"SUBST(\"abcdef\", 2, 3)", "C:bcd"},
      {"TRAN(5, \"999\")", "C:  5"},
      {"REPL(\"ab\", 3)", "C:ababab"},
      {"ALLT(\"  x  \")", "C:x"},
      {"upper(\"x\")", "C:X"},
  });
  EXPECT_EQ(errorOf("SUB(\"abc\", 1)"), "missing EXTERNAL");  // three letters are not enough
  EXPECT_EQ(errorOf("SUBSTRX(\"abc\", 1)"), "missing EXTERNAL");
  // A cut name that several functions begin with: a built-in wins over the
  // program's functions, whatever their order; among built-ins the first.
  reg.add("ISLOADED", 1, 1, [](Runtime&, std::span<Value>) { return Value::chr("program"); });
  reg.add("ALLTOGETHR", 1, 1, [](Runtime&, std::span<Value>) { return Value::chr("program"); });
  reg.add("SFQ_CNTAIN", 1, 1, [](Runtime&, std::span<Value>) { return Value::chr("program"); });
  check({
      {"ISLO(\"a\")", "L:.T."},          // ISLOWER, not ISLOADED
      {"ISLOADED(\"a\")", "C:program"},  // the full name finds the program's
      {"ALLT(\"  x  \")", "C:x"},        // ALLTRIM, not ALLTOGETHR
      {"SFQ_C(\"a\")", "C:program"},     // only a program function begins so
      {"INDE()", "C:.NTX"},              // INDEXEXT, INDEXKEY, INDEXORD: the first
  });
}

TEST_F(Expressions, ProgramFunctionsAreCallableByNameAndByReference) {
  reg.add("_WILDCARD", 2, 2,
          [](Runtime&, std::span<Value> a) { return Value::logic(a[0].str() == a[1].str()); });
  reg.add("SFQ_CNTAIN", 2, 2, [](Runtime&, std::span<Value> a) {
    return Value::logic(a[1].str().find(a[0].str()) != std::string::npos);
  });
  reg.add("BUMP", 1, 1, [](Runtime&, std::span<Value> a) {
    a[0] = Value::num(a[0].num() + 1);
    return Value::logic(true);
  });
  EXPECT_TRUE(eval("_WILDCARD(\"a\", \"a\")").logic());
  EXPECT_TRUE(eval("SFQ_CNTAIN(\"b\", \"abc\")").logic());
  EXPECT_TRUE(eval("SFQ_(\"b\", \"abc\")").logic());
  vars.declarePublic("K") = Value::num(1);
  eval("BUMP(@K)");
  EXPECT_EQ(vars.find("K")->num(), 2);
  eval("BUMP(K)");  // by value: unchanged
  EXPECT_EQ(vars.find("K")->num(), 2);
  // A function registered after a text was compiled is found when it runs.
  EXPECT_EQ(errorOf("LATER()"), "missing EXTERNAL");
  reg.add("LATER", 0, 0, [](Runtime&, std::span<Value>) { return Value::num(9); });
  EXPECT_EQ(show("LATER()"), "N:9");
}

TEST_F(Expressions, TypeReportsWithoutRunningProgramFunctions) {
  openList();
  int calls = 0;
  reg.add("LISTER", 0, 0, [&calls](Runtime&, std::span<Value>) {
    ++calls;
    return Value::logic(true);
  });
  vars.declarePublic("ARR") = Value::newArray(2);
  vars.declarePublic("CH") = Value::chr("x");
  struct Row {
    const char* text;
    const char* type;
  } rows[] = {
      {"FNAME", "C"},
      {"SIZE", "N"},
      {"DATE", "D"},
      {"NOTES", "M"},
      {".T.", "L"},
      {"ARR", "A"},
      {"CH", "C"},
      {"NOSUCH", "U"},
      {"1 +", "UE"},
      {"(", "UE"},
      {"LISTER()", "UI"},
      {"IIF(.T., LISTER(), 1)", "UI"},
      {"NOFUNC()", "U"},
      {"1 + \"a\"", "U"},
      {"", "U"},
      {"ARR[1]", "U"},
      {"LEFT(FNAME, 3)", "C"},
  };
  for (const Row& r : rows) EXPECT_EQ(ev.typeOf(r.text), r.type) << r.text;
  EXPECT_EQ(calls, 0);
  // TYPE and VALTYPE from expressions.
  EXPECT_EQ(show("TYPE(\"LISTER()\")"), "C:UI");
  EXPECT_EQ(show("VALTYPE(ARR)"), "C:A");
  EXPECT_EQ(show("VALTYPE(ARR[1])"), "C:U");
}

TEST_F(Expressions, MacrosCompileTheTextOfAVariable) {
  openList();
  vars.declarePublic("QUERY_EXP") = Value::chr("SIZE > 1000");
  vars.declarePublic("FLD") = Value::chr("FNAME");
  vars.declarePublic("PRE") = Value::chr("FN");
  vars.declarePublic("N") = Value::num(1);
  check({
      {"&QUERY_EXP", "L:.T."},
      {"&FLD", "C:PKZ204G.EXE "},
      {"TRIM(&FLD.)", "C:PKZ204G.EXE"},
      {"&PRE.AME", "C:PKZ204G.EXE "},
      {"&(\"1+\" + \"2\")", "N:3"},
      {"&QUERY_EXP.AND. .T.", "L:.T."},
  });
  // Names glued together from text and macros.
  vars.declarePublic("SUF") = Value::chr("AME");
  vars.declarePublic("Y") = Value::chr("RATE");
  vars.declarePublic("C_RATE") = Value::chr("9600");
  vars.declarePublic("P") = Value::chr("C");
  check({
      {"FN&SUF", "C:PKZ204G.EXE "},
      {"FN&SUF.", "C:PKZ204G.EXE "},
      {"&PRE.&SUF", "C:PKZ204G.EXE "},
      {"C_&Y", "C:9600"},
      {"C_&Y + \"!\"", "C:9600!"},
      {"C_&Y.+\"!\"", "C:9600!"},
      {"&P._&Y", "C:9600"},
      {"VAL(C_&Y) > 0 .AND. .T.", "L:.T."},
  });
  EXPECT_EQ(ev.typeOf("C_&Y"), "C");
  EXPECT_EQ(errorOf("C_&N"), "type mismatch");
  EXPECT_EQ(errorOf("C_&NOSUCH"), "undefined identifier");
  EXPECT_EQ(errorOf("&N"), "type mismatch");
  EXPECT_EQ(errorOf("&UNDEFINED_M"), "undefined identifier");
  // A macro that expands to itself ends in a clear error, not a crash.
  vars.declarePublic("LOOP") = Value::chr("&LOOP");
  EXPECT_EQ(errorOf("&LOOP"), "macro nesting too deep");
  vars.declarePublic("BAD") = Value::chr("1 +");
  EXPECT_EQ(errorOf("&BAD"), "expression error");
}

TEST_F(Expressions, ExpandMacrosInCommandText) {
  vars.declarePublic("DBFNAME") = Value::chr("FILES");
  vars.declarePublic("N") = Value::num(1);
  EXPECT_EQ(ev.expandMacros("&DBFNAME..DBF"), "FILES.DBF");
  EXPECT_EQ(ev.expandMacros("USE &DBFNAME"), "USE FILES");
  EXPECT_EQ(ev.expandMacros("&N and &NOSUCH and a & b"), "&N and &NOSUCH and a & b");
}

TEST_F(Expressions, LimitsEndInErrorsNotCrashes) {
  std::string deep(5000, '(');
  deep += "1";
  deep += std::string(5000, ')');
  EXPECT_EQ(errorOf(deep), "expression error");
  std::string nots;
  for (int i = 0; i < 5000; ++i) nots += "!";
  EXPECT_EQ(errorOf(nots + ".T."), "expression error");
  std::string chain = "1";
  for (int i = 0; i < 20000; ++i) chain += "+1";
  EXPECT_EQ(errorOf(chain), "expression error");  // too deep: a clean error
  EXPECT_EQ(errorOf(chain.substr(0, 1001)), "");  // 500 terms are fine
  // Macros that expand to deep trees: together they stay within the stack.
  std::string deepMacro = "&DM";
  for (int i = 0; i < 900; ++i) deepMacro += "+1";
  vars.declarePublic("DM") = Value::chr(deepMacro);
  EXPECT_EQ(errorOf("&DM"), "evaluation nesting too deep");
  EXPECT_EQ(errorOf("REPLICATE(\"x\", 1000000000000)"), "string overflow");
  EXPECT_EQ(errorOf("SPACE(1000000000)"), "string overflow");
  EXPECT_EQ(errorOf("PADR(\"\", 1000000000)"), "string overflow");
  ev.limits().maxTextLength = 1000;
  EXPECT_EQ(errorOf("REPLICATE(\"x\", 600) + REPLICATE(\"x\", 600)"), "string overflow");
  EXPECT_EQ(errorOf("STRTRAN(REPLICATE(\"x\", 600), \"x\", \"yy\")"), "string overflow");
}

TEST_F(Expressions, CompiledTextsAreCachedAndReentrant) {
  Expr a = ev.compile("1 + 2");
  Expr b = ev.compile("1 + 2");
  EXPECT_EQ(a.get(), b.get());
  // A registered function that evaluates the text it is called from gets its
  // own evaluation frame.
  vars.declarePublic("DEPTH") = Value::num(0);
  reg.add("RECURSE", 1, 1, [this](Runtime&, std::span<Value> args) {
    if (args[0].num() <= 0) return Value::num(100);
    vars.assign("D", Value::num(args[0].num() - 1));
    return ev.eval("RECURSE(D) + 1");
  });
  vars.declarePublic("D") = Value::num(3);
  EXPECT_EQ(show("RECURSE(D) + 1"), "N:104");
  // Endless recursion through a registered function is stopped.
  reg.add("FOREVER", 0, 0, [this](Runtime&, std::span<Value>) { return ev.eval("FOREVER()"); });
  EXPECT_EQ(errorOf("FOREVER()"), "evaluation nesting too deep");
}

// A value put into a generated condition reads back as itself, whatever
// quotes it holds; only a value holding all three delimiters is refused.
TEST_F(Expressions, QuotedLiteralsReadBackAsTheValue) {
  for (const char* v : {"PKZIP", "", "12\" RULER", "it's \"x\"", "a'b\"c[d", "[x]"}) {
    auto lit = quoteLiteral(v);
    ASSERT_TRUE(lit.has_value()) << v;
    EXPECT_EQ(show(*lit), std::string("C:") + v) << *lit;
  }
  EXPECT_EQ(quoteLiteral("a\"b'c]d"), std::nullopt);
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// CTOD of a constant is worked out once, yet the same compiled text follows
// every change of SET DATE, SET CENTURY and SET EPOCH.
TEST_F(ExprTest, ConstantDatesFollowTheDateSettings) {
  Expr e = ev.compile("DTOS(CTOD(\"01/02/03\"))");
  struct Step {
    const char* format;
    bool century;
    int epoch;
    const char* dtos;
  };
  const Step steps[] = {
      {"mm/dd/yy", false, 1900, "19030102"}, {"mm/dd/yy", false, 1900, "19030102"},
      {"dd/mm/yy", false, 1900, "19030201"}, {"yy/mm/dd", false, 1900, "19010203"},
      {"mm/dd/yy", false, 1950, "20030102"}, {"mm/dd/yy", false, 1900, "19030102"},
  };
  for (const Step& s : steps) {
    rt.sets.dateFormat = s.format;
    rt.sets.century = s.century;
    rt.sets.epoch = s.epoch;
    EXPECT_EQ(ev.eval(e).str(), s.dtos) << s.format << " " << s.epoch;
  }
  rt.sets.dateFormat = "mm/dd/yyyy";
  rt.sets.century = true;
  EXPECT_EQ(ev.eval(ev.compile("DTOS(CTOD(\"01/02/2003\"))")).str(), "20030102");
}

}  // namespace
}  // namespace xbase
