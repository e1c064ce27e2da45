// The menu command dispatch: for each of the 28 menu items, the check made
// before anything else, then the command's procedure. The procedures live in
// the command folders (lists, import, maint, tools); the table below is where
// they are wired in, one line each (see wireCommands in dispatch.cc).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

// The procedures the dispatch calls. An empty entry means the command is not
// built yet: choosing it shows a notice and changes nothing.
struct Commands {
  using Proc = std::function<void(xbase::Runtime&)>;

  // 1, 9: GET_FILE(title): pick and open a database; true when one was opened.
  std::function<bool(xbase::Runtime&, const std::string& title)> getFile;
  Proc makeTl;                                   // 2: MAKE_TL
  Proc appendIt;                                 // 3: APPENDIT (the append tool)
  Proc copyItOut;                                // 4: COPYITOUT (the copy tool)
  std::function<bool(xbase::Runtime&)> getTxtf;  // 6: GET_TXTF: pick a listing
  Proc loadIn;                                   // 6: LOADIN: load the picked listing
  Proc dbfDel;                                   // 8: DBF_DEL
  Proc zap;                                      // 9: empties the database GET_FILE opened
  Proc reindex;                                  // 10: rebuilds every open index file
  Proc tlOrder;                                  // 11: TL_ORDER
  // 12: BLDNDX: builds an index; the name given (without extension), or "".
  std::function<std::string(xbase::Runtime&)> bldNdx;
  Proc tlOpenEm;  // 12, 16: TL_OPENEM: opens the indexes of the index list
  Proc globRep;   // 13: GLOBREP
  std::function<void(xbase::Runtime&, bool editable)> editDb;  // 14: EDITDB
  // 15: VIEWPORT(editable, FLDS, FDES, FPIC, FVAL, FLOO, OTHERS, FEDIT)
  std::function<void(xbase::Runtime&, bool editable, const xbase::Value& flds,
                     const xbase::Value& fdes, const xbase::Value& fpic, const xbase::Value& fval,
                     const xbase::Value& floo, const xbase::Value& others,
                     const xbase::Value& fedit)>
      viewPort;
  Proc dupCk;                                         // 16: DUPCK
  std::function<std::string(xbase::Runtime&)> query;  // 17: QUERY: the new query text
  Proc lister;                                        // 18: LISTER
  Proc cLabel;                                        // 19: CLABEL
  Proc sumDt;                                         // 20: SUM_DT
  std::function<void(xbase::Runtime&, const std::string& dbfName)> fList;  // 21: FLIST
  Proc markDelete;  // 22: the global mark-delete
  std::function<void(xbase::Runtime&, int t, int l, int b, int r)> fileRead;  // 23: FILEREAD
  Proc setBaud;      // 24: choice of the modem speed
  Proc bbsNames;     // 25: the BBS names table in the view port
  Proc categories;   // 26: the category table in the view port
  Proc extIncluder;  // 27: the accepted extensions
};

// The commands of this build, wired once.
Commands& commands();

// Runs menu item `item` (1-28, except Exit, which the main loop handles).
void dispatch(xbase::Runtime& rt, int item);

// The texts the dispatch shows.
inline constexpr const char* kNeedDbf = "Need A DBf Open For This Option";
inline constexpr const char* kCopyRefused = "Database Not Loaded or File Selected is Empty.";
inline constexpr const char* kNotTollery = "Function Only Sums Standard Tollery Files.";

// The notice for an item whose command is not built yet.
std::vector<std::string> notAvailableNotice(int item);

}  // namespace tl
