#include "lists/database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

// A list database with these file names, in this order of records.
void makeList(CommandFixture& fx, const std::string& name, const std::vector<std::string>& fnames) {
  fx.areas().select(1);
  fx.areas().closeCurrent();
  ASSERT_TRUE(bldDbf(fx.areas(), name, std::string_view(kMakeFieldList)));
  xbase::WorkArea& wa = fx.areas().current();
  for (const std::string& f : fnames) {
    wa.appendBlank();
    wa.put("FNAME", Value::chr(f));
  }
  fx.areas().closeAll();
}

std::vector<std::string> fnamesInOrder(xbase::WorkArea& wa) {
  std::vector<std::string> out;
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    std::string s = wa.get("FNAME").str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

TEST(GetFile, NoTableOrEscOpensNothing) {
  CommandFixture fx("{Esc}");
  EXPECT_FALSE(getFile(fx.rt(), "Select a Database"));
  EXPECT_EQ(fx.lastMessage(), "No Database Found In Directory Or None Yet Created.");
  makeList(fx, "LIST", {"A.ZIP"});
  fx.app.isFOpen = true;
  EXPECT_FALSE(getFile(fx.rt(), "Select a Database"));
  EXPECT_FALSE(fx.app.isFOpen);
  EXPECT_FALSE(fx.areas().current().used());
}

TEST(GetFile, BuildsTheDefaultIndexOnceAndSetsTheIndexList) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"C.ZIP", "A.ZIP", "B.ZIP"});
  fx.app.tlAcNdx = {"OLD1.NTX", "OLD2.NTX", "", "", "", ""};
  fx.app.ndxOrder = 2;
  fx.setVar("QUERY_EXP", Value::chr("(SIZE > 1)"));
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_TRUE(fx.app.isFOpen);
  EXPECT_EQ(fx.app.dbfName, "LIST");
  EXPECT_TRUE(fx.has("LIST.NTX"));
  EXPECT_EQ(fx.app.tlAcNdx[0], "LIST.NTX");
  EXPECT_EQ(fx.app.tlAcNdx[1], "");
  EXPECT_EQ(fx.app.ndxOrder, 1);
  EXPECT_EQ(fx.app.ndxString, "LIST.NTX ");
  EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), "");
  xbase::WorkArea& wa = fx.areas().current();
  EXPECT_EQ(wa.indexCount(), 1);
  EXPECT_EQ(fnamesInOrder(wa), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  EXPECT_EQ(fx.row(23), "");  // the indexing notice is gone

  // Opened again, the existing index file is used as it is.
  const std::string ntx = fx.read("LIST.NTX");
  fx.areas().closeAll();
  fx.feed("{Enter}");
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_EQ(fx.read("LIST.NTX"), ntx);
}

TEST(GetFile, OpensInWorkAreaOneWhicheverAreaWasSelected) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"A.ZIP", "B.ZIP"});
  fx.areas().select(5);
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_EQ(fx.areas().selected(), 1);
  EXPECT_TRUE(fx.areas().area(1).used());
  EXPECT_EQ(fx.areas().area(1).lastrec(), 2u);
  EXPECT_FALSE(fx.areas().area(5).used());
}

// Keys that pick the table `name` in the directory's order.
std::string pickKeys(CommandFixture& fx, const std::string& pattern, const std::string& name) {
  auto r = fx.rt().env->glob(pattern);
  std::string keys;
  if (r.isOk())
    for (const auto& e : r.value()) {
      if (xbase::iequals(e.name, name)) break;
      keys += "{Down}";
    }
  return keys + "{Enter}";
}

TEST(GetFile, LongNamesAreKeptWhole) {
  CommandFixture fx;
  makeList(fx, "LONGNAME", {"SHORT.ZIP"});
  makeList(fx, "LONGNAME1", {"LONG.ZIP"});
  fx.feed(pickKeys(fx, "*.DBF", "LONGNAME1.DBF"));
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_EQ(fx.app.dbfName, "LONGNAME1");
  EXPECT_EQ(fnamesInOrder(fx.areas().current()), std::vector<std::string>{"LONG.ZIP"});
  EXPECT_TRUE(fx.has("LONGNAME1.NTX"));
  EXPECT_FALSE(fx.has("LONGNAME.NTX"));
}

// Make Database keeps a typed point ("MY.LIST" becomes MY.LIST.DBF); such a
// table opens under its base name, and is found again from DBFNAME.
TEST(GetFile, ABaseNameWithAPointOpens) {
  CommandFixture fx("{Enter}MY.LIST{Enter}{Enter}");
  makeTl(fx.rt());
  ASSERT_TRUE(fx.has("MY.LIST.DBF"));
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_TRUE(fx.messages.empty()) << fx.lastMessage();
  EXPECT_EQ(fx.app.dbfName, "MY.LIST");
  EXPECT_TRUE(fx.areas().area(1).used());
  EXPECT_TRUE(fx.has("MY.LIST.NTX"));
  EXPECT_EQ(fx.app.ndxString, "MY.LIST.NTX ");
  EXPECT_EQ(tableFileOf(fx.rt(), fx.app.dbfName), "MY.LIST.DBF");
  // A load's DBFNAME is the file name itself.
  EXPECT_EQ(tableFileOf(fx.rt(), "LOADED.dbf"), "LOADED.dbf");
  EXPECT_EQ(tableFileOf(fx.rt(), "LIST.DAT"), "LIST.DAT");
}

TEST(GetFile, ADamagedDefaultIndexIsBuiltAgain) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"B.ZIP", "A.ZIP"});
  fx.write("LIST.NTX", std::string(1500, '\xff'));
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  EXPECT_EQ(fnamesInOrder(fx.areas().current()), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
}

TEST(GetFile, AMissingMemoFileIsReported) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"A.ZIP"});
  std::remove(fx.path("LIST.DBT").c_str());
  // The open error goes to the handler first, naming the step of the open;
  // let it stand.
  std::string where;
  fx.rt().errors.setHandler([&](xbase::Error& e) {
    where = e.proc + " " + std::to_string(e.line);
    return xbase::ErrorAction::Default;
  });
  {
    xbase::ProcScope scope(fx.rt().errors, "GET_FILE");
    EXPECT_FALSE(getFile(fx.rt(), "Select a Database"));
  }
  EXPECT_EQ(where, "GET_FILE 4");
  EXPECT_EQ(fx.lastMessage(), std::string("File Could Not Be Accessed! File Is Corrupt Or The ") +
                                  "|" + "Associated Memo File <.DBT> Is Missing.");
  EXPECT_FALSE(fx.app.isFOpen);
}

// A damaged table (its header, a record count far past the file's size, the
// file cut short, its memo file): N to the open-error handler's retry lets
// the open fail instead of ending the program; the message follows, nothing
// is written, and the database current before is current again.
TEST(GetFile, ADamagedTableFailsToOpenAndThePreviousDatabaseStays) {
  auto setCount = [](std::string t, uint32_t n) {
    for (int i = 0; i < 4; ++i) t[size_t(4 + i)] = char((n >> (8 * i)) & 0xFF);
    return t;
  };
  struct Case {
    const char* what;
    std::function<void(CommandFixture&)> damage;
  };
  const Case cases[] = {
      {"header",
       [](CommandFixture& fx) {
         fx.write("BROKEN.DBF", std::string("\x03\x5c\x01\x01") + std::string(60, '\xff'));
       }},
      {"record count far past the size",
       [&](CommandFixture& fx) {
         fx.write("BROKEN.DBF", setCount(fx.read("BROKEN.DBF"), 0x7fffffff));
       }},
      {"file cut short",
       [](CommandFixture& fx) {
         const std::string t = fx.read("BROKEN.DBF");
         fx.write("BROKEN.DBF", t.substr(0, t.size() - 150));
       }},
      {"memo file", [](CommandFixture& fx) { fx.write("BROKEN.DBT", std::string("\x01\x00", 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture fx;
    makeList(fx, "LIST", {"B.ZIP", "A.ZIP"});
    makeList(fx, "BROKEN", {"C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"});
    c.damage(fx);
    const std::string table = fx.read("BROKEN.DBF"), memo = fx.read("BROKEN.DBT");
    // LIST (second in the sorted list) with a query in force, then BROKEN:
    // by Open Database and by Zap Database.
    fx.feed("{Down}{Enter}");
    openDatabase(fx.rt());
    ASSERT_TRUE(fx.app.isFOpen);
    setQuery(fx.rt(), "FNAME = \"A\"");
    for (const bool zap : {false, true}) {
      // Y tries again, N gives up.
      fx.feed("{Enter}YN");
      if (zap) zapCommand(fx.rt());
      else openDatabase(fx.rt());
      // The handler's message names the file; its question is gone.
      const std::string row0 = fx.rt().screen->rowText(0);
      EXPECT_NE(row0.find("BROKEN.DB"), std::string::npos) << row0;
      EXPECT_EQ(row0.find("Retry?"), std::string::npos) << row0;
      EXPECT_EQ(fx.lastMessage(),
                std::string("File Could Not Be Accessed! File Is Corrupt Or The ") + "|" +
                    "Associated Memo File <.DBT> Is Missing.");
      EXPECT_EQ(fx.read("BROKEN.DBF"), table);
      EXPECT_EQ(fx.read("BROKEN.DBT"), memo);
      EXPECT_TRUE(fx.app.isFOpen) << zap;
      EXPECT_EQ(fx.app.dbfName, "LIST");
      EXPECT_EQ(fx.app.tlAcNdx[0], "LIST.NTX");
      EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), "FNAME = \"A\"");
      xbase::WorkArea& wa = fx.areas().area(kListArea);
      ASSERT_TRUE(wa.used());
      EXPECT_EQ(wa.alias(), "LIST");
      EXPECT_EQ(wa.indexCount(), 1);
      EXPECT_EQ(fnamesInOrder(wa), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    }
    // With no database current before, none is current after.
    fx.areas().closeAll();
    fx.app.isFOpen = false;
    fx.feed("{Enter}N");
    openDatabase(fx.rt());
    EXPECT_FALSE(fx.app.isFOpen);
    EXPECT_FALSE(fx.areas().area(kListArea).used());
  }
}

// Each way out of GET_FILE without an opened table, when no database was
// current to go back to, leaves none current: not open, no index names,
// order back to 1.
TEST(GetFile, EveryExitWithoutATableLeavesNoDatabaseCurrent) {
  struct Case {
    const char* what;
    const char* keys;
    std::function<void(CommandFixture&)> setup;
  };
  const std::vector<Case> cases = {
      {"no table in the directory", "", [](CommandFixture&) {}},
      {"Esc in the pick box", "{Esc}", [](CommandFixture& fx) { makeList(fx, "LIST", {"A"}); }},
      {"a name without a base", "{Enter}", [](CommandFixture& fx) { fx.write(".DBF", ""); }},
      {"a table without its memo file", "{Enter}",
       [](CommandFixture& fx) {
         makeList(fx, "LIST", {"A"});
         std::remove(fx.path("LIST.DBT").c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture fx(c.keys);
    fx.rt().errors.setHandler([](xbase::Error&) { return xbase::ErrorAction::Default; });
    c.setup(fx);
    fx.app.isFOpen = true;
    fx.app.tlAcNdx = {"OLD.NTX", "B.NTX", "", "", "", ""};
    fx.app.ndxString = "OLD.NTX B.NTX ";
    fx.app.ndxOrder = 2;
    EXPECT_FALSE(getFile(fx.rt(), "Select a Database"));
    EXPECT_FALSE(fx.app.isFOpen);
    EXPECT_EQ(fx.app.indexCount(), 0);
    EXPECT_EQ(fx.app.ndxString, "");
    EXPECT_EQ(fx.app.ndxOrder, 1);
    EXPECT_FALSE(fx.areas().area(kListArea).used());
  }
}

// The index list: newest first, six at most, the first three open.
TEST(IndexList, OpensTheNewestThreeAndFollowsTheOrder) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"B.ZIP", "C.ZIP", "A.ZIP"});
  ASSERT_TRUE(getFile(fx.rt(), "Select a Database"));
  xbase::WorkArea& wa = fx.areas().current();
  // Six more index files, as New Index adds them.
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "IX" + std::to_string(i);
    wa.indexOn(
        "FNAME", [&wa] { return wa.get("FNAME"); }, name);
    fx.app.pushIndex(name + ".NTX");
    fx.app.ndxOrder = 1;
    tlOpenEm(fx.rt());
  }
  EXPECT_EQ(fx.app.tlAcNdx[0], "IX6.NTX");
  EXPECT_EQ(fx.app.tlAcNdx[5], "IX1.NTX");  // the default index dropped out
  EXPECT_EQ(fx.app.ndxString, "IX6.NTX IX5.NTX IX4.NTX ");
  EXPECT_EQ(wa.indexCount(), 3);
  EXPECT_EQ(wa.indexOrd(), 1);

  // Set Index Order: the second one; Esc keeps it.
  fx.feed("{Down}{Enter}");
  tlOrder(fx.rt());
  EXPECT_EQ(fx.app.ndxOrder, 2);
  EXPECT_EQ(wa.indexOrd(), 2);
  // The status panel names the three open ones and the controlling one.
  tl::stats(fx.rt());
  EXPECT_NE(fx.row(22).find("\\LIST (3 RECORDS)"), std::string::npos) << fx.row(22);
  EXPECT_EQ(fx.row(23), "   Indices: IX6.NTX IX5.NTX IX4.NTX");
  EXPECT_EQ(fx.row(24), "   Controlling index -  IX5.NTX");
  fx.feed("{Esc}");
  tlOrder(fx.rt());
  EXPECT_EQ(fx.app.ndxOrder, 2);

  // A new index after that becomes the controlling one.
  wa.indexOn(
      "FNAME", [&wa] { return wa.get("FNAME"); }, "IX7");
  fx.app.pushIndex("IX7.NTX");
  fx.app.ndxOrder = 1;
  tlOpenEm(fx.rt());
  EXPECT_EQ(wa.indexOrd(), 1);
  EXPECT_TRUE(xbase::iequals(wa.indexFile(1).substr(wa.indexFile(1).rfind('/') + 1), "IX7.NTX"));
  EXPECT_EQ(fx.app.ndxString, "IX7.NTX IX6.NTX IX5.NTX ");

  // An order beyond the open ones leaves the first controlling.
  fx.app.ndxOrder = 3;
  fx.app.tlAcNdx = {"IX7.NTX", "", "", "", "", ""};
  tlOpenEm(fx.rt());
  EXPECT_EQ(wa.indexCount(), 1);
  EXPECT_EQ(wa.indexOrd(), 1);
}

TEST(DbfDel, MarksUnmarksAndErasesOnlyTheMarked) {
  CommandFixture fx;
  makeList(fx, "AAA", {"A.ZIP"});
  makeList(fx, "AAAB", {"A.ZIP"});
  makeList(fx, "BBB", {"B.ZIP"});
  fx.write("AAA.NTX", "index");
  fx.write("AAA.IDX", "another index of the table stays");
  fx.app.isFOpen = true;
  // Sorted: AAA, AAAB, BBB. Mark AAA, mark and unmark BBB, F10, Continue.
  fx.feed("{Enter}{Down}{Down}{Enter}{Enter}{F10}{Enter}");
  EXPECT_TRUE(dbfDel(fx.rt()));
  EXPECT_FALSE(fx.app.isFOpen);
  EXPECT_FALSE(fx.has("AAA.DBF"));
  EXPECT_FALSE(fx.has("AAA.DBT"));
  EXPECT_FALSE(fx.has("AAA.NTX"));
  EXPECT_TRUE(fx.has("AAA.IDX"));
  EXPECT_TRUE(fx.has("AAAB.DBF"));  // a longer name is not taken for a shorter one
  EXPECT_TRUE(fx.has("AAAB.DBT"));
  EXPECT_TRUE(fx.has("BBB.DBF"));
}

// A UTF-8 name shows converted in the list; marking it erases the files of
// the directory's own name.
TEST(DbfDel, AUtf8NameShowsConvertedAndErasesItsOwnFiles) {
  const std::string cafe = "CAF\xC3\xA9";  // "CAFé" as the directory gives it
  CommandFixture shown("{F2}{Esc}");
  makeList(shown, cafe, {"A.ZIP"});
  std::string listRow;  // row 6 as the list shows it while it waits
  shown.rt().keys->setKey(xbase::key::F2,
                          [&](int, const xbase::WaitPlace&) { listRow = shown.row(6); });
  EXPECT_TRUE(dbfDel(shown.rt()));
  // Row text reads back as UTF-8: é, not the two glyphs of its bytes.
  EXPECT_NE(listRow.find("CAFé.DBF"), std::string::npos) << listRow;
  EXPECT_EQ(listRow.find("├⌐"), std::string::npos) << listRow;

  CommandFixture fx("{Enter}{F10}{Enter}");
  makeList(fx, cafe, {"A.ZIP"});
  makeList(fx, "ZZZ", {"Z.ZIP"});
  ASSERT_TRUE(fx.has(cafe + ".DBF"));
  EXPECT_TRUE(dbfDel(fx.rt()));
  EXPECT_FALSE(fx.has(cafe + ".DBF"));
  EXPECT_FALSE(fx.has(cafe + ".DBT"));
  EXPECT_TRUE(fx.has("ZZZ.DBF"));
}

// The box of the selection: its title, the key help and a whole rule of
// box characters between the list and the help.
TEST(DbfDel, TheSelectionBoxShowsItsTitleRuleAndKeys) {
  CommandFixture fx("{F2}{Esc}{Right}{Enter}");
  makeList(fx, "ONE", {"A.ZIP"});
  std::vector<std::string> rows;
  fx.rt().keys->setKey(xbase::key::F2, [&](int, const xbase::WaitPlace&) {
    for (int r = 0; r < 25; ++r) rows.push_back(fx.row(r));
  });
  EXPECT_TRUE(dbfDel(fx.rt()));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[4].find("[Select/Deselect Files]"), std::string::npos) << rows[4];
  std::string rule;
  for (int i = 0; i < 31; ++i) rule += "\u2500";
  EXPECT_EQ(rows[16].substr(23), "\u251C" + rule + "\u2524") << rows[16];
  EXPECT_NE(rows[17].find("ENTER = Mark / Unmark"), std::string::npos);
  EXPECT_NE(rows[18].find("F10 = Proceed"), std::string::npos);
  EXPECT_NE(rows[19].find("ESC = Abort Operation"), std::string::npos);
}

TEST(DbfDel, EscStillAsksAndAbortKeepsEverything) {
  CommandFixture fx("{Enter}{Esc}{Right}{Enter}");
  makeList(fx, "ONE", {"A.ZIP"});
  EXPECT_TRUE(dbfDel(fx.rt()));
  EXPECT_TRUE(fx.has("ONE.DBF"));
  CommandFixture none;
  EXPECT_FALSE(dbfDel(none.rt()));
  EXPECT_EQ(none.lastMessage(), "No Database Found In Directory Or None Yet Created.");
}

// A disk whose files cannot be erased.
class NoRemoveEnv : public xbase::FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  xbase::Status remove(const std::string& path) override {
    return xbase::Status::accessDenied(path);
  }
};

TEST(DbfDel, ATableThatCannotBeErasedIsReportedAndKeepsItsFiles) {
  CommandFixture fx("{Enter}{F10}{Enter}");
  makeList(fx, "KEEP", {"A.ZIP"});
  xbase::Runtime& rt = fx.rt();
  NoRemoveEnv env(rt.env);
  xbase::Env* old = rt.env;
  rt.env = &env;
  EXPECT_TRUE(dbfDel(rt));
  rt.env = old;
  ASSERT_FALSE(fx.messages.empty());
  EXPECT_EQ(fx.messages.back().at(0), "ERROR DELETING KEEP.DBF");
  EXPECT_TRUE(fx.has("KEEP.DBF"));
  EXPECT_TRUE(fx.has("KEEP.DBT"));
  EXPECT_EQ(fx.row(17).find("Deleted"), std::string::npos);
}

TEST(MakeTl, CreatesTheStandardStructureUnderATypedName) {
  CommandFixture fx;
  makeList(fx, "TAKEN", {});
  fx.app.isFOpen = true;
  // Standard; an empty name; a name in use; a path; then a fresh one.
  fx.feed("{Enter}{Enter}TAKEN{Enter}../X{Enter}NEWLIST{Enter}");
  makeTl(fx.rt());
  ASSERT_GE(fx.messages.size(), 3u);
  EXPECT_EQ(fx.messages.at(0).at(0), "Provide File Name Or Press ESC.");
  EXPECT_EQ(fx.messages.at(1).at(0), "Database TAKEN.DBF Already Exists...Try Again!.");
  EXPECT_EQ(fx.messages.at(2).at(0), "Not A Valid File Name...Try Again!");
  EXPECT_TRUE(fx.has("NEWLIST.DBF"));
  EXPECT_TRUE(fx.has("NEWLIST.DBT"));
  EXPECT_FALSE(fx.app.isFOpen);
  fx.areas().use("NEWLIST");
  EXPECT_EQ(fx.areas().current().field(3).width, 50);
  fx.areas().closeAll();

  // A name typed with .DBF is used as typed; Esc at the style ends at once.
  fx.feed("{Enter}LIST.DBF{Enter}");
  makeTl(fx.rt());
  EXPECT_TRUE(fx.has("LIST.DBF"));
  EXPECT_FALSE(fx.has("LIST.DBF.DBF"));
  fx.feed("{Esc}");
  makeTl(fx.rt());
}

// LIST beside the table LIST.DAT would take its memo file and default index.
TEST(MakeTl, RefusesANameWhoseFilesBelongToAnotherTable) {
  CommandFixture fx;
  fx.areas().create("LIST.DAT", {{"FNAME", 'C', 12, 0}, {"NOTES", 'M', 10, 0}});
  fx.areas().use("LIST.DAT");
  fx.areas().current().appendBlank();
  fx.areas().current().put("NOTES", xbase::Value::memo("kept"));
  fx.areas().closeAll();
  const std::string memo = fx.read("LIST.DBT");
  fx.feed("{Enter}LIST{Enter}{Esc}");
  makeTl(fx.rt());
  ASSERT_FALSE(fx.messages.empty());
  EXPECT_EQ(fx.messages.back().at(0), "Files Of That Name Belong To LIST.DAT! Try Again.");
  EXPECT_FALSE(fx.has("LIST.DBF"));
  EXPECT_EQ(fx.read("LIST.DBT"), memo);
}

TEST(ZapAndReindex, EmptyTheTableAndRebuildItsIndexes) {
  CommandFixture fx("{Enter}");
  makeList(fx, "LIST", {"B.ZIP", "A.ZIP"});
  ASSERT_TRUE(getFile(fx.rt(), "Select A Database To Zap"));
  xbase::WorkArea& wa = fx.areas().current();
  // Reindex rebuilds the open default index in place.
  reindexDatabase(fx.rt());
  EXPECT_EQ(fnamesInOrder(wa), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  zapDatabase(fx.rt());
  EXPECT_TRUE(wa.used());
  EXPECT_EQ(wa.lastrec(), 0u);
  EXPECT_TRUE(fnamesInOrder(wa).empty());
}

TEST(Names, TableBaseNameAndValidity) {
  EXPECT_EQ(tableBaseName("LIST.DBF"), "LIST");
  EXPECT_EQ(tableBaseName("longername.dbf"), "longername");
  EXPECT_EQ(tableBaseName("MY.LIST.DBF"), "MY.LIST");
  for (const char* ok : {"LIST.DBF", "LIST.DAT", "A", "MY-LIST.DBF"})
    EXPECT_TRUE(validTableName(ok)) << ok;
  for (const char* bad :
       {"", ".", "..", "../X.DBF", "A/B.DBF", "C:X.DBF", "\\X", "A*.DBF", "..DBF"})
    EXPECT_FALSE(validTableName(bad)) << bad;
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Open Database offers the tables by name without regard to case, not in
// the directory's order.
TEST(GetFile, TablesAreOfferedByNameWithoutRegardToCase) {
  CommandFixture fx;
  for (const char* name : {"zeta", "Alpha", "beta", "GAMMA"}) makeList(fx, name, {"A.ZIP"});
  fx.areas().closeAll();
  EXPECT_THROW(getFile(fx.rt(), "Select a Database"), xbase::ScriptExhausted);
  std::vector<std::string> shown;
  for (int r = 0; r < 25; ++r)
    for (const char* name : {"Alpha.dbf", "beta.dbf", "GAMMA.dbf", "zeta.dbf"})
      if (xbase::upper(fx.row(r)).find(xbase::upper(name)) != std::string::npos)
        shown.push_back(name);
  EXPECT_EQ(shown, (std::vector<std::string>{"Alpha.dbf", "beta.dbf", "GAMMA.dbf", "zeta.dbf"}))
      << fx.rt().screen->text();
}

TEST(TlOrder, IndexNamesInUtf8ShowInTheirOwnLetters) {
  tltest::CommandFixture fx;
  fx.app.tlAcNdx[0] = "\xC3\x84rger.NTX";  // "Ärger.NTX" as the directory gives it
  fx.app.tlAcNdx[1] = "ASCII.NTX";
  // The box waits for a key: its text is read then.
  EXPECT_THROW(tlOrder(fx.rt()), xbase::ScriptExhausted);
  bool seen = false;
  for (int r = 0; r < 25; ++r)
    seen = seen || fx.row(r).find("\xC3\x84rger.NTX") != std::string::npos;
  EXPECT_TRUE(seen) << fx.rt().screen->text();
}

}  // namespace
}  // namespace tl
