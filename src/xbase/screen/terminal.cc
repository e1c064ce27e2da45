#include "xbase/screen/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "xbase/clock.h"
#include "xbase/error.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/size_notice.h"

namespace xbase {
namespace {

// What the signal handlers need, kept in plain globals: a handler may only
// call async-signal-safe functions (write, tcsetattr).
struct termios g_saved;
volatile sig_atomic_t g_active = 0;     // the terminal is in our mode
volatile sig_atomic_t g_winch = 0;      // the window size changed
volatile sig_atomic_t g_resumed = 0;    // continued after a stop
volatile sig_atomic_t g_endSignal = 0;  // SIGTERM, SIGHUP or SIGINT came from outside
int g_wakeFd[2] = {-1, -1};             // self-pipe: wakes the input wait

constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";

TerminalBackend* g_instance = nullptr;

void writeRaw(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe restore.
void restoreNow() {
  if (!g_active) return;
  g_active = 0;
  writeRaw(kLeave, sizeof kLeave - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

void wake() {
  if (g_wakeFd[1] >= 0) {
    char c = 1;
    ssize_t r = ::write(g_wakeFd[1], &c, 1);
    (void)r;
  }
}

// Ending signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and crashes: restore the
// terminal, then die of the same signal as the default action would.
void onFatal(int sig) {
  int saved = errno;
  restoreNow();
  signal(sig, SIG_DFL);
  errno = saved;
  raise(sig);
}

// How long a program busy with work (not waiting for a key) gets after an
// ending signal before it is ended the hard way, in seconds.
constexpr unsigned kEndGrace = 2;

// SIGTERM, SIGHUP, SIGINT: the program ends at its next key wait (or poll of
// the keyboard) by unwinding, so open tables are written and closed and
// scratch files removed. A second signal, or work that does not reach a
// wait within the grace time, ends it at once.
void onEnd(int sig) {
  int saved = errno;
  if (g_endSignal) {
    errno = saved;
    onFatal(sig);
    return;
  }
  g_endSignal = sig;
  wake();
  alarm(kEndGrace);
  errno = saved;
}

void onEndTimeout(int) {
  int sig = g_endSignal ? static_cast<int>(g_endSignal) : SIGTERM;
  restoreNow();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void onWinch(int) {
  int saved = errno;
  g_winch = 1;
  wake();
  errno = saved;
}

// Stopped from outside: give the terminal back while stopped.
void onStop(int sig) {
  int saved = errno;
  bool was = g_active;
  restoreNow();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Continued: the input loop takes the terminal over again.
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  g_resumed = was ? 1 : g_resumed;
  wake();
  errno = saved;
}

// Continued after a stop from outside (SIGSTOP cannot be caught): set the
// terminal up again and repaint.
void onCont(int) {
  int saved = errno;
  g_resumed = 1;
  wake();
  errno = saved;
}

void install(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // CGA order to ANSI order

// Grey level of a CGA colour (0-7), for the attributes without colour.
int greyOf(int c) { return (c & 2 ? 59 : 0) + (c & 4 ? 30 : 0) + (c & 1 ? 11 : 0); }

}  // namespace

TerminalStyle terminalStyle(const char* noColor, const char* term, const char* blink) {
  TerminalStyle s;
  s.colour = !(noColor && *noColor) && term && *term && std::strcmp(term, "dumb") != 0;
  s.blinkAsBright = blink && std::strcmp(blink, "bright") == 0;
  return s;
}

std::string sgrFor(std::uint8_t attr, const TerminalStyle& style) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  const bool blink = (attr & 0x80) != 0;
  std::string out = "\x1b[0";
  if (style.colour) {
    out += ';' + std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
    const bool brightBg = blink && style.blinkAsBright;
    out += ';' + std::to_string((brightBg ? 100 : 40) + kAnsi[bg]);
    if (blink && !style.blinkAsBright) out += ";5";
  } else {
    // Without colour: a bright foreground is bold, a background lighter than
    // the text is reverse, blue on black (the monochrome adapter's
    // underline) is underlined.
    if (fg & 8) out += ";1";
    if ((fg & 7) == 1 && bg == 0) out += ";4";
    if (blink) out += ";5";
    if (greyOf(bg) > greyOf(fg & 7)) out += ";7";
  }
  out += 'm';
  return out;
}

namespace {

void appendSgr(std::string& out, std::uint8_t attr, const TerminalStyle& style) {
  out += sgrFor(attr, style);
}

void appendMove(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(col + 1);
  out += 'H';
}

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool enterRawMode() {
  struct termios raw = g_saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  writeRaw(kEnter, sizeof kEnter - 1);
  g_active = 1;
  return true;
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string* error) {
  if (g_instance) {
    if (error) *error = "tollery: the terminal is already in use";
    return nullptr;
  }
  std::unique_ptr<TerminalBackend> t(new TerminalBackend());
  if (!t->setUp(error)) return nullptr;
  g_instance = t.get();
  return t;
}

bool TerminalBackend::setUp(std::string* error) {
  style_ =
      terminalStyle(std::getenv("NO_COLOR"), std::getenv("TERM"), std::getenv("TOLLERY_BLINK"));
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (error) *error = "tollery: needs a terminal (standard input and output must be a tty)";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    if (error)
      *error = std::string("tollery: cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  if (g_wakeFd[0] < 0) {
    if (pipe(g_wakeFd) != 0) {
      if (error)
        *error = std::string("tollery: cannot set up the input wait: ") + std::strerror(errno);
      return false;
    }
    for (int fd : g_wakeFd) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  g_endSignal = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) install(sig, onEnd);
  install(SIGALRM, onEndTimeout);
  install(SIGQUIT, onFatal);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, onFatal, SA_RESETHAND);
  install(SIGWINCH, onWinch, SA_RESTART);
  install(SIGCONT, onCont, SA_RESTART);
  install(SIGTSTP, onStop);
  install(SIGTTIN, onStop);
  install(SIGTTOU, onStop);
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate([] {
    restoreNow();
    std::abort();
  });
  if (!enterRawMode()) {
    if (error)
      *error = std::string("tollery: cannot set the terminal to raw mode: ") + std::strerror(errno);
    return false;
  }
  active_ = true;
  checkSize();
  return true;
}

TerminalBackend::~TerminalBackend() {
  restore();
  if (g_instance == this) g_instance = nullptr;
}

void TerminalBackend::restore() {
  if (!active_) return;
  active_ = false;
  restoreNow();
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                  SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGALRM})
    signal(sig, SIG_DFL);
}

void TerminalBackend::writeAll(const std::string& s) { writeRaw(s.data(), s.size()); }

namespace {

// The size of the terminal on standard output; 80 x 25 when it cannot be told.
void windowSize(int* rows, int* cols) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
  } else {
    *rows = Screen::Rows;
    *cols = Screen::Cols;
  }
}

bool fits(int rows, int cols) { return fitsScreen(cols, rows); }

// The xterm window operation "resize the text area to 25 rows of 80 columns".
constexpr char kAskResize[] = "\x1b[8;25;80t";
// How long a terminal that honours the request gets to change its size.
constexpr double kResizeWait = 0.3;

}  // namespace

void TerminalBackend::checkSize() {
  windowSize(&termRows_, &termCols_);
  if (!fits(termRows_, termCols_) && !askedResize_) {
    // Most terminals open at 80 x 24: ask the terminal to make itself
    // 80 x 25 once, and give it a moment before the notice goes up. A
    // terminal that ignores the request leaves the size as it was.
    askedResize_ = true;
    writeAll(kAskResize);
    const double until = now() + kResizeWait;
    while (!fits(termRows_, termCols_) && now() < until) {
      struct pollfd fd = {g_wakeFd[0], POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) {  // woken (by SIGWINCH, say): the flags stay set
        char buf[64];
        while (::read(g_wakeFd[0], buf, sizeof buf) > 0) {
        }
      }
      windowSize(&termRows_, &termCols_);
    }
  }
  bool small = !fits(termRows_, termCols_);
  // Whatever the change, the next render starts from a cleared terminal.
  frontValid_ = false;
  tooSmall_ = small;
  if (small) showTooSmall();
}

void TerminalBackend::showTooSmall() {
  std::string s = "\x1b[0m\x1b[2J\x1b[?25l";
  int row = 0;
  for (const auto& l : tooSmallNotice(termCols_, termRows_)) {
    appendMove(s, row++, 0);
    s += l;
  }
  writeAll(s);
}

void TerminalBackend::handleEvents() {
  if (g_resumed) {
    g_resumed = 0;
    if (active_) enterRawMode();  // whoever had the terminal meanwhile may have changed it
    checkSize();
    if (!tooSmall_ && last_) render(*last_);
  }
  if (g_winch) {
    g_winch = 0;
    checkSize();  // a full repaint follows, or the notice when too small
    if (!tooSmall_ && last_) render(*last_);
  }
}

void TerminalBackend::endProgram() {
  if (g_endSignal && !endThrown_) {
    endThrown_ = true;
    throw ProgramEnd{std::string(), 128 + static_cast<int>(g_endSignal)};
  }
}

void TerminalBackend::present(const Screen& screen) {
  endProgram();  // long work shows its progress here, and so ends too
  last_ = &screen;
  handleEvents();
  if (tooSmall_) return;
  render(screen);
}

void TerminalBackend::render(const Screen& screen) {
  std::string out;
  if (!frontValid_) {
    out += "\x1b[0m\x1b[2J";
    cursorRow_ = -1;
    shape_ = -1;
  }
  int curRow = -1, curCol = -1;
  int curAttr = -1;
  const auto& cells = screen.cells();
  for (int r = 0; r < Screen::Rows; ++r) {
    for (int c = 0; c < Screen::Cols; ++c) {
      const Cell& x = cells[r * Screen::Cols + c];
      Cell& f = front_[r * Screen::Cols + c];
      if (frontValid_ && f == x) continue;
      if (out.empty() || out.back() == 'J') out += "\x1b[?25l";  // no cursor while drawing
      if (r != curRow || c != curCol) appendMove(out, r, c);
      if (x.attr != curAttr) {
        appendSgr(out, x.attr, style_);
        curAttr = x.attr;
      }
      appendUtf8(out, cp437ToUnicode(x.ch));
      f = x;
      curRow = r;
      curCol = c + 1;
    }
  }
  frontValid_ = true;
  const bool drew = !out.empty();
  const int row = screen.row();
  const int col = std::min(screen.col(), Screen::Cols - 1);
  const bool show = screen.cursorOn();
  const int shape = !show                                    ? shape_
                    : screen.cursor() == CursorShape::Normal ? 4
                                                             : 2;  // underline / block
  if (!drew && row == cursorRow_ && col == cursorCol_ && show == cursorShown_ && shape == shape_)
    return;  // nothing changed: nothing is sent
  if (drew || row != cursorRow_ || col != cursorCol_) appendMove(out, row, col);
  cursorRow_ = row;
  cursorCol_ = col;
  if (show) {
    if (shape != shape_) {
      out += "\x1b[" + std::to_string(shape) + " q";
      shape_ = shape;
    }
    if (drew || !cursorShown_) out += "\x1b[?25h";
  } else if (cursorShown_ && !drew) {
    out += "\x1b[?25l";
  }
  cursorShown_ = show;
  writeAll(out);
}

void TerminalBackend::pump(double seconds) {
  int ms = seconds < 0 ? -1 : static_cast<int>(seconds * 1000 + 0.999);
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakeFd[0], POLLIN, 0}};
  int n = ::poll(fds, 2, ms);
  if (n < 0) return;  // EINTR: the caller looks at the signal flags
  if (fds[1].revents & POLLIN) {
    char buf[64];
    while (::read(g_wakeFd[0], buf, sizeof buf) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[256];
    ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
    if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal went away: end the program; main restores what is left.
      throw ProgramEnd{"tollery: the terminal was closed", 1};
    }
    if (r > 0) decoder_.feed(std::string_view(buf, static_cast<std::size_t>(r)));
  } else if (n == 0 && decoder_.partial()) {
    decoder_.timeout();
  }
  while (decoder_.hasKey()) {
    int k = decoder_.next();
    if (keys_.size() < typeahead_) keys_.push_back(k);  // a full buffer loses the key
  }
}

std::optional<int> TerminalBackend::readKey(double seconds) {
  const double deadline = seconds < 0 ? 0 : now() + seconds;
  for (;;) {
    if (g_endSignal) {
      endProgram();
      return key::Esc;  // a wait while the program winds down: let it go on
    }
    handleEvents();
    if (tooSmall_) {
      // Keys typed at the notice do not reach the program; Esc leaves it,
      // unwinding as an ending signal does (tables written and closed).
      const bool leave = std::find(keys_.begin(), keys_.end(), key::Esc) != keys_.end();
      keys_.clear();
      if (leave) throw ProgramEnd{tooSmallEndMessage(termCols_, termRows_), 1};
    }
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    double wait = -1;
    if (seconds >= 0) {
      wait = deadline - now();
      if (wait <= 0 && !decoder_.partial()) {
        pump(0);
        if (!tooSmall_ && !keys_.empty()) continue;
        return std::nullopt;
      }
    }
    // Part of a sequence is in: wait a moment for the rest, then decide.
    if (decoder_.partial()) wait = KeyDecoder::kEscWait;
    pump(wait);
  }
}

void TerminalBackend::discardPending() {
  keys_.clear();
  for (;;) {
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) break;
    char buf[256];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
  }
  decoder_ = KeyDecoder();
}

void TerminalBackend::bell() { writeAll("\a"); }

int runInTerminal(const std::function<void(TerminalRun&)>& program) {
  std::string error;
  auto term = TerminalBackend::open(&error);
  if (!term) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::string message;
  int status = 0;
  {
    RealClock clock;
    Screen screen(term.get());
    Keyboard keys(*term, clock, &screen);
    TerminalRun run{screen, keys, clock};
    try {
      program(run);
    } catch (const ProgramEnd& e) {
      message = e.message;
      status = e.status;
    } catch (const std::exception& e) {
      message = std::string("tollery: ") + e.what();
      status = 1;
    } catch (...) {
      message = "tollery: ended by an unexpected error";
      status = 1;
    }
    if (g_endSignal) alarm(0);  // the program has put its work away in time
    term->restore();
  }
  term.reset();
  if (const int sig = g_endSignal) {
    // Ended from outside: the work is put away; now end of that signal, as
    // the caller (a shell, a session manager) expects.
    signal(sig, SIG_DFL);
    raise(sig);
    return 128 + sig;
  }
  if (!message.empty()) {
    std::fprintf(stdout, "%s\n", message.c_str());
    std::fflush(stdout);
  }
  return status;
}

}  // namespace xbase
