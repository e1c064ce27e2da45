#include "maint/wantlist.h"

#include <algorithm>
#include <cctype>

#include "app/app_state.h"
#include "app/notices.h"
#include "tools/filecheck.h"
#include "tools/tagging.h"
#include "ui/dialog.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"

namespace tl {

using xbase::Value;

namespace {

// Orders two index key values as the index does (texts byte by byte).
bool keyLess(const Value& a, const Value& b) {
  if (a.isText() && b.isText()) return a.str() < b.str();
  if (a.isNum() && b.isNum()) return a.num() < b.num();
  if (a.isDate() && b.isDate()) return a.day() < b.day();
  if (a.isLogic() && b.isLogic()) return !a.logic() && b.logic();
  return false;
}

// Writes the bytes to `target` through a scratch file beside it, so that
// the old file or the new one is there, whole, whatever moment the program
// ends. False (nothing changed) when it cannot be written.
bool writeWhole(xbase::Runtime& rt, const std::string& target, const std::string& bytes) {
  std::string tmp;
  auto f = rt.env->createScratch(target, &tmp);
  if (!f.isOk()) return false;
  xbase::Status s = f.value()->write(0, bytes.data(), bytes.size());
  if (s.isOk()) s = f.value()->sync();
  f.value().reset();
  if (!s.isOk()) {
    (void)rt.env->remove(tmp);
    return false;
  }
  return rt.env->replaceWith(tmp, target).isOk();
}

}  // namespace

std::string wantListBytes(const std::vector<std::string>& names) {
  std::string out;
  out.reserve(names.size() * 14);
  for (const std::string& n : names) {
    std::string line = n.substr(0, std::min<size_t>(n.size(), 12));
    line.resize(12, ' ');
    out += line;
    out += "\n\r";
  }
  return out;
}

// FLIST
bool fList(xbase::Runtime& rt, const std::string& /*dbfName*/) {
  const int area = rt.areas->selected();
  struct Reselect {
    xbase::Runtime& rt;
    int area;
    ~Reselect() { rt.areas->select(area); }
  } reselect{rt, area};
  xbase::WorkArea& wa = rt.areas->current();
  const int fname = wa.used() ? wa.fieldIndex("FNAME") : -1;
  if (fname < 0) {
    infos(rt, kNoFname);
    return false;
  }
  InputBoxOptions opt;
  opt.picture = "@!";
  const Value typed = boxGet(rt, kWantTitle, kWantPrompt, Value::chr(std::string(12, ' ')), opt);
  std::string name = typed.isText() ? trimBoth(typed.str()) : "";
  if (name.empty() || lastKey(rt) == 27) return false;
  if (name.find('.') == std::string::npos) name += ".txt";
  if (std::string why = textFileProblem(rt, name); !why.empty()) {
    infos(rt, why);
    return false;
  }
  // An existing file of that name in any case is the one replaced.
  const std::string target = rt.env->resolve(name);
  // The file must be creatable before the user tags anything.
  {
    std::string tmp;
    auto probe = rt.env->createScratch(target, &tmp);
    if (!probe.isOk()) {
      infos(rt, kErrorOpening + name);
      return false;
    }
    probe.value().reset();
    (void)rt.env->remove(tmp);
  }
  const Value tags = Value::newArray(kTagsForTally);
  tagIt(rt, tags);
  wa.goTop();
  const std::vector<uint32_t> recs = taggedRecords(tags);
  if (recs.empty()) {
    // The file is created all the same, empty.
    if (!writeWhole(rt, target, "")) infos(rt, kErrorOpening + name);
    return false;
  }
  waitOn(rt, "CREATING TAG DATA FILE");
  // The tagged records in the order of the controlling index: sorted by
  // their keys (record number among equal keys), as the index holds them.
  struct Entry {
    Value key;
    uint32_t rec;
    std::string fname;
  };
  std::vector<Entry> entries;
  entries.reserve(recs.size());
  const std::string keyText = wa.indexOrd() > 0 ? wa.indexKey(0) : "";
  const xbase::Expr key = keyText.empty() ? xbase::Expr() : rt.eval->compile(keyText);
  for (uint32_t r : recs) {
    wa.go(r);
    if (wa.eof()) continue;
    entries.push_back({key.valid() ? rt.eval->eval(key) : Value(), r, wa.get(fname).str()});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (keyLess(a.key, b.key)) return true;
    if (keyLess(b.key, a.key)) return false;
    return a.rec < b.rec;
  });
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.fname);
  const bool ok = writeWhole(rt, target, wantListBytes(names));
  wa.goTop();
  waitOff(rt);
  if (!ok) {
    infos(rt, kErrorOpening + name);
    return false;
  }
  return true;
}

void wantListsBuilder(xbase::Runtime& rt) { fList(rt, appState(rt).dbfName); }

}  // namespace tl
