#include "import/batchload.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "import/listing.h"
#include "xbase/env.h"
#include "xbase/files.h"

namespace tl {

namespace {

constexpr size_t kReadChunk = 1 << 20;

}  // namespace

std::optional<Layout> parseLayout(std::string_view text) {
  if (text == "auto") return Layout::Auto;
  if (text == "fixed") return Layout::Fixed;
  if (text == "files-bbs") return Layout::FilesBbs;
  if (text == "descript-ion") return Layout::DescriptIon;
  return std::nullopt;
}

const char* layoutName(Layout l) {
  switch (l) {
    case Layout::Auto: return "auto";
    case Layout::Fixed: return "fixed";
    case Layout::FilesBbs: return "files-bbs";
    case Layout::DescriptIon: return "descript-ion";
  }
  return "fixed";
}

bool looksLikeText(std::string_view head) {
  for (char ch : head) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if ((c >= 1 && c <= 6) || c == 8) return false;
  }
  return true;
}

ListingResult loadListing(xbase::Env& env, const std::string& path, ListWriter& out,
                          std::string_view extList, Layout layout, const Progress& progress) {
  ListingResult result;
  result.layout = layout == Layout::Auto ? Layout::Fixed : layout;
  if (const auto st = env.stat(env.resolve(path));
      st.isOk() && (st.value().isDir || st.value().isSpecial)) {
    result.status = xbase::Status::accessDenied(path);
    return result;
  }
  auto opened = env.open(path, xbase::OpenMode::Read);
  if (!opened.isOk()) {
    result.status = opened.status();
    return result;
  }
  std::unique_ptr<xbase::File> file = opened.take();
  auto size = file->size();
  const uint64_t total = size.isOk() ? size.value() : 0;

  CutFields f;
  auto onLine = [&](std::string_view l) {
    ++result.lines;
    if (!acceptLine(l, extList)) return;
    cutLine(l, f, out.commentsWidth());
    out.write(f);
    ++result.records;
  };
  LineSplitter splitter;
  std::vector<char> buf(kReadChunk);
  uint64_t off = 0;
  while (off < total) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), total - off));
    xbase::Status st = file->read(off, buf.data(), want, &got);
    if (!st.isOk()) {
      result.status = st;
      return result;
    }
    if (got == 0) break;
    off += got;
    if (!splitter.feed(buf.data(), got, onLine)) break;
    if (progress) progress(off, total);
  }
  splitter.finish(onLine);
  return result;
}

}  // namespace tl
