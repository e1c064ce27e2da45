/*
 * Asks for one line of text in capitals and keeps Esc apart from an empty answer.
 */
#include "lists/database.h"
#include "ui/dialog.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

std::optional<std::string> askUpper(xbase::Runtime& rt, const std::string& title,
                                    const std::string& prompt, int width) {
  InputBoxOptions opt;
  opt.picture = "@!";
  const xbase::Value v = boxGet(rt, title, prompt, xbase::Value::chr(std::string(width, ' ')), opt);
  // Checked first, since the returned value alone does not show Esc.
  if (rt.keys->lastKey() == xbase::key::Esc) return std::nullopt;
  return v.isText() ? v.str() : std::string();
}

}  // namespace tl
