#include "nas/registry.h"

#include <string.h>

#include <mutex>

namespace nas {

namespace {

// Destroyed with the library (or at process end), and every registered
// descriptor with it. The bulk build allocates in the arena: those
// descriptors go with its blocks in one step, without a destructor walk
// (they own nothing else, and descriptors are only read after the build);
// descriptors registered from the heap are deleted one by one.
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

std::once_flag g_built;

}  // namespace

NasPtrArray<NasTypeDesc>& NasTypeRegistry() {
  return TheRegistry().types;
}

uint32_t RegisterType(NasTypeDesc* type) {
  try {
    NasPtrArray<NasTypeDesc>& types = TheRegistry().types;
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
  const NasPtrArray<NasTypeDesc>& types = TheRegistry().types;
  for (uint32_t i = types.count; i > 0; --i) {
    NasTypeDesc* t = types.items[i - 1];
    if (t != nullptr && strcmp(t->Name(), name) == 0) return t;
  }
  return nullptr;
}

void EnsureTypesBuilt(void (*buildAll)()) {
  if (buildAll == nullptr) return;
  std::call_once(g_built, [buildAll] {
    NasDescArena::Scope scope(TheRegistry().arena);
    buildAll();
  });
}

}  // namespace nas
