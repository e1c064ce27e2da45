#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dbf_test_util.h"

namespace xbase::testing {
namespace {

class LoopTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("FILES", listLayout());
    areas.use("FILES");
    const char* names[] = {"PKZIP.EXE", "ARJ.EXE", "LHA.EXE", "ZOO.EXE", "ARC.EXE"};
    const char* sizes[] = {"  1000", "   250", "  4000", "    10", "   600"};
    for (int i = 0; i < 5; ++i) {
      wa().appendBlank();
      wa().put("FNAME", Value::chr(names[i]));
      wa().put("SIZE", Value::chr(sizes[i]));
      wa().put("BBS", Value::chr(i % 2 ? "AB" : "CD"));
      if (i != 1) wa().put("NOTES", Value::memo(std::string("memo of ") + names[i]));
    }
  }
  CondFn bbs(const char* code) {
    return cond([code](WorkArea& w) { return w.get("BBS").str() == code; });
  }
};

TEST_F(LoopTest, CountSumLocateContinue) {
  EXPECT_EQ(wa().count(), 5);
  EXPECT_EQ(wa().count(bbs("AB")), 2);
  EXPECT_TRUE(wa().eof());
  KeyFn size = [this]() { return Value::num(std::atof(wa().get("SIZE").str().c_str())); };
  EXPECT_EQ(wa().sum({size}, bbs("CD")), std::vector<double>{5600});

  wa().locate(bbs("AB"));
  EXPECT_TRUE(wa().found());
  EXPECT_EQ(wa().recno(), 2u);
  // CONTINUE keeps the condition of this area's last LOCATE, even after
  // another area ran its own.
  areas.select(2);
  areas.use("FILES", "OTHER");
  wa().locate(bbs("CD"));
  EXPECT_EQ(wa().recno(), 1u);
  areas.select(1);
  EXPECT_TRUE(wa().continueLocate());
  EXPECT_EQ(wa().recno(), 4u);
  EXPECT_FALSE(wa().continueLocate());
  EXPECT_TRUE(wa().eof());
  // The second open of the same table reads but does not write.
  areas.select(2);
  EXPECT_THROW(wa().appendBlank(), Error);
  areas.select(1);
  EXPECT_FALSE(wa().found());
  wa().locate(cond([](WorkArea& w) { return w.get("FNAME").str().rfind("NONE", 0) == 0; }));
  EXPECT_FALSE(wa().found());
  EXPECT_TRUE(wa().eof());
}

TEST_F(LoopTest, DeleteAndRecallAllFor) {
  EXPECT_EQ(wa().deleteAll(bbs("CD")), 3);
  EXPECT_EQ(wa().count(cond([](WorkArea& w) { return w.deleted(); })), 3);
  sets.deleted = true;
  EXPECT_EQ(wa().count(), 2);
  // RECALL ALL reaches marked records even while they are hidden.
  sets.deleted = false;
  EXPECT_EQ(wa().recallAll(cond([](WorkArea& w) { return w.get("FNAME").str()[0] == 'P'; })), 1);
  EXPECT_EQ(wa().count(cond([](WorkArea& w) { return w.deleted(); })), 2);
}

TEST_F(LoopTest, CopyToFollowsTheIndexOrderAndCopiesMemos) {
  wa().indexOn("FNAME", key("FNAME"), "FILES");
  EXPECT_EQ(wa().copyTo("copy", bbs("CD")), 3);
  EXPECT_TRUE(wa().eof());
  areas.select(2);
  areas.use("COPY");
  EXPECT_EQ(order(), (std::vector<std::string>{"ARC.EXE", "LHA.EXE", "PKZIP.EXE"}));
  wa().goTop();
  EXPECT_EQ(wa().get("NOTES").str(), "memo of ARC.EXE");
  wa().go(3);
  EXPECT_EQ(wa().get("NOTES").str(), "memo of PKZIP.EXE");
  areas.closeCurrent();
  areas.select(1);
  // Copying over the open table itself is refused.
  EXPECT_THROW(wa().copyTo("FILES"), Error);
  EXPECT_EQ(wa().lastrec(), 5u);
  // A field list copies those fields only.
  wa().copyTo("NARROW", {}, {"fname", "SIZE"});
  areas.select(3);
  areas.use("NARROW");
  EXPECT_EQ(wa().fieldCount(), 2);
  EXPECT_FALSE(env.hasFile("/NARROW.DBT"));
}

TEST_F(LoopTest, AppendFromMatchesFieldsByNameAndConverts) {
  areas.select(2);
  areas.create("OTHER", {{"FNAME", 'C', 8, 0},
                         {"SIZE", 'N', 6, 0},
                         {"NOTES", 'M', 10, 0},
                         {"EXTRA", 'L', 1, 0}});
  areas.use("OTHER");
  EXPECT_EQ(wa().appendFrom("FILES",
                            cond([](WorkArea& w) { return w.get("FNAME").str()[0] != 'Z'; })),
            4);
  EXPECT_EQ(wa().lastrec(), 4u);
  wa().goTop();
  EXPECT_EQ(wa().get("FNAME").str(), "PKZIP.EX");  // cut to the width
  EXPECT_DOUBLE_EQ(wa().get("SIZE").num(), 1000);  // text converted to a number
  EXPECT_EQ(wa().get("NOTES").str(), "memo of PKZIP.EXE");
  wa().go(4);
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "ARC.EXE");
  // And back: numbers become text.
  areas.select(1);
  EXPECT_EQ(wa().appendFrom("other"), 4);
  wa().go(6);
  EXPECT_EQ(wa().get("SIZE").str(), "1000   ");
  EXPECT_THROW(wa().appendFrom("nosuch"), Error);
  // A value too wide for a narrower numeric field leaves it blank; the
  // append goes on (a structure change that narrowed the field).
  areas.select(3);
  areas.create("NARROWN", {{"FNAME", 'C', 12, 0}, {"SIZE", 'N', 3, 0}});
  areas.use("NARROWN");
  EXPECT_EQ(wa().appendFrom("OTHER"), 4);
  wa().goTop();
  EXPECT_EQ(wa().table()->raw(1), "   ");
  wa().go(2);
  EXPECT_DOUBLE_EQ(wa().get("SIZE").num(), 250);
}

TEST_F(LoopTest, AppendFromSdfFollowsTheLineRules) {
  areas.select(2);
  areas.create("TEMP", {{"LINE", 'C', 10, 0}});
  areas.use("TEMP");
  // CR ends a line; LF and NUL are skipped; Ctrl-Z ends the file; a long
  // line is cut; the last line needs no CR.
  env.putFile("/LIST.TXT", std::string("first\r\nsec\0ond\r\n\r\nway too long a line\rlast", 42) +
                               "\r\x1Aignored\r");
  EXPECT_EQ(wa().appendFromSdf("list.txt"), 5);
  std::vector<std::string> lines;
  for (wa().goTop(); !wa().eof(); wa().skip(1)) lines.push_back(wa().get("LINE").str());
  EXPECT_EQ(lines, (std::vector<std::string>{"first     ", "second    ", "          ", "way too lo",
                                             "last      "}));
  // Text with LF line ends reads line by line too.
  areas.create("UNIX", {{"LINE", 'C', 10, 0}});
  areas.use("UNIX");
  env.putFile("/U.TXT", "one\ntwo\n\nthree");
  EXPECT_EQ(wa().appendFromSdf("u.txt"), 4);
  wa().go(3);
  EXPECT_EQ(trimmed(wa().get(0).str()), "");
  wa().go(4);
  EXPECT_EQ(trimmed(wa().get(0).str()), "three");
  // Fields are filled in order; FOR looks at the new record.
  areas.create("PARTS", {{"A", 'C', 3, 0}, {"N", 'N', 4, 1}, {"D", 'D', 8, 0}});
  areas.use("PARTS");
  env.putFile("/P.TXT", "abc12.519940102\r\nxyz  7 bad date\r\nq\r\n");
  EXPECT_EQ(wa().appendFromSdf("P", cond([](WorkArea& w) { return w.get("A").str() != "q  "; })),
            2);
  wa().goTop();
  EXPECT_DOUBLE_EQ(wa().get("N").num(), 12.5);
  EXPECT_EQ(wa().get("D").day(), dayFromYmd(1994, 1, 2));
  wa().skip(1);
  EXPECT_DOUBLE_EQ(wa().get("N").num(), 7);
  EXPECT_EQ(wa().get("D").day(), 0);
  EXPECT_EQ(wa().lastrec(), 2u);
}

TEST_F(LoopTest, StructureExtendedRoundTrip) {
  wa().copyStructureExtended("STRU");
  areas.select(2);
  areas.use("STRU");
  EXPECT_EQ(wa().lastrec(), 8u);
  EXPECT_EQ(trimmed(wa().get("FIELD_NAME").str()), "FNAME");
  EXPECT_EQ(wa().get("FIELD_TYPE").str(), "C");
  EXPECT_DOUBLE_EQ(wa().get("FIELD_LEN").num(), 12);
  wa().go(8);
  EXPECT_EQ(wa().get("FIELD_TYPE").str(), "M");
  // Edit the structure and create from it.
  wa().appendBlank();
  wa().put("FIELD_NAME", Value::chr("PRICE"));
  wa().put("FIELD_TYPE", Value::chr("N"));
  wa().put("FIELD_LEN", Value::num(8));
  wa().put("FIELD_DEC", Value::num(2));
  areas.closeCurrent();
  areas.createFrom("NEWONE", "STRU");
  areas.use("NEWONE");
  ASSERT_EQ(wa().fieldCount(), 9);
  EXPECT_EQ(wa().field(8).name, "PRICE");
  EXPECT_EQ(wa().field(8).decimals, 2);
  EXPECT_TRUE(env.hasFile("/NEWONE.DBT"));
  areas.createExtended("EMPTYX");
  EXPECT_THROW(areas.createFrom("NONE", "EMPTYX"), Error);  // no fields
  EXPECT_FALSE(env.hasFile("/NONE.DBF"));
}

// Another dBase reader opens a table written here, memo texts included.
TEST(DbfInterop, OtherReadersOpenOurTables) {
  const char* py = std::getenv("TL_PYTHON");
  std::string python = py ? py : "/usr/bin/python3";
  if (std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with dbfread is not installed";
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tl_interop_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto env = newPosixEnv();
  {
    WorkAreas areas(env.get());
    areas.create((dir / "LIST").string(), {{"FNAME", 'C', 12, 0},
                                           {"SIZE", 'N', 7, 0},
                                           {"DATE", 'D', 8, 0},
                                           {"OK", 'L', 1, 0},
                                           {"NOTES", 'M', 10, 0}});
    areas.use((dir / "LIST").string());
    WorkArea& w = areas.current();
    for (int i = 0; i < 3; ++i) {
      w.appendBlank();
      w.put(0, Value::chr("FILE" + std::to_string(i) + ".ZIP"));
      w.put(1, Value::num(i * 1000));
      w.put(2, Value::date(dayFromYmd(1995, 1 + i, 9)));
      w.put(3, Value::logic(i == 1));
      w.put(4, Value::memo(i == 2 ? std::string(1500, 'L') : "note " + std::to_string(i)));
    }
    w.goTop();
    w.deleteRecord();
    w.pack();
  }
  std::string script = (dir / "read.py").string();
  std::ofstream(script)
      << "import sys, dbfread\n"
         "t = dbfread.DBF(sys.argv[1])\n"
         "for r in t:\n"
         "    print(r['FNAME'], r['SIZE'], r['DATE'].isoformat(), r['OK'], len(r['NOTES']), r['NOTES'][:6])\n";
  std::string out = (dir / "out.txt").string();
  int rc = std::system(
      (python + " " + script + " " + (dir / "LIST.DBF").string() + " > " + out + " 2>&1").c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(
      text,
      "FILE1.ZIP 1000 1995-02-09 True 6 note 1\nFILE2.ZIP 2000 1995-03-09 False 1500 LLLLLL\n");
  fs::remove_all(dir);
}


// Records changed in place by a loop are written in runs: far fewer writes
// than records, every change read back at once and found in the file by
// another reader once the loop is done; a write that fails is tried again.
class BatchWrites : public ::testing::Test {
 protected:
  static constexpr uint32_t kRecords = 3000;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("tl_batch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    posix = newPosixEnv();
    WorkAreas a(posix.get());
    a.create(list(), {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}, {"NOTES", 'M', 10, 0}});
    a.use(list());
    for (uint32_t r = 1; r <= kRecords; ++r) {
      a.current().appendBlank();
      a.current().put(0, Value::chr("F" + std::to_string(r)));
      a.current().put(1, Value::chr(std::to_string(r % 1000)));
    }
    a.closeAll();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string list() const { return (dir / "LIST.DBF").string(); }
  // FNAME, SIZE and the mark of every record as a fresh reader finds them.
  std::string onDisk() {
    WorkAreas a(posix.get());
    a.use(list());
    std::string out;
    for (uint32_t r = 1; r <= a.current().lastrec(); ++r) {
      a.current().go(r);
      out += (a.current().deleted() ? "*" : " ") + trimmed(a.current().get(0).str()) + "," +
             trimmed(a.current().get(1).str()) + ";";
    }
    return out;
  }
  std::filesystem::path dir;
  std::unique_ptr<Env> posix;
};

TEST_F(BatchWrites, ChangesGoOutInRunsAndReadBackAtOnce) {
  FaultEnv faults(posix.get());
  WorkAreas areas(&faults);
  areas.use(list());
  WorkArea& w = areas.current();
  // Every record changed, in natural order (a Global Update).
  const uint64_t before = faults.changes();
  w.table()->setBatch(true);
  for (w.goTop(); !w.eof(); w.skip(1)) w.put(1, Value::chr("x" + trimmed(w.get(1).str())));
  w.go(7);
  EXPECT_EQ(trimmed(w.get(1).str()), "x7");  // read back before it is written
  w.table()->setBatch(false);
  w.put(1, Value::chr("seven"));  // a change outside the loop, to a record of the last run
  w.go(2999);
  w.put(0, Value::chr("LAST"));
  w.flush();
  EXPECT_LT(faults.changes() - before, 20u);  // 3000 records of 30 bytes: two runs and the header
  std::string want;
  for (uint32_t r = 1; r <= kRecords; ++r)
    want += " " + std::string(r == 2999 ? "LAST" : "F" + std::to_string(r)) + "," +
            (r == 7 ? "seven" : "x" + std::to_string(r % 1000)) + ";";
  EXPECT_EQ(onDisk(), want);
  // A write that fails keeps the records for the next attempt.
  w.table()->setBatch(true);
  for (uint32_t r : {10u, 11u, 12u}) {
    w.go(r);
    w.put(0, Value::chr("N" + std::to_string(r)));
  }
  w.go(13);
  faults.failWritesAfter(0);
  EXPECT_THROW(w.flush(), Error);
  faults.clear();
  w.table()->setBatch(false);
  w.flush();
  std::string disk = onDisk();
  for (uint32_t r : {10u, 11u, 12u})
    EXPECT_NE(disk.find(" N" + std::to_string(r) + ",x" + std::to_string(r) + ";"),
              std::string::npos)
        << r;
  areas.closeAll();
}

// Records read in place from the mapped file and changed on the way: each
// reads back as changed at once, after moving away and back, and on the
// disk, whether written at once or gathered in runs; a second area on the
// same file reads what the first one wrote.
TEST_F(BatchWrites, RecordsChangedMidScanReadBackChanged) {
  WorkAreas areas(posix.get());
  areas.use(list());
  WorkArea& w = areas.current();
  for (bool batch : {false, true}) {
    const std::string tag = batch ? "b" : "a";
    w.table()->setBatch(batch);
    for (w.goTop(); !w.eof(); w.skip(1)) {
      if (w.recno() % 2) continue;
      const std::string was = trimmed(w.get(1).str());
      w.put(1, Value::chr(tag + was));
      EXPECT_EQ(trimmed(w.get(1).str()), tag + was);
      if (w.recno() % 10 == 0) w.deleteRecord();
      EXPECT_EQ(w.deleted(), w.recno() % 10 == 0);
    }
    w.table()->setBatch(false);
    w.go(8);
    EXPECT_EQ(trimmed(w.get(1).str()), batch ? "ba8" : "a8");
  }
  w.flush();
  areas.select(2);
  areas.use(list(), "OTHER");
  WorkArea& other = areas.current();
  other.go(1000);
  EXPECT_EQ(trimmed(other.get(1).str()), "ba0");
  EXPECT_TRUE(other.deleted());
  areas.closeAll();
  std::string want;
  for (uint32_t r = 1; r <= kRecords; ++r)
    want += std::string(r % 10 == 0 ? "*" : " ") + "F" + std::to_string(r) + "," +
            (r % 2 ? "" : "ba") + std::to_string(r % 1000) + ";";
  EXPECT_EQ(onDisk(), want);
}

// Marks scattered over the table: a run grows over the records between
// them as the file holds them, and leaves those as they were.
TEST_F(BatchWrites, ScatteredMarksLeaveTheRecordsBetweenAsTheyWere) {
  WorkAreas areas(posix.get());
  areas.use(list());
  WorkArea& w = areas.current();
  w.go(4);
  w.put(0, Value::chr("CHANGED"));  // written at once, before the loop
  w.go(5);
  EXPECT_EQ(w.deleteAll([&w] { return w.recno() % 3 == 0 || w.recno() == 2000; }),
            long(kRecords / 3 + 1));
  areas.closeAll();
  std::string want;
  for (uint32_t r = 1; r <= kRecords; ++r)
    want += std::string(r % 3 == 0 || r == 2000 ? "*" : " ") +
            (r == 4 ? "CHANGED" : "F" + std::to_string(r)) + "," + std::to_string(r % 1000) + ";";
  EXPECT_EQ(onDisk(), want);
}

}  // namespace
}  // namespace xbase::testing

namespace xbase::testing {
namespace {

// Real listings from the shared folder (read in place): every line becomes
// one staged record, cut at 150 characters, as the load stages them.
TEST(SharedListings, AppendFromSdfStagesEveryLine) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(TL_SHARED_DIR) / "bbs-listings";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared listings";
  auto env = newPosixEnv();
  MemEnv scratch;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".src") == 0 || name[0] == '.' ||
        name == "README.md")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The lines as a text reader sees them (CR LF, CR or LF line ends).
    std::vector<std::string> want;
    std::string cur;
    for (size_t k = 0; k < bytes.size() && bytes[k] != 0x1A; ++k) {
      char c = bytes[k];
      if (c == '\r' || c == '\n') {
        want.push_back(cur.substr(0, 150));
        cur.clear();
        if (c == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
      } else if (c != '\0') {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) want.push_back(cur.substr(0, 150));
    scratch.putFile("/LISTING.TXT", bytes);
    WorkAreas areas(&scratch);
    areas.create("TEMP", {{"LINE", 'C', 150, 0}});
    areas.use("TEMP");
    WorkArea& w = areas.current();
    EXPECT_EQ(w.appendFromSdf("LISTING.TXT"), long(want.size())) << name;
    ASSERT_EQ(w.lastrec(), want.size()) << name;
    size_t i = 0;
    for (w.goTop(); !w.eof(); w.skip(1), ++i) {
      std::string line = want[i];
      line.resize(150, ' ');
      ASSERT_EQ(w.get(0).str(), line) << name << " line " << i + 1;
    }
    areas.closeAll();
    ++files;
  }
  EXPECT_GT(files, 0);
}


}  // namespace
}  // namespace xbase::testing
