// The free layouts of BBS file listings: a program line of FILES.BBS
// (NAME.EXT, then a size and a date in either order, each optional, then
// the description), of DESCRIPT.ION (a name or a "quoted long name", then
// the description), and the continuation lines that carry the rest of a
// description (indented, or starting with "|"). Pure functions over one
// line of bytes; the streaming load (batchload.h) drives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace tl {

struct Entry {
  std::string name;           // as written (a quoted name without its quotes)
  std::string size;           // digits of the size in bytes ("12k" read as 12288); "" when none
  xbase::DayNumber date = 0;  // 0 when none or impossible
  std::string description;    // trimmed
  // What the date shows of the listing's order of day and month: -1 when
  // it can only be day first (31/01/93), 1 when only month first
  // (01/31/93), 0 otherwise.
  int dateOrder = 0;
};

// Which forms a line may take.
enum class EntryForm {
  FilesBbs,     // size and date read; NAME  EXT (the fixed name columns) too; "quoted names"
  DescriptIon,  // name or "quoted name", then the description as it stands
};

// Which columns a FILES.BBS listing has: a listing whose entries mostly
// carry no size reads a number at the start of a description as text.
struct Columns {
  bool sizes = true;
  bool dates = true;
  bool dayFirst = false;  // numeric dates are day/month/year
  // Most entries have a size: a name without extension, a size and an
  // offline marker is a heading ("GAMES    Shareware games").
  bool sized = false;
  // Most names have an extension: in a listing without sizes a name in
  // capitals without one, standing alone between blank lines or rules, is
  // an area title ("DOS      Utilities for DOS").
  bool extensions = false;
  // The names are in lower case: a lower-case name without extension is
  // an entry too ("readme   Read this first").
  bool lowerNames = false;
  // Every line is a name or a "quoted long name" and its description, some
  // names are quoted, and no entry has a size or a date: a DESCRIPT.ION
  // under another file name.
  bool descriptIon = false;
};

// Reads a program line; false when the line is none (a heading, prose, a
// rule, a blank line, a continuation).
bool parseEntry(std::string_view line, EntryForm form, Entry& out, Columns columns = {});

// Counts over the first entries of a listing, to choose its Columns.
class ColumnSurvey {
 public:
  void line(std::string_view l);
  Columns columns() const;

 private:
  uint64_t entries_ = 0, sizes_ = 0, dates_ = 0, dayFirst_ = 0, monthFirst_ = 0;
  uint64_t dotted_ = 0, lower_ = 0, quoted_ = 0;
  bool descriptLines_ = true;  // every line so far a DESCRIPT.ION line or blank
};

// The text a continuation line adds to the description of the entry above
// it: an indented line (a tab, or eight blanks or more) or one whose first
// character that is not blank is "|"; without its indentation and the "|".
// False for any other line (a blank line ends the entry's continuations),
// and for a rule.
bool continuationText(std::string_view line, std::string& out);

// An indented (or "|") rule of dashes, equal signs, asterisks, underscores
// or code page 437 box lines below an entry: it belongs to the description
// when more continuation text follows it, and is dropped otherwise. `out`
// is set to the rule without its indentation.
bool continuationRule(std::string_view line, std::string& out);

// A line indented by two to seven blanks, not a rule and not an entry (by
// the default columns), right below an entry or its continuation lines:
// more of the description, indented less than usual. `out` is set to its
// text.
bool shallowContinuation(std::string_view line, std::string& out);

// A continuation line, a rule or a shallow continuation: a line that
// belongs to the entry above it, if any.
bool continuesEntry(std::string_view line);

// A page break: a line whose first character that is not blank, or whose
// last, is a form feed. A description may go on below the page heading
// that follows it.
bool pageBreak(std::string_view line);
// A page break at the end of a line (an entry or a continuation line
// above the page heading).
bool pageBreakAfter(std::string_view line);

// An area title's name: no extension, a capital letter and no small one.
bool titleName(std::string_view name);

// A line that ends a page heading: a blank line, a rule at the margin or a
// line of column headings. Continuation lines below it go on the
// description of the last entry of the page before.
bool endsPageHeading(std::string_view line);

// Lines a page heading may take below its page break; past them the entry
// of the page before is ended.
constexpr size_t kPageHeadingLines = 10;

// The extension of a name: the part after its last point, upper case.
std::string extensionOf(std::string_view name);

// Is the extension `ext` (upper case) in the C_EXT list text?
bool inExtList(std::string_view ext, std::string_view extList);

}  // namespace tl
