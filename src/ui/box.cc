/*
 * Draws framed, shadowed boxes into the screen cells and puts back what they covered. An opener
 * saves the region, shadow included, before drawing and returns it as a string that the caller
 * must keep for closing. The two string formats do not mix: shadowBox and dblBox return box save
 * strings for boxRest, while makeBox returns a box record for unBox. Overlapping boxes have to be
 * closed in reverse order, because each string holds the picture from just before its own box.
 */
#include "ui/box.h"

#include <cmath>

#include <algorithm>
#include <cstdio>

#include "ui/colour.h"
#include "ui/text.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

const std::string kDefaultFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
const std::string kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const std::string kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

namespace {

// A position beyond the end of the frame string reads as a blank, so an eight-character frame
// gives bxx and xbxx a blank interior.
uint8_t frameChar(std::string_view frame, int i) {
  return i < static_cast<int>(frame.size()) ? static_cast<uint8_t>(frame[static_cast<size_t>(i)])
                                            : static_cast<uint8_t>(' ');
}

// Writes the eight frame characters on the outline of box; with attr < 0 the
// characters only.
void drawFrameChars(Runtime& rt, const Rect& b, std::string_view frame, int attr) {
  auto put = [&](int r, int c, int i) {
    if (attr < 0) putChar(rt, r, c, frameChar(frame, i));
    else putCell(rt, r, c, frameChar(frame, i), static_cast<uint8_t>(attr));
  };
  put(b.top, b.left, 0);
  if (b.right - b.left > 1)
    for (int c = b.left + 1; c < b.right; ++c) put(b.top, c, 1);
  put(b.top, b.right, 2);
  put(b.bottom, b.left, 6);
  if (b.right - b.left > 1)
    for (int c = b.left + 1; c < b.right; ++c) put(b.bottom, c, 5);
  put(b.bottom, b.right, 4);
  if (b.bottom - b.top > 1)
    for (int r = b.top + 1; r < b.bottom; ++r) {
      put(r, b.left, 7);
      put(r, b.right, 3);
    }
}

// Pads with a blank on the left, so 7 becomes " 7". A number above 99 would come out longer and
// shift the fields behind it in a box record.
std::string twoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", n);
  return buf;
}

uint8_t codeByte(int n) { return static_cast<uint8_t>(std::clamp(n, 0, 255)); }

}  // namespace

void fillRect(Runtime& rt, int top, int left, int bottom, int right, int attr, uint8_t ch) {
  if (ch != 0)
    rt.screen->fill(top, left, bottom, right, xbase::Cell{ch, static_cast<uint8_t>(attr)});
  else rt.screen->fillAttr(top, left, bottom, right, static_cast<uint8_t>(attr));
}

// Two strips one cell thick form the shadow: position 1 falls to the lower left, 3 lower right, 7
// upper left, 9 upper right. No character is passed to fillRect, so the text underneath stays.
void drawShadow(Runtime& rt, const Rect& b, int position, int a) {
  switch (position) {
    case 1:
      fillRect(rt, b.top + 1, b.left - 1, b.bottom + 1, b.left - 1, a);
      fillRect(rt, b.bottom + 1, b.left, b.bottom + 1, b.right - 1, a);
      break;
    case 3:
      fillRect(rt, b.top + 1, b.right + 1, b.bottom + 1, b.right + 1, a);
      fillRect(rt, b.bottom + 1, b.left + 1, b.bottom + 1, b.right + 1, a);
      break;
    case 7:
      fillRect(rt, b.top - 1, b.left - 1, b.top - 1, b.right - 1, a);
      fillRect(rt, b.top, b.left - 1, b.bottom - 1, b.left - 1, a);
      break;
    case 9:
      fillRect(rt, b.top - 1, b.left + 1, b.top - 1, b.right + 1, a);
      fillRect(rt, b.top, b.right + 1, b.bottom - 1, b.right + 1, a);
      break;
    default: break;
  }
}

// Has to cover what drawShadow paints on the screen, because makeBox saves this region and a
// shadow cell outside it would not be restored. A box ending at row 24 with position 3 keeps 24 as
// its bottom.
Rect shadowRegion(const Rect& b, int position) {
  Rect r = b;
  switch (position) {
    case 1:
      r.bottom = std::min(b.bottom + 1, 24);
      r.left = std::max(b.left - 1, 0);
      break;
    case 3:
      r.bottom = std::min(b.bottom + 1, 24);
      r.right = std::min(b.right + 1, 79);
      break;
    case 7:
      r.top = std::max(b.top - 1, 0);
      r.left = std::max(b.left - 1, 0);
      break;
    case 9:
      r.top = std::max(b.top - 1, 0);
      r.right = std::min(b.right + 1, 79);
      break;
    default: break;
  }
  return r;
}

void bxx(Runtime& rt, const Rect& b, int attr, int shadowPos, int shadowAttr,
         std::string_view frame) {
  if (frame.empty()) frame = kDefaultFrame;
  if (shadowAttr < 0) shadowAttr = 7;
  drawFrameChars(rt, b, frame, attr);
  if (b.bottom - b.top > 1)
    for (int r = b.top + 1; r < b.bottom; ++r)
      for (int c = b.left + 1; c < b.right; ++c)
        putCell(rt, r, c, frameChar(frame, 8), static_cast<uint8_t>(attr));
  drawShadow(rt, b, shadowPos, shadowAttr);
}

void xbxx(Runtime& rt, Rect b, int attr, int shadowPos, int shadowAttr, std::string_view frame,
          int delay) {
  // The top and left are corrected first because bottom and right are compared with them. A bottom
  // of 30, or one smaller than top, becomes 24.
  if (b.top > 24) b.top = 0;
  if (b.left > 79) b.left = 0;
  if (b.bottom > 24 || b.bottom < b.top) b.bottom = 24;
  if (b.right > 79 || b.right < b.left) b.right = 79;
  if (delay < 0) delay = 0;
  if (shadowAttr < 0) shadowAttr = 7;
  if (frame.empty()) frame = kDefaultFrame;
  const uint8_t fill = frameChar(frame, 8);
  auto paint = [&](int t, int l, int bo, int r) { fillRect(rt, t, l, bo, r, attr, fill); };

  // Growth starts from one middle cell. For rows 5 to 14 and columns 10 to 69 that is row 9,
  // column 39; widening stops at columns 14 to 64, when the left distance equals the 4 rows left
  // above.
  int r1 = b.top + (b.bottom - b.top) / 2, r2 = r1;
  int c1 = b.left + (b.right - b.left) / 2, c2 = c1;
  paint(r1, c1, r2, c2);
  // Widen, then heighten, without pauses, until the remaining distances to
  // the box's edges are about the same both ways.
  while (c1 - b.left > r1 - b.top && (c1 > b.left || c2 < b.right)) {
    if (c1 > b.left) {
      --c1;
      paint(r1, c1, r2, c1);
    }
    if (c2 < b.right) {
      ++c2;
      paint(r1, c2, r2, c2);
    }
  }
  while (r1 - b.top > c1 - b.left && (r1 > b.top || r2 < b.bottom)) {
    if (r1 > b.top) {
      --r1;
      paint(r1, c1, r1, c2);
    }
    if (r2 < b.bottom) {
      ++r2;
      paint(r2, c1, r2, c2);
    }
  }
  const long stepsPerRing = (delay + 4) / 5;
  // Each unfinished side moves one cell per pass of the ring loop, so the longest remaining
  // distance is the number of passes, and the pacer's total equals the pauses requested.
  const int rings = std::max({r1 - b.top, b.bottom - r2, c1 - b.left, b.right - c2});
  Pacer pacer(rt, stepsPerRing * rings);
  auto outline = [&](int t, int l, int bo, int r) {
    paint(t, l, t, r);
    paint(t, l, bo, l);
    paint(bo, l, bo, r);
    paint(t, r, bo, r);
  };
  while (!(r1 == b.top && r2 == b.bottom && c1 == b.left && c2 == b.right)) {
    // The ring is painted before the sides move, so the loop ends with the outermost ring still
    // unpainted; the call after the loop paints it.
    outline(r1, c1, r2, c2);
    if (r1 > b.top) --r1;
    if (r2 < b.bottom) ++r2;
    if (c1 > b.left) --c1;
    if (c2 < b.right) ++c2;
    pacer.pause(stepsPerRing);
  }
  outline(b.top, b.left, b.bottom, b.right);
  // The attributes are already in place, so -1 writes characters only. The frame must follow the
  // last ring, whose fill characters would overwrite it.
  drawFrameChars(rt, b, frame, -1);
  drawShadow(rt, b, shadowPos, shadowAttr);
}

void imbox(Runtime& rt, const Rect& g, std::string_view image, int delay) {
  const int w = g.right - g.left + 1;
  const int h = g.bottom - g.top + 1;
  if (w <= 0 || h <= 0) return;
  if (delay < 0) delay = 0;
  auto restoreCell = [&](int r, int c) {
    // The image holds two bytes per cell, character then attribute, row by row. At 80 columns, the
    // cell one row down and two columns in is at 2 * (80 + 2) = 164. Cells beyond a short image
    // stay untouched.
    const size_t at = 2 * (static_cast<size_t>(r - g.top) * static_cast<size_t>(w) +
                           static_cast<size_t>(c - g.left));
    if (at + 1 < image.size())
      putCell(rt, r, c, static_cast<uint8_t>(image[at]), static_cast<uint8_t>(image[at + 1]));
  };
  // Runs the closing-in order; with draw false it only counts pause steps.
  auto run = [&](bool draw, Pacer* pacer) {
    long steps = 0;
    auto flush = [&] {
      if (pacer) pacer->pause(steps);
      steps = 0;
    };
    int rowsLeft = h, nextTop = g.top, nextBottom = g.bottom, lc = g.left, rc = g.right;
    long total = 0;
    auto row = [&](int r) {
      for (int c = g.left; c <= g.right; ++c) {
        if (draw) restoreCell(r, c);
        steps += delay;
      }
      total += steps;
      flush();
    };
    auto column = [&](int c) {
      for (int r = g.top; r <= g.bottom; ++r) {
        if (draw) restoreCell(r, c);
        steps += delay / 2;
      }
      total += steps;
      flush();
    };
    // The rows alone cover the whole region, so the columns affect only the look and the timing.
    // With 5 rows, the third round restores the middle row from the top and breaks before it is
    // taken again from below.
    while (rowsLeft > 0) {
      row(nextTop++);
      if (--rowsLeft == 0) break;
      row(nextBottom--);
      --rowsLeft;
      if (lc >= g.left && lc <= g.right) column(lc++);
      if (rc >= g.left && rc <= g.right) column(rc--);
    }
    return total;
  };
  // The pacer is given the total before the first pause, so a dry run through the same lambda adds
  // it up without touching the screen.
  const long total = run(false, nullptr);
  Pacer pacer(rt, total, 0.08);
  run(true, &pacer);
}

std::string boxSave(Runtime& rt, int top, int left, int bottom, int right) {
  std::string s;
  s += static_cast<char>(codeByte(top));
  s += static_cast<char>(codeByte(left));
  s += static_cast<char>(codeByte(bottom - top + 1));
  s += static_cast<char>(codeByte(right - left + 1));
  s += saveScreen(rt, top, left, bottom, right);
  return s;
}

std::optional<Rect> boxSaveRegion(std::string_view saved) {
  if (saved.size() < 4) return std::nullopt;
  auto code = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(saved[i])); };
  Rect r;
  r.top = code(0);
  r.left = code(1);
  r.bottom = r.top + code(2) - 1;
  r.right = r.left + code(3) - 1;
  return r;
}

bool boxRest(Runtime& rt, std::string_view saved, std::optional<int> newTop,
             std::optional<int> newLeft) {
  auto region = boxSaveRegion(saved);
  if (!region) return true;
  Rect r = *region;
  if (newTop) {
    // Both edges move by the same amount so that the size still fits the image: rows 2 to 10 moved
    // to 5 end at 13. The bottom goes first because it needs the old top.
    r.bottom += *newTop - r.top;
    r.top = *newTop;
  }
  if (newLeft) {
    r.right += *newLeft - r.left;
    r.left = *newLeft;
  }
  restScreen(rt, r.top, r.left, r.bottom, r.right, saved.substr(4));
  return true;
}

std::string shadowBox(Runtime& rt, int top, int left, int bottom, int right, int frame,
                      int shadowAttr, std::optional<uint8_t> fillChar) {
  std::string saved = boxSave(rt, top, left, bottom + 1, right + 1);
  // The shaded rectangle is as large as the box, one cell down and to the right; the box painted
  // next covers all but the lower-right strip.
  fillRect(rt, top + 1, left + 1, bottom + 1, right + 1, shadowAttr, fillChar.value_or(0));
  const int attr = colourAttr(colour(rt), 1);
  fillRect(rt, top, left, bottom, right, attr, ' ');
  const Rect b{top, left, bottom, right};
  if (frame == 1) drawFrameChars(rt, b, kSingleFrame, attr);
  else if (frame == 2) drawFrameChars(rt, b, kDoubleFrame, attr);
  return saved;
}

std::string dblBox(Runtime& rt, int top, int left, int bottom, int right, int frame,
                   std::string_view panelColour, std::string_view interiorColour, int shadowAttr) {
  const std::string before = colour(rt);
  setColour(rt, panelColour);
  std::string saved = shadowBox(rt, top, left, bottom, right, 0, shadowAttr);
  const Rect inner{top, left + 1, bottom, right - 1};
  const int attr = colourAttr(panelColour, 1);
  if (frame == 1) drawFrameChars(rt, inner, kSingleFrame, attr);
  else if (frame == 2) drawFrameChars(rt, inner, kDoubleFrame, attr);
  setColour(rt, interiorColour);
  // With left at 10, the frame stands in column 11, column 12 keeps the panel colour and clearing
  // starts at 13.
  clearRegion(rt, top + 1, left + 3, bottom - 1, right - 3);
  setColour(rt, before);
  return saved;
}

BoxScheme boxScheme(Runtime& rt) {
  ensureColourScheme(rt);
  BoxScheme s;
  Value frame = memVar(rt, "C_FRAME");
  s.frame = frame.isChar() ? frame.str() : kDefaultFrame;
  // Numbers from a settings file that no byte can hold keep the defaults
  // (and never reach a conversion to int that they would overflow).
  auto byteOr = [](const Value& v, int def) {
    return v.isNum() && std::isfinite(v.num()) && v.num() >= 0 && v.num() <= 255
               ? static_cast<int>(v.num())
               : def;
  };
  s.shadowAttr = byteOr(memVar(rt, "C_SHADATT"), s.shadowAttr);
  s.shadowPos = byteOr(memVar(rt, "C_SHADPOS"), s.shadowPos);
  Value xp = memVar(rt, "C_XPLODE");
  s.explode = xp.isLogic() ? xp.logic() : false;
  return s;
}

std::string makeBox(Runtime& rt, int top, int left, int bottom, int right,
                    std::optional<std::string> boxColour, std::optional<int> shadowPos) {
  const BoxScheme scheme = boxScheme(rt);
  const int pos = shadowPos.value_or(scheme.shadowPos);
  const Rect box{top, left, bottom, right};
  const Rect region = shadowRegion(box, pos);
  // The screen is saved before the box is drawn over it. A region of 2, 5, 10, 40 is written as "
  // 2 51040".
  std::string record = twoDigits(region.top) + twoDigits(region.left) + twoDigits(region.bottom) +
                       twoDigits(region.right) +
                       saveScreen(rt, region.top, region.left, region.bottom, region.right);
  const std::string before = colour(rt);
  const std::string use = boxColour ? *boxColour : before;
  setColour(rt, use);
  // The colour must fill exactly 30 characters, because parseBoxRecord reads by fixed offsets:
  // coordinates from 30, image from 38.
  record = addSpace(before, 30) + record;
  const int attr = colourAttr(use, 1);
  if (scheme.explode) xbxx(rt, box, attr, pos, scheme.shadowAttr, scheme.frame, 50);
  else bxx(rt, box, attr, pos, scheme.shadowAttr, scheme.frame);
  return record;
}

std::optional<BoxRecord> parseBoxRecord(std::string_view record) {
  if (record.size() < 38) return std::nullopt;
  BoxRecord b;
  b.colour = trimRight(record.substr(0, 30));
  int coords[4];
  for (int i = 0; i < 4; ++i) {
    std::string_view f = record.substr(30 + 2 * static_cast<size_t>(i), 2);
    int n = 0;
    bool digit = false;
    for (char ch : f) {
      // Blanks are accepted only as left padding: " 7" gives 7, whereas "7 " or two blanks reject
      // the whole record.
      if (ch == ' ' && !digit) continue;
      if (ch < '0' || ch > '9') return std::nullopt;
      n = n * 10 + (ch - '0');
      digit = true;
    }
    if (!digit) return std::nullopt;
    coords[i] = n;
  }
  b.region = Rect{coords[0], coords[1], coords[2], coords[3]};
  b.image = std::string(record.substr(38));
  return b;
}

void unBox(Runtime& rt, std::string_view record) {
  ensureColourScheme(rt);
  auto b = parseBoxRecord(record);
  // A malformed record skips both the screen restore and the return to the earlier colour.
  if (!b) return;
  imbox(rt, b->region, b->image, 20);
  setColour(rt, b->colour);
}

void unBoxScreen(Runtime& rt, std::string_view image) {
  ensureColourScheme(rt);
  imbox(rt, Rect{0, 0, 24, 79}, image, 20);
}

void unBoxRegion(Runtime& rt, std::string_view image, const Rect& region) {
  ensureColourScheme(rt);
  imbox(rt, region, image, 20);
}

}  // namespace tl
