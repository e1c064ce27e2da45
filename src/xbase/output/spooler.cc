/*
 * Talks to the system print spooler through child processes that live only as long as one question
 * or one job. destinations() runs the lpstat program twice and merges the answers into a list
 * whose index is the port number. ready() and submit() each build that list anew, so a port can
 * mean another printer from one call to the next. submit() writes the job to a temporary file and
 * gives it to lp as standard input. Both programs go through runProgram(), which blocks until the
 * child has ended.
 */
#include "xbase/output/spooler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

extern char** environ;

namespace xbase {

int runProgram(const std::vector<std::string>& argv, const std::string& stdinPath,
               std::string* out) {
  if (argv.empty()) return -1;
  int pipefd[2] = {-1, -1};
  if (out && pipe(pipefd) != 0) return -1;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                   O_RDONLY, 0);
  if (out) {
    // The child carries out these actions in the order they are added: the write end becomes its
    // standard output first, then the two original pipe descriptors are closed.
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addclose(&fa, pipefd[1]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  // The terminal is in raw mode while the program runs: nothing a child
  // prints may reach it.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The spooler's messages are read in their untranslated form.
  std::vector<std::string> envText;
  // Old settings are dropped, not just followed by a new one: with two entries of the same name it
  // is not settled which one the child would see.
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("LC_ALL=") || v.starts_with("LC_MESSAGES=") || v.starts_with("LANG=") ||
        v.starts_with("LANGUAGE="))
      continue;
    envText.emplace_back(v);
  }
  envText.emplace_back("LC_ALL=C");
  std::vector<char*> envp;
  // Pointers are taken only once envText is complete, since adding to it could move the strings
  // and leave the pointers dangling.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must give up its own write end: while it stays open, the read loop below would
  // never see the end of the output.
  if (out) close(pipefd[1]);
  if (rc != 0) {
    if (out) close(pipefd[0]);
    return -1;
  }
  // The pipe is emptied before waiting. A child with more output than the pipe holds would
  // otherwise block on its write, and waitpid would never return. Text is appended, so the caller
  // clears *out between runs.
  if (out) {
    char buf[4096];
    for (;;) {
      ssize_t n = read(pipefd[0], buf, sizeof buf);
      if (n > 0) {
        out->append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    close(pipefd[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and counts as -1 too.
  if (!WIFEXITED(status)) return -1;
  // posix_spawnp reports a program that is not there as exit status 127.
  return WEXITSTATUS(status);
}

LpSpooler::LpSpooler(std::string lp, std::string lpstat)
    : lp_(std::move(lp)), lpstat_(std::move(lpstat)) {}

std::vector<std::string> LpSpooler::destinations() {
  std::vector<std::string> dests;
  std::string text;
  // "system default destination: NAME"
  if (runProgram({lpstat_, "-d"}, "", &text) == 0) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos || line.find("default destination") == std::string::npos)
        continue;
      // "system default destination: office" leaves " office" here, which is trimmed to "office".
      // If only blanks follow the colon, nothing is added.
      std::string name = line.substr(colon + 1);
      auto b = name.find_first_not_of(" \t");
      auto e = name.find_last_not_of(" \t\r");
      if (b != std::string::npos) dests.push_back(name.substr(b, e - b + 1));
    }
  }
  // "NAME accepting requests since ..."
  text.clear();
  if (runProgram({lpstat_, "-a"}, "", &text) == 0) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string name, state, what;
      words >> name >> state >> what;
      // A queue reported as "NAME not accepting requests" has "not" as its second word and is
      // passed over.
      if (name.empty() || state != "accepting" || what != "requests") continue;
      // The default may be listed again here; it keeps its first place. With default b and the
      // list a, b, c the result is b, a, c, so LPT2 prints on a.
      bool known = false;
      for (const auto& d : dests) known = known || d == name;
      if (!known) dests.push_back(name);
    }
  }
  return dests;
}

bool LpSpooler::ready(int port) {
  if (port < 0) return false;
  return static_cast<size_t>(port) < destinations().size();
}

bool LpSpooler::submit(int port, const std::string& data, std::string* why) {
  // The list is fetched once, so the range check and the name given to lp come from the same
  // answer.
  auto dests = destinations();
  if (port < 0 || static_cast<size_t>(port) >= dests.size()) {
    if (why) *why = "no print destination for LPT" + std::to_string(port + 1);
    return false;
  }
  // The job goes to lp as its standard input from a private temporary file,
  // so a spooler that stops reading early cannot stall or kill the program.
  std::string path = (std::filesystem::temp_directory_path() / "tollery-print-XXXXXX").string();
  // mkstemp writes the final name over the X characters, so it needs a writable copy that ends in
  // a null.
  std::vector<char> tmpl(path.begin(), path.end());
  tmpl.push_back('\0');
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    if (why) *why = "cannot create the print job file";
    return false;
  }
  size_t done = 0;
  bool ok = true;
  // A write may take only part of the data; the next one goes on from done. An empty job skips the
  // loop and leaves an empty file.
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  std::string jobFile(tmpl.data());
  int rc = ok ? runProgram({lp_, "-s", "-d", dests[port]}, jobFile, nullptr) : -1;
  // lp has ended by now, so its input file can go whether the job was written, accepted or
  // refused.
  std::remove(jobFile.c_str());
  if (!ok) {
    if (why) *why = "cannot write the print job file";
    return false;
  }
  if (rc != 0) {
    if (why)
      *why = rc < 0 || rc == 127 ? "the print spooler cannot be started"
                                 : "the print spooler refused the job";
    return false;
  }
  return true;
}

}  // namespace xbase
