#include "xbase/screen/decoder.h"

#include <vector>

#include "xbase/screen/cp437.h"
#include "xbase/screen/keys.h"

namespace xbase {
namespace {

constexpr std::size_t kMaxSequence = 32;

int utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// xterm modifier parameter: 1 none, 2 Shift, 3 Alt, 5 Ctrl, ...
enum Mod { Plain, Shift, Ctrl, Other };

Mod modifier(int p) {
  switch (p) {
    case 0:
    case 1: return Plain;
    case 2: return Shift;
    case 5: return Ctrl;
    default: return Other;
  }
}

// The key of a CSI sequence ESC [ params final; 0 when it has none.
int csiKey(const std::vector<int>& params, char final) {
  int p1 = params.empty() ? 0 : params[0];
  Mod mod = modifier(params.size() > 1 ? params[1] : 1);
  auto plainOr = [&](int plain, int withCtrl) {
    return mod == Plain || mod == Shift ? plain : mod == Ctrl ? withCtrl : 0;
  };
  switch (final) {
    case 'A': return plainOr(key::Up, 0);
    case 'B': return plainOr(key::Down, 0);
    case 'C': return plainOr(key::Right, key::CtrlRight);
    case 'D': return plainOr(key::Left, key::CtrlLeft);
    case 'H': return plainOr(key::Home, key::CtrlHome);
    case 'F': return plainOr(key::End, key::CtrlEnd);
    case 'Z': return key::ShiftTab;
    case 'P': return mod == Plain ? key::F1 : 0;
    case 'Q': return mod == Plain ? key::F2 : 0;
    case 'R': return mod == Plain ? key::F3 : 0;
    case 'S': return mod == Plain ? key::F4 : 0;
    case 'a': return key::Up;  // rxvt Shift-arrows
    case 'b': return key::Down;
    case 'c': return key::Right;
    case 'd': return key::Left;
    case '~':
    case '^':  // rxvt: Ctrl held
    case '$':  // rxvt: Shift held
    {
      if (final == '^') mod = Ctrl;
      if (final == '$') mod = Shift;
      switch (p1) {
        case 1:
        case 7: return plainOr(key::Home, key::CtrlHome);
        case 4:
        case 8: return plainOr(key::End, key::CtrlEnd);
        case 2: return plainOr(key::Ins, 0);
        case 3: return plainOr(key::Del, 0);
        case 5: return plainOr(key::PgUp, key::CtrlPgUp);
        case 6: return plainOr(key::PgDn, key::CtrlPgDn);
        default: break;
      }
      if (mod != Plain) return 0;
      switch (p1) {
        case 11: return key::F1;
        case 12: return key::F2;
        case 13: return key::F3;
        case 14: return key::F4;
        case 15: return key::F5;
        case 17: return key::F6;
        case 18: return key::F7;
        case 19: return key::F8;
        case 20: return key::F9;
        case 21: return key::F10;
        default: return 0;
      }
    }
    default: return 0;
  }
}

// The key of an SS3 sequence ESC O final; 0 when it has none.
int ss3Key(char final) {
  switch (final) {
    case 'A': return key::Up;
    case 'B': return key::Down;
    case 'C': return key::Right;
    case 'D': return key::Left;
    case 'H': return key::Home;
    case 'F': return key::End;
    case 'P': return key::F1;
    case 'Q': return key::F2;
    case 'R': return key::F3;
    case 'S': return key::F4;
    case 'M': return key::Enter;      // keypad Enter
    case 'c': return key::CtrlRight;  // rxvt
    case 'd': return key::CtrlLeft;
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) step(static_cast<unsigned char>(c));
}

int KeyDecoder::next() {
  if (out_.empty()) return 0;
  int k = out_.front();
  out_.pop_front();
  return k;
}

void KeyDecoder::timeout() {
  if (held_ == "\x1b") {
    out_.push_back(key::Esc);
  } else if (held_ == "\x1bO") {
    out_.push_back(key::alt('O'));  // Alt-Shift-O sends just these two bytes
  }
  held_.clear();
}

void KeyDecoder::finishSequence() {
  // held_ is ESC [ ... final or ESC O final.
  char final = held_.back();
  if (held_[1] == 'O') {
    if (int k = ss3Key(final)) out_.push_back(k);
    return;
  }
  std::string_view body(held_);
  body = body.substr(2, body.size() - 3);
  if (body.size() == 1 && body[0] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (final >= 'A' && final <= 'E')
      out_.push_back(final == 'A' ? key::F1 : key::function(final - 'A' + 1));
    return;
  }
  std::vector<int> params;
  int cur = 0;
  bool have = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      cur = cur * 10 + (c - '0');
      if (cur > 10000) return;
      have = true;
    } else if (c == ';') {
      params.push_back(have ? cur : 0);
      cur = 0;
      have = false;
    } else {
      return;  // private or intermediate bytes: mouse, focus, replies ... dropped
    }
  }
  if (have || !params.empty()) params.push_back(have ? cur : 0);
  if (int k = csiKey(params, final)) out_.push_back(k);
}

void KeyDecoder::step(unsigned char b) {
  if (held_.empty()) {
    if (b == 0x1b) {
      held_ = "\x1b";
    } else if (b == 0x7f) {
      out_.push_back(key::Backspace);
    } else if (b == 0) {
      // Ctrl-Space and the like: no key.
    } else if (b < 0x80) {
      out_.push_back(b);
    } else if (utf8Length(b)) {
      held_ = static_cast<char>(b);
    }
    // Stray continuation bytes and invalid leads are dropped.
    return;
  }
  unsigned char first = static_cast<unsigned char>(held_[0]);
  if (first != 0x1b) {  // inside a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      held_.clear();
      step(b);
      return;
    }
    held_ += static_cast<char>(b);
    if (static_cast<int>(held_.size()) == utf8Length(first)) {
      std::string c = toCp437(held_, '\0');
      if (c.size() == 1 && c[0] != '\0') out_.push_back(static_cast<unsigned char>(c[0]));
      held_.clear();
    }
    return;
  }
  if (held_.size() == 1) {  // ESC then ...
    if (b == '[' || b == 'O') {
      held_ += static_cast<char>(b);
    } else if (b == 0x1b) {
      out_.push_back(key::Esc);  // the first Esc stood alone
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      out_.push_back(key::alt(static_cast<char>(b)));
      held_.clear();
    } else {
      held_.clear();  // Alt with something that has no code: dropped
    }
    return;
  }
  if (held_[1] == 'O') {
    if (b >= 0x40 && b <= 0x7e) {
      held_ += static_cast<char>(b);
      finishSequence();
      held_.clear();
    } else {
      held_.clear();
      step(b);
    }
    return;
  }
  // CSI: ESC [ parameters/intermediates final
  if (held_.size() == 2 && b == '[') {  // Linux console ESC [ [ X
    held_ += '[';
    return;
  }
  bool consoleF = held_.size() == 3 && held_[2] == '[';
  if (consoleF || (b >= 0x40 && b <= 0x7e) || b == '$') {
    held_ += static_cast<char>(b);
    finishSequence();
    held_.clear();
    return;
  }
  if (b >= 0x20 && b <= 0x3f) {
    held_ += static_cast<char>(b);
    if (held_.size() > kMaxSequence) held_ = "\x1b[\x7f";  // too long: swallow to its end
    return;
  }
  // A control byte inside a sequence: the sequence is broken, drop it.
  held_.clear();
  step(b);
}

}  // namespace xbase
