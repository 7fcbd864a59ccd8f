#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Creates `path` (mode 0700) if it is missing and checks that it is a real
// folder of ours that nobody else may enter.
bool EnsurePrivate(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(error, path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Fail(error, path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(error, path + ": not a folder");
  if (st.st_uid != ::geteuid()) return Fail(error, path + ": belongs to another user");
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return Fail(error, path + ": " + std::strerror(errno));
  }
  return true;
}

// Creates the missing parents of `path` with mode 0700; existing ones are
// left as they are.
bool MakeParents(const std::string& path, std::string* error) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(error, part + ": " + std::strerror(errno));
    }
  }
  return true;
}

}  // namespace

std::string RuntimeFolder(std::string* error) {
  std::string path;
  const char* own = std::getenv("TOVAN_RUNTIME_DIR");
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (own != nullptr && *own == '/') {
    path = own;
  } else if (xdg != nullptr && *xdg == '/') {
    path = std::string(xdg) + "/tovan";
  } else {
    path = "/tmp/tovan-" + std::to_string(::geteuid());
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!MakeParents(path, error) || !EnsurePrivate(path, error)) return {};
  return path;
}

}  // namespace platform
