#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include <filesystem>

#include "import/codes.h"
#include "import/loadin.h"
#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/env.h"
#include "xbase/screen/screen.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/tests/import/fixtures/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Rec {
  std::string fname, size, date, comments, dt, bbs, catalog;
  bool operator==(const Rec&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rec& r) {
  return o << "{" << r.fname << "|" << r.size << "|" << r.date << "|" << r.comments << "|" << r.dt
           << "|" << r.bbs << "|" << r.catalog << "}";
}

std::string dateText(const Value& d) {
  if (d.day() == 0) return "";
  int y, m, dd;
  xbase::ymdFromDay(d.day(), y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

// The records of the table open in work area 1, fields trimmed on the right.
std::vector<Rec> records(CommandFixture& fx) {
  std::vector<Rec> out;
  fx.areas().select(kListArea);
  xbase::WorkArea& wa = fx.areas().current();
  for (wa.goTop(); !wa.eof(); wa.skip())
    out.push_back(
        {rtrim(wa.get("FNAME").str()), wa.get("SIZE").str(), dateText(wa.get("DATE")),
         wa.get("COMMENTS").str().substr(0, wa.get("COMMENTS").str().find_last_not_of(' ') + 1),
         rtrim(wa.get("DT").str()), wa.get("BBS").str(), wa.get("CATALOG").str()});
  return out;
}

// Keys that pick `name` in the choice of the files matching `pattern`,
// which offers them by name without regard to case.
std::string pick(CommandFixture& fx, const std::string& pattern, const std::string& name) {
  auto r = fx.rt().env->glob(pattern);
  std::vector<std::string> names;
  if (r.isOk())
    for (const auto& e : r.value())
      if (!e.isSpecial && !e.isDir) names.push_back(e.name);  // what is offered
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  std::string keys;
  for (const std::string& n : names) {
    if (xbase::iequals(n, name)) break;
    keys += "{Down}";
  }
  return keys + "{Enter}";
}

// A working directory ready for a load: the settings and the two auxiliary
// tables with one entry each.
void prepare(CommandFixture& fx, bool withSpeed = true) {
  fx.setVar("C_EXT", Value::chr(" ZIP .ZIP EXE .EXE DOC .DOC "));
  if (withSpeed) fx.setVar("C_RATE", Value::chr("2400"));
  xbase::WorkAreas& a = fx.areas();
  a.select(kAuxArea);
  ASSERT_TRUE(bldDbf(a, kBbsTable, std::string_view(kBbsFieldList)));
  a.current().appendBlank();
  a.current().put("BBS", Value::chr("Lighthouse Keeper"));
  a.current().put("BBSCODE", Value::chr("LH"));
  a.closeCurrent();
  ASSERT_TRUE(bldDbf(a, kCategoryTable, std::string_view(kCategoryFieldList)));
  a.current().appendBlank();
  a.current().put("CATALOG", Value::chr("Utilities"));
  a.closeAll();
}

// Picks the listing, then runs the load with the keys after the pick.
bool load(CommandFixture& fx, const std::string& listing, const std::string& keys) {
  fx.feed(pick(fx, "*.TXT", listing));
  if (!getTxtf(fx.rt())) return false;
  fx.feed(keys);
  loadIn(fx.rt());
  return true;
}

const std::string kNameAndCodes = "EDGES{Enter}{Enter}{Enter}";

TEST(Load, EdgeCasesFixture) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  ASSERT_TRUE(load(fx, "EDGES.TXT", kNameAndCodes));
  EXPECT_EQ(fx.app.dbfName, "EDGES.dbf");
  EXPECT_TRUE(fx.has("EDGES.DBF"));
  EXPECT_TRUE(fx.has("EDGES.DBT"));
  EXPECT_FALSE(fx.has("TEMP.DBF"));
  EXPECT_EQ(fx.rt().vars->find("C_BBS")->str(), "LH");
  const std::string cat = "Utilities      ";
  const std::vector<Rec> expect = {
      {"Files:.ZIP", "       ", "", "ads", "00:00", "LH", cat},
      {"PKZ110.EXE", " 202574", "1992-02-01", "Packer, the first worked example", "14:04", "LH",
       cat},
      {"PKZ110.EXE", " 202574", "1992-02-01", "Name, blanks and extension", "14:04", "LH", cat},
      {"LHA213.EXE", "  77824", "1992-03-15", "Indented by two blanks", "05:24", "LH", cat},
      {"NETMAP.ZIP", "     12", "1992-09-09", "Size in kilobytes", "00:00", "LH", cat},
      {"README.DOC", "   1234", "", "is first", "00:05", "LH", cat},
      {"BIGFILE.ZIP", "       ", "1992-01-01", "Seven digit size", "00:00", "LH", cat},
      {"ONEMONTH.ZIP", "    500", "1909-02-01", "One digit month", "00:02", "LH", cat},
      {"TOOLONGNAME.", "       ", "", "0 01-01-92 Name longer than twelve", "00:00", "LH", cat},
      {"TABLEAD.ZIP", "    700", "1992-01-01", "Leading tab", "00:02", "LH", cat},
  };
  EXPECT_EQ(records(fx), expect);
  // The new table is open in area 1 at its first record, without an index.
  xbase::WorkArea& wa = fx.areas().area(kListArea);
  EXPECT_TRUE(wa.used());
  EXPECT_EQ(wa.indexCount(), 0);
  EXPECT_FALSE(fx.areas().area(kStagingArea).used());
}

TEST(Load, LineEndsNulBytesAndCtrlZ) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"LFONLY.TXT", {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"}},  // read line by line
      {"NULS.TXT", {"NUL.ZIP", "NUL2.ZIP"}},                   // nothing after Ctrl-Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CommandFixture fx;
    prepare(fx);
    fx.write(c.file, fixture(c.file));
    ASSERT_TRUE(load(fx, c.file, kNameAndCodes));
    std::vector<std::string> names;
    for (const Rec& r : records(fx)) names.push_back(r.fname);
    EXPECT_EQ(names, c.names);
  }
}

TEST(Load, ListingsThatAreRefusedOrYieldNothing) {
  CommandFixture fx;
  prepare(fx);
  fx.write("BINARY.TXT", fixture("BINARY.TXT"));
  fx.write("PROSE.TXT", fixture("PROSE.TXT"));
  fx.write("EMPTY.TXT", "");
  fx.write("NOENDS.TXT", std::string(3 << 20, 'x'));

  fx.feed(pick(fx, "*.TXT", "BINARY.TXT"));
  EXPECT_FALSE(getTxtf(fx.rt()));
  EXPECT_EQ(fx.lastMessage(), std::string("File Appears To Be A Non-Text File!") +
                                  "|BINARY.TXT Will Not Be Loaded By Tollery.");

  for (const char* name : {"PROSE.TXT", "EMPTY.TXT", "NOENDS.TXT"}) {
    if (!fx.has(name)) continue;
    SCOPED_TRACE(name);
    fx.messages.clear();
    ASSERT_TRUE(load(fx, name, ""));
    EXPECT_EQ(fx.lastMessage(), "No Text Lines Were Found Containing Program Names");
    EXPECT_FALSE(fx.has("TEMP.DBF"));
    EXPECT_FALSE(fx.areas().area(kStagingArea).used());
  }

  CommandFixture none;
  EXPECT_FALSE(getTxtf(none.rt()));
  EXPECT_EQ(none.lastMessage(), "No TEXT Files Detected In Directory.");
}

// A disk on which the listing cannot be opened for reading.
class NoOpenEnv : public xbase::FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  xbase::Result<std::unique_ptr<xbase::File>> open(const std::string& path,
                                                   xbase::OpenMode mode) override {
    if (xbase::iequals(path.substr(path.size() >= 9 ? path.size() - 9 : 0), "EDGES.TXT"))
      return xbase::Status::accessDenied(path);
    return FaultEnv::open(path, mode);
  }
};

TEST(GetTxtf, ListingsAreOfferedByName) {
  // Sorted without regard to case: Apple, BFDS, CIRCUIT, walnut. The third
  // entry down is CIRCUIT.TXT whatever order the directory keeps.
  CommandFixture fx;
  prepare(fx);
  for (const char* n : {"walnut.TXT", "BFDS.TXT", "Apple.TXT", "CIRCUIT.TXT"}) fx.write(n, "x\r\n");
  fx.feed("{Down}{Down}{Enter}");
  ASSERT_TRUE(getTxtf(fx.rt()));
  EXPECT_EQ(fx.app.txtName, "CIRCUIT.TXT");
}

TEST(GetTxtf, AListingThatCannotBeOpenedOrReadIsRefused) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  xbase::Runtime& rt = fx.rt();
  xbase::Env* old = rt.env;
  {
    NoOpenEnv env(old);
    rt.env = &env;
    fx.feed("{Enter}");
    EXPECT_FALSE(getTxtf(rt));
    EXPECT_EQ(fx.lastMessage(), "ERROR OPENNING EDGES.TXT");
  }
  {
    // The first read fails: refused with its own message, nothing staged.
    xbase::FaultEnv env(old);
    env.failReadsAfter(0);
    rt.env = &env;
    fx.feed("{Enter}");
    EXPECT_FALSE(getTxtf(rt));
    EXPECT_EQ(fx.lastMessage(), "ERROR READING EDGES.TXT");
  }
  rt.env = old;
  EXPECT_EQ(fx.app.txtName, "");
  EXPECT_FALSE(fx.has("TEMP.DBF"));
}

// A device or a FIFO named like a listing is not offered: reading the one
// would never end, opening the other waits for a writer for ever.
TEST(GetTxtf, DevicesAndFifosAreNotOffered) {
  CommandFixture fx;
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", fx.path("ZERO.TXT"), ec);
  ASSERT_EQ(::mkfifo(fx.path("FIFO.TXT").c_str(), 0644), 0);
  EXPECT_FALSE(getTxtf(fx.rt()));
  EXPECT_EQ(fx.lastMessage(), "No TEXT Files Detected In Directory.");
  // Named directly, neither is opened either.
  for (const char* special : {"ZERO.TXT", "FIFO.TXT"}) {
    if (!fx.has(special)) continue;
    SCOPED_TRACE(special);
    fx.areas().select(kStagingArea);
    ASSERT_TRUE(bldDbf(fx.areas(), "STAGE", std::string_view(kStagingFieldList)));
    const StageResult r = stageListing(fx.rt(), fx.areas().current(), special, " ZIP .ZIP ");
    EXPECT_FALSE(r.status.isOk());
    EXPECT_EQ(r.lines, 0u);
    fx.areas().closeAll();
    std::remove(fx.path("STAGE.DBF").c_str());
  }
}

TEST(Load, EscAtTheNameAndNamesInUse) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  fx.rt().screen->setColor("W+/B,N/W");
  const std::string colour = fx.rt().screen->color();
  ASSERT_TRUE(load(fx, "EDGES.TXT", "{Esc}"));
  // The colour of the screen is the one before the load.
  EXPECT_EQ(fx.rt().screen->color(), colour);
  EXPECT_FALSE(fx.has("TEMP.DBF"));
  EXPECT_FALSE(fx.has("EDGES.DBF"));
  EXPECT_FALSE(fx.areas().area(kListArea).used());

  // An existing name is refused and asked again; a typed point keeps the extension.
  fx.write("TAKEN.DBF", "not even a table");
  ASSERT_TRUE(load(fx, "EDGES.TXT", "TAKEN{Enter}{Enter}LIST.DAT{Esc}{Esc}"));
  EXPECT_EQ(fx.messages.at(fx.messages.size() - 1).at(0),
            "Database TAKEN.dbf Already Exists! Try Again.");
  EXPECT_EQ(fx.read("TAKEN.DBF"), "not even a table");
  EXPECT_TRUE(fx.has("LIST.DAT"));
  EXPECT_FALSE(fx.has("LIST.DAT.dbf"));
  EXPECT_EQ(fx.app.dbfName, "LIST.DAT");
  // Cancelled picks give "??".
  ASSERT_FALSE(records(fx).empty());
  EXPECT_EQ(records(fx)[0].bbs, "??");
  EXPECT_EQ(records(fx)[0].catalog, std::string("??") + std::string(13, ' '));

  // A name with a path in it is refused.
  fx.messages.clear();
  ASSERT_TRUE(load(fx, "EDGES.TXT", "../X{Enter}{Esc}"));
  EXPECT_EQ(fx.lastMessage(), "Not A Valid File Name...Try Again!");
  EXPECT_FALSE(fx.has("TEMP.DBF"));
}

// Binary junk that slips past the text check (its first 80 bytes are clean)
// loads like any listing: whatever passes the test becomes a record of the
// record's widths, and nothing is left behind.
TEST(Load, BinaryJunkAfterACleanStart) {
  CommandFixture fx;
  prepare(fx);
  std::string junk = "A clean first line that looks like text to the check of the first bytes.\r\n";
  uint32_t x = 12345;
  for (int i = 0; i < 400000; ++i) {
    x = x * 1103515245 + 12345;
    const char c = static_cast<char>(x >> 24);
    junk.push_back(c == 26 ? 27 : c);  // a Ctrl-Z would end the listing right there
    if (i % 997 == 0) junk += "\r\nJUNK.ZIP    12 01-01-92 inside the junk\r\n";
  }
  fx.write("JUNK.TXT", junk);
  ASSERT_TRUE(load(fx, "JUNK.TXT", kNameAndCodes));
  EXPECT_FALSE(fx.has("TEMP.DBF"));
  const std::vector<Rec> recs = records(fx);
  EXPECT_GE(recs.size(), 100u);  // at least the planted lines; junk lines may pass too
  for (const Rec& r : recs) {
    EXPECT_LE(r.fname.size(), 12u);
    EXPECT_EQ(r.size.size(), 7u);
    EXPECT_LE(r.comments.size(), 52u);
  }
}

TEST(Load, AUsersTableNamedLikeTheScratchTableIsKept) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  fx.areas().select(1);
  ASSERT_TRUE(bldDbf(fx.areas(), "TEMP", std::string_view("Mine,C,10")));
  fx.areas().current().appendBlank();
  fx.areas().current().put("MINE", Value::chr("precious"));
  fx.areas().closeAll();
  // A memo file left without its table is the user's as well.
  fx.write("TEMP1.DBT", "a memo file of the user's");
  const std::string before = fx.read("TEMP.DBF");
  ASSERT_TRUE(load(fx, "EDGES.TXT", kNameAndCodes));
  EXPECT_EQ(records(fx).size(), 10u);
  EXPECT_EQ(fx.read("TEMP.DBF"), before);
  EXPECT_EQ(fx.read("TEMP1.DBT"), "a memo file of the user's");
  EXPECT_FALSE(fx.has("TEMP1.DBF"));
  EXPECT_FALSE(fx.has("TEMP2.DBF"));
}

TEST(Load, NeedsAnExtensionListAndAsksForASpeedOnce) {
  CommandFixture fx;
  prepare(fx, false);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  fx.setVar("C_EXT", Value::chr("   "));
  ASSERT_TRUE(load(fx, "EDGES.TXT", ""));
  EXPECT_EQ(fx.lastMessage(), "First You Must Define INCLUDE EXTENSIONS From UTILS Menu!!!");
  EXPECT_FALSE(fx.has("TEMP.DBF"));

  // No modem speed yet: the load asks for one (Esc brings the box back) and saves it.
  fx.setVar("C_EXT", Value::chr(" ZIP .ZIP EXE .EXE DOC .DOC "));
  ASSERT_TRUE(load(fx, "EDGES.TXT", "{Esc}{Down}{Enter}" + kNameAndCodes));
  EXPECT_EQ(fx.rt().vars->find("C_RATE")->str(), "2400");
  EXPECT_EQ(fx.settingsSaved, 1);
  EXPECT_EQ(records(fx)[1].dt, "14:04");
}

TEST(Load, AfterAnOpenDatabaseNoStaleIndexIsAttached) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  // A database open with two indexes.
  fx.areas().select(1);
  ASSERT_TRUE(bldDbf(fx.areas(), "OLD", std::string_view(kMakeFieldList)));
  xbase::WorkArea& wa = fx.areas().current();
  wa.indexOn(
      "FNAME", [&wa] { return wa.get("FNAME"); }, "OLD");
  wa.indexOn(
      "SIZE", [&wa] { return wa.get("SIZE"); }, "OLDSIZE");
  fx.app.isFOpen = true;
  fx.app.dbfName = "OLD";
  fx.app.tlAcNdx = {"OLDSIZE.NTX", "OLD.NTX", "", "", "", ""};
  fx.app.ndxString = "OLDSIZE.NTX OLD.NTX ";
  fx.app.ndxOrder = 2;

  ASSERT_TRUE(load(fx, "EDGES.TXT", kNameAndCodes));
  EXPECT_TRUE(fx.app.isFOpen);  // the new table is the current database now
  EXPECT_EQ(fx.app.dbfName, "EDGES.dbf");
  EXPECT_EQ(fx.areas().area(kListArea).indexCount(), 0);
  EXPECT_EQ(fx.app.indexCount(), 0);
  EXPECT_EQ(fx.app.ndxString, "");
  EXPECT_EQ(fx.app.ndxOrder, 1);

  // A load that ends without a table leaves no database claimed open.
  fx.write("PROSE.TXT", fixture("PROSE.TXT"));
  ASSERT_TRUE(load(fx, "PROSE.TXT", ""));
  EXPECT_FALSE(fx.app.isFOpen);
  EXPECT_FALSE(fx.areas().area(kListArea).used());
}

// A disk that fills up while the records are written: the error goes on to
// the handlers, and neither the scratch table nor half a list is left.
TEST(Load, AFullDiskLeavesNoHalfWrittenTable) {
  // Runs the load over a fault-injecting disk; a budget of 0 does not fail.
  auto run = [](uint64_t budget, uint64_t* written) {
    CommandFixture fx;
    prepare(fx);
    fx.write("EDGES.TXT", fixture("EDGES.TXT"));
    xbase::Runtime& rt = fx.rt();
    xbase::FaultEnv fault(rt.env);
    xbase::WorkAreas areas(&fault, &rt.sets);
    xbase::Env* env = rt.env;
    xbase::WorkAreas* old = rt.areas;
    rt.env = &fault;
    rt.areas = &areas;
    fx.feed(pick(fx, "*.TXT", "EDGES.TXT"));
    EXPECT_TRUE(getTxtf(rt));
    fx.feed(kNameAndCodes);
    if (budget) fault.failWritesAfter(budget);
    bool threw = false;
    try {
      loadIn(rt);
    } catch (const xbase::Error&) {
      threw = true;
    }
    if (written) *written = fault.bytesWritten();
    fault.clear();
    areas.closeAll();
    rt.env = env;
    rt.areas = old;
    EXPECT_FALSE(fx.has("TEMP.DBF"));
    if (threw) {
      EXPECT_FALSE(fx.has("EDGES.DBF"));
      EXPECT_FALSE(fx.has("EDGES.DBT"));
    } else {
      EXPECT_TRUE(fx.has("EDGES.DBF"));
    }
    return threw;
  };
  uint64_t total = 0;
  ASSERT_FALSE(run(0, &total));
  for (uint64_t budget = 1; budget < total; budget += std::max<uint64_t>(1, total / 23)) {
    SCOPED_TRACE(budget);
    EXPECT_TRUE(run(budget, nullptr));
  }
}

// An error that ends the load names the load and its step: here the
// staging table cannot be made (step 3).
TEST(Load, AnErrorNamesTheStepOfTheLoad) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  xbase::Runtime& rt = fx.rt();
  fx.feed(pick(fx, "*.TXT", "EDGES.TXT"));
  ASSERT_TRUE(getTxtf(rt));
  xbase::FaultEnv fault(rt.env);
  xbase::WorkAreas areas(&fault, &rt.sets);
  xbase::Env* env = rt.env;
  xbase::WorkAreas* old = rt.areas;
  rt.env = &fault;
  rt.areas = &areas;
  fault.failCreates(true);
  std::string proc;
  int line = -1;
  rt.errors.setHandler([&](xbase::Error& e) {
    proc = e.proc;
    line = e.line;
    return xbase::ErrorAction::Default;
  });
  try {
    xbase::ProcScope scope(rt.errors, "LOADIN");
    loadIn(rt);
    ADD_FAILURE() << "the load went on without its staging table";
  } catch (xbase::Error& e) {
    rt.errors.handle(e);
  }
  fault.clear();
  areas.closeAll();
  rt.env = env;
  rt.areas = old;
  EXPECT_EQ(proc, "LOADIN");
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(fx.has("TEMP.DBF"));
}

TEST(Load, AReadFailureIsReportedAndCleanedUp) {
  CommandFixture fx;
  prepare(fx);
  fx.write("BIG.TXT", std::string(5 << 20, 'x') + "\r\nA.ZIP        1 01-01-92 a\r\n");
  xbase::Runtime& rt = fx.rt();
  xbase::FaultEnv fault(rt.env);
  xbase::WorkAreas areas(&fault, &rt.sets);
  xbase::Env* env = rt.env;
  xbase::WorkAreas* old = rt.areas;
  rt.env = &fault;
  rt.areas = &areas;
  fx.feed("{Enter}");
  ASSERT_TRUE(getTxtf(rt));
  fault.failReadsAfter(3 << 20);
  loadIn(rt);
  fault.clear();
  areas.closeAll();
  rt.env = env;
  rt.areas = old;
  ASSERT_FALSE(fx.messages.empty());
  EXPECT_EQ(fx.messages.back()[0], "ERROR READING BIG.TXT");
  EXPECT_FALSE(fx.has("TEMP.DBF"));
}

// MYLIST.D would take MYLIST.DBT and MYLIST.NTX, the files of MYLIST.DBF.
TEST(Load, ANameWhoseMemoAndIndexBelongToAnotherTableIsRefused) {
  CommandFixture fx;
  prepare(fx);
  fx.write("EDGES.TXT", fixture("EDGES.TXT"));
  fx.areas().select(kListArea);
  ASSERT_TRUE(bldDbf(fx.areas(), "MYLIST", std::string_view(kLoadFieldList)));
  fx.areas().current().appendBlank();
  fx.areas().current().put("NOTES", Value::memo("the user's notes"));
  fx.areas().closeAll();
  const std::string memo = fx.read("MYLIST.DBT");
  ASSERT_TRUE(load(fx, "EDGES.TXT", "MYLIST.D{Enter}{Esc}"));
  ASSERT_FALSE(fx.messages.empty());
  EXPECT_EQ(fx.messages.back().at(0), "Files Of That Name Belong To MYLIST.DBF! Try Again.");
  EXPECT_FALSE(fx.has("MYLIST.D"));
  EXPECT_EQ(fx.read("MYLIST.DBT"), memo);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

using tltest::CommandFixture;

const std::string kShared = std::string(TL_SHARED_DIR) + "/bbs-listings/";

// Both passes over real listings, read where they lie.
TEST(SharedListings, LoadThroughBothPasses) {
  struct Case {
    const char* file;
    const char* exts;
    uint64_t minRecords;
  };
  const Case cases[] = {
      {"walnut-cpm_00-INDEX.TXT", " LBR .LBR COM .COM ASM .ASM ", 6000},
      {"textfiles_bbs_FILELISTS_fuzzylogic.txt", " ZIP .ZIP EXE .EXE ", 300},  // line feeds only
      {"BFDS_FILES.BBS", " ZIP .ZIP EXE .EXE TXT .TXT ", 0},                   // lower case names
      // Tabs after the name: only names that fill the 12 columns pass; Ctrl-Z padding.
      {"walnut-cpm_STARLET_GENIENEC_CPMNOV01.LST", " LBR .LBR COM .COM ", 500},
  };
  int seen = 0;
  for (const Case& c : cases) {
    const std::string path = kShared + c.file;
    if (!std::ifstream(path).good()) {
      // With the shared folder there, a listing of the table that is gone
      // is a failure, not a silent pass.
      if (std::ifstream(kShared + "README.md").good())
        ADD_FAILURE() << "missing shared listing " << path;
      continue;
    }
    ++seen;
    SCOPED_TRACE(c.file);
    CommandFixture fx;
    xbase::WorkAreas& a = fx.areas();
    a.select(kStagingArea);
    ASSERT_TRUE(bldDbf(a, "TEMP", std::string_view(kStagingFieldList)));
    const StageResult r = stageListing(fx.rt(), a.current(), path, c.exts);
    ASSERT_TRUE(r.status.isOk()) << r.status.toString();
    EXPECT_GT(r.lines, 100u);
    a.select(kListArea);
    ASSERT_TRUE(bldDbf(a, "LIST", std::string_view(kLoadFieldList)));
    LoadCodes codes{"XX", "Real listing   ", 240};
    const uint64_t n = convertStaged(a.area(kStagingArea), a.current(), codes);
    EXPECT_EQ(n, r.accepted);
    EXPECT_EQ(a.current().lastrec(), r.accepted);
    EXPECT_GE(n, c.minRecords);
    if (c.minRecords == 0) {
      EXPECT_LT(n, 50u);
    }
  }
  if (seen == 0) GTEST_SKIP() << "no shared listings in " << kShared;
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// One line of each real listing, as the two passes make it into a record
// (at 2400 bit/s). Listings of other layouts are cut by the same column
// rules, so the date-before-size layout loses its date and its size reads
// the day of the month, as the rules say.
TEST(SharedListings, SampleRecordOfEveryListing) {
  struct Case {
    const char* file;
    const char* exts;
    Rec rec;
  };
  const std::string cat = "Real listing   ";
  const Case cases[] = {
      {"walnut-cpm_00-INDEX.TXT",
       " BEE .BEE ",
       {"64X32I.BEE", "    128", "1987-10-31", "RunM's at 900H - sets 64 by 32 CRT and small",
        "00:00", "XX", cat}},
      // Line feeds only; a download counter in front of the description.
      {"textfiles_bbs_FILELISTS_fuzzylogic.txt",
       " ZIP .ZIP ",
       {"CRASH45.ZIP", " 104220", "1994-12-31", "[00] Crash a BBS door game", "07:14", "XX", cat}},
      // One blank before every name; slash dates.
      {"textfiles_bbs_FILELISTS_filelst_CircuitCellar_EXCERPT.txt",
       " EXE .EXE ",
       {"ARC.EXE", "  65339", "1989-02-23", "Used to break apart ARC files", "04:32", "XX", cat}},
      {"textfiles_bbs_FILELISTS_liberty.txt",
       " ARC .ARC ",
       {"BRAINWSH.ARC", "      9", "", "23552 Article on brainwashing by Dick Sutphen", "00:00",
        "XX", cat}},
      {"textfiles_bbs_FILELISTS_mbfile_EXCERPT.txt",
       " ZIP .ZIP ",
       {"1291ECHO.ZIP", "     21", "", "r, 1991 Austin, Texas bbs list.", "00:00", "XX", cat}},
      // A tab after a name of twelve characters; Ctrl-Z padding at the end.
      {"walnut-cpm_STARLET_GENIENEC_CPMNOV01.LST",
       " LBR .LBR ",
       {"ARRAY10B.LBR", "       ", "", "te a two dimensional array", "00:00", "XX", cat}},
      {"SuperHackerDocs_FILES.BBS",
       " DOC .DOC ",
       {"DBF.DOC", "       ", "", "base format documentation", "00:00", "XX", cat}},
  };
  int seen = 0;
  for (const Case& c : cases) {
    const std::string path = kShared + c.file;
    if (!std::ifstream(path).good()) continue;
    ++seen;
    SCOPED_TRACE(c.file);
    CommandFixture fx;
    xbase::WorkAreas& a = fx.areas();
    a.select(kStagingArea);
    ASSERT_TRUE(bldDbf(a, "TEMP", std::string_view(kStagingFieldList)));
    ASSERT_TRUE(stageListing(fx.rt(), a.current(), path, c.exts).status.isOk());
    a.select(kListArea);
    ASSERT_TRUE(bldDbf(a, "LIST", std::string_view(kLoadFieldList)));
    convertStaged(a.area(kStagingArea), a.current(), LoadCodes{"XX", cat, 240});
    bool found = false;
    for (const Rec& r : records(fx))
      if (r.fname == c.rec.fname) {
        EXPECT_EQ(r, c.rec);
        found = true;
        break;
      }
    EXPECT_TRUE(found) << c.rec.fname;
  }
  if (seen == 0) GTEST_SKIP() << "no shared listings in " << kShared;
}

}  // namespace
}  // namespace tl
