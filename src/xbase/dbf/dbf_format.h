// The dBase III table file (.DBF). Numbers little-endian.
//
//   Offset  Size    Content
//   0       1       0x03 without memo file, 0x83 with a .DBT memo file
//   1       3       date of last update: year - 1900, month, day
//   4       4       number of records (deleted ones included)
//   8       2       header length: 32 + 32 * fields + 1
//   10      2       record length: 1 (deletion flag) + sum of field widths
//   12      20      zero
//   32      32 * n  field descriptors
//   32+32n  1       0x0D, end of the descriptors
//
// Field descriptor (32 bytes):
//   0       11      name, up to 10 characters, zero-padded
//   11      1       type letter C, N, D, L, M
//   12      4       zero
//   16      1       width
//   17      1       decimals (C wider than 255: high byte of the width)
//   18      14      zero
//
// Records follow the header: the flag byte (0x20 live, 0x2A marked) and the
// fields, no separators. One 0x1A follows the last record.
//
// Only the functions of this header touch the raw bytes of a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"
#include "xbase/value.h"

namespace xbase {

struct FieldDesc {
  std::string name;  // upper case, up to 10 characters
  char type = 'C';   // C N D L M
  int width = 0;
  int decimals = 0;
};

namespace dbf {

constexpr size_t kHeaderFixed = 32;
constexpr size_t kFieldSize = 32;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0x83;
constexpr char kEndOfFields = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kLive = ' ';
constexpr char kMarked = '*';
constexpr int kMaxFields = 1024;
constexpr int kMaxCharWidth = 65535;
constexpr int kMaxNumWidth = 19;
constexpr int kMemoWidth = 10;

}  // namespace dbf

struct DbfHeader {
  uint8_t version = dbf::kVersionPlain;
  int year = 0, month = 0, day = 0;  // last update, full year
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  std::vector<FieldDesc> fields;
};

namespace dbf {

// The header bytes for a field list (layout of the table above).
std::string encodeHeader(const DbfHeader& h);
// The fixed 32 bytes only (version, date, count, lengths).
std::string encodeFixed(const DbfHeader& h);
// Decodes and checks the header against itself and the file size:
// header length agrees with the field count, record length with the widths,
// and header + count * record length fits in the file (the end-of-file byte
// may be missing). `bytes` holds at least the whole header.
Status decodeHeader(std::string_view bytes, uint64_t fileSize, const std::string& file,
                    DbfHeader* out);
// How many header bytes to read before decodeHeader (from the first 32).
Result<size_t> headerLengthOf(std::string_view first32, const std::string& file);

// Field values.
// Decodes a field's stored bytes. Memo fields give their block number as N.
Value decodeField(const FieldDesc& f, std::string_view raw);
// The same into `out`, reusing its text buffer (a scan reads every record
// into the same values).
void decodeField(const FieldDesc& f, std::string_view raw, Value& out);
// The same for a field known by its type letter, width and decimals.
void decodeField(char type, int width, int decimals, std::string_view raw, Value& out);
// The day of a date field's eight bytes (YYYYMMDD); 0, the empty date, for
// blanks and for anything that is not a valid date.
DayNumber decodeDate(const char* p);
// A field other than a memo decoded from its bytes at `at` in a record into
// `out`, as decodeField does: text and dates, the types of nearly every
// field read, without a call. Every reader of fields in record bytes (the
// evaluator, the tables' field reads, whole-record scans) decodes this way.
inline void decodeAt(char type, int width, int decimals, const char* at, Value& out) {
  if (type == 'C') out.setField(at, size_t(width));
  else if (type == 'D' && width == 8) out.setDate(decodeDate(at));
  else decodeField(type, width, decimals, std::string_view(at, size_t(width)), out);
}
// Encodes a value into the field's bytes (width wide). Text is cut to the
// width; numbers formatted to width/decimals. Status Invalid with
// "field numeric overflow" or "data type mismatch".
Status encodeField(const FieldDesc& f, const Value& v, char* out);
// The memo block number stored in an M field (0 when blank or not a number).
uint32_t memoBlockOf(std::string_view raw);
void encodeMemoBlock(uint32_t block, char* out);  // 10 bytes; 0 gives blanks
// Number text as a field of width/decimals stores it; false when it does not fit.
bool formatNumber(double d, int width, int decimals, std::string* out);

// A field name is 1-10 letters, digits or '_' starting with a letter.
bool validFieldName(const std::string& name);

}  // namespace dbf
}  // namespace xbase
