// The dBase III memo file (.DBT). Blocks of 512 bytes.
//
//   Block 0, the header:
//   Offset  Size  Content
//   0       4     number of the next free block (little-endian)
//   4       12    unused (zero)
//   16      1     version 0x03
//   17      495   unused (zero)
//
// A memo starts at the beginning of a block and runs over as many blocks as
// it needs; it ends with two bytes 0x1A. Readers stop at the first 0x1A.
// A changed memo goes to fresh blocks at the end of the file.
//
// Only the functions of this header touch the raw bytes of a memo file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/status.h"

namespace xbase {
namespace dbt {

constexpr size_t kBlockSize = 512;
constexpr char kTerminator = 0x1A;
// The longest memo text read back; longer runs without a terminator are damage.
constexpr size_t kMaxMemo = size_t(16) << 20;

std::string encodeHeader(uint32_t nextFree);  // kBlockSize bytes
// The next free block; checked to be at least 1.
Status decodeHeader(std::string_view block0, const std::string& file, uint32_t* nextFree);
// The bytes of a memo text: the text (cut before any 0x1A, which the format
// cannot hold), two 0x1A, zero-padded to whole blocks.
std::string encodeMemo(std::string_view text);
// Blocks a memo of this text takes.
uint32_t blocksFor(std::string_view text);
// The text in `data` up to the first 0x1A; *ended tells whether one was found.
std::string_view decodeMemo(std::string_view data, bool* ended);

}  // namespace dbt
}  // namespace xbase
