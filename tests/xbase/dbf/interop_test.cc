// Tables written here stay readable by other dBase III readers after every
// kind of write: the bytes on disk are checked against the published layout
// after each command, and two independent readers (a Python library and a
// command-line viewer, when installed) must read the same records back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbf_test_util.h"
#include "xbase/dbf/restructure.h"

namespace xbase::testing {
namespace {

namespace fs = std::filesystem;

// Bytes are read raw. A file that can't be opened gives an empty string, so a missing table or
// memo file shows up as a failed size check in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the value from the highest byte down. The uint8_t cast matters: a plain char of 0x80 or
// more may be negative and would fill the upper bits with ones. The caller must make sure that at
// + 3 lies inside the string.
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
  return v;
}
uint16_t le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Checks a table (and its memo file) byte by byte against the dBase III
// layout; returns the record count found in the header.
uint32_t expectSoundTable(const fs::path& dbf, uint32_t wantCount) {
  SCOPED_TRACE(dbf.string());
  std::string b = slurp(dbf);
  EXPECT_GE(b.size(), 34u);
  // EXPECT_GE only records a failure and goes on, so this return keeps the fixed header reads
  // below inside the string. 34 bytes is a table with no fields and no records: 32 of header, the
  // 0x0D and the 0x1A.
  if (b.size() < 34) return 0;
  // 0x83 marks a dBase III table with a memo file, so a table checked here must have a memo field.
  EXPECT_EQ(uint8_t(b[0]), 0x83);
  // The update date is the day of the change (the tests' clock: 2024-03-15).
  EXPECT_EQ(uint8_t(b[1]), 124);
  EXPECT_EQ(uint8_t(b[2]), 3);
  EXPECT_EQ(uint8_t(b[3]), 15);
  uint32_t count = le32(b, 4);
  EXPECT_EQ(count, wantCount);
  uint16_t hlen = le16(b, 8), rlen = le16(b, 10);
  size_t fields = 0;
  // Starts at 1 because each record begins with its deletion mark, ahead of the first field.
  uint32_t widths = 1;
  std::vector<std::pair<uint32_t, int>> memoFields;  // offset in record, width
  // Field descriptors are 32 bytes each and end at a 0x0D byte; the size test stops the walk when
  // that byte is absent.
  while (32 + 32 * fields < b.size() && b[32 + 32 * fields] != 0x0D) {
    const size_t d = 32 + 32 * fields;
    // The offset is taken before this field's own width is added. With the LIST layout, NOTES
    // starts at 1 + 12 + 7 + 8 + 1 = 29 and the record is 39 bytes long.
    if (b[d + 11] == 'M') memoFields.push_back({widths, uint8_t(b[d + 16])});
    widths += uint8_t(b[d + 16]);
    ++fields;
  }
  EXPECT_EQ(hlen, 32 + 32 * fields + 1);
  EXPECT_EQ(rlen, widths);
  // For LIST with five fields and four records: 193 + 4 * 39 + 1 = 350 bytes.
  EXPECT_EQ(b.size(), size_t(hlen) + size_t(count) * rlen + 1) << "records plus one end byte";
  EXPECT_EQ(uint8_t(b.back()), 0x1A);

  fs::path dbt = dbf;
  dbt.replace_extension(".DBT");
  std::string m = slurp(dbt);
  EXPECT_GE(m.size(), 512u) << "memo header block";
  if (m.size() < 512) return count;
  uint32_t nextFree = le32(m, 0);
  EXPECT_GE(nextFree, 1u);
  EXPECT_GE(uint64_t(nextFree) * 512, m.size()) << "next free block lies past every block in use";
  for (uint32_t r = 0; r < count; ++r) {
    for (auto [off, width] : memoFields) {
      std::string f = b.substr(size_t(hlen) + size_t(r) * rlen + off, size_t(width));
      // A blank memo field means the record has no memo, so there is no block to follow.
      if (f.find_first_not_of(' ') == std::string::npos) continue;
      // The block number is stored as text. Working on a copy of just this field keeps strtoul
      // from running on into the bytes that follow it.
      uint32_t block = uint32_t(std::strtoul(f.c_str(), nullptr, 10));
      EXPECT_GE(block, 1u) << "record " << r + 1;
      EXPECT_LT(block, nextFree) << "record " << r + 1;
      size_t at = size_t(block) * 512;
      // A block number past the end of the file also gives npos here, so it is reported instead of
      // being read.
      size_t end = m.find("\x1A\x1A", at);
      EXPECT_NE(end, std::string::npos) << "record " << r + 1 << ": memo ends with two 0x1A";
      if (end != std::string::npos) {
        // The two end bytes must fit below the next free block too, or the next memo written would
        // overwrite them. A 510-byte text just fits in one block: 510 + 2 = 512.
        EXPECT_LE(end + 2, uint64_t(nextFree) * 512) << "record " << r + 1;
      }
    }
  }
  return count;
}

// Finds out which readers are installed by running them through the shell; an exit status of 0
// counts as present. TL_PYTHON can name another interpreter.
struct Tools {
  std::string python = "/usr/bin/python3";
  bool dbfread = false, dbview = false;
  Tools() {
    if (const char* p = std::getenv("TL_PYTHON")) python = p;
    dbfread = std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) == 0;
    dbview = std::system("command -v dbview >/dev/null 2>&1") == 0;
  }
};

// Error output is gathered with normal output, so a reader's complaint appears in the failure
// message. rc gets the raw status from std::system, which is only good for comparing with 0. One
// file name serves every call in the process, so calls must not overlap.
std::string run(const std::string& cmd, int* rc) {
  std::string out = fs::temp_directory_path() / ("tl_interop_out_" + std::to_string(::getpid()));
  *rc = std::system((cmd + " > " + out + " 2>&1").c_str());
  std::string text = slurp(out);
  fs::remove(out);
  return text;
}

class OtherReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves dir empty and areas null, and TearDown still runs, which is why it
    // tests dir before removing anything.
    if (!tools.dbfread) GTEST_SKIP() << "python3 with dbfread is not installed";
    dir = fs::temp_directory_path() / ("tl_interop_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    script = (dir / "read.py").string();
    // Every live record as "FNAME|SIZE|DATE|OK|memo length|memo start".
    std::ofstream(script)
        << "import sys, dbfread\n"
           "t = dbfread.DBF(sys.argv[1], char_decode_errors='replace')\n"
           "for r in t:\n"
           "    n = r['NOTES'] or ''\n"
           "    d = r['DATE'].isoformat() if r['DATE'] else ''\n"
           "    print('%s|%s|%s|%s|%d|%s' % (r['FNAME'], r['SIZE'], d, r['OK'], len(n), n[:8]))\n";
    env = newPosixEnv();
    areas = std::make_unique<WorkAreas>(env.get());
    // The fixed day is what expectSoundTable looks for in the header's update date; the two must
    // change together.
    areas->setToday([] { return dayFromYmd(2024, 3, 15); });
    areas->setKeyCompiler([this](const std::string& t) { return compileKey(areas.get(), t); });
  }
  void TearDown() override {
    // The work areas go first, so no table is still open when its folder is removed.
    areas.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::string path(const char* name) { return (dir / name).string(); }

  // What the other readers see, after the pending changes were written (as
  // the program does after every command), while the table stays open.
  std::string readBack(const char* table, uint32_t count) {
    // The readers are separate processes and see only the file, so whatever the areas still hold
    // must be written first.
    areas->flushAll();
    fs::path p = dir / (std::string(table) + ".DBF");
    expectSoundTable(p, count);
    int rc = 0;
    std::string text = run(tools.python + " " + script + " " + p.string(), &rc);
    EXPECT_EQ(rc, 0) << text;
    if (tools.dbview) {
      // The viewer lists every record (marked ones too) and reads the header
      // its own way; it must not refuse the file.
      std::string v = run("dbview -b -t " + p.string(), &rc);
      EXPECT_EQ(rc, 0) << v;
      EXPECT_EQ(size_t(std::count(v.begin(), v.end(), '\n')), size_t(count)) << v;
    }
    return text;
  }

  Tools tools;
  fs::path dir;
  std::string script;
  // Declared before areas so that it is destroyed after them; the areas work through this Env.
  std::unique_ptr<Env> env;
  std::unique_ptr<WorkAreas> areas;
};

// Fills fields by position, so the table must have the LIST field order. Row 3 gives FILE3.ZIP,
// 3000, month 1 + 3 % 12 = 4 and true, since 3 is odd.
void fillRow(WorkArea& w, int i, const std::string& memo) {
  w.appendBlank();
  w.put(0, Value::chr("FILE" + std::to_string(i) + ".ZIP"));
  w.put(1, Value::num(i * 1000));
  w.put(2, Value::date(dayFromYmd(1995, 1 + i % 12, 9)));
  w.put(3, Value::logic(i % 2 == 1));
  w.put(4, Value::memo(memo));
}

TEST_F(OtherReaders, EveryWriterLeavesATableOtherReadersOpen) {
  areas->create(path("LIST"), {{"FNAME", 'C', 12, 0},
                               {"SIZE", 'N', 7, 0},
                               {"DATE", 'D', 8, 0},
                               {"OK", 'L', 1, 0},
                               {"NOTES", 'M', 10, 0}});
  areas->use(path("LIST"));
  WorkArea& w = areas->current();
  {
    SCOPED_TRACE("APPEND");
    fillRow(w, 3, "note 3");
    fillRow(w, 1, std::string(1500, 'L'));  // three blocks
    fillRow(w, 2, "");                      // no memo at all
    fillRow(w, 0, std::string(510, 'E'));   // text and end bytes fill one block exactly
    EXPECT_EQ(readBack("LIST", 4),
              "FILE3.ZIP|3000|1995-04-09|True|6|note 3\n"
              "FILE1.ZIP|1000|1995-02-09|True|1500|LLLLLLLL\n"
              "FILE2.ZIP|2000|1995-03-09|False|0|\n"
              "FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n");
  }
  {
    SCOPED_TRACE("REPLACE of a memo");
    // The memo of record 1 grows from one block to two (14 + 600 + 2 = 616 bytes), while that of
    // record 2 shrinks from three blocks to one. Record 3 changes a plain field and must keep its
    // empty memo.
    w.go(1);
    w.put(4, Value::memo("a longer note " + std::string(600, 'x')));
    w.go(2);
    w.put(4, Value::memo("short now"));
    w.go(3);
    w.put(0, Value::chr("RENAMED.ZIP"));
    EXPECT_EQ(readBack("LIST", 4),
              "FILE3.ZIP|3000|1995-04-09|True|614|a longer\n"
              "FILE1.ZIP|1000|1995-02-09|True|9|short no\n"
              "RENAMED.ZIP|2000|1995-03-09|False|0|\n"
              "FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n");
  }
  {
    SCOPED_TRACE("PACK");
    // The index is open during PACK and stays the controlling order for COPY TO below. The Python
    // reader ignores it and lists records as they lie in the file.
    w.indexOn("FNAME", compileKey(areas.get(), "FNAME"), path("LIST"));
    w.go(2);
    w.deleteRecord();
    w.pack();
    EXPECT_EQ(readBack("LIST", 3),
              "FILE3.ZIP|3000|1995-04-09|True|614|a longer\n"
              "RENAMED.ZIP|2000|1995-03-09|False|0|\n"
              "FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n");
  }
  {
    SCOPED_TRACE("COPY TO (index order)");
    EXPECT_EQ(w.copyTo(path("COPY1")), 3);
    EXPECT_EQ(readBack("COPY1", 3),
              "FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n"
              "FILE3.ZIP|3000|1995-04-09|True|614|a longer\n"
              "RENAMED.ZIP|2000|1995-03-09|False|0|\n");
  }
  {
    SCOPED_TRACE("APPEND FROM");
    EXPECT_EQ(w.appendFrom(path("COPY1")), 3);
    std::string text = readBack("LIST", 6);
    // Skips the three records already there: FILE0 is the last of them and its line is 42
    // characters long with the newline. What remains is the appended part, in COPY1's order.
    EXPECT_EQ(text.substr(text.find("FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n") + 42),
              "FILE0.ZIP|0|1995-01-09|False|510|EEEEEEEE\n"
              "FILE3.ZIP|3000|1995-04-09|True|614|a longer\n"
              "RENAMED.ZIP|2000|1995-03-09|False|0|\n");
  }
  {
    SCOPED_TRACE("ZAP");
    w.zap();
    EXPECT_EQ(readBack("LIST", 0), "");
    // Block 0 is the memo header, so a next free block of 1 means that no memo space is in use any
    // more.
    EXPECT_EQ(le32(slurp(dir / "LIST.DBT"), 0), 1u);
  }
  {
    SCOPED_TRACE("APPEND after ZAP");
    fillRow(w, 5, "after zap");
    EXPECT_EQ(readBack("LIST", 1), "FILE5.ZIP|5000|1995-06-09|True|9|after za\n");
  }
  // Reads the table once more after closing, since closing may write too and must leave the same
  // records.
  areas->closeAll();
  int rc = 0;
  EXPECT_EQ(run(tools.python + " " + script + " " + (dir / "LIST.DBF").string(), &rc),
            "FILE5.ZIP|5000|1995-06-09|True|9|after za\n");
}

TEST_F(OtherReaders, AChangedStructureOpensInOtherReaders) {
  areas->create(path("LIST"), {{"FNAME", 'C', 12, 0},
                               {"SIZE", 'N', 7, 0},
                               {"DATE", 'D', 8, 0},
                               {"OK", 'L', 1, 0},
                               {"NOTES", 'M', 10, 0}});
  areas->use(path("LIST"));
  fillRow(areas->current(), 1, std::string(700, 'M'));
  fillRow(areas->current(), 2, "");
  areas->closeAll();
  RestructureOptions o;
  // restructure is given the Env and not the work areas, so the clock set in SetUp doesn't reach
  // it; the header date check needs the same day here.
  o.today = dayFromYmd(2024, 3, 15);
  // SIZE wider, a field added in front, the memo field kept.
  ASSERT_TRUE(restructure(env.get(), path("LIST.DBF"),
                          {{"EXTRA", 'C', 4, 0},
                           {"FNAME", 'C', 12, 0},
                           {"SIZE", 'N', 10, 0},
                           {"DATE", 'D', 8, 0},
                           {"OK", 'L', 1, 0},
                           {"NOTES", 'M', 10, 0}},
                          o)
                  .isOk());
  // No area is open now, so this reads what restructure itself left on disk. The script doesn't
  // print EXTRA, but the field still shifts every later offset: NOTES now starts at 1 + 4 + 12 +
  // 10 + 8 + 1 = 36.
  EXPECT_EQ(readBack("LIST", 2),
            "FILE1.ZIP|1000|1995-02-09|True|700|MMMMMMMM\n"
            "FILE2.ZIP|2000|1995-03-09|False|0|\n");
}

}  // namespace
}  // namespace xbase::testing
