// The error handlers: their one-line messages, the retry question of open
// and printer errors, ending the program.
#include "app/errorsys.h"

#include <gtest/gtest.h>

#include "support/headless.h"
#include "xbase/output/output.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/screen.h"

namespace {

using xbase::Error;
using xbase::ErrorClass;
using xbase::Value;

// The handlers need only the screen, the keyboard and the output devices.
struct Fixture {
  Fixture() : out(nullptr, nullptr) {
    rt().out = &out;
    tl::installErrorHandlers(rt());
  }
  xbase::Runtime& rt() { return h.rt; }
  void feed(const std::string& keys) { h.feed(keys); }
  size_t remaining() { return h.remaining(); }
  std::string row0() { return h.line(0); }
  tltest::Headless h;
  xbase::Output out;
};

Error located(Error e, const char* proc, int line) {
  e.proc = proc;
  e.line = line;
  return e;
}

TEST(ErrorHandlers, MessagesOfEveryHandler) {
  struct Case {
    Error e;
    const char* handler;
    const char* message;
  } cases[] = {
      {located(Error(ErrorClass::Expr, "type mismatch", "+", {Value::num(1), Value::chr("a")}),
               "QUERY", 40),
       "EXPR_ERROR", "Proc QUERY line 40, type mismatch"},
      {located(Error(ErrorClass::Undef, "undefined identifier", "", {Value::chr("FOO")}), "LISTER",
               7),
       "UNDEF_ERRO", "Proc LISTER line 7, undefined identifier FOO"},
      {located(Error(ErrorClass::Misc, "RUN error"), "MAIN", 1), "MISC_ERROR",
       "Proc MAIN line 1, RUN error"},
      {located(Error(ErrorClass::Open, "open error", "USE", {Value::chr("/data/NONE.DBF")}, 2),
               "GET_FILE", 123),
       "OPEN_ERROR", "Proc GET_FILE line 123, open error /data/NONE.DBF (2)"},
      {located(Error(ErrorClass::Db, "index file corrupted"), "TL_OPENEM", 9), "DB_ERROR",
       "Proc TL_OPENEM line 9, index file corrupted"},
      {located(Error(ErrorClass::Print, "printer error"), "CLABEL", 300), "PRINT_ERRO",
       "Proc CLABEL line 300, printer not ready"},
      {Error(ErrorClass::Misc, "zero divide"), "MISC_ERROR", "Proc <startup> line 0, zero divide"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(tl::handlerName(tl::handlerFor(c.e.cls)), c.handler);
    EXPECT_EQ(tl::handlerMessage(c.e), c.message);
  }
}

TEST(ErrorHandlers, FatalErrorEndsTheProgramWithTheMessageOnRowZero) {
  Fixture f;
  f.rt().out->setDevicePrinter(true);  // the message shows all the same
  f.rt().screen->say(0, 0, std::string(80, 'x'));
  xbase::ProcScope scope(f.rt().errors, "BROWSE", 55);
  Error e(ErrorClass::Expr, "zero divide", "/");
  try {
    f.rt().errors.handle(e);
    FAIL() << "the handler returned";
  } catch (const xbase::ProgramEnd& end) {
    EXPECT_EQ(end.message, "Proc BROWSE line 55, zero divide");
    EXPECT_NE(end.status, 0);
  }
  EXPECT_EQ(f.row0(), "Proc BROWSE line 55, zero divide");
  EXPECT_FALSE(f.rt().out->deviceIsPrinter());
}

TEST(ErrorHandlers, MessageShowsWhileAPrintJobCannotBeSent) {
  // Output went to a printer that takes nothing (no spooler here): turning
  // the device back to the screen must not replace the error being reported.
  Fixture f;
  f.rt().out->setDevicePrinter(true);
  f.rt().out->printerSay(2, 0, "FNAME        SIZE");
  xbase::ProcScope scope(f.rt().errors, "LISTER", 12);
  Error e(ErrorClass::Expr, "type mismatch", "+");
  try {
    f.rt().errors.handle(e);
    FAIL() << "the handler returned";
  } catch (const xbase::ProgramEnd& end) {
    EXPECT_EQ(end.message, "Proc LISTER line 12, type mismatch");
  }
  EXPECT_EQ(f.row0(), "Proc LISTER line 12, type mismatch");
  EXPECT_FALSE(f.rt().out->deviceIsPrinter());
}

TEST(ErrorHandlers, OpenErrorRetriesOnYIgnoringOtherKeys) {
  Fixture f;
  f.feed("xq{Enter}{Esc}y");
  xbase::ProcScope scope(f.rt().errors, "GET_FILE", 31);
  int attempts = 0;
  bool ok = f.rt().errors.guard([&] {
    if (++attempts == 1)
      throw Error(ErrorClass::Open, "open error", "USE", {Value::chr("C:\\DATA\\NONE.DBF")}, 2);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(f.remaining(), 0u);
  EXPECT_EQ(f.row0(), "");  // blanked again before the retry
}

TEST(ErrorHandlers, OpenErrorEndsOnNAndShowsTheQuestion) {
  for (const char* key : {"N", "n"}) {
    Fixture f;
    f.feed(key);
    xbase::ProcScope scope(f.rt().errors, "GET_FILE", 31);
    try {
      f.rt().errors.guard([&] {
        throw Error(ErrorClass::Open, "open error", "USE", {Value::chr("/x/NONE.DBF")}, 2);
      });
      FAIL() << "no end";
    } catch (const xbase::ProgramEnd& e) {
      EXPECT_EQ(e.message, "Proc GET_FILE line 31, open error /x/NONE.DBF (2)");
    }
    EXPECT_EQ(f.row0().substr(0, 49), "Proc GET_FILE line 31, open error /x/NONE.DBF (2)");
    EXPECT_EQ(f.rt().screen->rowText(0).substr(65, 12), "Retry? (Y/N)");
  }
}

// N to the retry of a damaged file's open lets the open fail: the program
// goes on, the message stays on row 0 without its question.
TEST(ErrorHandlers, DamagedFileOpenFailsOnNInsteadOfEndingTheProgram) {
  struct Case {
    const char* description;
    const char* file;
    const char* message;
  } cases[] = {
      {"corruption detected", "/x/BAD.DBF",
       "Proc GET_FILE line 4, corruption detected /x/BAD.DBF (0)"},
      {"memo file corrupted", "/x/BAD.DBT",
       "Proc GET_FILE line 4, memo file corrupted /x/BAD.DBT (0)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.feed("yN");
    xbase::ProcScope scope(f.rt().errors, "GET_FILE", 4);
    int attempts = 0;
    const bool ok = f.rt().errors.guard([&] {
      ++attempts;
      throw Error(ErrorClass::Open, c.description, "USE", {Value::chr(c.file)}, 0);
    });
    EXPECT_FALSE(ok) << c.description;
    EXPECT_EQ(attempts, 2) << c.description;
    EXPECT_EQ(f.remaining(), 0u);
    EXPECT_EQ(f.row0(), c.message);
  }
}

TEST(ErrorHandlers, PrinterNotReadyAsksAgainAfterEachRetry) {
  Fixture f;
  f.feed("YYN");
  xbase::ProcScope scope(f.rt().errors, "LISTER", 80);
  int attempts = 0;
  EXPECT_THROW(f.rt().errors.guard([&] {
    ++attempts;
    throw Error(ErrorClass::Print, "printer not ready", "PRINT");
  }),
               xbase::ProgramEnd);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(f.row0().rfind("Proc LISTER line 80, printer not ready", 0), 0u) << f.row0();
}

TEST(ErrorHandlers, ErrorCaughtAfterUnwindingNamesTheProcedureItAroseIn) {
  Fixture f;
  xbase::ProcScope outer(f.rt().errors, "TL5", 10);
  try {
    xbase::ProcScope inner(f.rt().errors, "SUM_DT", 4);
    f.rt().errors.setLine(17);
    throw Error(ErrorClass::Undef, "undefined identifier", "", {Value::chr("DT")});
  } catch (Error& e) {
    try {
      tl::handleUnguarded(f.rt(), e);
      FAIL();
    } catch (const xbase::ProgramEnd& end) {
      EXPECT_EQ(end.message, "Proc SUM_DT line 17, undefined identifier DT");
    }
  }
}

// A table or memo file found damaged while a command reads it ends the
// command, not the program: its message names the file, a notice waits for
// a key, and the guard around the read does not retry it. Every other
// database error still ends the program.
TEST(ErrorHandlers, DamagedReadEndsTheCommandOtherDatabaseErrorsTheProgram) {
  struct Case {
    const char* description;
    const char* file;
    const char* message;  // row 0
    bool endsCommand;
  } cases[] = {
      {"memo file corrupted", "/x/LIST.DBT", "Proc EDITDB line 3, memo file corrupted /x/LIST.DBT",
       true},
      {"corruption detected", "/x/LIST.DBF", "Proc EDITDB line 3, corruption detected /x/LIST.DBF",
       true},
      {"index file corrupted", "/x/LIST.NTX", "Proc EDITDB line 3, index file corrupted", false},
      {"write error", "/x/LIST.DBF", "Proc EDITDB line 3, write error", false},
      {"read error", "/x/LIST.DBF", "Proc EDITDB line 3, read error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Fixture f;
    f.feed("{Enter}");
    xbase::ProcScope scope(f.rt().errors, "EDITDB", 3);
    int attempts = 0;
    try {
      f.rt().errors.guard([&] {
        ++attempts;
        throw Error(ErrorClass::Db, c.description, "FIELD", {Value::chr(c.file)}, 0);
      });
      FAIL() << "the guard returned";
    } catch (const tl::CommandEnded& ended) {
      EXPECT_TRUE(c.endsCommand);
      EXPECT_EQ(ended.message, c.message);
      EXPECT_EQ(ended.file, c.file);
      EXPECT_EQ(f.remaining(), 0u);  // the notice took its key
    } catch (const xbase::ProgramEnd& end) {
      EXPECT_FALSE(c.endsCommand);
      EXPECT_EQ(end.message, c.message);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(f.row0(), c.message);
  }
}

// The same error reaching the main loop unguarded: the handler tells of it
// and the menu comes back.
TEST(ErrorHandlers, UnguardedDamagedReadReturnsToTheMenu) {
  Fixture f;
  f.feed("{Enter}");
  xbase::ProcScope scope(f.rt().errors, "COPYITOUT", 2);
  Error e(ErrorClass::Db, "memo file corrupted", "COPY", {Value::chr("LIST.DBT")}, 0);
  EXPECT_NO_THROW(tl::handleUnguarded(f.rt(), e));
  EXPECT_EQ(f.row0(), "Proc COPYITOUT line 2, memo file corrupted LIST.DBT");
  EXPECT_EQ(f.remaining(), 0u);
}

}  // namespace
