#include "recent_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ini.h"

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

void RecentFileList::Add(const std::string& path) {
  // A line break would end the profile's line early: such a path is not
  // listed rather than written half.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > kSize) entries_.resize(kSize);
  Save();
}

bool RecentFileList::Remove(size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  Save();
  return true;
}

void RecentFileList::Save() const {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(profilePath_).parent_path(), ec);
  // A profile that cannot be written keeps the list for this run only.
  for (size_t i = 0; i < kSize; ++i) {
    if (i < entries_.size()) {
      platform::ini::WriteString(profilePath_, kSection, Key(i), entries_[i]);
    } else {
      platform::ini::DeleteKey(profilePath_, kSection, Key(i));
    }
  }
}

}  // namespace desktop
