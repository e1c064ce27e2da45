/*
 * Runs a browse grid over the current work area whose first column is an expression that asks, row
 * by row, whether the record is tagged. The tags live in the caller's array: tagIt points
 * activeTags at it while the grid runs, the key handler changes it in place, and isItTag reads it
 * back for the column and the status mark. Outside a running grid activeTags is null and nothing
 * counts as tagged. The deletion routine supplies its own array, runs the grid, then reads the
 * record numbers out of it.
 */
#include "tools/tagging.h"

#include <algorithm>

#include "tools/locate.h"
#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/input/dbedit.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

// The check-mark column: an expression text, so that it reads as the grid
// of any other tool would (251 is the check mark of code page 437).
const std::string kCheckColumn = "iif(is_it_tag(recno()) ,'\xFB',' ')";
const std::string kCheckHeading = "\xFB";

// The tag array of the grid running now, for IS_IT_TAG.
const Value* activeTags = nullptr;

// Filled elements stand before the empty ones, so the first nil ends the search.
bool holds(const Value& tagged, uint32_t recno) {
  if (!tagged.isArray()) return false;
  for (const Value& v : *tagged.arr()) {
    if (v.isNil()) break;
    if (v.isNum() && static_cast<uint32_t>(v.num()) == recno) return true;
  }
  return false;
}

// TAGIT: one call of the tagging grid.
class TagGrid {
 public:
  // Takes the array out of `tagged` at once, so the caller must have checked that it is one. tags_
  // refers to the caller's own array: changes made here are the result.
  TagGrid(xbase::Runtime& rt, const Value& tagged)
      : rt_(rt), wa_(rt.areas->current()), tagged_(tagged), tags_(*tagged.arr()) {}

  void run(const Value& fields, const Value& headings, const std::string& title) {
    xbase::DbEditOptions o;
    o.top = 7, o.left = 6, o.bottom = 19, o.right = 74;
    o.columns.push_back({kCheckColumn, kCheckHeading, "", {}});
    if (fields.isArray()) {
      const auto& f = *fields.arr();
      for (size_t i = 0; i < f.size(); ++i) {
        // The first element that is blank or not text ends the column list; names after it are
        // ignored.
        if (!f[i].isText() || trimBoth(f[i].str()).empty()) break;
        std::string heading = f[i].str();
        if (headings.isArray() && i < headings.arr()->size() && (*headings.arr())[i].isText())
          heading = (*headings.arr())[i].str();
        o.columns.push_back({trimBoth(f[i].str()), heading, "", {}});
      }
    } else {
      for (int i = 0; i < wa_.fieldCount(); ++i) {
        const xbase::FieldDesc& d = wa_.field(i);
        xbase::DbEditColumn c{d.name, d.name, "", {}};
        // A memo is not read for the grid: a damaged memo file must not
        // keep the user from tagging.
        if (d.type == 'M') c.block = [] { return Value::chr("<Memo>"); };
        o.columns.push_back(std::move(c));
      }
    }
    o.user = [this](int mode, int) { return udf(mode); };

    const std::string box = makeBox(rt_, 4, 5, 22, 75, dialog::popColour(rt_));
    if (!title.empty()) say(rt_, 4, 6, "[" + title + "]");
    // 69 characters fill columns 6 to 74, between the box sides at 5 and 75.
    const std::string rule(69, '\xC4');
    say(rt_, 6, 6, rule);
    say(rt_, 20, 6, rule);
    say(rt_, 5, 10, "\x18 \x19 \x1A \x1B  SPACE = tag  C = clear  S = search  ESC = done");
    try {
      xbase::dbEdit(rt_, o);
    } catch (...) {
      unBox(rt_, box);
      throw;
    }
    unBox(rt_, box);
  }

 private:
  // TAGUDF
  int udf(int mode) {
    const bool empty = mode == xbase::dbedit::Empty;
    if (mode == xbase::dbedit::Idle || (empty && lastKey(rt_) == 0)) {
      // Both marks are 12 characters long, so each fully overwrites the other on the upper rule.
      if (!wa_.eof()) say(rt_, 6, 50, isItTag(wa_.recno()) ? kTaggedMark : kNotTaggedMark);
      return xbase::dbedit::Continue;
    }
    if (mode != xbase::dbedit::Except && !empty) return xbase::dbedit::Continue;
    const int k = lastKey(rt_);
    // Each key is acted on once: the grid's next idle pass on an empty
    // table reports the same mode and must not repeat the key.
    rt_.keys->setLastKey(0);
    switch (k) {
      case ' ':
        if (wa_.eof()) return xbase::dbedit::Continue;  // the phantom record is no record
        toggle(wa_.recno());
        // Moves on to the next record, so that repeated spaces tag a run of records.
        stuffKey(rt_, key::Down);
        return xbase::dbedit::Continue;
      case 'S':
      case 's': {
        const int order = wa_.indexOrd();
        // The search runs in record number order; the index order is put back before the grid is
        // drawn again.
        wa_.setOrder(0);
        searchMe(rt_);
        wa_.setOrder(order);
        return xbase::dbedit::Refresh;
      }
      case 'C':
      case 'c':
        // Elements are emptied, not removed: the array's length is the limit on tags and must
        // stay.
        for (Value& v : tags_) v = Value();
        return xbase::dbedit::Refresh;
      // The last key was cleared above, so ESC is put back for code that reads it after the grid.
      case key::Esc: rt_.keys->setLastKey(key::Esc); return xbase::dbedit::Abort;
      default: return xbase::dbedit::Continue;
    }
  }

  // Keeps the array's length and its filled-first order. With three elements holding 7, 3, nil,
  // toggling 9 gives 9, 7, 3, and toggling 7 then gives 9, 3, nil. The search for an existing tag
  // comes first, so a full array still allows untagging.
  void toggle(uint32_t recno) {
    const size_t n = static_cast<size_t>(aLeng(tagged_));
    for (size_t i = 0; i < tags_.size(); ++i) {
      if (tags_[i].isNum() && static_cast<uint32_t>(tags_[i].num()) == recno) {
        tags_.erase(tags_.begin() + static_cast<long>(i));
        tags_.push_back(Value());
        say(rt_, 6, 50, kNotTaggedMark);
        return;
      }
    }
    // Without an empty element at the end, pop_back below would drop the oldest tag.
    if (n >= tags_.size()) {
      msg(rt_, {Value::chr(kMaxTagged)});
      return;
    }
    tags_.insert(tags_.begin(), Value::num(recno));
    tags_.pop_back();
    say(rt_, 6, 50, kTaggedMark);
  }

  xbase::Runtime& rt_;
  xbase::WorkArea& wa_;
  const Value& tagged_;
  xbase::Array& tags_;
};

}  // namespace

// TAGIT
bool tagIt(xbase::Runtime& rt, const Value& tagged, const Value& fields, const Value& headings,
           const std::string& title) {
  setCursorOn(rt, false);
  ensureColourScheme(rt);
  if (!tagged.isArray() || !rt.areas || !rt.areas->current().used()) {
    setCursorOn(rt, true);
    // With an array but no open table the result is true and the array is left as it was.
    return tagged.isArray();
  }
  xbase::WorkArea& wa = rt.areas->current();
  const int order = wa.indexOrd();
  const ScreenState state = saveState(rt);
  {
    TagGrid grid(rt, tagged);
    const Value* previous = activeTags;
    activeTags = &tagged;
    // Puts the earlier pointer back even when the grid throws, so activeTags never outlives this
    // call's array and an outer grid gets its own back.
    struct Restore {
      const Value* was;
      ~Restore() { activeTags = was; }
    } restore{previous};
    grid.run(fields, headings, title);
  }
  wa.setOrder(order);
  restoreState(rt, state);
  setCursorOn(rt, true);
  return true;
}

// IS_IT_TAG
bool isItTag(uint32_t recno) { return activeTags && holds(*activeTags, recno); }

std::vector<uint32_t> taggedRecords(const Value& tagged) {
  std::vector<uint32_t> out;
  if (!tagged.isArray()) return out;
  for (const Value& v : *tagged.arr()) {
    if (v.isNil()) break;
    // Numbers below 1 name no record and are skipped.
    if (v.isNum() && v.num() >= 1) out.push_back(static_cast<uint32_t>(v.num()));
  }
  return out;
}

std::unordered_set<uint32_t> tagSet(const Value& tagged) {
  const std::vector<uint32_t> v = taggedRecords(tagged);
  return std::unordered_set<uint32_t>(v.begin(), v.end());
}

// PURGEM
void purgem(xbase::Runtime& rt, bool doPack) {
  ensureColourScheme(rt);
  if (!rt.areas || !rt.areas->current().used()) return;
  xbase::WorkArea& wa = rt.areas->current();
  if (wa.lastrec() == 0) {
    msg(rt, {Value::chr("No records on file")});
    return;
  }
  // The array's size limits one run to kTagsForPurge records.
  const Value tags = Value::newArray(kTagsForPurge);
  tagIt(rt, tags, Value(), Value(), "Tag Records to Delete");
  const std::vector<uint32_t> recs = taggedRecords(tags);
  if (recs.empty()) {
    msg(rt, {Value::chr("No records tagged for deletion")});
    return;
  }
  // ESC ends the grid but keeps the tags, so this question is where the user can still refuse.
  if (!messYn(rt, "Delete tagged records now?")) return;
  wa.goTop();
  plsWait(rt, true, "Deleting...");
  for (uint32_t r : recs) {
    wa.go(r);
    if (!wa.eof()) wa.deleteRecord();
  }
  wa.flush();
  wa.goTop();
  plsWait(rt, false);
  // Answering no leaves the records marked as deleted in the table. Packing renumbers the
  // remaining records, so the numbers in recs must not be used after it.
  if (doPack && messYn(rt, "Permanently remove these deleted records?")) {
    plsWait(rt, true, "Packing...");
    wa.pack();
    plsWait(rt, false);
  }
}

}  // namespace tl
