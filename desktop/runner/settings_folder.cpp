#include "settings_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file_read.h"
#include "platform/paths.h"

namespace desktop {

namespace {

// Option files are small: anything larger is no default to copy.
constexpr size_t kMaxDefault = 1 << 20;

// Copies each option file of the installed folder that the user's folder
// lacks, whole or not at all (written beside it, then renamed), so that a
// start cut short never leaves half a default behind.
void CopyDefaults(const std::string& installed, const std::string& user) {
  std::error_code ec;
  std::filesystem::directory_iterator it(installed, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string target = platform::paths::Join(user, name);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    std::string bytes;
    if (platform::ReadRegularFile(it->path().string(), kMaxDefault, &bytes) !=
        platform::FileRead::kRead) {
      continue;
    }
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) continue;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    // Never over a file that came meanwhile (another instance's).
    if (!written || !closed || platform::paths::MoveNoReplace(temporary, target) != 0)
      ::unlink(temporary.c_str());
  }
}

}  // namespace

bool ProgramFolderIsWritable(const std::string& programFolder) {
  if (::access(programFolder.c_str(), W_OK) != 0) return false;
  const std::string settings = platform::paths::Join(programFolder, "Settings");
  struct stat st {};
  return ::stat(settings.c_str(), &st) != 0 || ::access(settings.c_str(), W_OK) == 0;
}

std::string SettingsFolder(const std::string& programFolder) {
  const std::string own = platform::paths::Join(programFolder, "Settings");
  if (ProgramFolderIsWritable(programFolder)) return own;
  const std::string user = platform::paths::Join(platform::paths::ConfigFolder(), "Settings");
  if (platform::paths::MakeFolders(user)) CopyDefaults(own, user);
  return user;
}

std::string DataFolder(const std::string& programFolder) {
  if (ProgramFolderIsWritable(programFolder)) return programFolder;
  const std::string base =
      platform::paths::DocumentsFolder().value_or(platform::paths::HomeFolder());
  return platform::paths::Join(base, "Tovan");
}

}  // namespace desktop
