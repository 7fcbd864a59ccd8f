#pragma once

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

namespace nas::test {

inline std::vector<uint8_t> Hex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// One to three seeded edits of a message: a bit flipped, an octet replaced,
// inserted or erased, an octet set to 0x00 or 0xFF (a length or count at its
// extremes), a cut, or a tail of up to maxTail random octets. Flips and
// extremes spare the first `keep` octets, so that the header still names a
// message and its body is what gets hit.
inline void Mutate(std::vector<uint8_t>& m, std::mt19937& rng, size_t keep, size_t maxTail) {
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int k = 0, n = 1 + static_cast<int>(pick(3)); k < n; ++k) {
    switch (pick(6)) {
      case 0:
        if (m.size() > keep) m[keep + pick(m.size() - keep)] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:
        if (!m.empty()) m[pick(m.size())] = static_cast<uint8_t>(rng());
        break;
      case 2:
        m.insert(m.begin() + long(pick(m.size() + 1)), static_cast<uint8_t>(rng()));
        break;
      case 3:
        if (!m.empty()) m.erase(m.begin() + long(pick(m.size())));
        break;
      case 4:
        if (m.size() > keep) m[keep + pick(m.size() - keep)] = pick(2) ? 0xFF : 0x00;
        break;
      default:
        if (pick(2) && !m.empty()) {
          m.resize(pick(m.size()));
        } else {
          for (size_t t = 1 + pick(maxTail); t > 0; --t) m.push_back(static_cast<uint8_t>(rng()));
        }
        break;
    }
  }
}

}  // namespace nas::test
