// Expressions over real tables in work areas, through the run time's table
// access: field references follow the table open in the area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/parallel.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"
#include "xbase/runtime/workarea_tables.h"

namespace xbase {
namespace {

// Fixture that gives a test its own directory on disk, work areas over it, and an evaluator wired
// to those areas through rt. A test makes tables with make(), opens them with areas->use() and
// evaluates through ev. One that hands ev another TableAccess has to put tables back before that
// object goes away.
class WorkAreaExpr : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("waexpr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    env = newPosixEnv();
    areas = std::make_unique<WorkAreas>(env.get(), &rt.sets);
    rt.env = env.get();
    rt.areas = areas.get();
    rt.vars = &vars;
    rt.functions = &reg;
    registerBuiltins(reg);
    ev = std::make_unique<Evaluator>(rt);
    rt.eval = ev.get();
    tables = makeWorkAreaTables(*areas);
    ev->setTables(tables.get());
  }
  void TearDown() override {
    areas->closeAll();
    std::filesystem::remove_all(dir);
  }
  std::string path(const char* n) { return (dir / n).string(); }
  // Creates a table, fills it in the current area and closes it again, so a test has to call use()
  // before reading. Values go to fields by position, r[0] to the first; a shorter record leaves
  // the remaining fields as appendBlank() made them.
  void make(const char* name, std::vector<FieldDesc> fields, std::vector<std::vector<Value>> recs) {
    areas->create(path(name), fields);
    areas->use(path(name));
    for (auto& r : recs) {
      areas->current().appendBlank();
      for (size_t i = 0; i < r.size(); ++i) areas->current().put(static_cast<int>(i), r[i]);
    }
    areas->closeCurrent();
  }

  std::filesystem::path dir;
  Runtime rt;
  MemVars vars;
  Registry reg;
  // Members are destroyed in reverse order of declaration: tables and ev go before areas, and
  // areas before env, so none of them outlives what it was built on. Keep that order when adding a
  // member.
  std::unique_ptr<Env> env;
  std::unique_ptr<WorkAreas> areas;
  std::unique_ptr<Evaluator> ev;
  std::unique_ptr<TableAccess> tables;
};

TEST_F(WorkAreaExpr, FieldReferencesFollowTheTableInTheArea) {
  make("A.DBF", {{"X", 'C', 3, 0}, {"FNAME", 'C', 4, 0}},
       {{Value::chr("abc"), Value::chr("wxyz")}});
  make("B.DBF", {{"FNAME", 'C', 12, 0}, {"SIZE", 'N', 7, 0}},
       {{Value::chr("PKZ204G.EXE"), Value::num(42)}});
  // Compiled once, before either table is open in the area, then evaluated against both. FNAME is
  // the second field of A.DBF, four wide, and the first of B.DBF, twelve wide, so a field position
  // kept from one table would give the wrong bytes in the other.
  Expr e = ev->compile("FNAME");
  for (int round = 0; round < 3; ++round) {
    areas->use(path("A.DBF"));
    EXPECT_EQ(ev->eval(e).str(), "wxyz") << round;
    areas->use(path("B.DBF"));
    EXPECT_EQ(ev->eval(e).str(), "PKZ204G.EXE ") << round;
    areas->closeCurrent();
  }
  areas->use(path("B.DBF"));
  EXPECT_EQ(ev->eval("STR(SIZE)").str(), "     42");
  EXPECT_TRUE(ev->test("(left(FNAME,3)==\"PKZ\").AND.SIZE>40"));
  EXPECT_EQ(ev->eval("RECNO()").num(), 1);
  EXPECT_EQ(ev->eval("ALIAS()").str(), "B");
}

// A record that cannot be read raises an error; it never reads as blanks.
TEST_F(WorkAreaExpr, AnUnreadableRecordIsAnErrorNotBlanks) {
  std::vector<std::vector<Value>> recs;
  // Record n holds FILE followed by n - 1: record 2 is FILE1.ZIP. The table is long so that record
  // 2900 lies far from record 2 in the file.
  for (int i = 0; i < 3000; ++i) recs.push_back({Value::chr("FILE" + std::to_string(i) + ".ZIP")});
  make("C.DBF", {{"FNAME", 'C', 12, 0}}, recs);
  FaultEnv faults(env.get());
  WorkAreas fa(&faults, &rt.sets);
  std::unique_ptr<TableAccess> ft = makeWorkAreaTables(fa);
  ev->setTables(ft.get());
  fa.use(path("C.DBF"));
  fa.current().go(2);
  EXPECT_EQ(ev->eval("TRIM(FNAME)").str(), "FILE1.ZIP");
  faults.failReadsAfter(0);
  // go() stands outside the EXPECT_THROW, so it must not raise by itself; the failed read has to
  // come out when FNAME is evaluated.
  fa.current().go(2900);
  EXPECT_THROW(ev->eval("FNAME"), Error);
  faults.clear();
  fa.current().go(2900);
  EXPECT_EQ(ev->eval("TRIM(FNAME)").str(), "FILE2899.ZIP");
  fa.closeAll();
  // ft is local to this test while ev belongs to the fixture, so ev gets its lasting tables back
  // before ft is destroyed.
  ev->setTables(tables.get());
}


// The run time's table access with the record bytes hidden: every field is
// read through readField, the way the evaluator reads tables that give no
// record bytes. Conditions must give the same results both ways.
class FieldByField : public TableAccess {
 public:
  // Keeps a reference and no copy, so t has to live as long as this object. Both then show the
  // same areas and record position, and can be swapped under one compiled expression.
  explicit FieldByField(TableAccess& t) : t_(t) {}
  int selected() const override { return t_.selected(); }
  int areaOf(std::string_view a) const override { return t_.areaOf(a); }
  uint64_t generation(int a) const override { return t_.generation(a); }
  int fieldIndex(int a, std::string_view n) const override { return t_.fieldIndex(a, n); }
  int fieldCount(int a) const override { return t_.fieldCount(a); }
  std::string fieldName(int a, int i) const override { return t_.fieldName(a, i); }
  char fieldType(int a, int i) const override { return t_.fieldType(a, i); }
  int fieldWidth(int a, int i) const override { return t_.fieldWidth(a, i); }
  int fieldDecimals(int a, int i) const override { return t_.fieldDecimals(a, i); }
  void readField(int a, int i, Value& out) override { t_.readField(a, i, out); }
  void writeField(int a, int i, const Value& v) override { t_.writeField(a, i, v); }
  bool used(int a) const override { return t_.used(a); }
  std::string alias(int a) const override { return t_.alias(a); }
  std::string dbfName(int a) const override { return t_.dbfName(a); }
  double recno(int a) const override { return t_.recno(a); }
  double reccount(int a) const override { return t_.reccount(a); }
  bool eof(int a) const override { return t_.eof(a); }
  bool bof(int a) const override { return t_.bof(a); }
  bool found(int a) const override { return t_.found(a); }
  bool deleted(int a) const override { return t_.deleted(a); }
  int indexOrd(int a) const override { return t_.indexOrd(a); }
  std::string indexKey(int a, int o) const override { return t_.indexKey(a, o); }

 private:
  TableAccess& t_;
};

// Edge values of every field type, read in place from the record bytes and
// field by field: the same answers, the same errors.
TEST_F(WorkAreaExpr, ConditionsReadInPlaceAgreeWithFieldByField) {
  std::vector<FieldDesc> layout = {{"FNAME", 'C', 12, 0}, {"SIZE", 'N', 9, 2},
                                   {"DATE", 'D', 8, 0},   {"OK", 'L', 1, 0},
                                   {"NOTES", 'M', 10, 0}, {"CAT", 'C', 3, 0}};
  Value blank;
  make("E.DBF", layout,
       {{Value::chr("ABC.ZIP"), Value::num(12.5), Value::date(dayFromYmd(1992, 1, 1)),
         Value::logic(true), Value::memo("modem notes"), Value::chr("UT")},
        {Value::chr(""), Value::num(0), Value::date(0), Value::logic(false), Value::memo(""),
         Value::chr("")},
        {Value::chr("AB"), Value::num(-3.25), Value::date(dayFromYmd(1991, 12, 31)),
         Value::logic(false), Value::memo("x"), Value::chr("GA")},
        {Value::chr("ZZZZZZZZZZZZ"), Value::num(999999.99), Value::date(dayFromYmd(2000, 2, 29)),
         Value::logic(true), Value::memo(""), Value::chr("ab ")},
        {Value::chr(" LEADING"), Value::num(0.01), Value::date(dayFromYmd(1992, 1, 2)),
         Value::logic(true), Value::memo(""), Value::chr("UT")}});
  make("F.DBF", {{"FNAME", 'C', 8, 0}}, {{Value::chr("AB")}});
  areas->use(path("E.DBF"));
  areas->current().go(3);
  areas->current().deleteRecord();
  // F.DBF stays open in area 2 under the alias F, which F->FNAME needs; area 1 is selected again
  // so that bare names mean the fields of E.DBF.
  areas->select(2);
  areas->use(path("F.DBF"), "F");
  areas->select(1);
  // A variable with the same name as a field. Bare FNAME still means the field: with the
  // variable's value "memvar" the count of FNAME = "AB" below would be 0 and not 2. M->FNAME
  // reaches the variable.
  vars.assign("FNAME", Value::chr("memvar"));
  vars.assign("WANT", Value::chr("AB"));
  const char* conditions[] = {"\"ZIP\" $ FNAME",
                              "FNAME = \"AB\"",
                              "FNAME == \"AB\"",
                              "FNAME = \"\"",
                              "\"\" $ FNAME",
                              "FNAME < \"M\"",
                              "FNAME >= \"B\"",
                              "FNAME <> \"ABC.ZIP\"",
                              "FNAME <= CAT",
                              "CAT $ FNAME",
                              "FNAME = WANT",
                              "WANT $ FNAME",
                              "FNAME = F->FNAME",
                              "F->FNAME $ FNAME",
                              "FIELD->FNAME = \"A\"",
                              "E->FNAME > \"A\"",
                              "M->FNAME = \"memvar\"",
                              "DATE >= CTOD(\"01/01/92\")",
                              "EMPTY(DATE)",
                              "DATE = CTOD(\"\")",
                              "DATE < CTOD(\"03/01/00\")",
                              "SIZE > 10.5",
                              "SIZE = 0",
                              "SIZE < 0",
                              "SIZE = 0.01",
                              "OK",
                              ".NOT. OK",
                              "DELETED()",
                              "\"modem\" $ NOTES",
                              "NOTES = \"\"",
                              "TRIM(FNAME) == \"AB\"",
                              "\"ZIP\" $ FNAME .AND. DATE >= CTOD(\"01/01/92\")",
                              "FNAME $ \"AB ABC.ZIP\"",
                              "UPPER(CAT) = \"AB\"",
                              "FNAME == \"ZZZZZZZZZZZZ\"",
                              "\"ZZZZZZZZZZZZ\" $ FNAME",
                              "FNAME > \"ZZZZZZZZZZZ\"",
                              "\"LEADING\" $ FNAME",
                              "FNAME = \" L\""};
  FieldByField slow(*tables);
  for (bool exact : {false, true}) {
    rt.sets.exact = exact;
    for (const char* c : conditions) {
      Expr e = ev->compile(c);
      // The table has five records; 6 goes past the last one, onto the phantom record, where both
      // ways of reading have to agree as well.
      for (uint32_t r = 1; r <= 6; ++r) {
        areas->current().go(r);
        ev->setTables(tables.get());
        bool fast = ev->test(e);
        ev->setTables(&slow);
        bool ref = ev->test(e);
        EXPECT_EQ(fast, ref) << c << " record " << r << " exact " << exact;
      }
      ev->setTables(tables.get());
    }
  }
  rt.sets.exact = false;
  // A few answers pinned: the whole table, phantom record included.
  auto count = [&](const char* c) {
    int n = 0;
    for (uint32_t r = 1; r <= 6; ++r) {
      areas->current().go(r);
      n += ev->test(c);
    }
    return n;
  };
  EXPECT_EQ(count("\"ZIP\" $ FNAME .AND. DATE >= CTOD(\"01/01/92\")"), 1);
  // With SET EXACT off, = holds when the left side begins with the right: ABC.ZIP and AB count,
  // giving 2. By the same rule the empty string on the next line matches at all six positions,
  // phantom included.
  EXPECT_EQ(count("FNAME = \"AB\""), 2);
  EXPECT_EQ(count("FNAME = \"\""), 6);
  EXPECT_EQ(count("\"\" $ FNAME"), 0);
  EXPECT_EQ(count("FNAME = F->FNAME"), 1);  // "AB      " against "AB          "
  // Type errors are the same whichever way the field is read.
  for (const char* c :
       {"FNAME $ 3", "SIZE = \"x\"", "3 $ FNAME", "FNAME > DATE", "NOFIELD->FNAME = \"A\""}) {
    for (TableAccess* t :
         {static_cast<TableAccess*>(tables.get()), static_cast<TableAccess*>(&slow)}) {
      ev->setTables(t);
      areas->current().go(1);
      try {
        ev->test(c);
        ADD_FAILURE() << c << " raised nothing";
      } catch (const Error& e) {
        EXPECT_TRUE(e.description == "type mismatch" || e.description == "undefined identifier")
            << c << ": " << e.description;
      }
    }
  }
  ev->setTables(tables.get());
}

// A function that moves the record pointer in the middle of a condition:
// the fields read after it are those of the record it moved to.
TEST_F(WorkAreaExpr, FieldsAfterAFunctionThatMovesAreReadAnew) {
  make("G.DBF", {{"FNAME", 'C', 12, 0}, {"DATE", 'D', 8, 0}},
       {{Value::chr("FIRST"), Value::date(dayFromYmd(1992, 1, 1))},
        {Value::chr("SECOND"), Value::date(dayFromYmd(1993, 1, 1))}});
  // Moves the area from record 1 to record 2 and returns true, so that .AND. goes on to the part
  // on its right. A condition that kept the bytes of record 1 would still see FIRST there.
  reg.add("NEXTREC", 0, 0, [this](Runtime&, std::span<Value>) {
    areas->current().skip(1);
    return Value::logic(true);
  });
  areas->use(path("G.DBF"));
  areas->current().go(1);
  EXPECT_TRUE(ev->test("FNAME = \"FIRST\" .AND. NEXTREC() .AND. FNAME = \"SECOND\""));
  areas->current().go(1);
  EXPECT_TRUE(ev->test("YEAR(DATE) = 1992 .AND. NEXTREC() .AND. YEAR(DATE) = 1993"));
  areas->current().go(1);
  EXPECT_TRUE(ev->test("\"IRS\" $ FNAME .AND. NEXTREC() .AND. \"SEC\" $ FNAME"));
}

// A table of list records with blanks, deleted records, dates and numbers
// with decimals, for the condition scans on several threads.
class ParallelScan : public WorkAreaExpr {
 protected:
  static constexpr uint32_t kRecords = 3000;
  void SetUp() override {
    WorkAreaExpr::SetUp();
    std::vector<std::vector<Value>> recs;
    const char* words[] = {"modem", "game", "", "zip utility", "MODEM"};
    for (uint32_t i = 1; i <= kRecords; ++i) {
      // Every 97th name is blank. The others all differ, because 10007 is prime and larger than
      // kRecords: record 1 is F7919.ZIP. Record numbers that divide by 3 get .ARJ. The product
      // stays below 24 million, well inside uint32_t.
      std::string name =
          i % 97 == 0 ? "" : "F" + std::to_string(i * 7919 % 10007) + (i % 3 ? ".ZIP" : ".ARJ");
      // Every 50th date is empty, 60 in all. The day is 1 to 28 and so exists in every month; the
      // years run from 1988 to 1996. Record 1 gets 2 February 1989.
      DayNumber d =
          i % 50 == 0 ? 0 : dayFromYmd(1988 + int(i % 9), 1 + int(i % 12), 1 + int(i % 28));
      // Sizes run from -2.50 to 7.49 and repeat every 1000 records, so SIZE = -2.5 holds for
      // records 1000, 2000 and 3000. OK is true on every fourth record.
      recs.push_back({Value::chr(name), Value::num(double(i % 1000) / 100.0 - 2.5, 9, 2),
                      Value::date(d), Value::logic(i % 4 == 0), Value::chr(words[i % 5])});
    }
    make("L.DBF",
         {{"FNAME", 'C', 12, 0},
          {"SIZE", 'N', 9, 2},
          {"DATE", 'D', 8, 0},
          {"OK", 'L', 1, 0},
          {"COMMENTS", 'C', 20, 0}},
         recs);
    areas->use(path("L.DBF"));
    // Deletes records 5, 16, 27 and so on up to 2997, 273 in all; the pinned count of DELETED()
    // rests on this step.
    for (uint32_t r = 5; r <= kRecords; r += 11) {
      areas->current().go(r);
      areas->current().deleteRecord();
    }
    areas->flushAll();
    areas->setParallelFrom(2);
    areas->setScanThreads(4);
  }
  WorkArea& wa() { return areas->current(); }
  // Makes the record-by-record test for the current record. The closure holds its own copy of the
  // expression, so it does not depend on the caller's variable, and it evaluates through whatever
  // tables ev has at the time of the call.
  CondFn cond(const Expr& e) {
    return [this, e] { return ev->test(e); };
  }
};

// An entry must be one that parallelTests() accepts, since the test asserts a factory for it, and
// must name fields of L.DBF, open under the alias L.
constexpr const char* kScanConditions[] = {
    "\"modem\" $ COMMENTS .AND. DATE >= CTOD(\"01/01/92\")",
    "FNAME = \"F1\"",
    "EMPTY(FNAME) .OR. EMPTY(DATE)",
    "SIZE > 1.25 .AND. SIZE <= 5",
    "SIZE = -2.5",
    "OK .AND. .NOT. DELETED()",
    "DELETED()",
    "RECNO() % 7 = 3",
    "UPPER(COMMENTS) = \"MODEM\"",
    "YEAR(DATE) = 1992 .AND. \"ZIP\" $ FNAME",
    "DTOS(DATE) < \"19900101\"",
    "L->FNAME > \"F5\"",
    "\"nothing\" $ COMMENTS",
    "FNAME == \"F7919.ZIP\" .OR. FNAME <> \"F1\"",
    "FNAME < COMMENTS .OR. COMMENTS >= FNAME",
    "COMMENTS $ \"modem games\" .AND. FIELD->COMMENTS <> \"\"",
    "DATE = CTOD(\"\") .OR. CTOD(\"01/01/92\") <= DATE",
    "DATE < CTOD(\"06/30/90\") .OR. DATE > CTOD(\"01/01/95\") .AND. DATE <> CTOD(\"03/01/92\")",
    "OK = .T. .OR. .NOT. OK .AND. SIZE == 2.5",
    "SIZE <> 0 .AND. SIZE >= -1 .AND. SIZE < 10 - 8",
    "1 = 1 .AND. FNAME = \"F\" .AND. .NOT. \"a\" $ \"b\"",
    "DATE >= CTOD(\"01/01/92\") .AND. UPPER(COMMENTS) = \"MODEM\"",
};

// Every condition counts and locates the same records tested on the
// record views (on four threads or on this one) as through the work area,
// record by record, with SET DELETED and SET EXACT either way.
TEST_F(ParallelScan, ResultsAgreeWithOneThread) {
  for (unsigned threads : {4u, 1u})
    for (bool hide : {false, true})
      for (bool exact : {false, true}) {
        areas->setScanThreads(threads);
        rt.sets.deleted = hide;
        rt.sets.exact = exact;
        for (const char* c : kScanConditions) {
          Expr e = ev->compile(c);
          RecordTestFactory par = parallelTests(rt, e);
          ASSERT_TRUE(par) << c;
          WorkArea::ScanCount sc;
          // Makes sure that the area takes this factory. Otherwise count() with par could fall
          // back to the record-by-record test, and the comparison below would only set that test
          // against itself.
          ASSERT_TRUE(wa().testAll(par, sc)) << c;
          long one = wa().count(cond(e));
          EXPECT_EQ(wa().count(cond(e), par), one)
              << c << " deleted " << hide << " exact " << exact;
          EXPECT_TRUE(wa().eof());
          wa().locate(cond(e));
          uint32_t at = wa().recno();
          bool found = wa().found(), eof = wa().eof(), bof = wa().bof();
          wa().locate(cond(e), par);
          EXPECT_EQ(wa().recno(), at) << c;
          EXPECT_EQ(wa().found(), found) << c;
          EXPECT_EQ(wa().eof(), eof) << c;
          EXPECT_EQ(wa().bof(), bof) << c;
          EXPECT_EQ(wa().continueLocate(), [&] {
            wa().locate(cond(e));
            return wa().continueLocate();
          }()) << c;
        }
      }
  areas->setScanThreads(4);
  rt.sets.deleted = false;
  rt.sets.exact = false;
  // A few counts pinned.
  EXPECT_EQ(wa().count(cond(ev->compile("DELETED()")), parallelTests(rt, ev->compile("DELETED()"))),
            273);
  EXPECT_EQ(wa().count(cond(ev->compile("EMPTY(DATE)")),
                       parallelTests(rt, ev->compile("EMPTY(DATE)"))),
            60);
}

// DELETE FOR on several threads marks what one thread marks; so does a
// scan in the order of an index that holds every record.
TEST_F(ParallelScan, MarkDeleteAndIndexOrderAgree) {
  // The table is closed before its file is copied, so that L.DBF and M.DBF start with the same
  // delete marks. From then on one thread marks the first and several mark the second.
  areas->closeAll();
  std::filesystem::copy_file(dir / "L.DBF", dir / "M.DBF");
  auto marked = [&](const char* table, bool parallel, const char* c, bool indexed) {
    areas->use(path(table));
    if (indexed)
      wa().indexOn(
          "FNAME", [this] { return wa().get(0); }, path(table) + std::string(".NTX"));
    Expr e = ev->compile(c);
    long n = wa().deleteAll(cond(e), parallel ? parallelTests(rt, e) : RecordTestFactory{});
    std::string flags;
    for (uint32_t r = 1; r <= kRecords; ++r) {
      wa().go(r);
      flags += wa().deleted() ? '*' : ' ';
    }
    areas->closeCurrent();
    // The count is joined with one character per record, so comparing two strings covers both how
    // many records were marked and which ones.
    return std::to_string(n) + flags;
  };
  for (bool hide : {false, true}) {
    rt.sets.deleted = hide;
    for (const char* c :
         {"SIZE > 1.25 .AND. SIZE <= 5", "\"modem\" $ COMMENTS", "RECNO() > 2990"}) {
      // hide serves twice, as SET DELETED and as the choice of index order. Marks pile up from one
      // condition to the next, but both tables go through the same sequence and stay comparable.
      std::string one = marked("L.DBF", false, c, hide);
      EXPECT_EQ(marked("M.DBF", true, c, hide), one) << c;
    }
  }
  rt.sets.deleted = false;
  // Counting in the order of an index: every record once.
  areas->use(path("L.DBF"));
  wa().indexOn(
      "FNAME", [this] { return wa().get(0); }, path("L.NTX"));
  Expr e = ev->compile("\"ZIP\" $ FNAME");
  long one = wa().count(cond(e));
  WorkArea::ScanCount sc;
  EXPECT_TRUE(wa().testAll(parallelTests(rt, e), sc));
  EXPECT_EQ(wa().count(cond(e), parallelTests(rt, e)), one);
  // A unique index visits one record a key: that scan stays on one thread.
  wa().indexOn(
      "FNAME", [this] { return wa().get(0); }, path("U.NTX"), true);
  // The 30 blank names share one key, so this index leads to 2971 of the 3000 records. Testing the
  // whole table would count records that the index leaves out.
  EXPECT_FALSE(wa().testAll(parallelTests(rt, e), sc));
  EXPECT_EQ(wa().count(cond(e), parallelTests(rt, e)), wa().count(cond(e)));
}

// Conditions with effects or outside reads stay on the program's thread;
// an error on any record gives the error one thread gives, at its record.
TEST_F(ParallelScan, EffectsAndErrorsStayOnOneThread) {
  vars.assign("WANT", Value::chr("modem"));
  // Shows how often the assignment has run. The loop below compiles without evaluating, so this is
  // still 0 when count() begins and 3000 when it ends; a second pass over the table would make it
  // 6000.
  vars.assign("N", Value::num(0));
  reg.add("MYFUNC", 0, 0, [](Runtime&, std::span<Value>) { return Value::logic(true); });
  for (const char* c : {"WANT $ COMMENTS", "(N := N + 1) > 0", "MYFUNC()", "&WANT",
                        "TYPE(\"X\") = \"U\"", "RECNO(2) > 0", "EOF()", "M->WANT $ COMMENTS"})
    EXPECT_FALSE(parallelTests(rt, ev->compile(c))) << c;
  // The assignment runs once a record, as on one thread.
  Expr inc = ev->compile("(N := N + 1) > 0");
  EXPECT_EQ(wa().count(cond(inc), parallelTests(rt, inc)), long(kRecords));
  EXPECT_EQ(vars.find("N")->num(), double(kRecords));
  // Zero divide at record 1234: the error, and nothing marked past it.
  Expr bad = ev->compile("SIZE / (RECNO() - 1234) > 100");
  ASSERT_TRUE(parallelTests(rt, bad));
  // The second pass begins with the area standing on record 1234, where the first one raised its
  // error, and has to end the same way.
  for (int k = 0; k < 2; ++k) {
    try {
      wa().count(cond(bad), parallelTests(rt, bad));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.description, "zero divide");
      EXPECT_EQ(wa().recno(), 1234u);
    }
  }
  // Types the comparison refuses: the error of the first record, as on one thread.
  for (const char* c : {"FNAME > DATE .OR. OK", "OK .OR. SIZE $ FNAME", "DATE = 1 .AND. OK"}) {
    Expr e = ev->compile(c);
    ASSERT_TRUE(parallelTests(rt, e)) << c;
    try {
      // The condition compiles and gets a factory; the refusal comes when a record is tested.
      // Record 1 has OK false, so OK .OR. SIZE $ FNAME reaches its right side there.
      wa().count(cond(e), parallelTests(rt, e));
      ADD_FAILURE() << c << ": no error";
    } catch (const Error& err) {
      EXPECT_EQ(err.description, "type mismatch") << c;
      EXPECT_EQ(wa().recno(), 1u) << c;
    }
  }
  Expr badMark = ev->compile("RECNO() % 2 = 0 .AND. SIZE / (RECNO() - 1234) <> 0");
  EXPECT_THROW(wa().deleteAll(cond(badMark), parallelTests(rt, badMark)), Error);
  EXPECT_EQ(wa().recno(), 1234u);
  // Record 1232 is even and has SIZE 2.32 - 2.5 = -0.18; divided by 1232 - 1234 = -2 that is 0.09,
  // not 0, so it is marked before the error at 1234. Record 1236 comes after the error. SetUp
  // deletes neither, so these flags come from deleteAll().
  wa().go(1232);
  EXPECT_TRUE(wa().deleted());
  wa().go(1236);
  EXPECT_FALSE(wa().deleted());
  // Tests made for another area's fields are not used on this one.
  Expr ok = ev->compile("OK");
  // Made while area 1 is selected, and bound to its fields. Area 2 then opens the same file, yet
  // an equal layout is not enough: a factory has to be made anew from the same expression with
  // area 2 selected.
  RecordTestFactory forL = parallelTests(rt, ok);
  areas->select(2);
  areas->use(path("L.DBF"), "OTHER");
  WorkArea::ScanCount other;
  EXPECT_FALSE(areas->current().testAll(forL, other));
  EXPECT_TRUE(areas->current().testAll(parallelTests(rt, ok), other));
  areas->select(1);
  // A small table stays on one thread.
  areas->setParallelFrom(kRecords + 1);
  Expr e = ev->compile("OK");
  WorkArea::ScanCount sc;
  EXPECT_FALSE(wa().testAll(parallelTests(rt, e), sc));
}

}  // namespace
}  // namespace xbase
