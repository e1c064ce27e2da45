// Value: the run time's dynamically typed value (NIL, character, numeric,
// date, logical, memo, array).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class Value;
using Array = std::vector<Value>;
using ArrayPtr = std::shared_ptr<Array>;

// Type letters as TYPE()/VALTYPE() report them.
enum class Type : char {
  Nil = 'U',
  Char = 'C',
  Num = 'N',
  Date = 'D',
  Logic = 'L',
  Memo = 'M',
  Array = 'A',
};

// A date is a Julian day number; 0 is the empty date.
using DayNumber = int32_t;

class Value {
 public:
  Value() = default;  // NIL
  static Value chr(std::string s) {
    Value v;
    v.type_ = Type::Char;
    v.str_ = std::move(s);
    return v;
  }
  static Value memo(std::string s) {
    Value v;
    v.type_ = Type::Memo;
    v.str_ = std::move(s);
    return v;
  }
  // A number with an unknown display width (-1): STR() and display pick the default.
  static Value num(double d, int width = -1, int decimals = -1) {
    Value v;
    v.type_ = Type::Num;
    v.num_ = d;
    v.width_ = static_cast<int16_t>(width);
    v.dec_ = static_cast<int16_t>(decimals);
    return v;
  }
  static Value date(DayNumber d) {
    Value v;
    v.type_ = Type::Date;
    v.day_ = d;
    return v;
  }
  static Value logic(bool b) {
    Value v;
    v.type_ = Type::Logic;
    v.bool_ = b;
    return v;
  }
  static Value array(ArrayPtr a) {
    Value v;
    v.type_ = Type::Array;
    v.arr_ = std::move(a);
    return v;
  }
  // A new array of n NIL elements (n clamped to 1..4096 by the callers that create arrays).
  static Value newArray(size_t n) { return array(std::make_shared<Array>(n)); }

  Type type() const { return type_; }
  char typeLetter() const { return static_cast<char>(type_); }
  bool isNil() const { return type_ == Type::Nil; }
  bool isChar() const { return type_ == Type::Char; }
  bool isMemo() const { return type_ == Type::Memo; }
  // Character or memo: both hold text.
  bool isText() const { return type_ == Type::Char || type_ == Type::Memo; }
  bool isNum() const { return type_ == Type::Num; }
  bool isDate() const { return type_ == Type::Date; }
  bool isLogic() const { return type_ == Type::Logic; }
  bool isArray() const { return type_ == Type::Array; }

  // Accessors; calling the wrong one for the type is a programming error and
  // returns a neutral value.
  const std::string& str() const { return str_; }
  std::string& mutableStr() { return str_; }
  double num() const { return type_ == Type::Num ? num_ : 0.0; }
  int width() const { return width_; }
  int decimals() const { return dec_; }
  DayNumber day() const { return type_ == Type::Date ? day_ : 0; }
  bool logic() const { return type_ == Type::Logic && bool_; }
  const ArrayPtr& arr() const { return arr_; }

  // In-place setters: they keep the text buffer's capacity, so a value slot
  // that is overwritten once per record does not allocate again.
  void setChr(std::string_view s) {
    type_ = Type::Char;
    if (arr_) arr_.reset();
    if (s.size() <= str_.size()) {
      // Over the bytes it has: moved first, then cut (s may view this
      // value's own text).
      moveBytes(str_.data(), s.data(), s.size());
      if (s.size() != str_.size()) str_.resize(s.size());
    } else {
      str_.assign(s.data(), s.size());
    }
  }
  // setChr for a field's bytes read record after record: the value most
  // often holds the same field's text of the record before, as long.
  void setField(const char* p, size_t n) {
    if (type_ == Type::Char && str_.size() == n) moveBytes(str_.data(), p, n);
    else setChr(std::string_view(p, n));
  }
  void setMemo(std::string_view s) {
    type_ = Type::Memo;
    str_.assign(s.data(), s.size());
    arr_.reset();
  }
  void setNum(double d, int width = -1, int decimals = -1) {
    type_ = Type::Num;
    num_ = d;
    width_ = static_cast<int16_t>(width);
    dec_ = static_cast<int16_t>(decimals);
    if (arr_) arr_.reset();
  }
  void setDate(DayNumber d) {
    type_ = Type::Date;
    day_ = d;
    if (arr_) arr_.reset();
  }
  void setLogic(bool b) {
    type_ = Type::Logic;
    bool_ = b;
    if (arr_) arr_.reset();
  }
  void setNil() {
    type_ = Type::Nil;
    arr_.reset();
  }
  // Makes this value character type and returns its text for filling.
  std::string& makeChr() {
    type_ = Type::Char;
    arr_.reset();
    return str_;
  }

 private:
  // memmove for the short texts of fields, without a call for most: every
  // byte is read before any is written, so the two may overlap.
  static void moveBytes(char* d, const char* s, size_t n) {
    if (n >= 8 && n <= 16) {
      uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(d, &a, 8);
      std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n > 0 && n < 4) {
      const char a = s[0], b = s[n / 2], c = s[n - 1];
      d[0] = a, d[n / 2] = b, d[n - 1] = c;
    } else if (n > 16 && n <= 64) {
      // Up to four pieces of 16, the last two ending at the end.
      char a[16], b[16], c[16], e[16];
      std::memcpy(a, s, 16);
      std::memcpy(b, s + (n > 32 ? 16 : n - 16), 16);
      std::memcpy(c, s + (n > 32 ? n - 32 : 0), 16);
      std::memcpy(e, s + n - 16, 16);
      std::memcpy(d, a, 16);
      std::memcpy(d + (n > 32 ? 16 : n - 16), b, 16);
      std::memcpy(d + (n > 32 ? n - 32 : 0), c, 16);
      std::memcpy(d + n - 16, e, 16);
    } else if (n > 64) {
      std::memmove(d, s, n);
    }
  }
  Type type_ = Type::Nil;
  bool bool_ = false;
  int16_t width_ = -1;
  int16_t dec_ = -1;
  DayNumber day_ = 0;
  double num_ = 0.0;
  std::string str_;
  ArrayPtr arr_;
};

// Calendar conversions for day numbers (proleptic Gregorian, Julian day numbers).
DayNumber dayFromYmd(int y, int m, int d);               // 0 when the date is invalid
void ymdFromDay(DayNumber day, int& y, int& m, int& d);  // 0/0/0 for the empty date
bool validYmd(int y, int m, int d);

}  // namespace xbase
