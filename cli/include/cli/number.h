#pragma once

// Numbers on a command line or in a batch line: decimal only, so that "08"
// is eight and "010" ten, whole words only, within the range the caller
// names.
#include <string_view>

namespace cli {

bool ParseDecimal(std::string_view text, long min, long max, long& value);

template <class Int>
bool ParseDecimal(std::string_view text, long min, long max, Int& value) {
  long v = 0;
  if (!ParseDecimal(text, min, max, v)) return false;
  value = static_cast<Int>(v);
  return true;
}

}  // namespace cli
