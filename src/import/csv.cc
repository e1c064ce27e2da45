/*
 * Splits CSV text into records with a state machine that sees one byte at a time, so a quoted
 * field, a CR LF pair or the byte order mark may be cut anywhere between two chunks. feed passes
 * bytes to take, which gathers field_ and fields_ and hands a finished record to the callback
 * through endRecord. finish must follow the last chunk, because a last record without a line end
 * is delivered only there. An error or a refusing callback sets stopped_, and nothing is read
 * after that.
 */
#include "import/csv.h"

namespace tl {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";
}

bool CsvReader::fail(uint64_t line, const std::string& what) {
  error_ = "line " + std::to_string(line) + ": " + what;
  stopped_ = true;
  return false;
}

bool CsvReader::endRecord() {
  fields_.push_back(std::move(field_));
  field_.clear();
  // A line with nothing on it is no record.
  const bool empty = fields_.size() == 1 && fields_[0].empty() && !anyField_;
  // anyField_ tells a line holding just "" (one empty field, delivered) from a blank line
  // (skipped).
  if (!empty && !onRecord_(fields_, recordLine_)) stopped_ = true;
  fields_.clear();
  recordBytes_ = 0;
  anyField_ = false;
  state_ = State::FieldStart;
  recordLine_ = line_;
  return !stopped_;
}

bool CsvReader::take(char c) {
  if (++recordBytes_ > kMaxRecord)
    return fail(recordLine_, "a record longer than 1 MB (is a quote left open?)");
  switch (state_) {
    case State::AfterCr:
      state_ = State::FieldStart;
      if (c == '\n') return true;
      [[fallthrough]];
    case State::FieldStart:
      if (c == '"') {
        state_ = State::Quoted;
        anyField_ = true;
        return true;
      }
      state_ = State::Unquoted;
      [[fallthrough]];
    case State::Unquoted:
      if (c == ',') {
        fields_.push_back(std::move(field_));
        field_.clear();
        anyField_ = true;
        state_ = State::FieldStart;
      } else if (c == '\r' || c == '\n') {
        // Counted before endRecord, which takes line_ as the start of the next record.
        ++line_;
        if (!endRecord()) return false;
        // Must come after endRecord, which resets the state to FieldStart.
        if (c == '\r') state_ = State::AfterCr;
      } else {
        field_.push_back(c);
      }
      return true;
    case State::Quoted:
      if (c == '"') {
        state_ = State::QuoteInQuoted;
      } else {
        if (c == '\n') ++line_;
        field_.push_back(c);
      }
      return true;
    case State::QuoteInQuoted:
      if (c == '"') {
        field_.push_back('"');
        state_ = State::Quoted;
      } else if (c == ',') {
        fields_.push_back(std::move(field_));
        field_.clear();
        state_ = State::FieldStart;
      } else if (c == '\r' || c == '\n') {
        ++line_;
        if (!endRecord()) return false;
        if (c == '\r') state_ = State::AfterCr;
      } else {
        return fail(line_, "text after the closing quote of a field");
      }
      return true;
  }
  return true;
}

bool CsvReader::feed(std::string_view bytes) {
  if (stopped_) return false;
  for (char c : bytes) {
    if (!bomDone_) {
      // A UTF-8 byte order mark before the first field is skipped.
      if (c == kBom[bomPos_]) {
        if (++bomPos_ == 3) bomDone_ = true;
        continue;
      }
      bomDone_ = true;
      // Bytes that only began like the mark are data: for EF BB 41, EF and BB are replayed before
      // 41.
      for (int k = 0; k < bomPos_; ++k)
        if (!take(kBom[k])) return false;
    }
    if (!take(c)) return false;
  }
  return true;
}

bool CsvReader::finish() {
  // A stop by the callback leaves error_ empty and so counts as success.
  if (stopped_) return error_.empty();
  if (!bomDone_) {
    bomDone_ = true;
    for (int k = 0; k < bomPos_; ++k)
      if (!take(kBom[k])) return false;
  }
  if (state_ == State::Quoted)
    return fail(recordLine_, "a quote is left open at the end of the file");
  if (state_ == State::AfterCr ||
      (state_ == State::FieldStart && fields_.empty() && field_.empty() && !anyField_))
    return true;
  endRecord();
  return error_.empty();
}

}  // namespace tl
