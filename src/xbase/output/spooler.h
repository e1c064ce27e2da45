// Printer ports: the parallel ports LPT1-LPT3 are served by the system print
// spooler. A port is ready when the spooler has a destination for it; a job is
// handed over in one piece when the program's printer output is closed.
#pragma once

#include <string>
#include <vector>

namespace xbase {

class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;
  // True when port n (0 = LPT1, 1 = LPT2, 2 = LPT3) can take a job now.
  virtual bool ready(int port) = 0;
  // Hands one finished job to port n. On failure returns false and sets *why.
  virtual bool submit(int port, const std::string& data, std::string* why) = 0;
};

// The system spooler: `lpstat` lists the destinations (the default one first,
// then the others that accept requests, in the order listed); port n prints on
// the n-th of them through `lp`. Both run as child processes with their
// arguments as a vector, never through a shell, and with their output kept off
// the terminal.
class LpSpooler : public PrintSpooler {
 public:
  // The program names may be paths (tests put stand-ins in a directory of their own).
  explicit LpSpooler(std::string lp = "lp", std::string lpstat = "lpstat");

  bool ready(int port) override;
  bool submit(int port, const std::string& data, std::string* why) override;

  // The destinations in port order; empty when there is no spooler.
  std::vector<std::string> destinations();

 private:
  std::string lp_, lpstat_;
};

// Runs a program (looked up on PATH unless it holds a '/') with the given
// arguments, stdin from `stdinPath` (or /dev/null when empty), stdout captured
// into *out (when not null), stderr discarded. Returns the exit status, or -1
// when the program could not be started.
int runProgram(const std::vector<std::string>& argv, const std::string& stdinPath,
               std::string* out);

}  // namespace xbase
