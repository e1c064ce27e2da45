#include "maint/duplicates.h"

#include <vector>

#include "lists/database.h"
#include "tools/command_steps.h"
#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/scopes.h"
#include "ui/term.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/registry.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

constexpr int kTextRow = 11;
constexpr int kTextCol = 28;

// The progress box of both commands (rows 10-12, columns 20-59), with the
// colour and the cursor put back and the screen restored on every way out.
class ProgressBox {
 public:
  explicit ProgressBox(Runtime& rt) : rt_(rt), colour_(colour(rt)), cursor_(rt) {
    saved_ = dblBox(rt, 10, 20, 12, 59, 1, "N/W", "N/W");
    setColour(rt, "B/W");
  }
  ~ProgressBox() {
    boxRest(rt_, saved_);
    setColour(rt_, colour_);
  }
  void show(const std::string& text) { say(rt_, kTextRow, kTextCol, text); }

 private:
  Runtime& rt_;
  std::string colour_;
  CursorOff cursor_;
  std::string saved_;
};


}  // namespace

// DUPCK
std::string dupCk(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used()) return "";
  ProgressBox box(rt);
  box.show("Scanning File....");
  // The neighbours are compared in the current order; the marks are set
  // after the scan so that the index is walked once, front to back.
  std::vector<uint32_t> marks;
  if (!wa.eof()) {
    // The first field compared exactly: same length, same characters,
    // trailing blanks included.
    Value prev = wa.get(0);
    uint32_t prevRec = wa.recno();
    for (wa.skip(); !wa.eof(); wa.skip()) {
      Value cur = wa.get(0);
      if (exactEquals(cur, prev)) {
        marks.push_back(prevRec);
        box.show("Duplicates Found:     " + std::to_string(marks.size()));
      }
      prev = std::move(cur);
      prevRec = wa.recno();
    }
  }
  for (uint32_t r : marks) {
    wa.go(r);
    wa.deleteRecord();
  }
  box.show(marks.empty() ? "No Duplicates Found  " : "Removing Duplicates         ");
  showAndPause(rt, 0.5);
  if (!marks.empty()) wa.pack();
  wa.goTop();
  return "";
}

// DUMPRECS
bool dumpRecs(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used()) return true;
  wa.goTop();
  ProgressBox box(rt);
  box.show("Scanning File....");
  bool packed = false;
  for (; !wa.eof(); wa.skip())
    if (wa.deleted()) {
      box.show("Removing Deleted Records ");
      wa.goTop();
      wa.pack();
      packed = true;
      break;
    }
  box.show(packed ? "Deletions Removed        " : "No Duplicates Found   ");
  showAndPause(rt, 1);
  wa.goTop();
  return true;
}

void removeDuplicates(Runtime& rt) {
  thenReopenIndexes(
      rt, [](Runtime& r) { dupCk(r); }, tlOpenEm);
}

void registerDuplicateFunctions(xbase::Registry& r) {
  r.add("DUMPRECS", 0, 0, [](Runtime& rt, std::span<Value>) { return Value::logic(dumpRecs(rt)); });
}

}  // namespace tl
