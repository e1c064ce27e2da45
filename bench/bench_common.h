// Small pieces the benchmark programs share: timing a step, timing a peer
// program in a process of its own, and the record count a run works on.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tlbench {

// The seconds f takes.
inline double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A timed step: its seconds (-1 when it failed) and its peak resident set.
struct Sample {
  double seconds = -1;
  long peakKb = 0;
};

// Starts argv in `dir` with stdin from `input` (nothing when empty) and
// stdout to `output` (relative to `dir`); the child's pid.
inline pid_t startChild(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                        const std::string& input, const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Whether a child's wait status is a clean exit; a failure is told on stderr.
inline bool childSucceeded(int status, const std::string& what) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "failed: %s (status %d)\n", what.c_str(), WEXITSTATUS(status));
  return false;
}

// Runs argv as startChild does: the wall time and the child's largest
// resident set; a failure is told on stderr.
inline Sample runChild(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                       const std::string& input = "", const std::string& output = "/dev/null") {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = startChild(dir, argv, input, output);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  const auto t1 = std::chrono::steady_clock::now();
  if (!childSucceeded(status, argv[0])) return {};
  return {std::chrono::duration<double>(t1 - t0).count(), ru.ru_maxrss};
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

// How much of this process's mappings of the file named `name` (the last
// part of its path) the system maps with large pages: the kB mapped that
// way (FilePmdMapped in /proc/self/smaps) and the kB of those mappings.
struct LargePages {
  long pmdKb = 0, sizeKb = 0;
};
inline LargePages largePagesOf(const std::string& name) {
  LargePages out;
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool ours = false;
  const std::string tail = "/" + name;
  while (std::getline(in, line)) {
    // A mapping's first line: "start-end perms offset dev inode   path".
    const size_t dash = line.find('-'), blank = line.find(' ');
    if (dash != std::string::npos && blank != std::string::npos && dash < blank &&
        line.find(':') > blank) {
      ours = line.size() >= tail.size() &&
             line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
      continue;
    }
    if (!ours) continue;
    if (line.rfind("Size:", 0) == 0) out.sizeKb += std::atol(line.c_str() + 5);
    else if (line.rfind("FilePmdMapped:", 0) == 0) out.pmdKb += std::atol(line.c_str() + 14);
  }
  return out;
}

// A field of /proc/self/smaps_rollup in kB ("AnonHugePages:"): the whole
// process's mappings summed.
inline long rollupKb(const std::string& field) {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

}  // namespace tlbench
