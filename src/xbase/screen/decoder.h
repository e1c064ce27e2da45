// Decodes the bytes a terminal sends (xterm and VT sequences, UTF-8 text)
// into key codes. Unknown sequences are dropped, never typed.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace xbase {

class KeyDecoder {
 public:
  // How long to wait after an Esc for the rest of a sequence before taking
  // it as the Esc key, in seconds.
  static constexpr double kEscWait = 0.05;

  // Feeds bytes; complete keys become available through next().
  void feed(std::string_view bytes);
  // No more bytes came within kEscWait: a held Esc is the Esc key; any
  // other incomplete sequence is dropped.
  void timeout();
  // True while an incomplete sequence is held (the caller waits kEscWait).
  bool partial() const { return !held_.empty(); }

  bool hasKey() const { return !out_.empty(); }
  int next();

 private:
  void step(unsigned char b);
  void finishSequence();
  void finishUtf8();

  std::string held_;  // an incomplete escape sequence or UTF-8 character
  std::deque<int> out_;
};

}  // namespace xbase
