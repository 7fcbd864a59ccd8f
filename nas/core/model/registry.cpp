#include "nas/registry.h"

#include <string.h>

#include <atomic>
#include <mutex>

namespace nas {

namespace {

// Destroyed with the library (or at process end), and every registered
// descriptor with it. The builds allocate in the arena: those descriptors go
// with its blocks in one step, without a destructor walk (they own nothing
// else, and descriptors are only read after they are built); descriptors
// registered from the heap are deleted one by one.
struct Registry {
  NasDescArena arena;  // declared first: it goes last
  NasPtrArray<NasTypeDesc> types;
  ~Registry() {
    for (uint32_t i = 0; i < types.count; ++i)
      if (arena.Owns(types.items[i])) types.items[i] = nullptr;
    types.DeleteAll();
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Builds run one at a time under g_buildLock. A thread inside one notes
// which kind (t_building), so that RegisterType knows whether to list, and
// so that a lookup from inside a build does not start another.
enum Building : int { kNotBuilding = 0, kWholeBuild = 1, kPartialBuild = 2 };
std::mutex g_buildLock;
std::atomic<bool> g_allBuilt{false};
// The whole build, once a partial build has run without it.
std::atomic<void (*)()> g_pendingAll{nullptr};
thread_local int t_building = kNotBuilding;

class BuildingScope {
 public:
  explicit BuildingScope(int kind) : arena_(TheRegistry().arena) { t_building = kind; }
  ~BuildingScope() { t_building = kNotBuilding; }
  BuildingScope(const BuildingScope&) = delete;
  BuildingScope& operator=(const BuildingScope&) = delete;

 private:
  NasDescArena::Scope arena_;
};

}  // namespace

NasPtrArray<NasTypeDesc>& NasTypeRegistry() {
  CompleteTypeBuild();
  return TheRegistry().types;
}

uint32_t RegisterType(NasTypeDesc* type) {
  NasPtrArray<NasTypeDesc>& types = TheRegistry().types;
  // The arena holds it; the whole build lists it.
  if (t_building == kPartialBuild) return types.count;
  try {
    // Doubling: in the build arena every outgrown slot array stays behind.
    if (types.count == types.capacity) types.Reserve(types.capacity > 8 ? types.capacity : 8);
    return types.Push(type);
  } catch (...) {
    delete type;
    throw;
  }
}

NasTypeDesc* FindRegisteredType(const char* name) {
  if (name == nullptr) return nullptr;
  const NasPtrArray<NasTypeDesc>& types = NasTypeRegistry();
  for (uint32_t i = types.count; i > 0; --i) {
    NasTypeDesc* t = types.items[i - 1];
    if (t != nullptr && strcmp(t->Name(), name) == 0) return t;
  }
  return nullptr;
}

void EnsureTypesBuilt(void (*buildAll)()) {
  if (buildAll == nullptr || g_allBuilt.load(std::memory_order_acquire)) return;
  if (t_building != kNotBuilding) return;
  std::lock_guard<std::mutex> lock(g_buildLock);
  if (g_allBuilt.load(std::memory_order_relaxed)) return;
  NasPtrArray<NasTypeDesc>& types = TheRegistry().types;
  const uint32_t listed = types.count;
  try {
    BuildingScope building(kWholeBuild);
    buildAll();
  } catch (...) {
    // What the failed build listed lives in the arena and stays built; the
    // next run lists it again.
    while (types.count > listed) types.items[--types.count] = nullptr;
    throw;
  }
  g_allBuilt.store(true, std::memory_order_release);
}

void EnsureSomeTypesBuilt(void (*buildAll)(), void (*buildSome)()) {
  if (buildAll == nullptr || buildSome == nullptr) return;
  if (g_allBuilt.load(std::memory_order_acquire) || t_building != kNotBuilding) return;
  std::lock_guard<std::mutex> lock(g_buildLock);
  if (g_allBuilt.load(std::memory_order_relaxed)) return;
  g_pendingAll.store(buildAll, std::memory_order_release);
  BuildingScope building(kPartialBuild);
  buildSome();
}

void CompleteTypeBuild() {
  if (t_building != kNotBuilding || g_allBuilt.load(std::memory_order_acquire)) return;
  if (void (*all)() = g_pendingAll.load(std::memory_order_acquire)) EnsureTypesBuilt(all);
}

}  // namespace nas
