// The file viewer (FILEREAD): a text file shown read-only in a framed window,
// scrolled by line, by page and sideways. Only the lines on the screen and
// their byte offsets are kept; every move reads what it needs from the file,
// so a file of any size opens, ends and pages at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/term.h"
#include "xbase/env.h"

namespace tl {

// The lines of a text file, read on demand. A line ends at CR LF, LF or a
// lone CR; the last line needs no line end. Ctrl-Z padding at the end of the
// file is not part of the text. A line longer than kReach bytes without a
// line end marks the file as not text: every look, forward or back, reads at
// most about kReach bytes, whatever the size of the file.
class TextLines {
 public:
  static constexpr uint64_t kReach = 4096;

  explicit TextLines(std::unique_ptr<xbase::File> file) : file_(std::move(file)) {}

  struct Line {
    uint64_t start = 0;  // offset of its first byte
    uint64_t next = 0;   // offset of the line after it (the end: no more lines)
    std::string bytes;   // its bytes, line end left out
    bool tooLong = false;
  };

  // The end of the text: the file's size now, less the Ctrl-Z padding at
  // its end. Looked up again on every call, so a file that grows or shrinks
  // while shown is followed.
  uint64_t end();
  // The line that starts at pos (pos < end()).
  Line lineAt(uint64_t pos);
  // The start of the line before the one that starts at pos (pos > 0);
  // nullopt when that line is longer than kReach.
  std::optional<uint64_t> lineBefore(uint64_t pos);

 private:
  std::string readAt(uint64_t off, uint64_t n);

  std::unique_ptr<xbase::File> file_;
  uint64_t sizeSeen_ = UINT64_MAX, end_ = 0;
};

// A line's bytes as screen characters (code page 437): a tab moves to the
// next multiple of 8 columns; a line that is valid UTF-8 and holds
// characters above 127 is decoded, and its characters without a code page
// 437 form show as '?'; any other line shows byte for byte as code page 437
// (a zero byte as a blank).
std::string viewerText(std::string_view bytes);

// FILEREAD(top, left, bottom, right [, name]): without a name asks for one
// (an empty answer or a wildcard offers a pick list of the files). False when
// the user cancelled or the file does not exist, true otherwise.
bool fileRead(Runtime& rt, int top, int left, int bottom, int right,
              std::optional<std::string> name = {});
// FILEREAD(): asks for the name and shows it in rows 2 to 22, columns 2 to 78.
bool fileRead(Runtime& rt);

// Menu item 23, View Files: FILEREAD(3, 3, 21, 77).
void viewFiles(Runtime& rt);

}  // namespace tl
