// The kill harness: every command that writes files is run in a child
// process over a fixture folder and stopped with SIGKILL at many instants
// (just before a chosen change of the files: a write, half of a write, a
// sync, a create, a rename, a remove). Afterwards every table of the folder
// must open in the program (indexes checked, scratch files removed at the
// start) and read back in an independent reader (python3-dbfread), holding
// the old content or the new content, never something between; the
// settings file must be the old or the new one.
//
// Adding a command: one row in kCommands below (its name and what it runs
// on the fixture's run time). See CONTRIBUTING.md.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/install.h"
#include "app/settings.h"
#include "cli/cli.h"
#include "import/auxedit.h"
#include "import/loadin.h"
#include "lists/blddbf.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "maint/duplicates.h"
#include "shell/shell.h"
#include "support/program.h"
#include "tools/append.h"
#include "tools/indexbuilder.h"
#include "tools/labels.h"
#include "tools/lister.h"
#include "tools/viewport.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memfile.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"

namespace {

namespace fs = std::filesystem;
using xbase::Runtime;
using xbase::Value;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A run time over `dir` as the program has it (its functions, its state),
// with the files going through a fault env whose hook the caller sets.
tltest::SessionOptions harnessOptions(const fs::path& dir, bool faults) {
  tltest::SessionOptions o(tl::installShell, {}, dir.string());
  o.faultEnv = faults;
  o.recordNotices = true;  // messages are noted, not waited on
  return o;
}

struct Session : tltest::Session {
  explicit Session(const fs::path& dir, bool faults = false)
      : tltest::Session(harnessOptions(dir, faults)) {}
  xbase::Host* host = &tltest::Session::host();
};

// The fixture: the list database LIST (memo notes, a deleted record, its
// default index, a header byte of another writer), OUT with memos (a copy
// goes over it), OTHER (appended from), the two auxiliary tables, a listing
// and the settings file.
void makeFixture(const fs::path& dir) {
  Session s(dir);
  xbase::WorkAreas& a = s.areas();
  auto list = [&](const char* name, const std::vector<std::string>& names) {
    a.select(tl::kListArea);
    ASSERT_TRUE(tl::bldDbf(a, name, std::string_view(tl::kLoadFieldList)));
    xbase::WorkArea& w = a.current();
    for (size_t i = 0; i < names.size(); ++i) {
      w.appendBlank();
      w.put("FNAME", Value::chr(names[i]));
      w.put("COMMENTS", Value::chr("comment of " + names[i]));
      if (i % 2 == 0) w.put("NOTES", Value::memo(std::string(300 + 200 * i, char('a' + i))));
      if (i == 2) w.deleteRecord();
    }
    w.indexOn(
        "FNAME", [&w] { return w.get(0); }, std::string(name) + ".NTX");
    a.closeCurrent();
  };
  list("LIST",
       {"PKZ204G.EXE", "ARJ241A.EXE", "LHA213.EXE", "ZOO210.EXE", "UC2.ZIP", "HPACK78.ZIP"});
  list("OUT", {"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP"});
  list("OTHER", {"NEW1.ZIP", "NEW2.ZIP", "NEW3.ZIP", "NEW4.ZIP"});
  a.select(tl::kAuxArea);
  ASSERT_TRUE(tl::bldDbf(a, tl::kBbsTable, std::string_view(tl::kBbsFieldList)));
  a.closeCurrent();
  ASSERT_TRUE(tl::bldDbf(a, tl::kCategoryTable, std::string_view(tl::kCategoryFieldList)));
  a.closeAll();
  // Another writer's language driver byte: kept by every rewrite.
  std::string head = readFile(dir / "LIST.DBF");
  head[29] = 0x01;
  std::ofstream(dir / "LIST.DBF", std::ios::binary) << head;
  std::ofstream(dir / "NEW.TXT", std::ios::binary)
      << "PKZ204G.EXE  202574 02-01-93 Packer\r\n"
         "LHA213.EXE    77824 03-15-92 Another packer\r\n"
         "ARJ241A.EXE  109857 06-02-93 And one more\r\n";
  std::ofstream(dir / "REPORT.TXT", std::ios::binary) << "the report of yesterday\r\n";
  s.rt().vars->declarePublic("C_EXT") = Value::chr(" ZIP .ZIP EXE .EXE ");
  s.rt().vars->declarePublic("C_RATE") = Value::chr("2400");
  xbase::saveMemFile(s.rt(), tl::kSettingsFile, "C_*");
  tl::LabelDef label;
  label.lines[0] = "FNAME" + std::string(55, ' ');
  std::ofstream(dir / "NAMES.LBL", std::ios::binary) << tl::encodeLabelFile(label);
}

void openList(Runtime& rt, bool withIndex = true) {
  rt.areas->select(tl::kListArea);
  rt.areas->use("LIST");
  if (withIndex) rt.areas->current().setIndex({"LIST"});
}

// Runs a subcommand of the command line on the session's run time.
void commandLine(Session& s, const std::vector<std::string>& args) {
  s.rt().errors.setHandler({});
  std::ostringstream out, err;
  // A whole run must succeed, or the row would test nothing.
  if (tl::cli::run(s.rt(), args, tl::cli::Streams{out, err, false}) != 0)
    throw std::runtime_error("tollery " + args[0] + " failed: " + err.str());
}

// The writing commands, one row each: what the command does to the
// fixture. Keys, when the command asks, go to the run time's keyboard.
struct Command {
  const char* name;
  std::function<void(Session&)> run;
};

const Command kCommands[] = {
    {"Load",
     [](Session& s) {
       s.rt().vars->declarePublic("C_EXT") = Value::chr(" ZIP .ZIP EXE .EXE ");
       s.rt().vars->declarePublic("C_RATE") = Value::chr("2400");
       s.app.txtName = "NEW.TXT";
       s.feed("LOADED{Enter}{Enter}{Enter}");
       tl::loadIn(s.rt());
     }},
    {"Zap",
     [](Session& s) {
       openList(s.rt());
       s.areas().current().zap();
     }},
    {"PackWithIndex",
     [](Session& s) {
       openList(s.rt());
       s.areas().current().pack();
     }},
    {"PackWithoutIndex",
     [](Session& s) {
       openList(s.rt(), false);
       s.areas().current().pack();
     }},
    {"Reindex",
     [](Session& s) {
       openList(s.rt());
       s.areas().current().reindex();
     }},
    // Sorted in runs of one key each, kept in a scratch file and merged.
    {"ReindexInRuns",
     [](Session& s) {
       openList(s.rt());
       s.areas().setIndexBuildMemory(1);
       s.areas().current().reindex();
     }},
    {"MakeDatabase",
     [](Session& s) {
       s.feed("{Enter}NEWLIST{Enter}");
       tl::makeTl(s.rt());
     }},
    // LIST and OTHER marked (the list is sorted: LIST, OTHER, OUT), F10, Continue.
    {"DeleteDatabases",
     [](Session& s) {
       s.feed("{Enter}{Down}{Enter}{F10}{Enter}");
       tl::dbfDel(s.rt());
     }},
    {"CopyToOverATableWithMemos",
     [](Session& s) {
       openList(s.rt());
       s.areas().current().copyTo("OUT");
     }},
    {"AppendFrom",
     [](Session& s) {
       openList(s.rt());
       s.areas().current().appendFrom("OTHER");
     }},
    // Add Records: all of OTHER (second in the pick list), fields matched by name.
    {"AddRecords",
     [](Session& s) {
       openList(s.rt());
       s.feed("{Down}{Enter}{Esc}{F10}{Enter}");
       tl::appendIt(s.rt());
     }},
    // Print Lists: FNAME and SIZE to REPORT.TXT, which it replaces.
    {"PrintListToTextFile",
     [](Session& s) {
       openList(s.rt());
       s.feed("P{Enter}{Down}{Enter}{Esc}OTA{Enter}{Enter}{Enter}YREPORT.TXT{Enter}Q");
       tl::lister(s.rt());
     }},
    // The command line: a new database from a listing, and an append to
    // a database with memo texts and its index.
    {"CommandLineLoad",
     [](Session& s) {
       commandLine(s, {"load", "NEW.TXT", "--db", "FRESH", "--ext", "ZIP,EXE", "--rate", "2400"});
     }},
    {"CommandLineLoadAppend",
     [](Session& s) {
       commandLine(s, {"load", "NEW.TXT", "--db", "LIST", "--append", "--rate", "2400"});
     }},
    // Exports over an existing file of the folder.
    {"CommandLineExportCsv",
     [](Session& s) {
       commandLine(s, {"export", "LIST", "--format", "csv", "--out", "REPORT.TXT"});
     }},
    {"CommandLineImportCsv",
     [](Session& s) {
       std::ofstream(fs::path(s.host->workDir()) / "IN.CSV", std::ios::binary)
           << "FNAME,NOTES\r\nA.ZIP,memo of a\r\nB.ZIP,\r\n";
       commandLine(s, {"import-csv", "IN.CSV", "--db", "FROMCSV"});
     }},
    {"CommandLineHaveMark",
     [](Session& s) {
       fs::create_directories(fs::path(s.host->workDir()) / "got");
       std::ofstream(fs::path(s.host->workDir()) / "got" / "uc2.zip") << "x";
       commandLine(s, {"have", "LIST", "got", "--mark"});
     }},
    {"CommandLineHaveWant",
     [](Session& s) {
       fs::create_directories(fs::path(s.host->workDir()) / "got");
       commandLine(s, {"have", "LIST", "got", "--want", "REPORT.TXT"});
     }},
    {"CommandLineExportSqlite",
     [](Session& s) {
       commandLine(s, {"export", "LIST", "--format", "sqlite", "--out", "REPORT.TXT"});
     }},
    // The salvage of a table into a new one with its memo file and index.
    {"CommandLineCheckRepair",
     [](Session& s) {
       commandLine(s, {"check", "LIST", "--repair"});
     }},
    // New Index: FNAME picked, built as NEWNDX.NTX without the progress count.
    {"NewIndex",
     [](Session& s) {
       openList(s.rt());
       s.feed("{Enter}{Enter}{Esc}{Down}{Enter}yNEWNDX{Enter}n{Esc}");
       tl::bldNdx(s.rt());
     }},
    // Remove Duplicates of the view port: the marked record packed away.
    {"RemoveMarkedRecords",
     [](Session& s) {
       openList(s.rt());
       tl::dumpRecs(s.rt());
     }},
    // Vertical Edit > Hardcopy of the current record to REPORT.TXT, replaced.
    {"ViewPortHardcopyToTextFile",
     [](Session& s) {
       openList(s.rt());
       s.feed("H{Enter}{Down}{Enter}REPORT.TXT{Enter}YQY");
       tl::viewPort(s.rt());
     }},
    // BBS Names Database: a record added (the index rebuilt first).
    {"BbsNamesDatabaseAdd",
     [](Session& s) {
       s.feed("AMy Board{Enter}Q7YYQY");
       tl::bbsNamesDatabase(s.rt());
     }},
    // NAMES.LBL opened, given the Cheshire size and saved; a new label file.
    {"LabelFileSaved",
     [](Session& s) {
       openList(s.rt());
       s.feed("O{Enter}DCQYQ");
       tl::cLabel(s.rt());
     }},
    {"LabelFileCreated",
     [](Session& s) {
       openList(s.rt());
       s.feed("NNEWLBL{Enter}Q");
       tl::cLabel(s.rt());
     }},
    {"SettingsFile",
     [](Session& s) {
       s.rt().vars->declarePublic("C_RATE") = Value::chr("9600");
       s.app.recorder = nullptr;  // written, not counted
       tl::saveSettings(s.rt());
     }},
};

// Runs a command to its end in `dir`; the number of file changes it made.
uint64_t runWhole(const Command& c, const fs::path& dir) {
  Session s(dir, true);
  c.run(s);
  s.areas().closeAll();
  return s.host->faultEnv()->changes();
}

// Runs a command in a child that is killed just before change `k`.
void runKilledAt(const Command& c, const fs::path& dir, uint64_t k) {
  const pid_t pid = fork();
  if (pid == 0) {
    {
      Session s(dir, true);
      s.host->faultEnv()->setChangeHook([k](uint64_t n) {
        if (n == k) raise(SIGKILL);
      });
      try {
        c.run(s);
        s.areas().closeAll();
      } catch (...) {
      }
    }
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
}

// What the program reads in `dir` after a start: every table (records,
// deletion marks, memo texts) and whether its default index agrees. Also
// removes the scratch files, as the start does.
std::map<std::string, std::string> programView(const fs::path& dir) {
  Session s(dir);
  EXPECT_TRUE(s.rt().env->removeScratchFiles("").isOk());
  std::map<std::string, std::string> out;
  auto tables = s.rt().env->glob("*.DBF");
  if (!tables.isOk()) return out;
  for (const xbase::DirEntry& e : *tables) {
    std::string v;
    try {
      s.areas().use(e.name);
      xbase::WorkArea& w = s.areas().current();
      for (w.goTop(); !w.eof(); w.skip(1)) {
        v += w.deleted() ? "*" : " ";
        for (int i = 0; i < w.fieldCount(); ++i) {
          std::string f = w.get(i).str();
          // Memo texts by length and digest, so a failure stays readable.
          if (w.field(i).type == 'M')
            f = std::to_string(f.size()) + ":" + std::to_string(std::hash<std::string>{}(f));
          v += f + "|";
        }
        v += "\n";
      }
      std::string base = tl::tableBaseName(e.name);
      if (s.rt().env->exists(base + ".NTX")) {
        w.setIndex({base + ".NTX"});
        uint32_t n = 0;
        std::string prev;
        bool ordered = true;
        for (w.goTop(); !w.eof(); w.skip(1), ++n) {
          std::string k = w.get(0).str();
          ordered = ordered && prev <= k;
          prev = k;
        }
        v += "index " + std::to_string(n == w.lastrec() && ordered);
      }
      s.areas().closeAll();
    } catch (const xbase::Error& err) {
      v = "ERROR " + err.description;
    }
    out[xbase::upper(e.name)] = v;
  }
  // The text files the commands write (reports, want lists): by length and
  // digest, old or new.
  if (auto texts = s.rt().env->glob("*.TXT"); texts.isOk())
    for (const xbase::DirEntry& e : *texts) {
      const std::string t = readFile(dir / e.name);
      out[xbase::upper(e.name)] =
          std::to_string(t.size()) + ":" + std::to_string(std::hash<std::string>{}(t));
    }
  // Nothing the program calls its own is left over.
  for (const auto& f : fs::directory_iterator(dir))
    EXPECT_FALSE(xbase::isScratchName(f.path().filename().string())) << dir << " " << f.path();
  // Label files by their bytes.
  auto labels = s.rt().env->glob("*.LBL");
  if (labels.isOk())
    for (const xbase::DirEntry& e : *labels) out[xbase::upper(e.name)] = readFile(dir / e.name);
  std::string mem = readFile(dir / tl::kSettingsFile);
  out["COLORS.MEM"] = mem;
  return out;
}

// What python3-dbfread reads in each folder: folder -> table -> digest.
std::map<std::string, std::map<std::string, std::string>> otherReaderView(
    const std::vector<fs::path>& dirs) {
  std::map<std::string, std::map<std::string, std::string>> out;
  const fs::path script =
      fs::temp_directory_path() / ("tl-kill-read-" + std::to_string(getpid()) + ".py");
  std::ofstream(script) << R"(import sys, os, hashlib
from dbfread import DBF
for d in sys.argv[1:]:
    for n in sorted(os.listdir(d)):
        if not n.upper().endswith('.DBF'):
            continue
        try:
            t = DBF(os.path.join(d, n), encoding='cp437', char_decode_errors='replace', ignore_missing_memofile=False)
            rows = [repr(sorted(r.items())) for r in t] + ['deleted'] + [repr(sorted(r.items())) for r in t.deleted]
            v = hashlib.sha1('\n'.join(rows).encode()).hexdigest()
        except Exception as e:
            v = 'ERROR ' + type(e).__name__
        print(d + '\t' + n.upper() + '\t' + v)
)";
  std::string cmd = "/usr/bin/python3 " + script.string();
  for (const fs::path& d : dirs) cmd += " '" + d.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    size_t a = l.find('\t'), b = l.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out[l.substr(0, a)][l.substr(a + 1, b - a - 1)] = l.substr(b + 1);
  }
  pclose(p);
  fs::remove(script);
  return out;
}

bool haveOtherReader() {
  return std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
}

// The instants to stop at: every change of a short command; of a longer
// one, the last 16 (where the scratch files are renamed into place) and 32
// spread over the rest.
std::vector<uint64_t> killPoints(uint64_t changes) {
  std::vector<uint64_t> out;
  if (changes <= 48) {
    for (uint64_t k = 1; k <= changes; ++k) out.push_back(k);
    return out;
  }
  for (uint64_t i = 0; i < 32; ++i) out.push_back(1 + i * (changes - 16) / 32);
  for (uint64_t k = changes - 15; k <= changes; ++k) out.push_back(k);
  return out;
}

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class KillHarness : public ::testing::TestWithParam<Command> {};

TEST_P(KillHarness, AStopAtAnyInstantLeavesTheOldFilesOrTheNew) {
  const Command& c = GetParam();
  const fs::path root = fs::temp_directory_path() /
                        ("tl-kill-" + std::string(c.name) + "-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "old");
  makeFixture(root / "old");
  fs::copy(root / "old", root / "new", fs::copy_options::recursive);
  const uint64_t changes = runWhole(c, root / "new");
  ASSERT_GT(changes, 0u) << "the command changed nothing";
  // The folders as the two ends leave them, seen by the program.
  fs::copy(root / "old", root / "oldView", fs::copy_options::recursive);
  fs::copy(root / "new", root / "newView", fs::copy_options::recursive);
  const auto oldProgram = programView(root / "oldView");
  const auto newProgram = programView(root / "newView");

  std::vector<fs::path> killed;
  for (uint64_t k : killPoints(changes)) {
    const fs::path d = root / ("k" + std::to_string(k));
    fs::copy(root / "old", d, fs::copy_options::recursive);
    runKilledAt(c, d, k);
    killed.push_back(d);
  }
  // The other reader reads the files as the stop left them.
  std::vector<fs::path> all = {root / "old", root / "new"};
  all.insert(all.end(), killed.begin(), killed.end());
  const bool other = haveOtherReader();
  const auto read = other ? otherReaderView(all) : decltype(otherReaderView(all)){};
  const auto& oldRead = read.count((root / "old").string()) ? read.at((root / "old").string())
                                                            : std::map<std::string, std::string>{};
  const auto& newRead = read.count((root / "new").string()) ? read.at((root / "new").string())
                                                            : std::map<std::string, std::string>{};
  for (const fs::path& d : killed) {
    SCOPED_TRACE(d.filename().string() + " of " + std::to_string(changes));
    if (other) {
      const auto it = read.find(d.string());
      const std::map<std::string, std::string> none;
      const auto& got = it == read.end() ? none : it->second;
      std::set<std::string> names;
      for (const auto* m : {&got, &oldRead, &newRead})
        for (const auto& [n, v] : *m) names.insert(n);
      for (const std::string& n : names) {
        auto at = [&](const std::map<std::string, std::string>& m) {
          return m.count(n) ? m.at(n) : "absent";
        };
        EXPECT_TRUE(at(got) == at(oldRead) || at(got) == at(newRead))
            << n << " reads " << at(got) << " (old " << at(oldRead) << ", new " << at(newRead)
            << ")";
      }
    }
    // Then the program starts there and opens every table.
    const auto view = programView(d);
    std::set<std::string> names;
    for (const auto* m : {&view, &oldProgram, &newProgram})
      for (const auto& [n, v] : *m) names.insert(n);
    for (const std::string& n : names) {
      auto at = [&](const std::map<std::string, std::string>& m) {
        return m.count(n) ? m.at(n) : std::string("absent");
      };
      EXPECT_TRUE(at(view) == at(oldProgram) || at(view) == at(newProgram))
          << n << " holds\n"
          << at(view) << "\nold\n"
          << at(oldProgram) << "\nnew\n"
          << at(newProgram);
    }
  }
  if (!other)
    GTEST_SKIP() << "python3-dbfread is not installed: only the program's own reading was checked";
  if (!HasFailure()) fs::remove_all(root);
}

// An append in place (APPEND FROM ... SDF, which holds nothing back) is
// not all or nothing: stopped at any instant, it leaves the table with its
// old records and a run of the new ones, every one whole, in the program,
// in python3-dbfread (which reads up to the end-of-file mark) and in dbview
// (which goes by the header's count, as the program does). Its text is long enough for
// the appended records to be written a 2 MB block at a time before the end.
TEST(AppendInPlace, AStopAtAnyInstantLeavesTheOldRecordsAndWholeNewOnes) {
  const fs::path root = fs::temp_directory_path() / ("tl-kill-sdf-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "old");
  constexpr int kLines = 25000;  // 2.8 MB of records
  {
    Session s(root / "old");
    ASSERT_TRUE(tl::bldDbf(s.areas(), "SDFLIST", std::string_view(tl::kLoadFieldList)));
    xbase::WorkArea& w = s.areas().current();
    for (const char* name : {"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP"}) {
      w.appendBlank();
      w.put("FNAME", Value::chr(name));
    }
    s.areas().closeAll();
    // Every field filled up to its last byte, so a record cut short shows.
    std::ofstream text(root / "old" / "BIG.TXT", std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      const std::string n = std::to_string(100000 + i);
      text << "N" << n << ".ZIP " << n.substr(0, 6) << "7"
           << "19930201"
           << "comment " << std::string(44 - n.size(), '-') << n << "00:10"
           << "AB"
           << "UTILITIES-" << n.substr(1) << "\r\n";
    }
  }
  const Command append{"AppendFromSdf", [](Session& s) {
                         s.areas().use("SDFLIST");
                         s.areas().current().appendFromSdf("BIG.TXT");
                       }};
  fs::copy(root / "old", root / "new", fs::copy_options::recursive);
  const uint64_t changes = runWhole(append, root / "new");
  // The records as the program reads them, every field.
  auto program = [](const fs::path& dir) {
    Session s(dir);
    s.areas().use("SDFLIST");
    xbase::WorkArea& w = s.areas().current();
    std::vector<std::string> out;
    for (w.goTop(); !w.eof(); w.skip(1)) {
      std::string r;
      for (int i = 0; i < 7; ++i) r += w.get(i).str() + "|";
      out.push_back(r);
    }
    s.areas().closeAll();
    return out;
  };
  // As python3-dbfread reads them (nothing when it is not installed).
  const bool other = haveOtherReader();
  const fs::path script = root / "read.py";
  std::ofstream(script)
      << "import sys\nfrom dbfread import DBF\n"
         "for r in DBF(sys.argv[1], encoding='cp437', raw=True):\n"
         "    print('|'.join(v.decode('cp437') for k, v in r.items() if k != 'NOTES'))\n";
  auto dbfread = [&](const fs::path& dir) {
    std::vector<std::string> out;
    if (!other) return out;
    const fs::path o = dir / "dbfread.txt";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " +
                           (dir / "SDFLIST.DBF").string() + " > " + o.string())
                              .c_str()),
              0);
    std::istringstream in(readFile(o));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    fs::remove(o);
    return out;
  };
  // How many records dbfview lists (0 when it is not installed).
  const bool viewer = std::system("command -v dbview >/dev/null 2>&1") == 0;
  auto dbview = [&](const fs::path& dir) {
    if (!viewer) return size_t(0);
    const fs::path o = dir / "dbview.txt";
    EXPECT_EQ(std::system(
                  ("dbview -b -t " + (dir / "SDFLIST.DBF").string() + " > " + o.string() + " 2>&1")
                      .c_str()),
              0);
    const std::string v = readFile(o);
    fs::remove(o);
    return size_t(std::count(v.begin(), v.end(), '\n'));
  };
  const std::vector<std::string> all = program(root / "new");
  ASSERT_EQ(all.size(), size_t(3 + kLines));
  const std::vector<std::string> allRead = dbfread(root / "new");
  if (other) {
    ASSERT_EQ(allRead.size(), all.size());
  }
  if (viewer) {
    ASSERT_EQ(dbview(root / "new"), all.size());
  }
  // Each reader sees the old records and a run of the new ones: a prefix
  // of what the whole append leaves.
  auto expectPrefix = [](const std::vector<std::string>& got, const std::vector<std::string>& whole,
                         const char* reader) {
    EXPECT_GE(got.size(), 3u) << reader;
    ASSERT_LE(got.size(), whole.size()) << reader;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], whole[i]) << reader << ", record " << i + 1;
  };
  for (uint64_t k : killPoints(changes)) {
    SCOPED_TRACE("stopped before change " + std::to_string(k) + " of " + std::to_string(changes));
    const fs::path d = root / "killed";
    fs::remove_all(d);
    fs::copy(root / "old", d, fs::copy_options::recursive);
    runKilledAt(append, d, k);
    expectPrefix(program(d), all, "the program");
    if (other) expectPrefix(dbfread(d), allRead, "python3-dbfread");
    if (viewer) {
      const size_t n = dbview(d);
      EXPECT_GE(n, 3u) << "dbview";
      EXPECT_LE(n, all.size()) << "dbview";
    }
  }
  if (!HasFailure()) fs::remove_all(root);
}

// One fault, one message: a full disk in any writer (the settings file, a
// table rewrite, a copy, an append, an index, a load) is the database error
// "write error" with DOS code 29, naming the user's file.
TEST(FullDisk, GivesTheSameErrorInEveryWriter) {
  struct Case {
    const char* what;
    std::function<void(Session&)> run;
  };
  const Case cases[] = {
      {"settings file", [](Session& s) { xbase::saveMemFile(s.rt(), tl::kSettingsFile, "C_*"); }},
      {"PACK",
       [](Session& s) {
         openList(s.rt());
         s.areas().current().pack();
       }},
      {"ZAP",
       [](Session& s) {
         openList(s.rt());
         s.areas().current().zap();
       }},
      {"COPY TO",
       [](Session& s) {
         openList(s.rt());
         s.areas().current().copyTo("OUT");
       }},
      {"APPEND FROM",
       [](Session& s) {
         openList(s.rt());
         s.areas().current().appendFrom("OTHER");
       }},
      {"INDEX ON",
       [](Session& s) {
         openList(s.rt(), false);
         xbase::WorkArea& w = s.areas().current();
         w.indexOn(
             "FNAME", [&w] { return w.get(0); }, "BYNAME");
       }},
      {"load",
       [](Session& s) {
         s.rt().vars->declarePublic("C_EXT") = Value::chr(" ZIP .ZIP EXE .EXE ");
         s.rt().vars->declarePublic("C_RATE") = Value::chr("2400");
         s.app.txtName = "NEW.TXT";
         s.feed("LOADED{Enter}{Enter}{Enter}");
         tl::loadIn(s.rt());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tltest::TempDir dir;
    makeFixture(dir.path());
    Session s(dir.path(), true);
    s.host->faultEnv()->failWritesAfter(0);
    try {
      c.run(s);
      s.areas().closeAll();
      ADD_FAILURE() << "no error";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.cls, xbase::ErrorClass::Db);
      EXPECT_EQ(e.description, "write error");
      EXPECT_EQ(e.dosCode, 29);
      ASSERT_FALSE(e.operands.empty());
      EXPECT_FALSE(xbase::isScratchName(e.operands[0].str())) << e.operands[0].str();
    }
    s.host->faultEnv()->clear();
    try {
      s.areas().closeAll();
    } catch (const xbase::Error&) {
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, KillHarness, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
