/*
 * Lets the user build a list of columns from the fields of the selected table and prints the
 * chosen records as a paged report. A menu loop in run() edits the shared column list, keeps the
 * query text in the public variable QUERY_EXP, and hands both to output(), which asks for target,
 * records and settings in that order. writeReport() then walks the table and pushes finished lines
 * into a sink, so the same paging code serves printer, text file and screen. Column lists are
 * stored as comma-ended field names and rebuilt against the table in use. Small guard objects undo
 * screen, work area and setting changes on each early return.
 */
#include "tools/lister.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "lists/blddbf.h"
#include "tools/filecheck.h"
#include "tools/query.h"
#include "tools/tagging.h"
#include "tools/viewer.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/input/menuto.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr const char* kScreenFile = "_ELVIS_.DED";
constexpr const char* kListFile = "PLIST.DBF";
constexpr const char* kListFields = "DESC,C,45:LIST,C,200";
// The length of the LIST field in kListFields. save() measures a list against it before storing,
// so the two change together, and the message there spells the number out once more.
constexpr size_t kListWidth = 200;

std::string upperOf(std::string s) { return xbase::upper(std::move(s)); }

// Keeps the order of the items, so a pick number k from a menu over this array belongs to items[k
// - 1].
Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

}  // namespace

std::string reportDate(int year, int month, int day) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  // A month outside 1 to 12 would index past the table, so it gives an empty text. Day and year
  // are taken as they come.
  if (month < 1 || month > 12) return {};
  return std::string(kMonths[month - 1]) + " " + std::to_string(day) + ", " + std::to_string(year);
}

namespace {

// Appends the column's text to a line (see columnText).
void appendColumn(std::string& line, const ListColumn& c, std::string_view text) {
  // A negative width counts as 0; cast to size_t unchecked it would become a huge padding length.
  const size_t w = static_cast<size_t>(std::max(c.width, 0));
  if (c.type == 'N') {
    // Leading blanks go first, so that a text wider than the column because of its padding still
    // fits. With width 6, "   42.5" becomes "42.5" and is written as "  42.5". A number still too
    // long loses its last characters, not its first.
    size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    text.remove_prefix(b);
    if (text.size() < w) line.append(w - text.size(), ' ');
    line.append(text.substr(0, std::min(text.size(), w)));
    return;
  }
  const size_t n = std::min(text.size(), w);
  line.append(text.substr(0, n));
  line.append(w - n, ' ');
}

}  // namespace

std::string columnText(const ListColumn& c, std::string_view text) {
  std::string t;
  appendColumn(t, c, text);
  return t;
}

// Works in two stages: the columns are fitted to the line and their field numbers looked up once,
// then each wanted record is turned into one line. The caller's record position is not kept; the
// work area stays where the loop ended.
long writeReport(Runtime& rt, xbase::WorkArea& wa, const std::vector<ListColumn>& columns,
                 const ReportSettings& s, const RecordSelection& sel, ReportSink& out,
                 const std::function<bool()>& stop) {
  // The columns that fit the line, in order: a column that does not fit is
  // left out, and a later, narrower one may still fit.
  struct Shown {
    // Points into the caller's column vector, which must not change while the report runs.
    const ListColumn* col;
    int field;
    bool raw;   // a character field: its bytes are its text
    bool date;  // a date field: its texts are kept by their stored bytes
  };
  // Listings hold few distinct dates: each one's text is made once.
  std::unordered_map<std::string, std::string> dateTexts;
  std::vector<Shown> shown;
  int width = 0;
  for (const ListColumn& c : columns) {
    // Each column is tested with the gaps before it, not the one after it. With 78 characters, a
    // gap of 1 and widths 40, 45 and 20, the first ends at 40 and moves width to 41; the second
    // would need 86 and is left out; the third ends at 61 and is taken.
    if (width + c.width > s.charsLine) continue;
    const int field = wa.fieldIndex(c.name);
    const char type = field >= 0 ? wa.field(field).type : ' ';
    // Both shortcuts read the stored bytes and so need a table behind the work area; otherwise the
    // column goes the general way through wa.get(). A name without a field has type ' ' and takes
    // that way too.
    shown.push_back({&c, field, type == 'C' && wa.table(), type == 'D' && wa.table()});
    width += c.width + s.spaceBetw;
  }
  const std::string gap(static_cast<size_t>(std::max(s.spaceBetw, 0)), ' ');
  std::string headings;
  // Headings pass through the same routine as the data, so the heading of a numeric column is
  // right-aligned over its numbers.
  for (const Shown& c : shown) headings += columnText(*c.col, c.col->heading) + gap;
  const std::string dashes(static_cast<size_t>(std::max(s.charsLine, 0)), '-');

  xbase::Expr query;
  // A blank query text leaves the expression uncompiled, and wanted() then accepts each record as
  // if all had been asked for.
  if (sel.kind == RecordSelection::Query && !trimBoth(sel.query).empty())
    query = rt.eval->compile(sel.query);
  // A set, because the lookup is made for each record of the table. An empty set with the Tagged
  // kind selects nothing.
  const std::unordered_set<uint32_t> tags(sel.tags.begin(), sel.tags.end());
  const auto wanted = [&] {
    if (sel.kind == RecordSelection::Tagged) return tags.count(wa.recno()) > 0;
    if (query.valid()) return rt.eval->test(query);
    return true;
  };

  std::string line;
  long printed = 0;
  int lineNo = 1, page = 1;
  // The move to the next record sits in the loop header, so the continue for an unwanted record
  // still advances. The limit counts records written, not records read; a limit of 0 writes none.
  for (wa.goTop(); !wa.eof() && printed < s.maxRecords; wa.skip()) {
    if (!wanted()) continue;
    // lineNo is the page line the next record goes to, and 1 means that a page has to be opened
    // first. Since this is reached only with a wanted record in hand, no header is written for a
    // page without records.
    if (lineNo == 1) {
      if (!s.printer) out.write("\r\n\r\n");
      else if (page > 1) out.write("\f");
      // Page numbers keep three places and take more when they need them.
      std::string number = std::to_string(page);
      // "Page #" and three places make nine characters, the 9 taken off the line length below. At
      // 78 characters the date is padded to 69, so the page number ends at column 78; page 1000
      // runs one character past it.
      if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
      std::string head = s.dateText;
      if (static_cast<int>(head.size()) < s.charsLine - 9)
        head.resize(static_cast<size_t>(s.charsLine - 9), ' ');
      out.write(head + "Page #" + number + "\r\n" + dashes + "\r\n" + headings + "\r\n" + dashes +
                "\r\n");
      lineNo = 5;
      ++page;
    }
    line.clear();
    for (const Shown& c : shown) {
      // Character fields are copied from the record buffer without making a Value. The load comes
      // first because raw() reads that buffer; if it fails, the column falls through to the
      // general way.
      if (c.raw && wa.table()->load().isOk()) {
        appendColumn(line, *c.col, wa.table()->raw(c.field));
      } else if (c.date && wa.table()->load().isOk()) {
        const std::string_view stored = wa.table()->raw(c.field);
        auto it = dateTexts.find(std::string(stored));
        if (it == dateTexts.end()) {
          // Bounds the memory when a table holds very many different dates. Clearing comes before
          // emplace, whose result replaces the iterator, so none is used after the map was
          // emptied.
          if (dateTexts.size() >= 65536) dateTexts.clear();
          it = dateTexts.emplace(std::string(stored), valueText(wa.get(c.field), rt.sets)).first;
        }
        appendColumn(line, *c.col, it->second);
      } else {
        // Memo fields are printed as blanks of the column's width, not with their contents; a
        // column without a field starts from an empty Value.
        const Value v = c.field >= 0 ? wa.get(c.field) : Value();
        appendColumn(line, *c.col, v.isMemo() ? std::string() : valueText(v, rt.sets));
      }
      line += gap;
    }
    line += "\r\n";
    out.write(line);
    ++printed;
    // Counting past the last line sets 1 again, and the next wanted record opens the page. With
    // fewer than five lines per page each record gets a page of its own.
    if (++lineNo > s.linesPage) lineNo = 1;
    // The remainder is 1 after records 1, 257, 513 and so on, so an early stop is noticed at once.
    // The record just written is included in the count returned.
    if (stop && printed % 256 == 1 && stop()) break;
  }
  // Written whatever ended the loop, so the last sheet is ejected after a stopped report too.
  if (s.printer) out.write("\f");
  return printed;
}

// Expects the name with its extension already added, since the comparison with PLIST.DBF covers
// the whole name. Case and surrounding blanks make no difference.
std::optional<std::string> refusedReportName(Runtime& rt, const std::string& name) {
  const std::string n = trimBoth(name);
  std::string problem = textFileProblem(rt, n);
  // The stored list definitions are the program's too.
  if (problem.empty() && xbase::iequals(n, kListFile)) problem = kFileInUse;
  if (problem.empty()) return std::nullopt;
  return problem;
}

namespace {

// The report's bytes into a scratch file beside the target, moved over it
// when the report ends (also when it was stopped): a report killed halfway
// leaves the old file, never a part of the new one.
class FileSink : public ReportSink {
 public:
  FileSink(Runtime& rt, std::string target) : rt_(rt), target_(std::move(target)) {}
  // A file still held here was not handed over by commit(), because the report was abandoned or a
  // write failed. It is closed before its scratch name is removed.
  ~FileSink() override {
    if (file_) {
      file_.reset();
      rt_.env->remove(tmp_);
    }
  }
  // Has to succeed before the first write(), because flush() uses file_ without testing it.
  bool open() {
    auto f = rt_.env->createScratch(target_, &tmp_);
    if (!f.isOk()) return false;
    file_ = f.take();
    return true;
  }
  void write(std::string_view bytes) override {
    buf_.append(bytes);
    // Report lines are short, so they are gathered and written in pieces of about 1 MiB.
    if (buf_.size() >= (1u << 20)) flush();
  }
  // Moves the finished file into place; false (nothing changed) on failure.
  bool commit() {
    flush();
    if (!ok_) return false;
    return rt_.env->commitScratch(std::move(file_), tmp_, target_).isOk();
  }

 private:
  // The first failed write turns ok_ off for good. Later calls write nothing but still empty the
  // buffer, so memory stays bounded while the report runs on, and commit() reports the failure.
  void flush() {
    if (ok_ && !buf_.empty()) ok_ = file_->write(off_, buf_.data(), buf_.size()).isOk();
    off_ += buf_.size();
    buf_.clear();
  }
  Runtime& rt_;
  std::string target_, tmp_;
  std::unique_ptr<xbase::File> file_;
  std::string buf_;
  uint64_t off_ = 0;
  bool ok_ = true;
};

// The report to the printer device (SET PRINT ON, console off).
class PrinterSink : public ReportSink {
 public:
  explicit PrinterSink(Runtime& rt) : rt_(rt) {}
  void write(std::string_view bytes) override { rt_.out->qqout(bytes); }

 private:
  Runtime& rt_;
};

// Erases the screen report's file on every way out of LISTER.
struct ScreenFileGuard {
  explicit ScreenFileGuard(Runtime& rt) : rt(rt) {}
  ~ScreenFileGuard() { rt.env->remove(rt.env->resolve(kScreenFile)); }
  Runtime& rt;
};

// Puts SET EXACT back as it was on every way out.
struct ExactScope {
  // The old setting is saved in the initializer list, before the body changes it; that order has
  // to stay.
  ExactScope(Runtime& rt, bool on) : rt(rt), was(rt.sets.exact) { rt.sets.exact = on; }
  ~ExactScope() { rt.sets.exact = was; }
  Runtime& rt;
  bool was;
};

// One call of LISTER: the offered fields, the list of columns and the
// output settings.
class Lister {
 public:
  explicit Lister(Runtime& rt) : rt_(rt) {}
  std::string run();

 private:
  void showList();  // SFLI_SHOWL
  void showCount(int dashes);
  void pickFields(bool clear);
  void output();
  bool askSelection(RecordSelection& sel);
  bool askSettings(ReportSettings& s, bool printer);
  void report(ReportSink& sink, const ReportSettings& s, const RecordSelection& sel);
  void save();     // SFLI_L2DBF
  void restore();  // SFLI_DBF2L
  void purge();
  std::optional<std::vector<ListColumn>> rebuild(const std::string& list);  // SFLI_REBLD
  ListColumn columnOf(size_t offered) const;
  std::string fieldList() const;
  std::string descList() const;
  int charCount() const;
  std::string query() const;

  Runtime& rt_;
  xbase::WorkArea* wa_ = nullptr;
  // These four vectors run in parallel, one entry per field of the table, filled once in run(). An
  // index into one is valid in the others.
  std::vector<std::string> names_, desc_;
  std::vector<char> types_;
  std::vector<int> lens_;
  // The chosen columns in the order they were picked, which is also their order in the report.
  std::vector<ListColumn> columns_;
  // Counted from 1 like the menu's result, and kept between openings of the field menu.
  int lastPick_ = 1;
};

std::string Lister::query() const {
  const Value q = memVar(rt_, "QUERY_EXP");
  return q.isChar() ? q.str() : std::string();
}

ListColumn Lister::columnOf(size_t i) const {
  ListColumn c;
  c.name = names_[i];
  c.heading = desc_[i];
  c.type = types_[i];
  // The heading must fit as well: a field BALANCE of width 5 gets a column of 7. Lists restored
  // from disk come through here too, so their widths follow the table in use.
  c.width = std::max(lens_[i], static_cast<int>(trimRight(desc_[i]).size()));
  return c;
}

// SFLI_RELST: FIELD_LIST, DESC_LIST and CHAR_COUNT follow from the columns.
std::string Lister::fieldList() const {
  std::string s;
  for (const ListColumn& c : columns_) s += c.name + ",";
  return s;
}
std::string Lister::descList() const {
  std::string s;
  for (const ListColumn& c : columns_) s += c.heading + ",";
  return s;
}
// Counts one blank after each column, the default spacing: widths 10 and 8 need 11 + 9 = 20.
int Lister::charCount() const {
  int n = 0;
  for (const ListColumn& c : columns_) n += c.width + 1;
  return n;
}

// Shows the headings in four rows of 70 characters, so anything past 280 is not visible here. Each
// row is padded to 70 to wipe a longer earlier text, and the size test keeps substr() from
// throwing on rows beyond the end.
void Lister::showList() {
  const std::string d = descList();
  for (int k = 0; k < 4; ++k) {
    const size_t from = static_cast<size_t>(k) * 70;
    say(rt_, 19 + k, 3, addSpace(from < d.size() ? d.substr(from, 70) : std::string(), 70));
  }
}

// The trailing characters cover what is left of a longer earlier count when the number loses a
// digit.
void Lister::showCount(int dashes) {
  say(rt_, 23, 2,
      "[ # of columns needed: " + std::to_string(charCount()) + "]" +
          std::string(static_cast<size_t>(dashes), '\xC4'));
}

void Lister::pickFields(bool clear) {
  if (clear) columns_.clear();
  ExactScope exact(rt_, true);
  const std::string before = colour(rt_);
  const std::string box = makeBox(rt_, 1, 20, 17, 55, dialog::popMenuColour(rt_));
  say(rt_, 1, 22, "[Enter - Select/Deselect Fields]");
  say(rt_, 17, 22, "[Press F10 when done           ]");
  // F10 is turned into Esc, which ends the field menu with a result of 0 and leaves the loop. The
  // earlier handler is put back after the loop.
  xbase::KeyHandler old =
      rt_.keys->setKey(key::F10, [this](int, const xbase::WaitPlace&) { stuffKey(rt_, key::Esc); });
  for (;;) {
    const std::string inBox = colour(rt_);
    setColour(rt_, dialog::popColour(rt_));
    showList();
    showCount(3);
    setColour(rt_, inBox);
    xbase::AchoiceOptions o;
    // The menu is opened anew after each pick; starting on the last one keeps the bar where the
    // user left it.
    o.initial = lastPick_;
    std::vector<std::string> items;
    for (const std::string& d : desc_) items.push_back(d);
    const int k = xbase::achoice(rt_, 2, 21, 16, 49, items, o);
    if (k <= 0) break;
    lastPick_ = k;
    const std::string& name = names_[static_cast<size_t>(k - 1)];
    // A pick toggles the field: choosing A, B and then A again leaves only B. A field taken out
    // and picked once more goes to the end of the list.
    auto it = std::find_if(columns_.begin(), columns_.end(),
                           [&](const ListColumn& c) { return xbase::iequals(c.name, name); });
    if (it == columns_.end()) columns_.push_back(columnOf(static_cast<size_t>(k - 1)));
    else columns_.erase(it);
  }
  rt_.keys->setKey(key::F10, old);
  unBox(rt_, box);
  setColour(rt_, before);
}

bool Lister::askSelection(RecordSelection& sel) {
  // The order of these entries must match the values 1 to 3 of RecordSelection::Kind, because the
  // result is cast to it.
  const int kind =
      menuV(rt_, "[Record Selection]",
            {"All Records           ", "Query Matches      ", "Tagged Records         "});
  // Esc here gives up the output: no selection was made.
  if (kind == 0) return false;
  sel.kind = static_cast<RecordSelection::Kind>(kind);
  if (kind == RecordSelection::Query) {
    const bool have = !trimBoth(query()).empty();
    if (!have || messYn(rt_, "Modify current Query ?")) {
      Value typeArray = Value::newArray(types_.size());
      for (size_t i = 0; i < types_.size(); ++i)
        (*typeArray.arr())[i] = Value::chr(std::string(1, types_[i]));
      // The builder's result is published even when it is empty, so the main menu's query label
      // follows it. The tl:: prefix is needed because the member query() hides the free function.
      setPublicVar(rt_, "QUERY_EXP",
                   Value::chr(tl::query(rt_, textArray(names_), textArray(desc_), typeArray)));
    }
    sel.query = query();
    // A query left blank in the builder means all records rather than none.
    if (trimBoth(sel.query).empty()) sel.kind = RecordSelection::All;
  } else if (kind == RecordSelection::Tagged) {
    Value tags = Value::newArray(kTagsForPurge);
    tagIt(rt_, tags, textArray(names_), textArray(desc_));
    sel.tags = taggedRecords(tags);
  }
  return true;
}

// popRead() writes through the pointers into the local Values, so these are read back only after
// it returns, and only if it was not left with Esc.
bool Lister::askSettings(ReportSettings& s, bool printer) {
  const long count = wa_->lastrec();
  // Offers the width the chosen columns need, but at least 78: a list needing 20 characters still
  // gets 78, one needing 130 gets 130.
  Value chars = Value::num(std::max(charCount(), 78));
  Value space = Value::num(1);
  Value most = Value::num(static_cast<double>(count));
  Value lines = Value::num(60);
  // One digit place for each digit of the record count, so 1250 records give the picture 9999.
  std::string nines(std::to_string(count).size(), '9');
  std::vector<FormInput> inputs = {{"Maximum line length to print: ", &chars, "999"},
                                   {"Spaces between columns (fields) ", &space, "9"},
                                   {"Maximum records to print (default = ALL) ", &most, nines}};
  // Asked for the printer alone; files and the screen keep the 60 lines set above and are paged as
  // well.
  if (printer) inputs.push_back({"Lines per page to print ", &lines, "99"});
  popRead(rt_, false, inputs);
  if (lastKey(rt_) == key::Esc) return false;
  s.charsLine = static_cast<int>(chars.num());
  s.spaceBetw = static_cast<int>(space.num());
  s.maxRecords = static_cast<long>(most.num());
  s.linesPage = static_cast<int>(lines.num());
  s.printer = printer;
  const Value today = rt_.eval->eval("DATE()");
  int y = 0, m = 0, d = 0;
  xbase::ymdFromDay(today.day(), y, m, d);
  s.dateText = reportDate(y, m, d);
  return true;
}

void Lister::report(ReportSink& sink, const ReportSettings& s, const RecordSelection& sel) {
  plsWait(rt_, true, "Building Report - ESCAPE to cancel");
  const bool console = rt_.out->console();
  rt_.out->setConsole(false);
  // Keys typed during the dialogs are dropped, so that an Esc left over from them does not cancel
  // the report at its start.
  discardTypeahead(rt_);
  // Puts the console back and closes the wait message even if the report ends with an exception.
  struct Restore {
    Runtime& rt;
    bool console;
    ~Restore() {
      rt.out->setConsole(console);
      rt.sets.exact = false;
      plsWait(rt, false);
    }
  } restore{rt_, console};
  rt_.sets.exact = false;
  // Only Esc at the head of the key queue stops the report. The lines written so far are kept,
  // since this routine returns normally and the caller finishes the output as usual.
  writeReport(rt_, *wa_, columns_, s, sel, sink, [this] {
    if (rt_.keys->nextKey() != key::Esc) return false;
    discardTypeahead(rt_);
    return true;
  });
}

void Lister::output() {
  const std::string box = makeBox(rt_, 10, 25, 17, 40, dialog::popColour(rt_));
  say(rt_, 10, 27, "[Send to: ]");
  xbase::Menu menu;
  menu.prompt(rt_, 12, 28, "Printer");
  menu.prompt(rt_, 13, 28, "Text File");
  menu.prompt(rt_, 14, 28, "Screen");
  menu.prompt(rt_, 15, 28, "Quit");
  const int where = menu.menuTo(rt_, 1);
  struct Close {
    Runtime& rt;
    const std::string& box;
    ~Close() { unBox(rt, box); }
  } close{rt_, box};
  // Quit and leaving the menu without a choice end here; from now on 1 is the printer, 2 a text
  // file and 3 the screen.
  if (where < 1 || where > 3) return;
  wa_->goTop();
  RecordSelection sel;
  if (!askSelection(sel)) return;
  ReportSettings s;
  if (!askSettings(s, where == 1)) return;
  if (!messYn(rt_, "Print this list now ?")) return;
  if (where == 1) {
    const Value port = memVar(rt_, "_TOOLPRN");
    if (!pReady(rt_, port.isChar() ? port.str() : "LPT1")) return;
    PrinterSink sink(rt_);
    // Printing has to be on before the first byte reaches the sink, and is switched off only after
    // report() has put the console back.
    rt_.out->setPrint(true);
    report(sink, s, sel);
    // Printing off hands the job to the spooler; a refusal goes to the
    // printer error handler, which offers a retry.
    rt_.errors.guard([&] { rt_.out->setPrint(false); });
    return;
  }
  if (where == 2) {
    // Twelve places hold an eight-letter name, the dot and a three-letter extension.
    Value name = Value::chr(std::string(12, ' '));
    popRead(rt_, true, {{"File name to write to: ", &name, "@!"}});
    std::string file = upperOf(trimBoth(name.str()));
    if (lastKey(rt_) == key::Esc || file.empty()) return;
    // SALES becomes SALES.TXT, while a name with a dot anywhere stays as typed. This precedes the
    // check of the name, so the name checked is the one written.
    if (file.find('.') == std::string::npos) {
      file += ".TXT";
      msg(rt_, {Value::chr("File will be sent to disk as " + file)});
    }
    if (auto why = refusedReportName(rt_, file)) {
      msg(rt_, {Value::chr(*why)});
      return;
    }
    FileSink sink(rt_, rt_.env->resolve(file));
    if (!sink.open()) {
      msg(rt_, {Value::chr("Cannot write the file " + file)});
      return;
    }
    report(sink, s, sel);
    if (!sink.commit()) msg(rt_, {Value::chr("Cannot write the file " + file)});
    return;
  }
  rt_.env->remove(rt_.env->resolve(kScreenFile));
  {
    // The inner block ends the sink's life before the viewer opens the file. The file itself stays
    // until ScreenFileGuard removes it at the end of run().
    FileSink sink(rt_, kScreenFile);
    if (!sink.open()) return;
    report(sink, s, sel);
    if (!sink.commit()) return;
  }
  fileRead(rt_, 1, 1, 23, 79, kScreenFile);
}

std::optional<std::vector<ListColumn>> Lister::rebuild(const std::string& stored) {
  // The stored field is padded with blanks, so these go before the last comma can be dropped:
  // "NAME,CITY," gives the names NAME and CITY.
  std::string list = trimRight(stored);
  if (!list.empty()) list.pop_back();  // the comma after the last name
  std::vector<ListColumn> built;
  size_t from = 0;
  while (from <= list.size() && !list.empty()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = trimBoth(list.substr(from, comma - from));
    auto it = std::find_if(names_.begin(), names_.end(),
                           [&](const std::string& n) { return xbase::iequals(n, name); });
    // One unknown name refuses the whole list, so a list made for another table is never restored
    // in part. A blank list is not refused and gives no columns.
    if (it == names_.end()) return std::nullopt;
    built.push_back(columnOf(static_cast<size_t>(it - names_.begin())));
    from = comma + 1;
    if (comma == list.size()) break;
  }
  return built;
}

// Opens PLIST.DBF in a free work area for the duration of a call and
// selects the list's table again afterwards.
struct ListTable {
  explicit ListTable(Runtime& rt) : rt(rt), back(rt.areas->selected()) {}
  // Closing needs the list's own area selected, whatever the call left selected. An area above 0
  // is closed even if open() failed halfway.
  ~ListTable() {
    if (area > 0) {
      rt.areas->select(area);
      rt.areas->closeCurrent();
    }
    rt.areas->select(back);
  }
  bool open(bool create) {
    area = rt.areas->freeArea();
    if (area <= 0) return false;
    rt.areas->select(area);
    if (!rt.env->exists(kListFile)) {
      if (!create || !bldDbf(*rt.areas, kListFile, std::string_view(kListFields))) return false;
      // The new table is closed so that a created file and an existing one both go through the
      // same use() below.
      rt.areas->closeCurrent();
    }
    return rt.errors.guard([&] { rt.areas->use(rt.env->resolve(kListFile)); }) &&
           rt.areas->current().used();
  }
  xbase::WorkArea& wa() { return rt.areas->current(); }
  Runtime& rt;
  int back, area = 0;
};

void Lister::save() {
  const std::string list = fieldList();
  // Tested before the table is opened, so a refused list creates no file. Twenty names of ten
  // letters make 20 * 11 = 220 characters and are refused.
  if (list.size() > kListWidth) {
    msg(rt_, {Value::chr("This list is too long to be stored (" + std::to_string(list.size()) +
                         " of 200 characters)")});
    return;
  }
  ListTable t(rt_);
  // PLIST.DBF is created before the description is asked for, so Esc there can leave an empty
  // table behind; restore() therefore checks for one without records.
  if (!t.open(true)) return;
  Value desc = Value::chr(std::string(45, ' '));
  popRead(rt_, true, {{"Enter a description for this List ", &desc, "@!"}});
  if (lastKey(rt_) == key::Esc || trimBoth(desc.str()).empty()) return;
  // Nothing looks for an equal description, so saving under the same one twice gives two entries.
  t.wa().appendBlank();
  t.wa().put("DESC", Value::chr(upperOf(desc.str())));
  t.wa().put("LIST", Value::chr(list));
  t.wa().flush();
}

void Lister::restore() {
  if (!rt_.env->exists(kListFile)) {
    msg(rt_, {Value::chr("No lists stored in this directory")});
    return;
  }
  ListTable t(rt_);
  if (!t.open(false)) return;
  xbase::WorkArea& wa = t.wa();
  std::vector<std::string> descs, lists;
  // Both vectors are filled in the same pass, so the number picked from the descriptions also
  // finds the field list.
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    descs.push_back(wa.get("DESC").str());
    lists.push_back(wa.get("LIST").str());
  }
  if (descs.empty()) {
    msg(rt_, {Value::chr("No lists stored in this directory")});
    return;
  }
  Value array = Value::newArray(descs.size());
  for (size_t i = 0; i < descs.size(); ++i) (*array.arr())[i] = Value::chr(descs[i]);
  for (;;) {
    // The box starts at row 5 and grows with the entries: three lists end it at row 9 with rows 6
    // to 8 inside. From fourteen on it stays at row 20.
    const int bottom = std::min(6 + static_cast<int>(descs.size()), 20);
    const int k = mChoice(rt_, array, 5, 20, bottom, 70, "[Pick List]");
    if (k <= 0) return;
    // The list is rebuilt aside and takes the place of the current one only
    // when every name was found.
    if (auto built = rebuild(lists[static_cast<size_t>(k - 1)])) {
      columns_ = std::move(*built);
      return;
    }
    msg(rt_, {Value::chr("Invalid list for current datafile")});
    if (!messYn(rt_, "Try again ? ")) return;
  }
}

void Lister::purge() {
  if (!rt_.env->exists(kListFile)) {
    msg(rt_, {Value::chr("No PLIST.DBF found.")});
    return;
  }
  ListTable t(rt_);
  if (!t.open(false)) return;
  // purgem() is handed no work area, so PLIST.DBF has to be the selected one at this point;
  // ListTable saw to that and selects the listed table again afterwards.
  purgem(rt_, true);
}

std::string Lister::run() {
  // Without an open table there is nothing to list, and the query in force is returned unchanged
  // before anything on the screen is touched.
  if (!rt_.areas->current().used()) return query();
  wa_ = &rt_.areas->current();
  ensureColourScheme(rt_);
  for (int i = 0; i < wa_->fieldCount(); ++i) {
    const auto& f = wa_->field(i);
    names_.push_back(f.name);
    desc_.push_back(f.name);
    types_.push_back(f.type);
    lens_.push_back(f.width);
  }
  ScreenFileGuard screenFile(rt_);
  const ScreenState state = saveState(rt_);
  const std::string screen = saveScreen(rt_, 0, 0, 24, 79);
  const uint32_t record = wa_->recno();
  struct Leave {
    Runtime& rt;
    const ScreenState& state;
    const std::string& screen;
    uint32_t record;
    // Runs on each return after this point. The record comes back first, then the settings and the
    // F10 key, and last the saved screen and its state. F10 is left without a handler.
    ~Leave() {
      if (rt.areas->current().used()) rt.areas->current().go(record);
      rt.sets.exact = false;
      rt.keys->setKey(key::F10, {});
      restScreen(rt, 0, 0, 24, 79, screen);
      restoreState(rt, state);
    }
  } leave{rt_, state, screen, record};
  const Value port = memVar(rt_, "_TOOLPRN");
  if (!port.isChar()) setPublicVar(rt_, "_TOOLPRN", Value::chr("LPT1"));
  rt_.errors.guard([&] { rt_.out->setPrinter(memVar(rt_, "_TOOLPRN").str()); });

  const BoxScheme scheme = boxScheme(rt_);
  setColour(rt_, dialog::schemeColour(rt_, "C_NORMCOL", "W+/B,N/W,,,W/B"));
  bxx(rt_, Rect{0, 0, 24, 79}, standard(rt_), 0, 7, scheme.frame);
  makeBox(rt_, 1, 1, 10, 50, dialog::popColour(rt_));
  say(rt_, 1, 5, "[List Builder]");
  makeBox(rt_, 18, 1, 23, 78, dialog::popColour(rt_));
  say(rt_, 18, 2, "Current Fields to List:");
  int choice = 1;
  for (;;) {
    setColour(rt_, dialog::popColour(rt_));
    // Both labels are 14 characters long, so either one covers the other completely. They are
    // redrawn each round because the output dialog can change the query.
    say(rt_, 2, 60, trimBoth(query()).empty() ? "[No Query    ]" : "[Query Active]");
    showList();
    showCount(2);
    setColour(rt_, dialog::popMenuColour(rt_));
    xbase::Menu menu;
    const char* const entries[] = {"Pick fields to list",
                                   "Modify fields to list",
                                   "Output list ",
                                   "Save list definition to disk",
                                   "Restore list definition from disk",
                                   "Delete stored definitions"};
    int row = 2;
    for (const char* e : entries) menu.prompt(rt_, row++, 3, e);
    menu.prompt(rt_, row++, 3, "Choose Printer Port  (now " + memVar(rt_, "_TOOLPRN").str() + ")");
    menu.prompt(rt_, row++, 3, "Quit");
    choice = menu.menuTo(rt_, choice);
    switch (choice) {
      case 1: pickFields(true); break;
      case 2: pickFields(false); break;
      case 3:
        // Output and saving need at least one column; without any the choice does nothing and the
        // menu returns.
        if (!columns_.empty()) output();
        break;
      case 4:
        if (!columns_.empty()) save();
        break;
      case 5: restore(); break;
      case 6: purge(); break;
      case 7: prnPort(rt_); break;
      default: return query();
    }
  }
}

}  // namespace

std::string lister(Runtime& rt) {
  // A new Lister for each call, so the chosen columns last only until the menu is left, while the
  // query and the port live on in public variables.
  xbase::ProcScope scope(rt.errors, "LISTER");
  return Lister(rt).run();
}

void printLists(Runtime& rt) { lister(rt); }

void registerListerFunctions(xbase::Registry& r) {
  // Up to two arguments are accepted for the sake of the calling expression, but neither is read.
  r.add("LISTER", 0, 2, [](Runtime& rt, std::span<Value>) { return Value::chr(lister(rt)); });
}

}  // namespace tl
