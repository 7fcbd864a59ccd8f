#pragma once

// Building enumerated types from the catalogue records. The generated
// MakeEnum_ factories (nas/enums/factories.h) are thin wrappers over
// MakeEnumFromRecord.

#include <cstdint>
#include <span>
#include <string_view>

#include "nas/enums/catalogue.h"
#include "nas/types.h"

namespace nas::enums {

// A new type that the caller owns: the record's name, the given width, every
// item in catalogue order and the default text, if any. The texts are the
// record's own (static storage), referred to rather than copied. Running out
// of memory throws std::bad_alloc after releasing what was built.
NasEnumDesc* MakeEnumFromRecord(const EnumTypeRecord& record, std::int32_t bitWidth);

using EnumFactory = NasEnumDesc* (*)(std::int32_t bitWidth);

// The MakeEnum_ factories, aligned with EnumTypes().
std::span<const EnumFactory> EnumFactories();
// The factory of the type with this exact name; nullptr when there is none.
EnumFactory FindEnumFactory(std::string_view name);

}  // namespace nas::enums
