// The list query over 1,000,000 records:
//   (left(FNAME,3)=="PKZ").AND.(DATE>=CTOD("01/01/92")).OR.("ZIP"$COMMENTS)
// evaluated record by record by the expression layer, against the same count
// done by the sqlite3 command-line program on the same data in the same run.
// Also the parse time of the query text and evaluations per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "xbase/clock.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/memory_tables.h"
#include "xbase/expr/registry.h"
#include "xbase/expr/tables.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"
#include "xbase/runtime/workarea_tables.h"

namespace {

using namespace xbase;

// Times one filter expression over the same generated rows held in different forms: parsing alone,
// a table in memory, a flat byte buffer, a DBF file, and a database queried by the sqlite3
// program. rows() feeds them all, and expectedCount() works out the answer in plain C++, so a
// counting benchmark whose total differs is reported as an error rather than as a time. The parse,
// in-memory and buffer benchmarks share one World; the buffer one swaps its table source and must
// put it back. Setup is done before each timed loop.
constexpr const char* kQuery =
    "(left(FNAME,3)==\"PKZ\").AND.(DATE>=CTOD(\"01/01/92\")).OR.(\"ZIP\"$COMMENTS)";
constexpr size_t kRecords = 1000000;

// Both strings are kept blank-padded to their full column width. The fixed-width writers below
// copy 12 and 52 bytes without checking the length.
struct Row {
  std::string fname;  // 12
  int y, m, d;
  std::string comments;  // 52
};

// Deterministic list-like data: about 2% of the names begin with PKZ, dates
// from 1985 to 1995, about 5% of the descriptions mention ZIP.
const std::vector<Row>& rows() {
  // Built on the first call and shared afterwards. The seed is fixed, so each run gets the same
  // rows; adding or reordering a g() call changes all the data drawn after it.
  static std::vector<Row> r = [] {
    std::vector<Row> out;
    out.reserve(kRecords);
    std::mt19937 g(42);
    const char* words[] = {"utility", "game",     "text",  "viewer",    "editor", "BBS",   "door",
                           "archive", "graphics", "sound", "shareware", "update", "patch", "demo"};
    for (size_t i = 0; i < kRecords; ++i) {
      Row row;
      std::string name;
      // The prefix counts toward the eight letters, so a name is always 8 + 4 = 12 characters,
      // such as PKZQWERT.EXE. Random letters can also spell PKZ by chance, which is why
      // expectedCount() looks at the text and not at this draw.
      if (g() % 50 == 0) name = "PKZ";
      while (name.size() < 8) name.push_back(static_cast<char>('A' + g() % 26));
      // About half the names contain ZIP, but the query searches only COMMENTS for it, so these do
      // not match on that account.
      name += g() % 2 ? ".EXE" : ".ZIP";
      row.fname = name;
      row.fname.resize(12, ' ');
      row.y = 1985 + static_cast<int>(g() % 11);
      row.m = 1 + static_cast<int>(g() % 12);
      // Stopping at 28 keeps the day valid in every month, February included.
      row.d = 1 + static_cast<int>(g() % 28);
      std::string c;
      // Ends at 40 to 49 characters: at most 39 before the last word, plus "shareware" and its
      // blank.
      while (c.size() < 40) {
        c += words[g() % 14];
        c += ' ';
      }
      // The insert position is at most 29, inside the 40 or more characters present, so ZIP ends
      // well before column 52 and the resize cannot cut it off. None of the words contains ZIP in
      // capitals.
      if (g() % 20 == 0) c.insert(g() % 30, "ZIP ");
      c.resize(52, ' ');
      row.comments = c;
      out.push_back(std::move(row));
    }
    return out;
  }();
  return r;
}

size_t expectedCount() {
  size_t n = 0;
  for (const Row& r : rows()) {
    // Comparing the year is enough, because January 1 is the first day of 1992. The AND is formed
    // before the OR below, as in the query.
    bool a = r.fname.compare(0, 3, "PKZ") == 0 && r.y >= 1992;
    bool b = r.comments.find("ZIP") != std::string::npos;
    n += (a || b);
  }
  return n;
}

// The runtime holds the addresses of its sibling members, so a World must stay where it was built.
// rt is declared before ev because ev is constructed from it.
struct World {
  World() : ev(rt) {
    rt.vars = &vars;
    rt.functions = &reg;
    rt.eval = &ev;
    rt.clock = &clock;
    // The query calls left and CTOD, so the registry is filled before anything is compiled.
    registerBuiltins(reg);
    ev.setTables(&tables);
    tables.open(1, "LIST",
                {{"FNAME", 'C', 12, 0},
                 {"SIZE", 'C', 7, 0},
                 {"DATE", 'D', 8, 0},
                 {"COMMENTS", 'C', 52, 0},
                 {"DT", 'C', 5, 0},
                 {"BBS", 'C', 2, 0},
                 {"CATALOG", 'C', 15, 0}});
    for (const Row& r : rows())
      tables.append(1, {Value::chr(r.fname), Value::chr("  12345"),
                        Value::date(dayFromYmd(r.y, r.m, r.d)), Value::chr(r.comments),
                        Value::chr("01:23"), Value::chr("??"), Value::chr("??")});
    // The query names its fields without an alias, so the list's area has to be the selected one.
    tables.select(1);
  }
  Runtime rt;
  MemVars vars;
  Registry reg;
  Evaluator ev;
  MemoryTables tables;
  VirtualClock clock;
};

// Records as fixed-width bytes in one buffer, decoded on read the way a
// table's record buffer is: the access pattern of a real table scan.
class FlatTable : public TableAccess {
 public:
  // The offset is counted from the start of the record, deletion flag included, so the first field
  // is at 1 and not 0.
  struct F {
    const char* name;
    char type;
    int width;
    int offset;
  };
  FlatTable() {
    // The running offset gives FNAME 1, SIZE 13, DATE 20, COMMENTS 28, DT 80, BBS 85 and CATALOG
    // 87, and ends at 102, the record size.
    int off = 1;  // the deletion flag comes first
    // The first entry spells out std::tuple to fix the element type of the list; the bare braces
    // after it convert to that type.
    for (auto [n, t, w] : {std::tuple{"FNAME", 'C', 12},
                           {"SIZE", 'C', 7},
                           {"DATE", 'D', 8},
                           {"COMMENTS", 'C', 52},
                           {"DT", 'C', 5},
                           {"BBS", 'C', 2},
                           {"CATALOG", 'C', 15}}) {
      fields_.push_back({n, t, w, off});
      off += w;
    }
    recSize_ = static_cast<size_t>(off);
    // The blank fill also serves as data: it marks each record as not deleted and leaves DT, BBS
    // and CATALOG empty, since the loop below does not write them.
    buf_.resize(recSize_ * kRecords, ' ');
    for (size_t i = 0; i < kRecords; ++i) {
      const Row& r = rows()[i];
      char* rec = &buf_[i * recSize_];
      std::memcpy(rec + fields_[0].offset, r.fname.data(), 12);
      std::memcpy(rec + fields_[1].offset, "  12345", 7);
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
      // Copies the eight digits only, leaving out the terminating null that snprintf adds.
      std::memcpy(rec + fields_[2].offset, date, 8);
      std::memcpy(rec + fields_[3].offset, r.comments.data(), 52);
    }
  }
  // Record numbers start at 1 and cur_ at 0. The number is not checked, so callers must stay
  // within 1 to kRecords.
  void go(size_t recno) { cur_ = recno - 1; }

  int selected() const override { return 1; }
  int areaOf(std::string_view) const override { return 1; }
  uint64_t generation(int area) const override { return area == 1 ? 1 : 0; }
  // The match is exact, case included; an unknown name gives -1.
  int fieldIndex(int, std::string_view name) const override {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (name == fields_[i].name) return static_cast<int>(i);
    return -1;
  }
  int fieldCount(int) const override { return static_cast<int>(fields_.size()); }
  std::string fieldName(int, int i) const override { return fields_[static_cast<size_t>(i)].name; }
  char fieldType(int, int i) const override { return fields_[static_cast<size_t>(i)].type; }
  int fieldWidth(int, int i) const override { return fields_[static_cast<size_t>(i)].width; }
  int fieldDecimals(int, int) const override { return 0; }
  // Decodes straight from the current record. A date must be eight digits: "19920101" becomes year
  // 1*1000+9*100+9*10+2 = 1992, month 1, day 1. Other fields are passed at full width, trailing
  // blanks included, because the buffer has no terminators between fields.
  void readField(int, int index, Value& out) override {
    const F& f = fields_[static_cast<size_t>(index)];
    const char* p = &buf_[cur_ * recSize_ + static_cast<size_t>(f.offset)];
    if (f.type == 'D') {
      int v[8];
      for (int k = 0; k < 8; ++k) v[k] = p[k] - '0';
      out.setDate(dayFromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5],
                             v[6] * 10 + v[7]));
    } else {
      out.setChr(std::string_view(p, static_cast<size_t>(f.width)));
    }
  }
  void writeField(int, int, const Value&) override {}
  bool used(int) const override { return true; }
  std::string alias(int) const override { return "LIST"; }
  std::string dbfName(int) const override { return "LIST"; }
  double recno(int) const override { return static_cast<double>(cur_ + 1); }
  double reccount(int) const override { return kRecords; }
  // Never reports the end; the benchmark loop bounds the scan by kRecords instead.
  bool eof(int) const override { return false; }
  bool bof(int) const override { return false; }
  bool found(int) const override { return false; }
  bool deleted(int) const override { return buf_[cur_ * recSize_] == '*'; }
  int indexOrd(int) const override { return 0; }
  std::string indexKey(int, int) const override { return ""; }

 private:
  std::vector<F> fields_;
  size_t recSize_ = 0;
  std::string buf_;
  size_t cur_ = 0;
};

World& world() {
  static World w;
  return w;
}

void BM_ParseQuery(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // Without this, compile could return the expression cached by the previous pass and the loop
    // would time a lookup instead of a parse.
    w.ev.clearCache();
    Expr e = w.ev.compile(kQuery);
    benchmark::DoNotOptimize(e.get());
  }
  state.SetLabel("parse + resolve of the query text");
}
BENCHMARK(BM_ParseQuery);

// Evaluations per second over the records of an in-memory table.
void BM_QueryInMemoryTable(benchmark::State& state) {
  World& w = world();
  Expr e = w.ev.compile(kQuery);
  size_t expect = expectedCount();
  size_t matches = 0;
  for (auto _ : state) {
    // Reset on each pass so that the total checked after the loop belongs to one scan and not to
    // all iterations together.
    matches = 0;
    for (size_t i = 1; i <= kRecords; ++i) {
      w.tables.go(1, i);
      matches += w.ev.test(e);
    }
  }
  if (matches != expect) state.SkipWithError("count differs from the expected count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.counters["matches"] = static_cast<double>(matches);
  state.SetLabel("1,000,000 records, in-memory record source");
}
BENCHMARK(BM_QueryInMemoryTable)->Unit(benchmark::kMillisecond);

// The same over fixed-width record bytes decoded per field read.
void BM_QueryRecordBuffer(benchmark::State& state) {
  World& w = world();
  // Static, because the library may call this function several times while settling on an
  // iteration count, and the buffer takes 102 bytes for each of the million records.
  static FlatTable flat;
  // Set before compiling, so that the field names are resolved against the flat table.
  w.ev.setTables(&flat);
  Expr e = w.ev.compile(kQuery);
  size_t expect = expectedCount();
  size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (size_t i = 1; i <= kRecords; ++i) {
      flat.go(i);
      matches += w.ev.test(e);
    }
  }
  // The World is shared, so its own tables go back before another benchmark uses it.
  w.ev.setTables(&w.tables);
  if (matches != expect) state.SkipWithError("count differs from the expected count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.counters["matches"] = static_cast<double>(matches);
  state.SetLabel("1,000,000 records, fixed-width record bytes");
}
BENCHMARK(BM_QueryRecordBuffer)->Unit(benchmark::kMillisecond);

// A 1,000,000-record list table on disk, written once per run.
struct DbfWorld {
  // Writes the file through Table, closes it, then opens it again through a work area. Any failed
  // write returns early and leaves ok false, which the benchmark tests before touching the
  // pointers.
  DbfWorld() {
    namespace fs = std::filesystem;
    dir = fs::temp_directory_path() / ("expr-bench-dbf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    env = newPosixEnv();
    std::string file = (dir / "LIST.DBF").string();
    std::vector<FieldDesc> fields = {{"FNAME", 'C', 12, 0},   {"SIZE", 'C', 7, 0},
                                     {"DATE", 'D', 8, 0},     {"COMMENTS", 'C', 52, 0},
                                     {"DT", 'C', 5, 0},       {"BBS", 'C', 2, 0},
                                     {"CATALOG", 'C', 15, 0}, {"NOTES", 'M', 10, 0}};
    auto t = Table::create(env.get(), file, fields);
    if (!t.isOk()) return;
    std::unique_ptr<Table> table = t.take();
    table->setBatch(true);
    std::string rec;
    for (const Row& r : rows()) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
      // The pieces must add up to the record length: flag 1, then 12 + 7 + 8 + 52 + 5 + 2, CATALOG
      // as 2 + 13, and ten blanks for an empty NOTES memo, 112 bytes in all.
      rec = " " + r.fname + "  12345" + date + r.comments + "01:23" + "??" + std::string("??") +
            std::string(13, ' ') + std::string(10, ' ');
      if (!table->appendBlank().isOk() || !table->setRecordBytes(rec).isOk()) return;
    }
    if (!table->close().isOk()) return;
    table.reset();
    areas = std::make_unique<WorkAreas>(env.get(), &rt.sets);
    rt.env = env.get();
    rt.areas = areas.get();
    rt.vars = &vars;
    rt.functions = &reg;
    rt.clock = &clock;
    registerBuiltins(reg);
    ev = std::make_unique<Evaluator>(rt);
    rt.eval = ev.get();
    tables = makeWorkAreaTables(*areas);
    ev->setTables(tables.get());
    areas->use(file);
    ok = true;
  }
  ~DbfWorld() {
    // The files are closed before their directory is removed. areas is null when the constructor
    // gave up early.
    if (areas) areas->closeAll();
    std::filesystem::remove_all(dir);
  }
  bool ok = false;
  std::filesystem::path dir;
  Runtime rt;
  MemVars vars;
  Registry reg;
  VirtualClock clock;
  // Declaration order matters: members are destroyed in reverse, so tables and ev go before areas,
  // and areas before the env it was given.
  std::unique_ptr<Env> env;
  std::unique_ptr<WorkAreas> areas;
  std::unique_ptr<Evaluator> ev;
  std::unique_ptr<TableAccess> tables;
};

// COUNT FOR the query over the table file through the work area: record
// reading, field decoding and evaluation together.
void BM_QueryDbfTable(benchmark::State& state) {
  static DbfWorld w;
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  Expr e = w.ev->compile(kQuery);
  size_t expect = expectedCount();
  long matches = 0;
  // count moves through the records itself; the callback only evaluates the expression on the
  // current one.
  for (auto _ : state) matches = w.areas->current().count([&] { return w.ev->test(e); });
  if (matches != static_cast<long>(expect))
    state.SkipWithError("count differs from the expected count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.counters["matches"] = static_cast<double>(matches);
  state.SetLabel("1,000,000-record LIST.DBF, COUNT FOR through the work area");
}
BENCHMARK(BM_QueryDbfTable)->Unit(benchmark::kMillisecond);

// The same count by the sqlite3 program on the same data: the query's own
// run time as sqlite reports it (loading the data is not counted).
void BM_QuerySqlite3(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("expr-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path csv = dir / "list.csv", db = dir / "list.db", script = dir / "load.sql",
           query = dir / "query.sql";
  {
    // The inner block closes the stream, so the file is complete on disk before sqlite3 reads it.
    std::ofstream f(csv);
    for (const Row& r : rows()) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
      // The generated text never contains the | separator. The date goes out as eight digits, so
      // the INTEGER column orders it like a calendar date.
      f << r.fname << '|' << date << '|' << r.comments << '\n';
    }
  }
  {
    std::ofstream f(script);
    // The table is created first; otherwise .import would take the first row as column names.
    f << "CREATE TABLE list(fname TEXT, date INTEGER, comments TEXT);\n.mode list\n.separator |\n.import '"
      << csv.string() << "' list\n";
  }
  {
    std::ofstream f(query);
    f << ".timer on\nSELECT count(*) FROM list WHERE (substr(fname,1,3)=='PKZ' AND date>=19920101) OR "
         "instr(comments,'ZIP')>0;\n";
  }
  std::string load = "sqlite3 '" + db.string() + "' < '" + script.string() + "'";
  if (std::system(load.c_str()) != 0) {
    state.SkipWithError("sqlite3 could not load the data");
    fs::remove_all(dir);
    return;
  }
  std::string run = "sqlite3 '" + db.string() + "' < '" + query.string() + "'";
  size_t expect = expectedCount();
  for (auto _ : state) {
    FILE* p = popen(run.c_str(), "r");
    if (!p) {
      state.SkipWithError("sqlite3 did not run");
      break;
    }
    char line[256];
    double real = -1;
    long count = -1;
    while (std::fgets(line, sizeof line, p)) {
      // The timer line fills real; the first other line is taken as the count. Both start at -1,
      // so output lacking either one is caught below.
      if (std::sscanf(line, "Run Time: real %lf", &real) == 1) continue;
      if (count < 0) count = std::strtol(line, nullptr, 10);
    }
    pclose(p);
    if (real < 0 || count != static_cast<long>(expect)) {
      state.SkipWithError("sqlite3 gave no time or another count");
      break;
    }
    // Reports sqlite's own figure, which leaves out starting the process and reading its output.
    // It takes effect only because the benchmark is registered with UseManualTime.
    state.SetIterationTime(real);
    state.counters["matches"] = static_cast<double>(count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel("sqlite3 CLI, same data and count");
  fs::remove_all(dir);
}
BENCHMARK(BM_QuerySqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
