#include "xbase/screen/headless.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "xbase/error.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/size_notice.h"

namespace xbase {
namespace {

// After the script has run out, this many reads that find no key (the
// program polling in a loop) end the run as a script that ran out would.
constexpr int kIdleReadLimit = 20000;

// The name begins with `word` (lower case), whole, without regard to case.
bool startsWithWord(std::string_view name, std::string_view word) {
  if (name.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != word[i]) return false;
  return name.size() == word.size() || name[word.size()] == ' ';
}

bool startsWithPause(std::string_view name) { return startsWithWord(name, "pause"); }

// Markers in the script that are not keys.
constexpr int kNothing = -1000000;  // a trailing pause
constexpr int kResize = -1000001;   // {Size COLSxROWS}

}  // namespace

void HeadlessBackend::feed(std::string_view script) {
  exhausted_ = false;
  double delay = 0;
  std::string segment;
  auto flushSegment = [&] {
    for (int k : key::parse(segment)) {
      script_.push_back(Step{k, delay});
      delay = 0;
    }
    segment.clear();
  };
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '{' && i + 1 < script.size() && script[i + 1] == '{') {
      segment += "{{";
      i += 2;
      continue;
    }
    if (script[i] == '{') {
      std::size_t close = script.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
      std::string_view name = script.substr(i + 1, close - i - 1);
      if (startsWithWord(name, "size")) {
        flushSegment();
        const std::string arg(name.substr(4));
        int cols = 0, rows = 0;
        char x = 0, extra = 0;
        if (std::sscanf(arg.c_str(), " %d %c %d %c", &cols, &x, &rows, &extra) != 3 ||
            (x != 'x' && x != 'X') || cols < 1 || rows < 1 || cols > 1000 || rows > 1000)
          throw std::invalid_argument("bad {Size COLSxROWS} in key script: {" + std::string(name) +
                                      "}");
        script_.push_back(Step{kResize, delay, cols, rows});
        delay = 0;
      } else if (startsWithPause(name)) {
        flushSegment();
        std::string num(name.substr(5));
        try {
          std::size_t pos = 0;
          double d = std::stod(num, &pos);
          if (d < 0) throw std::invalid_argument("negative");
          delay += d;
        } catch (const std::exception&) {
          throw std::invalid_argument("bad {Pause n} in key script: {" + std::string(name) + "}");
        }
      } else {
        segment += script.substr(i, close - i + 1);
      }
      i = close + 1;
      continue;
    }
    segment += script[i++];
  }
  flushSegment();
  if (delay > 0) script_.push_back(Step{kNothing, delay});  // a trailing pause: nothing comes
}

std::string HeadlessBackend::remainingText() const {
  std::string s;
  for (const auto& st : script_) {
    if (st.delay > 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "{Pause %g}", st.delay);
      s += buf;
    }
    if (st.key == kResize) {
      s += "{Size " + std::to_string(st.cols) + "x" + std::to_string(st.rows) + "}";
    } else if (st.key != kNothing) {
      s += key::name(st.key);
    }
  }
  return s;
}

std::string HeadlessBackend::shownText() const {
  std::string out;
  for (int r = 0; r < Screen::Rows; ++r) {
    for (int c = 0; c < Screen::Cols; ++c)
      appendUtf8(out, cp437ToUnicode(shown_[r * Screen::Cols + c].ch));
    out += '\n';
  }
  return out;
}

void HeadlessBackend::setTerminalSize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  if (!fitsScreen(cols_, rows_)) {
    showNotice();
  } else if (last_) {
    shown_ = last_->cells();  // the whole screen is drawn again
  }
}

void HeadlessBackend::showNotice() {
  shown_.fill(Cell{});
  int row = 0;
  for (const std::string& text : tooSmallNotice(cols_, rows_)) {
    for (std::size_t c = 0; c < text.size() && c < static_cast<std::size_t>(Screen::Cols); ++c)
      shown_[row * Screen::Cols + c] = Cell{static_cast<std::uint8_t>(text[c]), 0x07};
    ++row;
  }
}

void HeadlessBackend::present(const Screen& screen) {
  last_ = &screen;
  if (!fitsScreen(cols_, rows_)) {
    showNotice();  // the program's screen is not shown meanwhile
    ++presents_;
    return;
  }
  int changed = 0;
  const auto& cells = screen.cells();
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (presents_ == 0 || !(cells[i] == shown_[i])) ++changed;
  shown_ = cells;
  lastChanged_ = changed;
  ++presents_;
}

std::optional<int> HeadlessBackend::readKey(double seconds) {
  // A trailing pause with no key behind it is time passing, then nothing.
  while (!script_.empty()) {
    if (!due_) due_ = clock_.monotonic() + script_.front().delay;
    double now = clock_.monotonic();
    bool dueNow = now >= *due_;
    if (!dueNow) {
      if (seconds >= 0 && now + seconds < *due_) {
        clock_.advance(seconds);
        return std::nullopt;
      }
      clock_.advance(*due_ - now);
    }
    const Step step = script_.front();
    script_.pop_front();
    due_.reset();
    if (step.key == kNothing) continue;
    if (step.key == kResize) {
      setTerminalSize(step.cols, step.rows);
      continue;
    }
    idleReads_ = 0;
    if (!fitsScreen(cols_, rows_)) {
      // Keys typed at the notice do not reach the program; Esc leaves it.
      if (step.key == key::Esc) throw ProgramEnd{tooSmallEndMessage(cols_, rows_), 1};
      continue;
    }
    return step.key;
  }
  if (exhausted_) {
    // The program caught the first ScriptExhausted and waits again: end the
    // run here rather than loop for ever.
    std::fprintf(
        stderr, "headless: the key script ran out and the program went on waiting; the screen:\n%s",
        shownText().c_str());
    std::abort();
  }
  if (seconds < 0) {
    exhausted_ = true;
    throw ScriptExhausted(
        "the key script ran out while the program waits for a key without a time limit;"
        " the screen:\n" +
        shownText());
  }
  if (++idleReads_ > kIdleReadLimit) {
    exhausted_ = true;
    throw ScriptExhausted(
        "the key script ran out and the program keeps polling for keys; the screen:\n" +
        shownText());
  }
  clock_.advance(seconds);
  return std::nullopt;
}

}  // namespace xbase
