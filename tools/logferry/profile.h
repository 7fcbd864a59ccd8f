#pragma once

#include <optional>
#include <string>

namespace logferry {

// Just enough of an initialisation file for the uploader: sections and keys
// compared without regard to letter case, the first match wins, and a write
// changes one line (or adds one) and keeps every other line as it was.
class Profile {
 public:
  // Reads `path` (at most 1 MB); an absent file reads as empty.
  bool Load(const std::string& path);
  bool Save(const std::string& path) const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);

  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

}  // namespace logferry
