#include "cli/hex.h"

namespace cli {

namespace {

// Per character: its digit value, kSkip for a separator, kBad otherwise. A
// table, as the batch tools parse every octet of their input through it.
constexpr std::uint8_t kSkip = 16, kBad = 17;
struct HexTable {
  std::uint8_t v[256];
  constexpr HexTable() : v() {
    for (int c = 0; c < 256; ++c) v[c] = kBad;
    for (int c = '0'; c <= '9'; ++c) v[c] = std::uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) v[c] = std::uint8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) v[c] = std::uint8_t(c - 'A' + 10);
    for (char c : {' ', '\t', '\n', '\r', ':', '-'}) v[std::uint8_t(c)] = kSkip;
  }
};
constexpr HexTable kHex;

}  // namespace

bool ParseHexInto(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::size_t lead = text.find_first_not_of(" \t\r\n");
  text.remove_prefix(lead == std::string_view::npos ? text.size() : lead);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // Every octet takes two digits: half the text is room enough.
  out.resize(text.size() / 2);
  std::uint8_t* o = out.data();
  std::size_t k = 0;
  int high = -1;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* const end = p + text.size();
  while (p != end) {
    // Most text is digits without separators: four octets at a time, while
    // none of the eight characters is anything else (a value of 16 or more).
    if (high < 0) {
      while (end - p >= 8) {
        const unsigned d0 = kHex.v[p[0]], d1 = kHex.v[p[1]], d2 = kHex.v[p[2]], d3 = kHex.v[p[3]],
                       d4 = kHex.v[p[4]], d5 = kHex.v[p[5]], d6 = kHex.v[p[6]], d7 = kHex.v[p[7]];
        if ((d0 | d1 | d2 | d3 | d4 | d5 | d6 | d7) >= 16) break;
        o[k] = std::uint8_t(d0 << 4 | d1);
        o[k + 1] = std::uint8_t(d2 << 4 | d3);
        o[k + 2] = std::uint8_t(d4 << 4 | d5);
        o[k + 3] = std::uint8_t(d6 << 4 | d7);
        k += 4;
        p += 8;
      }
    }
    // The rest one character at a time: up to eight, then four at a time
    // again.
    const std::uint8_t* const stop = end - p > 8 ? p + 8 : end;
    for (; p != stop; ++p) {
      const std::uint8_t d = kHex.v[*p];
      if (d == kSkip) continue;
      if (d == kBad) {
        out.clear();
        return false;
      }
      if (high < 0) {
        high = d;
      } else {
        o[k++] = std::uint8_t(high << 4 | d);
        high = -1;
      }
    }
  }
  out.resize(k);
  if (high >= 0) {
    out.clear();
    return false;
  }
  return true;
}

std::string FormatHex(const std::vector<std::uint8_t>& octets, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(octets.size() * (2 + separator.size()));
  for (const std::uint8_t o : octets) {
    if (!out.empty()) out += separator;
    out += kDigits[o >> 4];
    out += kDigits[o & 15];
  }
  return out;
}

std::string Quote(std::string_view text, std::size_t limit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const std::size_t n = text.size() < limit ? text.size() : limit;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  if (n < text.size()) out += "...";
  return out;
}

}  // namespace cli
