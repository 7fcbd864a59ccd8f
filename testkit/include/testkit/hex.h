#pragma once

// Hex text to octets, shared by the tests and the command-line tools: pairs of
// hex digits, with blanks, tabs, line ends, ':' and '-' between them ignored,
// and an optional "0x" in front. nullopt for any other character or an odd
// digit count.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

inline std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  int high = -1;
  for (const char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') {
      v = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      v = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      v = ch - 'A' + 10;
    } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ':' || ch == '-') {
      continue;
    } else {
      return std::nullopt;
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return out;
}

// Octets as upper-case hex pairs, `separator` between them ("05 22 11"):
// what ParseHex reads back.
inline std::string FormatHex(const std::vector<std::uint8_t>& octets,
                             std::string_view separator = " ") {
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

}  // namespace testkit
