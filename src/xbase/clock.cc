/*
 * Reads real time from the system, and works virtual time out as a fixed start plus the seconds
 * slept so far.
 */
#include "xbase/clock.h"

#include <chrono>
#include <thread>

namespace xbase {

double RealClock::monotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::tm RealClock::localNow() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

void RealClock::sleepFor(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

VirtualClock::VirtualClock(int year, int month, int day, int hour, int minute, int second) {
  // std::tm counts years from 1900 and months from 0, so September 1994 is stored as 94 and 8.
  start_.tm_year = year - 1900;
  start_.tm_mon = month - 1;
  start_.tm_mday = day;
  start_.tm_hour = hour;
  start_.tm_min = minute;
  start_.tm_sec = second;
  start_.tm_isdst = 0;
}

std::tm VirtualClock::localNow() {
  std::tm t = start_;
  // May leave the seconds out of range: 10:30:00 after 90 seconds holds 90 here, and timegm turns
  // it into 10:31:30. Fractions of a second are dropped.
  t.tm_sec += static_cast<int>(now_);
  timegm(&t);  // normalise the fields without a time zone
  return t;
}

}  // namespace xbase
