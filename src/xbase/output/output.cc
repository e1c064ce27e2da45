/*
 * Routes text to the console, the printer and the alternate file, each behind its own switch.
 * Printer bytes pass through toPrinter, which writes them to an open printer file or gathers them
 * in job_, and then advances the tracked head position. A gathered job goes to the spooler once
 * both SET PRINT and the printer device are off, or when the printer is changed or closed. Failed
 * writes and submissions are raised as Error.
 */
#include "xbase/output/output.h"

#include <cctype>
#include <cerrno>

#include "xbase/error.h"
#include "xbase/strings.h"

namespace xbase {
namespace {

std::string trimmed(std::string_view s) { return trimBoth(s, " \t"); }

std::string trimUpper(std::string_view s) { return upper(trimmed(s)); }

// A name without an extension in its last path element gets `ext`.
std::string withExtension(std::string name, const char* ext) {
  // The dot is sought only after the last separator, so "A.B/OUT" still gets the extension, while
  // "OUT." keeps its bare dot.
  auto slash = name.find_last_of("/\\:");
  auto dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) name += ext;
  return name;
}

}  // namespace

Output::Output(ConsoleSink* console, PrintSpooler* spooler)
    : console_(console), spooler_(spooler) {}

Output::~Output() {
  try {
    closeAll();
  } catch (...) {
    // At the end of the run there is nobody left to tell.
  }
}

int Output::portOf(std::string_view name) {
  std::string n = trimUpper(name);
  if (!n.empty() && n.back() == ':') n.pop_back();  // "LPT1:" as DOS allows
  if (n == "LPT1" || n == "PRN") return 0;
  if (n == "LPT2") return 1;
  if (n == "LPT3") return 2;
  if (n == "AUX" || n == "COM1" || n == "COM2" || n == "COM3" || n == "COM4") return 0;
  return -1;
}

void Output::setPrint(bool on) {
  printOn_ = on;
  if (!on) flushIfIdle();
}

void Output::setDevicePrinter(bool printer) {
  devicePrinter_ = printer;
  if (!printer) flushIfIdle();
}

void Output::setPrinter(std::string_view target) {
  // Must come before port_ and printerName_ change, because a pending job belongs to the old port.
  // If it throws, the old printer and its job stay in force.
  closePrinter();
  prow_ = pcol_ = 0;
  std::string t = trimmed(target);
  int port = t.empty() ? 0 : portOf(t);
  if (port >= 0) {
    port_ = port;
    printerName_ = "LPT" + std::to_string(port + 1);
    return;
  }
  std::string name = withExtension(t, ".PRN");
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    // Saved at once, since building the strings below may change errno.
    int code = errno;
    port_ = 0;
    printerName_ = "LPT1";
    throw Error(ErrorClass::Open, "create error", "SET PRINTER", {Value::chr(name)},
                code == ENOENT   ? 3
                : code == EACCES ? 5
                                 : 29);
  }
  printerFile_ = f;
  printerName_ = name;
}

void Output::setAlternateFile(std::string_view name, bool additive) {
  if (alternate_) {
    std::fclose(alternate_);
    alternate_ = nullptr;
    alternateName_.clear();
  }
  std::string t = trimmed(name);
  if (t.empty()) return;
  std::string n = withExtension(t, ".TXT");
  std::FILE* f = std::fopen(n.c_str(), additive ? "ab" : "wb");
  if (!f) {
    int code = errno;
    throw Error(ErrorClass::Open, "create error", "SET ALTERNATE", {Value::chr(n)},
                code == ENOENT   ? 3
                : code == EACCES ? 5
                                 : 29);
  }
  alternate_ = f;
  alternateName_ = n;
}

void Output::writeFile(std::FILE* f, const std::string& name, std::string_view bytes) {
  if (bytes.empty()) return;
  // A short count is the only sign of failure here, and errno may still be zero; EIO then gives
  // the error a code.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw errorFromStatus(Status::fromErrno(errno ? errno : EIO, name), "WRITE", name);
}

// From row 0, column 0, "AB\r\nC" leaves the head at row 1, column 1. A line feed alone keeps the
// column.
void Output::trackHead(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') ++prow_;
    else if (c == '\r') pcol_ = 0;
    else if (c == '\f') prow_ = pcol_ = 0;
    else ++pcol_;
  }
}

void Output::toPrinter(std::string_view bytes) {
  if (printerFile_) writeFile(printerFile_, printerName_, bytes);
  else job_.append(bytes);
  trackHead(bytes);
}

void Output::qout(std::string_view text) {
  if (consoleOn_ && console_) {
    console_->consoleNewline();
    console_->consoleText(text);
  }
  if (printOn_) {
    toPrinter("\r\n");
    toPrinter(text);
  }
  if (alternateOn_ && alternate_) {
    writeFile(alternate_, alternateName_, "\r\n");
    writeFile(alternate_, alternateName_, text);
  }
}

void Output::qqout(std::string_view text) {
  if (consoleOn_ && console_) console_->consoleText(text);
  if (printOn_) toPrinter(text);
  if (alternateOn_ && alternate_) writeFile(alternate_, alternateName_, text);
}

void Output::printerSay(int row, int col, std::string_view text) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  // Each test reads the position left by the previous move, so the order matters. With the head at
  // row 2, column 10, a target of row 4, column 5 sends two line ends and five blanks; row 2,
  // column 5 sends a carriage return and five blanks. Row 1 would first send a form feed, then one
  // line end.
  if (row < prow_) toPrinter("\f");
  if (row > prow_) {
    std::string moves;
    for (int i = prow_; i < row; ++i) moves += "\r\n";
    toPrinter(moves);
  }
  if (col < pcol_) toPrinter("\r");
  if (col > pcol_) toPrinter(std::string(static_cast<size_t>(col - pcol_), ' '));
  toPrinter(text);
}

void Output::eject() {
  toPrinter("\f");
  prow_ = pcol_ = 0;
  flushIfIdle();
}

bool Output::portReady(int port) {
  if (port < 0 || port > 2 || !spooler_) return false;
  return spooler_->ready(port);
}

void Output::flushIfIdle() {
  // A printer file stays open through pauses, so later output continues in it; only a port's job
  // is sent here.
  if (printOn_ || devicePrinter_ || printerFile_ || job_.empty()) return;
  closePrinter();
}

void Output::closePrinter() {
  if (printerFile_) {
    std::FILE* f = printerFile_;
    // Cleared before fclose, because the handle is unusable afterwards even on failure, and the
    // destructor must not close it a second time.
    printerFile_ = nullptr;
    if (std::fclose(f) != 0)
      throw Error(ErrorClass::Misc, "write error", "SET PRINTER", {Value::chr(printerName_)}, 29);
    return;
  }
  if (job_.empty()) return;
  // Stands as the reason when spooler_ is null and submit is not called.
  std::string why = "no print spooler";
  if (spooler_ && spooler_->submit(port_, job_, &why)) {
    job_.clear();
    return;
  }
  // The job stays pending, so a later close (or the handler's retry) sends it.
  throw Error(ErrorClass::Print, "printer error: " + why, "PRINT", {Value::chr(printerName_)});
}

void Output::closeAll() {
  // The alternate file goes first because closePrinter can throw, which would leave it open.
  if (alternate_) {
    std::fclose(alternate_);
    alternate_ = nullptr;
    alternateName_.clear();
  }
  closePrinter();
}

}  // namespace xbase
