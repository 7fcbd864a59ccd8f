// Runs a fuzz target over stored inputs, so the faults a fuzzer found stay
// fixed in builds without libFuzzer. Arguments: files or folders of inputs.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    // The error_code forms make a path that cannot be examined count as neither folder nor file,
    // so it reaches the message below instead of throwing.
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      // Only the folder's own files are taken, not those of subfolders, and names starting with a
      // dot are skipped.
      for (const auto& e : fs::directory_iterator(argv[i]))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
          inputs.push_back(e.path());
    } else if (fs::is_regular_file(argv[i], ec)) {
      inputs.push_back(argv[i]);
    } else {
      fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
      // Stops before any input has run, so a mistyped path cannot pass for a successful replay.
      return 2;
    }
  }
  // Folder iteration has no set order; sorting makes runs repeatable.
  std::sort(inputs.begin(), inputs.end());
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    printf("replay %s (%zu bytes)\n", p.filename().c_str(), bytes.size());
    // Flushed before the call, because a crash in the target would lose buffered output and with
    // it the name of the input at fault.
    fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
