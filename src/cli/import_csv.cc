// tollery import-csv: a CSV with a header row into a new list database.
#include <cctype>
#include <memory>
#include <ostream>

#include "cli/subcommands.h"
#include "import/csv.h"
#include "import/dates.h"
#include "import/listing.h"
#include "import/listwriter.h"
#include "lists/layouts.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/screen/cp437.h"

namespace tl::cli {

namespace {

// Reads a CSV in pieces and makes one record of a new list database from each row after the
// header. runImportCsv does its work inside the callback it gives createList, which supplies a
// scratch table and puts it in place only if the callback returns a count above zero. Within that,
// CsvReader calls a second callback for each row, which maps the header to fields, converts the
// values and feeds the default index as records are made.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes off spaces and tabs only; text of nothing else gives an empty string.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A date of the CSV: YYYY-MM-DD (as the export writes), YYYYMMDD or
// MM/DD/YY(YY); true with 0 for an empty text, false when unreadable.
bool csvDate(const std::string& t, xbase::DayNumber& day) {
  day = 0;
  if (t.empty()) return true;
  int y = 0, m = 0, d = 0;
  char a = 0, b = 0;
  // The separators are tested too because %c takes any character: 12/31/1999 also has ten
  // characters and five matches, and has to go on to the slash form below.
  if (t.size() == 10 && std::sscanf(t.c_str(), "%4d%c%2d%c%2d", &y, &a, &m, &b, &d) == 5 &&
      a == '-' && b == '-') {
  } else if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos) {
    y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6, 2));
  } else if (std::sscanf(t.c_str(), "%d/%d/%d", &m, &d, &y) == 3) {
    // Two-digit years belong to the 1900s: 03/15/96 is 1996 and 03/15/05 is 1905.
    if (y < 100) y += 1900;
  } else {
    return false;
  }
  day = xbase::dayFromYmd(y, m, d);
  // Day 0 stands for a blank date, which has already returned above, so a 0 here means the numbers
  // made no date.
  return day != 0;
}

}  // namespace

int runImportCsv(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  xbase::Env& env = *rt.env;
  if (p.words.size() != 1) throw UsageError("one CSV FILE is needed");
  const auto db = p.value("db");
  if (!db || db->empty()) throw UsageError("--db NAME is needed");
  std::string name = *db;
  // A name without a dot gets the extension, so games becomes games.dbf.
  if (name.find('.') == std::string::npos) name += ".dbf";
  const std::string file = tableFileFor(rt, name);
  checkNewTable(rt, file);
  const std::string& csvPath = p.words[0];
  const auto st = env.stat(csvPath);
  if (!st.isOk()) throw Refused("cannot read " + csvPath + ": " + st.status().toString());
  if (st.value().isDir || st.value().isSpecial) throw Refused(csvPath + " is not a regular file");
  auto opened = env.open(csvPath, xbase::OpenMode::Read);
  if (!opened.isOk()) throw Refused("cannot read " + csvPath + ": " + opened.status().toString());
  std::unique_ptr<xbase::File> in = opened.take();
  const uint64_t total = st.value().size;

  const uint64_t records = createList(rt, io, file, [&](NewList& list) -> uint64_t {
    xbase::WorkArea& wa = list.wa;
    std::vector<int> columns;  // field of each CSV column
    uint64_t n = 0;
    // The row callback reports by setting this text and returning false; the throw comes after the
    // read loop has ended.
    std::string failure;
    const int fNotes = wa.fieldIndex("NOTES"), fComments = wa.fieldIndex("COMMENTS");
    xbase::Value v;
    xbase::Table& t = *wa.table();
    // The default index is built from the records as they are made, rather
    // than by reading the table back.
    std::unique_ptr<IndexFeed> feed;
    // The feed takes its key from field 0, at that field's offset in the record bytes. Where it
    // cannot be used, feed stays null and createList builds the index afterwards.
    if (wa.indexCount() == 0 && IndexFeed::feeds(wa.field(0)))
      feed = std::make_unique<IndexFeed>(&env, list.indexPath, wa.field(0), t.fieldOffset(0),
                                         rt.areas->indexBuildMemory());
    CsvReader reader([&](const std::vector<std::string>& row, uint64_t line) {
      // columns is filled by the header row alone, so while it is empty the row at hand is the
      // header.
      if (columns.empty()) {
        for (const std::string& h : row) {
          std::string u = upper(trim(h));
          // Other common headings are taken as the table's names, so a column headed File or Name
          // fills FNAME.
          if (u == "FILENAME" || u == "FILE" || u == "NAME") u = "FNAME";
          if (u == "DESCRIPTION" || u == "DESC") u = "COMMENTS";
          const int f = wa.fieldIndex(u);
          if (f < 0) {
            failure =
                "line " + std::to_string(line) + ": column '" + h +
                "' is no field of a list database (FNAME SIZE DATE COMMENTS DT BBS CATALOG NOTES)";
            return false;
          }
          for (int c : columns)
            if (c == f) {
              failure = "line " + std::to_string(line) + ": column '" + h + "' is given twice";
              return false;
            }
          columns.push_back(f);
        }
        return true;
      }
      if (row.size() != columns.size()) {
        failure = "line " + std::to_string(line) + ": " + std::to_string(row.size()) +
                  " fields, the header has " + std::to_string(columns.size());
        return false;
      }
      // The record is added blank and the put calls below fill it in; fields without a CSV column
      // stay blank.
      if (const auto s = t.appendBlank(); !s.isOk()) {
        failure = s.toString();
        return false;
      }
      std::string overflow;
      for (size_t c = 0; c < row.size(); ++c) {
        const xbase::FieldDesc& fd = wa.field(columns[c]);
        // Memo text keeps its outer spaces, other text loses them. Converting first means the
        // width test below counts table bytes, not CSV bytes.
        std::string text = xbase::toCp437(fd.type == 'M' ? row[c] : trim(row[c]));
        // Always returns false, so that return bad(...) both records the reason and stops the
        // reader.
        auto bad = [&](const std::string& why) {
          failure = "line " + std::to_string(line) + ", " + fd.name + ": " + why;
          return false;
        };
        if (fd.type == 'D') {
          xbase::DayNumber day;
          if (!csvDate(text, day)) return bad("'" + row[c] + "' is not a date (YYYY-MM-DD)");
          v.setDate(day);
        } else if (fd.type == 'M') {
          v.setChr(text);
        } else {
          if (fd.name == "SIZE" && !text.empty()) {
            // Digits only, so a sign, a decimal point or a thousands comma is refused. The number
            // is then padded on the left to kSizeWidth, which lines sizes up on the right.
            if (text.find_first_not_of("0123456789") != std::string::npos)
              return bad("'" + row[c] + "' is not a size in bytes");
            if (text.size() <= kSizeWidth) text.insert(0, kSizeWidth - text.size(), ' ');
          }
          if (text.size() > static_cast<size_t>(fd.width)) {
            // A long description is kept whole in NOTES; other fields must fit.
            if (columns[c] != fComments)
              return bad("'" + row[c] + "' is longer than " + std::to_string(fd.width));
            overflow = text;
          }
          v.setChr(text);
        }
        if (const auto s = t.put(columns[c], v); !s.isOk()) return bad(s.toString());
      }
      // A NOTES column in the CSV takes precedence over the long description, even in a row where
      // it is blank.
      if (!overflow.empty() && fNotes >= 0) {
        bool notesGiven = false;
        for (int c : columns) notesGiven = notesGiven || c == fNotes;
        if (!notesGiven) t.put(fNotes, xbase::Value::chr(overflow));
      }
      // Added only after every field is put, since the key is read from the finished record's
      // bytes.
      if (feed) feed->add(t.recordBytes());
      ++n;
      return true;
    });
    ProgressLine progress(io, csvPath);
    std::vector<char> buf(1 << 20);
    uint64_t off = 0;
    while (off < total) {
      size_t got = 0;
      if (const auto s = in->read(off, buf.data(), buf.size(), &got); !s.isOk())
        throw Refused("cannot read " + csvPath + ": " + s.toString());
      if (got == 0) break;
      off += got;
      if (!reader.feed(std::string_view(buf.data(), got))) break;
      progress.show(off, total);
    }
    // finish is called only if nothing has failed so far, and the tests follow it so that an error
    // it raises is reported too.
    if (failure.empty() && reader.error().empty()) reader.finish();
    if (!failure.empty()) throw Refused(csvPath + ": " + failure);
    if (!reader.error().empty()) throw Refused(csvPath + ": " + reader.error());
    if (columns.empty()) throw Refused(csvPath + ": no header row");
    if (const auto s = t.flush(); !s.isOk()) throw Refused(writeFailure(file, s));
    if (feed && n) {
      ProgressLine indexing(io, "indexing " + file);
      feed->finish(wa.field(0).name);
      // Tells createList not to build the index again.
      list.indexBuilt = true;
    }
    return n;
  });
  io.out << file << ": " << records << " records from " << csvPath << "\n";
  return kOk;
}

}  // namespace tl::cli
