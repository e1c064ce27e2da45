/*
 * Turns a line-based text into a Scenario and plays it against the whole program. The parser reads
 * directives one at a time; those that take a body stay open while '|' lines follow and collect
 * them into the newest setup entry or check. Mistakes in the text throw ScenarioError with file
 * and line. Running a scenario fills a temporary directory from the setup entries, runs the
 * program with the keys, and only then evaluates the checks, gathering every mismatch into one
 * test failure. Line numbers stored while parsing let those mismatches point back into the
 * scenario text.
 */
#include "support/scenario.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/program.h"
#include "xbase/dbf/table.h"
#include "xbase/runtime.h"

namespace tltest {

namespace {

// Sets ok from the opening alone, so an empty file still counts as read; a file that cannot be
// opened gives empty bytes and false.
std::string readBytes(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits at whitespace of any length, so a string of blanks alone gives an empty list. The parser
// relies on this to recognise missing arguments.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The text of a body line: what follows its '|', less a final '|' that
// keeps trailing blanks visible.
std::string bodyText(const std::string& line) {
  // "|ab  |" gives "ab  " and "|ab" gives "ab". A text that itself ends in '|' needs a second one,
  // since one is taken off.
  std::string t = line.substr(1);
  if (!t.empty() && t.back() == '|') t.pop_back();
  return t;
}

// File bytes for a message: each line of the file between '|'s, with its
// line end, CR, tabs and other control bytes written out.
std::string visible(const std::string& bytes) {
  std::string out, line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, because bytes from 0x80 up could be negative as plain char and would then pass the
    // test for control bytes below.
    const unsigned char ch = static_cast<unsigned char>(bytes[i]);
    if (ch == '\n') {
      out += "|" + line + "\\n|\n";
      line.clear();
    } else if (ch == '\r') {
      line += "\\r";
    } else if (ch == '\t') {
      line += "\\t";
    } else if (ch < 0x20 || ch == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      line += buf;
    } else {
      line += static_cast<char>(ch);
    }
  }
  // Text after the last line end is shown without the \n mark, so a missing final line end is
  // visible in the message.
  if (!line.empty()) out += "|" + line + "|\n";
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Builds one Scenario from one text. open_ says which kind of body the current directive accepts,
// and the '|' lines go to the last entry of setup or checks, so an entry must be pushed before its
// body is opened. n_ is the line that errors name; it is set back on purpose where a mistake is
// noticed later than the line that caused it.
class Parser {
 public:
  Parser(const std::string& file, const std::string& sourceDir) : sourceDir_(sourceDir) {
    sc_.file = file;
  }

  Scenario parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++n_;
      // Lets a scenario saved with CRLF line ends parse like one with LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Handled before close(), so consecutive '|' lines all reach the same directive.
      if (!line.empty() && line[0] == '|') {
        body(line);
        continue;
      }
      // Any line without a leading '|' ends the body, even an empty one or a comment. A '|' line
      // after such a gap belongs to nothing and is refused.
      close();
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == ' ' || line[0] == '\t') {
        if (words(line).empty()) continue;
        fail("a line begins with a blank; body lines begin with '|'");
      }
      directive(line);
    }
    // The last directive may have no line after it, so its missing body is caught here.
    close();
    if (sc_.keys.empty()) {
      n_ = 0;
      fail("no keys: a scenario needs a 'keys' line");
    }
    // Tested only at the end because 'end' may stand after 'message'. The line number goes back to
    // the 'message' line for the report.
    if (sc_.checkMessage && sc_.end != Scenario::End::ProgramEnd) {
      n_ = sc_.messageLine;
      fail("'message' is the message of a program end: add 'end program-end'");
    }
    return sc_;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw ScenarioError(sc_.file + ":" + std::to_string(n_) + ": " + what);
  }

  int number(const std::string& w, const char* what, int lo, int hi) const {
    std::size_t pos = 0;
    int v = 0;
    try {
      // stoi accepts a number with other text behind it and reports in pos where it stopped. For
      // "12x" pos is 2 but the size is 3, so the word is refused. No digits or a value too large
      // for int throw, which sets pos to 0 and leads to the same message.
      v = std::stoi(w, &pos);
    } catch (const std::exception&) {
      pos = 0;
    }
    if (pos != w.size() || pos == 0) fail(std::string(what) + " is not a number: '" + w + "'");
    if (v < lo || v > hi)
      fail(std::string(what) + " " + w + " is outside " + std::to_string(lo) + ".." +
           std::to_string(hi));
    return v;
  }

  // The rest of a directive line after its name (one blank), required.
  std::string rest(const std::string& line, const std::string& name) const {
    // Drops the name and exactly one character after it, so further blanks belong to the argument:
    // "shows  Open" looks for " Open" with its leading blank.
    std::string r = line.size() > name.size() + 1 ? line.substr(name.size() + 1) : std::string();
    // An argument made of blanks alone counts as missing.
    if (words(r).empty()) fail("'" + name + "' needs " + usage(name));
    return r;
  }

  static std::string usage(const std::string& name) {
    if (name == "copy") return "a source file: copy PATH [as NAME]";
    if (name == "file") return "a name: file NAME [lf|crlf|lfcr|none]";
    if (name == "folder") return "a name: folder NAME";
    if (name == "colour") return "on or off";
    if (name == "terminal") return "a size: terminal 80x24";
    if (name == "terminal-shows") return "a text";
    if (name == "keys") return "the keys: keys {Enter}FL";
    if (name == "end") return "exhausted, exit or program-end";
    if (name == "message") return "the message text";
    if (name == "screen") return "a row: screen ROW";
    if (name == "at") return "a row and a column: at ROW COL";
    if (name == "attr") return "a row, a column and a hex attribute: attr ROW COL 4F";
    if (name == "shows" || name == "hides") return "a text";
    if (name == "exists" || name == "missing") return "a file name";
    if (name == "expect-file") return "a name: expect-file NAME [lf|crlf|lfcr|none]";
    if (name == "table") return "a table file: table NAME.DBF";
    return "arguments";
  }

  // Reads the optional line-end word at index `at` and returns the bytes to put after each body
  // line. In "file A.TXT crlf" the index is 2 and the result is "\r\n"; without that word it is
  // "\n".
  std::string ending(const std::vector<std::string>& w, std::size_t at) const {
    if (w.size() <= at) return "\n";
    if (w.size() > at + 1) fail("too many words after the name");
    const std::string& e = w[at];
    if (e == "lf") return "\n";
    if (e == "crlf") return "\r\n";
    if (e == "lfcr") return "\n\r";
    if (e == "none") return "";
    fail("unknown line end '" + e + "' (lf, crlf, lfcr or none)");
  }

  // A plain file name of the working folder.
  void plainName(const std::string& name) const {
    if (name.find('/') != std::string::npos || name == ".." || name == ".")
      fail("'" + name + "' is not a plain file name of the working folder");
  }

  void directive(const std::string& line) {
    // Without a blank, find gives npos and substr takes the whole line as the name.
    const std::string name = line.substr(0, line.find(' '));
    const std::vector<std::string> w = words(line);
    if (name == "keys") {
      // Several 'keys' lines add up with nothing put between them, so a long script can be split.
      sc_.keys += rest(line, name);
    } else if (name == "copy") {
      // Called for its check only: it fails when no argument follows, so w[1] exists in the lines
      // below. Other branches use it the same way.
      rest(line, name);
      if (!(w.size() == 2 || (w.size() == 4 && w[2] == "as"))) fail("'copy' needs " + usage(name));
      // "copy data/A.DBF" arrives as A.DBF, and "copy data/A.DBF as B.DBF" as B.DBF.
      const std::string target =
          w.size() == 4 ? w[3] : std::filesystem::path(w[1]).filename().string();
      plainName(target);
      bool ok = false;
      // The bytes are read while parsing, so a missing source is reported with its line before the
      // program starts.
      std::string bytes = readBytes(sourceDir_ + "/" + w[1], &ok);
      if (!ok) fail("cannot read '" + w[1] + "' (a path below the source tree)");
      sc_.setup.push_back({Scenario::Setup::File, target, std::move(bytes), n_});
    } else if (name == "file") {
      rest(line, name);
      plainName(w[1]);
      // Pushed with no bytes; the body lines are appended to it, and without any the file is
      // created empty.
      sc_.setup.push_back({Scenario::Setup::File, w[1], {}, n_});
      open_ = Body::SetupFile;
      fileEnding_ = ending(w, 2);
    } else if (name == "folder") {
      rest(line, name);
      plainName(w[1]);
      sc_.setup.push_back({Scenario::Setup::Folder, w[1], {}, n_});
    } else if (name == "colour") {
      rest(line, name);
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) fail("'colour' is on or off");
      sc_.colour = w[1] == "on";
    } else if (name == "terminal") {
      rest(line, name);
      // A wrong number of words and a missing 'x' both end as npos and share one message. "80x24"
      // splits into width 80 and height 24.
      const std::size_t x = w.size() == 2 ? w[1].find('x') : std::string::npos;
      if (x == std::string::npos) fail("'terminal' needs " + usage(name));
      sc_.cols = number(w[1].substr(0, x), "the width", 1, 1000);
      sc_.rows = number(w[1].substr(x + 1), "the height", 1, 1000);
    } else if (name == "terminal-shows") {
      check(Scenario::Check::TerminalShows).name = rest(line, name);
    } else if (name == "end") {
      rest(line, name);
      if (w.size() != 2) fail("'end' needs " + usage(name));
      if (w[1] == "exhausted") sc_.end = Scenario::End::Exhausted;
      else if (w[1] == "exit") sc_.end = Scenario::End::Exit;
      else if (w[1] == "program-end") sc_.end = Scenario::End::ProgramEnd;
      else fail("unknown end '" + w[1] + "' (exhausted, exit or program-end)");
      sc_.endLine = n_;
    } else if (name == "message") {
      sc_.message = rest(line, name);
      sc_.checkMessage = true;
      sc_.messageLine = n_;
    } else if (name == "screen") {
      rest(line, name);
      if (w.size() != 2) fail("'screen' needs " + usage(name));
      // Only the first row is given here; each '|' line below it stands for the next row down.
      check(Scenario::Check::Rows).row = number(w[1], "the row", 0, 24);
      open_ = Body::Check;
    } else if (name == "at") {
      rest(line, name);
      if (w.size() != 3) fail("'at' needs " + usage(name));
      // The reference stays good only until another check is pushed, as that may move the vector's
      // elements.
      Scenario::Check& c = check(Scenario::Check::At);
      c.row = number(w[1], "the row", 0, 24);
      c.col = number(w[2], "the column", 0, 79);
      open_ = Body::Check;
    } else if (name == "attr") {
      rest(line, name);
      if (w.size() != 4) fail("'attr' needs " + usage(name));
      Scenario::Check& c = check(Scenario::Check::Attr);
      c.row = number(w[1], "the row", 0, 24);
      c.col = number(w[2], "the column", 0, 79);
      std::size_t pos = 0;
      try {
        // Base 16, so "4F" becomes 79. As in number(), pos must reach the end of the word: "4G"
        // stops after one character and is refused.
        c.attr = std::stoi(w[3], &pos, 16);
      } catch (const std::exception&) {
        pos = 0;
      }
      if (pos == 0 || pos != w[3].size() || c.attr < 0 || c.attr > 255)
        fail("the attribute is two hex digits, not '" + w[3] + "'");
    } else if (name == "shows" || name == "hides") {
      check(name == "shows" ? Scenario::Check::Shows : Scenario::Check::Hides).name =
          rest(line, name);
    } else if (name == "exists" || name == "missing") {
      rest(line, name);
      if (w.size() != 2) fail("'" + name + "' needs " + usage(name));
      check(name == "exists" ? Scenario::Check::Exists : Scenario::Check::Missing).name = w[1];
    } else if (name == "expect-file") {
      rest(line, name);
      plainName(w[1]);
      Scenario::Check& c = check(Scenario::Check::FileBytes);
      c.name = w[1];
      // Kept in the check itself, since body() adds it after each expected line. With no body
      // lines the expected file is empty.
      c.ending = ending(w, 2);
      open_ = Body::FileCheck;
    } else if (name == "table") {
      rest(line, name);
      if (w.size() != 2) fail("'table' needs " + usage(name));
      plainName(w[1]);
      check(Scenario::Check::Table).name = w[1];
      // A table check may stay without rows, which then means that the table has no records.
      open_ = Body::TableCheck;
    } else {
      fail("unknown directive '" + name +
           "' (copy, file, folder, colour, terminal, keys, end, message, screen, at, attr,"
           " shows, hides, terminal-shows, exists, missing, expect-file, table)");
    }
  }

  // Appends a check stamped with the current line and returns it for the caller to fill in. The
  // stamp matters later, because mismatches are reported at that line or counted from it.
  Scenario::Check& check(Scenario::Check::Kind kind) {
    sc_.checks.push_back({});
    sc_.checks.back().kind = kind;
    sc_.checks.back().line = n_;
    return sc_.checks.back();
  }

  void body(const std::string& line) {
    const std::string t = bodyText(line);
    switch (open_) {
      case Body::None: fail("a '|' line belongs under file, screen, at, expect-file or table");
      // Every line gets the ending, the last one too; 'none' joins the lines into one run of
      // bytes.
      case Body::SetupFile: sc_.setup.back().bytes += t + fileEnding_; break;
      case Body::Check: {
        Scenario::Check& c = sc_.checks.back();
        // lines.size() is the count before this line is added. A check starting at row 23 accepts
        // lines for rows 23 and 24; for the third the sum is 25 and it fails.
        if (c.row + static_cast<int>(c.lines.size()) > 24) fail("the rows run past row 24");
        c.lines.push_back(t);
        break;
      }
      case Body::FileCheck:
        // Bytes are what the check compares.
        sc_.checks.back().bytes += t + sc_.checks.back().ending;
        sc_.checks.back().lines.push_back(t);
        break;
      case Body::TableCheck:
        // A record's row as it stands: a final '|' is the separator before
        // an empty last field.
        sc_.checks.back().lines.push_back(line.substr(1));
        break;
    }
    // Tells close() that the directive received at least one body line.
    bodyLines_ = true;
  }

  // The end of a directive's body: a screen or at check needs rows.
  void close() {
    // Without rows the comparison loop would have nothing to do and the check would pass
    // unnoticed.
    if (open_ == Body::Check && !bodyLines_) {
      // By now n_ has moved past the directive, so it is set back to name the right line.
      n_ = sc_.checks.back().line;
      fail("'" + std::string(sc_.checks.back().kind == Scenario::Check::Rows ? "screen" : "at") +
           "' needs the expected text on '|' lines below it");
    }
    open_ = Body::None;
    bodyLines_ = false;
  }

  enum class Body { None, SetupFile, Check, FileCheck, TableCheck };
  Scenario sc_;
  std::string sourceDir_;
  int n_ = 0;
  Body open_ = Body::None;
  bool bodyLines_ = false;
  std::string fileEnding_;
};

const char* endName(Scenario::End e) {
  switch (e) {
    case Scenario::End::Exhausted: return "exhausted (the program waited for a key)";
    case Scenario::End::Exit: return "exit";
    case Scenario::End::ProgramEnd: return "program-end";
  }
  return "?";
}

// Translates the run's own end into the scenario's enum, so that the two can be compared and both
// named by endName.
Scenario::End endOf(ProgramRun::End e) {
  switch (e) {
    case ProgramRun::End::Exit: return Scenario::End::Exit;
    case ProgramRun::End::ProgramEnd: return Scenario::End::ProgramEnd;
    case ProgramRun::End::ScriptExhausted: return Scenario::End::Exhausted;
  }
  return Scenario::End::Exhausted;
}

// The records of a table in file order, as stored: each field's text
// trimmed (a memo field: its memo text), joined by '|', and "|*" after a
// deleted one. The table is read on its own, beside the program's areas.
std::vector<std::string> records(ProgramRun& run, const std::string& file, std::string* error) {
  std::vector<std::string> out;
  auto opened = xbase::Table::open(run.rt().env, run.dir() + "/" + file, true);
  if (!opened.isOk()) {
    *error = opened.status().toString();
    return out;
  }
  std::unique_ptr<xbase::Table> t = opened.take();
  // Record numbers start at 1 and include the last.
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    if (!t->go(r).isOk()) {
      *error = "record " + std::to_string(r) + " cannot be read";
      // The rows read so far are returned as well, but the caller reports the error and does not
      // compare them.
      return out;
    }
    std::string row;
    for (int i = 0; i < t->fieldCount(); ++i) {
      // The separator goes before each field except the first, so empty fields keep their place:
      // "A", "" and "B" give "A||B".
      if (i) row += '|';
      std::string text(t->raw(i));
      if (t->fields()[static_cast<std::size_t>(i)].type == 'M') {
        // The memo's text replaces the field's raw bytes. A memo that cannot be read becomes a
        // marker in the row, so the remaining records are still listed.
        auto memo = t->memoText(i);
        text = memo.isOk() ? memo.value() : "<memo: " + memo.status().toString() + ">";
      }
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      // Blanks go from both ends, so a right-aligned "   12" is written as "12" in a scenario.
      row += rtrim(text);
    }
    if (t->deleted()) row += "|*";
    out.push_back(row);
  }
  return out;
}

}  // namespace

Scenario parseScenario(const std::string& file, const std::string& text,
                       const std::string& sourceDir) {
  return Parser(file, sourceDir).parse(text);
}

Scenario readScenario(const std::string& path, const std::string& sourceDir) {
  bool ok = false;
  const std::string text = readBytes(path, &ok);
  // There is no line to name yet, so the message carries the path alone.
  if (!ok) throw ScenarioError(path + ": cannot read the scenario file");
  return parseScenario(path, text, sourceDir);
}

::testing::AssertionResult runScenario(const Scenario& sc) {
  // Declared before the run and so destroyed after it: the directory is removed only once the
  // program's session is gone.
  TempDir dir;
  // Entries are applied in the order of the scenario, so a later file of the same name replaces an
  // earlier one.
  for (const Scenario::Setup& s : sc.setup) {
    if (s.kind == Scenario::Setup::Folder) {
      std::filesystem::create_directory(dir.file(s.name));
    } else {
      dir.write(s.name, s.bytes);
    }
  }
  ProgramOptions opt;
  opt.workDir = dir.path();
  opt.colour = sc.colour;
  opt.cols = sc.cols;
  opt.rows = sc.rows;
  // The whole program runs within this constructor; everything below looks at what it left behind.
  ProgramRun run(sc.keys, opt);

  std::string faults;
  // Collects mismatches instead of stopping at the first, so one run shows all of them.
  auto fault = [&](int line, const std::string& what) {
    faults += sc.file + ":" + std::to_string(line) + ": " + what + "\n";
  };
  if (endOf(run.end()) != sc.end)
    fault(sc.endLine,
          std::string("the run ended as ") + endName(endOf(run.end())) + ", not as " +
              endName(sc.end) +
              (run.end() == ProgramRun::End::ProgramEnd ? ": " + run.endMessage() : ""));
  if (sc.checkMessage && run.endMessage() != sc.message)
    fault(sc.messageLine,
          "the end message is |" + run.endMessage() + "|, not |" + sc.message + "|");
  // Taken once for the text searches and the failure message. Rows are separated by '\n' and a
  // searched text comes from a single line, so a match cannot span two rows.
  const std::string screen = run.text();
  for (const Scenario::Check& c : sc.checks) {
    switch (c.kind) {
      case Scenario::Check::Rows:
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
          const int row = c.row + static_cast<int>(i);
          const std::string want = rtrim(c.lines[i]);
          if (run.line(row) != want)
            fault(c.line + 1 + static_cast<int>(i), "row " + std::to_string(row) + "\n  want |" +
                                                        want + "|\n  got  |" + run.line(row) + "|");
        }
        break;
      case Scenario::Check::At:
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
          const int row = c.row + static_cast<int>(i);
          // Not trimmed, unlike a 'screen' row: blanks inside the final '|' must be on the screen
          // too.
          const std::string& want = c.lines[i];
          // The width in cells: one per character of the UTF-8 text.
          int cells = 0;
          // Continuation bytes have the form 10xxxxxx and are not counted. "é" is C3 A9: C3 masked
          // with C0 gives C0 and counts, A9 gives 80 and does not, so it takes one cell.
          for (unsigned char ch : want) cells += (ch & 0xC0) != 0x80;
          // A text that would run past the right edge gets fewer cells back and so is reported as
          // different.
          const std::string got = run.at(row, c.col, cells);
          if (got != want)
            fault(c.line + 1 + static_cast<int>(i), "row " + std::to_string(row) + " from column " +
                                                        std::to_string(c.col) + "\n  want |" +
                                                        want + "|\n  got  |" + got + "|");
        }
        break;
      case Scenario::Check::Attr: {
        const int got = run.attr(c.row, c.col);
        if (got != c.attr) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "the attribute at row %d, column %d is %02X, not %02X",
                        c.row, c.col, got, c.attr);
          fault(c.line, buf);
        }
        break;
      }
      case Scenario::Check::Shows:
        if (screen.find(c.name) == std::string::npos)
          fault(c.line, "the screen does not show |" + c.name + "|");
        break;
      case Scenario::Check::Hides:
        if (screen.find(c.name) != std::string::npos)
          fault(c.line, "the screen shows |" + c.name + "|");
        break;
      case Scenario::Check::TerminalShows:
        // Searches what the terminal displayed last instead of the screen buffer the other checks
        // read; the two differ when, say, the too-small notice is up.
        if (run.shownText().find(c.name) == std::string::npos)
          fault(c.line,
                "the terminal does not show |" + c.name + "|; it shows:\n" + run.shownText());
        break;
      case Scenario::Check::Exists:
        if (!run.hasFile(c.name)) fault(c.line, "no file " + c.name + " in the folder");
        break;
      case Scenario::Check::Missing:
        if (run.hasFile(c.name)) fault(c.line, "the file " + c.name + " is in the folder");
        break;
      case Scenario::Check::FileBytes:
        // Existence comes first, because reading a missing file gives empty bytes, which would
        // match an expected empty file.
        if (!run.hasFile(c.name)) {
          fault(c.line, "no file " + c.name + " in the folder");
        } else if (run.fileBytes(c.name) != c.bytes) {
          fault(c.line, c.name + " differs:\n--- want\n" + visible(c.bytes) + "--- got\n" +
                            visible(run.fileBytes(c.name)) + "---");
        }
        break;
      case Scenario::Check::Table: {
        std::string error;
        const std::vector<std::string> got = records(run, c.name, &error);
        // A table that cannot be opened or read gives one fault; comparing rows would only add
        // misleading ones.
        if (!error.empty()) {
          fault(c.line, c.name + ": " + error);
          break;
        }
        // Runs to the longer of the two lists, so both missing and surplus records are reported,
        // with "<no record>" on the shorter side.
        for (std::size_t i = 0; i < std::max(got.size(), c.lines.size()); ++i) {
          const std::string w = i < c.lines.size() ? c.lines[i] : "<no record>";
          const std::string g = i < got.size() ? got[i] : "<no record>";
          if (w != g)
            fault(c.line + 1 + static_cast<int>(std::min(i, c.lines.size())),
                  c.name + " record " + std::to_string(i + 1) + "\n  want |" + w + "|\n  got  |" +
                      g + "|");
        }
        break;
      }
    }
  }
  // The whole screen is added to a failure, so the state the program stopped in can be seen
  // without running it again.
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the screen:\n" << screen;
}

}  // namespace tltest
