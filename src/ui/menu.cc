/*
 * Runs keyboard menus drawn straight on the text screen. A pull-down menu needs its tables
 * completed by pdmInit, directly or through pdmSetup; menuPd then draws the bar and handles its
 * keys, and hands over to menuPdv while a box is open. The two share hopt and vopt by reference:
 * menuPdv changes them to ask for a neighbouring entry or for the end, and menuPd loops on the
 * result. menuH is a separate one-row menu that uses the same trigger search and prompt drawing.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>

#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/colour.h"
#include "ui/dialog.h"
#include "ui/text.h"
#include "xbase/screen/keys.h"
#include "xbase/strings.h"

namespace tl {

namespace key = xbase::key;

namespace {

constexpr unsigned char kLine = 196;  // ─

int upperKey(int k) { return (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k; }

using xbase::upper;

// The first non-blank character of a prompt, as a one-character text.
std::string firstNonBlank(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i, 1);
}

// The 1-based position of the first occurrence of trigger in prompt (either
// case), 0 when it does not occur.
int triggerPosition(const std::string& prompt, const std::string& trigger) {
  if (trigger.empty()) return 0;
  // The exact case is tried first: trigger "A" in "save As" gives 6, not the 2 of the lower-case
  // letter.
  size_t i = prompt.find(trigger[0]);
  if (i == std::string::npos) i = upper(prompt).find(upper(trigger)[0]);
  return i == std::string::npos ? 0 : static_cast<int>(i) + 1;
}

// Finds a key among trigger letters; 1-based position or 0.
int findTrigger(const std::string& triggers, int k) {
  if (k <= 0 || k > 255) return 0;
  // The key is raised to upper case here, so callers must pass triggers already in upper case. A
  // '\0' fills the place of an entry without a trigger, and the first of duplicates wins.
  const int u = upperKey(k);
  for (size_t i = 0; i < triggers.size(); ++i)
    if (triggers[i] != '\0' && static_cast<unsigned char>(triggers[i]) == u)
      return static_cast<int>(i) + 1;
  return 0;
}

int attrOf(const PullDownMenu& m, int k) {
  // A missing colour gives 0x70, the same as "N/W": 16 * 7 + 0.
  return k >= 1 && k <= static_cast<int>(m.colours.size()) ? colourAttr(m.colours[k - 1], 1) : 0x70;
}

bool isSeparatorPrompt(const std::string& p) {
  return !p.empty() && (p[0] == '-' || static_cast<unsigned char>(p[0]) == kLine);
}

bool isSeparator(const PullDownMenu& m, int item) {
  // Both tests are needed: an active item whose prompt starts with a dash stays an ordinary
  // choice.
  return !m.itemActive[item - 1] && isSeparatorPrompt(m.itemPrompt[item - 1]);
}

// Writes a prompt with its trigger letter highlighted.
void drawPrompt(Runtime& rt, int row, int col, const std::string& prompt, int triggerPos, int attr,
                int triggerAttr) {
  putText(rt, row, col, prompt, attr);
  if (triggerAttr >= 0 && triggerPos >= 1 && triggerPos <= static_cast<int>(prompt.size()))
    putCell(rt, row, col + triggerPos - 1, static_cast<uint8_t>(prompt[triggerPos - 1]),
            static_cast<uint8_t>(triggerAttr));
}

void drawBarEntry(Runtime& rt, const PullDownMenu& m, int h, bool highlighted) {
  drawPrompt(rt, m.config->barRow, m.barCol[h - 1], m.barPrompt[h - 1], m.barTriggerPos[h - 1],
             attrOf(m, highlighted ? 3 : 1), attrOf(m, highlighted ? 4 : 2));
}

// Keeps the tables consistent enough to run over: every per-item and
// per-entry vector as long as the prompts, first items in range.
void normalize(PullDownMenu& m) {
  const int n = m.items();
  m.itemActive.resize(static_cast<size_t>(n), false);
  m.itemTrigger.resize(static_cast<size_t>(n));
  m.itemTriggerPos.resize(static_cast<size_t>(n), 0);
  const int e = m.entries();
  m.barCol.resize(static_cast<size_t>(e), 0);
  m.barTrigger.resize(static_cast<size_t>(e));
  m.barTriggerPos.resize(static_cast<size_t>(e), 0);
  m.firstItem.resize(static_cast<size_t>(e), n);
  for (int& f : m.firstItem) f = std::clamp(f, 1, std::max(n, 1));
  if (m.itemHelp) m.itemHelp->resize(static_cast<size_t>(n));
  m.colours.resize(std::max<size_t>(m.colours.size(), 11), "N/W");
}

}  // namespace

int menuKey(Runtime& rt, double seconds) {
  int k = waitKey(rt, seconds);
  discardTypeahead(rt);
  return k;
}

bool pdmInit(PullDownMenu& m) {
  // Noted before normalize, which resizes these tables and would make missing ones look supplied.
  const bool barTrig = !m.barTrigger.empty();
  const bool barPos = !m.barTriggerPos.empty();
  const bool itemTrig = !m.itemTrigger.empty();
  const bool itemPos = !m.itemTriggerPos.empty();
  normalize(m);
  for (int i = 0; i < m.entries(); ++i) {
    if (!barTrig) m.barTrigger[i] = firstNonBlank(m.barPrompt[i]);
    if (!barPos) m.barTriggerPos[i] = triggerPosition(m.barPrompt[i], m.barTrigger[i]);
  }
  for (int i = 0; i < m.items(); ++i) {
    if (!itemTrig) m.itemTrigger[i] = firstNonBlank(m.itemPrompt[i]);
    if (!itemPos) m.itemTriggerPos[i] = triggerPosition(m.itemPrompt[i], m.itemTrigger[i]);
  }
  m.lastItem.assign(static_cast<size_t>(m.entries()), 0);
  // Each entry ends just before the next one starts: first items 1, 10, 13 give 9 and 12 as the
  // first two ends. The max keeps an end from falling below its start when two entries share a
  // first item.
  for (int i = 0; i < m.entries(); ++i)
    m.lastItem[i] = i + 1 < m.entries() ? std::max(m.firstItem[i + 1] - 1, m.firstItem[i])
                                        : std::max(m.items(), m.firstItem[i]);
  m.boxCol.assign(static_cast<size_t>(m.entries()), 0);
  for (int i = 0; i < m.entries(); ++i) {
    // The end is limited again because with no items lastItem is still 1.
    const int first = m.firstItem[i], last = std::min(m.lastItem[i], m.items());
    size_t w = 0;
    for (int k = first; k <= last; ++k) w = std::max(w, m.itemPrompt[k - 1].size());
    for (int k = first; k <= last; ++k) m.itemPrompt[k - 1].resize(w, ' ');
    const int col = m.barCol[i];
    // With 80 columns, col 73 and width 10 give an excess of 6 and boxCol 67; menuPd then starts
    // the prompts at 68 and the right frame falls on column 78.
    const int excess = col + static_cast<int>(w) + 3 - kCols;
    m.boxCol[i] = excess <= 0 ? col : col - excess;
  }
  if (!m.config) m.config = PdmConfig{};
  if (!m.help) m.help = [](Runtime& rt, int h, int v, int item) { pdmHelp(rt, h, v, item); };
  return true;
}

bool pdmSetup(Runtime&, PullDownMenu& m, const std::vector<PdmItem>& items) {
  m = PullDownMenu{};
  m.barPrompt = {" File ", " Index ", " Edit ", " Reports ", " Utilities ", " Quit "};
  m.barCol = {1, 7, 14, 20, 29, 73};
  m.barTrigger = {"F", "I", "E", "R", "U", "Q"};
  m.barTriggerPos = {2, 2, 2, 2, 2, 2};
  // The items must come in this order and number: 1-9 belong to File, 10-12 to Index, 13-16 to
  // Edit, 17-20 to Reports, 21-27 to Utilities and the rest to Quit.
  m.firstItem = {1, 10, 13, 17, 21, 28};
  std::vector<std::string> help;
  for (const PdmItem& it : items) {
    m.itemPrompt.push_back(it.prompt);
    m.itemTrigger.push_back(it.trigger);
    m.itemTriggerPos.push_back(it.triggerPos);
    m.itemActive.push_back(it.active);
    help.push_back(it.help);
  }
  m.itemHelp = std::move(help);
  m.colours = {"N/W",   "BG+/W", "W+/R",  "BG+/R", "N/W", "N/W",
               "BG+/W", "W+/R",  "BG+/R", "N+/W",  "N/W"};
  PdmConfig c;
  c.frame = 1;
  c.barRow = 0;
  c.itemRow = 2;
  c.helpRow = 20;
  c.timeout = 0;
  c.messageColour = "N/W";
  c.patternColour = "W+/B";
  c.patternChar = 178;
  c.legend = " ";
  m.config = c;
  return pdmInit(m);
}

bool pdmHelp(Runtime& rt, int, int, int) {
  msgBox(rt, MessageText{"No Help Text is available for this option"});
  return true;
}

namespace {

// State of one open box. first and last are numbers in the whole item table, and tr is the screen
// row of first: with tr 2 and first 10, item 12 is on row 4.
struct PullDown {
  PullDownMenu& m;
  Runtime& rt;
  int tr, lc, first, last, w;
  bool help;

  int row(int item) const { return tr + item - first; }

  void drawItem(int item, bool highlighted) {
    const int i = item - 1;
    if (isSeparator(m, item)) {
      // Overwrites the prompt in the menu table itself; the line character still marks it as a
      // separator on the next draw.
      m.itemPrompt[i].assign(static_cast<size_t>(w), static_cast<char>(kLine));
      const int a = attrOf(m, 5);
      const int frame = m.config->frame;
      // The line starts one column left of the prompts, so that its end characters replace the
      // frame's own on both sides.
      if (frame == 1 || frame == 2) {
        std::string line;
        line += static_cast<char>(frame == 1 ? 195 : 199);
        line += m.itemPrompt[i];
        line += static_cast<char>(frame == 1 ? 180 : 182);
        putText(rt, row(item), lc - 1, line, highlighted ? attrOf(m, 8) : a);
      } else {
        putText(rt, row(item), lc, m.itemPrompt[i], highlighted ? attrOf(m, 8) : a);
      }
      return;
    }
    if (highlighted) {
      drawPrompt(rt, row(item), lc, m.itemPrompt[i], m.itemTriggerPos[i], attrOf(m, 8),
                 m.itemActive[i] ? attrOf(m, 9) : -1);
    } else if (m.itemActive[i]) {
      drawPrompt(rt, row(item), lc, m.itemPrompt[i], m.itemTriggerPos[i], attrOf(m, 6),
                 attrOf(m, 7));
    } else {
      drawPrompt(rt, row(item), lc, m.itemPrompt[i], 0, attrOf(m, 10), -1);
    }
  }

  void highlight(int item) {
    drawItem(item, true);
    if (help)
      putText(rt, m.config->helpRow, 0, center(xbase::Value::chr((*m.itemHelp)[item - 1]), kCols),
              attrOf(m, 11));
  }
};

}  // namespace

// Returns the chosen number in the whole item table, or 0 when the box closed without a choice.
// hopt must be a valid entry from 1; vopt counts from 1 within that entry.
int menuPdv(Runtime& rt, PullDownMenu& m, int& hopt, int& vopt, int tr, int lc) {
  const std::string before = colour(rt);
  const int n = m.entries();
  const int first = m.firstItem[hopt - 1];
  const int last = std::min(m.lastItem[hopt - 1], m.items());
  const int count = last - first + 1;
  // pdmInit padded the prompts of an entry to one width, so the last one serves for all.
  const int w = static_cast<int>(m.itemPrompt[last - 1].size());
  vopt = std::clamp(vopt, 1, std::max(count, 1));

  setColour(rt, m.colours[4]);
  const std::string saved = shadowBox(rt, tr - 1, lc - 1, tr + count, lc + w, m.config->frame, 7);
  PullDown pd{m, rt, tr, lc, first, last, w, m.itemHelp.has_value()};
  for (int k = first; k <= last; ++k) pd.drawItem(k, false);
  pd.highlight(first + vopt - 1);

  std::string triggers;
  for (int k = first; k <= last; ++k) {
    const std::string& t = m.itemTrigger[k - 1];
    // Placeholders keep string positions equal to places in the box, which findTrigger returns.
    triggers += (t == "-" || t.empty())
                    ? '\0'
                    : static_cast<char>(upperKey(static_cast<unsigned char>(t[0])));
  }
  int result = 0;
  int lastShown = vopt;
  // place counts from 1 and first is 1-based, hence the 2: first 10 and place 1 read index 9, item
  // 10.
  auto isDash = [&](int place) { return m.itemTrigger[first + place - 2] == "-"; };
  for (;;) {
    const int k = menuKey(rt, m.config->timeout);
    bool chosen = false;
    if (k == key::Right) {
      // Closing with hopt moved and vopt 1 makes menuPd open the neighbour's box next; with six
      // entries, 6 goes on to 1.
      vopt = 1;
      hopt = hopt % n + 1;
      break;
    } else if (k == key::Left) {
      vopt = 1;
      hopt = hopt == 1 ? n : hopt - 1;
      break;
    } else if (k == key::Esc || k == 0) {
      // Both at 0 tell menuPd to leave; a key of 0 is handled like Esc.
      vopt = 0;
      hopt = 0;
      break;
    } else if (k == key::Down) {
      vopt = vopt % count + 1;
      if (isDash(vopt)) vopt = vopt % count + 1;
    } else if (k == key::Up) {
      vopt = vopt == 1 ? count : vopt - 1;
      if (isDash(vopt)) vopt = vopt == 1 ? count : vopt - 1;
    } else if (k == key::Home) {
      vopt = 1;
    } else if (k == key::End) {
      vopt = count;
    } else if (k == key::Enter) {
      if (!m.itemActive[first + vopt - 2]) continue;
      chosen = true;
    } else if (k == key::F1) {
      if (m.help) m.help(rt, hopt, vopt, first + vopt - 1);
    } else if (int t = findTrigger(triggers, k); t > 0) {
      vopt = t;
      // The trigger of an inactive item moves the highlight there without choosing it.
      chosen = m.itemActive[first + vopt - 2];
    } else {
      continue;
    }
    discardTypeahead(rt);
    // The old place is repainted first, so that the highlight survives when both are the same.
    pd.drawItem(first + lastShown - 1, false);
    pd.highlight(first + vopt - 1);
    lastShown = vopt;
    if (chosen) {
      result = first + vopt - 1;
      break;
    }
  }
  discardTypeahead(rt);
  boxRest(rt, saved);
  setColour(rt, before);
  return result;
}

int menuPd(Runtime& rt, PullDownMenu& m, int& hopt, int& vopt) {
  if (!m.config || m.lastItem.size() != m.barPrompt.size()) pdmInit(m);
  const ScreenState state = saveState(rt);
  setCursorOn(rt, false);
  const bool help = m.itemHelp.has_value();
  const PdmConfig& cfg = *m.config;
  const int n = m.entries();

  putText(rt, cfg.barRow, 0, std::string(kCols, ' '), attrOf(m, 1));
  for (int i = 1; i <= n; ++i) drawBarEntry(rt, m, i, false);
  // A hopt below 1 or an empty menu ends here with only the bar painted and no key read.
  if (hopt < 1 || n == 0 || m.items() == 0) {
    restoreState(rt, state);
    return 0;
  }
  hopt = std::min(hopt, n);
  // Saved before the highlight is drawn, so leaving puts back a bar with no entry marked.
  const std::string barSaved = boxSave(rt, cfg.barRow, 0, cfg.barRow, kCols - 1);
  drawBarEntry(rt, m, hopt, true);
  std::string triggers;
  for (const std::string& t : m.barTrigger)
    triggers += t.empty() ? '\0' : static_cast<char>(upperKey(static_cast<unsigned char>(t[0])));
  int lastShown = hopt;
  int result = 0;
  for (;;) {
    // A positive vopt skips the bar keys and opens the box at once, which is also how Left and
    // Right inside a box carry on to the next one.
    if (vopt <= 0) {
      bool leave = false;
      for (;;) {
        const int k = menuKey(rt, cfg.timeout);
        if (k == key::Right || k == key::Tab) hopt = hopt % n + 1;
        else if (k == key::Left || k == key::ShiftTab) hopt = hopt == 1 ? n : hopt - 1;
        else if (k == key::Home) hopt = 1;
        else if (k == key::End) hopt = n;
        else if (k == key::Esc || k == 0) {
          hopt = 0;
          vopt = 0;
          leave = true;
        } else if (k == key::Enter || k == key::Down) vopt = 1;
        else if (int t = findTrigger(triggers, k); t > 0) {
          hopt = t;
          vopt = 1;
        } else continue;
        break;
      }
      if (leave) break;
    }
    drawBarEntry(rt, m, lastShown, false);
    drawBarEntry(rt, m, hopt, true);
    lastShown = hopt;
    if (vopt > 0) {
      // The added 1 leaves room for the left frame, which menuPdv draws at lc - 1.
      result = menuPdv(rt, m, hopt, vopt, cfg.itemRow, m.boxCol[hopt - 1] + 1);
      if (help) putText(rt, cfg.helpRow, 0, std::string(kCols, ' '), attrOf(m, 11));
    }
    // A result of 0 with hopt still set means a move to a neighbour, so the loop goes on.
    if (result > 0 || hopt == 0) break;
  }
  boxRest(rt, barSaved);
  restoreState(rt, state);
  return result;
}

int menuH(Runtime& rt, int& iopt, int row, const std::vector<int>& cols,
          const std::vector<std::string>& prompts, const std::vector<std::string>& colours,
          std::vector<std::string> triggers, std::vector<int> triggerPos, double timeout) {
  const int n = static_cast<int>(std::min(prompts.size(), cols.size()));
  if (n == 0) return 0;
  const std::string before = colour(rt);
  if (triggers.size() < static_cast<size_t>(n)) {
    triggers.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) triggers[i] = firstNonBlank(prompts[i]);
  }
  if (triggerPos.size() < static_cast<size_t>(n)) {
    triggerPos.resize(static_cast<size_t>(n));
    // triggerPos is 0-based here, and draw adds the 1 back. " OK " with trigger "O" stores 1; a
    // trigger not found stores -1, which becomes 0 and draws no highlight.
    for (int i = 0; i < n; ++i) triggerPos[i] = triggerPosition(prompts[i], triggers[i]) - 1;
  }
  auto col = [&](int k) {
    return colours.size() >= static_cast<size_t>(k) ? colourAttr(colours[k - 1], 1) : 0x70;
  };
  auto draw = [&](int i, bool hi) {
    drawPrompt(rt, row, cols[i - 1], prompts[i - 1], triggerPos[i - 1] + 1, col(hi ? 3 : 1),
               col(hi ? 4 : 2));
  };
  iopt = std::clamp(iopt, 1, n);
  for (int i = 1; i <= n; ++i) draw(i, false);
  draw(iopt, true);
  std::string trig;
  for (const std::string& t : triggers)
    trig += t.empty() ? '\0' : static_cast<char>(upperKey(static_cast<unsigned char>(t[0])));
  discardTypeahead(rt);
  int current = iopt, lastShown = iopt;
  for (;;) {
    const int k = menuKey(rt, timeout);
    bool chosen = false;
    if (k == key::Right || k == key::Tab) current = current % n + 1;
    else if (k == key::Left || k == key::ShiftTab) current = current == 1 ? n : current - 1;
    else if (k == key::Home) current = 1;
    else if (k == key::End) current = n;
    else if (k == key::Esc || k == 0) {
      // Esc returns 0, yet iopt still reports the last highlighted entry.
      iopt = current;
      setColour(rt, before);
      return 0;
    } else if (k == key::Enter) {
      iopt = current;
      chosen = true;
    } else if (int t = findTrigger(trig, k); t > 0) {
      current = t;
      iopt = t;
      chosen = true;
    } else {
      continue;
    }
    discardTypeahead(rt);
    draw(lastShown, false);
    draw(current, true);
    lastShown = current;
    if (chosen) break;
  }
  setColour(rt, before);
  return current;
}

}  // namespace tl
