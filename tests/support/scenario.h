// Whole-command scenarios as small text files: the files to set up, the key
// script, and what the screen and the folder must show afterwards. A
// scenario runs the whole program (TL5) headless in a fresh folder, as
// ProgramRun does. The format is in CONTRIBUTING.md ("Adding a scenario"),
// in short:
//
//   # Text after '#' at the start of a line is a comment.
//   copy samples/SAMPLE.TXT          a file of the source tree, same name
//   copy samples/SAMPLE.TXT as L.TXT
//   file NOTES.TXT crlf              the body lines below, each ended by CR LF
//   |first line
//   folder SUB                       an empty directory
//   colour off                       a monochrome terminal
//   terminal 80x24                   the terminal's size (the key script's
//                                    {Size 80x25} changes it on the way)
//   keys {Enter}FL{Enter}            the key script (several lines add up)
//   end exhausted                    or: exit, program-end
//   message Proc TL5 line 5, ...     the message of a program end
//   screen 22                        rows from 22 on, trailing blanks ignored
//   |   C:\...\SAMPLE (15 RECORDS)
//   at 2 64                          the text at row 2, column 64 on
//   | Exit Tollery |                 (a final '|' keeps trailing blanks)
//   attr 0 3 4F                      the attribute of a cell, in hex
//   shows Need A DBf Open            somewhere on the screen
//   hides Exit Program to DOS?       nowhere on the screen
//   terminal-shows Terminal too small.   on the terminal as it was left (the
//                                    notice in place of the screen, say)
//   exists SAMPLE.NTX
//   missing TEMP.DBF
//   expect-file WANT.txt lfcr        the file's bytes: the body lines, each
//   |ARKIVE31.ZIP                    ended by LF (lf), CR LF (crlf) or LF CR
//                                    (lfcr); none: joined without an end
//   table SAMPLE.dbf                 the records in file order, fields
//   |ARKIVE31.ZIP|12345|...|??|      trimmed, joined by '|' (a final '|' here
//                                    is before an empty last field); a
//                                    deleted record ends in "|*"
//
// A mistake in a scenario file fails with the file's name and line.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tltest {

// A scenario file that cannot be read as one: "FILE:LINE: what is wrong".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Scenario {
  struct Setup {
    enum Kind { File, Folder } kind;
    std::string name, bytes;
    int line;
  };
  struct Check {
    enum Kind {
      Rows,
      At,
      Attr,
      Shows,
      Hides,
      TerminalShows,
      Exists,
      Missing,
      FileBytes,
      Table
    } kind;
    int line;  // in the scenario file
    int row = 0, col = 0;
    std::string name;                // file, table, or the text looked for
    std::vector<std::string> lines;  // rows, records, or the file's lines
    std::string bytes;               // FileBytes: the whole content
    int attr = 0;
    std::string ending;  // FileBytes: "\n", "\r\n", "\n\r" or ""
  };
  enum class End { Exhausted, Exit, ProgramEnd };

  std::string file;  // for messages
  std::vector<Setup> setup;
  bool colour = true;
  int cols = 80, rows = 25;
  std::string keys;
  End end = End::Exhausted;
  int endLine = 0;
  bool checkMessage = false;
  std::string message;
  int messageLine = 0;
  std::vector<Check> checks;
};

// Reads a scenario from its text; `file` names it in messages, and `copy`
// takes its sources below `sourceDir`. Throws ScenarioError.
Scenario parseScenario(const std::string& file, const std::string& text,
                       const std::string& sourceDir);
// Reads a scenario file. Throws ScenarioError (also when it cannot be read).
Scenario readScenario(const std::string& path, const std::string& sourceDir);

// Runs the scenario; every check that fails is named with its line, and the
// screen is shown.
::testing::AssertionResult runScenario(const Scenario& scenario);

}  // namespace tltest
