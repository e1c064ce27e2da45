#include "import/batchload.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "import/dates.h"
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
  FreeLayoutReader(RecordSink& out, std::string_view extList, EntryForm form)
      : out_(out), extList_(extList), form_(form) {}
  void setColumns(Columns c) {
    columns_ = c;
    titles_ = form_ == EntryForm::FilesBbs && !c.sized && c.extensions;
  }

  void line(std::string_view l) {
    read(l);
    // Only a listing that may have area titles needs to know (see read()).
    prevEnds_ = titles_ && endsPageHeading(l);
  }

  void read(std::string_view l) {
    if (page_ > 0 && state_ != State::None && pageLine(l)) return;
    if (state_ != State::None && form_ == EntryForm::FilesBbs) {
      if (continuationText(l, text_) || shallowContinuation(l, text_)) {
        if (state_ == State::Pending) {
          // Rules between continuation lines are part of the description.
          if (!rules_.empty()) addNote(rules_);
          rules_.clear();
          addNote(text_);
          title_ = false;
          // An entry without a description on its line takes its first
          // continuation line as the description too.
          if (entry_.description.empty()) entry_.description = text_;
        }
        if (pageBreakAfter(l)) startPage();
        return;
      }
      if (continuationRule(l, text_)) {
        // Held until more continuation text shows it is inside the
        // description; dropped when the entry ends below it.
        if (state_ == State::Pending && rules_.size() < kNotesLimit) {
          if (!rules_.empty()) rules_ += "\r\n";
          rules_ += text_;
        }
        return;
      }
      // A page break below an entry: its description may go on below the
      // page heading.
      if (pageBreak(l) && !parseEntry(l, form_, probe_, columns_)) {
        startPage();
        return;
      }
    }
    rules_.clear();
    // A name in capitals without extension, alone between blank lines or
    // rules in a listing whose names have extensions, is an area title.
    if (title_ && state_ == State::Pending && endsPageHeading(l)) state_ = State::None;
    flush();
    if (!parseEntry(l, form_, entry_, columns_)) return;
    if (entry_.name.empty()) return;
    if (!extList_.empty() && !inExtList(extensionOf(entry_.name), extList_)) {
      state_ = State::Skipped;  // its continuation lines go with it
      return;
    }
    if (!l.empty() && (l[0] == '"' || (l.size() > 1 && l[0] == ' ' && l[1] == '"'))) ++quoted_;
    state_ = State::Pending;
    title_ = prevEnds_ && entry_.size.empty() && entry_.date == 0 && titleName(entry_.name);
    notes_.clear();
    // What does not fit the record's fields is kept whole in NOTES.
    if (entry_.name.size() > kFnameWidth) addNote(entry_.name);
    if (entry_.description.size() > out_.commentsWidth()) addNote(entry_.description);
    if (form_ == EntryForm::FilesBbs && pageBreakAfter(l)) startPage();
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
    page_ = 0;
  }

  uint64_t records() const { return records_; }
  uint64_t quoted() const { return quoted_; }

 private:
  void addNote(std::string_view t) {
    if (notes_.size() >= kNotesLimit) return;
    if (!notes_.empty()) notes_ += "\r\n";
    notes_.append(t.substr(0, kNotesLimit - std::min(kNotesLimit, notes_.size())));
  }
  void startPage() {
    rules_.clear();
    page_ = 1;
    headingDone_ = false;
  }

  // A line below a page break while an entry waits for more continuation
  // lines: the page heading (up to a blank line, a rule or the column
  // headings) is skipped; a continuation line below it goes on the entry.
  // False when the line is to be read as usual (an entry, a continuation
  // line, or anything once the page heading has ended).
  bool pageLine(std::string_view l) {
    if (++page_ > kPageHeadingLines + 1) {
      // Too long for a page heading: the entry ends above it.
      rules_.clear();
      flush();
      return false;
    }
    if (headingDone_ && continuationText(l, text_)) {
      page_ = 0;
      return false;
    }
    if (endsPageHeading(l) || continuationRule(l, text_)) {
      headingDone_ = true;
      return true;
    }
    if (!headingDone_ && !parseEntry(l, form_, probe_, columns_))
      return true;  // a line of the page heading
    rules_.clear();
    flush();
    return false;
  }

  enum class State { None, Pending, Skipped };
  RecordSink& out_;
  std::string_view extList_;
  EntryForm form_;
  Columns columns_;
  State state_ = State::None;
  Entry entry_, probe_;
  std::string notes_, text_, rules_;
  size_t page_ = 0;  // lines read since a page break below the entry, from 1
  bool headingDone_ = false;
  bool titles_ = false;    // a listing without sizes whose names have extensions
  bool prevEnds_ = false;  // the line above was blank, a rule or column headings
  bool title_ = false;     // the entry may be an area title (see read())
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

namespace {

// A listing opened for reading, and the layout it is read by.
struct OpenListing {
  ListingResult result;  // status set when it could not be opened
  std::unique_ptr<xbase::File> file;
  uint64_t total = 0;
  bool recognise = false;  // auto: a DESCRIPT.ION may be recognised from the lines
};

OpenListing openListing(xbase::Env& env, const std::string& path, Layout layout) {
  OpenListing o;
  // Auto: a DESCRIPT.ION file by its name, every other listing read by the
  // FILES.BBS rules, which take the fixed columns and "quoted names" too.
  if (layout == Layout::Auto) {
    layout = iequal(baseName(path), "DESCRIPT.ION") ? Layout::DescriptIon : Layout::FilesBbs;
    o.recognise = layout == Layout::FilesBbs;
  }
  o.result.layout = layout;
  if (const auto st = env.stat(env.resolve(path));
      st.isOk() && (st.value().isDir || st.value().isSpecial)) {
    o.result.status = xbase::Status::accessDenied(path);
    return o;
  }
  auto opened = env.open(path, xbase::OpenMode::Read);
  if (!opened.isOk()) {
    o.result.status = opened.status();
    return o;
  }
  o.file = opened.take();
  auto size = o.file->size();
  o.total = size.isOk() ? size.value() : 0;
  return o;
}

// The columns of a FILES.BBS listing, from the lines of its first chunk.
xbase::Status surveyColumns(xbase::File& file, uint64_t total, bool recognise, Columns* out) {
  std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(kReadChunk, total)));
  size_t got = 0;
  XB_RETURN_IF_ERROR(file.read(0, buf.data(), buf.size(), &got));
  ColumnSurvey survey;
  LineSplitter lines(kFreeLineWidth);
  auto onSurveyLine = [&](std::string_view l) { survey.line(l); };
  lines.feed(buf.data(), got, onSurveyLine);
  *out = survey.columns();
  if (!recognise) out->descriptIon = false;
  return xbase::Status::ok();
}

// What reading a piece of a listing gave.
struct PieceResult {
  xbase::Status status;
  uint64_t lines = 0, records = 0;
  bool endMark = false;  // a Ctrl-Z ended the listing in this piece
};

// Reads the lines of bytes [begin, end) of a listing (begin at a line
// start) and writes its program lines through `out`; `done` is told the
// offset read up to.
PieceResult readPiece(xbase::File& file, uint64_t begin, uint64_t end, Layout layout,
                      Columns columns, RecordSink& out, std::string_view extList,
                      const std::function<void(uint64_t)>& done) {
  PieceResult result;
  CutFields f;
  FreeLayoutReader free(out, extList,
                        layout == Layout::DescriptIon || columns.descriptIon
                            ? EntryForm::DescriptIon
                            : EntryForm::FilesBbs);
  free.setColumns(columns);
  const bool fixed = layout == Layout::Fixed;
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
  std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(kReadChunk, end - begin)));
  LineSplitter splitter(fixed ? kLineWidth : kFreeLineWidth);
  uint64_t off = begin;
  while (off < end) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - off));
    if (xbase::Status st = file.read(off, buf.data(), want, &got); !st.isOk()) {
      result.status = st;
      return result;
    }
    if (got == 0) break;
    off += got;
    if (!splitter.feed(buf.data(), got, onLine)) {
      result.endMark = true;
      break;
    }
    if (done) done(off);
  }
  splitter.finish(onLine);
  free.flush();
  if (!fixed) result.records = free.records();
  return result;
}

// Reads an opened listing whole and writes its program lines through `out`.
ListingResult readListing(OpenListing& o, RecordSink& out, std::string_view extList,
                          const Progress& progress) {
  ListingResult result = o.result;
  if (!result.status.isOk()) return result;
  Columns columns;
  if (result.layout == Layout::FilesBbs) {
    if (xbase::Status st = surveyColumns(*o.file, o.total, o.recognise, &columns); !st.isOk()) {
      result.status = st;
      return result;
    }
    if (columns.descriptIon) result.layout = Layout::DescriptIon;
  }
  const PieceResult r =
      readPiece(*o.file, 0, o.total, result.layout, columns, out, extList, [&](uint64_t off) {
        if (progress) progress(off, o.total);
      });
  result.status = r.status;
  result.lines = r.lines;
  result.records = r.records;
  return result;
}

// Where a piece of a listing may begin: the first line start at or after
// `pos` whose line any reading of the listing cuts the same way whatever
// came before it (not a continuation line, which belongs to the entry
// above; not within kPageHeadingLines lines below a page break, where the
// entry of the page before may still take continuation lines; neither a
// blank line or a rule nor right below one, which decide whether a name
// without extension is an area title; no NUL, CR,
// form feed or Ctrl-Z in it; not longer than a line is kept). A piece then
// ends where the next one begins, so the pieces read one after the other
// give the lines, entries and records of the whole listing.
xbase::Result<uint64_t> pieceStart(xbase::File& file, uint64_t pos, uint64_t total) {
  if (pos == 0) return uint64_t(0);
  if (pos >= total) return total;
  constexpr size_t kWindow = 64 * 1024;
  constexpr size_t kKept = kFreeLineWidth + 2;  // a line, its CR and its LF
  // The lines just before `pos` are read too, for the page breaks among them.
  constexpr uint64_t kHistory = (kPageHeadingLines + 2) * kKept;
  const uint64_t from = pos > kHistory ? pos - kHistory : 0;
  std::string buf;  // the listing's bytes from `at` on
  uint64_t at = from;
  // Makes the bytes up to `upTo` (or the end) readable; drops those before `keep`.
  auto ensure = [&](uint64_t keep, uint64_t upTo) -> xbase::Status {
    if (keep > at) {
      buf.erase(0, static_cast<size_t>(std::min<uint64_t>(keep - at, buf.size())));
      at = keep;
    }
    upTo = std::min(upTo, total);
    while (at + buf.size() < upTo) {
      const uint64_t off = at + buf.size();
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kWindow, total - off));
      const size_t old = buf.size();
      buf.resize(old + n);
      size_t got = 0;
      XB_RETURN_IF_ERROR(file.read(off, buf.data() + old, n, &got));
      buf.resize(old + got);
      if (got == 0) break;
    }
    return xbase::Status::ok();
  };
  // The end of the line that starts at `start`, within `limit` bytes
  // (npos past them).
  auto lineEnd = [&](uint64_t start, uint64_t limit, uint64_t* end) -> xbase::Status {
    XB_RETURN_IF_ERROR(ensure(start, start + limit));
    const size_t n = static_cast<size_t>(std::min<uint64_t>(limit, buf.size()));
    const void* nl = std::memchr(buf.data(), '\n', n);
    if (nl) {
      *end = start + static_cast<uint64_t>(static_cast<const char*>(nl) - buf.data());
    } else {
      *end = n == buf.size() && at + buf.size() >= total ? total : std::string::npos;
    }
    return xbase::Status::ok();
  };
  uint64_t start = 0;  // the line being looked at
  // Lines seen since the last page break; those before the first whole
  // line seen are unknown, so they count as a page break.
  size_t quiet = kPageHeadingLines + 1;
  bool belowEnd = true;  // the line above is blank, a rule, or not looked at
  if (from > 0) {
    // The first line start after `from`.
    uint64_t end = std::string::npos;
    for (start = from; end == std::string::npos; start += kWindow)
      XB_RETURN_IF_ERROR(lineEnd(start, kWindow, &end));
    if (end >= total) return total;
    start = end + 1;
    quiet = 0;
  }
  for (;;) {
    if (start >= total) return total;
    uint64_t end = 0;
    XB_RETURN_IF_ERROR(lineEnd(start, kKept, &end));
    bool clean = true, broken = false, ends = true;
    if (end == std::string::npos) {
      // Too long: no start here; it counts as a page break (its whole is not looked at).
      clean = false;
      broken = true;
      for (uint64_t p = start + kKept; end == std::string::npos; p += kWindow)
        XB_RETURN_IF_ERROR(lineEnd(p, kWindow, &end));
    } else {
      std::string_view line(buf.data(), static_cast<size_t>(end - start));
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      clean = line.size() <= std::min(kLineWidth, kFreeLineWidth);
      bool split = false;  // lone CRs or NULs: the reader may see more lines in it
      for (char c : line) {
        if (c == 0 || c == '\r' || c == 26) clean = false, split = true;
        if (c == '\f') broken = true;
      }
      // (A line the reader may split counts as a blank line above the next.)
      ends = split || line.size() > kFreeLineWidth || endsPageHeading(line);
      if (start >= pos && clean && !broken && !ends && !belowEnd && quiet > kPageHeadingLines &&
          !continuesEntry(line))
        return start;
    }
    quiet = broken ? 0 : quiet + 1;
    belowEnd = ends;
    if (end >= total) return total;
    start = end + 1;
  }
}

// Records of a piece of a listing made on a worker thread, waiting for the
// writer.
class BatchSink : public RecordSink {
 public:
  BatchSink(const RecordEncoder& enc, RecordBatch& batch) : enc_(enc), batch_(batch) {}
  size_t commentsWidth() const override { return enc_.commentsWidth(); }
  void write(const CutFields& f) override {
    write(f.fname, f.size, stodDate(f.dateText), f.comments, {});
  }
  void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
             const std::string& comments, std::string_view notes) override {
    enc_.encode(fname, size, date, comments, batch_.bytes);
    ++batch_.count;
    if (!notes.empty() && enc_.notesField() >= 0) batch_.addNotes(notes);
  }

 private:
  const RecordEncoder& enc_;
  RecordBatch& batch_;
};

// One piece of one listing, read on a worker, written here.
struct Piece {
  size_t listing = 0;
  uint64_t from = 0, to = 0;  // nominal: the piece begins at the line start after `from`
  bool last = false;          // the listing's last piece
  // Filled by the worker:
  bool finished = false;
  uint64_t readUpTo = 0;
  RecordBatch batch;
  PieceResult result;
  std::exception_ptr error;
};

}  // namespace

ListingResult loadListing(xbase::Env& env, const std::string& path, RecordSink& out,
                          std::string_view extList, Layout layout, const Progress& progress) {
  OpenListing o = openListing(env, path, layout);
  return readListing(o, out, extList, progress);
}

std::vector<ListingResult> loadListings(xbase::Env& env, const std::vector<std::string>& paths,
                                        ListWriter& out, std::string_view extList, Layout layout,
                                        const ListingsProgress& progress,
                                        const LoadOptions& options) {
  std::vector<ListingResult> results;
  unsigned threads = options.threads;
  if (threads == 0) threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (threads <= 1 || !out.takesBatches()) {
    for (size_t i = 0; i < paths.size(); ++i) {
      results.push_back(
          loadListing(env, paths[i], out, extList, layout, [&](uint64_t d, uint64_t t) {
            if (progress) progress(i, d, t);
          }));
      if (!results.back().status.isOk()) break;
    }
    return results;
  }
  // The files are opened here, in order, and cut into pieces; the workers
  // only read them.
  const uint64_t pieceBytes = std::max<uint64_t>(1, options.pieceBytes);
  std::vector<OpenListing> opened;
  opened.reserve(paths.size());
  std::deque<Piece> pieces;
  for (size_t i = 0; i < paths.size(); ++i) {
    opened.push_back(openListing(env, paths[i], layout));
    const uint64_t total = opened.back().file ? opened.back().total : 0;
    for (uint64_t from = 0;; from += pieceBytes) {
      Piece p;
      p.listing = i;
      p.from = from;
      p.to = std::min(total, from + pieceBytes);
      p.last = p.to >= total;
      const bool last = p.last;
      pieces.push_back(std::move(p));
      if (last) break;
    }
  }
  // The columns of each FILES.BBS listing, found by the first piece that needs them.
  std::vector<std::once_flag> surveyed(paths.size());
  std::vector<Columns> columns(paths.size());
  std::vector<xbase::Status> surveyStatus(paths.size());

  std::mutex m;
  std::condition_variable cv;
  size_t next = 0;     // the next piece a worker takes
  size_t written = 0;  // pieces written so far
  bool stop = false;
  // Pieces read ahead of the writer at most: memory stays bounded whatever
  // the number and size of the listings.
  const size_t ahead = 2 * static_cast<size_t>(threads);
  // Batches written go back to the workers with their room, so a piece is
  // not read into memory the system must first clear.
  std::vector<RecordBatch> spare;
  const RecordEncoder& enc = out.encoder();
  auto work = [&] {
    for (;;) {
      Piece* p = nullptr;
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stop || next >= pieces.size() || next < written + ahead; });
        if (stop || next >= pieces.size()) return;
        p = &pieces[next++];
        if (!spare.empty()) {
          p->batch = std::move(spare.back());
          spare.pop_back();
        }
      }
      OpenListing& o = opened[p->listing];
      try {
        if (!o.result.status.isOk()) {
          p->result.status = o.result.status;
        } else {
          const Layout l = o.result.layout;
          if (l == Layout::FilesBbs)
            std::call_once(surveyed[p->listing], [&] {
              surveyStatus[p->listing] =
                  surveyColumns(*o.file, o.total, o.recognise, &columns[p->listing]);
            });
          if (!surveyStatus[p->listing].isOk()) {
            p->result.status = surveyStatus[p->listing];
          } else {
            auto begin = pieceStart(*o.file, p->from, o.total);
            auto end =
                p->last ? xbase::Result<uint64_t>(o.total) : pieceStart(*o.file, p->to, o.total);
            if (!begin.isOk()) {
              p->result.status = begin.status();
            } else if (!end.isOk()) {
              p->result.status = end.status();
            } else if (*begin < *end) {
              BatchSink sink(enc, p->batch);
              p->result =
                  readPiece(*o.file, *begin, *end, l, columns[p->listing], sink, extList, {});
            }
            p->readUpTo = end.isOk() ? *end : p->to;
          }
        }
      } catch (...) {
        p->error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m);
      p->finished = true;
      cv.notify_all();
    }
  };
  std::vector<std::thread> workers;
  // However this ends, the workers are told to stop and are waited for.
  struct Joined {
    std::vector<std::thread>& workers;
    std::mutex& m;
    std::condition_variable& cv;
    bool& stop;
    ~Joined() {
      {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        cv.notify_all();
      }
      for (std::thread& t : workers) t.join();
    }
  } joined{workers, m, cv, stop};
  const size_t count = std::min<size_t>(threads, pieces.size());
  for (size_t k = 0; k < count; ++k) workers.emplace_back(work);

  // The records are written here, piece after piece in the order of the
  // listings; a Ctrl-Z ends its listing, the pieces after it are dropped.
  ListingResult current;
  bool ended = false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    Piece& p = pieces[k];
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return p.finished; });
    }
    if (p.error) std::rethrow_exception(p.error);
    const bool first = k == 0 || pieces[k - 1].listing != p.listing;
    if (first) {
      current = opened[p.listing].result;
      if (columns[p.listing].descriptIon) current.layout = Layout::DescriptIon;
      ended = false;
    }
    if (!ended && current.status.isOk()) {
      if (!p.result.status.isOk()) {
        current.status = p.result.status;
      } else {
        out.write(p.batch);
        current.lines += p.result.lines;
        current.records += p.result.records;
        ended = p.result.endMark;
      }
      if (progress) progress(p.listing, p.readUpTo, opened[p.listing].total);
    }
    p.batch.clear();
    {
      std::lock_guard<std::mutex> lock(m);
      if (spare.size() < ahead) spare.push_back(std::move(p.batch));
      ++written;
      cv.notify_all();
    }
    // Whatever room was not taken back goes now.
    { const RecordBatch done = std::move(p.batch); }
    if (p.last) {
      opened[p.listing].file.reset();
      results.push_back(current);
      if (!current.status.isOk()) break;
    }
  }
  return results;
}

}  // namespace tl
