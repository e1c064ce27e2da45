/*
 * Runs Files over an in-memory environment to check directory patterns, erasing, renaming, reading
 * and writing through handles, and whole-file access. Failures come back as a plain result such as
 * false, -1 or 0, and the reason is read afterwards with doserror() or ferror(), so the order of
 * calls and checks matters. Later tests turn to the environments themselves: name lookup on the
 * real file system, and the hiding and removal of scratch files.
 */
#include "xbase/files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace xbase {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : files(&env) {
    env.putFile("/SALES.DBF", "s");
    // The explicit length keeps the NUL and what follows it; taken from the literal alone, the
    // content would end after hello, at 5 bytes and not 11.
    env.putFile("/notes.txt", std::string("hello\0world", 11));
    env.putFile("/README", "r");
    env.mkdir("/SUB");
  }
  MemEnv env;
  Files files;
};

TEST_F(FilesTest, DirectoryPatternsIgnoreCase) {
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // "*." takes names without an extension, so README alone. SUB is a directory and appears in none
  // of the lists, not even for "*.*" or "s*".
  const Case cases[] = {
      {"*.dbf", {"SALES.DBF"}}, {"*.*", {"README", "SALES.DBF", "notes.txt"}},
      {"*.", {"README"}},       {"NOTES.???", {"notes.txt"}},
      {"s*", {"SALES.DBF"}},    {"*.ntx", {}},
      {"SUB/*.*", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& d : files.adir(c.pattern)) got.push_back(d.name);
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  auto d = files.adir("notes.txt");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].size, 11u);
  EXPECT_EQ(d[0].attr, "A");
  EXPECT_EQ(d[0].time.size(), 8u);
  EXPECT_GT(d[0].date, 0);
  EXPECT_TRUE(files.file("sales.dbf"));
  EXPECT_TRUE(files.file("*.TXT"));
  EXPECT_FALSE(files.file("SUB"));
  EXPECT_FALSE(files.file("none.dbf"));
}

TEST_F(FilesTest, EraseAndRenameReportDosCodes) {
  // The DOS codes are 2 for file not found, 3 for path not found and 5 for access denied; whether
  // the directory exists decides between the first two.
  EXPECT_FALSE(files.erase("missing.dbf"));
  EXPECT_EQ(files.doserror(), 2);
  EXPECT_FALSE(files.erase("NODIR/x.dbf"));
  EXPECT_EQ(files.doserror(), 3);
  EXPECT_FALSE(files.rename("notes.txt", "readme"));  // never replaces a file
  EXPECT_EQ(files.doserror(), 5);
  EXPECT_TRUE(files.rename("NOTES.TXT", "Kept.Txt"));
  EXPECT_TRUE(files.rename("kept.txt", "Kept.Txt"));  // the same file
  EXPECT_TRUE(env.hasFile("/Kept.Txt"));
  EXPECT_TRUE(files.erase("kept.txt"));
  EXPECT_FALSE(env.hasFile("/Kept.Txt"));
  env.setReadOnly("/README", true);
  EXPECT_FALSE(files.erase("README"));
  EXPECT_EQ(files.doserror(), 5);
  EXPECT_FALSE(files.neterr());
}

TEST_F(FilesTest, HandlesReadWriteSeek) {
  int h = files.fopen("notes.txt");
  ASSERT_GT(h, 0);
  EXPECT_EQ(files.freadstr(h, 100), "hello");  // stops at NUL
  std::string buf;
  // freadstr() left the position on the NUL at offset 5, even though 100 bytes were asked for, so
  // these three bytes are offsets 5 to 7.
  EXPECT_EQ(files.fread(h, &buf, 3), 3);
  EXPECT_EQ(buf, std::string("\0wo", 3));
  EXPECT_EQ(files.fseek(h, -2, 2), 9);
  EXPECT_EQ(files.fread(h, &buf, 10), 2);
  EXPECT_EQ(buf, "ld");
  EXPECT_EQ(files.fwrite(h, "x"), 0);  // opened for reading
  EXPECT_EQ(files.ferror(), 5);
  // From 11, going back 50 would end before the start of the file: the position stays at 11 and
  // code 25 reports the failure.
  EXPECT_EQ(files.fseek(h, -50, 1), 11);
  EXPECT_EQ(files.ferror(), 25);
  EXPECT_TRUE(files.fclose(h));
  EXPECT_FALSE(files.fclose(h));
  EXPECT_EQ(files.ferror(), 6);

  int w = files.fcreate("New.Lbl");
  ASSERT_GT(w, 0);
  // The count of 4 cuts the text to abcd; ZZ then replaces offsets 1 and 2, giving aZZd.
  EXPECT_EQ(files.fwrite(w, "abcdef", 4), 4);
  EXPECT_EQ(files.fseek(w, 1), 1);
  EXPECT_EQ(files.fwrite(w, "ZZ"), 2);
  files.fclose(w);
  EXPECT_EQ(env.fileBytes("/New.Lbl"), "aZZd");
  // Read-write open: overwrite in place, as a tool rewrites an index header.
  int rw = files.fopen("new.lbl", 2);
  files.fseek(rw, 3);
  files.fwrite(rw, "Q");
  files.fclose(rw);
  EXPECT_EQ(env.fileBytes("/New.Lbl"), "aZZQ");
  EXPECT_EQ(files.fopen("nothing.txt"), -1);
  EXPECT_EQ(files.ferror(), 2);
  EXPECT_EQ(files.doserror(), 2);
}

TEST_F(FilesTest, TablesInMemoryAreWrittenBeforeFilesAreLookedAt) {
  // The five calls to files below run the callback four times in total.
  int calls = 0;
  files.setBeforeAccess([&calls] { ++calls; });
  files.adir("*.*");
  files.file("x");
  files.memoread("notes.txt");
  files.fclose(files.fopen("notes.txt"));
  EXPECT_EQ(calls, 4);
}

TEST_F(FilesTest, MemoReadWriteAndDisk) {
  EXPECT_EQ(files.memoread("NOTES.TXT"), std::string("hello\0world", 11));
  // A missing file reads as an empty text, so doserror() is what tells it from a file that is
  // empty.
  EXPECT_EQ(files.memoread("none"), "");
  EXPECT_EQ(files.doserror(), 2);
  EXPECT_TRUE(files.memowrit("notes.txt", "new text"));
  EXPECT_EQ(env.fileBytes("/notes.txt"), "new text");
  EXPECT_FALSE(env.hasFile("/NOTES.TXT"));
  EXPECT_FALSE(files.memowrit("NODIR/x.txt", "t"));
  EXPECT_EQ(files.doserror(), 3);
  env.setCurrentDir("/SUB");
  EXPECT_EQ(files.curdir(), "SUB");
  env.setFreeSpace(12345);
  EXPECT_EQ(files.diskspace(), 12345u);
  EXPECT_EQ(files.curDrive(), "C");
}

}  // namespace
}  // namespace xbase

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace xbase {
namespace {

// The real file system: names resolve without regard to case, codes come from errno.
TEST(PosixEnvTest, ResolvesNamesWithoutRegardToCase) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tl_env_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Data");
  std::ofstream(dir / "Data" / "SALES.DBF") << "x";
  auto env = newPosixEnv();
  std::string base = dir.string() + "/";
  EXPECT_EQ(env->resolve(base + "data/sales.dbf"), base + "Data/SALES.DBF");
  EXPECT_EQ(env->resolve(base + "data\\Sales.Dbf"), base + "Data/SALES.DBF");
  // No such file exists: the directory part takes its real case and the new name stays as typed.
  EXPECT_EQ(env->resolve(base + "data/new.dbf"), base + "Data/new.dbf");
  auto g = env->glob(base + "DATA/*.dbf");
  ASSERT_TRUE(g.isOk());
  ASSERT_EQ(g->size(), 1u);
  EXPECT_EQ((*g)[0].name, "SALES.DBF");
  auto missing = env->open(base + "nodir/x.dbf", OpenMode::Read);
  EXPECT_EQ(missing.status().dosCode(), 3);
  auto dirOpen = env->open(base + "Data", OpenMode::Read);
  EXPECT_EQ(dirOpen.status().dosCode(), 5);
  Files files(env.get());
  EXPECT_TRUE(files.file(base + "DATA/sales.DBF"));
  EXPECT_GT(files.diskspace(), 0u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// The program's scratch files: never offered, removed at start-up; files
// of the user that only look similar stay.
TEST(ScratchFiles, AreNeverListedAndAreRemovedWhenAsked) {
  // Seven files go in and four are listed. ~TLA.TMP stays because a letter follows ~TL where the
  // hidden names have digits, and ~TL1.DBF because of its extension.
  MemEnv env;
  for (const char* n :
       {"~TL123.TMP", "~TL123.DBT", "~TL7.NTX", "~TLA.TMP", "~TL1.DBF", "LIST.DBF", "NOTE.TMP"})
    env.putFile(std::string("/") + n, "x");
  auto all = env.glob("*.*");
  ASSERT_TRUE(all.isOk());
  std::vector<std::string> names;
  for (const auto& e : *all) names.push_back(e.name);
  // Sorted so that the comparison does not depend on the order in which glob() lists names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LIST.DBF", "NOTE.TMP", "~TL1.DBF", "~TLA.TMP"}));
  ASSERT_TRUE(env.removeScratchFiles("").isOk());
  EXPECT_FALSE(env.hasFile("/~TL123.TMP"));
  EXPECT_FALSE(env.hasFile("/~TL123.DBT"));
  EXPECT_FALSE(env.hasFile("/~TL7.NTX"));
  EXPECT_TRUE(env.hasFile("/~TLA.TMP"));
  EXPECT_TRUE(env.hasFile("/~TL1.DBF"));
}

}  // namespace
}  // namespace xbase
