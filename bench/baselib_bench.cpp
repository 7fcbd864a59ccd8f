// Typed element transfers through the buffered descriptor against plain
// buffered stdio on the same 256 MiB.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/io.h"
#include "ratio.h"

namespace {

// Times moving 256 MiB of 32-bit values through an iodesc and through stdio, both with a 64 KiB
// buffer and 4096 elements a call. One fixture is shared: its chunk is the source of the writes,
// and its path names the single file that the writes fill and the reads consume, so a write has to
// run before a read. TypedWrite and TypedRead hold the loops, and thin wrappers choose the element
// code.
constexpr size_t kTotal = 256u << 20;
constexpr size_t kChunk = 4096;  // elements per call
constexpr int32_t kBuffer = 64 << 10;

struct Fixture {
  std::string path;
  std::vector<uint32_t> chunk = std::vector<uint32_t>(kChunk);
  Fixture() {
    const char* dir = getenv("TMPDIR");
    path = std::string(dir ? dir : "/tmp") + "/baselib_bench_" + std::to_string(getpid());
    // The product is cut to its low 32 bits: element 2 is 5308871522 - 4294967296 = 1013904226.
    for (size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<uint32_t>(i * 2654435761u);
  }
  // F() keeps the fixture in a static, so this runs at process exit, after the last read has used
  // the file.
  ~Fixture() { unlink(path.c_str()); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// 268435456 / (4096 * 4) = 16384 calls. The division leaves no remainder, so the calls move
// exactly kTotal bytes.
constexpr size_t kCalls = kTotal / (kChunk * sizeof(uint32_t));

void BM_PlainWrite(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    FILE* fp = fopen(f.path.c_str(), "wb");
    // stdio takes a new buffer only before the first transfer; the null pointer leaves the
    // allocation to stdio.
    setvbuf(fp, nullptr, _IOFBF, kBuffer);
    for (size_t i = 0; i < kCalls; ++i)
      if (fwrite(f.chunk.data(), sizeof(uint32_t), kChunk, fp) != kChunk)
        state.SkipWithError("fwrite failed");
    // fclose writes out what is still buffered, so it belongs inside the timed loop.
    fclose(fp);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void TypedWrite(benchmark::State& state, int32_t code) {
  auto& f = F();
  for (auto _ : state) {
    iodesc d{};
    d.read = read_file_w32;
    d.write = write_file_w32;
    d.seek = seek_file_w32;
    // A nonzero open result skips the buffer allocation. The break is needed because SkipWithError
    // does not leave the loop by itself.
    if (open_file_w32(&d, f.path.c_str(), 0x302) != 0 || !alloc_iobuf(&d, kBuffer)) {
      state.SkipWithError("open failed");
      break;
    }
    for (size_t i = 0; i < kCalls; ++i)
      if (io_write(&d, f.chunk.data(), kChunk, code) != static_cast<int32_t>(kChunk))
        state.SkipWithError("io_write failed");
    close_file_w32(&d);
    free_iobuf(&d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_TypedWrite(benchmark::State& state) {
  TypedWrite(state, IO_U32LE);
}
void BM_TypedWriteBigEndian(benchmark::State& state) {
  TypedWrite(state, IO_U32BE);
}

void BM_PlainRead(benchmark::State& state) {
  auto& f = F();
  std::vector<uint32_t> in(kChunk);
  for (auto _ : state) {
    FILE* fp = fopen(f.path.c_str(), "rb");
    setvbuf(fp, nullptr, _IOFBF, kBuffer);
    for (size_t i = 0; i < kCalls; ++i)
      if (fread(in.data(), sizeof(uint32_t), kChunk, fp) != kChunk)
        state.SkipWithError("fread failed");
    fclose(fp);
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void TypedRead(benchmark::State& state, int32_t code) {
  auto& f = F();
  std::vector<uint32_t> in(kChunk);
  for (auto _ : state) {
    iodesc d{};
    d.read = read_file_w32;
    d.write = write_file_w32;
    d.seek = seek_file_w32;
    if (open_file_w32(&d, f.path.c_str(), 0x001) != 0 || !alloc_iobuf(&d, kBuffer)) {
      state.SkipWithError("open failed");
      break;
    }
    // Only the element count is checked, not the values, so the byte order that the last write
    // used does not matter here.
    for (size_t i = 0; i < kCalls; ++i)
      if (io_read(&d, in.data(), kChunk, code) != static_cast<int32_t>(kChunk))
        state.SkipWithError("io_read failed");
    close_file_w32(&d);
    free_iobuf(&d);
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_TypedRead(benchmark::State& state) {
  TypedRead(state, IO_U32LE);
}
void BM_TypedReadBigEndian(benchmark::State& state) {
  TypedRead(state, IO_U32BE);
}

// Writes come first so that the reads find the file.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWriteBigEndian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedReadBigEndian)->Unit(benchmark::kMillisecond);

// Runs during static initialisation. The strings must equal the registered benchmark names; both
// byte orders are held against the same plain baseline.
const bool registered = [] {
  bench::ReportRatio("BM_TypedWrite", "BM_PlainWrite", 1.3);
  bench::ReportRatio("BM_TypedRead", "BM_PlainRead", 1.3);
  bench::ReportRatio("BM_TypedWriteBigEndian", "BM_PlainWrite", 1.3);
  bench::ReportRatio("BM_TypedReadBigEndian", "BM_PlainRead", 1.3);
  return true;
}();

}  // namespace
