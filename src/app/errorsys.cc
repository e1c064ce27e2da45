#include "app/errorsys.h"

#include "ui/text.h"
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
    case ErrorClass::Expr:
      return Handler::ExprError;
    case ErrorClass::Undef:
      return Handler::UndefErro;
    case ErrorClass::Misc:
      return Handler::MiscError;
    case ErrorClass::Open:
      return Handler::OpenError;
    case ErrorClass::Db:
      return Handler::DbError;
    case ErrorClass::Print:
      return Handler::PrintErro;
  }
  return Handler::MiscError;
}

const char* handlerName(Handler h) {
  switch (h) {
    case Handler::ExprError:
      return "EXPR_ERROR";
    case Handler::UndefErro:
      return "UNDEF_ERRO";
    case Handler::MiscError:
      return "MISC_ERROR";
    case Handler::OpenError:
      return "OPEN_ERROR";
    case Handler::DbError:
      return "DB_ERROR";
    case Handler::PrintErro:
      return "PRINT_ERRO";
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

bool wantsRetry(Handler h) {
  return h == Handler::OpenError || h == Handler::PrintErro;
}

// An open that failed on the file's own bytes (a damaged table header, a
// record count past the file's end, a damaged memo file): giving up the
// retry lets the open fail, since the damage would end every later run too.
bool damagedFile(const xbase::Error& e) {
  return e.cls == ErrorClass::Open &&
         (e.description == "corruption detected" || e.description == "memo file corrupted");
}

// NETERR(): the last USE failed because another user holds the file.
bool netErr(xbase::Runtime& rt) {
  return rt.files && rt.files->neterr();
}

}  // namespace

std::string handlerMessage(const xbase::Error& e) {
  std::string msg = "Proc " + (e.proc.empty() ? std::string("<startup>") : e.proc) + " line " +
                    std::to_string(e.line) + ", ";
  switch (handlerFor(e.cls)) {
    case Handler::ExprError:
    case Handler::MiscError:
    case Handler::DbError:
      msg += e.description;
      break;
    case Handler::UndefErro:
      msg += e.description + " " + operandText(e);
      break;
    case Handler::OpenError:
      msg += e.description + " " + operandText(e) + " (" + std::to_string(e.dosCode) + ")";
      break;
    case Handler::PrintErro:
      msg += "printer not ready";
      break;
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
  rt.errors.handle(e);
}

}  // namespace tl
