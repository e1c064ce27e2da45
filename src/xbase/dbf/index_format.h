// The index file (.NTX; the same layout under .NDF). Pages of 1024 bytes;
// offsets are byte offsets in the file; numbers little-endian.
//
// Page 0, the header:
//   Offset  Size  Content
//   0       2     signature 6
//   2       2     update counter
//   4       4     offset of the root page
//   8       4     offset of the first free page, 0 when none
//   12      2     item size: key size + 8
//   14      2     key size
//   16      2     key decimals
//   18      2     most items per page
//   20      2     half of that
//   22      256   key expression text, zero-padded (255 usable)
//   278     1     unique flag
//   1020    4     "~TLc" while this program has changes of the index under
//                 way (its pages on disk may not match the table); zero
//                 otherwise. Other programs leave these bytes zero.
//
// Every other page:
//   0                 2          item count
//   2                 2*(max+1)  offsets of the item slots within the page
//   then the slots, (max+1) of them, each:
//     0  4  offset of the left child page (0 in a leaf)
//     4  4  record number
//     8  k  key bytes
// The slot after the last item carries only the right-most child offset.
//
// Keys are fixed-width bytes compared as unsigned bytes: character values
// padded with blanks, dates as YYYYMMDD text, logicals as T/F, numbers as
// text that sorts in numeric order (see encodeKey).
//
// Only the functions of this header touch the raw bytes of an index file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"
#include "xbase/value.h"

#include "xbase/little_endian.h"

namespace xbase {
namespace ntx {

constexpr size_t kPageSize = 1024;
constexpr uint16_t kSignature = 6;
constexpr size_t kKeyTextOffset = 22;
constexpr size_t kKeyTextSize = 256;  // 255 usable, zero-terminated
constexpr size_t kUniqueOffset = 278;
constexpr int kMaxKeySize = 250;
constexpr size_t kChangeMarkOffset = 1020;
constexpr char kChangeMark[4] = {'~', 'T', 'L', 'c'};

struct IndexHeader {
  uint16_t signature = kSignature;
  uint16_t updates = 0;
  uint32_t root = 0;
  uint32_t freePage = 0;
  uint16_t itemSize = 0;
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  uint16_t maxItems = 0;
  uint16_t halfItems = 0;
  std::string keyText;
  bool unique = false;
  bool changing = false;  // the change mark was set
};

// The header for a key of `keySize` bytes (item size, max/half items filled in).
IndexHeader makeHeader(const std::string& keyText, int keySize, int keyDecimals, bool unique);
std::string encodeHeader(const IndexHeader& h);  // kPageSize bytes
// Decodes and checks page 0 against itself and the file size.
Status decodeHeader(std::string_view page, uint64_t fileSize, const std::string& file,
                    IndexHeader* out);

// One decoded item of a page.
struct Item {
  uint32_t child = 0;
  uint32_t recno = 0;
  std::string key;
};

// A page as a list of items plus the right-most child.
struct PageData {
  std::vector<Item> items;
  uint32_t right = 0;
};

// Raw page access. The checks of checkPage() hold before the accessors are used.
Status checkPage(std::string_view page, const IndexHeader& h, uint64_t fileSize,
                 const std::string& file, uint64_t pageOffset);
inline int itemCount(const char* page) { return le::get16(page); }
// Slot i (0..count; count is the right-most child slot).
inline const char* slot(const char* page, int i) { return page + le::get16(page + 2 + 2 * i); }
inline uint32_t slotChild(const char* slot) { return le::get32(slot); }
inline uint32_t slotRecno(const char* slot) { return le::get32(slot + 4); }
inline const char* slotKey(const char* slot) { return slot + 8; }

PageData decodePage(const char* page, const IndexHeader& h);
// Writes a page of at most maxItems items. Slot offsets are laid out in order.
void encodePage(const PageData& d, const IndexHeader& h, char* page);

// Key bytes for a value of the key's type. Character values are cut or
// blank-padded to size; numbers are written in `size` characters with
// `decimals` decimals so that the byte order is the numeric order.
std::string encodeKey(const Value& v, int size, int decimals);
// The key size a value of this kind needs (C its length, N its width or 10,
// D 8, L 1); 0 for a type that cannot be a key.
int keySizeFor(const Value& v);
int keyDecimalsFor(const Value& v);

}  // namespace ntx
}  // namespace xbase
