// tollery load: listings into one list database.
#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/subcommands.h"
#include "import/batchload.h"
#include "import/dates.h"
#include "import/extlist.h"
#include "lists/blddbf.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl::cli {

namespace {

// Loads one or more listings into a list database, either a new one or, with --append, one that
// exists. runLoad checks the options and looks at every listing before it touches a table, and
// both ways then share the loadAll step. A new database is made by createList, which works on
// scratch files and renames them at the end; an append holds its records back until the load has
// succeeded. In both, an IndexFeed builds the default index during the load where it can, and
// buildDefaultIndex does so afterwards where it cannot. import-csv uses createList and
// checkNewTable as well.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "ZIP,ARC,EXE" as a C_EXT list text.
std::string extListFrom(const std::string& option) {
  std::string list = kExtListStart;
  std::stringstream ss(option);
  std::string e;
  bool any = false;
  while (std::getline(ss, e, ',')) {
    e = upper(e);
    // One leading dot is dropped before the length is tested, so .zip and ZIP give the same entry.
    // Empty pieces between commas are skipped, but a list with nothing else is refused.
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    if (e.empty()) continue;
    if (e.size() > 3) throw UsageError("--ext: '" + e + "' is longer than three characters");
    for (unsigned char c : e)
      if (!std::isalnum(c) && c != '_' && c != '$' && c != '!' && c != '-')
        throw UsageError("--ext: '" + e + "' is not an extension");
    list += extListEntry(e);
    any = true;
  }
  if (!any) throw UsageError("--ext names no extension");
  return list;
}

// Every listing is looked at before anything is created: it must be a
// readable regular file that looks like text.
void checkListing(xbase::Env& env, const std::string& path) {
  const auto st = env.stat(path);
  if (!st.isOk()) throw Refused("cannot read " + path + ": " + st.status().toString());
  if (st.value().isDir) throw Refused(path + " is a directory, not a listing");
  if (st.value().isSpecial) throw Refused(path + " is not a regular file");
  auto f = env.open(path, xbase::OpenMode::Read);
  if (!f.isOk()) throw Refused("cannot read " + path + ": " + f.status().toString());
  // Only the first 80 bytes are judged, or fewer if the listing is shorter; got says how many
  // there are.
  char head[80];
  size_t got = 0;
  if (const auto s = f.value()->read(0, head, sizeof head, &got); !s.isOk())
    throw Refused("cannot read " + path + ": " + s.toString());
  if (!looksLikeText(std::string_view(head, got)))
    throw Refused(path + ": File Appears To Be A Non-Text File! It is not loaded.");
}

// Gives `feed` the keys of the records `table` (opened from `file`) holds,
// read from the file a megabyte at a time rather than through its mapped
// view, so they do not stay in memory.
void feedStoredKeys(xbase::Env& env, const std::string& file, xbase::Table& table,
                    IndexFeed& feed) {
  // The count is taken once, here, so this has to run before the load adds records, whose keys
  // reach the feed through the ListWriter.
  const uint32_t count = table.recordCount();
  const size_t rl = table.recordLength();
  if (count == 0 || rl == 0) return;
  auto opened = env.open(file, xbase::OpenMode::Read);
  if (!opened.isOk()) throw Refused("cannot read " + file + ": " + opened.status().toString());
  const std::unique_ptr<xbase::File> f = opened.take();
  // Whole records per read: at 200 bytes each, 1,048,576 / 200 gives 5242. The lower bound of 1
  // keeps the loop moving if a record is longer than a megabyte.
  const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, (size_t(1) << 20) / rl));
  std::string buf;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(per, count - done);
    buf.resize(size_t(n) * rl);
    // The product is taken in 64 bits, since a large table passes what 32 bits hold. With a
    // 322-byte header and 200-byte records, the second read starts at 322 + 5242 * 200 =
    // 1,048,722.
    const uint64_t at = table.headerLength() + uint64_t(done) * rl;
    if (const xbase::Status st = f->readExact(at, buf.data(), buf.size()); !st.isOk())
      throw Refused("cannot read " + file + ": " + st.toString());
    feed.addAll(buf, rl, n);
    done += n;
  }
}

// Closes work area 1 on every way out, so a scratch table is never left open.
struct AreaClosed {
  explicit AreaClosed(xbase::Runtime& rt) : rt(rt) {}
  // Nothing may leave a destructor while another exception is unwinding, or the program would be
  // terminated; hence the catch of everything.
  ~AreaClosed() {
    try {
      rt.areas->select(kListArea);
      rt.areas->closeCurrent();
    } catch (...) {
      // The failure being unwound is the one to report.
    }
  }
  xbase::Runtime& rt;
};

}  // namespace

// Called before any work starts, so a name already in use is refused before a scratch file exists.
void checkNewTable(xbase::Runtime& rt, const std::string& file) {
  if (rt.env->exists(file))
    throw Refused("database " + file + " already exists (--append adds to it)");
  if (const std::string taken = sharedFilesMessage(rt, file); !taken.empty()) throw Refused(taken);
}

// fill writes the records through the NewList and returns how many there are. It may also build
// the index at list.indexPath and set indexBuilt. Zero records is a refusal with whenEmpty as its
// text, and no database is made.
uint64_t createList(xbase::Runtime& rt, Streams& io, const std::string& file,
                    const std::function<uint64_t(NewList&)>& fill, const std::string& whenEmpty) {
  xbase::Env& env = *rt.env;
  xbase::WorkAreas& areas = *rt.areas;
  areas.closeAll();
  xbase::TablePair pair(&env, file);
  const std::string scratchIndex = baseOf(pair.scratchPath()) + xbase::kIndexExt;
  // Looks after the scratch index until it is disarmed below, once the index has its final name.
  ScratchIndexGuard indexScratch{env, scratchIndex};
  uint64_t n = 0;
  try {
    // Lives only as long as the try block, so the scratch table is closed before the renames that
    // follow it.
    AreaClosed closed(rt);
    areas.select(kListArea);
    if (!bldDbf(areas, pair.scratchPath(), std::string_view(kLoadFieldList)))
      throw Refused("cannot create " + file);
    NewList list{areas.current(), env.resolve(scratchIndex)};
    n = fill(list);
    if (n == 0) throw Refused(whenEmpty);
    // Reached when fill could not feed the index itself; it is then built by reading the scratch
    // table, which is still open.
    if (!list.indexBuilt) {
      ProgressLine line(io, "indexing " + file);
      buildDefaultIndex(rt, baseOf(pair.scratchPath()));
    }
  } catch (const xbase::Error& e) {
    // The work went to scratch files; the user asked for `file`.
    throw Refused(writeFailure(file, e));
  }
  // The index takes its final name first and the table second, so the new table does not appear
  // before its index.
  if (const xbase::Status st =
          env.replaceWith(scratchIndex, env.resolve(baseOf(file) + xbase::kIndexExt));
      !st.isOk())
    throw Refused(writeFailure(file, st));
  indexScratch.armed = false;
  // Relies on the table being closed, which the end of the try block saw to.
  if (const xbase::Status st = pair.commitClosed(); !st.isOk())
    throw Refused(writeFailure(file, st));
  return n;
}

int runLoad(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  xbase::Env& env = *rt.env;
  if (p.words.empty()) throw UsageError("no listing given");
  const auto db = p.value("db");
  if (!db || db->empty()) throw UsageError("--db NAME is needed");
  Layout layout = Layout::Auto;
  if (const auto l = p.value("layout")) {
    const auto parsed = parseLayout(*l);
    if (!parsed)
      throw UsageError("--layout: '" + *l + "' is none of auto, fixed, files-bbs, descript-ion");
    layout = *parsed;
  }
  std::string extList;
  if (const auto e = p.value("ext")) extList = extListFrom(*e);
  // Auto and the other layouts can do without --ext, but fixed picks its lines by extension and
  // would have nothing to go by.
  if (layout == Layout::Fixed && extList.empty())
    throw UsageError("--layout fixed takes the lines by extension: --ext is needed");
  const auto rate = p.value("rate");
  if (!rate) throw UsageError("--rate BPS is needed (one of 1200 2400 9600 14400 19200)");
  if (!isModemSpeed(xbase::Value::chr(*rate)))
    throw UsageError("--rate: '" + *rate + "' is none of 1200 2400 9600 14400 19200");
  LoadCodes codes;
  codes.bbs = upper(p.value("bbs").value_or(""));
  // Codes are turned to upper case and measured here, before a table is opened, so one that is too
  // long is refused rather than cut.
  if (codes.bbs.size() > 2) throw UsageError("--bbs: a BBS code has at most two characters");
  codes.category = upper(p.value("category").value_or(""));
  if (codes.category.size() > 15)
    throw UsageError("--category: a category has at most fifteen characters");
  codes.bytesPerSecond = bytesPerSecond(*rate);

  std::string name = *db;
  if (name.find('.') == std::string::npos) name += ".dbf";
  const std::string file = tableFileFor(rt, name);
  const bool append = p.has("append");
  if (append && !env.exists(file)) throw Refused("no database " + file + " to append to");
  if (!append) checkNewTable(rt, file);
  // All listings are checked before the first is loaded, so a bad last one stops the run before
  // any work is done.
  for (const std::string& l : p.words) checkListing(env, l);

  xbase::WorkAreas& areas = *rt.areas;
  areas.closeAll();
  areas.select(kListArea);
  uint64_t records = 0;
  std::vector<std::string> recognised;
  // Shared by both ways of loading. It adds to records and recognised in the enclosing function,
  // and finishes the index only if it is given a feed.
  auto loadAll = [&](ListWriter& out, IndexFeed* feed) {
    std::unique_ptr<ProgressLine> line;
    // Starts as an index no listing has, so the first progress call always creates line before
    // using it; later a new line is made each time the listing changes.
    size_t shown = p.words.size();
    const auto results =
        loadListings(env, p.words, out, extList, layout, [&](size_t i, uint64_t d, uint64_t t) {
          if (i != shown) {
            line = std::make_unique<ProgressLine>(io, p.words[i]);
            shown = i;
          }
          line->show(d, t);
        });
    line.reset();
    for (size_t i = 0; i < results.size(); ++i) {
      const ListingResult& r = results[i];
      // One listing that cannot be read fails the whole load, and the throw comes before any table
      // is put in place.
      if (!r.status.isOk()) throw Refused("cannot read " + p.words[i] + ": " + r.status.toString());
      records += r.records;
      recognised.push_back(layoutName(r.layout));
    }
    // The writer is finished before the feed, so that the index is not closed off while records
    // are still to come.
    out.finish();
    if (feed && records) {
      ProgressLine indexing(io, "indexing " + file);
      feed->finish(areas.current().field(0).name);
    }
  };

  if (!append) {
    createList(
        rt, io, file,
        [&](NewList& list) {
          xbase::WorkArea& wa = list.wa;
          ListWriter out(wa, codes);
          // The default index is built from the records as they are
          // written, beside the load, rather than by reading the table back.
          std::unique_ptr<IndexFeed> feed;
          // The feed depends on the writer working in batches and on field 0 being a usable key;
          // otherwise feed stays null and createList builds the index.
          if (out.takesBatches() && IndexFeed::feeds(wa.field(0))) {
            feed =
                std::make_unique<IndexFeed>(&env, list.indexPath, wa.field(0),
                                            wa.table()->fieldOffset(0), areas.indexBuildMemory());
            out.feedIndex(feed.get());
          }
          loadAll(out, feed.get());
          // With no records loadAll has not finished the feed, so the index is not reported as
          // built; createList refuses the empty list in any case.
          list.indexBuilt = feed && records;
          return records;
        },
        "No Text Lines Were Found Containing Program Names");
  } else {
    bool indexed = false;
    try {
      // Closes the table at the end of this try block, before the rebuild further down opens it
      // again.
      AreaClosed closed(rt);
      openDatabase(rt, file);
      xbase::WorkArea& wa = areas.current();
      if (wa.fieldIndex("FNAME") < 0 || wa.fieldIndex("COMMENTS") < 0)
        throw Refused(file + " is not a list database (no FNAME or COMMENTS field)");
      // The new records are held and written beside the table, which is then
      // renamed into place: all of them or none.
      wa.table()->hold();
      ListWriter out(wa, codes);
      // The default index is built beside the load from the keys of the
      // records there are (read from the file in bounded pieces) and of
      // those the load adds; it replaces the old index once the table with
      // the new records is in place.
      std::unique_ptr<IndexFeed> feed;
      if (out.takesBatches() && IndexFeed::feeds(wa.field(0))) {
        feed = std::make_unique<IndexFeed>(&env, env.resolve(baseOf(file) + xbase::kIndexExt),
                                           wa.field(0), wa.table()->fieldOffset(0),
                                           areas.indexBuildMemory());
        // The keys of the stored records go in first, and those of the new ones follow during
        // loadAll.
        feedStoredKeys(env, file, *wa.table(), *feed);
        out.feedIndex(feed.get());
      }
      // No feed is passed, because here the index may be finished only after endHold has put the
      // table in place; finished earlier, it could name records the table does not have.
      loadAll(out, nullptr);
      if (const xbase::Status st = wa.table()->endHold(); !st.isOk())
        throw Refused(writeFailure(file, st));
      if (feed) {
        ProgressLine line(io, "indexing " + file);
        try {
          feed->finish(wa.field(0).name);
        } catch (const xbase::Error& e) {
          // Reported here under the index's name; the outer handler would name the table, which is
          // already in place.
          throw Refused(writeFailure(baseOf(file) + xbase::kIndexExt, e));
        }
        indexed = true;
      }
    } catch (const xbase::Error& e) {
      throw Refused(writeFailure(file, e));
    }
    // Without a feed the index is rebuilt from the table as it now stands, new records included.
    if (!indexed) {
      AreaClosed closed(rt);
      openDatabase(rt, file);
      ProgressLine line(io, "indexing " + file);
      try {
        buildDefaultIndex(rt, baseOf(file));
      } catch (const xbase::Error& e) {
        throw Refused(writeFailure(baseOf(file) + xbase::kIndexExt, e));
      }
    }
  }
  io.out << file << ": " << records << " records from " << p.words.size()
         << (p.words.size() == 1 ? " listing" : " listings") << "\n";
  // An append that finds no records also ends here, reporting 0, whereas a new database without
  // records has been refused by createList.
  return kOk;
}

}  // namespace tl::cli
