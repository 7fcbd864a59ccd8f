/*
 * Parses the entire text or gives nothing: digits build an unsigned magnitude, which is then
 * checked against T's range.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

// A whole decimal number of T's range, no blanks, no leading '+'.
template <class T>
std::optional<T> WholeNumber(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    // For an unsigned T even "-0" is refused.
    if (!std::is_signed_v<T>) return std::nullopt;
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // The magnitude, kept below 2^64.
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, because unsigned overflow would wrap unnoticed.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  if (negative) {
    // For int32_t this is 2147483648: "-2147483648" gives min() directly, since T cannot hold that
    // magnitude to negate it.
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
    if (v > most) return std::nullopt;
    return v == most ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(v));
  }
  if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(v);
}
