// Listing bytes through the free layouts: the column survey, the entry
// reader in both forms, the continuation lines and the page breaks. Every
// entry must have a name, a size of digits only and a trimmed description;
// a continuation's text never starts with a blank, a rule is trimmed, and
// a line is text or a rule, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/entries.h"
#include "import/listing.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t'; }

void checkEntry(const tl::Entry& e) {
  check(!e.name.empty());
  for (char c : e.size) check(c >= '0' && c <= '9');
  if (!e.description.empty()) {
    check(!blank(e.description.front()));
    check(!blank(e.description.back()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  tl::ColumnSurvey survey;
  tl::LineSplitter first(4096);
  first.feed(p, size, [&](std::string_view l) { survey.line(l); });
  first.finish([&](std::string_view l) { survey.line(l); });
  const tl::Columns columns = survey.columns();
  tl::LineSplitter lines(4096);
  auto onLine = [&](std::string_view l) {
    tl::Entry e;
    if (tl::parseEntry(l, tl::EntryForm::FilesBbs, e, columns)) checkEntry(e);
    if (tl::parseEntry(l, tl::EntryForm::DescriptIon, e)) checkEntry(e);
    std::string t;
    const bool text = tl::continuationText(l, t);
    if (text && !t.empty()) check(!blank(t.front()));
    const bool rule = tl::continuationRule(l, t);
    if (rule) check(!t.empty() && !blank(t.front()) && !blank(t.back()));
    check(!(text && rule));
    const bool shallow = tl::shallowContinuation(l, t);
    if (shallow) check(!t.empty() && !blank(t.front()) && !blank(t.back()));
    check(!(shallow && (text || rule)));
    check(tl::continuesEntry(l) == (text || rule || shallow));
    (void)tl::inExtList(tl::extensionOf(l), " ZIP .ZIP EXE .EXE ");
    // A break at the end of a line is a page break; a blank line ends a
    // page heading and is never an entry.
    if (tl::pageBreakAfter(l)) check(tl::pageBreak(l));
    if (tl::endsPageHeading(l) && l.find_first_not_of(" \t\r\f") == std::string_view::npos)
      check(!tl::parseEntry(l, tl::EntryForm::FilesBbs, e, columns));
    if (tl::parseEntry(l, tl::EntryForm::FilesBbs, e, columns) && tl::titleName(e.name))
      check(e.name.find('.') == std::string::npos);
  };
  lines.feed(p, size, onLine);
  lines.finish(onLine);
  return 0;
}
