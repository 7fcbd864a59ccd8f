/*
 * Catches what a decode writes to standard error, renders a message as the library's text, and
 * handles a run's settings and tally. OurText needs a live ErrorTap, which points descriptor 2 of
 * the whole process at a temporary file. It asks the tap before and after the decode whether that
 * file grew.
 */
#include "oracle_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "nas/lib/print_message.h"

namespace nas::test {

ErrorTap::ErrorTap() {
  fflush(stderr);
  saved_ = dup(2);
  file_ = tmpfile();
  if (file_ != nullptr) dup2(fileno(file_), 2);
}

ErrorTap::~ErrorTap() {
  // Flushed before descriptor 2 is restored, so buffered text still lands in the file.
  fflush(stderr);
  if (saved_ >= 0) dup2(saved_, 2);
  if (saved_ >= 0) close(saved_);
  if (file_ != nullptr) fclose(file_);
}

bool ErrorTap::Wrote() {
  fflush(stderr);
  const off_t end = lseek(2, 0, SEEK_END);
  const bool wrote = end != last_;
  last_ = end;
  return wrote;
}

std::string OurText(const std::vector<uint8_t>& message, int32_t mode, ErrorTap& tap) {
  constexpr size_t kCapacity = 1 << 20;
  // One buffer serves every call, so calls must not overlap between threads.
  static const std::unique_ptr<char[]> text = std::make_unique<char[]>(kCapacity);
  text[0] = '\0';
  int32_t len = 0;
  // Moves the mark past earlier output, which would otherwise count against this message.
  tap.Wrote();
  PrintNasMessageInto(message.data(), static_cast<int32_t>(message.size()), text.get(), kCapacity,
                      &len, mode);
  if (tap.Wrote() || len <= 0) return "";
  return std::string(text.get(), static_cast<size_t>(len));
}

std::string Number(const std::string& v) {
  // Hex goes first: the digit scan below would stop at the x and turn "0x1b" into "0".
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    char* end = nullptr;
    const unsigned long long n = strtoull(v.c_str() + 2, &end, 16);
    if (*end == '\0') return std::to_string(n);
  }
  size_t digits = 0;
  while (digits < v.size() && isdigit(static_cast<unsigned char>(v[digits]))) ++digits;
  // At most nine digits, so stoul cannot overflow; longer runs come back unchanged.
  if (digits > 0 && digits < 10) return std::to_string(std::stoul(v.substr(0, digits)));
  return v;
}

OracleRun RunFromEnvironment(const char* seedVariable, const char* countVariable, OracleRun given) {
  // Base 0 also takes hex with 0x, and reads a leading 0 as octal.
  if (const char* s = getenv(seedVariable)) given.seed = strtoull(s, nullptr, 0);
  if (const char* c = getenv(countVariable)) given.count = atoi(c);
  return given;
}

void ReportOutcome(uint64_t seed, const OracleOutcome& out) {
  // ADD_FAILURE does not end the test, so the counts still print.
  for (const std::string& f : out.faults) ADD_FAILURE() << f;
  std::cout << "seed " << seed << ": " << out.compared << " messages compared, " << out.fields
            << " fields, " << out.faults.size() << " disagreements\n";
  for (const auto& [key, n] : out.perKey) std::cout << "  " << key << ": " << n << "\n";
  for (const auto& [reason, n] : out.leftOut)
    std::cout << "  left out, " << reason << ": " << n << "\n";
}

}  // namespace nas::test
