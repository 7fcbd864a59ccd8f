#pragma once

// The enumerated-type catalogue as plain constant tables: every enumerated
// field type of the decoded NAS and RR records with its width, its items in
// catalogue order and its default text. Built from nas/enums/data at build
// time; the MakeEnum_ factories build their types from these records.

#include <cstdint>
#include <span>
#include <string_view>

namespace nas::enums {

struct EnumItemRecord {
  std::int32_t value;
  const char* label;
};

struct EnumTypeRecord {
  const char* name;
  std::int32_t width;
  const char* defaultText;  // nullptr when the type has none
  std::uint32_t firstItem;  // index into AllEnumItems()
  std::uint32_t itemCount;
  std::uint32_t group;  // index into EnumGroups()
};

// One group per data file, in the order the build lists them.
struct EnumGroupRecord {
  const char* name;
  std::uint32_t firstType;
  std::uint32_t typeCount;
};

// All types in catalogue order (the order of the factories).
std::span<const EnumTypeRecord> EnumTypes();
std::span<const EnumItemRecord> AllEnumItems();
std::span<const EnumGroupRecord> EnumGroups();
// Indices into EnumTypes(), sorted by name (byte order).
std::span<const std::uint16_t> EnumTypesByName();

std::span<const EnumItemRecord> EnumItems(const EnumTypeRecord& type);
// nullptr when no type has this exact name.
const EnumTypeRecord* FindEnumType(std::string_view name);
// Label of the first item with this value, nullptr when none has it.
const char* EnumLabel(const EnumTypeRecord& type, std::int32_t value);

}  // namespace nas::enums
