// Runtime: the one context every run-time service and the program share.
// It holds the SET switches and points at the subsystems; the host that
// builds a runtime (src/xbase/runtime/) owns the subsystem objects.
#pragma once

#include <string>

#include "xbase/clock.h"
#include "xbase/error.h"

namespace xbase {

class WorkAreas;  // dbf/workarea.h: the 255 work areas and their tables
class Env;        // env.h: all file I/O
class Files;      // files.h: ADIR, FILE, ERASE, handles, DOSERROR ...
class MemVars;    // memvar.h: public and private memory variables
class Registry;   // expr/registry.h: callable functions by name
class Evaluator;  // expr/evaluator.h: compiled-expression cache and evaluation
class Screen;     // screen/screen.h: the 25 x 80 cell buffer
class Keyboard;   // screen/keyboard.h: key queue, INKEY, SET KEY
class Output;     // output/output.h: console, printer and alternate devices

// The SET switches of the run time.
struct Sets {
  bool exact = false;                   // SET EXACT
  bool deleted = false;                 // SET DELETED: hide marked records
  bool softseek = false;                // SET SOFTSEEK
  bool confirm = false;                 // SET CONFIRM
  bool bell = false;                    // SET BELL
  bool scoreboard = true;               // SET SCOREBOARD
  bool century = false;                 // SET CENTURY
  bool readExit = false;                // READEXIT(): Up/Down leave a READ at its ends
  bool readInsert = false;              // READINSERT(): insert mode in inputs
  bool escape = true;                   // SET ESCAPE
  bool cancel = true;                   // SETCANCEL(): the program-cancel key
  bool wrap = false;                    // SET WRAP for MENU TO
  int message = 0;                      // SET MESSAGE TO row
  bool messageCenter = false;           // SET MESSAGE TO row CENTER
  int typeahead = 50;                   // SET TYPEAHEAD
  int decimals = 2;                     // SET DECIMALS
  bool fixed = false;                   // SET FIXED
  std::string dateFormat = "mm/dd/yy";  // SET DATE (American by default)
  int epoch = 1900;                     // SET EPOCH
};

struct Runtime {
  Sets sets;
  Errors errors;
  Clock* clock = nullptr;
  Env* env = nullptr;
  Files* files = nullptr;
  WorkAreas* areas = nullptr;
  MemVars* vars = nullptr;
  Registry* functions = nullptr;
  Evaluator* eval = nullptr;
  Screen* screen = nullptr;
  Keyboard* keys = nullptr;
  Output* out = nullptr;
  // The program's own state, for functions the program registers.
  void* app = nullptr;
};

}  // namespace xbase
