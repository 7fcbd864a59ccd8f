#pragma once

#include <string>
#include <vector>

namespace desktop {

// The "Recent File" list of the application's profile: the most recently
// opened first, at most four, each path once, kept across runs in the
// profile's section "Recent File List" (keys File1 to File4).
class RecentFileList {
 public:
  static constexpr size_t kSize = 4;

  explicit RecentFileList(std::string profilePath);

  // Reads the list afresh from the profile; empty keys and repeats are
  // skipped.
  void Load();
  // Puts `path` first (moving it up when it is already listed), drops what
  // falls off the end and writes the list to the profile. False, with the
  // reason, when the profile could not be written (the list then holds for
  // this run only).
  bool Add(const std::string& path, std::string* why = nullptr);
  // Takes entry `index` off the list and writes the list; false for an
  // index out of range, or with the reason when it could not be written.
  bool Remove(size_t index, std::string* why = nullptr);

  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  bool Save(std::string* why) const;

  const std::string profilePath_;
  std::vector<std::string> entries_;
};

}  // namespace desktop
