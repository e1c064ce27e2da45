#include "xbase/memfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/little_endian.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace xbase {

namespace {

// Record header layout.
constexpr size_t kHeaderSize = 32;
constexpr size_t kNameOffset = 0;
constexpr size_t kNameSize = 11;    // ten characters and a zero byte
constexpr size_t kTypeOffset = 11;  // type letter | 0x80
constexpr size_t kLenLowOffset = 16;
constexpr size_t kLenHighOffset = 17;
constexpr unsigned char kEndOfFile = 26;

void putDouble(std::string& out, double d) {
  char b[8];
  le::putDouble(b, d);
  out.append(b, sizeof b);
}

double getDouble(const unsigned char* p) { return le::getDouble(reinterpret_cast<const char*>(p)); }

// The width a number without one is saved with: ten places for the whole
// part or as many as it has, a point and the decimals.
int defaultWidth(double v, int decimals) {
  int whole = 10;
  if (std::isfinite(v) && std::fabs(v) >= 1e9) {
    char buf[400];
    int len = std::snprintf(buf, sizeof buf, "%.0f", std::trunc(std::fabs(v)));
    if (len > 0) whole = std::max(whole, len + (v < 0 ? 1 : 0));
  }
  return std::min(255, decimals > 0 ? whole + 1 + decimals : whole);
}

[[noreturn]] void corrupted(size_t offset) {
  throw Error(ErrorClass::Misc, "corrupted memory file", "RESTORE",
              {Value::num(static_cast<double>(offset), -1, 0)});
}

}  // namespace

std::string encodeMemFile(const std::vector<MemRecord>& records, int fractionDecimals) {
  std::string out;
  for (const MemRecord& r : records) {
    char type;
    switch (r.value.type()) {
      case Type::Char:
      case Type::Memo: type = 'C'; break;
      case Type::Num: type = 'N'; break;
      case Type::Date: type = 'D'; break;
      case Type::Logic: type = 'L'; break;
      default: continue;  // arrays and NIL are not saved
    }
    // A text longer than the two length bytes can count is not saved whole;
    // it is cut so the file stays readable.
    std::string text;
    if (type == 'C') text = r.value.str().substr(0, 0xFFFE);
    std::string h(kHeaderSize, '\0');
    std::string name = MemVars::normalize(r.name);
    std::memcpy(&h[kNameOffset], name.data(), std::min(name.size(), kNameSize - 1));
    h[kTypeOffset] = static_cast<char>(static_cast<unsigned char>(type) | 0x80);
    switch (type) {
      case 'C': {
        size_t len = text.size() + 1;
        le::put16(&h[kLenLowOffset], static_cast<uint16_t>(len));
        break;
      }
      case 'N': {
        int w = r.value.width(), d = r.value.decimals();
        if (d < 0) {
          double v = r.value.num();
          d = std::isfinite(v) && v != std::floor(v) ? std::clamp(fractionDecimals, 0, 15) : 0;
        }
        if (w < 0 || w > 255) w = defaultWidth(r.value.num(), d);
        h[kLenLowOffset] = static_cast<char>(w);
        h[kLenHighOffset] = static_cast<char>(std::min(d, 255));
        break;
      }
      default: h[kLenLowOffset] = 1; h[kLenHighOffset] = 0;
    }
    out += h;
    switch (type) {
      case 'C':
        out += text;
        out.push_back('\0');
        break;
      case 'N': putDouble(out, r.value.num()); break;
      case 'D': putDouble(out, static_cast<double>(r.value.day())); break;
      case 'L': out.push_back(r.value.logic() ? 1 : 0); break;
    }
  }
  out.push_back(static_cast<char>(kEndOfFile));
  return out;
}

std::vector<MemRecord> decodeMemFile(std::string_view bytes) {
  std::vector<MemRecord> out;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t pos = 0;
  while (bytes.size() - pos >= kHeaderSize) {
    const unsigned char* h = b + pos;
    // The end mark: whatever follows it (padding of a copy tool, say) is not
    // a record.
    if (h[0] == kEndOfFile) break;
    size_t nameLen = 0;
    while (nameLen < kNameSize && h[kNameOffset + nameLen] != 0) ++nameLen;
    if (nameLen == 0 || nameLen == kNameSize) corrupted(pos);
    std::string name(reinterpret_cast<const char*>(h + kNameOffset), nameLen);
    char type = static_cast<char>(h[kTypeOffset] & 0x7F);
    size_t vpos = pos + kHeaderSize;
    size_t avail = bytes.size() - vpos;
    MemRecord r;
    r.name = MemVars::normalize(name);
    switch (type) {
      case 'C': {
        size_t len = le::get16(reinterpret_cast<const char*>(h + kLenLowOffset));
        if (len == 0 || len > avail) corrupted(pos);
        // The text ends at its zero byte.
        std::string_view v(reinterpret_cast<const char*>(b + vpos), len);
        size_t z = v.find('\0');
        r.value = Value::chr(std::string(v.substr(0, z)));
        pos = vpos + len;
        break;
      }
      case 'N': {
        if (avail < 8) corrupted(pos);
        double d = getDouble(b + vpos);
        int w = h[kLenLowOffset], dec = h[kLenHighOffset];
        r.value = Value::num(d, w > 0 ? w : -1, std::min(dec, 15));
        pos = vpos + 8;
        break;
      }
      case 'D': {
        if (avail < 8) corrupted(pos);
        double d = getDouble(b + vpos);
        // A day number outside the calendar reads as the empty date.
        DayNumber day = (d >= 1 && d <= 5373484) ? static_cast<DayNumber>(d) : 0;
        r.value = Value::date(day);
        pos = vpos + 8;
        break;
      }
      case 'L': {
        if (avail < 1) corrupted(pos);
        r.value = Value::logic(b[vpos] != 0);
        pos = vpos + 1;
        break;
      }
      default: corrupted(pos);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<MemRecord> collectMemVars(MemVars& vars, std::string_view pattern, bool except) {
  std::vector<MemRecord> out;
  vars.forEachVisible([&](const std::string& name, Value& v, bool) {
    if (likeMatch(pattern, name) == except) return;
    if (v.isChar() || v.isMemo() || v.isNum() || v.isDate() || v.isLogic())
      out.push_back({name, v});
  });
  return out;
}

namespace {

[[noreturn]] void openError(const char* op, const std::string& path, int code) {
  throw Error(ErrorClass::Open, "open error", op, {Value::chr(path)}, code);
}

// Writes the whole image under a scratch name and renames it into place, so
// a failure never leaves half a file under the real name.
void writeWhole(Runtime& rt, const std::string& path, const std::string& bytes) {
  if (rt.env) {
    Env& env = *rt.env;
    std::string target = env.resolve(path);
    std::string tmp;
    auto f = env.createScratch(target, &tmp);
    if (!f.isOk()) throw errorFromStatus(f.status(), "SAVE", path);
    std::unique_ptr<File> file = f.take();
    Status st = file->write(0, bytes.data(), bytes.size());
    if (!st.isOk()) {
      file.reset();
      env.remove(tmp);
      throw errorFromStatus(st.renamed(tmp, target), "SAVE", path);
    }
    st = env.commitScratch(std::move(file), tmp, target);
    if (!st.isOk()) throw errorFromStatus(st, "SAVE", path);
    return;
  }
  std::string tmp = path + ".tmp~";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f || !f.flush()) {
      std::remove(tmp.c_str());
      openError("SAVE", path, 5);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    openError("SAVE", path, 5);
  }
}

std::string readWhole(Runtime& rt, const std::string& path) {
  if (rt.env) {
    Env& env = *rt.env;
    auto f = env.open(env.resolve(path), OpenMode::Read);
    if (!f.isOk()) throw errorFromStatus(f.status(), "RESTORE", path);
    std::unique_ptr<File> file = f.take();
    auto size = file->size();
    if (!size.isOk()) throw errorFromStatus(size.status(), "RESTORE", path);
    // A memory file holds a few settings; anything huge is not one.
    uint64_t n = size.take();
    if (n > (64u << 20)) corrupted(0);
    std::string bytes(static_cast<size_t>(n), '\0');
    size_t got = 0;
    Status st = file->read(0, bytes.data(), bytes.size(), &got);
    if (!st.isOk()) throw errorFromStatus(st, "RESTORE", path);
    bytes.resize(got);
    return bytes;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) openError("RESTORE", path, 2);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

void saveMemFile(Runtime& rt, const std::string& path, std::string_view pattern, bool except) {
  if (!rt.vars) return;
  writeWhole(rt, path, encodeMemFile(collectMemVars(*rt.vars, pattern, except), rt.sets.decimals));
}

void restoreMemFile(Runtime& rt, const std::string& path, bool additive) {
  std::string bytes = readWhole(rt, path);
  if (!rt.vars) return;
  MemVars& vars = *rt.vars;
  std::vector<MemRecord> recs;
  Error* damage = nullptr;
  Error saved(ErrorClass::Misc, "");
  // Records before a damaged place are restored; the damage is reported after.
  try {
    recs = decodeMemFile(bytes);
  } catch (Error& e) {
    saved = e;
    damage = &saved;
    // Decode again up to the damage: decodeMemFile stops by throwing, so the
    // records read before it are recovered by decoding the prefix.
    size_t at = e.operands.empty() ? 0 : static_cast<size_t>(e.operands[0].num());
    try {
      recs = decodeMemFile(std::string_view(bytes).substr(0, at));
    } catch (Error&) {
      recs.clear();
    }
  }
  if (!additive) vars.releaseAll("*");
  for (MemRecord& r : recs) {
    if (Value* v = vars.find(r.name)) *v = std::move(r.value);
    else if (vars.depth() == 0) vars.declarePublic(r.name) = std::move(r.value);
    else vars.declarePrivate(r.name) = std::move(r.value);
  }
  if (damage) throw *damage;
}

}  // namespace xbase
