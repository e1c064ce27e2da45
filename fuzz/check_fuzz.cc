// Outside bytes as a table, its memo file and its default index, checked
// and salvaged in memory the way `tollery check NAME --repair` does: every
// fault is told in a line, nothing crashes, and the three files are left
// byte for byte as they were.
// Input: three parts separated by the 4-byte marker "\xFF\xFE|\x00" in this
// order: the .DBF, the .DBT and the .NTX (missing parts are absent files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "cli/check.h"
#include "cli/cli.h"
#include "file_parts.h"
#include "shell/shell.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileParts files =
      splitFileParts(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string* parts = files.part;
  const int n = files.count;
  // One run time for every input, over files in memory.
  static xbase::MemEnv env;
  static tl::AppState app;
  static std::unique_ptr<xbase::Host> host = [] {
    xbase::HeadlessOptions o;
    o.env = &env;
    // The host moves into a folder of its own; the fuzzer's corpus paths
    // are relative to the one it started in, and the files are in memory.
    const auto started = std::filesystem::current_path();
    auto h = xbase::Host::headless(o);
    std::filesystem::current_path(started);
    h->rt().app = &app;
    tl::cli::setUp(h->rt(), tl::installShell);
    return h;
  }();
  xbase::Runtime& rt = host->rt();
  rt.areas->closeAll();
  for (const char* f : {"/F.DBF", "/F.DBT", "/F.NTX", "/F_R.DBF", "/F_R.DBT", "/F_R.NTX"})
    if (env.hasFile(f)) env.remove(f);
  env.putFile("/F.DBF", parts[0]);
  if (n > 1) env.putFile("/F.DBT", parts[1]);
  if (n > 2) env.putFile("/F.NTX", parts[2]);

  std::ostringstream os, es;
  const int status = tl::cli::run(rt, {"check", "F", "--repair"}, tl::cli::Streams{os, es, false});
  if (status != tl::cli::kOk && status != tl::cli::kRefused) std::abort();
  // Every line of the report names the file it is about.
  const std::string report = os.str();
  for (size_t at = 0; at < report.size();) {
    const size_t nl = report.find('\n', at);
    if (nl == std::string::npos) std::abort();
    const std::string_view line(report.data() + at, nl - at);
    if (line.rfind("F.", 0) != 0 && line.rfind("F_R.", 0) != 0) std::abort();
    at = nl + 1;
  }
  if (env.fileBytes("/F.DBF") != parts[0]) std::abort();
  if (n > 1 && env.fileBytes("/F.DBT") != parts[1]) std::abort();
  if (n > 2 && env.fileBytes("/F.NTX") != parts[2]) std::abort();
  return 0;
}
