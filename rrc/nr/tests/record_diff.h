#pragma once
// Which bytes of a caller record an export wrote: the export runs twice over
// a heap record, once filled with 0xA5 and once with 0x5A; a byte is written
// when it differs from the fill in either run, so a written value equal to
// one fill is still seen. Records up to 26 MB.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nrtest {

class RecordDiff {
 public:
  // call(record) returns the export's result; both runs must agree.
  RecordDiff(size_t size, const std::function<int(void*)>& call) : a_(size, 0xA5), b_(size, 0x5A) {
    resultA_ = call(a_.data());
    resultB_ = call(b_.data());
  }
  int result() const { return resultA_ == resultB_ ? resultA_ : -999; }
  bool written(size_t i) const { return a_[i] != 0xA5 || b_[i] != 0x5A; }
  // The written bytes as "offset+count" runs, e.g. "0+2 8+14".
  std::string Runs() const {
    std::string out;
    for (size_t i = 0; i < a_.size();) {
      if (i % kBlock == 0 && !WrittenIn(i, std::min(i + kBlock, a_.size()))) {
        i += kBlock;
        continue;
      }
      if (!written(i)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < a_.size() && written(j)) ++j;
      if (!out.empty()) out += ' ';
      out += std::to_string(i) + "+" + std::to_string(j - i);
      i = j;
    }
    return out;
  }
  // Any byte of [from, to) written; whole blocks compared with memcmp, so
  // that records of many megabytes stay quick to check under the sanitizers.
  bool WrittenIn(size_t from, size_t to) const {
    static const std::vector<uint8_t> fillA(kBlock, 0xA5), fillB(kBlock, 0x5A);
    while (from < to) {
      const size_t n = std::min(kBlock, to - from);
      if (memcmp(a_.data() + from, fillA.data(), n) != 0 ||
          memcmp(b_.data() + from, fillB.data(), n) != 0)
        return true;
      from += n;
    }
    return false;
  }
  // A little-endian value of the first run's record.
  template <class T>
  T Get(size_t offset) const {
    T v{};
    memcpy(&v, a_.data() + offset, sizeof v);
    return v;
  }
  const uint8_t* bytes() const { return a_.data(); }

 private:
  static constexpr size_t kBlock = 4096;
  std::vector<uint8_t> a_, b_;
  int resultA_, resultB_;
};

}  // namespace nrtest
