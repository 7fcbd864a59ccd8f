// deenc against direct calls of zlib and liblz4 on the same 16 MiB payloads.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include "cfgunpack/deenc.h"
#include "container.h"
#include "ratio.h"

namespace {

// Measures what deenc adds to bare decompression. A fixture built on first use compresses one
// sample with zlib and with lz4 and wraps each payload in a container; the deenc runs take the
// container, the direct runs the payload itself. They all write into the fixture's dst, so they
// must not run concurrently.
constexpr std::size_t kSize = 16u << 20;

struct Fixture {
  // Members initialise in declaration order: plain must precede the payloads made from it, and the
  // payloads the containers that hold them.
  cfgtest::Bytes plain = cfgtest::Sample(kSize, 11);
  cfgtest::Bytes zlib = cfgtest::Zlib(plain);
  cfgtest::Bytes lz4 = cfgtest::Lz4(plain);
  cfgtest::Bytes zlibContainer = cfgtest::MakeContainer(1, static_cast<int32_t>(kSize),
                                                        static_cast<int32_t>(zlib.size()), zlib);
  cfgtest::Bytes lz4Container =
      cfgtest::MakeContainer(2, static_cast<int32_t>(kSize), static_cast<int32_t>(lz4.size()), lz4);
  cfgtest::Bytes dst = cfgtest::Bytes(kSize);
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Deenc(benchmark::State& state, const cfgtest::Bytes& container) {
  auto& f = F();
  for (auto _ : state) {
    // Set to 0 on each pass so that a length left from the pass before cannot satisfy the check.
    // deenc is told no capacity, so dst has to hold the whole plain size.
    int32_t len = 0;
    if (deenc(container.data(), static_cast<int32_t>(container.size()), f.dst.data(), &len) != 1 ||
        len != static_cast<int32_t>(kSize))
      state.SkipWithError("deenc failed");
    benchmark::DoNotOptimize(f.dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_DeencZlib(benchmark::State& state) {
  Deenc(state, F().zlibContainer);
}
void BM_DeencLz4(benchmark::State& state) {
  Deenc(state, F().lz4Container);
}

void BM_DirectZlib(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    // uncompress reads len as the room in dst and overwrites it with the size produced, so it is
    // set again on each pass.
    uLongf len = kSize;
    if (uncompress(f.dst.data(), &len, f.zlib.data(), f.zlib.size()) != Z_OK || len != kSize)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(f.dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_DirectLz4(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(f.lz4.data()),
                                      reinterpret_cast<char*>(f.dst.data()),
                                      static_cast<int>(f.lz4.size()), static_cast<int>(kSize));
    // An error gives a negative number, so one comparison catches both a failure and a short
    // result.
    if (n != static_cast<int>(kSize)) state.SkipWithError("LZ4_decompress_safe failed");
    benchmark::DoNotOptimize(f.dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_DirectZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeencZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeencLz4)->Unit(benchmark::kMillisecond);

// The 1.05 leaves deenc 5 percent for its own work: 105 ms where the direct call takes 100 ms.
const bool registered = [] {
  bench::ReportRatio("BM_DeencZlib", "BM_DirectZlib", 1.05);
  bench::ReportRatio("BM_DeencLz4", "BM_DirectLz4", 1.05);
  return true;
}();

}  // namespace
