// The program's error handlers: one per class of run-time error. Each shows a
// one-line message on the top row ("Proc NAME line N, ..."); open and printer
// errors ask "Retry? (Y/N)" (N ends the program, but for a damaged file,
// whose open then fails); a table or memo file found damaged while a command
// reads it ends that command; every other error ends the program.
#pragma once

#include <string>
#include <vector>

#include "xbase/error.h"
#include "xbase/runtime.h"

namespace tl {

// The six handlers, by the names the run time calls them.
enum class Handler { ExprError, UndefErro, MiscError, OpenError, DbError, PrintErro };

// Thrown by the handler of a database error that found a file damaged while
// a command read it (a table cut short, a memo block past the end of its
// file or without its end mark): the command is given up, the program goes
// on. `file` is the damaged file as the error names it; `table` tells a
// table's own damage (its work areas are closed once the command has
// unwound) from a memo file's (the table stays open).
struct CommandEnded {
  std::string message;
  std::string file;
  bool table = false;
};

// Whether e is damage found in a file being read: the database error
// "corruption detected" (a table or other data file) or "memo file
// corrupted".
bool damagedRead(const xbase::Error& e);

// What a command that tells of its own errors shows instead when the error
// is a damaged read: "<FILE> is damaged and cannot be read:" and the error's
// description (so a query is not blamed for a damaged memo file).
std::vector<std::string> damagedFileLines(const xbase::Error& e);

// After a command ended by CommandEnded has unwound: a damaged table is
// closed in every work area that holds it, and when that was the current
// database, the program has none (the status panel says so). A damaged memo
// file leaves its table open.
void endDamagedCommand(xbase::Runtime& rt, const CommandEnded& ended);

// The handler the run time calls for an error of class cls.
Handler handlerFor(xbase::ErrorClass cls);

// The handler's name as the program knows it ("EXPR_ERROR" ...).
const char* handlerName(Handler h);

// The one-line message a handler shows for e: "Proc NAME line N, " followed by
// the handler's own part.
std::string handlerMessage(const xbase::Error& e);

// Runs the handler of e's class on rt: shows the message on row 0 and either
// asks for a retry (open and printer errors) or ends the program by throwing
// xbase::ProgramEnd carrying the message. A damaged read (damagedRead) shows
// its message and a notice naming the file, waits for a key and throws
// CommandEnded. An open error of a USE refused
// because another user holds the file returns Default without a word. N to
// the retry of an open that failed on a damaged file returns Default (the
// open fails, the program goes on); N to any other retry ends the program.
xbase::ErrorAction runHandler(xbase::Runtime& rt, xbase::Error& e);

// Installs runHandler as the run time's error hand-off.
void installErrorHandlers(xbase::Runtime& rt);

// An error that reached the main loop without a guard around it: the handler
// runs as usual; when it does not end the program (an open or printer error
// answered with Y, a damaged read), the command is abandoned and the menu
// comes back.
void handleUnguarded(xbase::Runtime& rt, xbase::Error& e);

}  // namespace tl
