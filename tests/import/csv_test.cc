/*
 * Checks that CsvReader gives the same records and the same error wherever the input is split. The
 * helper feeds the text piece by piece, gathers the records from the callback and returns them
 * with the error text. Records completed before an error still count as delivered.
 */
#include "import/csv.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads `text` in chunks of `chunk` bytes; the rows, or the error.
std::pair<Rows, std::string> readCsv(const std::string& text, size_t chunk) {
  Rows rows;
  CsvReader r([&](const std::vector<std::string>& f, uint64_t) {
    rows.push_back(f);
    return true;
  });
  bool ok = true;
  for (size_t i = 0; ok && i < text.size(); i += chunk)
    ok = r.feed(std::string_view(text).substr(i, chunk));
  // Only finish can deliver a last record without a line end, or report a quote still open; after
  // a refused chunk the error is already set.
  if (ok) r.finish();
  return {rows, r.error()};
}

TEST(CsvReader, RecordsInAnyChunking) {
  struct Case {
    std::string text;
    Rows rows;
    std::string error;
  } cases[] = {
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, ""},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, ""},
      {"\xEF\xBB\xBF"
       "a\r\n",
       {{"a"}},
       ""},
      {"\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n",
       {{"x, y", "say \"hi\"", "two\r\nlines"}},
       ""},
      {"a,,\r\n\r\n,\r\n", {{"a", "", ""}, {"", ""}}, ""},
      {"\"\"\r\n", {{""}}, ""},
      {"a,b\r\n\"open,2\r\n3,4\r\n",
       {{"a", "b"}},
       "line 2: a quote is left open at the end of the file"},
      {"a\r\n\"x\"y\r\n", {{"a"}}, "line 2: text after the closing quote of a field"},
  };
  // Chunks of one byte split the byte order mark, each CR LF and each doubled quote; 1000 takes
  // every text whole.
  for (const Case& c : cases)
    for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(1000)}) {
      const auto [rows, error] = readCsv(c.text, chunk);
      EXPECT_EQ(rows, c.rows) << c.text << " chunk " << chunk;
      EXPECT_EQ(error, c.error) << c.text << " chunk " << chunk;
    }
}

TEST(CsvReader, ARecordWithoutEndIsRefusedAtTheLimit) {
  const std::string text = "\"" + std::string(CsvReader::kMaxRecord + 10, 'x');
  const auto [rows, error] = readCsv(text, 1 << 16);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(error, "line 1: a record longer than 1 MB (is a quote left open?)");
}

}  // namespace
}  // namespace tl
