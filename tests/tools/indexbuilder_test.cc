#include "tools/indexbuilder.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "tools/record_fixture.h"
#include "xbase/dbf/workarea.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

std::vector<ListRec> files() {
  return {{"PKZIP.ZIP", "zip", "", "19920301"},
          {"ARC.EXE", "arc", "", "19910115"},
          {"ARC.EXE", "arc again", "", "19930101"},
          {"ZOO.ARC", "zoo", "", ""}};
}

// The key text recorded in an index file's header (offset 22, zero-padded).
std::string headerKey(ToolFixture& fx, const std::string& file) {
  const std::string bytes = fx.read(file);
  if (bytes.size() < 278) return "<short file>";
  return std::string(bytes.c_str() + 22);
}

// The FNAME of every record in the order of the controlling index.
std::string walk(xbase::WorkArea& wa) {
  std::string out;
  for (wa.goTop(); !wa.eof(); wa.skip(1)) out += xbase::trimRight(wa.get("FNAME").str()) + " ";
  return out;
}

TEST(IndexBuilder, PickedFieldsMakeTheKeyAndTheNamedFileIsBuilt) {
  struct Case {
    const char* keys;
    const char* result;
    const char* file;
    const char* key;
    const char* order;
  } cases[] = {
      // A character field, then a date field; a name typed with an extension.
      {"{Enter}{Enter}{Down}{Down}{Enter}{Esc}{Down}{Enter}ybyd.x{Enter}n{Esc}", "BYD", "BYD.NTX",
       "FNAME+dtos(DATE)", "ARC.EXE ARC.EXE PKZIP.ZIP ZOO.ARC "},
      // Descending, with the progress count: the header holds the plain key.
      {"{Down}{Down}{Down}{Enter}{Up}{Up}{Up}{Enter}{Enter}{Esc}{Down}{Enter}ydesc{Enter}y{Esc}",
       "DESC", "DESC.NTX", "DESCEND(FNAME)", "ZOO.ARC PKZIP.ZIP ARC.EXE ARC.EXE "},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    fx.makeList(files());
    EXPECT_EQ(bldNdx(fx.rt()), c.result) << c.keys;
    ASSERT_TRUE(fx.has(c.file)) << c.keys;
    EXPECT_EQ(headerKey(fx, c.file), c.key);
    EXPECT_EQ(fx.wa().indexCount(), 1);
    EXPECT_EQ(fx.wa().indexKey(), c.key);
    EXPECT_EQ(walk(fx.wa()), c.order);
  }
}

TEST(IndexBuilder, KeyPartsFollowTheFieldType) {
  EXPECT_EQ(keyPart("NAME", 'C'), "NAME");
  EXPECT_EQ(keyPart("WHEN", 'D'), "dtos(WHEN)");
  EXPECT_EQ(keyPart("QTY", 'N'), "nbr2str(QTY)");
  EXPECT_EQ(keyPart("FLAG", 'L'), "iif(FLAG,\"T\",\"F\")");
  EXPECT_EQ(keyPart("NOTES", 'M'), "");
}

TEST(IndexBuilder, EmptyKeysAndAbandonedNamesBuildNothing) {
  // Define, then Define again and Esc at once: the key is empty, so Create
  // does nothing.
  ToolFixture a("{Enter}{Enter}{Esc}{Enter}{Esc}{Down}{Enter}{Esc}");
  a.makeList(files());
  EXPECT_EQ(bldNdx(a.rt()), "");
  for (const std::string& f : a.files()) EXPECT_EQ(f.find(".NTX"), std::string::npos) << f;

  // Two builds, then a third naming left blank and abandoned: "" although
  // both files exist.
  ToolFixture b(
      "{Enter}{Enter}{Esc}"
      "{Down}{Enter}yone{Enter}n"
      "{Enter}ytwo{Enter}n"
      "{Enter}y{Ctrl-Y}{Enter}y{Esc}");
  b.makeList(files());
  EXPECT_EQ(bldNdx(b.rt()), "");
  EXPECT_TRUE(b.has("ONE.NTX"));
  EXPECT_TRUE(b.has("TWO.NTX"));
}

TEST(IndexBuilder, ExistingNamesAskBeforeTheyAreReplaced) {
  // "no" asks for a name again, as wide as before; "yes" replaces the file.
  ToolFixture fx("{Enter}{Enter}{Esc}{Down}{Enter}yold{Enter}n{Ctrl-Y}old{Enter}yn{Esc}");
  fx.makeList(files());
  fx.write("OLD.NTX", "not an index");
  EXPECT_EQ(bldNdx(fx.rt()), "OLD");
  EXPECT_EQ(headerKey(fx, "OLD.NTX"), "FNAME");
}

TEST(IndexBuilder, MemoFieldsLongKeysAndATwentyFirstPartAreRefused) {
  ToolFixture memo("{Enter}{End}{Enter}{F9}x{Esc}{Esc}");
  memo.makeList(files());
  bldNdx(memo.rt());
  EXPECT_TRUE(memo.shown("Sorry - no memo fields in the index")) << memo.allShots();

  // A logical field with a long name: eleven parts pass 255 characters.
  std::string keys = "{Enter}";
  for (int i = 0; i < 11; ++i) keys += "{Enter}";
  keys += "{Esc}{Down}{Enter}{F9}x{Esc}";
  ToolFixture longKey(keys);
  longKey.areas().select(1);
  ASSERT_TRUE(tl::bldDbf(longKey.areas(), "LOGIC", std::string_view("LONGLOGIC1,L,1")));
  longKey.wa().appendBlank();
  EXPECT_EQ(bldNdx(longKey.rt()), "");
  EXPECT_TRUE(longKey.shown("The key is longer than an index file holds (255 characters)"))
      << longKey.allShots();
  EXPECT_FALSE(longKey.has("LOGIC.NTX"));

  keys = "{Enter}";
  for (int i = 0; i < 21; ++i) keys += "{Enter}";
  keys += "{F9}x{Esc}{Esc}";
  ToolFixture many(keys);
  many.makeList(files());
  bldNdx(many.rt());
  EXPECT_TRUE(many.shown("A key holds at most 20 fields")) << many.allShots();
}

TEST(NewIndex, TheIndexListIsOpenedAgainWhateverTheBuilderReturns) {
  for (const char* keys :
       {"{Esc}", "{Enter}{Down}{Down}{Enter}{Esc}{Down}{Enter}ybydate{Enter}n{Esc}"}) {
    ToolFixture fx(keys);
    fx.makeList(files());
    fx.wa().indexOn(
        "FNAME", [&fx] { return fx.wa().get("FNAME"); }, "LIST.NTX");
    AppState& app = appState(fx.rt());
    app.dbfName = "LIST";
    app.isFOpen = true;
    app.tlAcNdx = {"LIST.NTX"};
    app.ndxOrder = 1;
    newIndex(fx.rt());
    const bool built = std::string(keys) != "{Esc}";
    EXPECT_EQ(app.tlAcNdx[0], built ? "BYDATE.NTX" : "LIST.NTX") << keys;
    ASSERT_EQ(fx.wa().indexCount(), built ? 2 : 1) << keys;
    EXPECT_EQ(fx.wa().indexKey(), built ? "dtos(DATE)" : "FNAME") << keys;
  }
}

}  // namespace
}  // namespace tl
