#include "import/listing.h"
#include "xbase/strings.h"

#include <algorithm>
#include <cstring>

namespace tl {
namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without leading blanks, tabs, carriage returns and line feeds.
std::string_view ltrimWs(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isWs(s[i])) ++i;
  return s.substr(i);
}

std::string_view trimSpaces(std::string_view s) { return xbase::strip(s); }

std::string_view rtrimSpaces(std::string_view s) { return xbase::stripRight(s); }

// The part of s from the 1-based position pos on (empty past the end), as
// the run time's SUBSTR(s, pos) gives it.
std::string_view from(std::string_view s, size_t pos) {
  if (pos < 1) pos = 1;
  return pos - 1 < s.size() ? s.substr(pos - 1) : std::string_view();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool containedIn(std::string_view piece, std::string_view list) {
  return !piece.empty() && list.find(piece) != std::string_view::npos;
}

// The acceptance test over any containment test of the list.
template <class Contains>
bool acceptLineWith(std::string_view line, const Contains& inList) {
  if (line.size() > kLineWidth) line = line.substr(0, kLineWidth);
  // Columns 1 to 13 all blank: a continuation line or an empty one.
  const std::string_view head = line.substr(0, std::min<size_t>(13, line.size()));
  if (std::all_of(head.begin(), head.end(), isWs)) return false;

  // F is columns 1 to 12 (blank-padded), T the same trimmed of spaces.
  std::string f(line.substr(0, std::min(kFnameWidth, line.size())));
  f.resize(kFnameWidth, ' ');
  const std::string_view t = trimSpaces(f);

  // S1: from the last space of T to its end, the space included.
  const size_t lastSpace = t.rfind(' ');
  const std::string_view s1 = lastSpace == std::string_view::npos ? t : t.substr(lastSpace);

  // S2: T from the position of the first point of the untrimmed F. When the
  // line starts with blanks this lands further right in T, which gives a
  // shorter tail of the extension; the containment test still takes it.
  const size_t point = f.find('.');
  const std::string_view s2 = point == std::string::npos ? t : from(t, point + 1);

  return inList(s1) || inList(s2);
}

}  // namespace

bool acceptLine(std::string_view line, std::string_view extList) {
  return acceptLineWith(line,
                        [extList](std::string_view piece) { return containedIn(piece, extList); });
}

ExtensionSet::Key ExtensionSet::pack(std::string_view piece) {
  char b[16] = {};
  std::memcpy(b, piece.data(), piece.size());
  b[15] = char(piece.size());
  Key k;
  std::memcpy(&k.a, b, 8);
  std::memcpy(&k.b, b + 8, 8);
  return k;
}

// The slot holding k, or the free slot where it would go.
size_t ExtensionSet::slotOf(const Key& k) const {
  const size_t mask = table_.size() - 1;
  uint64_t h = (k.a ^ (k.b * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
  for (size_t i = size_t(h >> 20) & mask;; i = (i + 1) & mask)
    if (table_[i] == k || table_[i] == Key{}) return i;
}

ExtensionSet::ExtensionSet(std::string_view extList) : list_(extList) {
  // Room for every piece with half the table free.
  size_t size = 16;
  while (size < 2 * list_.size() * kFnameWidth) size *= 2;
  table_.assign(size, Key{});
  const std::string_view all(list_);
  for (size_t at = 0; at < all.size(); ++at)
    for (size_t len = 1; len <= kFnameWidth && at + len <= all.size(); ++len) {
      const Key k = pack(all.substr(at, len));
      table_[slotOf(k)] = k;
    }
}

bool ExtensionSet::contains(std::string_view piece) const {
  if (piece.empty()) return false;
  if (piece.size() > kFnameWidth) return containedIn(piece, list_);
  const Key k = pack(piece);
  return table_[slotOf(k)] == k;
}

bool acceptLine(std::string_view line, const ExtensionSet& extensions) {
  return acceptLineWith(line, [&extensions](std::string_view piece) {
    return extensions.contains(piece);
  });
}

void cutLine(std::string_view line, CutFields& out, size_t commentsWidth) {
  std::string_view getf = ltrimWs(line);

  // File name from the first 12 characters.
  const std::string_view prefix = getf.substr(0, std::min(kFnameWidth, getf.size()));
  out.fname.clear();
  if (prefix.find('.') != std::string_view::npos) {
    out.fname.assign(prefix);
  } else {
    const std::string_view trimmed = rtrimSpaces(prefix);
    const size_t lastBlank = trimmed.rfind(' ');
    if (lastBlank != std::string_view::npos) {
      // NAME, blanks and EXT: the word after the last blank is the extension.
      std::string suffix(prefix.substr(lastBlank + 1, 3));
      suffix.resize(3, ' ');
      out.fname.assign(prefix.substr(0, prefix.find(' ')));
      out.fname.push_back('.');
      out.fname.append(suffix);
    } else {
      out.fname.assign(prefix);
    }
  }
  out.fname.resize(kFnameWidth, ' ');

  getf = ltrimWs(from(getf, 13));

  // Size: up to six digits ended by a blank. The scan text starts with one
  // blank, so its length is also the position right after the digits.
  size_t digits = 0;
  bool badChar = false;
  bool written = false;
  for (size_t i = 0; i < kSizeWidth; ++i) {
    if (i < getf.size() && isDigit(getf[i])) {
      ++digits;
      continue;
    }
    badChar = !(i < getf.size() && getf[i] == ' ');
    written = true;
    break;
  }
  out.size.assign(kSizeWidth, ' ');
  if (written) {
    // The blank that leads the digit text and the digits, right-aligned.
    std::copy(getf.begin(), getf.begin() + digits, out.size.end() - digits);
  }
  getf = ltrimWs(from(getf, 1 + digits + (badChar ? 1 : 0)));

  // Date: mm-dd-yy or mm/dd/yy when the third character says so, else six
  // characters; the character after the date is skipped whatever it is.
  if (getf.size() >= 3 && (getf[2] == '/' || getf[2] == '-')) {
    out.dateText.assign(getf.substr(0, std::min<size_t>(8, getf.size())));
    getf = ltrimWs(from(getf, 10));
  } else {
    out.dateText.assign(getf.substr(0, std::min<size_t>(6, getf.size())));
    getf = ltrimWs(from(getf, 8));
  }

  const std::string_view comments = trimSpaces(getf);
  out.comments.assign(comments.substr(0, std::min(commentsWidth, comments.size())));
}

}  // namespace tl
