#pragma once

// The process-wide registry of top-level type descriptors. It owns what is
// registered and destroys it when the library is unloaded (or the process
// ends); descriptors are built on the first conversion, exactly once. The
// build runs with the registry's descriptor arena open (types.h), so the
// whole catalogue is released at once.

#include <stdint.h>

#include "nas/types.h"

namespace nas {

// The registered descriptors, in registration order. Builders append with
// Push, or with Reserve(1) and a store at slot count.
NasPtrArray<NasTypeDesc>& NasTypeRegistry();

// Appends type to the registry, which owns it from now on (also when the
// append fails for want of memory: the type is then deleted and the exception
// passed on); returns the new count.
uint32_t RegisterType(NasTypeDesc* type);

// The most recently registered descriptor named exactly `name`, or nullptr.
NasTypeDesc* FindRegisteredType(const char* name);

// Runs buildAll once per load of the library, also when several threads
// convert at the same time, allocating what it builds in the registry's
// descriptor arena. When buildAll throws (out of memory), the
// exception goes to the caller and the next call runs it again.
void EnsureTypesBuilt(void (*buildAll)());

}  // namespace nas
