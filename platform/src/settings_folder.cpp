#include "platform/settings_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_read.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Option files are small: anything larger is no default to copy.
constexpr size_t kMaxDefault = 1 << 20;

// Copies each option file of the installed folder that the user's folder
// lacks, whole or not at all (written beside it, then renamed), so that a
// start cut short never leaves half a default behind.
void CopyDefaults(const std::string& installed, const std::string& user) {
  DIR* dir = ::opendir(installed.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string target = paths::Join(user, name);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    std::string bytes;
    if (ReadRegularFile(paths::Join(installed, name), kMaxDefault, &bytes) != FileRead::kRead)
      continue;
    // Never over a file that came meanwhile (another instance's). A default
    // that cannot be copied is missing: the program starts from its own
    // values, and its first save there says why the folder takes nothing.
    paths::CreateFileSynced(target, bytes);
  }
  ::closedir(dir);
}

}  // namespace

bool ProgramFolderIsWritable(const std::string& programFolder) {
  if (::access(programFolder.c_str(), W_OK) != 0) return false;
  const std::string settings = paths::Join(programFolder, "Settings");
  struct stat st {};
  return ::stat(settings.c_str(), &st) != 0 || ::access(settings.c_str(), W_OK) == 0;
}

std::string SettingsFolder(const std::string& programFolder, std::string* error) {
  if (error != nullptr) error->clear();
  const std::string own = paths::Join(programFolder, "Settings");
  if (ProgramFolderIsWritable(programFolder)) return own;
  const std::string user = paths::Join(paths::ConfigFolder(), "Settings");
  std::string why;
  if (paths::MakeFolders(user, &why)) {
    CopyDefaults(own, user);
  } else if (error != nullptr) {
    *error = why;
  }
  return user;
}

std::string DataFolder(const std::string& programFolder) {
  if (ProgramFolderIsWritable(programFolder)) return programFolder;
  const std::string base = paths::DocumentsFolder().value_or(paths::HomeFolder());
  return paths::Join(base, "Tovan");
}

}  // namespace platform
