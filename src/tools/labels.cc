/*
 * Edits, stores and prints mailing labels. A LabelDef holds six sizes and the content lines, which
 * are expressions over the open table; encodeLabelFile and decodeLabelFile turn it into a
 * fixed-size byte image and back. cLabel runs one CLabel, whose menu works on def_ and file_: a
 * label file must be opened or created before its sizes, contents or output can be used. The two
 * editors keep the former definition in saved_ until the user agrees to save. generate() gathers
 * the record choice and sheet settings for printLabels, which composes rows in a buffer and writes
 * them to a LabelSink.
 */
#include "tools/labels.h"

#include <algorithm>

#include "tools/filecheck.h"
#include "tools/query.h"
#include "tools/tagging.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/input/menuto.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

// Each line starts as blanks of the full width, the form in which decodeLabelFile and the contents
// editor also leave it.
LabelDef::LabelDef() { lines.fill(std::string(kLabelLineWidth, ' ')); }

namespace {

// The arguments stand in the order of the numbers in the file image, so decodeLabelFile passes its
// six values straight through.
void setSizes(LabelDef& d, int h, int w, int m, int lb, int sb, int a) {
  d.height = h, d.width = w, d.margin = m, d.linesBetween = lb, d.spacesBetween = sb, d.across = a;
}

// Gives exactly n characters: longer text is cut, shorter text filled with blanks.
std::string padTo(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.append(n - t.size(), ' ');
  return t;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// The three presets replace the sizes and leave the content lines alone. Cheshire, three across,
// gives rows of 32+2+32+2+32 = 100 characters.
void setStandard(LabelDef& d) { setSizes(d, 5, 35, 0, 1, 0, 1); }
void setLarge(LabelDef& d) { setSizes(d, 8, 40, 0, 1, 0, 1); }
void setCheshire(LabelDef& d) { setSizes(d, 5, 32, 0, 1, 2, 3); }

// In the image the first and last bytes hold 2, the six numbers take bytes 61 to 72, and the
// content lines follow from byte 73, each kLabelLineWidth bytes long. Bytes 1 to 60 stay blank.
std::string encodeLabelFile(const LabelDef& d) {
  std::string b(kLabelFileSize, ' ');
  b[0] = 2;
  const int numbers[] = {d.height, d.width, d.margin, d.linesBetween, d.spacesBetween, d.across};
  for (int i = 0; i < 6; ++i) {
    // Low byte first: a width of 35 is stored as 35 and 0. Just one byte carries the value, so
    // numbers have to stay below 256.
    b[61 + 2 * i] = static_cast<char>(numbers[i] & 0xFF);
    b[62 + 2 * i] = 0;
  }
  for (int k = 0; k < kLabelLines; ++k)
    b.replace(73 + static_cast<size_t>(k) * kLabelLineWidth, kLabelLineWidth,
              padTo(d.lines[static_cast<size_t>(k)], kLabelLineWidth));
  b[kLabelFileSize - 1] = 2;
  return b;
}

// Refuses an image with a wrong size, marker byte or number instead of guessing a replacement. The
// first failure found is put into why, when the caller gave one, and the result is empty.
std::optional<LabelDef> decodeLabelFile(std::string_view b, std::string* why) {
  const auto fail = [&](std::string reason) -> std::optional<LabelDef> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // The size is checked first because everything below reads at fixed offsets up to the last byte.
  if (b.size() != kLabelFileSize)
    return fail("a label file holds 1034 bytes, this one " + std::to_string(b.size()));
  if (b[0] != 2 || b[kLabelFileSize - 1] != 2) return fail("its first or last byte is not 2");
  // Each number is 16 bits, of which only values up to 99 are meaningful.
  const auto number = [&](size_t off) {
    // The casts keep a byte above 127 from being widened as a negative number. Bytes 44 and 1 give
    // 44 + 256 = 300, which the left margin's range of 0-99 then refuses.
    return static_cast<int>(static_cast<unsigned char>(b[off]) |
                            (static_cast<unsigned char>(b[off + 1]) << 8));
  };
  struct Range {
    const char* name;
    int lo, hi;
  };
  // The entries follow the order of the numbers in the image, as v[i] is tested against
  // kRanges[i]. The Edit form in dimensions() applies the same limits, so a change here belongs
  // there too.
  static const Range kRanges[] = {{"label height", 1, kLabelLines},
                                  {"label width", 1, kLabelLineWidth},
                                  {"left margin", 0, 99},
                                  {"lines between labels", 0, 9},
                                  {"spaces between labels", 0, 9},
                                  {"labels across", 1, 9}};
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = number(61 + 2 * static_cast<size_t>(i));
    if (v[i] < kRanges[i].lo || v[i] > kRanges[i].hi)
      return fail(std::string("its ") + kRanges[i].name + " " + std::to_string(v[i]) +
                  " is outside " + std::to_string(kRanges[i].lo) + "-" +
                  std::to_string(kRanges[i].hi));
  }
  LabelDef d;
  setSizes(d, v[0], v[1], v[2], v[3], v[4], v[5]);
  for (int k = 0; k < kLabelLines; ++k) {
    std::string line(b.substr(73 + static_cast<size_t>(k) * kLabelLineWidth, kLabelLineWidth));
    // A NUL or other control byte is no part of an expression text.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    d.lines[static_cast<size_t>(k)] = std::move(line);
  }
  return d;
}

// Squeezes runs of blanks to one and drops those at either end, so "  A   B " gives "A B". A gap
// is only noted when it is met and written before the next character, which is why a trailing one
// does not come out.
std::string sflb21(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  for (char c : s) {
    if (c == ' ') {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// A blank line is Ok because it prints nothing. Otherwise the evaluator's type answer for the
// trimmed text decides: M is a memo, and an empty answer or one starting with U makes the line
// invalid.
LineCheck checkContentLine(Runtime& rt, std::string_view line) {
  if (blank(line)) return LineCheck::Ok;
  const std::string t = rt.eval->typeOf(trimBoth(std::string(line)));
  if (t == "M") return LineCheck::Memo;
  if (t.empty() || t[0] == 'U') return LineCheck::Invalid;
  return LineCheck::Ok;
}

// Only the lines within the label height count; text held in lines below it cannot make a
// definition fail.
bool definitionMatches(Runtime& rt, const LabelDef& d) {
  for (int k = 0; k < d.height && k < kLabelLines; ++k)
    if (checkContentLine(rt, d.lines[static_cast<size_t>(k)]) != LineCheck::Ok) return false;
  return true;
}

// Lays out one row of labels with the margin, gaps and line spacing printLabels uses, with an X
// for each character position. The Standard sizes give five lines of 35 X and one empty line.
std::string testPattern(const LabelDef& d) {
  std::string line(static_cast<size_t>(d.margin), ' ');
  for (int a = 0; a < d.across; ++a) {
    if (a > 0) line.append(static_cast<size_t>(d.spacesBetween), ' ');
    line.append(static_cast<size_t>(d.width), 'X');
  }
  std::string out;
  for (int k = 0; k < d.height; ++k) out += line + "\r\n";
  for (int k = 0; k < d.linesBetween; ++k) out += "\r\n";
  return out;
}

namespace {

// One content line compiled, with a quick way for a bare character field.
struct CompiledLine {
  // Compiled only when rawField stays -1.
  xbase::Expr expr;
  int rawField = -1;  // a character field whose bytes are the text
};

// The text of a content line's value as a label shows it: numbers and dates
// as the field picker converts them (an empty date as nothing), logicals as
// YES or NO.
std::string lineText(const Value& v, const xbase::Sets& sets) {
  if (v.isChar()) return v.str();
  if (v.isNum()) return xbase::strOf(v, sets);
  // An empty date is an empty field, dropped like any other.
  if (v.isDate()) return v.day() == 0 ? std::string() : xbase::dtoc(v.day(), sets);
  if (v.isLogic()) return v.logic() ? "YES" : "NO ";
  // A value of any other type gives no text, so its line is dropped.
  return {};
}

}  // namespace

// Prints the chosen records, copies included, and returns the number of labels made. A record's
// text is built once in label, set beside its neighbours in row, and moved to buf when the row is
// full. The work area is walked from the top and stays where the walk ended. Both nextSheet and
// progress may be empty functions.
long printLabels(Runtime& rt, xbase::WorkArea& wa, const LabelDef& d, const RecordChoice& choice,
                 const LabelRun& run, LabelSink& out, const std::function<bool()>& nextSheet,
                 const std::function<void(long)>& progress) {
  // The sizes are clamped here as well, because they set array sizes and a definition need not
  // have come through decodeLabelFile.
  const size_t height = static_cast<size_t>(std::clamp(d.height, 1, kLabelLines));
  const size_t width = static_cast<size_t>(std::clamp(d.width, 1, kLabelLineWidth));
  const int across = std::max(d.across, 1);
  const int copies = std::max(run.copies, 1);
  std::vector<std::optional<CompiledLine>> lines(height);
  for (size_t k = 0; k < height; ++k) {
    const std::string text = trimBoth(d.lines[k]);
    // A blank content line leaves its entry unset, and makeLabel passes over it.
    if (text.empty()) continue;
    CompiledLine c;
    // A bare character field needs no evaluation, as its bytes can be taken from the record.
    // Anything else, the name of a numeric field included, is compiled once here and evaluated for
    // each record.
    const int f = wa.fieldIndex(text);
    if (f >= 0 && wa.field(f).type == 'C' && wa.table()) c.rawField = f;
    else c.expr = rt.eval->compile(text);
    lines[k] = std::move(c);
  }
  const std::string margin(static_cast<size_t>(std::max(d.margin, 0)), ' ');
  const std::string between(static_cast<size_t>(std::max(d.spacesBetween, 0)), ' ');
  const std::string gapLines = [&] {
    std::string s;
    for (int k = 0; k < d.linesBetween; ++k) s += "\r\n";
    return s;
  }();
  std::string topLines;
  for (int k = 0; k < run.topMargin; ++k) topLines += "\r\n";

  std::vector<std::string> row(height);    // the output lines of the row being filled
  std::vector<std::string> label(height);  // the current record's label lines
  int pos = 0;
  std::string buf;
  const auto flushRow = [&] {
    // With no label waiting there is nothing to do, so sheet breaks and the end of the run can
    // call this without adding an empty row.
    if (pos == 0) return;
    for (std::string& l : row) {
      buf += l;
      buf += "\r\n";
      l.clear();
    }
    buf += gapLines;
    pos = 0;
    // Output is gathered and handed on at the end of a row once 65,536 bytes have come together,
    // instead of once for each row.
    if (buf.size() >= (1u << 16)) {
      out.write(buf);
      buf.clear();
    }
  };
  const auto addLabel = [&] {
    for (size_t k = 0; k < height; ++k) {
      std::string& l = row[k];
      // The margin comes once, before the first label of the row; each later label is preceded by
      // the gap between labels.
      l += pos == 0 ? margin : between;
      const std::string& t = label[k];
      // The text is cut or filled to exactly the label width, so that the next label in the row
      // starts in the same column on each line.
      l.append(t, 0, std::min(t.size(), width));
      if (t.size() < width) l.append(width - t.size(), ' ');
    }
    ++pos;
    if (pos >= across) flushRow();
  };
  const auto makeLabel = [&] {
    size_t n = 0;
    // The raw bytes are used only when the table's record could be loaded; otherwise the same
    // field is read through get() below.
    const bool loaded = wa.table() && wa.table()->load().isOk();
    for (size_t k = 0; k < height; ++k) {
      if (!lines[k]) continue;
      std::string text;
      if (lines[k]->rawField >= 0 && loaded) text = sflb21(wa.table()->raw(lines[k]->rawField));
      else if (lines[k]->rawField >= 0)
        text = sflb21(lineText(wa.get(lines[k]->rawField), rt.sets));
      else text = sflb21(lineText(rt.eval->eval(lines[k]->expr), rt.sets));
      if (text.empty()) continue;  // an empty line gives way to the lines below it
      label[n++] = std::move(text);
    }
    // label is reused for each record, so the places left over must be emptied, or text of the
    // previous record would print again.
    for (; n < height; ++n) label[n].clear();
  };

  buf += topLines;
  long printed = 0, onSheet = 0;
  bool stopped = false;
  for (wa.goTop(); !wa.eof() && !stopped; wa.skip()) {
    if (!choice.matches(rt, wa)) continue;
    // A maximum of 0 means no limit. This test saves making a label that would not print; the one
    // in the copies loop stops within a record. With a maximum of 5 and 2 copies, the third record
    // prints one label.
    if (run.maximum > 0 && printed >= run.maximum) break;
    makeLabel();
    for (int c = 0; c < copies; ++c) {
      if (run.maximum > 0 && printed >= run.maximum) break;
      // The sheet changes only when another label is waiting, so a last sheet that is exactly full
      // does not start a new one. With 10 labels a sheet and 3 across, the rows hold 3, 3, 3 and
      // 1.
      if (run.sheets && run.perSheet > 0 && onSheet >= run.perSheet) {
        // The row holding the sheet's last labels is printed on that sheet.
        flushRow();
        if (run.ejectEach) buf += '\f';
        buf += topLines;
        onSheet = 0;
        if (run.pauseBetween && nextSheet) {
          // What is gathered so far has to reach the sink before the user is asked, or the end of
          // the finished sheet would still be waiting in buf.
          out.write(buf);
          buf.clear();
          if (!nextSheet()) {
            // The break leaves just the copies loop; stopped ends the record loop. onSheet is
            // already 0, so no further form feed is added at the end.
            stopped = true;
            break;
          }
        }
      }
      ++printed;
      ++onSheet;
      addLabel();
    }
    if (progress) progress(printed);
  }
  flushRow();
  // Earlier sheets were ejected at the sheet change; the last one is ejected here if it holds a
  // label.
  if (run.sheets && run.ejectEach && onSheet > 0) buf += '\f';
  out.write(buf);
  return printed;
}

namespace {

constexpr const char* kNoLabelFiles = "No label files (.LBL) found in this directory.";
constexpr const char* kNoMatchOpen = "That label file doesn't match this Database";
constexpr const char* kNoMatchPrint = "That label file doesn't seem to match this Database";
constexpr const char* kMemoRefused = "Field is type MEMO, can't include in label";

Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

std::string popColour(Runtime& rt) { return dialog::popColour(rt); }
std::string menuColour(Runtime& rt) { return dialog::popMenuColour(rt); }
std::string normColour(Runtime& rt) {
  return dialog::schemeColour(rt, "C_NORMCOL", "W+/B,N/W,,,W/B");
}

// The labels to the printer device (SET PRINT ON, console off).
class PrinterSink : public LabelSink {
 public:
  explicit PrinterSink(Runtime& rt) : rt_(rt) {}
  void write(std::string_view bytes) override { rt_.out->qqout(bytes); }

 private:
  Runtime& rt_;
};

// Printer output on with the console off for the duration of a print; off
// again (the job handed to the spooler) on every way out.
struct PrintScope {
  // The console state found on entry is kept for the destructor, because testPrint() and the
  // next-sheet question change it during a print.
  explicit PrintScope(Runtime& rt) : rt(rt), console(rt.out->console()) {
    rt.out->setConsole(false);
    rt.out->setPrint(true);
  }
  ~PrintScope() {
    rt.out->setConsole(console);
    // A refusal of the spooler goes to the printer error handler.
    rt.errors.guard([&] { rt.out->setPrint(false); });
  }
  Runtime& rt;
  bool console;
};

// One activation of CLABEL.
class CLabel {
 public:
  CLabel(Runtime& rt, const Value& flds, const Value& fdes, const Value& types);
  void run();

 private:
  void draw();  // SFLB_DRAW
  std::vector<std::string> labelFiles();
  void openFile();
  void newFile();
  void eraseFile();
  bool needFile();
  void dimensions();
  void contents();
  void fieldPicker();  // SFLB_GETF
  void help();         // SFLB_HELP
  void testPrint();
  void generate();
  bool readFile(const std::string& name, LabelDef& into, bool quiet);
  void writeFile();                        // SFLB_WRITE
  bool makeFile(const std::string& name);  // SFLB_MAKEL
  std::string query() const;

  Runtime& rt_;
  xbase::WorkArea* wa_;
  std::vector<std::string> names_, desc_;
  std::vector<char> types_;
  // def_ is the definition being worked on; saved_ is the copy taken when dimensions() or
  // contents() opens, used to undo the edit.
  LabelDef def_, saved_;
  // Empty while no label file is in use, which is what needFile() tests.
  std::string file_;  // CURR_FILE
  // Filled through tagIt and read by generate(); the tags last as long as this activation.
  Value tagged_ = Value::newArray(kTagsForPurge);
  LabelRun settings_;  // the sheet settings persist within the activation
  // Kept between calls, so the field list opens again at the field picked last.
  int lastPick_ = 1;
  // Makes the next check of a content line fail once, so that the text fieldPicker() stuffs lands
  // in the same input.
  bool refuseOnce_ = false;
};

// The caller's lists are used only when all three are arrays, and reading stops at the first name
// that is not a character value. A missing description falls back to the name and a missing type
// to C, so names_, desc_ and types_ stay equally long. Otherwise the table's own fields fill them.
CLabel::CLabel(Runtime& rt, const Value& flds, const Value& fdes, const Value& types)
    : rt_(rt), wa_(&rt.areas->current()) {
  if (flds.isArray() && fdes.isArray() && types.isArray()) {
    const auto& f = *flds.arr();
    const auto& d = *fdes.arr();
    const auto& t = *types.arr();
    for (size_t i = 0; i < f.size(); ++i) {
      if (!f[i].isChar()) break;
      names_.push_back(trimBoth(f[i].str()));
      desc_.push_back(i < d.size() && d[i].isChar() ? d[i].str() : f[i].str());
      types_.push_back(
          i < t.size() && t[i].isChar() && !t[i].str().empty()
              ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[i].str()[0])))
              : 'C');
    }
    return;
  }
  for (int i = 0; i < wa_->fieldCount(); ++i) {
    names_.push_back(wa_->field(i).name);
    desc_.push_back(wa_->field(i).name);
    types_.push_back(wa_->field(i).type);
  }
}

// An unset or non-character QUERY_EXP counts as no query.
std::string CLabel::query() const {
  const Value q = memVar(rt_, "QUERY_EXP");
  return q.isChar() ? q.str() : std::string();
}

// Paints frames and titles only; run() writes the file, table and printer lines on each pass of
// its loop.
void CLabel::draw() {
  const BoxScheme scheme = boxScheme(rt_);
  setColour(rt_, normColour(rt_));
  bxx(rt_, Rect{0, 0, 24, 79}, standard(rt_), 0, 7, scheme.frame);
  setColour(rt_, menuColour(rt_));
  bxx(rt_, Rect{1, 1, 16, 50}, standard(rt_), 0, 7, scheme.frame);
  bxx(rt_, Rect{18, 1, 23, 78}, standard(rt_), 0, 7, scheme.frame);
  say(rt_, 1, 5, "[Mailing Labels]");
  say(rt_, 18, 2, "[Label File:]");
}

std::vector<std::string> CLabel::labelFiles() {
  std::vector<std::string> names;
  // A failed search gives the same empty list as a folder without label files, and the callers
  // report both alike.
  auto found = rt_.env->glob("*.LBL");
  if (found.isOk())
    for (const auto& e : found.value()) names.push_back(e.name);
  return names;
}

// into changes only when the whole file decodes, so a failure leaves the caller's definition as it
// was. quiet holds back the messages; a file that does not exist gives false without one in either
// case.
bool CLabel::readFile(const std::string& name, LabelDef& into, bool quiet) {
  const std::string path = rt_.env->resolve(name);
  if (!rt_.env->exists(path)) return false;
  std::string bytes;
  auto f = rt_.env->open(path, xbase::OpenMode::Read);
  // A failed open hands its status on as the size result, so the one test below covers both
  // failures.
  auto size = f.isOk() ? f.value()->size() : xbase::Result<uint64_t>(f.status());
  if (!size.isOk()) {
    if (!quiet) msg(rt_, {Value::chr("Cannot read the label file " + shownFileName(name))});
    return false;
  }
  // Anything larger than a label file is not one: only its size is told.
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size.value(), kLabelFileSize + 1)));
  size_t got = 0;
  // A failed read counts as no bytes at all.
  if (!f.value()->read(0, bytes.data(), bytes.size(), &got).isOk()) got = 0;
  bytes.resize(got);
  std::string why;
  if (size.value() > kLabelFileSize) bytes.append(1, ' ');
  auto d = decodeLabelFile(bytes, &why);
  if (!d) {
    if (size.value() > kLabelFileSize) why = "a label file holds 1034 bytes, this one more";
    if (!quiet)
      msg(rt_, {Value::chr(shownFileName(name) + " is not a usable label file:"), Value::chr(why)});
    return false;
  }
  into = *d;
  return true;
}

// A file already there is left as it is and counts as success. Otherwise the current sizes with
// blank content lines are written to a scratch file, and the commit is reached only when that
// write succeeded.
bool CLabel::makeFile(const std::string& name) {
  const std::string path = rt_.env->resolve(name);
  if (rt_.env->exists(path)) return true;
  LabelDef fresh;
  fresh.height = def_.height, fresh.width = def_.width, fresh.margin = def_.margin;
  fresh.linesBetween = def_.linesBetween, fresh.spacesBetween = def_.spacesBetween;
  fresh.across = def_.across;
  std::string tmp;
  auto f = rt_.env->createScratch(path, &tmp);
  const std::string bytes = encodeLabelFile(fresh);
  if (f.isOk() && f.value()->write(0, bytes.data(), bytes.size()).isOk() &&
      rt_.env->commitScratch(f.take(), tmp, path).isOk())
    return true;
  if (f.isOk()) rt_.env->remove(tmp);
  msg(rt_, {Value::chr("Cannot write the label file " + shownFileName(name))});
  return false;
}

// Does nothing when no file is in use or when it is gone from the disk, so saving does not bring
// an erased file back. As in makeFile(), the commit is reached only after a successful write to
// the scratch file.
void CLabel::writeFile() {
  if (file_.empty()) return;
  const std::string path = rt_.env->resolve(file_);
  if (!rt_.env->exists(path)) return;
  std::string tmp;
  auto f = rt_.env->createScratch(path, &tmp);
  const std::string bytes = encodeLabelFile(def_);
  if (f.isOk() && f.value()->write(0, bytes.data(), bytes.size()).isOk() &&
      rt_.env->commitScratch(f.take(), tmp, path).isOk())
    return;
  msg(rt_, {Value::chr("Cannot write the label file " + shownFileName(file_))});
}

// The chosen file is read into a local definition and checked against the open table first. def_
// and file_ change together after both steps succeed, so a refused file leaves the current one in
// use.
void CLabel::openFile() {
  const std::vector<std::string> files = labelFiles();
  if (files.empty()) {
    msg(rt_, {Value::chr(kNoLabelFiles)});
    return;
  }
  const int k = mChoice(rt_, textArray(shownFileNames(files)), 5, 5, 10, 20, "Label Files");
  if (k <= 0) return;
  const std::string name = files[static_cast<size_t>(k - 1)];
  LabelDef d;
  if (!readFile(name, d, false)) return;
  if (!definitionMatches(rt_, d)) {
    msg(rt_, {Value::chr(kNoMatchOpen)});
    return;
  }
  def_ = d;
  file_ = name;
}

void CLabel::newFile() {
  Value name = Value::chr(std::string(8, ' '));
  popRead(rt_, false, {{"Name of label file:", &name, "@!"}});
  const std::string n = xbase::upper(trimBoth(name.str()));
  if (lastKey(rt_) == key::Esc || n.empty()) return;
  const std::string file = n + ".LBL";
  // A bare name of the current folder, not one of the program's files.
  if (std::string why = typedFileProblem(rt_, file);
      !why.empty() || n.find('.') != std::string::npos) {
    msg(rt_, {Value::chr(why.empty() ? kNotAFileName : why)});
    return;
  }
  // makeFile() takes the sizes from def_, so the defaults must be in place before it is called.
  def_ = LabelDef();
  if (!makeFile(file)) return;
  // resolve() can give a path with folders; the part after the last slash is kept as the name in
  // use.
  file_ = rt_.env->resolve(file);
  if (file_.find('/') != std::string::npos) file_ = file_.substr(file_.rfind('/') + 1);
}

void CLabel::eraseFile() {
  const std::vector<std::string> files = labelFiles();
  if (files.empty()) {
    msg(rt_, {Value::chr(kNoLabelFiles)});
    return;
  }
  const int k =
      mChoice(rt_, textArray(shownFileNames(files)), 5, 5, 10, 30, "Label File to Erase:");
  if (k <= 0) return;
  const std::string name = files[static_cast<size_t>(k - 1)];
  if (!messYn(rt_, "Erase :" + shownFileName(name) + "?")) return;
  if (!rt_.env->remove(rt_.env->resolve(name)).isOk()) {
    msg(rt_, {Value::chr("Cannot erase " + shownFileName(name))});
    return;
  }
  // The erased file is no longer the one in use.
  if (xbase::iequals(name, file_)) file_.clear();
}

bool CLabel::needFile() {
  if (!file_.empty()) return true;
  msg(rt_, {Value::chr("You need to either -"), Value::chr("  -select a label file"),
            Value::chr("  -create a new label file")});
  return false;
}

// Changes the sizes in def_ directly and leaves only through Quit, which either saves them or
// brings saved_ back. The lower box is opened first and closed last, so each box uncovers what was
// there when it was drawn.
void CLabel::dimensions() {
  const std::string before = colour(rt_);
  const std::string lower = makeBox(rt_, 11, 0, 24, 79, popColour(rt_), 0);
  say(rt_, 24, 14, "[Sample Label Format]");
  static const char* const kPicture[] = {
      "<-- Number of labels across page -->",
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF  "
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xB3                \xB3  \xB3                \xB3 \x18",
      "\xB3                \xB3  \xB3                \xB3 Label Height",
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9  "
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 \x19",
      "                                      <---lines between labels",
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF  "
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xB3                \xB3  \xB3                \xB3",
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9  "
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
      "<--------Label Width------>   ^ Spaces between labels"};
  for (int i = 0; i < 10; ++i) say(rt_, 12 + i, 5, kPicture[i]);
  const std::string upper = makeBox(rt_, 0, 0, 10, 79, popColour(rt_), 0);
  say(rt_, 2, 7, "[Label Dimensions]");
  putText(rt_, 5, 5, "\xC3" + std::string(69, '\xC4') + "\xB4", standard(rt_));
  putText(rt_, 5, 42, "\xC2", standard(rt_));
  for (int r = 6; r <= 8; ++r) putText(rt_, r, 42, "\xB3", standard(rt_));
  putText(rt_, 9, 42, "\xC1", standard(rt_));
  saved_ = def_;
  // A one-digit number gets a leading blank, so an 8 shown over a 35 leaves no stray digit.
  const auto two = [](int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? " " + s : s;
  };
  const auto show = [&] {
    say(rt_, 6, 7, "Label Height (# characters)  ");
    say(rt_, 7, 7, "Label Width  (# characters)  ");
    say(rt_, 8, 7, "Left Margin  (# characters)  ");
    say(rt_, 6, 38, two(def_.height));
    say(rt_, 7, 38, two(def_.width));
    say(rt_, 8, 38, two(def_.margin));
    say(rt_, 6, 44, "# Lines between labels       ");
    say(rt_, 7, 44, "# Spaces between labels      ");
    say(rt_, 8, 44, "# Labels across             ");
    say(rt_, 6, 72, std::to_string(def_.linesBetween));
    say(rt_, 7, 72, std::to_string(def_.spacesBetween));
    say(rt_, 8, 72, std::to_string(def_.across));
  };
  int choice = 1;
  for (;;) {
    show();
    say(rt_, 4, 10, "(3.5 x 15/16)    (4 x 1 7/16)   (3 2/10 x 11/12)");
    xbase::Menu menu;
    menu.prompt(rt_, 3, 10, "Standard");
    menu.prompt(rt_, 3, 27, "Large");
    menu.prompt(rt_, 3, 41, "Cheshire");
    menu.prompt(rt_, 3, 60, "Edit ");
    menu.prompt(rt_, 3, 67, "Quit");
    choice = menu.menuTo(rt_, choice);
    if (choice == 0) {
      choice = 1;
      continue;  // Esc only shows the menu again
    }
    if (choice == 1) setStandard(def_);
    if (choice == 2) setLarge(def_);
    if (choice == 3) setCheshire(def_);
    if (choice == 4) {
      say(rt_, 3, 10, "Editing contents....");
      // The form works on copies, so that Esc can drop them; def_ takes them over when the read
      // ended with any other key.
      Value h = Value::num(def_.height), w = Value::num(def_.width), m = Value::num(def_.margin);
      Value lb = Value::num(def_.linesBetween), sb = Value::num(def_.spacesBetween);
      Value a = Value::num(def_.across);
      // Each value within its range: a label has at least one line, one
      // character and one label across.
      const auto within = [](Value& v, int lo, int hi) {
        // The check refers to the input's Value itself, not to a copy, so that Value has to live
        // until the read is over.
        return [&v, lo, hi] { return v.num() >= lo && v.num() <= hi; };
      };
      xbase::GetList gets;
      const auto add = [&](int row, int col, Value& v, const char* pic, std::function<bool()> ok) {
        xbase::GetInput in;
        in.row = row, in.col = col;
        in.bind = xbase::GetBinding::ref(v);
        in.picture = pic;
        in.valid = std::move(ok);
        gets.add(rt_, std::move(in));
      };
      add(6, 38, h, "99", within(h, 1, kLabelLines));
      add(7, 38, w, "99", within(w, 1, kLabelLineWidth));
      add(8, 38, m, "99", within(m, 0, 99));
      add(6, 72, lb, "9", within(lb, 0, 9));
      add(7, 72, sb, "9", within(sb, 0, 9));
      add(8, 72, a, "9", within(a, 1, 9));
      setCursorOn(rt_, true);
      gets.read(rt_);
      setCursorOn(rt_, false);
      say(rt_, 3, 10, std::string(20, ' '));
      if (lastKey(rt_) != key::Esc)
        setSizes(def_, static_cast<int>(h.num()), static_cast<int>(w.num()),
                 static_cast<int>(m.num()), static_cast<int>(lb.num()), static_cast<int>(sb.num()),
                 static_cast<int>(a.num()));
    }
    if (choice == 5) {
      if (messYn(rt_, "Save changes ?")) {
        for (int k = def_.height; k < kLabelLines; ++k)
          def_.lines[static_cast<size_t>(k)] = std::string(kLabelLineWidth, ' ');
        writeFile();
      } else {
        def_ = saved_;
      }
      break;
    }
  }
  unBox(rt_, upper);
  unBox(rt_, lower);
  setColour(rt_, before);
}

void CLabel::help() {
  const std::string box = makeBox(rt_, 7, 2, 22, 78, popColour(rt_));
  say(rt_, 9, 4, "Help with Label Contents");
  say(rt_, 11, 4, "Label contents may contain: ");
  say(rt_, 12, 4, "   1) Field names from the current Datafile");
  say(rt_, 13, 4, "   2) Text (enclosed by '' or \"\" )");
  say(rt_, 14, 4, "   3) Spaces - represented by '  '");
  say(rt_, 16, 4, "All but single spaces will be removed and ");
  say(rt_, 17, 4, "blank lines will be shifted up at printing.");
  say(rt_, 19, 4, "Example : LASTNAME+' '+FIRSTNAME ");
  say(rt_, 21, 4, "(press a key..)");
  waitKey(rt_, 0);
  unBox(rt_, box);
}

// Builds one content line from the marked fields and shows it with a sample from the current
// record. NAME and a numeric ZIP give NAME+" "+str(ZIP). Nothing is returned: the finished line
// reaches the input being edited as stuffed keys.
void CLabel::fieldPicker() {
  const bool exact = rt_.sets.exact;
  rt_.sets.exact = true;
  // In here F10 stuffs Esc, so achoice returns 0 and the loop ends. The former handler has to come
  // back afterwards, because run() gives F10 another meaning for the forms.
  xbase::KeyHandler oldF10 =
      rt_.keys->setKey(key::F10, [this](int, const xbase::WaitPlace&) { stuffKey(rt_, key::Esc); });
  const std::string before = colour(rt_);
  const std::string top = makeBox(rt_, 0, 0, 17, 78, popColour(rt_), 0);
  say(rt_, 0, 12, "*-Select/Deselect Fields for Label line contents-*");
  say(rt_, 17, 15, "*-Press F10 when done    -*");
  const std::string bottom = makeBox(rt_, 18, 0, 24, 78, popColour(rt_), 0);
  say(rt_, 24, 15, "*-Current line CONTENTS & SAMPLE-*");
  std::vector<bool> marked(names_.size(), false);
  std::string line;
  const auto part = [&](size_t i) -> std::string {
    // Each part has to be character text, since the parts are joined with + around a quoted blank.
    switch (types_[i]) {
      case 'N': return "str(" + names_[i] + ")";
      case 'D': return "dtoc(" + names_[i] + ")";
      case 'L': return "iif(" + names_[i] + ",\"YES\",\"NO \")";
      default: return names_[i];
    }
  };
  for (;;) {
    if (!line.empty()) {
      say(rt_, 20, 3, "[CONTENTS:" + padTo(line, kLabelLineWidth) + "]");
      std::string sample;
      // An expression that fails leaves the sample empty. The text goes through the same
      // conversion and squeezing as in printLabels, so the width warning below measures what would
      // print.
      rt_.errors.guard([&] { sample = sflb21(lineText(rt_.eval->eval(line), rt_.sets)); });
      say(rt_, 21, 3, "[SAMPLE  :" + padTo(sample, kLabelLineWidth) + "]");
      say(rt_, 23, 3,
          static_cast<int>(sample.size()) > def_.width ? "!Warning! Label width exceeded"
                                                       : std::string(30, ' '));
    } else {
      clearRegion(rt_, 20, 1, 23, 77);
    }
    std::vector<std::string> items;
    for (size_t i = 0; i < desc_.size(); ++i)
      items.push_back((marked[i] ? "\xFB " : "  ") + desc_[i]);
    xbase::AchoiceOptions o;
    o.initial = lastPick_;
    const int k = xbase::achoice(rt_, 2, 11, 16, 59, items, o);
    if (k <= 0) break;
    lastPick_ = k;
    const size_t i = static_cast<size_t>(k - 1);
    if (types_[i] == 'M') {
      msg(rt_, {Value::chr(kMemoRefused)});
      continue;
    }
    if (!marked[i]) {
      const std::string p = part(i);
      // 5 is the length of the joiner +" "+ in characters. It is counted for the first field too.
      if (line.size() + p.size() + 5 > kLabelLineWidth) {
        msg(rt_, {Value::chr("OOPS! That would exceed maximum contents length")});
        continue;
      }
      marked[i] = true;
      line += (line.empty() ? "" : "+\" \"+") + p;
    } else {
      marked[i] = false;
      // Unmarking rebuilds the line from the marks, so the remaining fields then stand in list
      // order and not in the order they were picked.
      line.clear();
      for (size_t j = 0; j < names_.size(); ++j)
        if (marked[j]) line += (line.empty() ? "" : "+\" \"+") + part(j);
    }
  }
  unBox(rt_, bottom);
  unBox(rt_, top);
  setColour(rt_, before);
  rt_.keys->setKey(key::F10, oldF10);
  rt_.sets.exact = exact;
  if (!line.empty()) {
    // The composed line is typed into the input: Enter leaves it, the check
    // refuses once so the input stays, Home and the text replace it.
    refuseOnce_ = true;
    stuffKey(rt_, key::Enter);
    stuffKey(rt_, key::Home);
    // Padding to the full width lets blanks cover the tail of a longer old line.
    for (char c : padTo(line, kLabelLineWidth)) stuffKey(rt_, static_cast<unsigned char>(c));
  }
}

// Edits the content lines with one input for each line of the label height. F2 and F3 act while
// the read runs and go back to their former handlers after it. The question about saving comes
// however the read ended; a no brings back the definition from saved_.
void CLabel::contents() {
  const std::string before = colour(rt_);
  const std::string box = makeBox(rt_, 0, 0, 24, 78, popColour(rt_), 0);
  saved_ = def_;
  xbase::KeyHandler oldF2 =
      rt_.keys->setKey(key::F2, [this](int, const xbase::WaitPlace&) { fieldPicker(); });
  xbase::KeyHandler oldF3 =
      rt_.keys->setKey(key::F3, [this](int, const xbase::WaitPlace&) { help(); });
  say(rt_, 0, 6, "[ EDITING LABEL CONTENTS ]");
  say(rt_, 2, 6, "( F10 when done | F2 for field list | F3 for HELP)");
  say(rt_, 23, 6, "( Use format: field1+field2+field3 )");
  std::vector<Value> values;
  // The inputs and their checks hold references and pointers into values, so it must not grow once
  // the first of them is bound.
  values.reserve(kLabelLines);
  for (int k = 0; k < def_.height; ++k)
    values.push_back(Value::chr(def_.lines[static_cast<size_t>(k)]));
  xbase::GetList gets;
  for (int k = 0; k < def_.height; ++k) {
    std::string label = std::to_string(k + 1);
    if (label.size() < 2) label = " " + label;
    say(rt_, 4 + k + 1, 6, "Line " + label + " ");
    xbase::GetInput in;
    in.row = 4 + k + 1;
    in.col = 14;
    in.bind = xbase::GetBinding::ref(values[static_cast<size_t>(k)]);
    Value* v = &values[static_cast<size_t>(k)];
    in.valid = [this, v] {
      if (refuseOnce_) {
        refuseOnce_ = false;
        return false;
      }
      switch (checkContentLine(rt_, v->str())) {
        case LineCheck::Ok: return true;
        case LineCheck::Memo: msg(rt_, {Value::chr(kMemoRefused)}); return false;
        case LineCheck::Invalid: msg(rt_, {Value::chr("Not a valid expression")}); return false;
      }
      return false;
    };
    gets.add(rt_, std::move(in));
  }
  setCursorOn(rt_, true);
  gets.read(rt_);
  setCursorOn(rt_, false);
  rt_.keys->setKey(key::F2, oldF2);
  rt_.keys->setKey(key::F3, oldF3);
  // Cleared in case the read ended before a check used it up; the first check of the next edit
  // would otherwise refuse a good line.
  refuseOnce_ = false;
  for (int k = 0; k < def_.height; ++k)
    def_.lines[static_cast<size_t>(k)] =
        padTo(values[static_cast<size_t>(k)].str(), kLabelLineWidth);
  if (messYn(rt_, "Save changes ?")) writeFile();
  else def_ = saved_;
  unBox(rt_, box);
  setColour(rt_, before);
}

// A missing, blank or non-character _TOOLPRN gives LPT1.
std::string toolPrinter(Runtime& rt) {
  const Value port = memVar(rt, "_TOOLPRN");
  return port.isChar() && !trimBoth(port.str()).empty() ? trimBoth(port.str()) : "LPT1";
}

void CLabel::testPrint() {
  wa_->goTop();
  if (!pReady(rt_, toolPrinter(rt_))) return;
  {
    PrintScope print(rt_);
    // PrintScope has just turned the console off. With it on again the pattern shows on the screen
    // as well, which is why draw() repaints afterwards.
    rt_.out->setConsole(true);
    rt_.out->qqout(testPattern(def_));
  }
  draw();
}

// Settles which records, how many labels and what sheets before the printer is touched, then
// prints inside a PrintScope. Content lines are checked first, because the table may not have the
// fields a line names.
void CLabel::generate() {
  if (!definitionMatches(rt_, def_)) {
    msg(rt_, {Value::chr(kNoMatchPrint)});
    return;
  }
  RecordChoice choice;
  const std::vector<uint32_t> tags = taggedRecords(tagged_);
  // Tags come before the query: when there are any, the query is not offered, even if the user
  // declines to print only the tagged records.
  if (!tags.empty()) {
    if (messYn(rt_, "Print only tagged records ?")) choice = tagSelection(tagged_);
  } else if (!trimBoth(query()).empty()) {
    Value yes = Value::logic(false);
    popRead(rt_, false, {{"Use Query Condition to filter records ? ", &yes, "Y"}});
    if (lastKey(rt_) == key::Esc) return;
    if (yes.logic()) {
      // QUERY_EXP is a public variable and can hold a condition made for another table, so it is
      // tested against this one before use.
      if (!queryFits(rt_, query())) {
        msg(rt_, {Value::chr(kQueryMismatch)});
        return;
      }
      choice = queryMatches(rt_, query());
    }
  }
  wa_->goTop();
  // The maximum counts labels, copies included: by default there is none.
  Value most = Value::num(0);
  popRead(rt_, true, {{"Maximum labels to Print (ENTER for rest) :", &most, "9999999"}});
  if (lastKey(rt_) == key::Esc) return;
  Value each = Value::num(1);
  popRead(rt_, true, {{"Number of EACH to print :", &each, "99"}});
  if (lastKey(rt_) == key::Esc) return;
  LabelRun run = settings_;
  // With 2 copies of each, a maximum of 75 prints 37 records twice and the 38th once.
  run.maximum = static_cast<long>(std::max(most.num(), 0.0));
  run.copies = std::max(static_cast<int>(each.num()), 1);
  const int answer = [&] {
    // The answers are given in the order No, Yes, so true means No here. False can come from Yes
    // or from Esc, and the last key tells them apart.
    const bool no = messYn(rt_, "Are you using individual sheets ?", std::make_pair("No", "Yes"));
    if (no) return 0;
    return lastKey(rt_) == key::Esc ? -1 : 1;
  }();
  if (answer < 0) return;
  run.sheets = answer == 1;
  if (run.sheets) {
    Value per = Value::num(settings_.perSheet), topm = Value::num(settings_.topMargin);
    Value pause = Value::logic(settings_.pauseBetween), eject = Value::logic(settings_.ejectEach);
    popRead(rt_, false,
            {{"Number of labels per sheet?", &per, "99"},
             {"Top Margin (lines) ", &topm, "99"},
             {"Pause between sheets", &pause, "Y"},
             {"Eject each sheet", &eject, "Y"}});
    if (lastKey(rt_) == key::Esc) return;
    run.perSheet = std::max(static_cast<int>(per.num()), 0);
    run.topMargin = std::max(static_cast<int>(topm.num()), 0);
    run.pauseBetween = pause.logic();
    run.ejectEach = eject.logic();
  }
  // Stored before the printer check, so the sheet answers survive a printer that is not ready.
  // Whether sheets are used is asked anew each time.
  settings_ = run;
  settings_.sheets = false;
  if (!pReady(rt_, toolPrinter(rt_))) return;

  const std::string before = colour(rt_);
  const std::string box = makeBox(rt_, 10, 40, 13, 60, popColour(rt_));
  const auto looking = [&](long count) {
    putText(rt_, 11, 42, "Looking...", standard(rt_) | 128);
    std::string n = std::to_string(count);
    // Padding to three places keeps the words after the count from shifting as it grows from 1 to
    // 999.
    if (n.size() < 3) n.insert(0, 3 - n.size(), ' ');
    putText(rt_, 12, 42, n + " printed.", standard(rt_));
  };
  putText(rt_, 11, 42, "Looking...", standard(rt_) | 128);
  {
    // The block ends the print job before the box is closed and the final message shown, as
    // PrintScope's destructor turns the printer off and puts the console back.
    PrintScope print(rt_);
    PrinterSink sink(rt_);
    const auto nextSheet = [&] {
      // The message needs the console, which is off during the print; it goes off again so that
      // the labels that follow are sent to the printer alone.
      rt_.out->setConsole(true);
      msg(rt_, {Value::chr("Ready to print next sheet"), Value::chr("Press ESCAPE to abandon")});
      rt_.out->setConsole(false);
      return lastKey(rt_) != key::Esc;
    };
    // An error in a record's expression ends the print inside guard(), so the box and colour below
    // are still put back.
    rt_.errors.guard([&] { printLabels(rt_, *wa_, def_, choice, run, sink, nextSheet, looking); });
  }
  unBox(rt_, box);
  setColour(rt_, before);
  msg(rt_, {Value::chr("Process Complete")});
}

void CLabel::run() {
  ensureColourScheme(rt_);
  const ScreenState state = saveState(rt_);
  const std::string screen = saveScreen(rt_, 0, 0, 24, 79);
  // During the menu F10 stands for Ctrl-W, the key that ends a read and keeps its values, so it
  // finishes the forms opened from here.
  xbase::KeyHandler oldF10 = rt_.keys->setKey(key::F10, [this](int, const xbase::WaitPlace&) {
    stuffKey(rt_, key::CtrlW);
  });
  // Holds the saved state and screen by reference, so it must be declared after them to be
  // destroyed before them.
  struct Leave {
    Runtime& rt;
    const ScreenState& state;
    const std::string& screen;
    xbase::KeyHandler f10;
    ~Leave() {
      rt.keys->setKey(key::F10, f10);
      rt.keys->setKey(key::F2, {});
      rt.keys->setKey(key::F3, {});
      unBoxScreen(rt, screen);
      restoreState(rt, state);
      setCursorOn(rt, true);
    }
  } leave{rt_, state, screen, oldF10};
  draw();
  // Set only when it holds no character value, so a port chosen earlier is kept.
  if (!memVar(rt_, "_TOOLPRN").isChar()) setPublicVar(rt_, "_TOOLPRN", Value::chr("LPT1"));
  rt_.errors.guard([&] { rt_.out->setPrinter(toolPrinter(rt_)); });
  int choice = 1;
  for (;;) {
    setColour(rt_, menuColour(rt_));
    say(rt_, 19, 2, "Label file in use  : [" + shownFileName(file_) + "]" + std::string(25, ' '));
    say(rt_, 20, 2, "Dbf file in use    : [" + wa_->alias() + "]");
    say(rt_, 21, 2, "Default Printer    : [" + toolPrinter(rt_) + "]" + std::string(5, ' '));
    xbase::Menu menu;
    const char* const entries[] = {
        "Open Label File",          "New Label File",         "Erase Label File",
        "Dimensions of Label File", "Contents of Label File", "Print Test Pattern",
        "Generate Mailing Labels",  "Set Printer Port",       "Quit"};
    // The nine entries fill rows 2 to 10 and give choices 1 to 9; the three prompts added after
    // them are 10 to 12. The switch below depends on this order.
    int row = 2;
    for (const char* e : entries) menu.prompt(rt_, row++, 3, e);
    menu.prompt(rt_, 12, 3, "Tag Records to Print");
    menu.prompt(rt_, 13, 3, "Build or Modify Query");
    menu.prompt(rt_, 15, 3, "Info on using Laser Printers *");
    choice = menu.menuTo(rt_, choice);
    setColour(rt_, normColour(rt_));
    // Choices 4 to 7 work on the label file in use: sizes, contents, test pattern and printing.
    // The range has to follow if the entries are moved.
    if (choice >= 4 && choice <= 7 && !needFile()) continue;
    switch (choice) {
      case 1: openFile(); break;
      case 2: newFile(); break;
      case 3: eraseFile(); break;
      case 4: dimensions(); break;
      case 5: contents(); break;
      case 6: testPrint(); break;
      case 7: generate(); break;
      case 8: prnPort(rt_); break;
      case 10: tagIt(rt_, tagged_, textArray(names_), textArray(names_)); break;
      case 11: {
        std::vector<std::string> types;
        for (char t : types_) types.push_back(std::string(1, t));
        // The tl:: is needed because the member query() hides the function of that name. The
        // result goes to QUERY_EXP, where generate() finds it.
        setPublicVar(rt_, "QUERY_EXP",
                     Value::chr(tl::query(rt_, textArray(names_), textArray(names_),
                                          textArray(types), " to Labels ")));
        break;
      }
      case 12:
        msg(rt_, {Value::chr("  If you are using an HP Laser Printer or equivalent"),
                  Value::chr("you should use Laser Labels (from Avery and others)"),
                  Value::chr("and NOT regular Copy Machine labels. Laser labels have"),
                  Value::chr("a \xAB inch space at the top and bottom of the sheet to "),
                  Value::chr("allow for the HP margins. If you are using regular Copy"),
                  Value::chr("Machine labels (not recommended), try the Single Sheet "),
                  Value::chr("options.")});
        break;
      // Quit (9) and a menu left without a choice (0) both end the run here.
      default: return;
    }
  }
}

}  // namespace

// Gives "" in each case; without an open table nothing is shown.
std::string cLabel(Runtime& rt, const Value& flds, const Value& fdes, const Value& types) {
  xbase::ProcScope scope(rt.errors, "CLABEL");
  if (!rt.areas->current().used()) return {};
  CLabel(rt, flds, fdes, types).run();
  return {};
}

void formatPrintLabels(Runtime& rt) { cLabel(rt); }

void registerLabelFunctions(xbase::Registry& r) {
  // Arguments left out are passed as an empty Value, and unless all three are arrays the table's
  // own fields are used.
  r.add("CLABEL", 0, 3, [](Runtime& rt, std::span<Value> a) {
    const Value none;
    return Value::chr(cLabel(rt, a.size() > 0 ? a[0] : none, a.size() > 1 ? a[1] : none,
                             a.size() > 2 ? a[2] : none));
  });
}

}  // namespace tl
