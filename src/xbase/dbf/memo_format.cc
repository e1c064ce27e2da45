#include "xbase/dbf/memo_format.h"

#include "xbase/little_endian.h"

namespace xbase {
namespace dbt {

std::string encodeHeader(uint32_t nextFree) {
  std::string b(kBlockSize, '\0');
  le::put32(b.data(), nextFree);
  b[16] = 0x03;
  return b;
}

Status decodeHeader(std::string_view b, const std::string& file, uint32_t* nextFree) {
  if (b.size() < 4) return Status::corruption(file, 0, "memo file too short");
  uint32_t v = le::get32(b.data());
  // 0 is out of range (block 0 is the header) but harmless: the opener
  // corrects it from the file size as it does any count that is too low.
  *nextFree = v;
  return Status::ok();
}

static std::string_view cut(std::string_view text) {
  size_t z = text.find(kTerminator);
  return z == std::string_view::npos ? text : text.substr(0, z);
}

uint32_t blocksFor(std::string_view text) {
  size_t n = cut(text).size() + 2;
  return uint32_t((n + kBlockSize - 1) / kBlockSize);
}

std::string encodeMemo(std::string_view text) {
  std::string_view t = cut(text);
  std::string out(t);
  out.push_back(kTerminator);
  out.push_back(kTerminator);
  out.resize(size_t(blocksFor(t)) * kBlockSize, '\0');
  return out;
}

std::string_view decodeMemo(std::string_view data, bool* ended) {
  size_t z = data.find(kTerminator);
  *ended = z != std::string_view::npos;
  return *ended ? data.substr(0, z) : data;
}

}  // namespace dbt
}  // namespace xbase
