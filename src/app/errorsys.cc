#include "app/errorsys.h"

#include "app/app_state.h"
#include "app/notices.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/files.h"
#include "xbase/output/output.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::ErrorAction;
using xbase::ErrorClass;
using xbase::Value;

Handler handlerFor(ErrorClass cls) {
  switch (cls) {
    case ErrorClass::Expr: return Handler::ExprError;
    case ErrorClass::Undef: return Handler::UndefErro;
    case ErrorClass::Misc: return Handler::MiscError;
    case ErrorClass::Open: return Handler::OpenError;
    case ErrorClass::Db: return Handler::DbError;
    case ErrorClass::Print: return Handler::PrintErro;
  }
  return Handler::MiscError;
}

const char* handlerName(Handler h) {
  switch (h) {
    case Handler::ExprError: return "EXPR_ERROR";
    case Handler::UndefErro: return "UNDEF_ERRO";
    case Handler::MiscError: return "MISC_ERROR";
    case Handler::OpenError: return "OPEN_ERROR";
    case Handler::DbError: return "DB_ERROR";
    case Handler::PrintErro: return "PRINT_ERRO";
  }
  return "MISC_ERROR";
}

namespace {

// The first operand as the message shows it.
std::string operandText(const xbase::Error& e) {
  if (e.operands.empty()) return {};
  const Value& v = e.operands[0];
  if (v.isText()) return v.str();
  return trimBoth(valueText(v));
}

bool wantsRetry(Handler h) { return h == Handler::OpenError || h == Handler::PrintErro; }

// An open that failed on the file's own bytes (a damaged table header, a
// record count past the file's end, a damaged memo file): giving up the
// retry lets the open fail, since the damage would end every later run too.
bool damagedFile(const xbase::Error& e) {
  return e.cls == ErrorClass::Open &&
         (e.description == "corruption detected" || e.description == "memo file corrupted");
}

// The file an error names (its first operand), else "".
std::string operandFile(const xbase::Error& e) {
  return !e.operands.empty() && e.operands[0].isText() ? e.operands[0].str() : std::string();
}

// The last part of a path, as the notices show a file.
std::string lastPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// NETERR(): the last USE failed because another user holds the file.
bool netErr(xbase::Runtime& rt) { return rt.files && rt.files->neterr(); }

}  // namespace

bool damagedRead(const xbase::Error& e) {
  return e.cls == ErrorClass::Db &&
         (e.description == "corruption detected" || e.description == "memo file corrupted");
}

std::vector<std::string> damagedFileLines(const xbase::Error& e) {
  const std::string name = lastPart(operandFile(e));
  return {(name.empty() ? std::string("A file") : name) + " is damaged and cannot be read:",
          e.description};
}

void endDamagedCommand(xbase::Runtime& rt, const CommandEnded& ended) {
  if (!ended.table || ended.file.empty() || !rt.areas) return;
  xbase::WorkAreas& areas = *rt.areas;
  const int selected = areas.selected();
  bool current = false;
  for (int n = 1; n <= 255; ++n) {
    xbase::WorkArea* wa = areas.areaAt(n);
    if (!wa || !wa->used() || !xbase::iequals(wa->fileName(), ended.file)) continue;
    if (n == 1) current = true;
    // Nothing of this command is left to write; a fault on the way out
    // changes nothing for the user, who has been told already.
    try {
      areas.select(n);
      areas.closeCurrent();
    } catch (const xbase::Error&) {
    }
  }
  areas.select(selected);
  if (current && rt.app) appState(rt).clearDatabase();
}

std::string handlerMessage(const xbase::Error& e) {
  std::string msg = "Proc " + (e.proc.empty() ? std::string("<startup>") : e.proc) + " line " +
                    std::to_string(e.line) + ", ";
  switch (handlerFor(e.cls)) {
    case Handler::ExprError:
    case Handler::MiscError: msg += e.description; break;
    case Handler::DbError:
      msg += e.description;
      // A damaged file is named, as the open error names it.
      if (damagedRead(e) && !operandFile(e).empty()) msg += " " + operandFile(e);
      break;
    case Handler::UndefErro: msg += e.description + " " + operandText(e); break;
    case Handler::OpenError:
      msg += e.description + " " + operandText(e) + " (" + std::to_string(e.dosCode) + ")";
      break;
    case Handler::PrintErro: msg += "printer not ready"; break;
  }
  return msg;
}

ErrorAction runHandler(xbase::Runtime& rt, xbase::Error& e) {
  const Handler h = handlerFor(e.cls);
  // A USE refused because another user holds the file fails quietly; the
  // procedures that open databases report it themselves.
  if (h == Handler::OpenError && e.operation == "USE" && netErr(rt)) return ErrorAction::Default;

  const std::string msg = handlerMessage(e);
  if (rt.out) {
    // Back to the screen. A print job that cannot be sent now stays pending;
    // the error being reported is this one.
    try {
      rt.out->setDevicePrinter(false);
    } catch (const xbase::Error&) {
    }
  }
  xbase::Screen& s = *rt.screen;
  s.clearEol(0, 0);
  s.say(0, 0, msg);
  if (h == Handler::DbError && damagedRead(e)) {
    // The file went bad under the command (cut short by another program,
    // a memo pointer past the end of its file): the command cannot go on,
    // but nothing else is lost by going back to the menu. The table itself
    // is closed afterwards; a damaged memo file leaves it open.
    CommandEnded ended{msg, operandFile(e), false};
    const bool current = rt.app && appState(rt).isFOpen && rt.areas && rt.areas->area(1).used();
    bool closes = false;
    if (e.description == "corruption detected" && rt.areas) {
      for (int n = 1; n <= 255; ++n) {
        xbase::WorkArea* wa = rt.areas->areaAt(n);
        if (wa && wa->used() && xbase::iequals(wa->fileName(), ended.file)) {
          ended.table = true;
          if (n == 1) closes = current;
        }
      }
    }
    const std::string name = lastPart(ended.file);
    std::vector<std::string> lines{(name.empty() ? std::string("A file") : name) +
                                   " is damaged: the command was stopped."};
    if (closes) lines.push_back("The database was closed.");
    else if (current && e.description == "memo file corrupted")
      lines.push_back("The database stays open.");
    infos(rt, lines);
    throw ended;
  }
  if (!wantsRetry(h)) throw xbase::ProgramEnd{msg, 1};

  s.say(0, 65, "Retry? (Y/N)");
  for (;;) {
    int k = rt.keys->wait(-1);
    if ((k == 'N' || k == 'n') && damagedFile(e)) {
      // The message stays for the command's own report; the question goes.
      s.say(0, 65, std::string(12, ' '));
      return ErrorAction::Default;
    }
    if (k == 'N' || k == 'n') throw xbase::ProgramEnd{msg, 1};
    if (k == 'Y' || k == 'y') break;
  }
  s.clearEol(0, 0);
  return ErrorAction::Retry;
}

void installErrorHandlers(xbase::Runtime& rt) {
  xbase::Runtime* r = &rt;
  rt.errors.setHandler([r](xbase::Error& e) { return runHandler(*r, e); });
}

void handleUnguarded(xbase::Runtime& rt, xbase::Error& e) {
  // The failed operation is gone with the command that ran it, so a retry
  // cannot repeat it: Y brings the menu back, where the user can choose the
  // command again.
  try {
    rt.errors.handle(e);
  } catch (const CommandEnded& ended) {
    endDamagedCommand(rt, ended);
  }
}

}  // namespace tl
