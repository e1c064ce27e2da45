/*
 * Turns index headers, pages and key values into the bytes of the index file and back. A header
 * made or decoded here sets the geometry (item size, items per page) that the page functions rely
 * on, so it has to be valid before a page is checked, decoded or encoded. Reading runs from
 * decodeHeader through checkPage to decodePage, which does no checks of its own. The key functions
 * choose a size and decimals for a value and write it so that plain byte comparison gives the
 * value order. No state is kept between calls.
 */
#include "xbase/dbf/index_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "xbase/little_endian.h"

namespace xbase {
namespace ntx {

namespace {

using le::get16;
using le::get32;
using le::put16;
using le::put32;

// Slots start after the 2-byte item count and maxItems + 1 offsets, the extra one being for the
// right-most child.
size_t slotBase(int maxItems) { return 2 + 2 * size_t(maxItems + 1); }

}  // namespace

IndexHeader makeHeader(const std::string& keyText, int keySize, int keyDecimals, bool unique) {
  IndexHeader h;
  h.keySize = uint16_t(keySize);
  h.itemSize = uint16_t(keySize + 8);
  h.keyDecimals = uint16_t(keyDecimals);
  // Each item costs itemSize bytes plus a 2-byte offset, and one share is given up for the
  // right-most child slot. A key of 10 bytes gives items of 18, 1022 / 20 = 51, so 50 items; the
  // largest key, 250 bytes, still gives 2, the least decodeHeader accepts.
  h.maxItems = uint16_t((kPageSize - 2) / (h.itemSize + 2) - 1);
  h.halfItems = uint16_t(h.maxItems / 2);
  h.keyText = keyText.substr(0, kKeyTextSize - 1);
  h.unique = unique;
  h.root = kPageSize;
  return h;
}

std::string encodeHeader(const IndexHeader& h) {
  std::string p(kPageSize, '\0');
  put16(&p[0], h.signature);
  put16(&p[2], h.updates);
  put32(&p[4], h.root);
  put32(&p[8], h.freePage);
  put16(&p[12], h.itemSize);
  put16(&p[14], h.keySize);
  put16(&p[16], h.keyDecimals);
  put16(&p[18], h.maxItems);
  put16(&p[20], h.halfItems);
  std::memcpy(&p[kKeyTextOffset], h.keyText.data(), std::min(h.keyText.size(), kKeyTextSize - 1));
  p[kUniqueOffset] = h.unique ? 1 : 0;
  // The page starts as zeros, so encoding a header with `changing` off clears the mark on disk.
  if (h.changing) std::memcpy(&p[kChangeMarkOffset], kChangeMark, sizeof kChangeMark);
  return p;
}

// Fields are gathered in a local header and handed over only after the last check, so `*out` is
// unchanged on failure.
Status decodeHeader(std::string_view p, uint64_t fileSize, const std::string& file,
                    IndexHeader* out) {
  if (p.size() < kPageSize) return Status::corruption(file, p.size(), "index file too short");
  IndexHeader h;
  h.signature = get16(p.data());
  if (h.signature != kSignature)
    return Status::corruption(file, 0, "not an index file of this system");
  h.updates = get16(p.data() + 2);
  h.changing = std::memcmp(p.data() + kChangeMarkOffset, kChangeMark, sizeof kChangeMark) == 0;
  h.root = get32(p.data() + 4);
  h.freePage = get32(p.data() + 8);
  h.itemSize = get16(p.data() + 12);
  h.keySize = get16(p.data() + 14);
  h.keyDecimals = get16(p.data() + 16);
  h.maxItems = get16(p.data() + 18);
  h.halfItems = get16(p.data() + 20);
  if (h.keySize < 1 || h.keySize > kMaxKeySize)
    return Status::corruption(file, 14, "key size out of range");
  if (h.itemSize != h.keySize + 8)
    return Status::corruption(file, 12, "item size disagrees with the key size");
  if (h.keyDecimals >= h.keySize && h.keyDecimals != 0)
    return Status::corruption(file, 16, "key decimals out of range");
  // Guarantees that a full page, with its offsets and the extra slot, fits in kPageSize; checkPage
  // and encodePage index by maxItems on the strength of this.
  if (h.maxItems < 2 || slotBase(h.maxItems) + size_t(h.maxItems + 1) * h.itemSize > kPageSize)
    return Status::corruption(file, 18, "items per page out of range");
  if (h.halfItems > h.maxItems) return Status::corruption(file, 20, "half page count out of range");
  // Page 0 is the header, so it can't be the root. The sum is taken in 64 bits because an offset
  // near 4 GB would wrap in 32.
  if (h.root < kPageSize || h.root % kPageSize != 0 || uint64_t(h.root) + kPageSize > fileSize)
    return Status::corruption(file, 4, "root page offset out of range");
  const char* kt = p.data() + kKeyTextOffset;
  size_t n = 0;
  while (n < kKeyTextSize && kt[n] != '\0') ++n;
  h.keyText.assign(kt, n);
  while (!h.keyText.empty() && h.keyText.back() == ' ') h.keyText.pop_back();
  if (h.keyText.empty()) return Status::corruption(file, kKeyTextOffset, "index key text is empty");
  h.unique = p[kUniqueOffset] != 0;
  *out = std::move(h);
  return Status::ok();
}


// Needs a header that passed decodeHeader. A page with no items and a zero right-most child passes
// as an empty leaf.
Status checkPage(std::string_view page, const IndexHeader& h, uint64_t fileSize,
                 const std::string& file, uint64_t pageOffset) {
  if (page.size() != kPageSize) return Status::corruption(file, pageOffset, "short index page");
  const char* p = page.data();
  int n = itemCount(p);
  if (n > h.maxItems) return Status::corruption(file, pageOffset, "page item count out of range");
  bool leaf = false;
  for (int i = 0; i <= n; ++i) {
    uint16_t so = get16(p + 2 + 2 * i);
    // The slot after the last item holds just a 4-byte child offset, so it may lie closer to the
    // page end than a whole item.
    size_t need = i < n ? h.itemSize : 4;
    if (so < 2 || size_t(so) + need > kPageSize)
      return Status::corruption(file, pageOffset + 2 + 2 * i, "slot offset out of range");
    uint32_t child = get32(p + so);
    // The first slot decides the kind of page; every other slot, the right-most included, must
    // agree.
    if (i == 0) leaf = child == 0;
    if (leaf != (child == 0))
      return Status::corruption(file, pageOffset + so, "page mixes leaf and branch slots");
    if (child != 0 &&
        (child % kPageSize != 0 || uint64_t(child) + kPageSize > fileSize || child == pageOffset))
      return Status::corruption(file, pageOffset + so, "child page offset out of range");
    if (i < n && get32(p + so + 4) == 0)
      return Status::corruption(file, pageOffset + so + 4, "record number 0 in index");
  }
  if (!leaf) {
    // Two slots of one branch page pointing at the same child make a tree
    // whose walk visits a subtree twice.
    uint32_t kids[kPageSize / 4];
    // The slot offsets were checked above. The array is large enough: the smallest item is 9
    // bytes, which limits a page to 92 slots.
    for (int i = 0; i <= n; ++i) kids[i] = get32(p + get16(p + 2 + 2 * i));
    std::sort(kids, kids + n + 1);
    if (std::adjacent_find(kids, kids + n + 1) != kids + n + 1)
      return Status::corruption(file, pageOffset, "branch page points twice at one child page");
  }
  return Status::ok();
}

// Items come in the order of the offset table, whatever the physical order of the slots.
PageData decodePage(const char* page, const IndexHeader& h) {
  PageData d;
  int n = itemCount(page);
  d.items.reserve(size_t(n) + 1);
  for (int i = 0; i < n; ++i) {
    const char* s = slot(page, i);
    d.items.push_back(Item{slotChild(s), slotRecno(s), std::string(slotKey(s), h.keySize)});
  }
  d.right = slotChild(slot(page, n));
  return d;
}

// The caller must keep to maxItems, since one item more would run past the slot area. A key
// shorter than keySize is followed by zero bytes, not blanks.
void encodePage(const PageData& d, const IndexHeader& h, char* page) {
  std::memset(page, 0, kPageSize);
  int n = int(d.items.size());
  put16(page, uint16_t(n));
  size_t base = slotBase(h.maxItems);
  // Offsets of unused slots are filled in too, not only those of the n items.
  for (int i = 0; i <= h.maxItems; ++i)
    put16(page + 2 + 2 * i, uint16_t(base + size_t(i) * h.itemSize));
  for (int i = 0; i < n; ++i) {
    char* s = page + base + size_t(i) * h.itemSize;
    put32(s, d.items[size_t(i)].child);
    put32(s + 4, d.items[size_t(i)].recno);
    std::memcpy(s + 8, d.items[size_t(i)].key.data(),
                std::min<size_t>(h.keySize, d.items[size_t(i)].key.size()));
  }
  put32(page + base + size_t(n) * h.itemSize, d.right);
}

int keySizeFor(const Value& v) {
  switch (v.type()) {
    case Type::Char:
    // An empty string still gets size 1, because 0 means the type can't be a key.
    case Type::Memo: return int(std::min<size_t>(std::max<size_t>(v.str().size(), 1), kMaxKeySize));
    case Type::Num:
      // One place more than the width, so a negated number (DESCEND) of
      // full width keeps all its digits beside the sign.
      return v.width() > 0 ? std::min(v.width() + 1, 30) : 16;
    case Type::Date: return 8;
    case Type::Logic: return 1;
    default: return 0;
  }
}

int keyDecimalsFor(const Value& v) {
  if (!v.isNum()) return 0;
  if (v.width() > 0) return std::max(0, v.decimals());
  return v.decimals() >= 0 ? v.decimals() : 4;
}

// Keys compare correctly only when made with the same size and decimals; size must be at least 1.
std::string encodeKey(const Value& v, int size, int decimals) {
  switch (v.type()) {
    case Type::Char:
    case Type::Memo: {
      std::string s = v.str().substr(0, size_t(size));
      s.resize(size_t(size), ' ');
      return s;
    }
    case Type::Date: {
      std::string s(8, ' ');
      // A date with day number 0 stays blank and so sorts before every dated key.
      if (v.day() != 0) {
        int y, m, d;
        ymdFromDay(v.day(), y, m, d);
        int parts[3] = {y, m, d};
        const int widths[3] = {4, 2, 2};
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
          int n = parts[k] < 0 ? 0 : parts[k];
          for (int i = widths[k] - 1; i >= 0; --i, n /= 10) s[at + size_t(i)] = char('0' + n % 10);
          at += size_t(widths[k]);
        }
      }
      s.resize(size_t(size), ' ');
      return s;
    }
    case Type::Logic: {
      std::string s(size_t(size), ' ');
      s[0] = v.logic() ? 'T' : 'F';
      return s;
    }
    case Type::Num: {
      // Zero-padded digits sort as numbers; a negative number gets ',' (below
      // '0') in front and its digits complemented, so larger magnitudes sort first.
      double d = v.num();
      bool neg = d < 0;
      double a = std::fabs(d);
      char buf[400];
      // snprintf returns the full length even when it exceeds the buffer; infinities and NaN take
      // 999 to land in the overflow branch.
      int n = std::isfinite(a) ? std::snprintf(buf, sizeof buf, "%0*.*f", size, decimals, a) : 999;
      std::string s;
      // A negative number also needs a leading zero to give up to the sign: with size 6 and 2
      // decimals, 100 fits as 100.00 but -100 does not.
      if (n < 0 || n > size || (neg && n == size && buf[0] != '0')) {
        s.assign(size_t(size), '9');  // does not fit: the largest key of its sign
        if (decimals > 0 && decimals < size) s[size_t(size - decimals - 1)] = '.';
      } else {
        s.assign(buf, size_t(n));
      }
      // Tested after rounding, so -0.001 with 2 decimals gets the same key as 0.
      bool zero = s.find_first_not_of("0.") == std::string::npos;
      if (neg && !zero) {
        // With size 6 and 2 decimals, -12.5 goes from 012.50 to 987.49 to ",87.49", and -3 becomes
        // ",96.99", which sorts after it.
        for (char& c : s)
          if (c >= '0' && c <= '9') c = char('9' - (c - '0'));
        s[0] = ',';
      }
      return s;
    }
    default: return std::string(size_t(size), ' ');
  }
}

}  // namespace ntx
}  // namespace xbase
