#pragma once

// The enumerated-type catalogue as plain constant tables: every enumerated
// field type of the decoded NAS and RR records with its width, its items in
// catalogue order and its default text. Built from nas/enums/data at build
// time; the MakeEnum_ factories build their types from these records.

#include <cstdint>
#include <span>
#include <string_view>

namespace nas::enums {

// Every name, label and default text of the tables, each ended by a NUL. The
// records hold offsets into it rather than pointers: a table of pointers is
// rewritten by the loader in every process that starts, used or not.
const char* EnumTexts();

// A text's length is kept beside its offset: a descriptor built from the
// record then refers to the text without reading it.
constexpr std::uint32_t kTextAtBits = 20;    // the texts fit in a mebibyte
constexpr std::uint32_t kTextSizeBits = 12;  // and each in 4 KiB

struct EnumItemRecord {
  std::int32_t value;
  std::uint32_t labelAt : kTextAtBits;  // offset in EnumTexts()
  std::uint32_t labelSize : kTextSizeBits;

  const char* Label() const { return EnumTexts() + labelAt; }
};

struct EnumTypeRecord {
  static constexpr std::uint32_t kNoText = UINT32_MAX;

  std::uint32_t nameAt : kTextAtBits;  // offset in EnumTexts()
  std::uint32_t nameSize : kTextSizeBits;
  std::int32_t width;
  std::uint32_t defaultAt;  // offset in EnumTexts(), kNoText when the type has none
  std::uint32_t firstItem;  // index into AllEnumItems()
  std::uint32_t itemCount;
  std::uint32_t group;  // index into EnumGroups()

  const char* Name() const { return EnumTexts() + nameAt; }
  // nullptr when the type has none.
  const char* DefaultText() const {
    return defaultAt != kNoText ? EnumTexts() + defaultAt : nullptr;
  }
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
