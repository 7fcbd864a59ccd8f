#pragma once

// The process-wide registry of top-level type descriptors. It owns what is
// registered and destroys it when the library is unloaded (or the process
// ends). Descriptors are built on the first conversion: all of them, or only
// the part a conversion needs (EnsureSomeTypesBuilt), the rest on demand.
// Every build runs with the registry's descriptor arena open (types.h), so
// the whole catalogue is released at once.

#include <stdint.h>

#include "nas/types.h"

namespace nas {

// The registered descriptors, in registration order. Builders append with
// Push, or with Reserve(1) and a store at slot count. When only part of the
// types has been built, the rest are built first, so that the list is
// always the whole one.
NasPtrArray<NasTypeDesc>& NasTypeRegistry();

// Appends type to the registry, which owns it from now on (also when the
// append fails for want of memory: the type is then deleted and the exception
// passed on); returns the new count. During a partial build the type is left
// to the registry's arena instead, unlisted: the whole build lists it later,
// in its own order.
uint32_t RegisterType(NasTypeDesc* type);

// The most recently registered descriptor named exactly `name`, or nullptr
// (after completing a partial build, as NasTypeRegistry does).
NasTypeDesc* FindRegisteredType(const char* name);

// Runs buildAll once per load of the library, also when several threads
// convert at the same time, allocating what it builds in the registry's
// descriptor arena. When buildAll throws (out of memory), the
// exception goes to the caller, what it listed is taken off the registry,
// and the next call runs it again. buildAll must list (RegisterType), in
// its order, the descriptors earlier partial builds made, and build the rest.
void EnsureTypesBuilt(void (*buildAll)());

// Runs buildSome, which builds part of what buildAll does (skipping what is
// built already), unless buildAll has run; under the same lock and in the
// same arena as buildAll, but registering nothing. Anything that lists or
// looks up registered types afterwards runs buildAll first.
void EnsureSomeTypesBuilt(void (*buildAll)(), void (*buildSome)());

// Runs the whole build when a partial build has run without it; nothing
// otherwise, and nothing when called from inside a build.
void CompleteTypeBuild();

}  // namespace nas
