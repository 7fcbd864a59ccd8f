#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace hoststub {

// The journal of host calls that tests read: one line per call, appended to
// the file that TOVAN_HOST_JOURNAL names (nothing is written while it is
// unset or empty). A line is the call's name and its arguments in brackets,
// separated by ", ": texts in double quotes with '"', '\' and control
// characters escaped, a null text as null, numbers in decimal.
class JournalLine {
 public:
  explicit JournalLine(std::string_view call);
  JournalLine& Text(const char* text);
  JournalLine& Number(long long value);
  JournalLine& Real(double value);
  // Writes the line; also done by the destructor when not yet written.
  void Write();
  ~JournalLine();

 private:
  void Separate();
  std::string line_;
  bool first_ = true;
  bool written_ = false;
};

// The quoted, escaped form of a text as the journal writes it.
std::string QuoteText(const char* text);

}  // namespace hoststub
