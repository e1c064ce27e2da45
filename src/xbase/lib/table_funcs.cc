// Work-area and record functions. They ask the tables through TableAccess;
// with no tables installed they answer as for an empty work area.
#include "xbase/expr/registry.h"
#include "xbase/expr/tables.h"
#include "xbase/lib/args.h"
#include "xbase/lib/library.h"

namespace xbase {

namespace {
using namespace lib;

// Null when the run time has no evaluator or the evaluator has no tables.
TableAccess* tablesOf(Runtime& rt) { return rt.eval ? rt.eval->tables() : nullptr; }

// The area an optional argument names: a number, an alias text, or (absent)
// the selected area. 0 when it names nothing.
int areaArg(Runtime& rt, Args a, size_t i, const char* fn) {
  // 0 also stands for having no tables. A result other than 0 therefore proves that tablesOf is
  // not null, and the functions below rely on this when they use it without a test of their own.
  TableAccess* t = tablesOf(rt);
  if (!t) return 0;
  if (!given(a, i)) return t->selected();
  if (a[i].isNum()) {
    long long n = count(a, i, fn);
    // The range is tested on the long long, so a large number cannot be narrowed into a valid
    // area.
    return n >= 1 && n <= 255 ? static_cast<int>(n) : 0;
  }
  return t->areaOf(text(a, i, fn));
}

}  // namespace

void registerTableFunctions(Registry& r) {
  r.addBuiltin("RECNO", 0, 1, [](Runtime& rt, Args a) {
    int ar = areaArg(rt, a, 0, "RECNO");
    return whole(ar ? tablesOf(rt)->recno(ar) : 0);
  });
  // Builds one function for two names. The lambda keeps only the pointer fn, used in error
  // reports, so the name must outlive the registry entry; string literals do.
  auto recCount = [](const char* fn) {
    return [fn](Runtime& rt, Args a) {
      int ar = areaArg(rt, a, 0, fn);
      return whole(ar ? tablesOf(rt)->reccount(ar) : 0);
    };
  };
  r.addBuiltin("RECCOUNT", 0, 1, recCount("RECCOUNT"));
  r.addBuiltin("LASTREC", 0, 1, recCount("LASTREC"));
  // Makes a yes/no function from a TableAccess member, passed as a pointer to member. A new test
  // of this kind needs only one more line below.
  auto flag = [](const char* fn, bool (TableAccess::*m)(int) const) {
    return [fn, m](Runtime& rt, Args a) {
      int ar = areaArg(rt, a, 0, fn);
      // No area gives false for every flag, EOF and BOF included.
      return Value::logic(ar ? (tablesOf(rt)->*m)(ar) : false);
    };
  };
  r.addBuiltin("EOF", 0, 1, flag("EOF", &TableAccess::eof));
  r.addBuiltin("BOF", 0, 1, flag("BOF", &TableAccess::bof));
  r.addBuiltin("FOUND", 0, 1, flag("FOUND", &TableAccess::found));
  r.addBuiltin("DELETED", 0, 1, flag("DELETED", &TableAccess::deleted));
  r.addBuiltin("USED", 0, 1, flag("USED", &TableAccess::used));
  r.addBuiltin("ALIAS", 0, 1, [](Runtime& rt, Args a) {
    int ar = areaArg(rt, a, 0, "ALIAS");
    return Value::chr(ar ? tablesOf(rt)->alias(ar) : "");
  });
  r.addBuiltin("DBF", 0, 1, [](Runtime& rt, Args a) {
    int ar = areaArg(rt, a, 0, "DBF");
    return Value::chr(ar ? tablesOf(rt)->dbfName(ar) : "");
  });
  r.addBuiltin("SELECT", 0, 1, [](Runtime& rt, Args a) {
    TableAccess* t = tablesOf(rt);
    // Without tables area 1 counts as the selected one, while an area asked for by argument is not
    // found and gives 0.
    if (!t) return whole(given(a, 0) ? 0 : 1);
    if (!given(a, 0)) return whole(t->selected());
    return whole(areaArg(rt, a, 0, "SELECT"));
  });
  auto fieldName = [](const char* fn) {
    return [fn](Runtime& rt, Args a) {
      long long n = count(a, 0, fn);
      int ar = areaArg(rt, a, 1, fn);
      TableAccess* t = tablesOf(rt);
      // ar is tested first because t may be null when it is 0; the order of these conditions
      // matters.
      if (!ar || n < 1 || n > t->fieldCount(ar)) return Value::chr("");
      // Fields count from 1 in expressions and from 0 in TableAccess, so FIELDNAME(1) asks for
      // field 0.
      return Value::chr(t->fieldName(ar, static_cast<int>(n - 1)));
    };
  };
  r.addBuiltin("FIELDNAME", 1, 2, fieldName("FIELDNAME"));
  r.addBuiltin("FIELD", 1, 2, fieldName("FIELD"));
  r.addBuiltin("FCOUNT", 0, 1, [](Runtime& rt, Args a) {
    int ar = areaArg(rt, a, 0, "FCOUNT");
    return whole(ar ? tablesOf(rt)->fieldCount(ar) : 0);
  });
  r.addBuiltin("INDEXORD", 0, 1, [](Runtime& rt, Args a) {
    int ar = areaArg(rt, a, 0, "INDEXORD");
    return whole(ar ? tablesOf(rt)->indexOrd(ar) : 0);
  });
  r.addBuiltin("INDEXKEY", 0, 2, [](Runtime& rt, Args a) {
    // The area is the second argument here; the first is the index number.
    int ar = areaArg(rt, a, 1, "INDEXKEY");
    if (!ar) return Value::chr("");
    TableAccess* t = tablesOf(rt);
    long long n = given(a, 0) ? lib::count(a, 0, "INDEXKEY") : 0;
    // 0 is the controlling index.
    if (n == 0) n = t->indexOrd(ar);
    // Still 0 here means that no index is controlling; a negative number ends the same way.
    if (n <= 0) return Value::chr("");
    // Unlike field numbers, the index number is passed on counting from 1.
    return Value::chr(t->indexKey(ar, static_cast<int>(n)));
  });
  // AFIELDS(names [, types [, widths [, decimals]]]): fills the arrays given
  // with the structure of the selected table, as far as each array reaches;
  // returns the number of fields.
  r.addBuiltin("AFIELDS", 0, 4, [](Runtime& rt, Args a) {
    TableAccess* t = tablesOf(rt);
    int ar = t ? t->selected() : 0;
    // With no table in use the arrays are left untouched.
    if (!ar || !t->used(ar)) return whole(0);
    int n = t->fieldCount(ar);
    for (size_t k = 0; k < a.size() && k < 4; ++k) {
      // An argument that is not an array is skipped, but k still counts it, so widths can be asked
      // for without names or types.
      if (!a[k].isArray()) continue;
      Array& arr = *a[k].arr();
      // The shorter of the two sets the end: with 5 fields an array of 3 gets the first 3, and one
      // of 8 keeps its last 3 elements as they were.
      for (int i = 0; i < n && static_cast<size_t>(i) < arr.size(); ++i) {
        switch (k) {
          case 0: arr[static_cast<size_t>(i)] = Value::chr(t->fieldName(ar, i)); break;
          case 1:
            arr[static_cast<size_t>(i)] = Value::chr(std::string(1, t->fieldType(ar, i)));
            break;
          case 2: arr[static_cast<size_t>(i)] = whole(t->fieldWidth(ar, i)); break;
          default: arr[static_cast<size_t>(i)] = whole(t->fieldDecimals(ar, i)); break;
        }
      }
    }
    // The number of fields in the table, not the number stored, so a caller can tell that an array
    // was too short.
    return whole(n);
  });
  r.addBuiltin("INDEXEXT", 0, 0, [](Runtime& rt, Args) {
    TableAccess* t = tablesOf(rt);
    return Value::chr(t ? t->indexExt() : ".NTX");
  });
}

}  // namespace xbase
