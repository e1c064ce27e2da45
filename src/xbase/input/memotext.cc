/*
 * Keeps a text as hard paragraphs, each with the offsets where its display lines start, and edits
 * it through a cursor. The cursor is stored as a paragraph and a byte offset; its display line and
 * column are worked out from the wrap offsets and the tree of line counts. An edit changes the
 * bytes first, then the offsets, then the tree, since a line lookup in between would use stale
 * counts. There is at least one paragraph, and only the last has no line end.
 */
#include "xbase/input/memotext.h"

#include <algorithm>

namespace xbase {
namespace {
constexpr char kSoftCr = '\x8D';
bool isWordChar(char c) { return c != ' ' && c != '\t'; }
}  // namespace

MemoText::MemoText(std::string_view text, int lineWidth)
    : original_(text), width_(lineWidth < 1 ? 1 : lineWidth) {
  Para cur;
  cur.eol = None;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // This test must come before the one for hard line ends, or the LF would end the paragraph. A
    // 141 without an LF after it stays as a character.
    if (c == kSoftCr && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;  // a wrap point of an earlier edit: wrapping is ours to redo
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        cur.eol = CrLf;
        ++i;
      } else {
        cur.eol = c == '\r' ? Cr : Lf;
      }
      paras_.push_back(std::move(cur));
      cur = Para{};
      cur.eol = None;
      continue;
    }
    cur.text += c;
  }
  // What follows the last line end is a paragraph even when empty: "a" LF gives "a" and "", and an
  // empty text gives one paragraph.
  paras_.push_back(std::move(cur));
  for (auto& p : paras_) wrap(p);
  rebuildTree();
}

// Display lines of a paragraph: a line holds at most `width_` characters and
// breaks after the last blank that fits; a word longer than the width is cut.
// The wrap counts one position past the text (where the cursor stands at the
// paragraph's end), so a line filled exactly is followed by an empty one.
void MemoText::wrap(Para& p) const {
  p.starts.assign(1, 0);
  const int n = static_cast<int>(p.text.size()) + 1;
  for (int s = 0; n - s > width_;) {
    s = breakAfter(p.text, s);
    p.starts.push_back(s);
  }
}

// The loop conditions in wrap() and rewrap() guarantee that the text reaches at least to s +
// width_, so the scan stays in range. The result lies beyond s, so those loops end. With width 8,
// "the quick fox" breaks after the blank at 3, then after the one at 9, giving starts 0, 4, 10.
int MemoText::breakAfter(const std::string& text, int s) const {
  for (int i = s + width_ - 1; i > s; --i)
    if (text[i] == ' ') return i + 1;
  return s + width_;
}

// An edit replaced the bytes from `at` on: `ins` new bytes stand there and
// the text grew by `delta`. Only the lines from the one before the edit are
// wrapped again, up to the first break that falls where an old one did on
// unchanged text; the breaks after it only move by `delta`.
void MemoText::rewrap(int para, int at, int delta, int ins) {
  Para& p = paras_[para];
  const int before = static_cast<int>(p.starts.size());
  std::vector<int> old = std::move(p.starts);
  auto it = std::upper_bound(old.begin(), old.end(), at);
  // The line holding `at` is the one before `it`; wrapping starts one line higher still, because a
  // shortened word may now fit there. For starts 0, 4, 10 and an edit at 5, `it` is index 2 and k
  // is 0.
  int k = std::max(0, static_cast<int>(it - old.begin()) - 2);
  p.starts.assign(old.begin(), old.begin() + k + 1);
  const int n = static_cast<int>(p.text.size()) + 1;
  for (int s = old[k]; n - s > width_;) {
    s = breakAfter(p.text, s);
    p.starts.push_back(s);
    // Breaks before the end of the new bytes are not compared. Past them, a break at s matches an
    // old one at s - delta: after one inserted character, a break at 31 that was at 30 means the
    // old break at 38 becomes 39.
    if (s >= at + ins) {
      auto o = std::lower_bound(old.begin(), old.end(), s - delta);
      if (o != old.end() && *o == s - delta) {
        for (++o; o != old.end(); ++o) p.starts.push_back(*o + delta);
        break;
      }
    }
  }
  const int diff = static_cast<int>(p.starts.size()) - before;
  if (diff) treeAdd(para, diff);
}

// Each node passes its sum on to the next node that covers it, so one pass is enough. Line counts
// 2, 1, 3 give nodes 2, 3, 3. The paragraphs must be wrapped before this runs.
void MemoText::rebuildTree() {
  const int n = static_cast<int>(paras_.size());
  tree_.assign(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    tree_[i] += static_cast<int>(paras_[i - 1].starts.size());
    int j = i + (i & -i);
    if (j <= n) tree_[j] += tree_[i];
  }
}

void MemoText::treeAdd(int para, int delta) {
  for (int i = para + 1; i < static_cast<int>(tree_.size()); i += i & -i) tree_[i] += delta;
}

int MemoText::treePrefix(int para) const {
  int s = 0;
  for (int i = para; i > 0; i -= i & -i) s += tree_[i];
  return s;
}

int MemoText::treeFind(int line, int& sub) const {
  // The largest paragraph index p with prefix(p) <= line.
  const int n = static_cast<int>(paras_.size());
  int pos = 0, rest = line;
  int step = 1;
  while (step * 2 <= n) step *= 2;
  for (; step > 0; step /= 2) {
    if (pos + step <= n && tree_[pos + step] <= rest) {
      pos += step;
      rest -= tree_[pos];
    }
  }
  if (pos >= n) {  // past the end: the last line
    pos = n - 1;
    sub = static_cast<int>(paras_[pos].starts.size()) - 1;
    return pos;
  }
  sub = rest;
  return pos;
}

int MemoText::subLineOf(const Para& p, int off) const {
  auto it = std::upper_bound(p.starts.begin(), p.starts.end(), off);
  return static_cast<int>(it - p.starts.begin()) - 1;
}

int MemoText::lineCount() const { return treePrefix(static_cast<int>(paras_.size())); }

// The result points into the paragraph's text, so it must not be kept across an edit.
std::string_view MemoText::line(int n) const {
  if (n < 0 || n >= lineCount()) return {};
  int sub = 0;
  int p = treeFind(n, sub);
  const Para& para = paras_[p];
  int b = para.starts[sub];
  int e = sub + 1 < static_cast<int>(para.starts.size()) ? para.starts[sub + 1]
                                                         : static_cast<int>(para.text.size());
  return std::string_view(para.text).substr(b, e - b);
}

int MemoText::cursorLine() const { return treePrefix(para_) + subLineOf(paras_[para_], off_); }

int MemoText::cursorCol() const {
  const Para& p = paras_[para_];
  return off_ - p.starts[subLineOf(p, off_)];
}

void MemoText::setCursorByCol(int para, int sub, int col) {
  const Para& p = paras_[para];
  int b = p.starts[sub];
  bool last = sub + 1 >= static_cast<int>(p.starts.size());
  // On a wrapped line the cursor stops on the last character, since the offset behind it is column
  // 0 of the next line: starts 0 and 4 allow column 3 at most. The paragraph's last line also
  // allows the place after its text.
  int maxCol = last ? static_cast<int>(p.text.size()) - b : p.starts[sub + 1] - b - 1;
  para_ = para;
  off_ = b + std::clamp(col, 0, std::max(maxCol, 0));
}

void MemoText::moveTo(int line, int col) {
  line = std::clamp(line, 0, lineCount() - 1);
  int sub = 0;
  int p = treeFind(line, sub);
  setCursorByCol(p, sub, col);
  goal_ = -1;
}

void MemoText::left() {
  goal_ = -1;
  if (off_ > 0) --off_;
  else if (para_ > 0) off_ = static_cast<int>(paras_[--para_].text.size());
}

void MemoText::right() {
  goal_ = -1;
  if (off_ < static_cast<int>(paras_[para_].text.size())) ++off_;
  else if (para_ + 1 < static_cast<int>(paras_.size())) {
    ++para_;
    off_ = 0;
  }
}

void MemoText::up() {
  int line = cursorLine();
  // Taken on the first of several vertical moves, so passing a short line does not lose the
  // column; sideways moves and edits set it back to -1.
  if (goal_ < 0) goal_ = cursorCol();
  if (line == 0) return;
  int sub = 0;
  int p = treeFind(line - 1, sub);
  int keep = goal_;
  setCursorByCol(p, sub, keep);
  goal_ = keep;
}

void MemoText::down() {
  int line = cursorLine();
  if (goal_ < 0) goal_ = cursorCol();
  if (line + 1 >= lineCount()) return;
  int sub = 0;
  int p = treeFind(line + 1, sub);
  int keep = goal_;
  setCursorByCol(p, sub, keep);
  goal_ = keep;
}

void MemoText::pageUp(int rows) {
  if (goal_ < 0) goal_ = cursorCol();
  int keep = goal_;
  int sub = 0;
  int p = treeFind(std::max(0, cursorLine() - std::max(rows, 1)), sub);
  setCursorByCol(p, sub, keep);
  goal_ = keep;
}

void MemoText::pageDown(int rows) {
  if (goal_ < 0) goal_ = cursorCol();
  int keep = goal_;
  int sub = 0;
  int p = treeFind(std::min(lineCount() - 1, cursorLine() + std::max(rows, 1)), sub);
  setCursorByCol(p, sub, keep);
  goal_ = keep;
}

void MemoText::home() {
  goal_ = -1;
  const Para& p = paras_[para_];
  off_ = p.starts[subLineOf(p, off_)];
}

void MemoText::end() {
  goal_ = -1;
  const Para& p = paras_[para_];
  setCursorByCol(para_, subLineOf(p, off_), 1 << 30);
}

void MemoText::wordLeft() {
  goal_ = -1;
  if (off_ == 0) {
    left();
    return;
  }
  const std::string& t = paras_[para_].text;
  while (off_ > 0 && !isWordChar(t[off_ - 1])) --off_;
  while (off_ > 0 && isWordChar(t[off_ - 1])) --off_;
}

void MemoText::wordRight() {
  goal_ = -1;
  const std::string& t = paras_[para_].text;
  const int n = static_cast<int>(t.size());
  if (off_ >= n) {
    right();
    return;
  }
  while (off_ < n && isWordChar(t[off_])) ++off_;
  while (off_ < n && !isWordChar(t[off_])) ++off_;
}

void MemoText::textStart() {
  goal_ = -1;
  para_ = 0;
  off_ = 0;
}

void MemoText::textEnd() {
  goal_ = -1;
  para_ = static_cast<int>(paras_.size()) - 1;
  off_ = static_cast<int>(paras_[para_].text.size());
}

bool MemoText::type(char c, bool insert) {
  // char may be signed, so without the cast characters from 128 up would be refused as negative.
  if (static_cast<unsigned char>(c) < 32 && c != '\t') return false;
  std::string& t = paras_[para_].text;
  const int at = off_;
  int delta = 1;
  if (insert || off_ >= static_cast<int>(t.size())) {
    t.insert(t.begin() + off_, c);
  } else {
    t[off_] = c;
    delta = 0;
  }
  ++off_;
  rewrap(para_, at, delta, 1);
  changed();
  return true;
}

void MemoText::enter(bool insert) {
  if (!insert) {
    int line = cursorLine();
    if (line + 1 < lineCount()) {
      moveTo(line + 1, 0);
      return;
    }
    textEnd();  // on the last line: a new line at the end
  }
  Para next;
  next.text = paras_[para_].text.substr(off_);
  // The second half keeps the old line end, so the last paragraph still has none: "abcd" LF split
  // at 2 gives "ab" CR LF and "cd" LF.
  next.eol = paras_[para_].eol;
  paras_[para_].text.erase(off_);
  paras_[para_].eol = CrLf;
  wrap(paras_[para_]);
  wrap(next);
  paras_.insert(paras_.begin() + para_ + 1, std::move(next));
  rebuildTree();
  ++para_;
  off_ = 0;
  changed();
}

void MemoText::backspace() {
  if (off_ > 0) {
    paras_[para_].text.erase(off_ - 1, 1);
    --off_;
    rewrap(para_, off_, -1, 0);
    changed();
    return;
  }
  if (para_ == 0) return;
  Para& prev = paras_[para_ - 1];
  int join = static_cast<int>(prev.text.size());
  prev.text += paras_[para_].text;
  // The line end between the two is the one deleted; the second paragraph's end remains.
  prev.eol = paras_[para_].eol;
  wrap(prev);
  paras_.erase(paras_.begin() + para_);
  rebuildTree();
  --para_;
  off_ = join;
  changed();
}

void MemoText::del() {
  std::string& t = paras_[para_].text;
  if (off_ < static_cast<int>(t.size())) {
    t.erase(off_, 1);
    rewrap(para_, off_, -1, 0);
    changed();
    return;
  }
  if (para_ + 1 >= static_cast<int>(paras_.size())) return;
  t += paras_[para_ + 1].text;
  paras_[para_].eol = paras_[para_ + 1].eol;
  wrap(paras_[para_]);
  paras_.erase(paras_.begin() + para_ + 1);
  rebuildTree();
  changed();
}

void MemoText::deleteLine() {
  Para& p = paras_[para_];
  if (p.starts.size() == 1) {
    // The last paragraph is only emptied, because the list must not become empty. In the other
    // case para_ names the following paragraph after the erase.
    if (para_ + 1 < static_cast<int>(paras_.size())) {
      paras_.erase(paras_.begin() + para_);
      rebuildTree();
    } else {
      p.text.clear();
      rewrap(para_, 0, 0, 0);
    }
    off_ = 0;
    changed();
    return;
  }
  int sub = subLineOf(p, off_);
  int b = p.starts[sub];
  int e = sub + 1 < static_cast<int>(p.starts.size()) ? p.starts[sub + 1]
                                                      : static_cast<int>(p.text.size());
  // Takes out one display line and pulls the rest up: "the quick fox" at width 8 without its
  // second line is "the fox", which then fits on one line.
  p.text.erase(b, e - b);
  off_ = std::min(b, static_cast<int>(p.text.size()));
  rewrap(para_, b, -(e - b), 0);
  changed();
}

void MemoText::deleteWordRight() {
  std::string& t = paras_[para_].text;
  const int n = static_cast<int>(t.size());
  if (off_ >= n) {
    del();
    return;
  }
  int e = off_;
  while (e < n && isWordChar(t[e])) ++e;
  while (e < n && !isWordChar(t[e])) ++e;
  t.erase(off_, e - off_);
  rewrap(para_, off_, -(e - off_), 0);
  changed();
}

// A paragraph's line end as written. Where the bytes would read back as
// something else - a lone CR before an empty LF-ended paragraph (the two
// would make one CR LF), or character 141 before an LF (a soft line break) -
// CR LF is written instead, so the lines stay as the user saw them.
void MemoText::appendEol(std::string& out, size_t i) const {
  const Para& p = paras_[i];
  const Para* next = i + 1 < paras_.size() ? &paras_[i + 1] : nullptr;
  switch (p.eol) {
    case CrLf: out += "\r\n"; break;
    case Lf:
      if (!p.text.empty() && p.text.back() == kSoftCr) out += "\r\n";
      else out += '\n';
      break;
    case Cr:
      if (next && next->text.empty() && next->eol == Lf) out += "\r\n";
      else out += '\r';
      break;
    case None: break;
  }
}

std::string MemoText::text() const {
  // Nothing resets modified_, so typing a character and deleting it again still counts as a
  // change, and soft breaks dropped on loading then stay out.
  if (!modified_) return original_;
  std::string out;
  for (size_t i = 0; i < paras_.size(); ++i) {
    out += paras_[i].text;
    appendEol(out, i);
  }
  return out;
}

std::string MemoText::textWithSoftBreaks() const {
  std::string out;
  for (size_t i = 0; i < paras_.size(); ++i) {
    const Para& p = paras_[i];
    for (size_t k = 0; k < p.starts.size(); ++k) {
      size_t b = p.starts[k];
      size_t e = k + 1 < p.starts.size() ? p.starts[k + 1] : p.text.size();
      out.append(p.text, b, e - b);
      // The last display line gets the hard line end instead. The constructor skips these pairs,
      // so the result reads back as the same paragraphs.
      if (k + 1 < p.starts.size()) out += "\x8D\n";
    }
    appendEol(out, i);
  }
  return out;
}

}  // namespace xbase
