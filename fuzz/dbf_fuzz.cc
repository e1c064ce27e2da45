// Reads outside bytes as a table, its memo file and an index file, in memory.
// Input: three parts separated by the 4-byte marker "\xFF\xFE|\x00" in this
// order: the .DBF, the .DBT and the .NTX (missing parts are absent files).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/dbf/index.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

using namespace xbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static const std::string_view marker("\xFF\xFE|\x00", 4);
  std::string parts[3];
  int n = 0;
  while (n < 3) {
    size_t at = in.find(marker);
    parts[n++] = std::string(in.substr(0, at));
    if (at == std::string_view::npos) break;
    in.remove_prefix(at + marker.size());
  }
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
  // The index reader: walk both ways, seek, check.
  auto ix = Index::open(&env, "/F.NTX");
  if (ix.isOk()) {
    Index& x = *ix.value();
    int steps = 0;
    for (Status s = x.first(); s.isOk() && x.valid() && steps < 5000; s = x.next()) ++steps;
    for (Status s = x.last(); s.isOk() && x.valid() && steps < 10000; s = x.prev()) ++steps;
    (void)x.seek(std::string(x.keySize(), 'M'), 0);
    (void)x.verify();
  }
  // The command level over the same files, with a key that reads the first field.
  WorkAreas areas(&env);
  areas.setKeyCompiler([&areas](const std::string&) -> KeyFn {
    return [&areas]() { return areas.current().fieldCount() ? areas.current().get(0) : Value::chr("x"); };
  });
  try {
    areas.use("F");
    areas.current().setIndex({"F"});
    int steps = 0;
    for (areas.current().goTop(); !areas.current().eof() && steps < 3000; areas.current().skip(1)) ++steps;
  } catch (const Error&) {
  }
  return 0;
}
