// Output devices: the console (? and ??), the printer (a spooler port or a
// file) and the alternate file, with the SET switches that route text to them.
//
// Line ends written to the printer and to files are CR LF and EJECT writes a
// form feed, so reports read back by the program's own file viewer line up.
// Files end with the last byte written: no end-of-file mark is appended.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/output/spooler.h"

namespace xbase {

// Where console output appears: the screen at its cursor.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // Writes text at the cursor in the standard colour and moves the cursor past it.
  virtual void consoleText(std::string_view text) = 0;
  // Moves the cursor to the start of the next row, scrolling at the bottom.
  virtual void consoleNewline() = 0;
};

class Output {
 public:
  // Neither pointer is owned; either may be null (no console, no spooler:
  // ports are then never ready and printing to a port fails).
  Output(ConsoleSink* console, PrintSpooler* spooler);
  ~Output();  // closes everything (sends a pending print job)
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void setConsoleSink(ConsoleSink* c) { console_ = c; }
  void setSpooler(PrintSpooler* s) { spooler_ = s; }

  // SET CONSOLE ON/OFF: ? and ?? on the screen.
  void setConsole(bool on) { consoleOn_ = on; }
  bool console() const { return consoleOn_; }

  // SET PRINT ON/OFF: ? and ?? also to the printer.
  void setPrint(bool on);
  bool print() const { return printOn_; }

  // SET DEVICE TO PRINTER/SCREEN: where @ ... SAY goes.
  void setDevicePrinter(bool printer);
  bool deviceIsPrinter() const { return devicePrinter_; }

  // SET PRINTER TO target. A DOS device name (LPT1-LPT3, PRN, COM1-COM4, AUX;
  // case and surrounding blanks ignored) selects a spooler port; any other
  // name is a file, created empty (".PRN" added when the name has no
  // extension); an empty target returns to LPT1. The previous printer output
  // is closed first. Throws Error (Open) when the file cannot be created; the
  // printer is then LPT1.
  void setPrinter(std::string_view target);
  // The printer in force: "LPT1".."LPT3" or the file name as opened.
  const std::string& printerName() const { return printerName_; }
  bool printerIsFile() const { return printerFile_ != nullptr; }

  // SET ALTERNATE TO name [ADDITIVE]: ".TXT" added without an extension; an
  // empty name closes the file. SET ALTERNATE ON/OFF.
  void setAlternateFile(std::string_view name, bool additive = false);
  void setAlternate(bool on) { alternateOn_ = on; }
  bool alternate() const { return alternateOn_; }
  bool alternateOpen() const { return alternate_ != nullptr; }
  const std::string& alternateName() const { return alternateName_; }

  // ? text: a line end, then the text, on every device in force.
  void qout(std::string_view text);
  // ?? text: the text at the current position.
  void qqout(std::string_view text);

  // @ row, col SAY text while the device is the printer: moves the print head
  // (line ends forward; a form feed first when the row lies above the head;
  // a carriage return when the column lies left of it) and prints the text.
  void printerSay(int row, int col, std::string_view text);
  // EJECT: a form feed to the printer; the head goes to row 0, column 0.
  void eject();
  int prow() const { return prow_; }
  int pcol() const { return pcol_; }
  void setPrc(int row, int col) {
    prow_ = row;
    pcol_ = col;
  }  // SETPRC()

  // ISPRN(n): port n (0 = LPT1) can print now.
  bool portReady(int port);

  // Closes the printer output (a port's job goes to the spooler) and the
  // alternate file.
  void closeAll();

  // A port name's number: LPT1/PRN 0, LPT2 1, LPT3 2, COMn/AUX 0; -1 for any other name.
  static int portOf(std::string_view name);

 private:
  void toPrinter(std::string_view bytes);
  void trackHead(std::string_view bytes);
  void closePrinter();  // sends a port's job / closes the file
  void flushIfIdle();   // a port's job ends when printing stops
  void writeFile(std::FILE* f, const std::string& name, std::string_view bytes);

  ConsoleSink* console_;
  PrintSpooler* spooler_;
  bool consoleOn_ = true;
  bool printOn_ = false;
  bool devicePrinter_ = false;
  bool alternateOn_ = false;

  std::string printerName_ = "LPT1";
  int port_ = 0;                      // spooler port when no printer file is open
  std::FILE* printerFile_ = nullptr;  // SET PRINTER TO a file
  std::string job_;                   // pending spooler job
  int prow_ = 0, pcol_ = 0;

  std::FILE* alternate_ = nullptr;
  std::string alternateName_;
};

}  // namespace xbase
