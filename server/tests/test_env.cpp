/*
 * Builds a temporary folder tree for a test and points the process at it through environment
 * variables and the shared CServerContext. Both are process-wide, so a TempEnv must exist before
 * the code under test looks up its paths, and a later one replaces them. The other helpers read
 * and write whole files and check text taken from them.
 */
#include "test_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/core/context.h"

namespace server::test {

// root is initialised from dir_, so dir_ must be declared before it in the class.
TempEnv::TempEnv() : root(dir_.Path()) {
  docs = root + "/docs";
  work = root + "/work";
  logs = root + "/logs";
  marker = root + "/CheckLog.dat";
  std::filesystem::create_directories(docs);
  std::filesystem::create_directories(work);
  ::setenv("TOVAN_DOCUMENTS_DIR", docs.c_str(), 1);
  ::setenv("TOVAN_LOG_DIR", logs.c_str(), 1);
  ::setenv("TOVAN_CHECKLOG_FILE", marker.c_str(), 1);
  CServerContext::GetInstance().SetWorkingDirectory(work);
}

TempEnv::~TempEnv() = default;

void TempEnv::EnableLog() {
  WriteFile(marker, "");
}
void TempEnv::DisableLog() {
  std::filesystem::remove(marker);
}

// A 9 in the pattern stands for one digit; other characters must match exactly.
bool MatchesDigits(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '9') {
      if (text[i] < '0' || text[i] > '9') return false;
    } else if (text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// Returns an empty string when the log holds only tabs, newlines, printable ASCII and valid UTF-8
// without C1 controls; otherwise describes the first offending byte and its line.
std::string RawByteInLog(const std::string& log) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(log[i]); };
  for (std::size_t i = 0; i < log.size();) {
    const unsigned char b = byte(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b == '\t' || b == '\n' || (b >= 0x20 && b < 0x7F)) {
      n = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
    }
    bool ok = n != 0 && i + n <= log.size();
    if (ok && n > 1) {
      // Keeps the lead byte's payload bits: ED 95 9C starts with 0xD and ends as 0xD55C.
      cp = b & (0x7Fu >> n);
      for (std::size_t k = 1; k < n && ok; ++k) {
        ok = (byte(i + k) & 0xC0) == 0x80;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
      }
      // Smallest code point per length, which rejects overlong forms: E0 80 80 decodes to 0, below
      // 0x800.
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
           !(cp >= 0x80 && cp <= 0x9F);
    }
    if (!ok) {
      const std::size_t from = log.rfind('\n', i) == std::string::npos ? 0 : log.rfind('\n', i) + 1;
      const std::size_t to = log.find('\n', i);
      return "byte " + std::to_string(b) + " at " + std::to_string(i) +
             " in: " + log.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    i += n;
  }
  return {};
}

// A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace server::test
