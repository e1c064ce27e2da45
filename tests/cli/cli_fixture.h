// A run time as the command line has it, over a fresh temporary directory,
// and runs of subcommands in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "cli/cli.h"
#include "shell/shell.h"
#include "support/session.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/runtime/host.h"

namespace tltest {

struct CliRun {
  int status = -1;
  std::string out, err;
};

class CliFixture : public ::testing::Test {
 protected:
  // The run time as the command line sets it up: the session's state, then
  // the command line's own set-up over the shell's installer.
  void SetUp() override {
    session_ = std::make_unique<Session>(options());
    tl::cli::setUp(session_->rt(), tl::installShell);
  }
  // The session's options (a fixture over the fault env overrides them).
  virtual SessionOptions options() const { return {}; }
  xbase::Runtime& rt() { return session_->rt(); }
  std::filesystem::path dir() const { return session_->dir(); }

  CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun r;
    r.status = tl::cli::run(rt(), args, tl::cli::Streams{out, err, false});
    r.out = out.str();
    r.err = err.str();
    rt().areas->closeAll();
    return r;
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream f(dir() / name, std::ios::binary);
    f << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir() / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::string source(const std::string& rel) {
    std::ifstream in(std::string(TL_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The names of the directory's files, sorted.
  std::vector<std::string> files() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
      v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  // Every record of a table: its fields as text (trimmed), memo included.
  std::vector<std::vector<std::string>> table(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    xbase::WorkAreas& areas = *rt().areas;
    areas.select(2);
    areas.use(file);
    xbase::WorkArea& wa = areas.current();
    for (wa.goTop(); !wa.eof(); wa.skip()) {
      std::vector<std::string> row;
      for (int i = 0; i < wa.fieldCount(); ++i) {
        const xbase::Value v = wa.get(i);
        std::string s = v.isText() ? v.str() : v.isDate() ? std::to_string(v.day()) : "";
        while (!s.empty() && s.back() == ' ') s.pop_back();
        row.push_back(s);
      }
      if (wa.deleted()) row.push_back("*");
      rows.push_back(row);
    }
    areas.closeCurrent();
    areas.select(1);
    return rows;
  }

  std::unique_ptr<Session> session_;
};

}  // namespace tltest
