#include "server/worker/model_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "server/core/context.h"
#include "server/core/settings.h"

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

// The run-time folder as the platform names it, without making it.
std::string RuntimeFolderPath() {
  const char* own = std::getenv("TOVAN_RUNTIME_DIR");
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (own != nullptr && *own == '/') return own;
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/tovan";
  return "/tmp/tovan-" + std::to_string(::geteuid());
}

// What the server keeps in or below its working directory, or elsewhere:
// a model folder may hold none of it.
std::vector<fs::path> ServerPlaces(const fs::path& realWork) {
  std::vector<fs::path> places = {realWork / "TEMP", realWork / "Settings"};
  auto add = [&places](const std::string& path) {
    if (!path.empty()) places.emplace_back(path);
  };
  add(platform::ProgramFolder());
  add(platform::paths::LogFolder());
  add(platform::paths::CheckLogFile());
  add(RuntimeFolderPath());
  add(fs::path(GetServerIniPath()).parent_path().string());
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  for (const auto& [copy, use] : ctx.m_mapCopyInUse) add(copy);
  return places;
}

// True when `folder` (a real path) is `place` or lies above it, so that
// deleting the folder would take the place with it.
bool Holds(const fs::path& folder, const fs::path& place) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(place, ec);
  if (ec) p = place.lexically_normal();
  const fs::path rel = p.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::optional<std::string> CheckModelFolder(const std::string& workingDirectory,
                                            const std::string& reported) {
  return CheckModelFolder(workingDirectory, reported, nullptr);
}

std::optional<std::string> CheckModelFolder(const std::string& workingDirectory,
                                            const std::string& reported, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<std::string> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (workingDirectory.empty()) return refuse("no working folder");
  if (reported.empty()) return refuse("an empty path");
  if (reported.find('\0') != std::string::npos) return refuse("a path holding a NUL byte");
  std::error_code ec;
  const fs::path work = fs::path(workingDirectory).lexically_normal();
  const fs::path realWork = fs::canonical(workingDirectory, ec);
  if (ec) return refuse("the working folder cannot be resolved: " + ec.message());
  fs::path p(reported);
  if (p.is_relative()) p = work / p;
  p = p.lexically_normal();

  // The worker may spell the working directory either way.
  std::optional<fs::path> rest = Below(realWork, p);
  if (!rest) rest = Below(work, p);
  if (!rest) return refuse("not a folder inside the work folder");

  fs::path at = realWork;
  for (const auto& part : *rest) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return refuse(at.string() + " does not exist");
    if (S_ISLNK(st.st_mode)) return refuse(at.string() + " is a link");
    if (!S_ISDIR(st.st_mode)) return refuse(at.string() + " is not a folder");
  }
  for (const auto& place : ServerPlaces(realWork)) {
    if (Holds(at, place)) return refuse("it is or holds what the server keeps: " + place.string());
  }
  return at.string();
}

}  // namespace server
