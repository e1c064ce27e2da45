// Generate Mailing Labels to a text file: 100,000 labels of the Cheshire
// size (three across, 32 wide, two blanks between, five lines and one line
// between rows) of a list table, run through the label tool as the user
// runs it, the printer port being a file. Beside it, in the same run and on
// the same records (exported once, not timed): awk printing the same
// three-across layout from a tab-separated export.
//
//   labels_bench [labels]   (default 100000, or TL_BENCH_RECORDS)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "bench_common.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/labels.h"
#include "ui/term.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/runtime/host.h"

namespace fs = std::filesystem;
using xbase::Value;

namespace {

using tlbench::seconds;

double shell(const std::string& cmd) {
  int rc = 0;
  const double s = seconds([&] { rc = std::system(cmd.c_str()); });
  return rc == 0 ? s : -1;
}

std::string line60(const std::string& s) { return s + std::string(60 - s.size(), ' '); }

}  // namespace

int main(int argc, char** argv) {
  long n = tlbench::records(argc, argv, 100000);
  tltest::Session session(tltest::SessionOptions(tl::installShell));
  xbase::Host* host = &session.host();
  xbase::Runtime& rt = host->rt();
  const fs::path dir = host->workDir();

  rt.areas->select(1);
  tl::bldDbf(*rt.areas, "LIST.DBF", std::string_view(tl::kLoadFieldList));
  xbase::WorkArea& wa = rt.areas->current();
  {
    std::ofstream tsv(dir / "data.tsv", std::ios::binary);
    char name[24], size[24], desc[64];
    for (long i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "F%07ld.ZIP", i % 10000000);
      std::snprintf(size, sizeof size, "%7ld", (i * 7919) % 9999999);
      std::snprintf(desc, sizeof desc, "Description of  file %ld,   version %ld", i, i % 10);
      const int y = 1988 + static_cast<int>(i % 8), m = 1 + static_cast<int>(i % 12),
                d = 1 + static_cast<int>(i % 28);
      wa.appendBlank();
      wa.put(0, Value::chr(name));
      wa.put(1, Value::chr(size));
      wa.put(2, Value::date(xbase::dayFromYmd(y, m, d)));
      wa.put(3, Value::chr(desc));
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%02d", m, d, y % 100);
      tsv << name << '\t' << size << '\t' << date << '\t' << desc << '\n';
    }
  }
  wa.flush();
  wa.goTop();
  // The label file: name; size and date; description.
  tl::LabelDef def;
  tl::setCheshire(def);
  def.lines[0] = line60("FNAME");
  def.lines[1] = line60("SIZE+\" \"+DTOC(DATE)");
  def.lines[2] = line60("COMMENTS");
  std::ofstream(dir / "BENCH.LBL", std::ios::binary) << tl::encodeLabelFile(def);
  // The printer port is a file (set after the tools' settings are made).
  tl::ensureColourScheme(rt);
  rt.vars->declarePublic("_TOOLPRN") = Value::chr("LABELS.TXT");

  const std::string awkProgram =
      "function t(s) { gsub(/ +/, \" \", s); sub(/^ /, \"\", s); sub(/ $/, \"\", s); return s }\n"
      "function row(k,  j, l, s) {\n"
      "  for (l = 1; l <= 5; l++) { s = \"\"; for (j = 0; j < k; j++) "
      "s = s (j ? \"  \" : \"\") sprintf(\"%-32.32s\", lab[j, l]); printf \"%s\\r\\n\", s }\n"
      "  printf \"\\r\\n\"\n"
      "}\n"
      "{ k = (NR - 1) % 3; lab[k, 1] = t($1); lab[k, 2] = t($2 \" \" $3); lab[k, 3] = t($4);\n"
      "  lab[k, 4] = \"\"; lab[k, 5] = \"\"; if (k == 2) row(3) }\n"
      "END { if (NR % 3) row(NR % 3) }\n";
  std::ofstream(dir / "labels.awk") << awkProgram;

  double ours = 1e9, awk = 1e9;
  for (int round = 0; round < 3; ++round) {
    // Open BENCH.LBL; Generate: all records, the maximum and one each,
    // continuous stock; "Process Complete"; Quit.
    host->feed("O{Enter}G{Enter}{Enter}{Enter}{Enter}Q");
    ours = std::min(ours, seconds([&] { tl::cLabel(rt); }));
    rt.out->setPrinter("");
    awk = std::min(awk, shell("cd '" + dir.string() +
                              "' && awk -F'\\t' -f labels.awk data.tsv > awk.txt"));
  }
  const auto size = [&](const char* f) {
    std::error_code ec;
    return static_cast<double>(fs::file_size(dir / f, ec)) / 1e6;
  };
  std::ifstream a(dir / "awk.txt", std::ios::binary), b(dir / "LABELS.TXT", std::ios::binary);
  const std::string awkBytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string ourBytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  std::printf("%ld labels three across to a text file\n", n);
  std::printf("  %-10s %8.3f s  %7.1f MB\n", "ours", ours, size("LABELS.TXT"));
  std::printf("  %-10s %8.3f s  %7.1f MB\n", "awk", awk, size("awk.txt"));
  std::printf("  the same bytes: %s\n", awkBytes == ourBytes ? "yes" : "no");
  return ours > 0 && awkBytes == ourBytes ? 0 : 1;
}
