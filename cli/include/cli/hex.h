#pragma once

// Hex text to octets, one reading for every tool: pairs of hex digits, with
// blanks, tabs, line ends, ':' and '-' between them ignored, and an optional
// "0x" in front (after leading blanks). Anything else, or an odd number of
// digits, is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Fills `out` (kept for its capacity between calls); false for text that is
// not hex, `out` then empty.
bool ParseHexInto(std::string_view text, std::vector<std::uint8_t>& out);

inline std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!ParseHexInto(text, out)) return std::nullopt;
  return out;
}

// Octets as upper-case hex pairs, `separator` between them ("05 22 11"):
// what ParseHex reads back.
std::string FormatHex(const std::vector<std::uint8_t>& octets, std::string_view separator = " ");

// At most the first `limit` characters of a refused text for a message,
// printable ASCII as it is and other octets as \xNN, "..." when cut.
std::string Quote(std::string_view text, std::size_t limit = 40);

}  // namespace cli
