// File functions of the storage layer, callable from expressions.
//
// Only the ones that look at files are offered here: an expression text
// (a stored query, a label line, an index key from a file) can only compute,
// so the functions that create, write, rename or erase files, and the
// handle functions, are left to the program's own code.
#include "xbase/env.h"
#include "xbase/expr/registry.h"
#include "xbase/files.h"
#include "xbase/lib/args.h"
#include "xbase/lib/library.h"

namespace xbase {

namespace {
using namespace lib;
}  // namespace

void registerFileFunctions(Registry& r) {
  r.addBuiltin("FILE", 1, 1, [](Runtime& rt, Args a) {
    const std::string& name = text(a, 0, "FILE");
    return Value::logic(rt.files && !name.empty() && rt.files->file(name));
  });
  // ADIR(pattern [, names, sizes, dates, times, attributes]): the number of
  // matching files; the arrays given are filled as far as they reach.
  r.addBuiltin("ADIR", 0, 6, [](Runtime& rt, Args a) {
    if (!rt.files) return whole(0);
    std::string pattern = given(a, 0) ? text(a, 0, "ADIR") : std::string("*.*");
    std::vector<Files::DirInfo> list = rt.files->adir(pattern);
    for (size_t k = 1; k < a.size() && k < 6; ++k) {
      if (!a[k].isArray()) continue;
      Array& arr = *a[k].arr();
      for (size_t i = 0; i < list.size() && i < arr.size(); ++i) {
        const Files::DirInfo& d = list[i];
        switch (k) {
          case 1: arr[i] = Value::chr(d.name); break;
          case 2: arr[i] = whole(static_cast<double>(d.size)); break;
          case 3: arr[i] = Value::date(d.date); break;
          case 4: arr[i] = Value::chr(d.time); break;
          default: arr[i] = Value::chr(d.attr); break;
        }
      }
    }
    return whole(static_cast<double>(list.size()));
  });
  r.addBuiltin("MEMOREAD", 1, 1, [](Runtime& rt, Args a) {
    const std::string& name = text(a, 0, "MEMOREAD");
    if (!rt.files) return Value::chr("");
    // A file bigger than any text may be is refused before it is read, so
    // a text naming a huge file cannot exhaust the memory.
    if (rt.env) {
      auto st = rt.env->stat(rt.env->resolve(name));
      if (st.isOk()) checkLength(rt, static_cast<long double>(st.value().size), "MEMOREAD");
    }
    std::string s = rt.files->memoread(name);
    checkLength(rt, static_cast<long double>(s.size()), "MEMOREAD");
    return Value::chr(std::move(s));
  });
  r.addBuiltin("CURDIR", 0, 1,
               [](Runtime& rt, Args) { return Value::chr(rt.files ? rt.files->curdir() : ""); });
  r.addBuiltin("DISKSPACE", 0, 1, [](Runtime& rt, Args a) {
    int drive = static_cast<int>(countOr(a, 0, 0, "DISKSPACE"));
    return whole(rt.files ? static_cast<double>(rt.files->diskspace(drive)) : 0);
  });
  r.addBuiltin("DOSERROR", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.files ? rt.files->doserror() : 0); });
  r.addBuiltin("FERROR", 0, 0,
               [](Runtime& rt, Args) { return whole(rt.files ? rt.files->ferror() : 0); });
  r.addBuiltin("NETERR", 0, 0,
               [](Runtime& rt, Args) { return Value::logic(rt.files && rt.files->neterr()); });
}

}  // namespace xbase
