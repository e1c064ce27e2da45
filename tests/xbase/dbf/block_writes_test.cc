// The writers of whole tables and indexes write in blocks that end at the
// 2 MB multiples of the file (the last write at the file's end), and the
// files come out byte for byte as a plain front-to-back write makes them.
#include <cstring>
#include <functional>
#include <map>

#include "dbf_test_util.h"
#include "xbase/dbf/restructure.h"

namespace xbase::testing {
namespace {

constexpr uint64_t kBlock = uint64_t(2) << 20;
constexpr int kRecords = 70000;  // 5 MB of records: more than two blocks

const std::vector<FieldDesc> kFields = {{"FNAME", 'C', 12, 0},
                                        {"COMMENTS", 'C', 52, 0},
                                        {"N", 'N', 7, 0}};
constexpr size_t kHeader = 32 + 32 * 3 + 1;
constexpr size_t kRecordLength = 1 + 12 + 52 + 7;

std::string pad(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

// Record i as the file holds it; every tenth is marked for deletion.
std::string record(int i) {
  std::string n = std::to_string(i);
  return std::string(1, i % 10 == 0 ? '*' : ' ') + pad("F" + n + ".ZIP", 12) +
         pad("comment of " + n, 52) + std::string(7 - n.size(), ' ') + n;
}

// A file system in memory behind the write log, and work areas on it.
struct World {
  World() {
    areas.setToday([] { return dayFromYmd(2024, 3, 15); });
  }
  // A table of `n` records (as record() makes them).
  void makeTable(const std::string& name, int n) {
    areas.create(name, kFields);
    areas.use(name);
    std::string bytes;
    for (int i = 1; i <= n; ++i) bytes += record(i);
    ASSERT_TRUE(areas.current().table()->appendRecords(bytes).isOk());
    areas.closeAll();
  }
  MemEnv mem;
  FaultEnv faulty{&mem};
  Sets sets;
  WorkAreas areas{&faulty, &sets};
};

uint32_t countOf(const std::string& file) {
  return uint32_t(uint8_t(file[4])) | uint32_t(uint8_t(file[5])) << 8 |
         uint32_t(uint8_t(file[6])) << 16 | uint32_t(uint8_t(file[7])) << 24;
}

std::string records(int from, int to, bool kept = false) {
  std::string out;
  for (int i = from; i <= to; ++i)
    if (!kept || i % 10 != 0) out += record(i);
  return out;
}

// Every write to a table or index file past its header ends at a multiple
// of the block or at the end of everything written to that file (files by
// the names they were written under, scratch names among them).
void expectBlockWrites(const std::vector<FaultEnv::Write>& writes, const char* what) {
  std::map<std::string, uint64_t> end;
  for (const FaultEnv::Write& w : writes) end[w.path] = std::max(end[w.path], w.offset + w.size);
  int checked = 0;
  for (const FaultEnv::Write& w : writes) {
    const std::string ext = upper(w.path.substr(w.path.size() - 4));
    if (ext != ".DBF" && ext != ".TMP" && ext != ".NTX") continue;
    const uint64_t stop = w.offset + w.size;
    // The headers (a table's with its mark when empty, an index's page 0)
    // and the writes of a few bytes (a header's count, a record's first byte).
    if (stop <= kHeader + 1 || (w.offset == 0 && w.size <= 1024) || w.size <= 8) continue;
    EXPECT_TRUE(stop % kBlock == 0 || stop == end[w.path])
        << what << ": " << w.path << " written at " << w.offset << ", " << w.size << " bytes";
    ++checked;
  }
  EXPECT_GE(checked, 2) << what << ": the writes were not seen";
}

// The writer itself, with a block of 16 bytes: pieces given through
// extend() and append(), from any start; the writes it makes and the bytes.
TEST(BlockWriter, WritesUpToEachMultipleAndTheRestAtTheEnd) {
  struct Piece {
    bool extend;
    size_t n;
  };
  const struct {
    const char* what;
    uint64_t start;
    std::vector<Piece> pieces;
    std::vector<std::pair<uint64_t, uint64_t>> writes;  // offset, size
  } cases[] = {
      {"nothing", 5, {}, {}},
      {"less than a block", 3, {{false, 4}, {true, 5}}, {{3, 9}}},
      {"up to the first multiple exactly", 3, {{false, 13}}, {{3, 13}}},
      {"a record across the multiple",
       3,
       {{true, 10}, {true, 10}, {true, 10}},
       {{3, 13}, {16, 16}, {32, 1}}},
      {"a long span, straight from the caller",
       3,
       {{false, 2}, {false, 50}},
       {{3, 13}, {16, 32}, {48, 7}}},
      {"a long span from a multiple", 16, {{false, 40}}, {{16, 32}, {48, 8}}},
      {"pieces ending at multiples",
       0,
       {{true, 16}, {false, 16}, {true, 1}},
       {{0, 16}, {16, 16}, {32, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemEnv mem;
    FaultEnv faulty(&mem);
    auto f = faulty.create("/F");
    ASSERT_TRUE(f.isOk());
    faulty.logWrites(true);
    BlockWriter w(f.value().get(), c.start, 16);
    std::string want(c.start, '\0');
    char next = 'a';
    for (const Piece& p : c.pieces) {
      const std::string bytes(p.n, next);
      next = next == 'z' ? 'a' : char(next + 1);
      if (p.extend) std::memcpy(w.extend(p.n), bytes.data(), p.n);
      else w.append(bytes.data(), p.n);
      want += bytes;
    }
    EXPECT_EQ(w.end(), want.size());
    ASSERT_TRUE(w.finish().isOk());
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const FaultEnv::Write& x : faulty.writes()) got.emplace_back(x.offset, x.size);
    EXPECT_EQ(got, c.writes);
    f.value().reset();
    EXPECT_EQ(mem.fileBytes("/F"), c.pieces.empty() ? std::string() : want);
  }
}

TEST(BlockWriter, AFailedWriteIsKeptAndNothingIsWrittenAfterIt) {
  MemEnv mem;
  FaultEnv faulty(&mem);
  auto f = faulty.create("/F");
  ASSERT_TRUE(f.isOk());
  BlockWriter w(f.value().get(), 0, 16);
  faulty.failWritesAfter(20);
  const std::string bytes(40, 'x');
  w.append(bytes.data(), 10);
  w.append(bytes.data(), 30);  // the block of 16, then a failed one of 16
  EXPECT_EQ(w.status().code(), Status::Code::NoSpace);
  faulty.clear();
  w.append(bytes.data(), 40);
  EXPECT_EQ(w.finish().code(), Status::Code::NoSpace);
  f.value().reset();
  EXPECT_EQ(mem.fileBytes("/F").size(), 20u);  // the block and the part the full disk took
}

TEST(BlockWrites, BulkWritersWriteInBlocksAndTheBytesAsBefore) {
  struct Case {
    const char* what;
    std::function<void(World&)> run;
    const char* file;   // the file to look at afterwards
    uint32_t count;     // the records it counts
    std::string bytes;  // its records and the mark
  };
  const std::string mark(1, 0x1A);
  const uint32_t kept = kRecords - kRecords / 10;
  const Case cases[] = {
      {"appended one by one",
       [&](World& w) {
         w.faulty.logWrites(true);
         w.areas.create("NEW", kFields);
         w.areas.use("NEW");
         for (int i = 1; i <= kRecords; ++i) {
           w.areas.current().appendBlank();
           ASSERT_TRUE(w.areas.current().table()->setRecordBytes(record(i)).isOk());
         }
         w.areas.closeAll();
       },
       "/NEW.DBF", kRecords, records(1, kRecords) + mark},
      {"appended in batches",
       [&](World& w) {
         w.faulty.logWrites(true);
         w.areas.create("NEW", kFields);
         w.areas.use("NEW");
         for (int i = 1; i <= kRecords; i += 7000)
           ASSERT_TRUE(w.areas.current().table()->appendRecords(records(i, i + 6999)).isOk());
         w.areas.closeAll();
       },
       "/NEW.DBF", kRecords, records(1, kRecords) + mark},
      {"appended to a table of records",
       [&](World& w) {
         w.makeTable("NEW", 1000);
         w.areas.use("NEW");
         w.faulty.logWrites(true);
         ASSERT_TRUE(w.areas.current().table()->appendRecords(records(1001, kRecords)).isOk());
         w.areas.closeAll();
       },
       "/NEW.DBF", kRecords, records(1, kRecords) + mark},
      {"held and written beside the table (APPEND FROM)",
       [&](World& w) {
         w.makeTable("NEW", 1000);
         w.makeTable("MORE", kRecords - 1000);
         w.areas.use("NEW");
         w.faulty.logWrites(true);
         w.areas.current().appendFrom("MORE");
         w.areas.closeAll();
       },
       "/NEW.DBF", kRecords,
       records(1, 1000) +
           [] {
             // The appended records are numbered from 1 again in MORE.
             std::string out;
             for (int i = 1; i <= kRecords - 1000; ++i) out += record(i);
             return out;
           }() +
           mark},
      {"PACK",
       [&](World& w) {
         w.makeTable("T", kRecords);
         w.areas.use("T");
         w.faulty.logWrites(true);
         w.areas.current().pack();
         w.areas.closeAll();
       },
       "/T.DBF", kept, records(1, kRecords, true) + mark},
      {"COPY TO",
       [&](World& w) {
         w.makeTable("T", kRecords);
         w.areas.use("T");
         w.faulty.logWrites(true);
         w.areas.current().copyTo("COPY");
         w.areas.closeAll();
       },
       "/COPY.DBF", kRecords, records(1, kRecords) + mark},
      {"restructure",
       [&](World& w) {
         w.makeTable("T", kRecords);
         w.faulty.logWrites(true);
         RestructureOptions o;
         o.today = dayFromYmd(2024, 3, 15);
         ASSERT_TRUE(restructure(&w.faulty, "/T.DBF", kFields, o).isOk());
       },
       "/T.DBF", kRecords, records(1, kRecords) + mark},
      {"INDEX ON",
       [&](World& w) {
         w.makeTable("T", kRecords);
         w.areas.use("T");
         w.faulty.logWrites(true);
         WorkArea& a = w.areas.current();
         // Long keys, so that the index passes two blocks.
         a.indexOn(
             "COMMENTS", [&a] { return a.get(1); }, "T");
         w.areas.closeAll();
       },
       nullptr,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    c.run(w);
    expectBlockWrites(w.faulty.writes(), c.what);
    if (c.file) {
      const std::string f = w.mem.fileBytes(c.file);
      ASSERT_GT(f.size(), kHeader);
      EXPECT_EQ(countOf(f), c.count);
      const std::string body = f.substr(kHeader);
      EXPECT_EQ(body.size(), c.bytes.size());
      EXPECT_TRUE(body == c.bytes) << "the records differ";
    }
  }
}

}  // namespace
}  // namespace xbase::testing
