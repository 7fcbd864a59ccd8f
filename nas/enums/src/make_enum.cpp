#include "nas/enums/make_enum.h"

#include <memory>

namespace nas::enums {

NasEnumDesc* MakeEnumFromRecord(const EnumTypeRecord& record, std::int32_t bitWidth) {
  // The record's texts are generated tables of static storage: referred to,
  // not copied.
  auto type = std::make_unique<NasEnumDesc>(NasStaticText{record.Name(), record.nameSize},
                                            static_cast<std::uint32_t>(bitWidth));
  const auto items = EnumItems(record);
  // One slot array of the final size, not one regrown every eight items.
  const auto count = static_cast<std::uint32_t>(items.size());
  type->enumItems.Reserve(count);
  if (NasDescArena* arena = NasDescArena::Active(); arena != nullptr && count > 0) {
    // In an arena nothing is freed one by one: the items go in one block.
    auto* block = static_cast<NasEnumItem*>(
        arena->Allocate(count * sizeof(NasEnumItem), alignof(NasEnumItem)));
    NasPtrArray<NasEnumItem>& slots = type->enumItems;
    for (const auto& item : items)
      slots.items[slots.count++] =
          new (block++) NasEnumItem(NasStaticText{item.Label(), item.labelSize}, item.value);
  } else {
    for (const auto& item : items)
      type->AddItem(NasStaticText{item.Label(), item.labelSize}, item.value);
  }
  if (const char* text = record.DefaultText()) type->defaultText.Borrow(text);
  type->IndexItems();
  return type.release();
}

}  // namespace nas::enums
