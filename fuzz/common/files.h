#pragma once

// Fuzz inputs that stand for several files: a bundle and its members, a
// record set and its side file. The input is a run of entries
//   [name length: 1 byte][name][size: 4 bytes, little-endian][bytes]
// and the first entry is the file the target opens. Names are plain file
// names (letters, digits, '_', '.', '-'; not starting with '.'), so nothing
// is written outside the target's own folder.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace fuzzkit {

struct File {
  std::string name;
  std::string_view bytes;
};

// The entries up to the first one that is cut short or badly named; at most
// `limit` of them.
std::vector<File> Unpack(const uint8_t* data, size_t size, size_t limit = 8);

// The reverse of Unpack, for seed makers and tests.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& files);

// A private folder for the files of one input, emptied before each input.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Empties the folder and writes `files` into it.
  void Fill(const std::vector<File>& files);
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  void Clear();
  std::string path_;
};

}  // namespace fuzzkit
