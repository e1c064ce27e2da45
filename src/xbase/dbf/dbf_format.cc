/*
 * Converts dBase III headers and field values between their stored bytes and DbfHeader, FieldDesc
 * and Value. A reader takes the length from headerLengthOf, which needs only the first 32 bytes,
 * and then passes the whole header to decodeHeader, which fills its result only after all checks
 * have passed. encodeHeader writes the same layout, starting from encodeFixed. The field functions
 * work on the raw bytes of a single field. Nothing here opens a file: the file name serves only
 * for error messages, and the only shared data are constant tables.
 */
#include "xbase/dbf/dbf_format.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xbase/little_endian.h"

namespace xbase {
namespace dbf {

namespace {

using le::get16;
using le::get32;
using le::put16;
using le::put32;

// n as `width` decimal digits, zero-padded.
void putDigits(char* out, int n, int width) {
  // Fills from the right, so 7 in two digits becomes "07"; digits beyond the width are lost.
  for (int i = width - 1; i >= 0; --i, n /= 10) out[i] = char('0' + n % 10);
}

}  // namespace

// Ten characters are the limit because the descriptor has 11 bytes for the name and the last stays
// zero.
bool validFieldName(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

std::string encodeFixed(const DbfHeader& h) {
  std::string out(kHeaderFixed, '\0');
  out[0] = char(h.version);
  // One byte holds the years since 1900: 1994 is stored as 94 and 2024 as 124. decodeHeader adds
  // the 1900 again.
  out[1] = char(h.year >= 1900 ? (h.year - 1900) & 0xFF : 0);
  out[2] = char(h.month);
  out[3] = char(h.day);
  put32(&out[4], h.recordCount);
  put16(&out[8], h.headerLength);
  put16(&out[10], h.recordLength);
  return out;
}

std::string encodeHeader(const DbfHeader& h) {
  std::string out = encodeFixed(h);
  for (const FieldDesc& f : h.fields) {
    char d[kFieldSize] = {};
    // Copies at most 10 bytes into a zeroed descriptor, so the name always ends in a zero byte.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = f.type;
    if (f.type == 'C') {
      // A character field has no decimals, so that byte carries the high part of the width: 300 is
      // stored as 44 and 1, since 44 + 256 = 300.
      d[16] = char(f.width & 0xFF);
      d[17] = char((f.width >> 8) & 0xFF);  // only non-zero for widths above 255
    } else {
      d[16] = char(f.width);
      d[17] = char(f.decimals);
    }
    out.append(d, kFieldSize);
  }
  out.push_back(kEndOfFields);
  return out;
}

Result<size_t> headerLengthOf(std::string_view first32, const std::string& file) {
  if (first32.size() < kHeaderFixed)
    return Status::corruption(file, first32.size(), "file too short for a table header");
  uint16_t len = get16(first32.data() + 8);
  // The smallest header is the fixed part plus the byte that ends the field list.
  if (len < kHeaderFixed + 1) return Status::corruption(file, 8, "header length too small");
  return size_t(len);
}

Status decodeHeader(std::string_view b, uint64_t fileSize, const std::string& file,
                    DbfHeader* out) {
  if (b.size() < kHeaderFixed)
    return Status::corruption(file, 0, "file too short for a table header");
  DbfHeader h;
  h.version = uint8_t(b[0]);
  // Other version bytes belong to later table formats whose memos use layouts this
  // reader does not know: refused rather than misread.
  if (h.version != kVersionPlain && h.version != kVersionMemo)
    return Status::corruption(file, 0, "not a dBase III table");
  h.year = 1900 + uint8_t(b[1]);
  h.month = uint8_t(b[2]);
  h.day = uint8_t(b[3]);
  h.recordCount = get32(b.data() + 4);
  h.headerLength = get16(b.data() + 8);
  h.recordLength = get16(b.data() + 10);
  // The caller must pass the whole header; the loop below relies on b reaching up to headerLength.
  if (h.headerLength < kHeaderFixed + 1 || h.headerLength > b.size())
    return Status::corruption(file, 8, "header length out of range");
  if (h.headerLength > fileSize)
    return Status::corruption(file, 8, "header length beyond the end of the file");
  size_t pos = kHeaderFixed;
  // Starts at 1 for the deletion mark in front of each record. Fields of widths 10 and 5 need a
  // record length of 16.
  uint32_t widths = 1;
  bool ended = false;
  while (pos < h.headerLength) {
    // The list may end before headerLength; bytes after the end mark are ignored.
    if (b[pos] == kEndOfFields) {
      ended = true;
      break;
    }
    // Too few bytes for another descriptor: the loop stops with ended still false, and the check
    // after it reports the error.
    if (pos + kFieldSize > h.headerLength) break;
    const char* d = b.data() + pos;
    FieldDesc f;
    // The name need not have a zero byte: the scan stops after 11 bytes, and at most 10 are kept.
    size_t n = 0;
    while (n < 11 && d[n] != '\0') ++n;
    f.name.assign(d, std::min<size_t>(n, 10));
    for (char& c : f.name)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    f.type = d[11];
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    f.width = uint8_t(d[16]);
    f.decimals = uint8_t(d[17]);
    if (f.name.empty()) return Status::corruption(file, pos, "empty field name");
    switch (f.type) {
      case 'C':
        // Puts the two width bytes together again, the reverse of what encodeHeader does for wide
        // character fields.
        f.width |= f.decimals << 8;
        f.decimals = 0;
        break;
      // Type F becomes N here, so later code has only one numeric type to handle.
      case 'F': f.type = 'N'; [[fallthrough]];
      case 'N':
        if (f.width < 1 || f.width > 20 || f.decimals >= f.width)
          return Status::corruption(file, pos + 16, "numeric field width out of range");
        break;
      case 'D':
        if (f.width != 8) return Status::corruption(file, pos + 16, "date field width is not 8");
        break;
      case 'L':
        if (f.width != 1) return Status::corruption(file, pos + 16, "logical field width is not 1");
        break;
      case 'M':
        if (f.width != 10) return Status::corruption(file, pos + 16, "memo field width is not 10");
        break;
      default: return Status::corruption(file, pos + 11, "unsupported field type");
    }
    if (f.width <= 0) return Status::corruption(file, pos + 16, "field width zero");
    widths += uint32_t(f.width);
    h.fields.push_back(std::move(f));
    if (h.fields.size() > size_t(kMaxFields))
      return Status::corruption(file, pos, "too many fields");
    pos += kFieldSize;
  }
  if (!ended) return Status::corruption(file, pos, "field descriptors not terminated");
  if (h.fields.empty()) return Status::corruption(file, kHeaderFixed, "table without fields");
  if (widths != h.recordLength)
    return Status::corruption(file, 10, "record length disagrees with the field widths");
  // Worked out in 64 bits because a 32-bit count times the record length can pass 32 bits. A file
  // longer than needed is accepted, as bytes may follow the last record.
  uint64_t need = uint64_t(h.headerLength) + uint64_t(h.recordCount) * h.recordLength;
  if (need > fileSize)
    return Status::corruption(file, 4, "record count beyond the end of the file");
  *out = std::move(h);
  return Status::ok();
}

// ---------------------------------------------------------------- values

bool formatNumber(double d, int width, int decimals, std::string* out) {
  if (!std::isfinite(d)) return false;
  if (decimals < 0) decimals = 0;
  // Round half away from zero on the decimal digits the user sees: 2.675 to
  // two places is 2.68, although its binary value lies just below.
  if (decimals <= 15) {
    double p = std::pow(10.0, decimals);
    double scaled = d * p;
    // The small factor lifts products that fall just short of a half: 1.005 * 100 comes out
    // slightly below 100.5, and with the factor it rounds to 101, which gives 1.01. From 1e15 up a
    // double has hardly any digits left for a fraction, so the value is left as it is.
    if (std::fabs(scaled) < 1e15) d = std::round(scaled * (1 + 4 * DBL_EPSILON)) / p;
  }
  // Room for the longest double, 309 digits, with its sign and a moderate number of decimals;
  // anything longer is refused below.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
  if (n < 0 || n >= int(sizeof buf)) return false;
  std::string s(buf, size_t(n));
  // "-0" and "-0.00" are stored without the sign.
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  // The point and the sign count too: 1234.5 with one decimal takes 6 characters and fails in a
  // width of 5.
  if (int(s.size()) > width) return false;
  *out = std::string(size_t(width) - s.size(), ' ') + s;
  return true;
}

// Reads a block number with blanks or zero bytes around it. An empty field, a character that is
// not a digit or a number above 32 bits gives 0, which stands for no memo.
uint32_t memoBlockOf(std::string_view raw) {
  uint64_t v = 0;
  bool any = false;
  for (char c : raw) {
    if (c == ' ' || c == '\0') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '9') return 0;
    v = v * 10 + uint64_t(c - '0');
    if (v > 0xFFFFFFFFu) return 0;
    any = true;
  }
  return uint32_t(v);
}

// Writes the number right-aligned. Block 0 leaves the field blank, and memoBlockOf reads that back
// as 0.
void encodeMemoBlock(uint32_t block, char* out) {
  std::memset(out, ' ', kMemoWidth);
  for (int i = kMemoWidth - 1; block != 0 && i >= 0; --i, block /= 10)
    out[i] = char('0' + block % 10);
}

void decodeField(const FieldDesc& f, std::string_view raw, Value& out) {
  decodeField(f.type, f.width, f.decimals, raw, out);
}

void decodeField(char type, int width, int decimals, std::string_view raw, Value& out) {
  switch (type) {
    case 'C': out.setChr(raw); return;
    case 'N': {
      // strtod needs a closing zero byte, which the raw field does not have, so the digits are
      // copied first. A blank field reads as 0.
      char buf[64];
      size_t n = std::min(raw.size(), sizeof buf - 1);
      std::memcpy(buf, raw.data(), n);
      buf[n] = 0;
      double d = std::strtod(buf, nullptr);
      // strtod also accepts texts such as "inf" and "nan", and gives infinity for a number that is
      // too large; these become 0.
      if (!std::isfinite(d)) d = 0;
      out.setNum(d, width, decimals);
      return;
    }
    // Day 0 is the empty date, which encodeField writes as eight blanks.
    case 'D': out.setDate(raw.size() == 8 ? decodeDate(raw.data()) : 0); return;
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      // Every other character, a blank or "?" included, reads as false.
      out.setLogic(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      return;
    }
    // The value of a memo field is its block number, not the memo text.
    case 'M': out.setNum(double(memoBlockOf(raw)), 10, 0); return;
  }
  out.setChr(raw);
}

namespace {

// The days before each month and each month's length, in a common year
// and in a leap year; month 0 stands for a month out of range (no day is
// in it).
constexpr uint16_t kBefore[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                     {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
constexpr uint8_t kLength[2][13] = {{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// 2000 is a leap year and 1900 is not. The test on the low two bits settles three years out of
// four without a division.
constexpr bool leapYear(unsigned y) { return (y & 3) == 0 && (y % 100 != 0 || y % 400 == 0); }
// The day number of 1 January of year y, less one (as dayFromYmd counts).
constexpr unsigned dayBeforeYear(unsigned y) {
  // Year 0 would make py wrap round, so callers must rule it out first.
  const unsigned py = y - 1;
  return 1721426u + 365 * py + py / 4 - py / 100 + py / 400 - 1;
}

// The years a table's dates nearly all fall in, with the day before each
// one's 1 January shifted up one bit and its leap day as the low bit: a
// date of these years costs a load where others work the calendar out.
constexpr unsigned kFirstYear = 1792, kYears = 512;
// Filled at compile time. Day numbers of these years are far below 31 bits, so the shift loses
// nothing.
struct YearTable {
  uint32_t v[kYears];
  constexpr YearTable() : v() {
    for (unsigned i = 0; i < kYears; ++i)
      v[i] = dayBeforeYear(kFirstYear + i) << 1 | unsigned(leapYear(kFirstYear + i));
  }
};
constexpr YearTable kYearTable;

}  // namespace

DayNumber decodeDate(const char* p) {
  unsigned y, m, d;
  if constexpr (std::endian::native == std::endian::little) {
    // The eight bytes as one word: all digits when every byte's high half
    // is 3 and stays 3 with 6 added, and then the four two-digit numbers
    // in one multiplication (the first byte is the lowest).
    uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThree = 0x3030303030303030ull;
    // Adding 6 catches the characters after "9": ":" is 0x3A and becomes 0x40, while "9" becomes
    // 0x3F and keeps its high half.
    if ((((x & kHigh) ^ kThree) | (((x + 0x0606060606060606ull) & kHigh) ^ kThree)) != 0)
      return 0;  // blanks above all
    const uint64_t digits = x - kThree;
    // Each even byte becomes ten times its digit plus the next digit: "1994" gives 10 + 9 = 19 and
    // 90 + 4 = 94, so y = 1994. No sum passes 99, so nothing carries into the next byte.
    const uint64_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFull;
    y = unsigned(pairs & 0xFF) * 100 + unsigned((pairs >> 16) & 0xFF);
    m = unsigned((pairs >> 32) & 0xFF);
    d = unsigned(pairs >> 48);
  } else {
    unsigned v[8];
    unsigned bad = 0;
    for (int i = 0; i < 8; ++i) {
      // Characters below "0" wrap to large unsigned numbers, so the one test for above 9 catches
      // both sides.
      v[i] = unsigned(static_cast<unsigned char>(p[i])) - unsigned('0');
      bad |= v[i] > 9 ? 1u : 0u;
    }
    if (bad) return 0;
    y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    m = v[4] * 10 + v[5];
    d = v[6] * 10 + v[7];
  }
  // The leap year picks a row of the month tables rather than a branch:
  // dates in a table come in no order a branch could learn.
  unsigned before, leap;
  // Years before 1792 wrap round to large numbers, so one comparison checks both ends.
  if (y - kFirstYear < kYears) {
    const uint32_t e = kYearTable.v[y - kFirstYear];
    before = e >> 1;
    leap = e & 1;
  } else {
    if (y == 0) return 0;
    before = dayBeforeYear(y);
    leap = unsigned(leapYear(y));
  }
  // Months above 12 share entry 0 with month 0. Its length is 0, so the day test below refuses
  // them.
  const unsigned mi = m <= 12 ? m : 0u;
  // 31 September is refused: 31 - 1 = 30 is not below the month's length of 30.
  if (d - 1 >= kLength[leap][mi]) return 0;  // day 0 wraps round
  // 15 September 1994 gives 2449353 + 243 + 15 = 2449611.
  return DayNumber(before + kBefore[leap][mi] + d);
}

Value decodeField(const FieldDesc& f, std::string_view raw) {
  Value v;
  decodeField(f, raw, v);
  return v;
}

// Writes the value as the bytes of one field; out must have room for f.width bytes. On a wrong
// type or an overflow it returns an error before anything is written.
Status encodeField(const FieldDesc& f, const Value& v, char* out) {
  const size_t w = size_t(f.width);
  switch (f.type) {
    case 'C': {
      if (!v.isText()) return Status::invalid("data type mismatch");
      const std::string& s = v.str();
      // A longer text is cut to the field without an error, and a shorter one is padded with
      // blanks.
      size_t n = std::min(s.size(), w);
      std::memcpy(out, s.data(), n);
      std::memset(out + n, ' ', w - n);
      return Status::ok();
    }
    case 'N': {
      if (!v.isNum()) return Status::invalid("data type mismatch");
      std::string s;
      if (!formatNumber(v.num(), f.width, f.decimals, &s))
        return Status::invalid("field numeric overflow");
      // formatNumber returns exactly f.width characters when it succeeds, so the whole field is
      // overwritten.
      std::memcpy(out, s.data(), w);
      return Status::ok();
    }
    case 'D': {
      if (!v.isDate()) return Status::invalid("data type mismatch");
      if (v.day() == 0) {
        std::memset(out, ' ', 8);
        return Status::ok();
      }
      int y, m, d;
      ymdFromDay(v.day(), y, m, d);
      // The stored year has four digits, and putDigits would silently drop a fifth.
      if (y < 0 || y > 9999) return Status::invalid("field numeric overflow");
      putDigits(out, y, 4);
      putDigits(out + 4, m, 2);
      putDigits(out + 6, d, 2);
      return Status::ok();
    }
    case 'L':
      if (!v.isLogic()) return Status::invalid("data type mismatch");
      out[0] = v.logic() ? 'T' : 'F';
      return Status::ok();
    case 'M':
      if (!v.isNum()) return Status::invalid("data type mismatch");
      encodeMemoBlock(uint32_t(v.num()), out);
      return Status::ok();
  }
  return Status::invalid("data type mismatch");
}

}  // namespace dbf
}  // namespace xbase
