/*
 * Builds the nine-character entries of the extension list and reads a list value back, with a
 * value that is not text counting as empty.
 */
#include "import/extlist.h"

namespace tl {

std::string extListEntry(std::string_view ext) {
  std::string e(ext.substr(0, std::min<size_t>(3, ext.size())));
  e.resize(3, ' ');
  return e + " ." + e + " ";
}

std::string extListText(const xbase::Value& cExt) {
  return cExt.isText() ? cExt.str() : std::string();
}

bool extListDefined(const xbase::Value& cExt) {
  return extListText(cExt).find_first_not_of(' ') != std::string::npos;
}

}  // namespace tl
