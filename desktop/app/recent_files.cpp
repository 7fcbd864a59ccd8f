#include "recent_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ini.h"
#include "platform/paths.h"

namespace desktop {

namespace {
constexpr const char* kSection = "Recent File List";

std::string Key(size_t index) {
  return "File" + std::to_string(index + 1);
}
}  // namespace

RecentFileList::RecentFileList(std::string profilePath) : profilePath_(std::move(profilePath)) {
  Load();
}

void RecentFileList::Load() {
  entries_.clear();
  for (size_t i = 0; i < kSize; ++i) {
    const std::string path = platform::ini::GetString(profilePath_, kSection, Key(i), "");
    if (path.empty() || std::find(entries_.begin(), entries_.end(), path) != entries_.end()) {
      continue;
    }
    entries_.push_back(path);
  }
}

bool RecentFileList::Add(const std::string& path, std::string* why) {
  // A line break would end the profile's line early: such a path is not
  // listed rather than written half.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return true;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > kSize) entries_.resize(kSize);
  return Save(why);
}

bool RecentFileList::Remove(size_t index, std::string* why) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return Save(why);
}

bool RecentFileList::Save(std::string* why) const {
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  const std::string folder = std::filesystem::path(profilePath_).parent_path().string();
  if (!folder.empty() && !platform::paths::MakeFolders(folder, &reason)) return false;
  if (const std::string problem = platform::ini::ReadProblem(profilePath_); !problem.empty()) {
    reason = "the file " + problem;
    return false;
  }
  // The whole list in one replacement of the profile: a failure midway
  // leaves the list as it was, not half of each. An empty key is no entry.
  std::vector<std::string> values(kSize);
  std::vector<std::string> keys(kSize);
  std::vector<std::pair<std::string_view, std::string_view>> list;
  for (size_t i = 0; i < kSize; ++i) {
    keys[i] = Key(i);
    if (i < entries_.size()) values[i] = entries_[i];
    list.emplace_back(keys[i], values[i]);
  }
  errno = 0;
  if (!platform::ini::WriteStrings(profilePath_, kSection, list)) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace desktop
