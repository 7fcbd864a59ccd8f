#pragma once
// The RRC benches' corpus: the toolkit's fixtures of one module set, kept
// where their type names a channel type of the library under test, repeated
// to a fixed size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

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

// An export of a decoder library loaded on its own; null when either is
// missing. The library stays loaded for the bench's lifetime.
template <class Fn>
Fn LoadExport(const char* library, const char* name) {
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

// The text export over the whole corpus each iteration: text(message,
// &length) returns the text. A corpus short of `size` messages or a missing
// export skips the bench; with requireText so does a message without text.
template <class Message, class Text>
void MeasureTextExport(benchmark::State& state, const std::vector<Message>& c, size_t size,
                       bool ready, Text text, bool requireText = false) {
  if (c.size() < size || !ready) {
    state.SkipWithError("library or fixtures missing");
    return;
  }
  size_t chars = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      int length = 0;
      const char* t = text(m, &length);
      if (requireText && t == nullptr) state.SkipWithError("a message did not decode");
      benchmark::DoNotOptimize(t);
      chars += size_t(length);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(chars);
}

}  // namespace bench
