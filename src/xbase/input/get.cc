/*
 * Edits one value as text in a buffer laid out by its picture. start() fills the buffer, the key
 * methods change it and move pos_ over the editable positions, and value() turns it back into a
 * Value. Numbers begin with calc_ set, where digits enter at the right of the integer part as on a
 * calculator; a cursor key or the decimal point switches to editing in place. firstKey_ lets the
 * first typed character replace the old content, and changed_ decides whether value() converts the
 * buffer at all.
 */
#include "xbase/input/get.h"

#include <algorithm>
#include <cctype>

#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace xbase {

GetEditor::GetEditor(const Value& v, const Picture& p, const Sets& sets)
    : original_(v), pic_(p), sets_(&sets) {
  start();
}

void GetEditor::start() {
  m_ = beginEdit(original_, pic_, *sets_);
  // Positions beyond the mask get 0, so the mask can be indexed wherever the buffer can.
  if (m_.mask.size() < m_.buffer.size()) m_.mask.resize(m_.buffer.size(), 0);
  changed_ = false;
  firstKey_ = true;
  scrollLeft_ = 0;
  // A number without integer positions is edited in place from the start; elsewhere calc_
  // therefore implies that integerPositions() is not empty.
  calc_ = numeric() && !integerPositions().empty();
  if (calc_) {
    pos_ = integerPositions().back();
  } else {
    pos_ = firstPos();
    if (pos_ < 0) pos_ = 0;
  }
}

int GetEditor::nextPos(int i) const {
  for (int j = i + 1; j < size(); ++j)
    if (editable(j)) return j;
  return -1;
}

int GetEditor::prevPos(int i) const {
  // An index past the end is pulled back to size(), so the search starts at the last position.
  for (int j = std::min(i, size()) - 1; j >= 0; --j)
    if (editable(j)) return j;
  return -1;
}

std::vector<int> GetEditor::integerPositions() const {
  std::vector<int> v;
  int limit = m_.decimalPos >= 0 ? m_.decimalPos : size();
  for (int i = 0; i < limit; ++i)
    if (editable(i)) v.push_back(i);
  return v;
}

bool GetEditor::isPoint(char c) const { return c == '.' || (pic_.fn().british && c == ','); }

void GetEditor::blankAll() {
  for (int i = 0; i < size(); ++i) {
    if (!editable(i)) continue;
    // Decimals become zeros, so typing 5 over "12.34" leaves " 5.00".
    m_.buffer[i] = numeric() && m_.decimalPos >= 0 && i > m_.decimalPos ? '0' : ' ';
  }
}

// Characters move only between editable positions, so literals stay put: with "/" fixed, "12/34"
// shifted from 0 becomes "23/4 ".
void GetEditor::shiftLeftFrom(int i) {
  int cur = i;
  for (int nx = nextPos(cur); nx >= 0; cur = nx, nx = nextPos(nx)) m_.buffer[cur] = m_.buffer[nx];
  if (editable(cur)) m_.buffer[cur] = ' ';
}

GetEditor::Typed GetEditor::typeNumber(char c) {
  auto ints = integerPositions();
  if (isPoint(c)) {
    // Jump to the decimals; what was typed stays.
    int first = m_.decimalPos >= 0 ? nextPos(m_.decimalPos) : -1;
    if (first < 0) return Typed::Refused;
    calc_ = false;
    firstKey_ = false;
    pos_ = first;
    return Typed::Accepted;
  }
  bool digit = c >= '0' && c <= '9';
  if (!digit && c != '-' && c != '+' && c != ' ') return Typed::Refused;
  // The first digit or sign replaces the old number. The point returned earlier, so it keeps the
  // digits already there.
  if (firstKey_) {
    blankAll();
    firstKey_ = false;
  }
  changed_ = true;
  if (c == '+' || c == ' ') return Typed::Accepted;
  if (c == '-') {
    // The sign stands just left of the first digit; typed again it goes away.
    for (int p : ints) {
      if (m_.buffer[p] == '-') {
        m_.buffer[p] = ' ';
        return Typed::Accepted;
      }
    }
    int firstDigit = -1;
    for (size_t k = 0; k < ints.size(); ++k)
      if (m_.buffer[ints[k]] != ' ') {
        firstDigit = static_cast<int>(k);
        break;
      }
    // In "  12" the first digit is at index 2, so the sign goes to 1, giving " -12". An empty
    // number takes it in the last position; a full one has no room and refuses it.
    int at = firstDigit < 0 ? static_cast<int>(ints.size()) - 1 : firstDigit - 1;
    if (at < 0) return Typed::Refused;
    m_.buffer[ints[at]] = '-';
    return Typed::Accepted;
  }
  if (m_.buffer[ints.front()] != ' ') return Typed::Refused;  // integer part full
  // The digits move one place left to free the last one: "  1" and a typed 2 give " 12".
  for (size_t k = 0; k + 1 < ints.size(); ++k) m_.buffer[ints[k]] = m_.buffer[ints[k + 1]];
  m_.buffer[ints.back()] = c;
  pos_ = ints.back();
  // With the integer part full, typing carries on in the decimals; if there are none, the field
  // reports itself filled.
  if (m_.buffer[ints.front()] != ' ') {
    int first = m_.decimalPos >= 0 ? nextPos(m_.decimalPos) : -1;
    if (first < 0) return Typed::Filled;
    calc_ = false;
    pos_ = first;
  }
  return Typed::Accepted;
}

GetEditor::Typed GetEditor::type(char c, bool insert) {
  if (calc_) return typeNumber(c);
  if (numeric() && isPoint(c) && m_.decimalPos >= 0) {
    int first = nextPos(m_.decimalPos);
    if (first >= 0) {
      pos_ = first;
      firstKey_ = false;
      return Typed::Accepted;
    }
  }
  if (!editable(pos_)) return Typed::Refused;
  char stored = pic_.accept(m_.mask[pos_], c, m_.type);
  // Numbers take a minus or a blank even where the mask refuses them.
  if (numeric() && !stored && (c == '-' || c == ' ')) stored = c;
  if (!stored) return Typed::Refused;
  // Comes after the checks above, so a refused key does not wipe the field.
  if (firstKey_ && (pic_.fn().clearOnFirstKey || numeric())) {
    blankAll();
    if (!numeric()) pos_ = firstPos();
  }
  firstKey_ = false;
  if (insert && !numeric()) {
    // Make room: the characters from the cursor on move one position right.
    std::vector<int> after;
    for (int j = pos_; j >= 0; j = nextPos(j)) after.push_back(j);
    // Copied from the end backwards so that no character is overwritten before it has moved; the
    // last one drops out. An X inserted at 1 in "ABCD" gives "AXBC".
    for (size_t k = after.size() - 1; k > 0; --k) m_.buffer[after[k]] = m_.buffer[after[k - 1]];
  }
  m_.buffer[pos_] = stored;
  changed_ = true;
  int nx = nextPos(pos_);
  if (nx < 0) return Typed::Filled;
  pos_ = nx;
  return Typed::Accepted;
}

void GetEditor::left() {
  calc_ = false;
  firstKey_ = false;  // a cursor key first: typing edits in place
  int p = prevPos(pos_);
  if (p >= 0) pos_ = p;
}

void GetEditor::right() {
  calc_ = false;
  firstKey_ = false;  // a cursor key first: typing edits in place
  int n = nextPos(pos_);
  if (n >= 0) pos_ = n;
}

void GetEditor::home() {
  calc_ = false;
  firstKey_ = false;  // a cursor key first: typing edits in place
  int p = firstPos();
  if (p >= 0) pos_ = p;
}

void GetEditor::end() {
  calc_ = false;
  firstKey_ = false;  // a cursor key first: typing edits in place
  int last = -1;
  for (int i = 0; i < size(); ++i)
    if (editable(i) && m_.buffer[i] != ' ') last = i;
  // The cursor goes just behind the last nonblank character, to the first position of a blank
  // field, or to the last position of a full one.
  int p = last < 0 ? firstPos() : nextPos(last);
  if (p < 0) p = lastPos();
  if (p >= 0) pos_ = p;
}

void GetEditor::backspace() {
  // Otherwise the next typed digit would still wipe the whole number.
  firstKey_ = false;
  if (calc_) {
    // Typed from the right: the last digit goes, the others move right.
    auto ints = integerPositions();
    for (size_t k = ints.size() - 1; k > 0; --k) m_.buffer[ints[k]] = m_.buffer[ints[k - 1]];
    m_.buffer[ints.front()] = ' ';
    changed_ = true;
    return;
  }
  int p = prevPos(pos_);
  if (p < 0) return;
  pos_ = p;
  // Numbers are blanked without shifting, so the remaining digits keep their place value.
  if (numeric()) m_.buffer[pos_] = ' ';
  else shiftLeftFrom(pos_);
  changed_ = true;
}

void GetEditor::del() {
  firstKey_ = false;
  if (!editable(pos_)) return;
  if (numeric()) m_.buffer[pos_] = ' ';
  else shiftLeftFrom(pos_);
  changed_ = true;
}

void GetEditor::clearToEnd() {
  firstKey_ = false;
  // In calculator entry the cursor stands at the end of the integer part, so the whole field is
  // cleared instead.
  int from = calc_ ? firstPos() : pos_;
  for (int i = from; i >= 0; i = nextPos(i)) m_.buffer[i] = ' ';
  changed_ = true;
}

void GetEditor::deleteWord() {
  firstKey_ = false;
  if (!editable(pos_) || numeric()) {
    del();
    return;
  }
  // The word and the blanks after it are counted before anything moves, since shifting brings new
  // blanks in at the end. "AB CD" counts 3 and becomes "CD   ".
  int n = 0;
  int i = pos_;
  while (i >= 0 && m_.buffer[i] != ' ') {
    ++n;
    i = nextPos(i);
  }
  while (i >= 0 && m_.buffer[i] == ' ') {
    ++n;
    i = nextPos(i);
  }
  for (int k = 0; k < n; ++k) shiftLeftFrom(pos_);
  changed_ = true;
}

void GetEditor::undo() { start(); }

bool GetEditor::badDate() const {
  if (m_.type != Type::Date) return false;
  bool any = false;
  for (int i = 0; i < size(); ++i)
    if (editable(i) && m_.buffer[i] != ' ') any = true;
  // A blank date is allowed; only text that yields day 0 counts as bad.
  if (!any) return false;
  return endEdit(m_, pic_, original_, *sets_).day() == 0;
}

Value GetEditor::value() const {
  // An untouched field returns the original itself, so nothing the picture cannot show is lost by
  // converting.
  if (!changed_) return original_;
  return endEdit(m_, pic_, original_, *sets_);
}

int GetEditor::displayWidth() const {
  int s = pic_.fn().scroll;
  return s > 0 && s < size() ? s : size();
}

std::string GetEditor::visible(int* cursorCol) const {
  int w = displayWidth();
  // The scroll offset is remembered between calls and moves only as far as the cursor requires:
  // width 10, offset 0 and pos_ 12 give offset 3 and cursor column 9.
  int left = scrollLeft_;
  if (pos_ < left) left = pos_;
  if (pos_ >= left + w) left = pos_ - w + 1;
  left = std::clamp(left, 0, std::max(0, size() - w));
  scrollLeft_ = left;
  if (cursorCol) *cursorCol = pos_ - left;
  return m_.buffer.substr(left, w);
}

GetBinding GetBinding::memvar(MemVars& vars, std::string name) {
  GetBinding b;
  // The name is copied and looked up on each call, so the variable may come and go meanwhile; a
  // missing one reads as an empty Value. vars is held by reference and must outlive the binding.
  b.get = [&vars, name] {
    const Value* v = vars.find(name);
    return v ? *v : Value();
  };
  b.set = [&vars, name](const Value& v) { vars.assign(name, v); };
  return b;
}

GetBinding GetBinding::ref(Value& v) {
  GetBinding b;
  // Bound by reference: v must live as long as the binding.
  b.get = [&v] { return v; };
  b.set = [&v](const Value& nv) { v = nv; };
  return b;
}

}  // namespace xbase
