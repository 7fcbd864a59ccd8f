#include "test_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/core/context.h"

namespace server::test {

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
