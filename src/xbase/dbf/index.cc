#include "xbase/dbf/index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xbase {

namespace {
// Pages read from the mapped view of a file that another program cut short.
constexpr const char* kCutShortWhileOpen = "the file was cut short while it was open";
// A step of the cursor that does not move past the entry it left.
constexpr const char* kLeadsBack = "index pages lead back to an entry already passed";
}  // namespace

using ntx::kPageSize;

namespace {
constexpr size_t kMaxDepth = 40;  // deeper than any real tree: a loop in the file
}  // namespace

struct Index::Page {
  char bytes[kPageSize];
  uint32_t offset = 0;  // 0: the frame is free
  bool dirty = false;
  uint8_t uses = 0;  // passes of the clock hand it survives
};

namespace {
// Asks for every cache line of a page at once: the binary search that
// follows would otherwise wait for its lines one after the other.
inline void prefetchPage(const char* b) {
  for (size_t at = 0; at < kPageSize; at += 64) __builtin_prefetch(b + at);
}

// memcmp of two keys, eight bytes at a time: a walk compares every entry
// with the one before it, and keys are short.
inline int compareKeys(const char* a, const char* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  return 0;
}

// memcpy of a key, eight bytes at a time (the last eight end at the key's
// end), without a call: a walk copies every entry's key.
[[gnu::always_inline]] inline void copyKey(char* d, const char* s, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
  uint64_t w;
  for (size_t at = 0; at + 8 < n; at += 8) {
    std::memcpy(&w, s + at, 8);
    std::memcpy(d + at, &w, 8);
  }
  std::memcpy(&w, s + n - 8, 8);
  std::memcpy(d + n - 8, &w, 8);
}

// A branch page is kept through more passes than a leaf: every seek goes
// through the upper levels, while a scan touches each leaf once.
constexpr uint8_t kLeafUses = 1, kBranchUses = 3;
uint8_t usesOf(const char* bytes) {
  return ntx::slotChild(ntx::slot(bytes, 0)) != 0 ? kBranchUses : kLeafUses;
}
}  // namespace

Index::~Index() { (void)flush(); }

Status Index::corrupt(uint64_t offset, const char* what) const {
  return Status::corruption(path_, offset, what);
}

Result<std::unique_ptr<Index>> Index::open(Env* env, const std::string& path) {
  auto f = env->open(path, OpenMode::ReadWrite);
  if (!f.isOk() && f.status().code() == Status::Code::AccessDenied)
    f = env->open(path, OpenMode::Read);
  if (!f.isOk()) return f.status();
  std::unique_ptr<Index> ix(new Index());
  ix->env_ = env;
  ix->path_ = path;
  ix->file_ = f.take();
  auto size = ix->file_->size();
  if (!size.isOk()) return size.status();
  ix->fileSize_ = *size;
  char head[kPageSize];
  size_t got = 0;
  XB_RETURN_IF_ERROR(ix->file_->read(0, head, kPageSize, &got));
  XB_RETURN_IF_ERROR(
      ntx::decodeHeader(std::string_view(head, got), ix->fileSize_, path, &ix->hdr_));
  ix->leftChanging_ = ix->marked_ = ix->hdr_.changing;
  // An index left in the middle of a change is rebuilt by its opener
  // without reading its pages, which may point at pages never written.
  if (ix->leftChanging_) return ix;
  // The root must be readable now, so a damaged file is refused at open.
  auto root = ix->page(ix->hdr_.root);
  if (!root.isOk()) return root.status();
  return ix;
}

void Index::setCachePages(size_t n) {
  limit_ = std::max<size_t>(n, 8);
  // Frames beyond the new limit go when they are clean.
  while (frames_.size() > limit_) {
    Page* p = frames_.back().get();
    if (p->dirty && !writePages().isOk()) break;
    if (p->offset) leaveFrame(p->offset);
    frames_.pop_back();
  }
  if (hand_ >= frames_.size()) hand_ = 0;
}

// A frame to read a page into: a new one while the cache is below its
// limit, else one the clock hand takes from a clean page not used lately.
// When every page is dirty they are written out first; when that fails the
// cache grows past its limit rather than lose a change.
size_t Index::freeFrame() {
  if (frames_.size() < limit_) {
    frames_.push_back(std::make_unique<Page>());
    return frames_.size() - 1;
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t step = 0; step < 4 * frames_.size(); ++step) {
      size_t at = hand_;
      Page* p = frames_[at].get();
      hand_ = (hand_ + 1) % frames_.size();
      if (p->offset == 0) return at;
      if (p->dirty) continue;
      if (p->uses > 0) {
        --p->uses;
        continue;
      }
      leaveFrame(p->offset);
      p->offset = 0;
      return at;
    }
    // The pages go out, but the change mark stays: the table may not yet
    // hold what they say.
    if (round == 0 && !writePages().isOk()) break;
  }
  frames_.push_back(std::make_unique<Page>());
  return frames_.size() - 1;
}

// Puts page `offset` into frame `at`.
void Index::placePage(size_t at, uint32_t offset) {
  Page* p = frames_[at].get();
  p->offset = offset;
  size_t i = offset / kPageSize;
  if (i >= frameOf_.size()) frameOf_.resize(i + 1, -1);
  if (i >= state_.size()) state_.resize(i + 1, 0);
  frameOf_[i] = int32_t(at);
  state_[i] |= kInFrame;
}

void Index::leaveFrame(uint32_t offset) {
  size_t i = offset / kPageSize;
  frameOf_[i] = -1;
  state_[i] &= uint8_t(~kInFrame);
}

// The bytes of page `offset` for reading. A page changed here is in a
// frame; any other page is read straight from the file's mapped view (no
// copy, nothing to evict), or where there is no view, read into a frame.
// Every page is checked the first time it is used (again after dropView()).
Result<const char*> Index::page(uint32_t offset) {
  size_t i = offset / kPageSize;
  if (i < state_.size()) {
    uint8_t st = state_[i];
    if (st & kInFrame) {
      Page* hit = frames_[size_t(frameOf_[i])].get();
      hit->uses = usesOf(hit->bytes);
      return static_cast<const char*>(hit->bytes);
    }
    if ((st & kChecked) && uint64_t(offset) + kPageSize <= viewSize_) {
      if (file_->viewLost()) return corrupt(offset, kCutShortWhileOpen);
      return view_ + offset;
    }
  }
  if (offset < kPageSize || offset % kPageSize != 0 || uint64_t(offset) + kPageSize > fileSize_)
    return corrupt(offset, "page offset out of range");
  if (uint64_t(offset) + kPageSize > viewSize_ && !noView_) {
    view_ = file_->view(&viewSize_);
    noView_ = view_ == nullptr;
    if (noView_) viewSize_ = 0;
  }
  if (i >= state_.size()) state_.resize(i + 1, 0);
  if (view_ && uint64_t(offset) + kPageSize <= viewSize_) {
    const char* b = view_ + offset;
    XB_RETURN_IF_ERROR(
        ntx::checkPage(std::string_view(b, kPageSize), hdr_, fileSize_, path_, offset));
    if (file_->viewLost()) return corrupt(offset, kCutShortWhileOpen);
    state_[i] |= kChecked;
    return b;
  }
  auto f = readFrame(offset);
  if (!f.isOk()) return f.status();
  return static_cast<const char*>((*f)->bytes);
}

void Index::dropView() {
  view_ = nullptr;
  viewSize_ = 0;
  noView_ = false;
  for (uint8_t& st : state_) st &= kInFrame;
}

// Page `offset` in a frame of its own, to be changed there (copied from the
// view or read, and checked, when it is not in one yet).
Result<Index::Page*> Index::frame(uint32_t offset) {
  size_t i = offset / kPageSize;
  if (i < state_.size() && (state_[i] & kInFrame)) {
    Page* hit = frames_[size_t(frameOf_[i])].get();
    hit->uses = usesOf(hit->bytes);
    return hit;
  }
  return readFrame(offset);
}

Result<Index::Page*> Index::readFrame(uint32_t offset) {
  if (offset < kPageSize || offset % kPageSize != 0 || uint64_t(offset) + kPageSize > fileSize_)
    return corrupt(offset, "page offset out of range");
  size_t at = freeFrame();
  Page* p = frames_[at].get();
  Status st;
  if (uint64_t(offset) + kPageSize > viewSize_ && !noView_) {
    view_ = file_->view(&viewSize_);
    noView_ = view_ == nullptr;
    if (noView_) viewSize_ = 0;
  }
  if (view_ && uint64_t(offset) + kPageSize <= viewSize_) {
    std::memcpy(p->bytes, view_ + offset, kPageSize);
    if (file_->viewLost()) st = corrupt(offset, kCutShortWhileOpen);
  } else st = file_->readExact(offset, p->bytes, kPageSize);
  size_t i = offset / kPageSize;
  if (st.isOk() && !(i < state_.size() && (state_[i] & kChecked)))
    st = ntx::checkPage(std::string_view(p->bytes, kPageSize), hdr_, fileSize_, path_, offset);
  if (!st.isOk()) return st;  // the frame stays free
  p->dirty = false;
  p->uses = usesOf(p->bytes);
  placePage(at, offset);
  state_[i] |= kChecked;
  return p;
}

Status Index::writePage(Page* p) {
  (void)p;
  return Status::ok();
}

Result<uint32_t> Index::allocPage() {
  if (fileSize_ + kPageSize > 0xFFFFFFFFull) return Status::noSpace(path_);
  uint32_t off = uint32_t(fileSize_);
  size_t at = freeFrame();
  fileSize_ += kPageSize;
  Page* p = frames_[at].get();
  std::memset(p->bytes, 0, kPageSize);
  p->dirty = true;
  p->uses = kLeafUses;
  placePage(at, off);
  state_[off / kPageSize] |= kChecked;
  return off;
}

Status Index::store(uint32_t offset, const ntx::PageData& d) {
  XB_RETURN_IF_ERROR(markChanging());
  auto p = frame(offset);
  if (!p.isOk()) return p.status();
  ntx::encodePage(d, hdr_, (*p)->bytes);
  (*p)->dirty = true;
  headerDirty_ = true;
  return Status::ok();
}

Status Index::writeHeader() {
  hdr_.updates = uint16_t(hdr_.updates + 1);
  std::string h = ntx::encodeHeader(hdr_);
  // Only the fixed fields: the key text may have been rewritten by a tool.
  XB_RETURN_IF_ERROR(file_->write(0, h.data(), ntx::kKeyTextOffset));
  headerDirty_ = false;
  return Status::ok();
}

Status Index::markChanging() {
  if (marked_ || !file_) return Status::ok();
  XB_RETURN_IF_ERROR(
      file_->write(ntx::kChangeMarkOffset, ntx::kChangeMark, sizeof ntx::kChangeMark));
  marked_ = true;
  return Status::ok();
}

void Index::discard() {
  file_.reset();
  frames_.clear();
  frameOf_.clear();
  state_.clear();
  hand_ = 0;
  stack_.clear();
  marked_ = headerDirty_ = false;
}

Status Index::flush() {
  XB_RETURN_IF_ERROR(writePages());
  // The mark of a change left unfinished before this open stays until a
  // rebuild replaces the file: the changes made since do not mend it.
  if (marked_ && file_ && !leftChanging_) {
    static const char zero[sizeof ntx::kChangeMark] = {};
    XB_RETURN_IF_ERROR(file_->write(ntx::kChangeMarkOffset, zero, sizeof zero));
    marked_ = leftChanging_ = false;
  }
  return Status::ok();
}

Status Index::writePages() {
  if (!file_) return Status::ok();
  // Pages in offset order, new ones past the old end included.
  std::vector<Page*> dirty;
  for (auto& f : frames_)
    if (f->offset && f->dirty) dirty.push_back(f.get());
  std::sort(dirty.begin(), dirty.end(),
            [](const Page* a, const Page* b) { return a->offset < b->offset; });
  for (Page* p : dirty) {
    XB_RETURN_IF_ERROR(file_->write(p->offset, p->bytes, kPageSize));
    p->dirty = false;
  }
  if (headerDirty_) XB_RETURN_IF_ERROR(writeHeader());
  return Status::ok();
}

int Index::compare(const char* a, uint32_t ra, const std::string& b, uint32_t rb) const {
  int c = std::memcmp(a, b.data(), std::min<size_t>(hdr_.keySize, b.size()));
  if (c != 0) return c;
  if (b.size() < hdr_.keySize) return 1;  // a longer key than a prefix sorts after it
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The first slot of a page whose (key, record number) is not below the given
// one: binary search over the page's sorted items.
int Index::lowerBound(const char* page, const std::string& key, uint32_t recno) const {
  int lo = 0, hi = ntx::itemCount(page);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const char* s = ntx::slot(page, mid);
    if (compare(ntx::slotKey(s), ntx::slotRecno(s), key, recno) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// ---------------------------------------------------------------- cursor

// Copies the entry under the cursor (an empty stack: no entry).
Status Index::settle() {
  if (stack_.empty()) return Status::ok();
  auto p = page(stack_.back().first);
  if (!p.isOk()) return p.status();
  const char* s = ntx::slot(*p, stack_.back().second);
  curRecno_ = ntx::slotRecno(s);
  const size_t ks = size_t(hdr_.keySize);
  if (curKey_.size() != ks) curKey_.resize(ks);
  copyKey(curKey_.data(), ntx::slotKey(s), ks);
  return Status::ok();
}

bool Index::onStack(uint32_t offset) const {
  for (const auto& e : stack_)
    if (e.first == offset) return true;
  return false;
}

// After a step of the cursor: the entry must come strictly after (before,
// going back) the one it left. A damaged file whose pages form a loop or
// share a subtree makes a walk come back to an entry it has passed; it
// stops here, so no walk runs past the entries the file holds.
Status Index::checkStep(const std::string& prevKey, uint32_t prevRec, bool forward) {
  if (stack_.empty()) return Status::ok();
  int c = compare(curKey_.data(), curRecno_, prevKey, prevRec);
  if (forward ? c <= 0 : c >= 0) {
    uint32_t at = stack_.back().first;
    stack_.clear();
    return corrupt(at, kLeadsBack);
  }
  return Status::ok();
}

Status Index::descendFirst(uint32_t off) {
  for (;;) {
    if (stack_.size() > kMaxDepth || onStack(off)) return corrupt(off, "index tree too deep");
    auto p = page(off);
    if (!p.isOk()) return p.status();
    stack_.push_back({off, 0});
    uint32_t child = ntx::slotChild(ntx::slot(*p, 0));
    if (child == 0) return Status::ok();
    off = child;
  }
}

Status Index::descendLast(uint32_t off) {
  for (;;) {
    if (stack_.size() > kMaxDepth || onStack(off)) return corrupt(off, "index tree too deep");
    auto p = page(off);
    if (!p.isOk()) return p.status();
    int n = ntx::itemCount(*p);
    uint32_t child = ntx::slotChild(ntx::slot(*p, n));
    if (child == 0) {
      stack_.push_back({off, n - 1});
      return Status::ok();
    }
    stack_.push_back({off, n});
    off = child;
  }
}

Status Index::normalizeForward() {
  while (!stack_.empty()) {
    auto p = page(stack_.back().first);
    if (!p.isOk()) return p.status();
    if (stack_.back().second < ntx::itemCount(*p)) return Status::ok();
    stack_.pop_back();
  }
  return Status::ok();
}

Status Index::normalizeBackward() {
  while (!stack_.empty()) {
    if (stack_.back().second >= 0) return Status::ok();
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().second -= 1;
  }
  return Status::ok();
}

Status Index::first() {
  stack_.clear();
  Status s = descendFirst(hdr_.root);
  if (s.isOk()) s = normalizeForward();
  if (s.isOk()) s = settle();
  if (!s.isOk()) stack_.clear();
  return s;
}

Status Index::last() {
  stack_.clear();
  Status s = descendLast(hdr_.root);
  if (s.isOk()) s = normalizeBackward();
  if (s.isOk()) s = settle();
  if (!s.isOk()) stack_.clear();
  return s;
}

// A step to entry `to` of the leaf under the cursor, page `b`. The entry
// must come after (going back, before) the one under the cursor, as
// checkStep requires of every step; the entry's key is compared and then
// copied over the cursor's in place.
[[gnu::always_inline]] inline Status Index::stepInLeaf(const char* b, int to, bool forward) {
  const size_t ks = size_t(hdr_.keySize);
  const char* at = ntx::slot(b, to);
  const char* key = ntx::slotKey(at);
  const uint32_t rec = ntx::slotRecno(at);
  const int c = compareKeys(key, curKey_.data(), ks);
  if (forward ? (c < 0 || (c == 0 && rec <= curRecno_)) : (c > 0 || (c == 0 && rec >= curRecno_))) {
    const uint32_t leaf = stack_.back().first;
    stack_.clear();
    return corrupt(leaf, kLeadsBack);
  }
  stack_.back().second = to;
  curRecno_ = rec;
  copyKey(curKey_.data(), key, ks);
  return Status::ok();
}

Status Index::next() {
  if (stack_.empty()) return Status::ok();
  const auto& top = stack_.back();
  // The common step: the next entry of the same leaf, in a page checked
  // before. Every other step takes the longer way, in a function of its
  // own so that this one costs no more than its tests.
  if (const char* b = checkedView(top.first)) {
    if (ntx::slotChild(ntx::slot(b, top.second + 1)) == 0 && top.second + 1 < ntx::itemCount(b) &&
        curKey_.size() == size_t(hdr_.keySize))
      return stepInLeaf(b, top.second + 1, true);
  }
  return nextAcross();
}

Status Index::nextAcross() {
  auto& top = stack_.back();
  const char* b = checkedView(top.first);
  if (!b) {
    auto p = page(top.first);
    if (!p.isOk()) return p.status();
    b = *p;
  }
  const char* at = ntx::slot(b, top.second + 1);
  uint32_t child = ntx::slotChild(at);
  const size_t ks = size_t(hdr_.keySize);
  if (child == 0 && top.second + 1 < ntx::itemCount(b) && curKey_.size() == ks)
    return stepInLeaf(b, top.second + 1, true);
  // The key left behind, for the check of the step (settle() fills curKey_
  // again; a failed step leaves no cursor, so nothing is put back).
  if (prevKey_.size() != curKey_.size()) prevKey_.resize(curKey_.size());
  copyKey(prevKey_.data(), curKey_.data(), curKey_.size());
  const std::string& prevKey = prevKey_;
  const uint32_t prevRec = curRecno_;
  Status s;
  if (child == 0) {
    top.second += 1;
  } else {
    top.second += 1;
    s = descendFirst(child);
  }
  if (s.isOk()) s = normalizeForward();
  if (s.isOk()) s = settle();
  if (s.isOk()) s = checkStep(prevKey, prevRec, true);
  if (!s.isOk()) stack_.clear();
  return s;
}

// Walks a copy of the cursor's stack: no key is copied and the entries of
// a leaf are taken in one go. A damaged tree stops the peek with its error
// (the depth and revisit checks of the descent); the cursor's own walk
// checks the order of what it then reads.
Status Index::peekAhead(size_t n, std::vector<uint32_t>* out) {
  out->clear();
  if (stack_.empty() || n == 0) return Status::ok();
  // Filled in place up to `got`, then cut to it.
  out->resize(n);
  uint32_t* o = out->data();
  size_t got = 0;
  auto stop = [&](Status s) {
    out->resize(got);
    return s;
  };
  std::vector<std::pair<uint32_t, int>> st = stack_;
  while (got < n) {
    // One step forward, as next() takes it.
    auto p = page(st.back().first);
    if (!p.isOk()) return stop(p.status());
    uint32_t child = ntx::slotChild(ntx::slot(*p, st.back().second + 1));
    st.back().second += 1;
    for (uint32_t off = child; off != 0;) {
      for (const auto& e : st)
        if (e.first == off || st.size() > kMaxDepth)
          return stop(corrupt(off, "index tree too deep"));
      auto c = page(off);
      if (!c.isOk()) return stop(c.status());
      st.push_back({off, 0});
      off = ntx::slotChild(ntx::slot(*c, 0));
    }
    const char* top = nullptr;
    while (!st.empty()) {
      auto t = page(st.back().first);
      if (!t.isOk()) return stop(t.status());
      if (st.back().second < ntx::itemCount(*t)) {
        top = *t;
        break;
      }
      st.pop_back();
    }
    if (!top) break;  // the end of the index
    int i = st.back().second;
    if (ntx::slotChild(ntx::slot(top, 0)) == 0) {
      // A leaf: the rest of its entries at once.
      const int count = ntx::itemCount(top);
      const size_t take = std::min(size_t(count - i), n - got);
      for (size_t j = 0; j < take; ++j) o[got + j] = ntx::slotRecno(ntx::slot(top, i + int(j)));
      got += take;
      st.back().second = i + int(take) - 1;
    } else {
      o[got++] = ntx::slotRecno(ntx::slot(top, i));
    }
  }
  out->resize(got);
  return Status::ok();
}

Status Index::prev() {
  if (stack_.empty()) return Status::ok();
  {
    const auto& top = stack_.back();
    const char* b = checkedView(top.first);
    if (b && top.second >= 1 && ntx::slotChild(ntx::slot(b, top.second)) == 0 &&
        curKey_.size() == size_t(hdr_.keySize))
      return stepInLeaf(b, top.second - 1, false);  // the common step
  }
  prevKey_.swap(curKey_);
  const std::string& prevKey = prevKey_;
  const uint32_t prevRec = curRecno_;
  auto& top = stack_.back();
  auto p = page(top.first);
  if (!p.isOk()) {
    prevKey_.swap(curKey_);
    return p.status();
  }
  Status s;
  uint32_t child = ntx::slotChild(ntx::slot(*p, top.second));
  if (child == 0) {
    top.second -= 1;
  } else {
    s = descendLast(child);
  }
  if (s.isOk()) s = normalizeBackward();
  if (s.isOk()) s = settle();
  if (s.isOk()) s = checkStep(prevKey, prevRec, false);
  if (!s.isOk()) stack_.clear();
  return s;
}

Status Index::seek(const std::string& key, uint32_t recno) {
  stack_.clear();
  uint32_t off = hdr_.root;
  for (;;) {
    if (stack_.size() > kMaxDepth || onStack(off)) {
      stack_.clear();
      return corrupt(off, "index tree too deep");
    }
    auto p = page(off);
    if (!p.isOk()) {
      stack_.clear();
      return p.status();
    }
    const char* b = *p;
    prefetchPage(b);
    int lo = lowerBound(b, key, recno);
    stack_.push_back({off, lo});
    uint32_t child = ntx::slotChild(ntx::slot(b, lo));
    if (child == 0) break;
    off = child;
  }
  Status s = normalizeForward();
  if (s.isOk()) s = settle();
  if (!s.isOk()) stack_.clear();
  return s;
}

Status Index::find(const std::string& key, uint32_t recno) {
  XB_RETURN_IF_ERROR(seek(key, recno));
  if (!valid() || this->recno() != recno ||
      this->key().compare(0, hdr_.keySize, key, 0, hdr_.keySize) != 0) {
    stack_.clear();
    return Status::notFound(path_, "key not in index");
  }
  return Status::ok();
}

// ---------------------------------------------------------------- changes

Status Index::insertUp(std::vector<std::pair<uint32_t, int>> path, ntx::Item item) {
  while (!path.empty()) {
    auto [off, pos] = path.back();
    path.pop_back();
    auto p = page(off);
    if (!p.isOk()) return p.status();
    ntx::PageData d = ntx::decodePage(*p, hdr_);
    d.items.insert(d.items.begin() + pos, std::move(item));
    if (d.items.size() <= hdr_.maxItems) return store(off, d);
    // Split: the middle item goes up with the left half as its child; the
    // right half stays at this offset, which the parent already points at.
    size_t mid = d.items.size() / 2;
    ntx::PageData left, right;
    left.items.assign(d.items.begin(), d.items.begin() + long(mid));
    left.right = d.items[mid].child;
    right.items.assign(d.items.begin() + long(mid) + 1, d.items.end());
    right.right = d.right;
    auto lo = allocPage();
    if (!lo.isOk()) return lo.status();
    XB_RETURN_IF_ERROR(store(*lo, left));
    XB_RETURN_IF_ERROR(store(off, right));
    item = std::move(d.items[mid]);
    item.child = *lo;
    if (path.empty()) {
      auto root = allocPage();
      if (!root.isOk()) return root.status();
      ntx::PageData r;
      r.items.push_back(std::move(item));
      r.right = off;
      XB_RETURN_IF_ERROR(store(*root, r));
      hdr_.root = *root;
      headerDirty_ = true;
      return Status::ok();
    }
  }
  return Status::ok();
}

Status Index::insert(const std::string& keyIn, uint32_t recno) {
  std::string key = keyIn;
  key.resize(hdr_.keySize, ' ');
  if (hdr_.unique) {
    XB_RETURN_IF_ERROR(seek(key, 0));
    if (valid() && this->key() == key) {
      stack_.clear();
      return Status::ok();  // a unique index keeps the first record of a key
    }
  }
  stack_.clear();
  // Descend to the leaf, noting the position taken in every page.
  std::vector<std::pair<uint32_t, int>> path;
  uint32_t off = hdr_.root;
  for (;;) {
    bool again = false;
    for (const auto& e : path) again = again || e.first == off;
    if (path.size() > kMaxDepth || again) return corrupt(off, "index tree too deep");
    auto p = page(off);
    if (!p.isOk()) return p.status();
    const char* b = *p;
    prefetchPage(b);
    int lo = lowerBound(b, key, recno);
    path.push_back({off, lo});
    uint32_t child = ntx::slotChild(ntx::slot(b, lo));
    if (child == 0) break;
    off = child;
  }
  return insertUp(std::move(path), ntx::Item{0, recno, key});
}

Status Index::remove(const std::string& keyIn, uint32_t recno) {
  std::string key = keyIn;
  key.resize(hdr_.keySize, ' ');
  Status s = find(key, recno);
  if (!s.isOk()) return s.isNotFound() ? Status::ok() : s;
  for (;;) {
    auto [off, i] = stack_.back();
    auto p = page(off);
    if (!p.isOk()) return p.status();
    uint32_t child = ntx::slotChild(ntx::slot(*p, i));
    if (child == 0) {
      ntx::PageData d = ntx::decodePage(*p, hdr_);
      d.items.erase(d.items.begin() + i);
      s = store(off, d);
      break;
    }
    // A branch item: replace it by its predecessor, the last entry of its
    // left subtree, and remove that one instead.
    size_t depth = stack_.size();
    stack_.back().second = i;
    XB_RETURN_IF_ERROR(descendLast(child));
    XB_RETURN_IF_ERROR(normalizeBackward());
    if (stack_.size() > depth) {
      auto pp = page(stack_.back().first);
      if (!pp.isOk()) return pp.status();
      const char* ps = ntx::slot(*pp, stack_.back().second);
      uint32_t prec = ntx::slotRecno(ps);
      std::string pkey(ntx::slotKey(ps), hdr_.keySize);
      auto p2 = page(off);
      if (!p2.isOk()) return p2.status();
      ntx::PageData d = ntx::decodePage(*p2, hdr_);
      d.items[size_t(i)].recno = prec;
      d.items[size_t(i)].key = pkey;
      XB_RETURN_IF_ERROR(store(off, d));
      continue;
    }
    // The left subtree holds no entries: drop the item together with it
    // (the page is looked up again: the descent may have moved it out).
    p = page(off);
    if (!p.isOk()) return p.status();
    ntx::PageData d = ntx::decodePage(*p, hdr_);
    d.items.erase(d.items.begin() + i);
    s = store(off, d);
    break;
  }
  stack_.clear();
  return s;
}

Status Index::clear() {
  XB_RETURN_IF_ERROR(flush());
  ntx::IndexHeader h = hdr_;
  h.updates = 0;
  auto fresh = build(env_, path_, h, KeyList(hdr_.keySize));
  if (!fresh.isOk()) return fresh.status();
  Index* n = fresh.value().get();
  file_ = std::move(n->file_);
  view_ = nullptr;
  viewSize_ = 0;
  noView_ = false;
  hdr_ = n->hdr_;
  fileSize_ = n->fileSize_;
  frames_ = std::move(n->frames_);
  frameOf_ = std::move(n->frameOf_);
  state_ = std::move(n->state_);
  hand_ = 0;
  setCachePages(limit_);
  headerDirty_ = false;
  stack_.clear();
  return Status::ok();
}

// ---------------------------------------------------------------- build

namespace {

// Sorts entries on the first eight key bytes held as a number, the rest
// compared only on a tie: far fewer cache misses than comparing through the
// keys. Ties of whole keys go by record number, so the order is total.
struct SortEnt {
  uint64_t prefix;
  uint32_t idx;
  uint32_t recno;
};

std::vector<SortEnt> sortEntries(const char* kb, size_t ks, const std::vector<uint32_t>& recnos) {
  std::vector<SortEnt> ents(recnos.size());
  for (size_t i = 0; i < recnos.size(); ++i) {
    const char* k = kb + i * ks;
    uint64_t p = 0;
    for (size_t b = 0; b < 8; ++b) p = (p << 8) | (b < ks ? uint8_t(k[b]) : 0);
    ents[i] = SortEnt{p, uint32_t(i), recnos[i]};
  }
  return ents;
}

void sortInPlace(std::vector<SortEnt>& ents, const char* kb, size_t ks) {
  std::sort(ents.begin(), ents.end(), [&](const SortEnt& a, const SortEnt& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (ks > 8) {
      int c = std::memcmp(kb + size_t(a.idx) * ks + 8, kb + size_t(b.idx) * ks + 8, ks - 8);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });
}

}  // namespace

// Lays sorted entries out as pages, bottom-up, level by level: an item
// arriving at a full page goes up a level with that page as its left child.
// Pages are written in order of completion, in blocks that end at the
// multiples of 2 MB in the file (BlockWriter), so a seek or a walk through
// the mapped file finds its pages with fewer misses of the processor's
// address cache.
class Index::PageWriter {
 public:
  PageWriter(File* f, const ntx::IndexHeader& hdr) : f_(f), hdr_(hdr), levels_(1), out_(f, 0) {}

  void add(const char* key, uint32_t recno) {
    const size_t ks = hdr_.keySize;
    if (hdr_.unique) {
      if (have_ && std::memcmp(last_.data(), key, ks) == 0) return;  // the first record of a key
      last_.assign(key, ks);
      have_ = true;
    }
    ntx::Item it{0, recno, std::string(key, ks)};
    for (size_t lv = 0;; ++lv) {
      if (levels_.size() <= lv) levels_.emplace_back();
      ntx::PageData& pg = levels_[lv];
      if (pg.items.size() < hdr_.maxItems) {
        pg.items.push_back(std::move(it));
        return;
      }
      pg.right = it.child;
      it.child = emit(pg);
      pg.items.clear();
      pg.right = 0;
    }
  }

  // Writes the pages still open and the header; the status of every write.
  Status finish() {
    uint32_t child = 0, root = 0;
    for (size_t lv = 0; lv < levels_.size(); ++lv) {
      ntx::PageData& pg = levels_[lv];
      pg.right = child;
      bool top = lv + 1 == levels_.size();
      if (lv > 0 && pg.items.empty()) {
        if (top) root = child;
        continue;  // an empty branch page adds nothing: pass its only child up
      }
      child = emit(pg);
      if (top) root = child;
    }
    st_ = out_.finish();
    hdr_.root = root;
    hdr_.freePage = 0;
    std::string h = ntx::encodeHeader(hdr_);
    if (st_.isOk()) st_ = f_->write(0, h.data(), h.size());
    return st_;
  }
  const ntx::IndexHeader& header() const { return hdr_; }

 private:
  uint32_t emit(const ntx::PageData& d) {
    // Page 0, the header, is written last; until then it is zeros at the
    // start of the first block, so that block too is written whole. Its
    // memory is taken with the first page, after a build in memory has
    // passed its peak (the sort).
    if (out_.end() == 0) std::memset(out_.extend(kPageSize), 0, kPageSize);
    const uint32_t off = uint32_t(out_.end());
    ntx::encodePage(d, hdr_, out_.extend(kPageSize));
    return off;
  }
  File* f_;
  ntx::IndexHeader hdr_;
  std::vector<ntx::PageData> levels_;
  Status st_;
  BlockWriter out_;  // the pages, from page 0 (the header, zeros until the end)
  std::string last_;
  bool have_ = false;
};

Index::Builder::Builder(Env* env, std::string path, int keySize, size_t memoryLimit)
    : env_(env), path_(std::move(path)), keys_(keySize), limit_(memoryLimit) {}

Index::Builder::~Builder() { dropRuns(); }

void Index::Builder::dropRuns() {
  runFile_.reset();
  if (!runPath_.empty()) (void)env_->remove(runPath_);
  runPath_.clear();
  runs_.clear();
}

size_t Index::Builder::entryCost() const {
  return keys_.keySize + sizeof(uint32_t) + sizeof(SortEnt);
}

void Index::Builder::reserve(size_t entries) {
  if (limit_ != 0) entries = std::min(entries, std::max<size_t>(1, limit_ / entryCost()));
  keys_.bytes.reserve(entries * keys_.keySize);
  keys_.recnos.reserve(entries);
}

Status Index::Builder::add(std::string_view key, uint32_t recno) {
  if (limit_ != 0 && (keys_.size() + 1) * entryCost() > limit_ && keys_.size() > 0)
    XB_RETURN_IF_ERROR(spill());
  const size_t ks = keys_.keySize;
  size_t at = keys_.bytes.size();
  keys_.bytes.resize(at + ks, ' ');
  std::memcpy(keys_.bytes.data() + at, key.data(), std::min(key.size(), ks));
  keys_.recnos.push_back(recno);
  return Status::ok();
}

// Sorts the entries held and writes them to the end of the run file.
Status Index::Builder::spill() {
  const size_t ks = keys_.keySize, es = ks + 4;
  if (!runFile_) {
    auto f = env_->createScratch(path_, &runPath_);
    if (!f.isOk()) return f.status();
    runFile_ = f.take();
  }
  const char* kb = keys_.bytes.data();
  std::vector<SortEnt> ents = sortEntries(kb, ks, keys_.recnos);
  sortInPlace(ents, kb, ks);
  Run run{runEnd_, ents.size()};
  std::string out;
  out.reserve(std::min<size_t>(ents.size() * es, 1 << 20));
  for (const SortEnt& e : ents) {
    out.append(kb + size_t(e.idx) * ks, ks);
    char r[4];
    le::put32(r, e.recno);
    out.append(r, 4);
    if (out.size() >= (1 << 20)) {
      XB_RETURN_IF_ERROR(runFile_->write(runEnd_, out.data(), out.size()).renamed(runPath_, path_));
      runEnd_ += out.size();
      out.clear();
    }
  }
  if (!out.empty()) {
    XB_RETURN_IF_ERROR(runFile_->write(runEnd_, out.data(), out.size()).renamed(runPath_, path_));
    runEnd_ += out.size();
  }
  runs_.push_back(run);
  keys_.bytes.clear();
  keys_.recnos.clear();
  return Status::ok();
}

namespace {
// One run of the scratch file being merged: its entries read in blocks.
struct RunReader {
  uint64_t at = 0;    // next byte of the run in the file
  uint64_t left = 0;  // entries not yet read into the block
  std::string block;
  size_t pos = 0, end = 0;  // entries in block: [pos, end) in bytes
};
}  // namespace

Result<std::unique_ptr<Index>> Index::Builder::finish(const ntx::IndexHeader& hdrIn) {
  const size_t ks = keys_.keySize;
  if (hdrIn.keySize != ks) return Status::invalid("key size mismatch");
  if (!runs_.empty() && !keys_.recnos.empty()) XB_RETURN_IF_ERROR(spill());
  std::string tmp;
  auto out = env_->createScratch(path_, &tmp);
  if (!out.isOk()) return out.status();
  std::unique_ptr<File> f = out.take();
  PageWriter pages(f.get(), hdrIn);
  Status st;
  if (runs_.empty()) {
    // Everything in memory: sorted here. The entries carry the record
    // numbers, so those are freed before the sort, the moment of the peak.
    const char* kb = keys_.bytes.data();
    std::vector<SortEnt> ents = sortEntries(kb, ks, keys_.recnos);
    std::vector<uint32_t>().swap(keys_.recnos);
    sortInPlace(ents, kb, ks);
    for (const SortEnt& e : ents) pages.add(kb + size_t(e.idx) * ks, e.recno);
  } else {
    std::string().swap(keys_.bytes);
    std::vector<uint32_t>().swap(keys_.recnos);
    st = merge(pages);
  }
  Status ps = pages.finish();
  if (st.isOk()) st = ps;
  if (st.isOk()) st = f->sync();
  f.reset();
  dropRuns();
  if (!st.isOk()) {
    (void)env_->remove(tmp);
    return st.renamed(tmp, path_);
  }
  XB_RETURN_IF_ERROR(env_->replaceWith(tmp, path_));
  return open(env_, path_);
}

// Merges the sorted runs into the pages: each step takes the least entry
// at the heads of the runs (key bytes, then record number, as the sort).
Status Index::Builder::merge(PageWriter& pages) {
  const size_t ks = keys_.keySize, es = ks + 4;
  // A block per run, its share of the memory allowed (at least 64 KB).
  size_t per = std::max<size_t>(64 * 1024, (limit_ ? limit_ : (64u << 20)) / (2 * runs_.size()));
  per = std::max<size_t>(es, per / es * es);
  std::vector<RunReader> rd(runs_.size());
  auto fill = [&](RunReader& r) -> Status {
    size_t n = size_t(std::min<uint64_t>(r.left, per / es));
    r.block.resize(n * es);
    r.pos = 0;
    r.end = r.block.size();
    if (n == 0) return Status::ok();
    XB_RETURN_IF_ERROR(
        runFile_->readExact(r.at, r.block.data(), r.block.size()).renamed(runPath_, path_));
    r.at += r.block.size();
    r.left -= n;
    return Status::ok();
  };
  auto less = [&](size_t a, size_t b) {  // entry at the head of run a before that of run b
    const char* x = rd[a].block.data() + rd[a].pos;
    const char* y = rd[b].block.data() + rd[b].pos;
    int c = std::memcmp(x, y, ks);
    if (c != 0) return c < 0;
    return le::get32(x + ks) < le::get32(y + ks);
  };
  // A binary heap of the runs that still have entries, least on top.
  std::vector<size_t> heap;
  auto down = [&](size_t i) {
    for (;;) {
      size_t l = 2 * i + 1, m = i;
      if (l < heap.size() && less(heap[l], heap[m])) m = l;
      if (l + 1 < heap.size() && less(heap[l + 1], heap[m])) m = l + 1;
      if (m == i) return;
      std::swap(heap[i], heap[m]);
      i = m;
    }
  };
  for (size_t i = 0; i < runs_.size(); ++i) {
    rd[i].at = runs_[i].offset;
    rd[i].left = runs_[i].count;
    XB_RETURN_IF_ERROR(fill(rd[i]));
    if (rd[i].pos < rd[i].end) heap.push_back(i);
  }
  for (size_t i = heap.size(); i-- > 0;) down(i);
  while (!heap.empty()) {
    RunReader& r = rd[heap[0]];
    const char* e = r.block.data() + r.pos;
    pages.add(e, le::get32(e + ks));
    r.pos += es;
    if (r.pos == r.end) XB_RETURN_IF_ERROR(fill(r));
    if (r.pos == r.end) {
      heap[0] = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) down(0);
  }
  return Status::ok();
}

Result<std::unique_ptr<Index>> Index::build(Env* env, const std::string& path,
                                            const ntx::IndexHeader& hdr, KeyList keys) {
  if (keys.keySize != hdr.keySize) return Status::invalid("key size mismatch");
  Builder b(env, path, hdr.keySize, 0);
  b.keys_ = std::move(keys);
  return b.finish(hdr);
}

// ---------------------------------------------------------------- verify

Status Index::verify(uint64_t* entries) {
  XB_RETURN_IF_ERROR(flush());
  uint64_t n = 0;
  std::string prevKey;
  uint32_t prevRec = 0;
  bool have = false;
  XB_RETURN_IF_ERROR(first());
  size_t guard = 0;
  while (valid()) {
    std::string k = key();
    uint32_t r = recno();
    if (have && compare(prevKey.data(), prevRec, k, r) >= 0)
      return corrupt(stack_.back().first, "keys out of order");
    prevKey = k;
    prevRec = r;
    have = true;
    ++n;
    if (++guard > fileSize_) return corrupt(0, "index holds more entries than fit in the file");
    XB_RETURN_IF_ERROR(next());
  }
  if (entries) *entries = n;
  return Status::ok();
}

}  // namespace xbase
