// tollery list: the records in the order of the default index, in columns.
#include <ostream>
#include <sstream>

#include "cli/export.h"
#include "cli/query.h"
#include "cli/subcommands.h"
#include "lists/database.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl::cli {

namespace {

// Display width of UTF-8 text: its code points.
size_t width(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Cuts UTF-8 text to at most w code points.
void cut(std::string& s, size_t w) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == w) {
      s.resize(i);
      return;
    }
}

constexpr size_t kMemoColumn = 40;

}  // namespace

int runList(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  if (p.words.size() != 1) throw UsageError("one database NAME is needed");
  const std::string file = tableFileFor(rt, p.words[0]);
  openDatabase(rt, p.words[0]);
  xbase::WorkArea& wa = rt.areas->current();
  std::vector<ExportField> fields = fieldsOf(wa, p.value("fields"), file, false);
  RecordFilter filter(rt, p.value("query").value_or(""));
  // The default index, built when missing as Open Database does.
  const std::string index = baseOf(file) + xbase::kIndexExt;
  if (!rt.env->exists(index)) {
    ProgressLine line(io, "indexing " + file);
    buildDefaultIndex(rt, baseOf(file));
    wa.closeIndexes();
  }
  try {
    wa.setIndex({rt.env->resolve(index)});
  } catch (const xbase::Error& e) {
    throw Refused("cannot open the index " + index + ": " + describe(e));
  }
  std::vector<size_t> widths;
  std::vector<bool> right;
  for (const ExportField& f : fields) {
    size_t w = f.desc.type == 'M'   ? kMemoColumn
               : f.desc.type == 'D' ? 10
                                    : static_cast<size_t>(f.desc.width);
    widths.push_back(std::max(w, f.desc.name.size()));
    right.push_back(f.desc.type == 'N' || f.desc.name == "SIZE");
  }
  std::string line, text;
  // One line of columns, each `widths` wide, numbers to the right.
  auto add = [&](size_t i, std::string& t) {
    // Control characters would break the columns.
    for (char& c : t)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    cut(t, widths[i]);
    const size_t pad = widths[i] - width(t);
    if (i) line.push_back(' ');
    if (right[i]) line.append(pad, ' ');
    line += t;
    if (!right[i]) line.append(pad, ' ');
  };
  auto end = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    io.out << line << "\n";
    line.clear();
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    text = fields[i].desc.name;
    add(i, text);
  }
  end();
  xbase::Table& t = *wa.table();
  uint64_t n = 0;
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    if (!filter.accepts()) continue;
    for (size_t i = 0; i < fields.size(); ++i) {
      fieldText(t, fields[i], text);
      if (fields[i].desc.type == 'M') text = text.substr(0, text.find_first_of("\r\n"));
      add(i, text);
    }
    end();
    ++n;
  }
  return n ? kOk : kRefused;
}

}  // namespace tl::cli
