// Mailing labels (CLABEL): label formats designed on screen, stored in label
// files (.LBL, the 1,034-byte dBase III label layout) and printed for all,
// queried or tagged records of the current table, several copies each, on
// continuous stock or on single sheets.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/selection.h"
#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
class WorkArea;
}  // namespace xbase

namespace tl {

inline constexpr int kLabelLines = 16;      // content lines of a label file
inline constexpr int kLabelLineWidth = 60;  // characters of a content line
inline constexpr size_t kLabelFileSize = 1034;

// The working definition of a label format.
struct LabelDef {
  int height = 5;         // LABEL_HGT: content lines per label, 1-16
  int width = 35;         // LABEL_WIDT: characters, 1-60
  int margin = 0;         // LABEL_MARG: left margin, 0-99
  int linesBetween = 1;   // LINES_BETW: blank lines between label rows, 0-9
  int spacesBetween = 0;  // SPACE_BETW: blanks between labels side by side, 0-9
  int across = 1;         // LBLS_ACCRO: labels across, 1-9
  std::array<std::string, kLabelLines> lines;  // each 60 characters

  LabelDef();
  bool operator==(const LabelDef&) const = default;
};

// The stock sizes.
void setStandard(LabelDef& d);  // SFLB_STDRD: 5 x 35, 1 line between, 1 across
void setLarge(LabelDef& d);     // SFLB_LARGE: 8 x 40, 1 line between, 1 across
void setCheshire(LabelDef& d);  // SFLB_CHESH: 5 x 32, 1 line, 2 blanks between, 3 across

// The bytes of a label file holding the definition.
std::string encodeLabelFile(const LabelDef& d);

// Reads a label file's bytes: the definition, or nullopt with the reason in
// *why when the bytes are not a label file this tool can use (wrong size,
// wrong first or last byte, a dimension out of its range).
std::optional<LabelDef> decodeLabelFile(std::string_view bytes, std::string* why = nullptr);

// SFLB_21: trimmed on both sides, every run of blanks reduced to one blank.
std::string sflb21(std::string_view s);

// How a content line fares as an expression on the current record.
enum class LineCheck { Ok, Invalid, Memo };
// SFLB_PARSE: a blank line is Ok; a line whose type is undefined or an
// error is Invalid; a memo value is refused (Memo).
LineCheck checkContentLine(Runtime& rt, std::string_view line);
// Every non-blank content line within the height is Ok.
bool definitionMatches(Runtime& rt, const LabelDef& d);

// The settings of one label run.
struct LabelRun {
  long maximum = 0;     // labels in all; 0: no limit
  int copies = 1;       // NBROF: labels of each record
  bool sheets = false;  // single sheets
  int perSheet = 0;     // NBRONPAGE: labels per sheet; 0: the sheet never fills
  int topMargin = 0;    // TOPMARG: empty lines at the top of the run and of each sheet
  bool pauseBetween = false;
  bool ejectEach = false;  // a form feed after each sheet (and after the last one)
};

// Where the run's bytes go.
class LabelSink {
 public:
  virtual ~LabelSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// SFLB_PRINT(.T.): the test pattern: one row of labels of "X", the margin
// and the blanks between as in the definition, then the lines between.
// Lines end with CR LF.
std::string testPattern(const LabelDef& d);

// SFLB_PRINT(.F., ...): prints the labels of the records of `wa` (the
// selected area) that `choice` selects, from the top in the table's order.
// Lines end with CR LF. `nextSheet` is asked before a new sheet is started
// when pausing between sheets; false ends the run. `progress` is told the
// count after the last copy of each record. Returns the labels printed.
long printLabels(Runtime& rt, xbase::WorkArea& wa, const LabelDef& d, const RecordChoice& choice,
                 const LabelRun& run, LabelSink& out, const std::function<bool()>& nextSheet = {},
                 const std::function<void(long)>& progress = {});

// CLABEL(LF_FLDS, LF_DESC, LF_TYPES): the label tool over the table of the
// selected work area. Unless all three are arrays, every field of the table
// is offered under its own name.
std::string cLabel(Runtime& rt, const xbase::Value& flds = {}, const xbase::Value& fdes = {},
                   const xbase::Value& types = {});

// Menu item 19, Format/Print Labels.
void formatPrintLabels(Runtime& rt);

// Registers CLABEL for expression texts.
void registerLabelFunctions(xbase::Registry& r);

}  // namespace tl
