// One clock for the whole run time. The terminal uses real time; the headless
// terminal uses virtual time, so a five-second wait costs nothing in a test.
#pragma once

#include <ctime>

namespace xbase {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale (for waits and timeouts).
  virtual double monotonic() = 0;
  // Wall-clock time, local (DATE(), TIME(), file dates written).
  virtual std::tm localNow() = 0;
  // Waits for the given number of seconds (virtual clocks just advance).
  virtual void sleepFor(double seconds) = 0;
};

class RealClock : public Clock {
 public:
  double monotonic() override;
  std::tm localNow() override;
  void sleepFor(double seconds) override;
};

// Virtual time: starts at a fixed local date and time; sleeping advances it.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int year = 1994, int month = 9, int day = 15, int hour = 10,
                        int minute = 30, int second = 0);
  double monotonic() override { return now_; }
  std::tm localNow() override;
  void sleepFor(double seconds) override {
    if (seconds > 0) now_ += seconds;
  }
  void advance(double seconds) { sleepFor(seconds); }

 private:
  std::tm start_{};
  double now_ = 0;
};

}  // namespace xbase
