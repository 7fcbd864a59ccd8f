// Bounded bit reads and copies against unchecked reads of the same fields.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "nas/bits.h"
#include "ratio.h"

namespace {

constexpr int kOctets = 251;  // the largest RR message with its pseudo length
const int kWidths[] = {4, 4, 8, 3, 1, 7, 13, 2, 6, 8, 16, 5, 11, 1, 1, 24};

const std::vector<uint8_t>& Message() {
  static std::vector<uint8_t> m = [] {
    std::vector<uint8_t> v(kOctets);
    for (int i = 0; i < kOctets; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
  }();
  return m;
}

// The read a decoder would do without knowing where its input ends.
uint32_t UncheckedRead(const uint8_t* d, int32_t pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 1 | ((d[(pos + i) >> 3] >> (7 - ((pos + i) & 7))) & 1u);
  return v;
}

template <class Read>
void ReadAllFields(benchmark::State& state, Read read) {
  const uint8_t* d = Message().data();
  for (auto _ : state) {
    uint32_t sum = 0;
    int32_t pos = 0;
    for (int k = 0; pos + 24 <= kOctets * 8; k = (k + 1) % 16) {
      sum += read(d, pos, kWidths[k]);
      pos += kWidths[k];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOctets));
}

void BM_UncheckedFieldReads(benchmark::State& state) {
  ReadAllFields(state, UncheckedRead);
}

void BM_BoundedFieldReads(benchmark::State& state) {
  ReadAllFields(state, [](const uint8_t* d, int32_t pos, int n) {
    return nas::ReadBits(nas::BitSource(d, kOctets), pos, n);
  });
}

// A raw field of several thousand bits, the size the octet-aligned copy is for.
constexpr int kRawOctets = 1000;

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kRawOctets, 0x5A), dst(kRawOctets);
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), kRawOctets);
    benchmark::DoNotOptimize(dst.data());
  }
}

void BM_AlignedCopyBits(benchmark::State& state) {
  std::vector<uint8_t> src(kRawOctets, 0x5A), dst(kRawOctets);
  for (auto _ : state) {
    nas::CopyBits(nas::BitSink(dst.data(), kRawOctets), 0, nas::BitSource(src.data(), kRawOctets),
                  0, kRawOctets * 8);
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK(BM_UncheckedFieldReads);
BENCHMARK(BM_BoundedFieldReads);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_AlignedCopyBits);

const bool registered = [] {
  bench::ReportRatio("BM_BoundedFieldReads", "BM_UncheckedFieldReads", 1.0);
  bench::ReportRatio("BM_AlignedCopyBits", "BM_Memcpy", 1.5);
  return true;
}();

}  // namespace
