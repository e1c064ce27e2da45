// A headless run time with the program's state for calling one command
// (the session over tl::installApp): the messages a command shows are
// recorded instead of waiting for a key, and the settings saves counted
// instead of written.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/install.h"
#include "app/notices.h"
#include "app/status.h"
#include "support/session.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/screen.h"

namespace tltest {

class CommandFixture : public Session {
 public:
  explicit CommandFixture(const std::string& keys = {}) : Session(options(keys)) {}

  void setVar(const char* name, xbase::Value v) { rt().vars->declarePublic(name) = std::move(v); }

  bool has(const std::string& name) { return rt().env->exists(name); }
  // The names in the working directory, upper-cased, sorted.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    auto r = rt().env->list(dir());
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
  std::string row(int r) const { return line(r); }

  // The messages the command showed, each as its lines, and the number of
  // settings saves.
  std::vector<std::vector<std::string>>& messages = recorder.notices;
  int& settingsSaved = recorder.settingsSaved;

 private:
  static SessionOptions options(const std::string& keys) {
    SessionOptions o;
    o.script = keys;
    o.install = tl::installApp;
    o.recordNotices = true;
    return o;
  }
};

}  // namespace tltest
