// The runtime host: every subsystem wired, the headless working directory,
// index keys compiled through the evaluator, the printer double.
#include "xbase/runtime/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace {

using xbase::Value;

// Asks the operating system rather than the host, so the tests can check the host's own answer
// against it.
std::string cwd() { return std::filesystem::current_path().string(); }

// The host lives in an inner block because its destructor does half the work under test: the
// checks after the block see the directory restored and removed.
TEST(Host, HeadlessWorksInAFreshDirectoryAndGoesBack) {
  const std::string before = cwd();
  std::string dir;
  {
    auto host = xbase::Host::headless();
    dir = host->workDir();
    EXPECT_EQ(cwd(), dir);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    xbase::Runtime& rt = host->rt();
    // The casts to void* let pointers of unrelated types share one initializer list; only their
    // being set is checked.
    for (void* p :
         {(void*)rt.clock, (void*)rt.env, (void*)rt.files, (void*)rt.areas, (void*)rt.vars,
          (void*)rt.functions, (void*)rt.eval, (void*)rt.screen, (void*)rt.keys, (void*)rt.out})
      EXPECT_NE(p, nullptr);
    EXPECT_EQ(rt.env->currentDir(), dir);
    // Leaves a file behind, so the removal checked at the end has to cope with a directory that is
    // no longer empty.
    rt.areas->create("T.DBF", {{"A", 'C', 3, 0}});
  }
  EXPECT_EQ(cwd(), before);
  EXPECT_FALSE(std::filesystem::exists(dir));  // made for the host, gone with it
}

TEST(Host, GivenDirectoryStays) {
  std::string dir = std::filesystem::temp_directory_path() / "tollery-host-test";
  std::filesystem::create_directories(dir);
  {
    xbase::HeadlessOptions o;
    o.workDir = dir;
    auto host = xbase::Host::headless(o);
    // The table name is relative, so the file lands in the given directory only if the host has
    // moved there.
    host->rt().areas->create("KEEP.DBF", {{"A", 'C', 3, 0}});
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/KEEP.DBF"));
  // A directory passed in through workDir outlives the host, so the test has to delete it.
  std::filesystem::remove_all(dir);
}

TEST(Host, ExpressionsReadTablesAndIndexKeysAreCompiled) {
  auto host = xbase::Host::headless();
  xbase::Runtime& rt = host->rt();
  xbase::WorkAreas& a = *rt.areas;
  a.create("LIST.DBF", {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}});
  a.use("LIST");
  // appendBlank moves to the new record, so after the loop the pointer rests on record 3, MID.LZH,
  // which the next two evaluations read.
  for (const char* n : {"ZED.ZIP", "ALPHA.ARC", "MID.LZH"}) {
    a.current().appendBlank();
    a.current().put("FNAME", Value::chr(n));
  }
  EXPECT_EQ(rt.eval->eval("LASTREC()").num(), 3);
  EXPECT_EQ(rt.eval->eval("TRIM(FNAME)").str(), "MID.LZH");

  // Compiled once and evaluated afresh for the record that is current at each call. The lambda
  // below captures key and rt by reference, so both must outlive every call to it.
  xbase::Expr key = rt.eval->compile("UPPER(FNAME)");
  a.current().indexOn(
      "UPPER(FNAME)", [&] { return rt.eval->eval(key); }, "BYNAME");
  // Closing everything first means the index is opened again from its file instead of being
  // carried over from indexOn.
  a.closeAll();
  a.use("LIST");
  // Opening the index compiles its stored key text through the host's hook.
  a.current().setIndex({"BYNAME.NTX"});
  // The top is now the first in key order: ALPHA.ARC, although it was appended second.
  a.current().goTop();
  EXPECT_EQ(rt.eval->eval("TRIM(FNAME)").str(), "ALPHA.ARC");
  // "ZED" is shorter than the stored key and still matches ZED.ZIP, the first record appended,
  // hence record 1.
  EXPECT_TRUE(a.current().seek(Value::chr("ZED")));
  EXPECT_EQ(a.current().recno(), 1u);
}

TEST(Host, KeysComeFromTheScriptAndTimeIsVirtual) {
  xbase::HeadlessOptions o;
  o.script = "a{F10}";
  auto host = xbase::Host::headless(o);
  xbase::Runtime& rt = host->rt();
  double t0 = rt.clock->monotonic();
  EXPECT_EQ(rt.keys->inkey(0.0), 'a');
  // -9 is the INKEY code of F10.
  EXPECT_EQ(rt.keys->inkey(0.0), -9);
  EXPECT_EQ(rt.keys->inkey(5.0), 0);  // the wait runs out at once
  EXPECT_GE(rt.clock->monotonic() - t0, 5.0);
  host->feed("{Enter}");
  EXPECT_EQ(rt.keys->inkey(0.0), 13);
  // A wait of 0 has no time limit, so with the script empty it could never end and throws; the 5
  // second wait above returned 0 instead.
  EXPECT_THROW(rt.keys->inkey(0.0), xbase::ScriptExhausted);
}

TEST(Host, PrinterDoubleDecidesWhetherThePortIsReady) {
  xbase::HeadlessOptions o;
  o.printerReady = false;
  auto host = xbase::Host::headless(o);
  EXPECT_FALSE(host->rt().out->portReady(0));
  // The same port changes its answer on a running host, so readiness is asked for at each call and
  // not fixed at start.
  host->printer()->setReady(true);
  EXPECT_TRUE(host->rt().out->portReady(0));
}

TEST(Host, PrintJobThatCannotBeSentDoesNotStopTheEnd) {
  // The printer-error handler's N ends the program while the job that
  // failed is still pending; taking the host down must not fail on it.
  xbase::HeadlessOptions o;
  o.printerReady = false;
  auto host = xbase::Host::headless(o);
  xbase::Output& out = *host->rt().out;
  out.setDevicePrinter(true);
  out.printerSay(0, 0, "LIST");
  // printerSay only leaves output pending; leaving the printer device is what tries to send it,
  // and that throws because the printer is not ready.
  EXPECT_THROW(out.setDevicePrinter(false), xbase::Error);
  // Destroys the host while the job is pending. The reference out dangles from here on and must
  // not be used again.
  EXPECT_NO_THROW(host.reset());
}

TEST(Host, BuiltinLibraryIsRegistered) {
  auto host = xbase::Host::headless();
  for (const char* fn : {"SUBSTR", "CTOD", "LASTREC", "INKEY", "UPPER"})
    EXPECT_TRUE(host->rt().functions->has(fn)) << fn;
  // Positions count from 1: T is 1, O is 2, so three characters from position 3 are L, L and E.
  EXPECT_EQ(host->rt().eval->eval("SUBSTR(\"TOLLERY\", 3, 3)").str(), "LLE");
}

TEST(Host, InputAndPrinterPositionFunctionsAreRegistered) {
  auto host = xbase::Host::headless();
  xbase::Runtime& rt = host->rt();
  // Set to the opposite of the argument passed next, so the old value returned and the new value
  // stored can be told apart.
  rt.sets.readExit = false;
  EXPECT_FALSE(rt.eval->eval("READEXIT(.T.)").logic());  // gives the old setting
  EXPECT_TRUE(rt.sets.readExit);
  EXPECT_TRUE(rt.eval->eval("READEXIT()").logic());
  rt.sets.readInsert = false;
  EXPECT_FALSE(rt.eval->eval("READINSERT(.T.)").logic());
  EXPECT_TRUE(rt.sets.readInsert);
  EXPECT_EQ(rt.eval->eval("READVAR()").str(), "");
  // Row comes first, then column. It sets the counters that PROW and PCOL read without anything
  // being printed.
  rt.eval->eval("SETPRC(4, 12)");
  EXPECT_EQ(rt.eval->eval("PROW()").num(), 4);
  EXPECT_EQ(rt.eval->eval("PCOL()").num(), 12);
}

}  // namespace
