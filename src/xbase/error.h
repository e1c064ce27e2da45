// Run-time errors: what the run time raises and how the program's handlers
// decide between retry, let-stand and ending the program.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/status.h"
#include "xbase/value.h"

namespace xbase {

// The classes of error the program installs one handler each for.
enum class ErrorClass {
  Expr,   // type mismatch, subscript range, zero divide, expression error
  Undef,  // undefined identifier, missing EXTERNAL, not an array
  Misc,   // RUN error, type and expression errors inside commands
  Open,   // open error: a file cannot be opened or created
  Db,     // database required, field numeric overflow, index file corrupted ...
  Print,  // the printer is not ready
};

// What a handler decided.
enum class ErrorAction {
  Retry,    // try the failed operation again
  Default,  // let the failure stand; the operation reports failure to its caller
  Quit,     // end the program (the handler has shown its message)
};

// An error raised by the run time. Thrown as a C++ exception; the operations
// that may be retried (opening a file, printing) catch it and consult the
// handler through Errors::guard.
class Error : public std::runtime_error {
 public:
  Error(ErrorClass cls, std::string description, std::string operation = {},
        std::vector<Value> operands = {}, int dosCode = 0)
      : std::runtime_error(description),
        cls(cls),
        description(std::move(description)),
        operation(std::move(operation)),
        operands(std::move(operands)),
        dosCode(dosCode) {}

  ErrorClass cls;
  std::string description;      // INFO: "type mismatch", "open error" ...
  std::string operation;        // MODEL: "USE", "+", "SUBSTR" ...
  std::vector<Value> operands;  // _1, _2, _3
  int dosCode;                  // DOS-style code of a failed file operation (2, 3, 5 ...)
  std::string proc;             // procedure in which it arose; filled by Errors::guard/handle
  int line = 0;                 // line the procedure reports
};

// The one mapping from a failed Status to the error raised for it, used by
// the tables, memory files, output and the load alike, so that one fault
// gives one message wherever it happens:
//   not found, path not found, access denied, exists -> Open "open error"
//     with the DOS code (2, 3, 5, 80);
//   corruption -> Db "index file corrupted" (.NTX, .NDF), "memo file
//     corrupted" (.DBT) or "corruption detected";
//   disk full, a failed write -> Db "write error" (29); a failed read ->
//     Db "read error" (30);
//   invalid -> Db with the status's own message.
// The first operand is the file the status names, else `file`.
Error errorFromStatus(const Status& s, const char* op, const std::string& file = {});

// Thrown to end the program at once (a handler's QUIT). main() catches it,
// restores the terminal and leaves `message` on the normal screen.
struct ProgramEnd {
  std::string message;
  int status = 1;
};

// The error hand-off. The shell installs a handler; the run time raises through it.
class Errors {
 public:
  using Handler = std::function<ErrorAction(Error&)>;

  void setHandler(Handler h) { handler_ = std::move(h); }

  // Hands an error to the handler and returns its decision. Without a handler,
  // the error is rethrown.
  ErrorAction handle(Error& e);

  // Runs f; when it throws Error, consults the handler: Retry runs f again,
  // Default returns false, Quit throws ProgramEnd. Returns true when f succeeded.
  template <class F>
  bool guard(F&& f) {
    for (;;) {
      try {
        f();
        return true;
      } catch (Error& e) {
        switch (handle(e)) {
          case ErrorAction::Retry: continue;
          case ErrorAction::Default: return false;
          case ErrorAction::Quit: throw ProgramEnd{e.description, 1};
        }
      }
    }
  }

  // The procedure-name stack, for the "Proc NAME line N" of the handlers.
  void enterProc(const char* name, int line = 0) {
    unwound_.reset();
    procs_.push_back({name, line});
  }
  void leaveProc() {
    if (!procs_.empty()) procs_.pop_back();
  }
  void setLine(int line) {
    if (!procs_.empty()) procs_.back().line = line;
  }
  std::string currentProc() const { return procs_.empty() ? "<startup>" : procs_.back().name; }
  int currentLine() const { return procs_.empty() ? 0 : procs_.back().line; }

  // An error caught only after it left the procedures it arose in (by the
  // main loop, say) still names the innermost of them: ProcScope notes the
  // first activation an exception unwinds, and handle() uses it for an
  // error that carries no procedure yet. Entering a procedure forgets it.
  void noteUnwound() {
    if (!unwound_ && !procs_.empty())
      unwound_ = UnwoundFrame{procs_.back().name, procs_.back().line};
  }

 private:
  struct Frame {
    const char* name;
    int line;
  };
  struct UnwoundFrame {
    std::string name;
    int line;
  };
  Handler handler_;
  std::vector<Frame> procs_;
  std::optional<UnwoundFrame> unwound_;
};

// RAII marker of a procedure activation for the error messages.
class ProcScope {
 public:
  ProcScope(Errors& e, const char* name, int line = 0)
      : e_(e), uncaught_(std::uncaught_exceptions()) {
    e_.enterProc(name, line);
  }
  ~ProcScope() {
    if (std::uncaught_exceptions() > uncaught_) e_.noteUnwound();
    e_.leaveProc();
  }
  ProcScope(const ProcScope&) = delete;
  ProcScope& operator=(const ProcScope&) = delete;

 private:
  Errors& e_;
  int uncaught_;
};

}  // namespace xbase
