/*
 * Runs the check command on a small list database and compares its exit status, its printed lines
 * and the folder itself with what is expected. SetUp loads the database through the program's own
 * load command and keeps the decoded table header, from which the helpers work out where in the
 * file a field lies. Most tests then overwrite bytes at such places, run the command and read its
 * report. Snapshots taken before and after show that a plain check writes nothing and that a
 * repair adds new files but leaves the damaged ones alone. The expected texts depend on the three
 * records and their order, so a change to the loaded listing changes nearly every case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "cli/cli_fixture.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/little_endian.h"

namespace {

using tltest::CliFixture;
namespace fs = std::filesystem;

// A list database of three records (TWO.ZIP, ONE.ZIP with a memo text,
// GAME.EXE) with its default index, and ways to damage its files.
class CheckCommand : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    // Records keep the listing's order (TWO.ZIP is 1, ONE.ZIP 2, GAME.EXE 3) while the index runs
    // GAME, ONE, TWO. The two orders must differ for the index cases to tell key order from record
    // order. The line starting with a bar continues ONE.ZIP and becomes the one memo text.
    write("A.TXT",
          "TWO.ZIP        200 01-03-93 second archive\r\n"
          "ONE.ZIP        100 01-02-93 first archive\r\n"
          "                              | more about one\r\n"
          "GAME.EXE      3000 02-03-94 a game\r\n");
    ASSERT_EQ(run({"load", "A.TXT", "--db", "L", "--rate", "2400"}).status, 0);
    fs::remove(dir() / "A.TXT");
    const std::string t = read("L.dbf");
    // Decoded while the table is still sound, so header_ keeps describing the right layout after a
    // test has damaged the header on disk.
    ASSERT_TRUE(xbase::dbf::decodeHeader(t, t.size(), "L.dbf", &header_).isOk());
  }

  // The byte offset of field `name` of record r in L.dbf.
  size_t at(uint32_t r, const std::string& name) const {
    // Starts at 1 because each record begins with its one-byte deletion flag. Hence at(r, "FNAME")
    // - 1, FNAME being the first field, is the flag itself.
    size_t off = 1;
    for (const auto& f : header_.fields) {
      // Records count from 1, so record 1 starts right at headerLength.
      if (f.name == name) return header_.headerLength + size_t(r - 1) * header_.recordLength + off;
      off += size_t(f.width);
    }
    // This marks the test as failed but does not stop it; the 0 returned would make a following
    // patch write over the start of the file.
    ADD_FAILURE() << "no field " << name;
    return 0;
  }
  void patch(const std::string& file, size_t offset, const std::string& bytes) {
    std::string s = read(file);
    // As many bytes go out as come in, so everything behind the patch keeps its offset. The bytes
    // must fit before the end of the file, or the file would grow.
    s.replace(offset, bytes.size(), bytes);
    write(file, s);
  }
  // Every file of the folder with its bytes and modification time.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> m;
    // The modification time is kept beside the bytes so that a file rewritten with the same
    // content still counts as changed.
    for (const auto& e : fs::directory_iterator(dir()))
      m[e.path().filename().string()] = {read(e.path().filename().string()),
                                         fs::last_write_time(e.path())};
    return m;
  }

  xbase::DbfHeader header_;
};

TEST_F(CheckCommand, SoundTableChangesNothing) {
  const auto before = snapshot();
  const auto r = run({"check", "L"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "L.dbf: sound: 3 records, 1 memo text, 1 index with 3 entries\n");
  EXPECT_EQ(snapshot(), before);
}

// What an append leaves past the records its header counts: the end-of-file
// mark, then, when it was stopped between two writes, part of the record it
// was writing; anything else is told.
TEST_F(CheckCommand, TellsBytesPastTheCountedRecordsUnlessAnAppendLeftThem) {
  const std::string table = read("L.dbf");
  // The last byte of a sound table is the end-of-file mark 0x1A; the cases put it back where they
  // need it.
  const std::string records = table.substr(0, table.size() - 1);  // without the mark
  const size_t rl = header_.recordLength;
  // A copy of record 3, so the added bytes look like a real record and only their place and length
  // can decide the result.
  const std::string last = records.substr(records.size() - rl);
  const std::string sound = "L.dbf: sound: 3 records, 1 memo text, 1 index with 3 entries\n";
  // The longest tail accepted is the mark plus one byte less than a record. With a whole record
  // the tail is recordLength + 1 bytes, whichever side of it the mark stands on, and it is told.
  // Five bytes without the mark are told too, since an append writes past a mark that is already
  // there.
  const struct {
    const char* what;
    std::string bytes;
    std::string out;
  } cases[] = {
      {"no mark at all", records, sound},
      {"the mark and part of a record", table + last.substr(0, rl - 1), sound},
      {"the mark and a whole record", table + last,
       "L.dbf: the file holds " + std::to_string(rl + 1) +
           " bytes after its 3 records (records its header does not count?)\n"
           "L.dbf: 1 fault\n"},
      {"a record the header does not count", records + last + "\x1a",
       "L.dbf: the file holds " + std::to_string(rl + 1) +
           " bytes after its 3 records (records its header does not count?)\n"
           "L.dbf: 1 fault\n"},
      {"part of a record without the mark", records + last.substr(0, 5),
       "L.dbf: the file holds 5 bytes after its 3 records (records its header does not count?)\n"
       "L.dbf: 1 fault\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("L.dbf", c.bytes);
    const auto r = run({"check", "L"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out == sound ? 0 : 1) << r.err;
  }
}

// Each damage, the lines that tell it, and the files left as they were.
TEST_F(CheckCommand, TellsEachFaultAndChangesNothing) {
  // The damage is a function, not ready-made bytes, because it has to run after the loop has put
  // the sound files back.
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string out;
  };
  const std::string table = read("L.dbf"), memo = read("L.dbt"), index = read("L.NTX");
  // Four bytes, low byte first: 5 becomes 05 00 00 00. It serves both for the record count at byte
  // 4 of the table and for the root page offset at byte 4 of the index.
  auto count = [](uint32_t n) {
    std::string b(4, '\0');
    xbase::le::put32(b.data(), n);
    return b;
  };
  // Lines saying that the index keys are not compared are notes and do not count as faults, so the
  // first case prints two findings but totals 1. Cutting half a record leaves two whole ones,
  // while the index still names record 3, which makes 2. Byte 10 of the table header is the low
  // byte of the record length. In the index, the root page starts at 1024 with a two-byte item
  // count, followed by two-byte slot offsets.
  const Case cases[] = {
      {"the count past the file", [&] { patch("L.dbf", 4, count(5)); },
       "L.dbf: the header counts 5 records, the file holds 3 whole ones (it was cut short)\n"
       "L.dbf: the index keys are not compared with the records: the table does not open\n"
       "L.dbf: 1 fault\n"},
      {"cut short in the last record",
       [&] { write("L.dbf", table.substr(0, table.size() - 1 - header_.recordLength / 2)); },
       "L.dbf: the header counts 3 records, the file holds 2 whole ones (it was cut short)\n"
       "L.dbf: the index keys are not compared with the records: the table does not open\n"
       "L.NTX: the entry under 'GAME.EXE' names record 3, past the table's 2 records\n"
       "L.dbf: 2 faults\n"},
      {"a memo block past the memo file", [&] { patch("L.dbf", at(2, "NOTES"), "        99"); },
       "L.dbf: record 2: NOTES points to block 99, past the end of L.dbt\n"
       "L.dbf: 1 fault\n"},
      {"a memo text without its end", [&] { write("L.dbt", memo.substr(0, 512 + 10)); },
       "L.dbf: record 2: NOTES at block 1: memo text runs past the end of the memo file\n"
       "L.dbf: 1 fault\n"},
      // Blocks zeroed (a power cut), and three records pointing into them.
      {"memo blocks zeroed",
       [&] {
         // The file keeps its length, so block 1 still lies inside it and only the missing end of
         // the text can give the damage away.
         write("L.dbt", memo.substr(0, 512) + std::string(memo.size() - 512, '\0'));
         // Record 2 already points to block 1; with records 1 and 3 sent there as well, the report
         // must name each record, not the block once.
         patch("L.dbf", at(1, "NOTES"), "         1");
         patch("L.dbf", at(3, "NOTES"), "         1");
       },
       "L.dbf: record 1: NOTES at block 1: memo text runs past the end of the memo file\n"
       "L.dbf: record 2: NOTES at block 1: memo text runs past the end of the memo file\n"
       "L.dbf: record 3: NOTES at block 1: memo text runs past the end of the memo file\n"
       "L.dbf: 3 faults\n"},
      // A damaged field name is shown on its one line.
      {"a line feed in a field name",
       [&] {
         // The descriptor of the eighth field, NOTES, starts at 32 + 32 * 7 = 256, and byte 5 of
         // it is the one right after the five letters of the name.
         patch("L.dbf", 32 + 32 * 7 + 5, "\n");
         // The odd name alone is not reported, so a bad block number is added to get a line that
         // prints it.
         patch("L.dbf", at(2, "NOTES"), "        99");
       },
       "L.dbf: record 2: NOTES\\x0A points to block 99, past the end of L.dbt\n"
       "L.dbf: 1 fault\n"},
      {"a memo field of junk", [&] { patch("L.dbf", at(2, "NOTES"), "  12ab    "); },
       "L.dbf: record 2: NOTES holds '  12ab', not a memo block number\n"
       "L.dbf: 1 fault\n"},
      {"the memo file missing", [&] { fs::remove(dir() / "L.dbt"); },
       "L.dbt: missing: the memo texts of L.dbf are lost\n"
       "L.dbf: the index keys are not compared with the records: the table does not open\n"
       "L.dbf: 1 fault\n"},
      {"a bad deletion flag", [&] { patch("L.dbf", at(3, "FNAME") - 1, std::string(1, '\0')); },
       "L.dbf: record 3: its deletion flag is 0x00, neither blank nor * (it is no record)\n"
       "L.dbf: 1 fault\n"},
      {"a bad header", [&] { patch("L.dbf", 10, std::string(1, char(header_.recordLength + 1))); },
       "L.dbf: header: record length disagrees with the field widths (at byte 10)\n"
       "L.dbf: 1 fault\n"},
      {"a record changed behind the index", [&] { patch("L.dbf", at(1, "FNAME"), "TWX"); },
       "L.NTX: record 1 is under 'TWO.ZIP', its key is 'TWX.ZIP'\n"
       "L.dbf: 1 fault\n"},
      // The root is a leaf of three slots: its first two slot offsets swapped.
      {"an index out of order",
       [&] { patch("L.NTX", 1024 + 2, index.substr(1024 + 4, 2) + index.substr(1024 + 2, 2)); },
       "L.NTX: out of order: record 3 under 'GAME.EXE' comes after record 2 under 'ONE.ZIP'\n"
       "L.dbf: 1 fault\n"},
      // The item count of the root leaf cut to two: the last key is gone.
      {"an index with a missing key", [&] { patch("L.NTX", 1024, std::string("\x02\x00", 2)); },
       "L.NTX: record 1 (key 'TWO.ZIP') is missing\n"
       "L.dbf: 1 fault\n"},
      {"an index page pointing outside the file", [&] { patch("L.NTX", 4, count(4096)); },
       "L.NTX: header: root page offset out of range (at byte 4)\n"
       "L.dbf: 1 fault\n"},
      {"an index left in a change", [&] { patch("L.NTX", 1020, "~TLc"); },
       "L.NTX: it was left in the middle of a change (opening the table builds it again)\n"
       "L.dbf: 1 fault\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three files are written back each time, as a case may have changed any of them or
    // removed L.dbt.
    write("L.dbf", table);
    write("L.dbt", memo);
    write("L.NTX", index);
    c.damage();
    // Taken after the damage, so the comparison covers only what the command itself does.
    const auto before = snapshot();
    const auto r = run({"check", "L"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(), before);
  }
}

// The readable records go into a new table with a new index; the damaged
// files stay as they were, and other readers open the new table.
TEST_F(CheckCommand, RepairSalvagesIntoANewTable) {
  const std::string bytes = read("L.dbf");
  // Cut short in record 3, record 2's memo pointing past the memo file, and
  // record 1 changed behind the index.
  write("L.dbf", bytes.substr(0, bytes.size() - 1 - header_.recordLength / 2));
  patch("L.dbf", at(2, "NOTES"), "        99");
  // This mismatch does not show in the report: a table cut short does not open, so its keys are
  // never compared with the index. The total is therefore 3 faults, not 4.
  patch("L.dbf", at(1, "FNAME"), "TWX");
  const auto before = snapshot();
  auto r = run({"check", "L", "--repair"});
  // A repair that works still ends with 1 when faults were found; the sound table below ends with
  // 0.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "L.dbf: the header counts 3 records, the file holds 2 whole ones (it was cut short)\n"
            "L.dbf: record 2: NOTES points to block 99, past the end of L.dbt\n"
            "L.dbf: the index keys are not compared with the records: the table does not open\n"
            "L.NTX: the entry under 'GAME.EXE' names record 3, past the table's 2 records\n"
            "L.dbf: 3 faults\n"
            "L_R.DBF: 2 records salvaged of 3, with the index L_R.NTX\n");
  auto after = snapshot();
  // The new files are taken out of the second snapshot, each having to exist; what remains must
  // equal the first, which also rules out stray extra files.
  for (const char* made : {"L_R.DBF", "L_R.DBT", "L_R.NTX"})
    EXPECT_EQ(after.erase(made), 1u) << made;
  EXPECT_EQ(after, before);
  r = run({"check", "L_R"});
  // No memo texts remain, because the only one hung on record 2, whose block number was
  // overwritten.
  EXPECT_EQ(r.out, "L_R.DBF: sound: 2 records, 0 memo texts, 1 index with 2 entries\n");
  const auto rows = table("L_R.DBF");
  ASSERT_EQ(rows.size(), 2u);
  // The name comes from the table's record, not from the old index, which still has TWO.ZIP. The
  // rows stand in record order; by key ONE.ZIP would come first.
  EXPECT_EQ(rows[0][0], "TWX.ZIP");
  EXPECT_EQ(rows[1][0], "ONE.ZIP");
  // Another dBase III reader sees the same.
  write("read.py",
        "import dbfread\n"
        "for r in dbfread.DBF('L_R.DBF'): print(r['FNAME'], repr(r['NOTES']))\n");
  const std::string cmd = "cd '" + dir().string() + "' && /usr/bin/python3 read.py > out.txt 2>&1";
  // The output is compared only when the script succeeds, so a machine without python3 or dbfread
  // passes this step unchecked.
  if (std::system(cmd.c_str()) == 0) {
    EXPECT_EQ(read("out.txt"), "TWX.ZIP None\nONE.ZIP None\n");
  }
}

TEST_F(CheckCommand, RepairOfASoundTableKeepsTheMemosAndTheKey) {
  auto r = run({"check", "L", "--repair", "--out", "COPY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "L.dbf: sound: 3 records, 1 memo text, 1 index with 3 entries\n"
            "COPY.DBF: 3 records salvaged of 3, with the index COPY.NTX\n");
  EXPECT_EQ(table("COPY.DBF"), table("L.dbf"));
  EXPECT_EQ(run({"check", "COPY"}).out,
            "COPY.DBF: sound: 3 records, 1 memo text, 1 index with 3 entries\n");
}

TEST_F(CheckCommand, RefusesBadNamesBeforeWritingAnything) {
  // One byte is enough: the name being taken is what refuses it, before the content could matter.
  write("OLD.DBF", "x");
  // Status 2 stands for a wrong command line, including a name with a folder; 1 stands for a name
  // that is missing, taken or clashing. The case of letters does not matter (l.dbf is L.dbf), and
  // L.X clashes because its memo and index files would share the stem L.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"check"}, 2, "tollery check: one database NAME is needed\n"},
      {{"check", "L", "--out", "X"}, 2, "tollery check: --out goes with --repair\n"},
      {{"check", "NONE"}, 1, "tollery check: no database NONE.DBF in this directory\n"},
      {{"check", "L", "--repair", "--out", "../X"},
       2,
       "tollery check: '../X': a database is named without a folder (run in its folder)\n"},
      {{"check", "L", "--repair", "--out", "l.dbf"},
       1,
       "tollery check: --out l.dbf would write over L.dbf or its memo and index files\n"},
      {{"check", "L", "--repair", "--out", "L.X"},
       1,
       "tollery check: --out L.X would write over L.dbf or its memo and index files\n"},
      {{"check", "L", "--repair", "--out", "OLD"},
       1,
       "tollery check: database OLD.DBF already exists: name a new one with --out\n"},
      {{"check", "L", "--repair", "--out", "COLORS.MEM"},
       1,
       "tollery check: --out COLORS.MEM would replace COLORS.MEM, a file the program keeps\n"},
  };
  const auto before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    // Drops the usage text that may follow the message; without one, find gives npos and the whole
    // text is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find("usage:")), c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(snapshot(), before);
}

// Other index files of the table are checked when named.
TEST_F(CheckCommand, ChecksTheIndexesNamedWithIndex) {
  {
    // The second index is made through the library and closed again before the command reads the
    // files.
    xbase::WorkAreas& areas = *rt().areas;
    areas.use("L.dbf");
    areas.current().indexOn("SIZE", areas.keyCompiler()("SIZE"), "SIZES.NTX");
    areas.closeCurrent();
  }
  // Lower case and a missing extension still find SIZES.NTX. The default index is checked along
  // with it, giving 3 + 3 = 6 entries.
  EXPECT_EQ(run({"check", "L", "--index", "sizes"}).out,
            "L.dbf: sound: 3 records, 1 memo text, 2 indexes with 6 entries\n");
  // Only SIZE changes, in its full width of seven, so the default index on the name still agrees
  // and the one fault belongs to SIZES.NTX.
  patch("L.dbf", at(3, "SIZE"), "   3001");
  auto r = run({"check", "L", "--index", "SIZES.NTX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "SIZES.NTX: record 3 is under '   3000', its key is '   3001'\n"
            "L.dbf: 1 fault\n");
  r = run({"check", "L", "--index", "NONE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tollery check: no index file NONE.NTX in this directory\n");
  r = run({"check", "L", "--index", "../SIZES"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
