#include "nas/enums/make_enum.h"

#include <memory>

namespace nas::enums {

NasEnumDesc* MakeEnumFromRecord(const EnumTypeRecord& record, std::int32_t bitWidth) {
  // The record's texts are generated tables of static storage: referred to,
  // not copied.
  auto type = std::make_unique<NasEnumDesc>(NasStaticText{record.Name()},
                                            static_cast<std::uint32_t>(bitWidth));
  const auto items = EnumItems(record);
  // One slot array of the final size, not one regrown every eight items.
  type->enumItems.Reserve(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) type->AddItem(NasStaticText{item.Label()}, item.value);
  if (const char* text = record.DefaultText()) type->defaultText.Borrow(text);
  return type.release();
}

EnumFactory FindEnumFactory(std::string_view name) {
  const EnumTypeRecord* record = FindEnumType(name);
  if (record == nullptr) return nullptr;
  return EnumFactories()[static_cast<std::size_t>(record - EnumTypes().data())];
}

}  // namespace nas::enums
