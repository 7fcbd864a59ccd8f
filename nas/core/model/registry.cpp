#include "nas/registry.h"

#include <string.h>

#include <mutex>

namespace nas {

namespace {

// Destroyed with the library (or at process end), and every registered
// descriptor with it.
struct Registry {
  NasPtrArray<NasTypeDesc> types;
  ~Registry() { types.DeleteAll(); }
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
    return TheRegistry().types.Push(type);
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
  if (buildAll != nullptr) std::call_once(g_built, buildAll);
}

}  // namespace nas
