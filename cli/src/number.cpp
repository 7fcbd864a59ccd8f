#include "cli/number.h"

namespace cli {

bool ParseDecimal(std::string_view text, long min, long max, long& value) {
  bool minus = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    minus = text[0] == '-';
    text.remove_prefix(1);
  }
  // Eighteen digits fit a long whatever their sign; any range a tool takes
  // is far smaller.
  if (text.empty() || text.size() > 18) return false;
  long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (minus) v = -v;
  if (v < min || v > max) return false;
  value = v;
  return true;
}

}  // namespace cli
