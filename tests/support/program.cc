/*
 * Runs the program to its end inside the ProgramRun constructor and keeps the session alive, so
 * that the screen and the working directory can be examined afterwards. How the run ended is taken
 * from whether the program returned or which exception left it. Beside that stand helpers for
 * tests that need more than one run: a self-removing directory, a child process that can be killed
 * part way, and a fast writer for large tables.
 */
#include "support/program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shell/shell.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/error.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/screen.h"

namespace tltest {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

ProgramRun::ProgramRun(const std::string& keys, const ProgramOptions& options) {
  SessionOptions so;
  so.script = keys;
  so.workDir = options.workDir;
  so.files = options.files;
  so.install = tl::installShell;
  so.colour = options.colour;
  so.printerReady = options.printerReady;
  so.env = options.env;
  so.cols = options.cols;
  so.rows = options.rows;
  session_ = std::make_unique<Session>(so);
  // Returning normally and the two caught exceptions are the expected ends. Anything else passes
  // on to the test, and no ProgramRun object comes into being.
  try {
    tl::tl5(session_->rt());
    end_ = End::Exit;
  } catch (const xbase::ProgramEnd& e) {
    end_ = End::ProgramEnd;
    endMessage_ = e.message;
  } catch (const xbase::ScriptExhausted&) {
    end_ = End::ScriptExhausted;
  }
}

ProgramRun::~ProgramRun() = default;

std::vector<std::string> ProgramRun::lines() const {
  std::vector<std::string> out;
  for (int r = 0; r < xbase::Screen::Rows; ++r) out.push_back(line(r));
  return out;
}

std::string ProgramRun::line(int row) const { return rtrim(session_->rt().screen->rowText(row)); }

std::string ProgramRun::at(int row, int col, int len) const {
  std::string bytes;
  for (int c = col; c < col + len && c < xbase::Screen::Cols; ++c)
    bytes += static_cast<char>(session_->rt().screen->cell(row, c).ch);
  return xbase::fromCp437(bytes);
}

std::uint8_t ProgramRun::attr(int row, int col) const {
  return session_->rt().screen->cell(row, col).attr;
}

std::string ProgramRun::text() const { return session_->rt().screen->text(); }

std::string ProgramRun::shownText() const { return session_->backend().shownText(); }

const std::string& ProgramRun::dir() const { return session_->dir(); }

bool ProgramRun::hasFile(const std::string& name) const {
  return std::filesystem::exists(session_->dir() + "/" + name);
}

std::string ProgramRun::fileBytes(const std::string& name) const {
  return readFile(session_->dir() + "/" + name);
}

TempDir::TempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  // Without a usable temporary directory from the system, /tmp is the fallback.
  if (ec) base = "/tmp";
  std::string templ = (base / "tollery-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so templ holds the real name only after the call.
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without a filesystem exception, which must not
  // leave a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  writeFile(file(name), bytes);
}
std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }
bool TempDir::has(const std::string& name) const { return std::filesystem::exists(file(name)); }

double runInChild(const std::function<int()>& child, double killAfter) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // _exit skips the exit handlers and stream flushing the child inherited, so the parent's cleanup
  // and buffered output do not happen twice.
  if (pid == 0) _exit(child());
  if (killAfter >= 0) {
    // The full delay is waited out even if the child ends sooner. Until waitpid collects it the
    // child keeps its pid, so the signal cannot hit another process.
    std::this_thread::sleep_for(std::chrono::duration<double>(killAfter));
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (killAfter < 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeTableFile(const std::string& file, const std::vector<xbase::FieldDesc>& fields,
                    uint32_t records, const std::function<void(uint32_t, char*)>& row) {
  xbase::DbfHeader h;
  h.fields = fields;
  bool memo = false;
  // Starts at 1 for the deletion flag: fields of width 10 and 5 make a record of 16 bytes.
  int length = 1;
  for (const xbase::FieldDesc& f : fields) {
    length += f.width;
    memo |= f.type == 'M';
  }
  h.version = memo ? xbase::dbf::kVersionMemo : xbase::dbf::kVersionPlain;
  h.year = 2026, h.month = 1, h.day = 2;
  h.recordCount = records;
  // 32 bytes of header, 32 for each field and one closing byte: three fields give 129.
  h.headerLength = uint16_t(32 + 32 * fields.size() + 1);
  h.recordLength = uint16_t(length);
  std::ofstream out(file, std::ios::binary);
  out << xbase::dbf::encodeHeader(h);
  std::string chunk, rec(size_t(length), ' ');
  for (uint32_t r = 1; r <= records; ++r) {
    // The buffer is shared by all records, so it is blanked lest a field that row leaves alone
    // keep the previous record's text.
    std::memset(rec.data(), ' ', rec.size());
    row(r, rec.data());
    chunk += rec;
    // Writes in pieces of about 1 MiB, which bounds memory however many records there are.
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  // The end-of-file byte follows the last record, even when there are none.
  out << chunk << char(0x1A);
  if (memo) {
    // The memo file takes the table's name with its extension replaced: ORDERS.DBF gets
    // ORDERS.DBT.
    const size_t dot = file.rfind('.');
    std::ofstream(file.substr(0, dot) + ".DBT", std::ios::binary) << xbase::dbt::encodeHeader(1);
  }
}

}  // namespace tltest
