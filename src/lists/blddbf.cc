/*
 * Turns a field list, given as text or as an array, into a new open table; the overloads differ
 * only in how the list is parsed and share one routine that makes its checks before creating the
 * file.
 */
#include "lists/blddbf.h"

#include "lists/fieldlist.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl {
namespace {

// Both spellings count as taken: for MYLIST, a file MYLIST or MYLIST.dbf refuses the new table.
bool existsUnder(xbase::Env& env, const std::string& name) {
  return env.exists(name) || env.exists(name + ".dbf");
}

bool create(xbase::WorkAreas& areas, const std::string& name,
            const std::vector<FieldDescriptor>& descriptors) {
  if (areas.current().used()) return false;
  if (existsUnder(*areas.env(), name)) return false;
  // Also reached when every descriptor was skipped as unusable.
  if (descriptors.empty()) return false;
  std::vector<xbase::FieldDesc> fields;
  fields.reserve(descriptors.size());
  for (const FieldDescriptor& s : descriptors)
    fields.push_back({s.name, s.type, s.width, s.decimals});
  areas.create(name, fields);
  areas.use(name);
  return existsUnder(*areas.env(), name);
}

}  // namespace

bool bldDbf(xbase::WorkAreas& areas, const std::string& name, const xbase::Value& fields) {
  return create(areas, name, parseFieldList(fields));
}

bool bldDbf(xbase::WorkAreas& areas, const std::string& name, std::string_view fields) {
  return create(areas, name, parseFieldList(fields));
}

bool bldDbf(xbase::Runtime& rt, const std::string& name, std::string_view fields) {
  return bldDbf(*rt.areas, name, fields);
}

}  // namespace tl
