// A load ended from outside (SIGTERM, SIGHUP, SIGINT) on a real terminal:
// the program unwinds at the load's next progress step, and neither the
// scratch table nor a half-written list database is left behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "app/install.h"
#include "import/codes.h"
#include "import/loadin.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/terminal.h"

namespace {

namespace fs = std::filesystem;

// The load builds its tables under scratch names: the staging table first,
// then, beside it, the new list database. The size of the `nth` (1 or 2)
// scratch table there is, 0 while there are fewer.
uintmax_t scratchTableSize(const fs::path& dir, int nth) {
  std::vector<uintmax_t> sizes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("~TL", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".TMP")
      sizes.push_back(e.file_size(ec));
  }
  if (int(sizes.size()) < nth) return 0;
  // The staging table is the larger while the second pass begins.
  std::sort(sizes.rbegin(), sizes.rend());
  return sizes[size_t(nth - 1)];
}

// The program's load in a child on a fresh pseudo-terminal, in `dir`. The
// parent types the pick and the name, waits until the `watched`-th scratch
// table has grown past `bytes`, then sends `sig`. Returns the child's exit
// status (128 + signal when it ended of one), or -1 when it never grew.
int loadAndSignal(const fs::path& dir, int watched, uintmax_t bytes, int sig) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -2;
  const std::string slaveName = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0 || chdir(dir.c_str()) != 0) _exit(99);
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    _exit(xbase::runInTerminal([](xbase::TerminalRun& run) {
      auto host = xbase::Host::forTerminal(run.screen, run.keys, run.clock);
      xbase::Runtime& rt = host->rt();
      tl::AppState app;
      rt.app = &app;
      tl::installApp(rt);
      tl::registerImportFunctions(*rt.functions);
      rt.vars->declarePublic("C_EXT") = xbase::Value::chr(" ZIP .ZIP ");
      rt.vars->declarePublic("C_RATE") = xbase::Value::chr("9600");
      // Empty auxiliary tables: the picks of the load show no box.
      rt.areas->select(tl::kAuxArea);
      tl::bldDbf(*rt.areas, tl::kBbsTable, std::string_view(tl::kBbsFieldList));
      rt.areas->closeCurrent();
      tl::bldDbf(*rt.areas, tl::kCategoryTable, std::string_view(tl::kCategoryFieldList));
      rt.areas->closeAll();
      if (tl::getTxtf(rt)) tl::loadIn(rt);
    }));
  }
  bool typed = false, sent = false;
  std::string output;
  for (int idle = 0; idle < 300;) {
    struct pollfd p = {master, POLLIN, 0};
    const int n = poll(&p, 1, 100);
    if (n < 0) break;
    if (n == 0) {
      ++idle;
    } else {
      char buf[4096];
      const ssize_t r = read(master, buf, sizeof buf);
      if (r <= 0) break;
      output.append(buf, static_cast<size_t>(r));
    }
    if (!typed && output.find("\x1b[?1049h") != std::string::npos) {
      typed = true;
      const std::string keys = "\rBIG\r";
      if (write(master, keys.data(), keys.size()) < 0) break;
    }
    if (!sent && scratchTableSize(dir, watched) > bytes) {
      sent = true;
      kill(pid, sig);
    }
  }
  if (!sent) kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  if (!sent) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(LoadSignal, EndingSignalDuringEitherPassLeavesNoScratchOrHalfTable) {
  const fs::path dir = fs::temp_directory_path() / ("tl-load-signal-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "BIG.TXT", std::ios::binary);
    char line[96];
    for (int i = 0; i < 1500000; ++i) {
      std::snprintf(line, sizeof line, "F%07d.ZIP  %6d 01-01-92 Description of file %d\r\n", i,
                    i % 999999, i);
      out << line;
    }
  }
  struct Case {
    int watched;  // the scratch table whose growth shows the pass is under way
    int sig;
  };
  // The staging table grows in the first pass, the list database in the second.
  const Case cases[] = {{1, SIGTERM}, {2, SIGHUP}, {2, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.watched) + " " + std::to_string(c.sig));
    const int status = loadAndSignal(dir, c.watched, 4u << 20, c.sig);
    if (status == -1) {
      ADD_FAILURE() << c.watched << " never grew";
      continue;
    }
    EXPECT_EQ(status, 128 + c.sig);
    EXPECT_FALSE(fs::exists(dir / "TEMP.DBF"));
    EXPECT_FALSE(fs::exists(dir / "BIG.dbf"));
    EXPECT_FALSE(fs::exists(dir / "BIG.dbt"));
    EXPECT_TRUE(fs::exists(dir / "BIG.TXT"));
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string().rfind("~TL", 0), 0u) << e.path();
  }
  fs::remove_all(dir);
}

}  // namespace
