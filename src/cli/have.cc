// tollery have: the list database beside a folder of files you already have.
#include <filesystem>
#include <ostream>
#include <set>

#include "cli/subcommands.h"
#include "maint/wantlist.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl::cli {

namespace {

// Compares the FNAME field of a list database with the file names found under a folder. The folder
// is read into a set first, and the database is opened only once that has succeeded. Then --mark
// marks the records whose file is there, --want writes the names that are not there to a file, and
// with neither the names found in both are printed. Both sides are folded to upper case by this
// function, or no match would be reliable.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Yields the name in the form the set holds: padding spaces off both ends, then upper case.
std::string fnameOf(xbase::Table& t, int field) {
  std::string_view r = t.raw(field);
  while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
  while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
  return upper(std::string(r));
}

}  // namespace

int runHave(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  namespace fs = std::filesystem;
  if (p.words.size() != 2) throw UsageError("a database NAME and a folder DIR are needed");
  if (p.has("mark") && p.has("want")) throw UsageError("--mark and --want do not go together");
  const std::string file = tableFileFor(rt, p.words[0]);
  const std::string& dir = p.words[1];
  std::optional<std::string> want = p.value("want");
  if (want) checkOutName(rt, *want, file);

  // The names of the folder's files, recursively, without regard to case.
  std::set<std::string> have;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw Refused("cannot read the folder " + dir + ": not a folder");
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
  if (ec) throw Refused("cannot read the folder " + dir + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw Refused("cannot read the folder " + dir + ": " + ec.message());
    // A separate error code lets one entry that cannot be examined be passed over without ending
    // the walk.
    std::error_code fe;
    if (it->is_regular_file(fe)) have.insert(upper(it->path().filename().string()));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // test of ec and the error is caught here.
  if (ec) throw Refused("cannot read the folder " + dir + ": " + ec.message());

  openDatabase(rt, p.words[0]);
  xbase::WorkArea& wa = rt.areas->current();
  const int f = wa.fieldIndex("FNAME");
  if (f < 0) throw Refused(file + " has no FNAME field");
  xbase::Table& t = *wa.table();

  if (p.has("mark")) {
    const long n = wa.deleteAll([&] { return have.count(fnameOf(t, f)) != 0; });
    io.out << n << " records marked for deletion\n";
    return n ? kOk : kRefused;
  }
  // In the order of the default index when there is one, as the menu's want list.
  const std::string index = baseOf(file) + xbase::kIndexExt;
  if (rt.env->exists(index)) {
    try {
      wa.setIndex({rt.env->resolve(index)});
    } catch (const xbase::Error&) {
      wa.closeIndexes();  // a damaged index: record order
    }
  }
  std::vector<std::string> names;
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    if (wa.deleted()) continue;
    const std::string name = fnameOf(t, f);
    const bool got = have.count(name) != 0;
    // With --want the missing names are kept, otherwise the present ones. The stored spelling goes
    // out, less its trailing spaces: a field holding readme.txt matches README.TXT but is listed
    // as readme.txt.
    if (want ? !got : got)
      names.push_back(std::string(t.raw(f)).substr(0, t.raw(f).find_last_not_of(' ') + 1));
  }
  if (want) {
    const std::string bytes = wantListBytes(names);
    std::string tmp;
    auto out = rt.env->createScratch(*want, &tmp);
    if (!out.isOk()) throw Refused(writeFailure(*want, out.status(), "create"));
    auto file2 = out.take();
    if (const auto s = file2->write(0, bytes.data(), bytes.size()); !s.isOk()) {
      // The file is closed before its scratch name is removed.
      file2.reset();
      rt.env->remove(tmp);
      throw Refused(writeFailure(*want, s));
    }
    if (const auto s = rt.env->commitScratch(std::move(file2), tmp, *want); !s.isOk())
      throw Refused(writeFailure(*want, s));
    io.out << names.size() << " files you lack written to " << *want << "\n";
  } else {
    for (const std::string& n : names) io.out << n << "\n";
  }
  // An empty result returns kRefused, even when --want has written its file.
  return names.empty() ? kRefused : kOk;
}

}  // namespace tl::cli
