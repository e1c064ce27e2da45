// tollery export
#include "cli/export.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/settings.h"
#include "cli/query.h"
#include "cli/sqlite_out.h"
#include "cli/subcommands.h"
#include "lists/layouts.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/screen/cp437.h"

namespace tl::cli {

// Turns a table's current record into text and writes the selected records as CSV, JSON lines or
// SQLite rows. runExport checks the arguments and the output name before it opens the database,
// then walks the work area once. For the two text formats each field passes through fieldText into
// a reused string and is then quoted into the buffer of a TextSink, whose commit puts a named file
// in place; SQLite rows go to SqliteOut, which has a commit of its own. checkOutName and fieldsOf
// serve other subcommands too.
void appendUtf8From437(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // A run of plain ASCII (most of a listing's text) goes over whole.
    size_t j = i;
    while (j < s.size() && s[j] != 0 && static_cast<unsigned char>(s[j]) < 128) ++j;
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      if (i == s.size()) return;
    }
    // Here s[i] is either a NUL, which is dropped, or a byte from 128 up, since the run above took
    // everything else.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 128) {
      if (c != 0) out.push_back(static_cast<char>(c));
    } else if (c == 141 && i + 1 < s.size() && s[i + 1] == '\n') {
      // soft return: the line feed after it stays
    } else {
      xbase::appendUtf8(out, xbase::cp437ToUnicode(c));
    }
  }
}

namespace {

// Strips spaces and NULs from both ends. The result points into s, so it lasts only as long as the
// bytes behind s.
std::string_view trimmedView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == 0)) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == 0)) --b;
  return s.substr(a, b - a);
}

}  // namespace

// out is cleared first, so one string can serve many calls, and a date or logical that does not
// read as its type leaves it empty. A memo that cannot be read is refused with its record number
// rather than exported as blank.
void fieldText(xbase::Table& t, const ExportField& f, std::string& out) {
  out.clear();
  switch (f.desc.type) {
    case 'M': {
      auto m = t.memoText(f.index);
      if (!m.isOk())
        throw Refused("record " + std::to_string(t.recno()) + ": " + m.status().toString());
      appendUtf8From437(out, m.value());
      return;
    }
    case 'D': {
      const std::string_view r = t.raw(f.index);
      // Only eight digits count as a date: 19960315 becomes 1996-03-15, and blanks leave out
      // empty. Month and day are not checked for range.
      if (r.size() == 8 &&
          std::all_of(r.begin(), r.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        out.append(r.substr(0, 4)).push_back('-');
        out.append(r.substr(4, 2)).push_back('-');
        out.append(r.substr(6, 2));
      }
      return;
    }
    case 'L': {
      const std::string_view r = trimmedView(t.raw(f.index));
      // strchr also matches the NUL that ends its list, so r[0] must not be NUL; trimmedView has
      // already removed any at the front.
      if (!r.empty() && std::strchr("TtYy", r[0])) out = "T";
      else if (!r.empty() && std::strchr("FfNn", r[0])) out = "F";
      return;
    }
    default: appendUtf8From437(out, trimmedView(t.raw(f.index)));
  }
}

void appendCsv(std::string& out, std::string_view text) {
  if (text.find_first_of("\",\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  // Inner quotes are doubled, so say "hi" becomes "say ""hi""" with the outer pair.
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

namespace {

// Where the text outputs go: standard output, or a scratch file beside the
// target that is renamed into place once whole.
class TextSink {
 public:
  // With an empty name file_ stays null, and that is what sends flush and commit to stdOut.
  TextSink(xbase::Env& env, const std::string& out, std::ostream& stdOut)
      : env_(env), os_(stdOut), target_(out) {
    if (out.empty()) return;
    auto f = env.createScratch(out, &tmp_);
    if (!f.isOk()) throw Refused(writeFailure(out, f.status(), "create"));
    file_ = f.take();
  }
  // A file_ still held here was not handed over by commit, so the scratch file is closed, then
  // removed, and the target is left alone.
  ~TextSink() {
    if (file_) {
      file_.reset();
      env_.remove(tmp_);
    }
  }
  std::string& buffer() { return buf_; }
  // Called after each whole record, so the buffer can pass 1 MiB (1,048,576 bytes) by the rest of
  // one record before it is written.
  void maybeFlush() {
    if (buf_.size() >= (1u << 20)) flush();
  }
  void flush() {
    if (buf_.empty()) return;
    if (file_) {
      if (const auto st = file_->write(off_, buf_.data(), buf_.size()); !st.isOk())
        throw Refused(writeFailure(target_, st));
      off_ += buf_.size();
    } else {
      os_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
      if (!os_) throw Refused("cannot write the standard output");
    }
    // clear empties the same string object, so the reference runExport took from buffer() stays
    // valid from one flush to the next.
    buf_.clear();
  }
  void commit() {
    // What maybeFlush left below its limit has to be written before the scratch file takes the
    // target's name.
    flush();
    if (!file_) {
      os_.flush();
      return;
    }
    const auto st = env_.commitScratch(std::move(file_), tmp_, target_);
    if (!st.isOk()) throw Refused(writeFailure(target_, st));
  }

 private:
  xbase::Env& env_;
  std::ostream& os_;
  std::string target_, tmp_;
  std::unique_ptr<xbase::File> file_;
  std::string buf_;
  uint64_t off_ = 0;
};

// A JSON number as a stored numeric field writes it ("12", "-3.50").
bool isJsonNumber(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  const size_t intStart = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  const size_t intLen = i - intStart;
  // JSON wants at least one integer digit and no leading zero: 0.50 passes, while .50 and 007 fail
  // and are exported as strings.
  if (intLen == 0 || (intLen > 1 && t[intStart] == '0')) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const size_t f = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == f) return false;
  }
  return i == t.size();
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Keeps an output from overwriting files the program uses. The folder is compared as a place, not
// as text, so ./plist.dbf and plist.dbf are treated alike, and the name is compared in upper case.
void checkOutName(xbase::Runtime& rt, const std::string& out, const std::string& table) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(out);
  if (out.empty() || p.filename().empty()) throw UsageError("--out needs a file name");
  if (fs::is_directory(p, ec)) throw Refused(out + " is a directory");
  const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (fs::equivalent(parent, fs::current_path(ec), ec)) {
    const std::string name = upper(p.filename().string());
    const std::string base = upper(baseOf(table));
    const std::vector<std::string> kept = {upper(table),  base + ".DBF",        base + ".DBT",
                                           base + ".NTX", upper(kSettingsFile), kBbsTable,
                                           kBbsIndex,     kCategoryTable,       kCategoryIndex,
                                           "PLIST.DBF",   "QUERIES.DBF"};
    for (const std::string& k : kept)
      if (name == upper(k))
        throw Refused("--out " + out + " would replace " + k + ", a file the program keeps");
  }
  // Nor is any other table, memo or index file, here or elsewhere.
  const std::string ext = upper(p.extension().string());
  // These extensions are refused only when the file exists; a new name ending in .dbf passes.
  if ((ext == ".DBF" || ext == ".DBT" || ext == ".NTX") &&
      (rt.env->exists(out) || fs::exists(p, ec)))
    throw Refused("--out " + out + " would replace a database file");
}

// Fields come in the order the list names them, and a name given twice yields two columns. Without
// a list it is table order, with memo fields only when memosByDefault is set: runExport passes
// true, runList false. A list may name a memo field either way.
std::vector<ExportField> fieldsOf(xbase::WorkArea& wa, const std::optional<std::string>& list,
                                  const std::string& file, bool memosByDefault) {
  std::vector<ExportField> fields;
  if (list) {
    std::stringstream ss(*list);
    std::string name;
    while (std::getline(ss, name, ',')) {
      // Empty pieces are skipped, so FNAME,,SIZE gives two fields.
      if (name.empty()) continue;
      const int i = wa.fieldIndex(name);
      if (i < 0) throw UsageError("--fields: " + file + " has no field " + upper(name));
      fields.push_back({wa.field(i), i});
    }
    if (fields.empty()) throw UsageError("--fields names no field");
  } else {
    for (int i = 0; i < wa.fieldCount(); ++i)
      if (memosByDefault || wa.field(i).type != 'M') fields.push_back({wa.field(i), i});
  }
  return fields;
}

// A run that selects nothing still commits its output, for CSV just the header row, but returns
// kRefused.
int runExport(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  if (p.words.size() != 1) throw UsageError("one database NAME is needed");
  const auto format = p.value("format");
  if (!format) throw UsageError("--format csv|jsonl|sqlite is needed");
  if (*format != "csv" && *format != "jsonl" && *format != "sqlite")
    throw UsageError("--format: '" + *format + "' is none of csv, jsonl, sqlite");
  const std::string out = p.value("out").value_or("");
  if (*format == "sqlite" && out.empty())
    throw UsageError("--format sqlite writes a file: --out FILE is needed");
  const std::string file = tableFileFor(rt, p.words[0]);
  if (!out.empty()) checkOutName(rt, out, file);
  openDatabase(rt, p.words[0]);
  xbase::WorkArea& wa = rt.areas->current();
  // t is the table under wa, so fieldText and db.row read the record that goTop and skip have
  // moved to.
  xbase::Table& t = *wa.table();

  const std::vector<ExportField> fields = fieldsOf(wa, p.value("fields"), file, true);
  RecordFilter filter(rt, p.value("query").value_or(""));
  ProgressLine progress(io, "exporting " + file);
  const uint32_t total = wa.lastrec();
  uint64_t n = 0;
  std::string text;

  if (*format == "sqlite") {
    SqliteOut db(rt, out, baseOf(file), fields);
    for (wa.goTop(); !wa.eof(); wa.skip()) {
      if (!filter.accepts()) continue;
      db.row(t);
      ++n;
      // True once in 65,536 selected records; records the filter turns down do not count towards
      // it.
      if ((n & 0xFFFF) == 0) progress.show(wa.recno(), total);
    }
    db.commit();
  } else {
    // An exception thrown inside this block destroys sink uncommitted, which removes its scratch
    // file.
    TextSink sink(*rt.env, out, io.out);
    std::string& b = sink.buffer();
    const bool csv = *format == "csv";
    if (csv) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) b.push_back(',');
        appendCsv(b, fields[i].desc.name);
      }
      b += "\r\n";
    }
    for (wa.goTop(); !wa.eof(); wa.skip()) {
      if (!filter.accepts()) continue;
      if (csv) {
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) b.push_back(',');
          fieldText(t, fields[i], text);
          appendCsv(b, text);
        }
        b += "\r\n";
      } else {
        b.push_back('{');
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) b.push_back(',');
          appendJsonString(b, fields[i].desc.name);
          b.push_back(':');
          fieldText(t, fields[i], text);
          const char type = fields[i].desc.type;
          // Blank numbers, logicals and dates become null. Numeric text that JSON would not take
          // as a number, such as 007, falls through to a quoted string, so the line still parses.
          if (type == 'N' && text.empty()) b += "null";
          else if (type == 'N' && isJsonNumber(text)) b += text;
          else if (type == 'L') b += text.empty() ? "null" : text == "T" ? "true" : "false";
          else if (type == 'D' && text.empty()) b += "null";
          else appendJsonString(b, text);
        }
        b += "}\n";
      }
      ++n;
      sink.maybeFlush();
      if ((n & 0xFFFF) == 0) progress.show(wa.recno(), total);
    }
    sink.commit();
  }
  progress.done();
  // The summary goes to io.err, and is left out when the records themselves went to standard
  // output.
  if (!out.empty()) io.err << "tollery export: " << n << " records to " << out << "\n";
  return n ? kOk : kRefused;
}

}  // namespace tl::cli
