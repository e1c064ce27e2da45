/*
 * Builds a headless run time and lets tests reach its files and screen. The constructor creates
 * the host, fills its folder, attaches the program state and then runs the installer. The file
 * helpers use standard streams directly, so they bypass any fault env or caller's file system.
 */
#include "support/session.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "xbase/screen/headless.h"
#include "xbase/screen/screen.h"

namespace tltest {

Session::Session(const SessionOptions& o) {
  xbase::HeadlessOptions ho;
  ho.script = o.script;
  ho.workDir = o.workDir;
  ho.printerReady = o.printerReady;
  ho.faultEnv = o.faultEnv;
  ho.env = o.env;
  ho.cols = o.cols;
  ho.rows = o.rows;
  host_ = xbase::Host::headless(ho);
  // Needs host_ already made, because path() takes the folder from it.
  for (const auto& [name, bytes] : o.files) write(name, bytes);
  app.colorDisplay = o.colour;
  // Set before install, so an installer can reach the state through rt().app.
  rt().app = &app;
  if (o.install) o.install(rt());
  if (o.recordNotices) app.recorder = &recorder;
}

Session::~Session() = default;

std::size_t Session::remaining() const { return backend().remaining(); }

xbase::FaultEnv& Session::faults() const {
  if (!host_->faultEnv()) throw std::logic_error("the session was made without faultEnv");
  return *host_->faultEnv();
}

void Session::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Session::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Session::has(const std::string& name) const {
  std::error_code ec;
  // With the error_code overload a failed lookup gives false instead of throwing.
  return std::filesystem::exists(path(name), ec);
}

// An entirely blank row comes back as an empty string.
std::string Session::line(int row) const {
  std::string s = host_->rt().screen->rowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Session::text() const { return host_->rt().screen->text(); }

}  // namespace tltest
