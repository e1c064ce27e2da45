// Any bytes as a label file: reading must end in a definition whose every
// dimension is within its range (and which writes back to the same
// definition) or in a refusal with its reason. A definition read is then
// checked against a small list table and printed, three copies each on
// sheets of four, as "Generate Mailing Labels" does: no crash, no hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "shell/shell.h"
#include "tools/labels.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace {

struct World {
  World() {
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
                                 {"QTY", 'N', 6, 2},
                                 {"OK", 'L', 1, 0},
                                 {"NOTES", 'M', 10, 0}});
    a.use(dir + "/LIST.DBF");
    const char* names[] = {"PKZ204G.EXE", "", "README.DOC", "V1.1", "  A   B  "};
    for (int i = 0; i < 5; ++i) {
      a.current().appendBlank();
      a.current().put("FNAME", xbase::Value::chr(names[i]));
      a.current().put("SIZE", xbase::Value::chr("  20257"));
      if (i != 1) a.current().put("DATE", xbase::Value::date(2448654 + i * 40));
      a.current().put("QTY", xbase::Value::num(i * 1.25));
      a.current().put("OK", xbase::Value::logic(i % 2 == 0));
    }
    a.current().flush();
  }
  xbase::Runtime& rt() { return host->rt(); }
  std::unique_ptr<xbase::Host> host;
  tl::AppState app;
  std::string dir;
};

class Discard : public tl::LabelSink {
 public:
  void write(std::string_view b) override { bytes += b.size(); }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto d = tl::decodeLabelFile(bytes, &why);
  if (!d) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (d->height < 1 || d->height > 16 || d->width < 1 || d->width > 60 || d->margin < 0 ||
      d->margin > 99 || d->linesBetween < 0 || d->linesBetween > 9 || d->spacesBetween < 0 ||
      d->spacesBetween > 9 || d->across < 1 || d->across > 9)
    std::abort();
  const std::string again = tl::encodeLabelFile(*d);
  const auto back = tl::decodeLabelFile(again);
  if (again.size() != tl::kLabelFileSize || !back || !(*back == *d)) std::abort();
  xbase::Runtime& rt = w.rt();
  rt.areas->select(1);
  xbase::WorkArea& wa = rt.areas->current();
  wa.goTop();
  if (!tl::definitionMatches(rt, *d)) return 0;
  tl::LabelRun run;
  run.copies = 3;
  run.sheets = true;
  run.perSheet = 4;
  run.ejectEach = true;
  Discard out;
  try {
    tl::printLabels(rt, wa, *d, {}, run, out);
  } catch (const xbase::Error&) {
    // A line that fits the first record may still fail on another: the
    // program's error handler reports it.
  } catch (const xbase::ScriptExhausted&) {
    // A line that waits for a key.
  }
  return 0;
}
