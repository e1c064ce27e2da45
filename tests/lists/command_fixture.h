// A headless run time with the program's state for calling one command:
// the messages a command shows are recorded instead of waiting for a key,
// and the settings saves counted instead of written.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/status.h"
#include "app/install.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/screen.h"

namespace tltest {

class CommandFixture {
 public:
  explicit CommandFixture(const std::string& keys = {}) {
    host_ = xbase::Host::headless({});
    rt().app = &app;
    tl::installApp(rt());
    app.recorder = &recorder;
    if (!keys.empty()) host_->feed(keys);
  }

  xbase::Runtime& rt() { return host_->rt(); }
  xbase::WorkAreas& areas() { return *rt().areas; }
  void feed(const std::string& keys) { host_->feed(keys); }
  void setVar(const char* name, xbase::Value v) { rt().vars->declarePublic(name) = std::move(v); }

  std::string path(const std::string& name) const { return host_->workDir() + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool has(const std::string& name) { return rt().env->exists(name); }
  // The names in the working directory, upper-cased, sorted.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    auto r = rt().env->list(host_->workDir());
    if (r.isOk())
      for (const auto& e : r.value()) out.push_back(xbase::upper(e.name));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The one-line text of the last message (lines joined by '|').
  std::string lastMessage() const {
    if (messages.empty()) return {};
    std::string s;
    for (const std::string& l : messages.back()) {
      if (l.empty()) continue;
      if (!s.empty()) s += "|";
      s += l;
    }
    return s;
  }
  std::string row(int r) const {
    std::string t = host_->rt().screen->rowText(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  tl::AppState app;
  tl::AppState::Recorder recorder;
  // The messages the command showed, each as its lines, and the number of
  // settings saves.
  std::vector<std::vector<std::string>>& messages = recorder.notices;
  int& settingsSaved = recorder.settingsSaved;

 private:
  std::unique_ptr<xbase::Host> host_;
};

}  // namespace tltest
