// Any bytes as a file in the file viewer's line reader: reading forward
// from the start and stepping back from the end must find the same line
// starts (unless a line is too long to be text), every step must move, and
// every line must convert to screen characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/viewer.h"
#include "xbase/env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xbase::MemEnv env;
  env.putFile("/F.TXT", std::string(reinterpret_cast<const char*>(data), size));
  auto file = env.open("/F.TXT", xbase::OpenMode::Read);
  if (!file.isOk()) std::abort();
  tl::TextLines text(file.take());
  const uint64_t end = text.end();
  if (end > size) std::abort();
  std::vector<uint64_t> forward, back;
  bool tooLong = false;
  for (uint64_t pos = 0; pos < end;) {
    auto line = text.lineAt(pos);
    if (line.tooLong) {
      tooLong = true;
      break;
    }
    if (line.next <= pos || line.next > end || line.bytes.size() > tl::TextLines::kReach)
      std::abort();
    (void)tl::viewerText(line.bytes);
    forward.push_back(pos);
    pos = line.next;
  }
  for (uint64_t pos = end; pos > 0;) {
    auto before = text.lineBefore(pos);
    if (!before) {
      tooLong = true;
      break;
    }
    if (*before >= pos) std::abort();
    back.insert(back.begin(), *before);
    pos = *before;
  }
  if (!tooLong && forward != back) std::abort();
  return 0;
}
