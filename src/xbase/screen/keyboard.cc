#include "xbase/screen/keyboard.h"

#include <algorithm>

#include "xbase/clock.h"
#include "xbase/screen/backend.h"
#include "xbase/screen/screen.h"

namespace xbase {

Keyboard::Keyboard(Backend& backend, Clock& clock, Screen* screen)
    : backend_(backend), clock_(clock), screen_(screen) {}

int Keyboard::take(double seconds) {
  if (!queue_.empty()) {
    int k = queue_.front();
    queue_.pop_front();
    return k;
  }
  auto k = backend_.readKey(seconds);
  return k ? *k : 0;
}

int Keyboard::wait(double seconds, const WaitPlace& place) {
  const bool limited = seconds >= 0;
  const double deadline = limited ? clock_.monotonic() + seconds : 0;
  for (;;) {
    if (screen_) screen_->flush();
    double left = -1;
    if (limited) left = std::max(0.0, deadline - clock_.monotonic());
    bool hadQueued = !queue_.empty();
    int k = take(left);
    if (k == 0 && !hadQueued) {
      // Either the wait ran out, or a key whose code is 0 (none is made).
      last_ = 0;
      return 0;
    }
    auto it = handlers_.find(k);
    bool running = std::find(running_.begin(), running_.end(), k) != running_.end();
    if (it == handlers_.end() || !it->second || running) {
      last_ = k;
      ++taken_;
      return k;
    }
    // A SET KEY binding: run it, then go on waiting. While it runs, its own
    // key is an ordinary key (no endless recursion).
    last_ = k;
    KeyHandler h = it->second;  // the handler may rebind keys while it runs
    running_.push_back(k);
    struct Pop {
      std::vector<int>& v;
      ~Pop() { v.pop_back(); }
    } pop{running_};
    h(k, place);
    if (limited && clock_.monotonic() >= deadline && queue_.empty()) {
      last_ = 0;
      return 0;
    }
  }
}

int Keyboard::inkey() { return wait(0); }

int Keyboard::inkey(double seconds) { return wait(seconds > 0 ? seconds : -1); }

void Keyboard::setTypeahead(int n) {
  typeahead_ = n < 0 ? 0 : n;
  backend_.setTypeahead(typeahead_);
}

int Keyboard::nextKey() {
  // A long run that looks for Esc between steps shows its progress here.
  if (screen_) screen_->flush();
  if (queue_.empty()) {
    if (auto k = backend_.readKey(0)) queue_.push_back(*k);
  }
  return queue_.empty() ? 0 : queue_.front();
}

void Keyboard::stuff(std::string_view text) {
  queue_.clear();
  for (char c : text) queue_.push_back(static_cast<unsigned char>(c));
}

void Keyboard::push(int code) { queue_.push_back(code); }

void Keyboard::push(const std::vector<int>& codes) {
  for (int c : codes) queue_.push_back(c);
}

void Keyboard::clearTypeahead() {
  queue_.clear();
  backend_.discardPending();
}

KeyHandler Keyboard::setKey(int code, KeyHandler handler) {
  KeyHandler old = keyHandler(code);
  if (handler) handlers_[code] = std::move(handler);
  else handlers_.erase(code);
  return old;
}

KeyHandler Keyboard::keyHandler(int code) const {
  auto it = handlers_.find(code);
  return it == handlers_.end() ? KeyHandler{} : it->second;
}

void Keyboard::tone(double /*frequency*/, double ticks) {
  if (screen_) screen_->flush();
  backend_.bell();
  if (ticks > 0) clock_.sleepFor(ticks / 18.2);
}

}  // namespace xbase
