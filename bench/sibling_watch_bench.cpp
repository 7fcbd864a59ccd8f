// The first look of a sibling-library watch (a new watch, the folder and the
// library's file watched, the file looked at), as every run of a tool that
// prints through a sibling pays it once: in a folder the kernel holds a
// hundred thousand names of (looked up and missing, as a shared temporary or
// program folder gathers them) against a quiet one. The busy folder must
// cost about what the quiet one does: a walk of the folder's names made it
// thirty times dearer, while a busy machine's noise moves a few looks
// threefold.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/sibling_library.h"
#include "ratio.h"
#include "tshark.h"

namespace {

// Each look is in a folder of its own that nothing watched before: the
// kernel does the work for a folder when its first watch is set. Both runs
// look up the same hundred thousand missing names first, the quiet one in
// another folder, so that both start from the same caches.
void BM_FirstLook(benchmark::State& state, bool busy) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      bench::TempDir dir, other;
      if (dir.path.empty() || other.path.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        state.ResumeTiming();
        break;
      }
      const std::string& names = busy ? dir.path : other.path;
      struct stat st;
      for (int i = 0; i < 100000; ++i) {
        const std::string name = names + "/missing" + std::to_string(i);
        benchmark::DoNotOptimize(stat(name.c_str(), &st));
      }
      const std::string path = dir.path + "/libsibling.so";
      std::optional<platform::SiblingFileWatch> watch;
      platform::SiblingFileWatch::Seen seen;
      state.ResumeTiming();
      watch.emplace();
      benchmark::DoNotOptimize(watch->Changed(dir.path, path, seen));
      state.PauseTiming();
      // Closing a watch waits for the kernel to let go of its marks, which
      // a tool pays once at its exit, not at its first look.
      watch.reset();
    }
    state.ResumeTiming();
  }
}

const int kRegistered = [] {
  benchmark::RegisterBenchmark("BM_FirstLook/quiet", BM_FirstLook, false)->Iterations(5);
  benchmark::RegisterBenchmark("BM_FirstLook/busy", BM_FirstLook, true)->Iterations(5);
  bench::ReportRatio("BM_FirstLook/busy/iterations:5", "BM_FirstLook/quiet/iterations:5", 5.0);
  return 0;
}();

}  // namespace
