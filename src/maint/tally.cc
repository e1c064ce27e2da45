#include "maint/tally.h"

#include <cctype>

#include "app/notices.h"
#include "tools/locate.h"
#include "tools/tagging.h"
#include "ui/dialog.h"
#include "ui/term.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/registry.h"

namespace tl {

using xbase::Value;

namespace {

// The whole number at the front of a text, after leading blanks (VAL).
long leadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  long n = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    n = n * 10 + (s[i] - '0');
    if (n > 100000000) break;  // no stored time is that long; keeps the sum sane
  }
  return n;
}

// The DT bytes of the current record.
std::string_view dtOf(xbase::WorkArea& wa, int field) {
  xbase::Table* t = wa.table();
  return t ? t->raw(field) : std::string_view();
}

}  // namespace

long downloadSeconds(std::string_view dt) {
  const size_t colon = dt.find(':');
  if (colon == std::string_view::npos) return 60 * leadingNumber(dt);
  return 60 * leadingNumber(dt.substr(0, colon)) + leadingNumber(dt.substr(colon + 1));
}

std::vector<std::string> tallyLines(long t, bool tagged) {
  const long secs = t % 60, mins = (t / 60) % 60, hours = t / 3600;
  const std::string pad(5, ' ');
  return {"BASED ON BAUD RATE SET DURING IMPORT",
          "Your Download Time Is: ",
          hours > 0 ? pad + std::to_string(hours) + " :hrs" : "",
          mins > 0 ? pad + std::to_string(mins) + " :mim" : "",
          secs > 0 ? pad + std::to_string(secs) + " :secs" : "",
          pad + (tagged ? "For Tagged Records." : "For All Records.")};
}

// SUM_DT
Value sumDt(xbase::Runtime& rt) {
  // The cursor is hidden for the dialog and shown again on every way out.
  struct Cursor {
    xbase::Runtime& rt;
    ~Cursor() { setCursorOn(rt, true); }
  } cursor{rt};
  setCursorOn(rt, false);
  if (!rt.areas || !rt.areas->current().used() || rt.areas->current().fieldIndex("DT") < 0) {
    infos(rt, "Function Only Sums Standard Tollery Files.");
    return Value::chr("");
  }
  xbase::WorkArea& wa = rt.areas->current();
  const int dt = wa.fieldIndex("DT");
  for (;;) {
    const int choice =
        boxChoice(rt, kTallyTitle, {"Tag Records to Sum", "Sum all records", "EXIT"});
    if (choice == 0) return Value::logic(false);
    if (choice == 3) return Value::chr("");
    setCursorOn(rt, false);
    wa.goTop();
    long total = 0;
    const bool tagged = choice == 1;
    if (tagged) {
      const Value tags = Value::newArray(kTagsForTally);
      tagIt(rt, tags);
      // The tagged records are visited directly: the same total as a pass
      // over the whole table that looks each record up among the tags.
      for (uint32_t r : taggedRecords(tags)) {
        wa.go(r);
        if (!wa.eof()) total += downloadSeconds(dtOf(wa, dt));
      }
      wa.goTop();
    } else {
      EscWatch esc(rt);
      for (; !wa.eof(); wa.skip(1)) {
        if (esc.stop()) break;
        total += downloadSeconds(dtOf(wa, dt));
      }
      // The pass leaves the pointer on the first record, not past the end,
      // where a grid opened next (the want list's) would start at the bottom.
      wa.goTop();
      if (esc.stopped()) continue;
    }
    infos(rt, tallyLines(total, tagged));
  }
}

void tallyDowntimes(xbase::Runtime& rt) { sumDt(rt); }

void registerTallyFunctions(xbase::Registry& r) {
  r.add("SUM_DT", 0, 0, [](xbase::Runtime& rt, std::span<Value>) { return sumDt(rt); });
}

}  // namespace tl
