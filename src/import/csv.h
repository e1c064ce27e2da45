// Reading CSV (RFC 4180) in chunks of any size: fields separated by commas,
// records by CR LF or LF, fields in double quotes may hold commas, line
// ends and doubled quotes. A quote left open, text after a closing quote
// and a record longer than kMaxRecord are errors with the line they start on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class CsvReader {
 public:
  static constexpr size_t kMaxRecord = 1 << 20;
  // Called with every record and the line it starts on; return false to stop.
  using OnRecord = std::function<bool(const std::vector<std::string>& fields, uint64_t line)>;

  explicit CsvReader(OnRecord onRecord) : onRecord_(std::move(onRecord)) {}

  // Feeds bytes; false once an error was found or the callback stopped.
  bool feed(std::string_view bytes);
  // The end of the input; false on an error (a quote left open).
  bool finish();

  // "" while fine; else what is wrong ("line 7: a quote is left open").
  const std::string& error() const { return error_; }

 private:
  bool fail(uint64_t line, const std::string& what);
  bool endRecord();
  bool take(char c);
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterCr };
  OnRecord onRecord_;
  State state_ = State::FieldStart;
  std::vector<std::string> fields_;
  std::string field_;
  size_t recordBytes_ = 0;
  uint64_t line_ = 1, recordLine_ = 1;
  int bomPos_ = 0;
  bool bomDone_ = false, stopped_ = false, anyField_ = false;
  std::string error_;
};

}  // namespace tl
