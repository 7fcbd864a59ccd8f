#include "nas/enums/catalogue.h"

#include <algorithm>

namespace nas::enums {

std::span<const EnumItemRecord> EnumItems(const EnumTypeRecord& type) {
  return AllEnumItems().subspan(type.firstItem, type.itemCount);
}

const EnumTypeRecord* FindEnumType(std::string_view name) {
  const auto types = EnumTypes();
  const auto index = EnumTypesByName();
  auto it = std::lower_bound(index.begin(), index.end(), name,
                             [&](std::uint16_t i, std::string_view key) {
                               return std::string_view(types[i].Name()) < key;
                             });
  if (it == index.end() || types[*it].Name() != name) return nullptr;
  return &types[*it];
}

const char* EnumLabel(const EnumTypeRecord& type, std::int32_t value) {
  for (const auto& item : EnumItems(type)) {
    if (item.value == value) return item.Label();
  }
  return nullptr;
}

}  // namespace nas::enums
