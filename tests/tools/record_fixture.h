// A command fixture for the record tools: a list table opened in area 1,
// and a key ({F9}) that keeps a picture of the screen while a tool waits,
// so a test can read a message box that is gone when the tool returns.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace tltest {

// One record of a list table; empty texts stay blank.
struct ListRec {
  std::string fname;
  std::string comments = {};
  std::string dt = {};
  std::string date = {};  // YYYYMMDD or empty
  bool deleted = false;
  std::string notes = {};
};

class ToolFixture : public CommandFixture {
 public:
  explicit ToolFixture(const std::string& keys = {}) : CommandFixture(keys) {
    // The tools' functions for expression texts, as the shell registers them.
    tl::registerLocateFunctions(*rt().functions);
    tl::registerExprBuilder(*rt().functions);
    tl::registerQueryFunctions(*rt().functions);
    rt().keys->setKey(xbase::key::F9, [this](int, const xbase::WaitPlace&) {
      shots.push_back(rt().screen->text());
    });
  }

  // LIST.DBF with these records, open in area 1 (natural order).
  void makeList(const std::vector<ListRec>& recs, const std::string& name = "LIST") {
    areas().select(1);
    areas().closeCurrent();
    ASSERT_TRUE(tl::bldDbf(areas(), name, std::string_view(tl::kMakeFieldList)));
    xbase::WorkArea& wa = areas().current();
    for (const ListRec& r : recs) {
      wa.appendBlank();
      wa.put("FNAME", xbase::Value::chr(r.fname));
      wa.put("COMMENTS", xbase::Value::chr(r.comments));
      wa.put("DT", xbase::Value::chr(r.dt));
      if (!r.date.empty()) {
        int y = std::stoi(r.date.substr(0, 4)), m = std::stoi(r.date.substr(4, 2)),
            d = std::stoi(r.date.substr(6, 2));
        wa.put("DATE", xbase::Value::date(xbase::dayFromYmd(y, m, d)));
      }
      if (!r.notes.empty()) wa.put("NOTES", xbase::Value::memo(r.notes));
      if (r.deleted) wa.deleteRecord();
    }
    wa.flush();
    wa.goTop();
  }

  xbase::WorkArea& wa() { return areas().current(); }
  // True when some picture taken with {F9} shows the text.
  bool shown(const std::string& text) const {
    for (const std::string& s : shots)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::string allShots() const {
    std::string out;
    for (const std::string& s : shots) out += s + "----\n";
    return out;
  }
  bool var(const char* name) {
    const xbase::Value* v = rt().vars->find(name);
    return v && v->logic();
  }

  std::vector<std::string> shots;
};

}  // namespace tltest
