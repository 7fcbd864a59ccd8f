// The lz4 library is loaded on first use, from this library's own folder (or
// its lib subfolder) and else from the system's library path, so that a host
// can ship its own copy beside us. The current folder is never searched.
#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "platform/debug_output.h"
#include "platform/module_path.h"
#include "unpack.h"

namespace cfgunpack {
namespace {

using DecompressFn = int (*)(const char*, char*, int, int);
using CompressFn = int (*)(const char*, char*, int, int);

constexpr const char* kLz4FileName = "liblz4.so.1";

struct Binding {
  void* handle = nullptr;
  DecompressFn decompress = nullptr;
  CompressFn compress = nullptr;  // looked up for completeness, never called
};

std::mutex g_mu;
Binding g_binding;
std::optional<std::vector<std::string>> g_testCandidates;

bool IsFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> Candidates() {
  if (g_testCandidates) return *g_testCandidates;
  std::vector<std::string> c;
  const std::string own = platform::ModuleFolderOf(reinterpret_cast<const void*>(&Candidates));
  if (!own.empty()) {
    c.push_back(own + "/" + kLz4FileName);
    c.push_back(own + "/lib/" + kLz4FileName);
  }
  c.push_back(kLz4FileName);  // bare name: the system's library path
  return c;
}

void LoadLz4Library() {
  if (g_binding.handle != nullptr) return;
  for (const auto& path : Candidates()) {
    const bool bare = path.find('/') == std::string::npos;
    if (!bare && !IsFile(path)) continue;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) continue;
    g_binding.handle = h;
    g_binding.compress = reinterpret_cast<CompressFn>(::dlsym(h, "LZ4_compress_default"));
    g_binding.decompress = reinterpret_cast<DecompressFn>(::dlsym(h, "LZ4_decompress_safe"));
    return;
  }
}

}  // namespace

bool Lz4DecompressExact(const std::uint8_t* payload, std::int32_t packedSize, std::uint8_t* dst,
                        std::int32_t expectedSize, bool& available) {
  DecompressFn fn = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    LoadLz4Library();
    fn = g_binding.decompress;
  }
  available = fn != nullptr;
  if (!available) {
    platform::DebugOutput("lz4 DLL Load Fail!");
    return false;
  }
  const int n = fn(reinterpret_cast<const char*>(payload), reinterpret_cast<char*>(dst),
                   packedSize, expectedSize);
  return n == expectedSize;
}

void FreeLz4Library() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_binding.handle == nullptr) return;
  g_binding.decompress = nullptr;
  g_binding.compress = nullptr;
  ::dlclose(g_binding.handle);
  g_binding.handle = nullptr;
}

void SetLz4CandidatesForTest(std::vector<std::string> candidates) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_testCandidates = std::move(candidates);
}

namespace {
__attribute__((destructor)) void UnloadLz4() { FreeLz4Library(); }
}  // namespace

}  // namespace cfgunpack
