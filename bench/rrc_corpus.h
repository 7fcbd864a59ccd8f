#pragma once
// The RRC benches' corpus: the toolkit's fixtures of one module set, kept
// where their type names a channel type of the library under test, repeated
// to a fixed size.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct RrcMessage {
  int channel;
  std::string dissector;
  std::vector<uint8_t> bytes;
};

struct RrcChannel {
  const char* type;
  int channel;
};

inline std::vector<RrcMessage> LoadRrcCorpus(const char* fixtures, const std::string& set,
                                             const std::vector<RrcChannel>& channels, size_t size) {
  std::vector<RrcMessage> base;
  std::ifstream in(fixtures);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string s, type, dissector, hex;
    if (!(ss >> s >> type >> dissector >> hex) || s != set) continue;
    for (const auto& c : channels) {
      if (type != c.type) continue;
      RrcMessage m{c.channel, dissector, {}};
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        m.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
      base.push_back(std::move(m));
    }
  }
  std::vector<RrcMessage> corpus;
  for (size_t i = 0; !base.empty() && corpus.size() < size; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

}  // namespace bench
