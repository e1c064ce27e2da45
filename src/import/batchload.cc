#include "import/batchload.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "import/entries.h"
#include "import/listing.h"
#include "xbase/env.h"
#include "xbase/files.h"

namespace tl {

namespace {

constexpr size_t kReadChunk = 1 << 20;
// Lines of the free layouts are kept up to this width (descriptions of a
// few hundred characters occur); the menu's rules keep kLineWidth.
constexpr size_t kFreeLineWidth = 4096;
// The NOTES of one record grow to at most this many bytes, so a listing of
// endless continuation lines costs bounded memory.
constexpr size_t kNotesLimit = 64000;

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool iequal(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// The free layouts: entries with their continuation lines. A record is
// written once the entry's last continuation line has been read.
class FreeLayoutReader {
 public:
  FreeLayoutReader(ListWriter& out, std::string_view extList, EntryForm form)
      : out_(out), extList_(extList), form_(form) {}
  void setColumns(Columns c) { columns_ = c; }

  void line(std::string_view l) {
    if (state_ != State::None && form_ == EntryForm::FilesBbs && continuationText(l, text_)) {
      if (state_ == State::Pending) {
        addNote(text_);
        // An entry without a description on its line takes its first
        // continuation line as the description too.
        if (entry_.description.empty()) entry_.description = text_;
      }
      return;
    }
    flush();
    if (!parseEntry(l, form_, entry_, columns_)) return;
    if (entry_.name.empty()) return;
    if (!extList_.empty() && !inExtList(extensionOf(entry_.name), extList_)) {
      state_ = State::Skipped;  // its continuation lines go with it
      return;
    }
    if (!l.empty() && (l[0] == '"' || (l.size() > 1 && l[0] == ' ' && l[1] == '"'))) ++quoted_;
    state_ = State::Pending;
    notes_.clear();
    // What does not fit the record's fields is kept whole in NOTES.
    if (entry_.name.size() > kFnameWidth) addNote(entry_.name);
    if (entry_.description.size() > out_.commentsWidth()) addNote(entry_.description);
  }

  void flush() {
    if (state_ == State::Pending) {
      std::string name = entry_.name.substr(0, kFnameWidth);
      std::string size = entry_.size;
      if (size.size() > kSizeWidth) size.clear();
      if (!size.empty()) size.insert(0, kSizeWidth - size.size(), ' ');
      std::string comments = entry_.description.substr(0, out_.commentsWidth());
      out_.write(name, size, entry_.date, comments, notes_);
      ++records_;
    }
    state_ = State::None;
  }

  uint64_t records() const { return records_; }
  uint64_t quoted() const { return quoted_; }

 private:
  void addNote(std::string_view t) {
    if (notes_.size() >= kNotesLimit) return;
    if (!notes_.empty()) notes_ += "\r\n";
    notes_.append(t.substr(0, kNotesLimit - std::min(kNotesLimit, notes_.size())));
  }
  enum class State { None, Pending, Skipped };
  ListWriter& out_;
  std::string_view extList_;
  EntryForm form_;
  Columns columns_;
  State state_ = State::None;
  Entry entry_;
  std::string notes_, text_;
  uint64_t records_ = 0, quoted_ = 0;
};

}  // namespace

std::optional<Layout> parseLayout(std::string_view text) {
  if (text == "auto") return Layout::Auto;
  if (text == "fixed") return Layout::Fixed;
  if (text == "files-bbs") return Layout::FilesBbs;
  if (text == "descript-ion") return Layout::DescriptIon;
  return std::nullopt;
}

const char* layoutName(Layout l) {
  switch (l) {
    case Layout::Auto: return "auto";
    case Layout::Fixed: return "fixed";
    case Layout::FilesBbs: return "files-bbs";
    case Layout::DescriptIon: return "descript-ion";
  }
  return "fixed";
}

bool looksLikeText(std::string_view head) {
  for (char ch : head) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if ((c >= 1 && c <= 6) || c == 8) return false;
  }
  return true;
}

ListingResult loadListing(xbase::Env& env, const std::string& path, ListWriter& out,
                          std::string_view extList, Layout layout, const Progress& progress) {
  ListingResult result;
  // Auto: a DESCRIPT.ION file by its name, every other listing read by the
  // FILES.BBS rules, which take the fixed columns and "quoted names" too.
  if (layout == Layout::Auto)
    layout = iequal(baseName(path), "DESCRIPT.ION") ? Layout::DescriptIon : Layout::FilesBbs;
  result.layout = layout;
  if (const auto st = env.stat(env.resolve(path));
      st.isOk() && (st.value().isDir || st.value().isSpecial)) {
    result.status = xbase::Status::accessDenied(path);
    return result;
  }
  auto opened = env.open(path, xbase::OpenMode::Read);
  if (!opened.isOk()) {
    result.status = opened.status();
    return result;
  }
  std::unique_ptr<xbase::File> file = opened.take();
  auto size = file->size();
  const uint64_t total = size.isOk() ? size.value() : 0;

  CutFields f;
  FreeLayoutReader free(out, extList,
                        layout == Layout::DescriptIon ? EntryForm::DescriptIon : EntryForm::FilesBbs);
  const bool fixed = layout == Layout::Fixed;
  std::vector<char> buf(kReadChunk);
  if (layout == Layout::FilesBbs) {
    // The columns of the listing, from the lines of its first chunk.
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), total));
    if (xbase::Status st = file->read(0, buf.data(), want, &got); !st.isOk()) {
      result.status = st;
      return result;
    }
    ColumnSurvey survey;
    LineSplitter lines(kFreeLineWidth);
    auto onSurveyLine = [&](std::string_view l) { survey.line(l); };
    lines.feed(buf.data(), got, onSurveyLine);
    free.setColumns(survey.columns());
  }
  auto onLine = [&](std::string_view l) {
    ++result.lines;
    if (!fixed) {
      free.line(l);
      return;
    }
    if (!acceptLine(l, extList)) return;
    cutLine(l, f, out.commentsWidth());
    out.write(f);
    ++result.records;
  };
  LineSplitter splitter(fixed ? kLineWidth : kFreeLineWidth);
  uint64_t off = 0;
  while (off < total) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), total - off));
    xbase::Status st = file->read(off, buf.data(), want, &got);
    if (!st.isOk()) {
      result.status = st;
      return result;
    }
    if (got == 0) break;
    off += got;
    if (!splitter.feed(buf.data(), got, onLine)) break;
    if (progress) progress(off, total);
  }
  splitter.finish(onLine);
  free.flush();
  if (!fixed) result.records = free.records();
  return result;
}

}  // namespace tl
