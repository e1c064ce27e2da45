// Query texts and stored-query tables through the checks and the evaluation
// the query builder applies to them. The first byte chooses the form of the
// rest: even, a text typed into the query text editor; odd, the bytes of a
// QUERIES.DBF whose FQUERY texts are restored. A text the builder accepts is
// then counted over a small list table, as "Count matching records" does.
// Any input must end in a count or a refusal: no crash, no hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "shell/shell.h"
#include "tools/query.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace {

struct World {
  World() {
    // The headless host works in a fresh directory and makes it current;
    // the fuzzer's own paths (its corpus) are relative to the directory it
    // was started in, so that one is made current again and the tables are
    // named by full path.
    char here[4096];
    const bool back = ::getcwd(here, sizeof here) != nullptr;
    host = xbase::Host::headless({});
    dir = host->workDir();
    if (back && ::chdir(here) != 0) std::abort();
    rt().app = &app;
    tl::installShell(rt());
    rt().eval->limits().maxTextLength = 1 << 16;
    xbase::WorkAreas& a = *rt().areas;
    a.select(1);
    a.create(dir + "/LIST.DBF", {{"FNAME", 'C', 12, 0},
                                 {"SIZE", 'C', 7, 0},
                                 {"DATE", 'D', 8, 0},
                                 {"COMMENTS", 'C', 52, 0},
                                 {"BBS", 'C', 2, 0},
                                 {"NOTES", 'M', 10, 0}});
    a.use(dir + "/LIST.DBF");
    const char* names[] = {"PKZ204G.EXE", "ARC602.ARC", "README.DOC", "V1.1"};
    for (int i = 0; i < 4; ++i) {
      a.current().appendBlank();
      a.current().put("FNAME", xbase::Value::chr(names[i]));
      a.current().put("SIZE", xbase::Value::chr("  20257"));
      a.current().put("DATE", xbase::Value::date(2448654 + i * 40));
      a.current().put("COMMENTS", xbase::Value::chr("PKZIP \"utility\" it's [v2]"));
    }
    a.current().flush();
  }
  xbase::Runtime& rt() { return host->rt(); }
  std::unique_ptr<xbase::Host> host;
  tl::AppState app;
  std::string dir;
};

void countIfAccepted(World& w, const std::string& text) {
  xbase::Runtime& rt = w.rt();
  rt.areas->select(1);
  xbase::WorkArea& wa = rt.areas->current();
  wa.goTop();
  try {
    if (!tl::queryFits(rt, text)) return;
    long n = 0;
    try {
      tl::scanMatches(rt, wa, text, [&] { ++n; });
    } catch (const xbase::Error&) {
      // A text that fits the first record may still fail on another: the
      // builder reports that as a mismatch.
    }
  } catch (const xbase::ScriptExhausted&) {
    // A text that calls one of the program's tools waits for keys, and
    // this run has none to give; the next input starts with none again.
    w.host->feed("");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  if (size == 0) return 0;
  xbase::Runtime& rt = w.rt();
  rt.sets = xbase::Sets{};
  rt.sets.exact = true;  // the builder's setting
  rt.vars->declarePublic("QUERY_EXP") = xbase::Value::chr("");
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    countIfAccepted(w, std::string(rest));
  } else {
    { std::ofstream(w.dir + "/QUERIES.DBF", std::ios::binary | std::ios::trunc) << rest; }
    xbase::WorkAreas& a = *rt.areas;
    a.select(2);
    try {
      a.use(w.dir + "/QUERIES.DBF", "SFQ_STORED");
      xbase::WorkArea& st = a.current();
      const bool usable = st.fieldIndex("DBF") >= 0 && st.fieldIndex("FQUERY") >= 0;
      int steps = 0;
      for (st.goTop(); usable && !st.eof() && steps < 64; st.skip(), ++steps) {
        const std::string text = st.get("FQUERY").str();
        (void)st.get("DBF");
        a.select(1);
        countIfAccepted(w, text);
        a.select(2);
      }
    } catch (const xbase::Error&) {
      // A damaged table is refused when it is opened or read.
    }
    a.select(2);
    a.closeCurrent();
    a.select(1);
    rt.eval->clearCache();
  }
  if (rt.eval->limits().cacheEntries < 64) rt.eval->clearCache();
  return 0;
}
