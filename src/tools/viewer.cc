#include "tools/viewer.h"

#include <algorithm>
#include <vector>

#include "tools/locate.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/memvar.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr char kCtrlZ = 0x1A;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The code point of the UTF-8 sequence at s[i] and its length; length 0
// when the bytes there are not valid UTF-8.
std::pair<char32_t, size_t> decodeUtf8(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c > 0xF4) len = 0;
  if (len == 0 || i + len > s.size()) return {0, 0};
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {0, 0};
  return {cp, len};
}

// True when the text is valid UTF-8 with at least one character above 127.
bool isUtf8Text(std::string_view s) {
  bool wide = false;
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeUtf8(s, i);
    if (len == 0) return false;
    wide = wide || len > 1;
    i += len;
  }
  return wide;
}

}  // namespace

std::string viewerText(std::string_view bytes) {
  const bool utf8 = isUtf8Text(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
      ++i;
      continue;
    }
    if (utf8 && c >= 0x80) {
      auto [cp, len] = decodeUtf8(bytes, i);
      const int b = xbase::unicodeToCp437(cp);
      out += b > 0 ? static_cast<char>(b) : '?';
      i += len;
      continue;
    }
    out += c == 0 ? ' ' : static_cast<char>(c);
    ++i;
  }
  return out;
}

std::string TextLines::readAt(uint64_t off, uint64_t n) {
  std::string buf(static_cast<size_t>(n), '\0');
  size_t got = 0;
  if (n == 0 || !file_->read(off, buf.data(), buf.size(), &got).isOk()) got = 0;
  buf.resize(got);
  return buf;
}

uint64_t TextLines::end() {
  auto size = file_->size();
  const uint64_t now = size.isOk() ? size.value() : 0;
  if (now == sizeSeen_) return end_;
  sizeSeen_ = now;
  // Ctrl-Z padding: the run of Ctrl-Z bytes the file ends with, looked for
  // within the last kReach bytes.
  const uint64_t from = now > kReach ? now - kReach : 0;
  const std::string tail = readAt(from, now - from);
  size_t keep = tail.size();
  while (keep > 0 && tail[keep - 1] == kCtrlZ) --keep;
  end_ = from + keep;
  return end_;
}

TextLines::Line TextLines::lineAt(uint64_t pos) {
  const uint64_t e = end();
  Line line;
  line.start = pos;
  if (pos >= e) {
    line.next = e;
    return line;
  }
  // A line of kReach bytes and its line end of up to two bytes.
  const std::string buf = readAt(pos, std::min(kReach + 2, e - pos));
  const size_t limit = std::min<size_t>(buf.size(), kReach + 1);
  size_t q = 0;
  while (q < limit && !isLineEnd(buf[q])) ++q;
  if (q < limit) {
    line.bytes = buf.substr(0, q);
    const bool crlf = buf[q] == '\r' && q + 1 < buf.size() && buf[q + 1] == '\n';
    line.next = pos + q + (crlf ? 2 : 1);
    return line;
  }
  if (buf.size() <= kReach && pos + buf.size() >= e) {
    line.bytes = buf;
    line.next = e;
    return line;
  }
  line.tooLong = true;
  line.next = pos + buf.size();
  return line;
}

std::optional<uint64_t> TextLines::lineBefore(uint64_t pos) {
  pos = std::min(pos, end());
  if (pos == 0) return 0;
  // The bytes before pos: the previous line's end (one or two bytes), up to
  // kReach bytes of its text and the byte before those.
  const uint64_t from = pos > kReach + 3 ? pos - (kReach + 3) : 0;
  const std::string buf = readAt(from, pos - from);
  size_t contentEnd = buf.size();
  if (contentEnd > 0 && buf[contentEnd - 1] == '\n') {
    --contentEnd;
    if (contentEnd > 0 && buf[contentEnd - 1] == '\r') --contentEnd;
  } else if (contentEnd > 0 && buf[contentEnd - 1] == '\r') {
    --contentEnd;
  }
  size_t q = contentEnd;
  while (q > 0 && !isLineEnd(buf[q - 1])) --q;
  if (q > 0 || from == 0) return from + q;
  return std::nullopt;  // more than kReach bytes without a line end
}

namespace {

// One activation of FILEREAD: the window, the kept lines and their offsets.
class FileViewer {
 public:
  FileViewer(Runtime& rt, int top, int left, int bottom, int right, TextLines& text)
      : rt_(rt),
        text_(text),
        top_(top),
        left_(left),
        bottom_(bottom),
        right_(right),
        n_(std::max(bottom - top - 3, 1)),
        w_(std::max(right - left - 1, 1)),
        rows_(static_cast<size_t>(n_)) {}

  void run(const std::string& shownName);

 private:
  struct Row {
    bool valid = false;
    uint64_t off = 0, next = 0;
    std::string text;  // the line as shown, with 10 blanks after it
  };

  bool endOfFile();
  void sayAll(uint64_t pos);     // RF_SAYALL
  void resay();                  // RF_RESAY
  void scrollUp();               // RF_SCRLUP: one line up
  void scrollDown(int howMany);  // RF_SCRLDN
  // FGOBAK, lines times. A line before that is too long to be text stops
  // the steps there; it marks the file as not text only when asked for.
  uint64_t stepBack(uint64_t pos, int lines, bool mustReach);
  void writeRow(int k);
  bool fill(Row& row, uint64_t pos);
  void followShrink();

  Runtime& rt_;
  TextLines& text_;
  int top_, left_, bottom_, right_, n_, w_;
  std::vector<Row> rows_;
  uint64_t topOff_ = 0;     // where the window starts, even when it shows nothing
  int lineOffset_ = 1;      // LINEOFFSET
  bool longLines_ = false;  // LONG_LINES
  int attr_ = 7;
};

bool FileViewer::fill(Row& row, uint64_t pos) {
  row = Row{};
  if (pos >= text_.end()) return false;
  TextLines::Line line = text_.lineAt(pos);
  if (line.tooLong) {
    longLines_ = true;
    return false;
  }
  row.valid = true;
  row.off = pos;
  row.next = line.next;
  row.text = viewerText(line.bytes) + std::string(10, ' ');
  return true;
}

// ENDOF_FILE: the last line of the file is in the window (or nothing is).
bool FileViewer::endOfFile() {
  const uint64_t e = text_.end();
  for (int k = n_ - 1; k >= 0; --k)
    if (rows_[k].valid) return rows_[k].next >= e;
  return topOff_ >= e;
}

void FileViewer::writeRow(int k) {
  const Row& r = rows_[static_cast<size_t>(k)];
  if (!r.valid || static_cast<int>(r.text.size()) < lineOffset_) return;
  std::string_view t(r.text);
  t = t.substr(static_cast<size_t>(lineOffset_ - 1), static_cast<size_t>(w_));
  prnt(rt_, top_ + 1 + k, left_ + 1, t, attr_);
}

void FileViewer::sayAll(uint64_t pos) {
  topOff_ = pos;
  rt_.screen->scroll(top_ + 1, left_ + 1, bottom_ - 3, right_ - 1, 0);
  for (int k = 0; k < n_; ++k) {
    Row& row = rows_[static_cast<size_t>(k)];
    if (longLines_ || !fill(row, pos)) {
      row = Row{};
      continue;
    }
    pos = row.next;
    writeRow(k);
  }
}

void FileViewer::resay() {
  rt_.screen->scroll(top_ + 1, left_ + 1, bottom_ - 3, right_ - 1, 0);
  for (int k = 0; k < n_; ++k) writeRow(k);
}

uint64_t FileViewer::stepBack(uint64_t pos, int lines, bool mustReach) {
  for (int i = 0; i < lines && pos > 0; ++i) {
    auto before = text_.lineBefore(pos);
    if (!before) {
      longLines_ = longLines_ || mustReach;
      break;
    }
    pos = *before;
  }
  return pos;
}

void FileViewer::scrollUp() {
  const uint64_t from = std::min(topOff_, text_.end());
  if (from == 0) return;
  const uint64_t pos = stepBack(from, 1, true);
  if (longLines_ || pos == from) return;
  Row row;
  if (!fill(row, pos)) return;
  rows_.pop_back();
  rows_.insert(rows_.begin(), std::move(row));
  topOff_ = pos;
  rt_.screen->scroll(top_ + 1, left_ + 1, bottom_ - 3, right_ - 1, -1);
  writeRow(0);
}

void FileViewer::scrollDown(int howMany) {
  // A window with empty rows left (the file grew since) is filled again.
  if (!rows_[static_cast<size_t>(n_ - 1)].valid) {
    sayAll(topOff_);
    return;
  }
  for (int i = 0; i < howMany && !endOfFile(); ++i) {
    Row row;
    if (!fill(row, rows_.back().next)) return;
    rows_.erase(rows_.begin());
    rows_.push_back(std::move(row));
    topOff_ = rows_.front().off;
    rt_.screen->scroll(top_ + 1, left_ + 1, bottom_ - 3, right_ - 1, 1);
    writeRow(n_ - 1);
  }
}

// A file cut shorter while shown no longer holds the kept lines: the window
// is filled again from where it started, or with the last lines when the
// file now ends before that.
void FileViewer::followShrink() {
  const uint64_t e = text_.end();
  uint64_t kept = topOff_;
  for (const Row& r : rows_)
    if (r.valid) kept = std::max(kept, r.next);
  if (kept <= e) return;
  sayAll(topOff_ < e ? topOff_ : stepBack(e, n_, false));
}

void FileViewer::run(const std::string& shownName) {
  const ScreenState state = saveState(rt_);
  setCursorOn(rt_, false);
  const std::string box = makeBox(rt_, top_, left_, bottom_, right_, dialog::popColour(rt_), 0);
  say(rt_, bottom_ - 2, left_,
      "\xC3" + std::string(static_cast<size_t>(right_ - left_ - 1), '\xC4') + "\xB4");
  say(rt_, top_, left_ + 2, "[" + shownName + "]");
  say(rt_, bottom_ - 1, left_ + 2, "[\x18\x19\x1A\x1B PGUP PGDN HOME END] [ESC to quit]");
  attr_ = standard(rt_);
  sayAll(0);
  for (;;) {
    if (longLines_) {
      msg(rt_, {Value::chr("---- Unable to read this file ----"),
                Value::chr("---- (It does not appear to   ----"),
                Value::chr("----   be a TEXT file)        ----")});
      break;
    }
    const int k = waitKey(rt_, 0);
    if (k == key::Esc) break;
    followShrink();
    switch (k) {
      case key::Up: scrollUp(); break;
      case key::Down:
        if (!endOfFile()) scrollDown(1);
        break;
      case key::PgUp: sayAll(stepBack(std::min(topOff_, text_.end()), n_, false)); break;
      case key::PgDn:
        if (!endOfFile()) scrollDown(n_);
        break;
      case key::Home: sayAll(0); break;
      case key::End:
        if (!endOfFile()) sayAll(stepBack(text_.end(), n_, false));
        break;
      case key::Right: {
        size_t longest = 0;
        for (const Row& r : rows_) longest = std::max(longest, r.text.size());
        if (static_cast<int>(longest) >= lineOffset_ + w_) {
          lineOffset_ += 5;
          resay();
        }
        break;
      }
      case key::Left:
        if (lineOffset_ > 1) {
          lineOffset_ = std::max(lineOffset_ - 5, 1);
          resay();
        }
        break;
      default: break;
    }
  }
  unBox(rt_, box);
  restoreState(rt_, state);
  setCursorOn(rt_, true);
}

}  // namespace

bool fileRead(Runtime& rt, int top, int left, int bottom, int right,
              std::optional<std::string> nameArg) {
  ensureColourScheme(rt);
  std::string name;
  if (nameArg) {
    name = *nameArg;
  } else {
    xbase::PrivateScope scope(*rt.vars);
    rt.vars->declarePrivate("FILENAME") = Value::chr(std::string(12, ' '));
    oneRead(rt,
            {{"File to list (ENTER or *Wildcards for picklist - ESC to exit)", "filename", ""}});
    if (lastKey(rt) == key::Esc) return false;
    const Value* v = rt.vars->find("FILENAME");
    name = v && v->isChar() ? v->str() : std::string();
    const std::string typed = trimBoth(name);
    if (typed.empty() || typed.find('*') != std::string::npos) {
      name = popEx(rt, typed.empty() ? "*.*" : typed);
      if (name.empty()) return false;
    }
  }
  // The title shows the name as typed (its trailing blanks up to 12
  // characters), in upper case.
  std::string title = xbase::upper(shownFileName(name));
  const std::string path = rt.env->resolve(trimBoth(name));
  auto st = rt.env->stat(path);
  if (trimBoth(name).empty() || !st.isOk() || st.value().isDir) return false;
  // A FIFO or a device would block or never end: only regular files open.
  if (st.value().isSpecial) {
    msg(rt, {Value::chr("Error opening file : " + trimBoth(name))});
    return true;
  }
  auto file = rt.env->open(path, xbase::OpenMode::Read);
  if (!file.isOk()) {
    msg(rt, {Value::chr("Error opening file : " + trimBoth(name))});
    return true;
  }
  TextLines text(file.take());
  FileViewer(rt, top, left, bottom, right, text).run(title);
  return true;
}

bool fileRead(Runtime& rt) { return fileRead(rt, 2, 2, 22, 78); }

void viewFiles(Runtime& rt) { fileRead(rt, 3, 3, 21, 77); }

}  // namespace tl
