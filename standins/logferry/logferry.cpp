/*
 * Acts as an uploader by copying a zip into a local folder and writing a result code into the ini
 * it was given. Run first checks the arguments, then the scripted endings that must leave before a
 * zip is copied, and only then reads the ini, copies, and records the code and the journal line.
 * The knobs are passed in as a plain struct, so Run itself does not read the environment.
 */
#include "logferry.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/ini.h"

namespace logferry {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "Config";

// Compares text, so "00" is not taken for 0; on false the caller's code is left as it was.
bool ScriptedCode(const std::string& result, int* code) {
  for (int c : {0, 426, 530, 550, 552}) {
    if (result == std::to_string(c)) {
      *code = c;
      return true;
    }
  }
  return false;
}

// Copies through a temporary name so that a reader of the root never sees
// half a file.
bool Upload(const std::string& zip, const std::string& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(zip, ec)) return false;
  fs::create_directories(folder, ec);
  // The error is tested, not the return value, which is also false when the folder already exists.
  if (ec) return false;
  const fs::path target = fs::path(folder) / fs::path(zip).filename();
  const fs::path partial = target.string() + ".part";
  if (!fs::copy_file(zip, partial, fs::copy_options::overwrite_existing, ec)) return false;
  // Both names lie in the same folder, so this is a plain rename that also replaces an earlier
  // upload of the same name.
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace

Knobs KnobsFromEnvironment(const std::string& programFolder) {
  Knobs k;
  const char* root = std::getenv("LOGFERRY_FTP_ROOT");
  k.ftpRoot = (root != nullptr && *root != '\0') ? root : programFolder + "/ftp-root";
  if (const char* r = std::getenv("LOGFERRY_RESULT"); r != nullptr && *r != '\0') k.result = r;
  if (const char* j = std::getenv("LOGFERRY_JOURNAL"); j != nullptr) k.journal = j;
  return k;
}

std::string LocalFolderFor(const std::string& root, const std::string& uploadPath) {
  fs::path p(root);
  std::string part;
  auto flush = [&] {
    // A ".." is dropped, not resolved: "a/../b" gives a/b under the root. A part holds no slash,
    // so appending it cannot replace the root as an absolute path would.
    if (!part.empty() && part != "." && part != "..") p /= part;
    part.clear();
  };
  for (char c : uploadPath) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  // The last part has no separator after it to flush it.
  flush();
  return p.string();
}

int Run(const std::vector<std::string>& args, const Knobs& knobs) {
  if (args.size() != 2 || args[0] != "-v2" || args[1].empty()) {
    std::fprintf(stderr, "usage: Logferry.exe -v2 <upload ini>\n");
    return 2;
  }
  const std::string ini = args[1];
  int code = 0;
  const bool hang = knobs.result == "hang";
  // Ways an uploader ends without a result: a signal, an exit status, or
  // a code that is no number.
  const std::string& r = knobs.result;
  if (r.rfind("signal:", 0) == 0) {
    // The number starts after the seven characters of "signal:". The default action is restored
    // first because an ignored signal stays ignored across exec.
    const int sig = std::atoi(r.c_str() + 7);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    // Reached only when the signal did not end the process, such as one whose default action is to
    // be ignored.
    return 128 + sig;
  }
  if (r.rfind("exit:", 0) == 0) return std::atoi(r.c_str() + 5);
  if (r.rfind("code:", 0) == 0) {
    platform::ini::WriteString(ini, kSection, "FTP Error Code", r.substr(5));
    return 0;
  }
  if (!hang && !ScriptedCode(knobs.result, &code)) {
    std::fprintf(stderr, "Logferry: unknown LOGFERRY_RESULT\n");
    return 2;
  }
  if (hang) {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
  }
  const std::string zip = platform::ini::GetString(ini, kSection, "SummaryReportFTPFullPath", "");
  const std::string uploadPath = platform::ini::GetString(ini, kSection, "FTPUploadPath", "");
  // Only a scripted 0 can turn into 426; the other codes are written without trying a copy.
  if (code == 0 && !zip.empty() && !Upload(zip, LocalFolderFor(knobs.ftpRoot, uploadPath))) {
    code = 426;
  }
  platform::ini::WriteString(ini, kSection, "FTP Error Code", std::to_string(code));
  if (!knobs.journal.empty()) {
    std::ofstream(knobs.journal, std::ios::app)
        << "ini=" << ini << " zip=" << zip << " code=" << code << "\n";
  }
  return 0;
}

}  // namespace logferry
