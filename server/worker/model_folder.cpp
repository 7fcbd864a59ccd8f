#include "worker/model_folder.h"

#include <sys/stat.h>

#include <filesystem>

namespace server {

namespace fs = std::filesystem;

namespace {

// The part of `p` below `base`, when `p` lies strictly below it.
std::optional<fs::path> Below(const fs::path& base, const fs::path& p) {
  auto b = base.begin();
  auto i = p.begin();
  for (; b != base.end(); ++b, ++i) {
    if (b->empty()) continue;  // the trailing separator of "/a/b/"
    if (i == p.end() || *i != *b) return std::nullopt;
  }
  fs::path rest;
  for (; i != p.end(); ++i) {
    if (i->empty() || *i == ".") continue;
    if (*i == "..") return std::nullopt;
    rest /= *i;
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace

std::optional<std::string> CheckModelFolder(const std::string& workingDirectory,
                                            const std::string& reported) {
  if (workingDirectory.empty() || reported.empty()) return std::nullopt;
  if (reported.find('\0') != std::string::npos) return std::nullopt;
  std::error_code ec;
  const fs::path work = fs::path(workingDirectory).lexically_normal();
  const fs::path realWork = fs::canonical(workingDirectory, ec);
  if (ec) return std::nullopt;
  fs::path p(reported);
  if (p.is_relative()) p = work / p;
  p = p.lexically_normal();

  // The worker may spell the working directory either way.
  std::optional<fs::path> rest = Below(realWork, p);
  if (!rest) rest = Below(work, p);
  if (!rest) return std::nullopt;

  fs::path at = realWork;
  for (const auto& part : *rest) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
      return std::nullopt;
    }
  }
  return at.string();
}

}  // namespace server
