// Reading a BBS file listing: splitting its bytes into lines, the test that
// picks the program lines, and the cutting of a program line into the fields
// of a list record. Pure functions over bytes; the load (loadin.h) drives
// them over a file and the tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Width of the staging field LINE: only the first 150 characters of a
// listing line are kept.
inline constexpr size_t kLineWidth = 150;
// Widths of the list record's fields that the cutting fills.
inline constexpr size_t kFnameWidth = 12;
inline constexpr size_t kSizeWidth = 7;
inline constexpr size_t kLoadCommentsWidth = 52;

// Splits listing bytes into lines, fed in chunks of any size.
//
// A line ends at a carriage return or at a line feed, so listings with CR LF,
// LF only or CR only line ends all read line by line (a CR LF pair is one
// line end). NUL bytes are dropped wherever
// they stand; Ctrl-Z (26) ends the listing. Only the first kLineWidth bytes
// of a line are kept, so a line of any length costs a fixed amount of memory.
class LineSplitter {
 public:
  // Keeps the first `width` bytes of every line (the menu's load: kLineWidth).
  explicit LineSplitter(size_t width = kLineWidth) : width_(width) {}

  // Calls onLine(std::string_view) for every line completed by these bytes.
  // Returns false once Ctrl-Z was seen (the rest of the input is ignored).
  template <class F>
  bool feed(const char* p, size_t n, F&& onLine) {
    if (ended_) return false;
    const char* cur = p;
    const char* const end = p + n;
    // The next CR, LF and Ctrl-Z of the chunk, each searched for again only
    // once passed, so a chunk costs one scan per kind of byte.
    const char* nextCr = nullptr;
    const char* nextLf = nullptr;
    const char* nextEof = nullptr;
    const char* nextNul = nullptr;
    auto next = [&](const char*& cache, char c) {
      if (cache == nullptr || cache < cur) {
        const void* f = std::memchr(cur, c, static_cast<size_t>(end - cur));
        cache = f ? static_cast<const char*>(f) : end;
      }
      return cache;
    };
    while (cur < end) {
      if (afterCr_) {
        // A line feed right after a carriage return (NULs between dropped)
        // belongs to the same line end.
        while (cur < end && *cur == 0) ++cur;
        if (cur == end) break;
        afterCr_ = false;
        if (*cur == '\n') {
          ++cur;
          continue;
        }
      }
      const char* stop = std::min({next(nextCr, '\r'), next(nextLf, '\n'), next(nextEof, 26)});
      // A whole line of the chunk without NULs (the usual one) is passed
      // as it stands in the chunk.
      if (line_.empty() && stop < end && *stop != 26 && next(nextNul, '\0') >= stop) {
        onLine(std::string_view(cur, std::min(static_cast<size_t>(stop - cur), width_)));
        afterCr_ = *stop == '\r';
        cur = stop + 1;
        continue;
      }
      // The bytes up to the stop belong to the line; NULs are dropped and
      // only the first kLineWidth characters are kept.
      for (const char* q = cur; q < stop && line_.size() < width_; ++q)
        if (*q != 0) line_.push_back(*q);
      if (stop == end) break;
      if (*stop == 26) {
        ended_ = true;
        flush(onLine);
        return false;
      }
      onLine(std::string_view(line_));
      line_.clear();
      afterCr_ = *stop == '\r';
      cur = stop + 1;
    }
    return true;
  }

  // The last line when the listing does not end with a line end.
  template <class F>
  void finish(F&& onLine) {
    flush(onLine);
    ended_ = true;
  }

  bool ended() const { return ended_; }

 private:
  template <class F>
  void flush(F&& onLine) {
    if (!line_.empty()) onLine(std::string_view(line_));
    line_.clear();
  }
  size_t width_;
  std::string line_;
  bool ended_ = false;
  bool afterCr_ = false;
};

// The acceptance test of the first pass: does this line look like a program
// line whose extension is in the extension list (C_EXT)? `line` is the line
// as read (at most kLineWidth characters; shorter lines count as padded with
// blanks).
//
// The test looks at the first 12 columns: the word after their last blank
// (" EXE" of "PKZ110   EXE") and the tail from the first point (".EXE" of
// "PKZ110.EXE"); either one, when it is a piece of the extension list, lets
// the line in. Lines whose first 13 columns are blank (continuations) never
// pass.
bool acceptLine(std::string_view line, std::string_view extList);

// The extension list held as the set of its pieces (every run of up to
// kFnameWidth characters in it: the longest piece of a name the test looks
// for), so that testing a line costs a lookup, however long the list, with
// the answers of a search in the text.
class ExtensionSet {
 public:
  explicit ExtensionSet(std::string_view extList);
  bool contains(std::string_view piece) const;

 private:
  // A piece of up to 12 characters packed with its length into 16 bytes,
  // held in an open-addressing table (the zero key marks a free slot).
  struct Key {
    uint64_t a = 0, b = 0;
    bool operator==(const Key& o) const { return a == o.a && b == o.b; }
  };
  static Key pack(std::string_view piece);
  size_t slotOf(const Key& k) const;
  std::string list_;
  std::vector<Key> table_;
};

// The same test against a list made into a set once for the whole load.
bool acceptLine(std::string_view line, const ExtensionSet& extensions);

// The fields cut from one staged line, in the widths the list record stores.
struct CutFields {
  std::string fname;     // 12 characters, blank-padded
  std::string size;      // 7 characters: digits right-aligned, or all blank
  std::string dateText;  // the 6 or 8 characters read as the date (for STOD)
  std::string comments;  // trimmed and cut to the comments width
};

// Cuts a staged line into file name, size, date text and description by the
// column rules of the load: the name from the first 12 columns (NAME.EXT, or
// NAME, blanks and EXT), then up to six digits of size, then a date of 8
// characters when its third one is "/" or "-" and of 6 otherwise, one
// separating character, and the rest as the description.
void cutLine(std::string_view line, CutFields& out, size_t commentsWidth = kLoadCommentsWidth);

}  // namespace tl
