// The terminal backend on a pseudo-terminal: what it sends, how it ends.
#include "xbase/screen/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "xbase/clock.h"
#include "xbase/error.h"
#include "xbase/screen/keyboard.h"

namespace {

struct PtyRun {
  std::string output;  // everything the program wrote to the terminal
  int status = -1;     // exit status
};

// The terminal of a run: its size, whether it honours the request to
// resize itself to 80 x 25, and what on the screen tells that the keys may go.
struct PtyTerminal {
  int rows = 25, cols = 80;
  bool honoursResize = false;
  std::string inputAfter = "\x1b[?1049h";  // the alternate screen is on: raw mode is set
};

// Runs `program` under runInTerminal in a child on a fresh pseudo-terminal,
// writing `input` to it once the child has set the terminal up.
PtyRun runOnPty(const std::function<void(xbase::TerminalRun&)>& program, const std::string& input,
                const PtyTerminal& term = {}) {
  PtyRun res;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return res;
  std::string slaveName = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(99);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(term.rows);
    ws.ws_col = static_cast<unsigned short>(term.cols);
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    // A colour terminal, whatever the environment of the test run.
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    unsetenv("TOLLERY_BLINK");
    _exit(xbase::runInTerminal(program));
  }
  bool sent = false, resized = false;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    int n = poll(&p, 1, 5000);
    if (n <= 0) break;
    char buf[4096];
    ssize_t r = read(master, buf, sizeof buf);
    if (r <= 0) break;
    res.output.append(buf, static_cast<std::size_t>(r));
    // A terminal that honours the resize request grows, and the program
    // hears of it (SIGWINCH) as from any terminal window.
    if (term.honoursResize && !resized && res.output.find("\x1b[8;25;80t") != std::string::npos) {
      resized = true;
      struct winsize ws {};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ioctl(master, TIOCSWINSZ, &ws);
    }
    if (!sent && res.output.find(term.inputAfter) != std::string::npos) {
      sent = true;
      if (!input.empty()) {
        ssize_t w = write(master, input.data(), input.size());
        (void)w;
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return res;
}

}  // namespace

TEST(Terminal, ErrorEndLeavesTheMessageOnTheNormalScreen) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.screen.say(3, 4, "drawn");
        int k = run.keys.wait();
        throw xbase::ProgramEnd{"Error: key " + std::to_string(k), 3};
      },
      "\x1b[A");
  EXPECT_EQ(r.status, 3);
  auto leave = r.output.find("\x1b[?1049l");
  auto msg = r.output.find("Error: key 5");  // Up decoded from the terminal's bytes
  ASSERT_NE(leave, std::string::npos) << r.output;
  ASSERT_NE(msg, std::string::npos) << r.output;
  EXPECT_LT(leave, msg);
  EXPECT_NE(r.output.find("drawn"), std::string::npos);  // shown when it waited
}

TEST(Terminal, RendersOnlyChangedCellsWhenItWaits) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.screen.setColor("W+/B");
        run.screen.say(0, 0, "AAAA");
        run.keys.wait();
        run.screen.say(0, 0, "AAAB");  // one cell changed
        run.screen.say(0, 0, "AAAC");  // changes between waits are not sent
        run.keys.wait();
      },
      "xy");
  EXPECT_EQ(r.status, 0);
  auto second = r.output.find("AAAA");
  ASSERT_NE(second, std::string::npos);
  std::string rest = r.output.substr(second + 4);
  EXPECT_EQ(rest.find("AAA"), std::string::npos);
  EXPECT_EQ(rest.find('B'), std::string::npos);
  EXPECT_NE(rest.find("\x1b[1;4H\x1b[0;97;44mC"), std::string::npos) << rest;
  EXPECT_NE(r.output.find("\x1b[0;97;44m"), std::string::npos);  // bright white on blue
}

TEST(Terminal, CtrlCIsAKeyAndOtherExceptionsEndCleanly) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        int k = run.keys.wait();
        if (k == 3) throw std::runtime_error("got Ctrl-C as a key");
      },
      "\x03");
  EXPECT_EQ(r.status, 1);
  auto leave = r.output.find("\x1b[?1049l");
  auto msg = r.output.find("tollery: got Ctrl-C as a key");
  ASSERT_NE(msg, std::string::npos) << r.output;
  EXPECT_LT(leave, msg);
}

TEST(Terminal, KeysTypedIntoAFullTypeaheadBufferAreLost) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.keys.setTypeahead(2);
        run.clock.sleepFor(0.3);  // busy: the five keys are typed meanwhile
        std::string got;
        for (int k; (k = run.keys.inkey(0.2)) != 0;) got += static_cast<char>(k);
        run.keys.stuff("123");  // stuffing is not limited
        for (int k; (k = run.keys.inkey()) != 0;) got += static_cast<char>(k);
        throw xbase::ProgramEnd{"got " + got, 0};
      },
      "abcde");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("got ab123"), std::string::npos) << r.output;
}

// An ending signal from outside while the program waits for a key: the
// program unwinds (its destructors run: open tables are written and closed),
// the terminal is given back, and the process still ends of that signal.
TEST(Terminal, EndingSignalUnwindsTheProgramAndRestoresTheTerminal) {
  const std::string marker =
      (std::filesystem::temp_directory_path() / ("tl-term-signal-" + std::to_string(getpid())))
          .string();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    std::filesystem::remove(marker);
    PtyRun r = runOnPty(
        [&](xbase::TerminalRun& run) {
          struct PutAway {
            std::string path;
            ~PutAway() { std::ofstream(path) << "closed"; }
          } work{marker};
          run.screen.say(0, 0, "waiting");
          kill(getpid(), sig);
          run.keys.wait();
          std::ofstream(marker + ".after") << "went on";
        },
        "");
    EXPECT_EQ(r.status, 128 + sig) << sig;
    EXPECT_TRUE(std::filesystem::exists(marker)) << "no unwinding for signal " << sig;
    EXPECT_FALSE(std::filesystem::exists(marker + ".after")) << sig;
    EXPECT_NE(r.output.find("\x1b[?1049l"), std::string::npos) << sig;
  }
  std::filesystem::remove(marker);
}

// Long work that shows its progress (a flush of the screen) ends there,
// unwinding like a wait does.
TEST(Terminal, EndingSignalEndsLongWorkAtItsNextProgressShown) {
  const std::string marker =
      (std::filesystem::temp_directory_path() / ("tl-term-busy-" + std::to_string(getpid())))
          .string();
  std::filesystem::remove(marker);
  PtyRun r = runOnPty(
      [&](xbase::TerminalRun& run) {
        struct PutAway {
          std::string path;
          ~PutAway() { std::ofstream(path) << "closed"; }
        } work{marker};
        kill(getpid(), SIGHUP);
        for (int step = 0;; ++step) {
          run.screen.say(24, 0, "step " + std::to_string(step));
          run.screen.flush();
        }
      },
      "");
  EXPECT_EQ(r.status, 128 + SIGHUP);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_NE(r.output.find("\x1b[?1049l"), std::string::npos);
  std::filesystem::remove(marker);
}

// Work that never reaches a key wait is ended after a short grace time,
// with the terminal given back all the same.
TEST(Terminal, EndingSignalDuringLongWorkEndsItAfterTheGraceTime) {
  auto start = std::chrono::steady_clock::now();
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.screen.say(0, 0, "busy");
        run.screen.flush();
        kill(getpid(), SIGTERM);
        for (;;) run.clock.sleepFor(0.05);  // busy: never waits, never shows progress
      },
      "");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_NE(r.output.find("\x1b[?1049l"), std::string::npos);
  EXPECT_LT(took, 4.5);
}

// A terminal smaller than 80 x 25 (most open at 80 x 24) is first asked to
// resize itself; one that does not gets the notice, which says how to leave.
// Keys typed at the notice do not reach the program, and Esc leaves with the
// terminal given back and a message on the normal screen.
TEST(Terminal, TooSmallAsksToResizeThenEscLeavesFromTheNotice) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.screen.say(0, 0, "program screen");
        int k = run.keys.wait();
        throw std::runtime_error("the program got key " + std::to_string(k));
      },
      "x\x1b", PtyTerminal{24, 80, false, "press Esc to leave."});
  EXPECT_EQ(r.status, 1);
  const auto ask = r.output.find("\x1b[8;25;80t");
  const auto notice = r.output.find("Terminal too small.");
  ASSERT_NE(ask, std::string::npos) << r.output;
  ASSERT_NE(notice, std::string::npos) << r.output;
  EXPECT_LT(ask, notice);
  for (const char* text : {"Tollery needs 80 x 25;", "this one is 80 x 24.", "Please enlarge it,",
                           "or press Esc to leave."})
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  const auto leave = r.output.find("\x1b[?1049l");
  const auto msg = r.output.find("tollery: the terminal is 80 x 24; Tollery needs 80 x 25");
  ASSERT_NE(leave, std::string::npos) << r.output;
  ASSERT_NE(msg, std::string::npos) << r.output;
  EXPECT_LT(leave, msg);
  EXPECT_EQ(r.output.find("the program got key"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("program screen"), std::string::npos) << "drawn under the notice";
}

// A terminal that honours the request grows at once: no notice, the program
// goes on as on any 80 x 25 terminal.
TEST(Terminal, TooSmallTerminalThatResizesItselfGoesOn) {
  PtyRun r = runOnPty(
      [](xbase::TerminalRun& run) {
        run.screen.say(0, 0, "program screen");
        if (run.keys.wait() != 'q') throw std::runtime_error("a key went astray");
      },
      "q", PtyTerminal{24, 80, true, "program screen"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_EQ(r.output.find("Terminal too small."), std::string::npos) << r.output;
}

namespace {

TEST(TerminalStyle, ColourUnlessNoColorOrADumbTerminal) {
  struct Case {
    const char* noColor;
    const char* term;
    const char* blink;
    bool colour, bright;
  } cases[] = {
      {nullptr, "xterm-256color", nullptr, true, false},
      {"", "xterm", nullptr, true, false},  // NO_COLOR empty counts as unset
      {"1", "xterm", nullptr, false, false},
      {nullptr, "dumb", nullptr, false, false},
      {nullptr, nullptr, nullptr, false, false},
      {nullptr, "xterm", "bright", true, true},
      {nullptr, "xterm", "blink", true, false},
  };
  for (const Case& c : cases) {
    xbase::TerminalStyle s = xbase::terminalStyle(c.noColor, c.term, c.blink);
    EXPECT_EQ(s.colour, c.colour) << (c.noColor ? c.noColor : "-") << " "
                                  << (c.term ? c.term : "-");
    EXPECT_EQ(s.blinkAsBright, c.bright) << (c.blink ? c.blink : "-");
  }
}

TEST(TerminalStyle, AttributeEscapes) {
  const xbase::TerminalStyle colour{true, false}, bright{true, true}, mono{false, false};
  struct Case {
    std::uint8_t attr;
    const xbase::TerminalStyle& style;
    const char* sgr;
  } cases[] = {
      {0x1F, colour, "\x1b[0;97;44m"},    // W+/B
      {0x70, colour, "\x1b[0;30;47m"},    // N/W
      {0x9E, colour, "\x1b[0;93;44;5m"},  // GR*+/B: the blink bit blinks
      {0x9E, bright, "\x1b[0;93;104m"},   // ... or is a bright background
      {0x07, mono, "\x1b[0m"},            // W/N
      {0x0F, mono, "\x1b[0;1m"},          // W+/N bold
      {0x70, mono, "\x1b[0;7m"},          // N/W reverse
      {0x1F, mono, "\x1b[0;1m"},          // W+/B: no colour, the text bright
      {0x30, mono, "\x1b[0;7m"},          // N/BG reverse
      {0x01, mono, "\x1b[0;4m"},          // blue on black: underline
      {0x9E, mono, "\x1b[0;1;5m"},        // blink stays blink
  };
  for (const Case& c : cases)
    EXPECT_EQ(xbase::sgrFor(c.attr, c.style), c.sgr) << std::hex << int(c.attr);
}

}  // namespace
