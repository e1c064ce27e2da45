// Small pieces the benchmark programs share: timing a step, and the record
// count a run works on.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>

namespace tlbench {

// The seconds f takes.
inline double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The number of records: the first argument that is not an option, else
// TL_BENCH_RECORDS, else `fallback`; at least 1.
inline long records(int argc, char** argv, long fallback) {
  long n = fallback;
  if (const char* e = std::getenv("TL_BENCH_RECORDS")) n = std::atol(e);
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') n = std::atol(argv[i]);
  return n < 1 ? 1 : n;
}

}  // namespace tlbench
