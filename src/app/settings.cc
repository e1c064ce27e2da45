#include "app/settings.h"

#include <cmath>
#include <cstring>

#include "app/app_state.h"
#include "xbase/env.h"
#include "xbase/expr/registry.h"
#include "xbase/memfile.h"
#include "xbase/memvar.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

const ColourScheme kColourDefaults = {
    "W/B,GR+/R,,,W/N", "W/B,N/R,,,W/N", "N/BG,N/W,,,BG+/N", "N/BG,W+/N,,,BG+/N", 7, 1, true};
const ColourScheme kMonoDefaults = {
    "w/n,n/w,,,+w/n", "w/n,n/w,,,n/w", "n/w,+w/n,,,w/n", "n/w,w/n", 8, 1, true};
const std::string kDefaultFrameString = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";

bool terminalHasColour(const char* noColor, const char* term) {
  if (noColor && *noColor) return false;
  if (!term || !*term) return false;
  return std::strcmp(term, "dumb") != 0;
}

bool isColourDisplay(xbase::Runtime& rt) {
  if (const Value* v = rt.vars->find("_TLISCOLOR"); v && v->isLogic()) return v->logic();
  return appState(rt).colorDisplay;
}

namespace {

constexpr const char* kSchemeNames[] = {"C_NORMCOL", "C_NORMMENU", "C_POPCOL",  "C_POPMENU",
                                        "C_FRAME",   "C_SHADATT",  "C_SHADPOS", "C_XPLODE"};

void assignScheme(xbase::MemVars& vars, const ColourScheme& s) {
  vars.assign("C_NORMCOL", Value::chr(s.normCol));
  vars.assign("C_NORMMENU", Value::chr(s.normMenu));
  vars.assign("C_POPCOL", Value::chr(s.popCol));
  vars.assign("C_POPMENU", Value::chr(s.popMenu));
  vars.assign("C_FRAME", Value::chr(kDefaultFrameString));
  vars.assign("C_SHADATT", Value::num(s.shadAtt));
  vars.assign("C_SHADPOS", Value::num(s.shadPos));
  vars.assign("C_XPLODE", Value::logic(s.xplode));
}

// Gives `name` its default when the loaded value is not of the expected type.
// The two numbers of the scheme are a display attribute and a keypad
// position: a number that no byte can hold counts as wrong too.
void keepOrDefault(xbase::MemVars& vars, const char* name, xbase::Type type, Value def) {
  const Value* v = vars.find(name);
  bool ok = v && v->type() == type;
  if (ok && type == xbase::Type::Num)
    ok = std::isfinite(v->num()) && v->num() >= 0 && v->num() <= 255;
  if (!ok) vars.assign(name, std::move(def));
}

}  // namespace

bool loadSettings(xbase::Runtime& rt) {
  if (!rt.env->exists(kSettingsFile)) return false;
  // A damaged settings file loads what it holds up to the damage; the
  // colour scheme then fills in whatever is missing. A file that cannot be
  // opened or read goes to the open-error handler, which offers a retry (N
  // ends the program): taken as no file, the next save would write over the
  // user's colours and extensions with the few settings of this run.
  const bool read = rt.errors.guard([&] {
    try {
      xbase::restoreMemFile(rt, kSettingsFile, /*additive=*/true);
    } catch (const xbase::Error& e) {
      if (e.cls == xbase::ErrorClass::Open) throw;
    }
  });
  if (!read) return false;
  // The range checks hold on every path that reads the file, whether or
  // not the colour scheme is set up afterwards (a file that also sets
  // _TOOLFUNC skips that).
  xbase::MemVars& vars = *rt.vars;
  if (vars.find("C_SHADATT")) keepOrDefault(vars, "C_SHADATT", xbase::Type::Num, Value::num(7));
  if (vars.find("C_SHADPOS")) keepOrDefault(vars, "C_SHADPOS", xbase::Type::Num, Value::num(1));
  return true;
}

void saveSettings(xbase::Runtime& rt) {
  if (rt.app && appState(rt).recorder) {
    ++appState(rt).recorder->settingsSaved;
    return;
  }
  // A monochrome scheme the environment chose is not the user's: the file
  // keeps the user's scheme (or gets the colour one), the run keeps its own.
  std::vector<std::pair<std::string, Value>> shown;
  if (rt.app && appState(rt).schemeFromEnvironment) {
    xbase::MemVars& vars = *rt.vars;
    for (const char* name : kSchemeNames)
      if (const Value* v = vars.find(name)) shown.emplace_back(name, *v);
    assignScheme(vars, kColourDefaults);
    for (const auto& [name, value] : appState(rt).userScheme) vars.assign(name, value);
  }
  // A file that cannot be written goes to the open-error handler, which
  // offers a retry.
  rt.errors.guard([&] { xbase::saveMemFile(rt, kSettingsFile, "C_*", /*except=*/false); });
  for (const auto& [name, value] : shown) rt.vars->assign(name, value);
}

void initSup(xbase::Runtime& rt) {
  xbase::MemVars& vars = *rt.vars;
  if (const Value* f = vars.find("_TOOLFUNC"); f && f->isChar()) return;

  const bool colour = isColourDisplay(rt);
  if (!colour && rt.app && !(vars.find("_TLISCOLOR") && vars.find("_TLISCOLOR")->isLogic())) {
    // Monochrome because of the terminal: what the settings file gave the
    // scheme stays the user's.
    AppState& app = appState(rt);
    app.schemeFromEnvironment = true;
    app.userScheme.clear();
    for (const char* name : kSchemeNames)
      if (const Value* v = vars.find(name)) app.userScheme.emplace_back(name, *v);
  }
  for (const char* name : kSchemeNames) vars.declarePublic(name);

  if (colour && rt.env->exists(kSettingsFile)) {
    loadSettings(rt);
    keepOrDefault(vars, "C_FRAME", xbase::Type::Char, Value::chr(kDefaultFrameString));
    keepOrDefault(vars, "C_SHADATT", xbase::Type::Num, Value::num(7));
    keepOrDefault(vars, "C_SHADPOS", xbase::Type::Num, Value::num(1));
    // A file written by hand may lack a colour or hold one of the wrong
    // type; that setting takes its default rather than breaking every box.
    keepOrDefault(vars, "C_NORMCOL", xbase::Type::Char, Value::chr(kColourDefaults.normCol));
    keepOrDefault(vars, "C_NORMMENU", xbase::Type::Char, Value::chr(kColourDefaults.normMenu));
    keepOrDefault(vars, "C_POPCOL", xbase::Type::Char, Value::chr(kColourDefaults.popCol));
    keepOrDefault(vars, "C_POPMENU", xbase::Type::Char, Value::chr(kColourDefaults.popMenu));
    keepOrDefault(vars, "C_XPLODE", xbase::Type::Logic, Value::logic(kColourDefaults.xplode));
  } else {
    assignScheme(vars, colour ? kColourDefaults : kMonoDefaults);
  }

  vars.declarePublic("_TOOLFUNC") = Value::chr("PROFESSIONAL VERSION 2.0");
  vars.declarePublic("_TOOLPRN") = Value::chr("LPT1");
  vars.declarePublic("QUERY_EXP") = Value::chr("");
}

std::string setScrSts(xbase::Runtime& rt, const Value& p1) {
  std::string status;
  xbase::Screen& scr = *rt.screen;
  status += static_cast<char>(scr.row());
  status += static_cast<char>(scr.col());
  status += scr.cursorOn() ? 'T' : 'F';
  status += scr.color();
  if (p1.isChar()) {
    const std::string& s = p1.str();
    // A short string restores the parts it holds.
    if (s.size() >= 2)
      scr.setPos(static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]));
    if (s.size() >= 3)
      scr.setCursor(s[2] == 'T' ? xbase::CursorShape::Normal : xbase::CursorShape::None);
    if (s.size() >= 4) scr.setColor(s.substr(3));
  }
  return status;
}

bool setCursor(xbase::Runtime& rt, std::optional<bool> on) {
  xbase::Screen& scr = *rt.screen;
  bool was = scr.cursorOn();
  if (on) scr.setCursor(*on ? xbase::CursorShape::Normal : xbase::CursorShape::None);
  return was;
}

bool setExact(xbase::Runtime& rt, const Value& arg) {
  bool was = rt.sets.exact;
  if (arg.isLogic()) {
    rt.sets.exact = arg.logic();
  } else if (arg.isChar() && !arg.str().empty()) {
    std::string u = xbase::upper(arg.str());
    if (std::string("OFFON").find(u) != std::string::npos) rt.sets.exact = u.rfind("ON", 0) == 0;
  }
  return was;
}

void registerSettingsFunctions(xbase::Runtime& rt) {
  using Args = std::span<Value>;
  rt.functions->add("INITSUP", 0, -1, [](xbase::Runtime& r, Args) {
    initSup(r);
    return Value::chr("");
  });
  rt.functions->add("SETSCRSTS", 0, -1, [](xbase::Runtime& r, Args a) {
    return Value::chr(setScrSts(r, a.empty() ? Value() : a[0]));
  });
  rt.functions->add("SETCURSOR", 0, -1, [](xbase::Runtime& r, Args a) {
    std::optional<bool> on;
    if (!a.empty() && a[0].isLogic()) on = a[0].logic();
    return Value::logic(setCursor(r, on));
  });
  rt.functions->add("SETEXACT", 0, -1, [](xbase::Runtime& r, Args a) {
    return Value::logic(setExact(r, a.empty() ? Value() : a[0]));
  });
}

}  // namespace tl
