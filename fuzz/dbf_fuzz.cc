// Reads outside bytes as a table, its memo file and an index file, in memory,
// then writes through them: keys inserted into and removed from an index that
// was accepted, memo texts written and read back, records appended.
// Input: three parts separated by the 4-byte marker "\xFF\xFE|\x00" in this
// order: the .DBF, the .DBT and the .NTX (missing parts are absent files).
//
// A walk over an index may never take more steps than the file can hold
// entries: a loop in the pages shows as a crash here, not as a cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "file_parts.h"
#include "xbase/dbf/index.h"
#include "xbase/dbf/index_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

using namespace xbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileParts files =
      splitFileParts(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string* parts = files.part;
  const int n = files.count;
  MemEnv env;
  env.putFile("/F.DBF", parts[0]);
  if (n > 1) env.putFile("/F.DBT", parts[1]);
  if (n > 2) env.putFile("/F.NTX", parts[2]);

  // The table and memo readers.
  auto t = Table::open(&env, "/F.DBF", true);
  if (t.isOk()) {
    Table& tab = *t.value();
    uint32_t limit = std::min<uint32_t>(tab.recordCount(), 2000);
    for (uint32_t r = 1; r <= limit; ++r) {
      if (!tab.go(r).isOk()) break;
      for (int i = 0; i < tab.fieldCount(); ++i) (void)tab.get(i);
    }
  }
  // The index reader: walk both ways, seek, check; then change it and walk
  // again. Each walk ends within the entries the file can hold.
  auto walk = [&](Index& x) {
    const uint64_t most =
        (env.fileBytes("/F.NTX").size() / ntx::kPageSize + 1) * (uint64_t(x.header().maxItems) + 1);
    uint64_t steps = 0;
    for (Status s = x.first(); s.isOk() && x.valid(); s = x.next())
      if (++steps > most) std::abort();
    steps = 0;
    for (Status s = x.last(); s.isOk() && x.valid(); s = x.prev())
      if (++steps > most) std::abort();
  };
  auto ix = Index::open(&env, "/F.NTX");
  if (ix.isOk()) {
    Index& x = *ix.value();
    walk(x);
    (void)x.seek(std::string(x.keySize(), 'M'), 0);
    (void)x.verify();
    // Inserts and removals in the file as it was accepted.
    const std::string& raw = parts[2];
    for (size_t i = 0; i < 24 && i < raw.size(); ++i) {
      std::string key(x.keySize(), char('A' + uint8_t(raw[i]) % 26));
      Status st = (i % 3 == 2) ? x.remove(key, uint32_t(i)) : x.insert(key, uint32_t(i + 1));
      if (!st.isOk()) break;
    }
    walk(x);
    (void)x.flush();
    (void)x.verify();
  }
  // The command level over the same files, with a key that reads the first field.
  WorkAreas areas(&env);
  areas.setKeyCompiler([&areas](const std::string&) -> KeyFn {
    return [&areas]() {
      return areas.current().fieldCount() ? areas.current().get(0) : Value::chr("x");
    };
  });
  // A walk in index order visits each entry once: at most as many steps
  // as the index file can hold entries (a key of one byte: 9-byte items).
  auto most = [&env]() { return (env.fileBytes("/F.NTX").size() / ntx::kPageSize + 1) * 110; };
  try {
    areas.use("F");
    WorkArea& w = areas.current();
    w.setIndex({"F"});
    uint64_t steps = 0;
    for (w.goTop(); !w.eof(); w.skip(1))
      if (++steps > most()) std::abort();
    // Writes: a memo text into each memo field of the first records (read
    // back as written), a new record, then the files closed and opened again.
    uint32_t limit = std::min<uint32_t>(w.lastrec(), 8);
    for (uint32_t r = 1; r <= limit; ++r) {
      w.go(r);
      for (int i = 0; i < w.fieldCount(); ++i) {
        if (w.field(i).type != 'M') continue;
        std::string text(size_t(100 + 37 * r), char('a' + r % 26));
        w.put(i, Value::memo(text));
        if (w.get(i).str() != text) std::abort();
      }
    }
    w.appendBlank();
    if (w.fieldCount() && w.field(0).type == 'C') w.put(0, Value::chr("NEW"));
    areas.closeAll();
    areas.use("F");
    areas.current().setIndex({"F"});
    steps = 0;
    for (areas.current().goTop(); !areas.current().eof(); areas.current().skip(1))
      if (++steps > most()) std::abort();
  } catch (const Error&) {
  }
  return 0;
}
