// The MakeEnum_ factories build the catalogue's types as the core's
// enumerated descriptors.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "nas/enums/catalogue.h"
#include "nas/enums/factories.h"
#include "nas/enums/make_enum.h"

namespace {

using nas::NasEnumDesc;
using nas::enums::EnumItems;
using nas::enums::EnumTypes;

// A factory's type refers to the record's static texts; a clone has copies
// of its own.
void ExpectSameAsRecord(const NasEnumDesc& type, const nas::enums::EnumTypeRecord& record,
                        bool copiedTexts = false) {
  EXPECT_STREQ(type.Name(), record.Name());
  EXPECT_EQ(type.name.Size(), strlen(record.Name()));
  EXPECT_EQ(type.Kind(), nas::kKindEnum);
  const auto items = EnumItems(record);
  ASSERT_EQ(type.enumItems.count, items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* item = type.enumItems.items[i];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, items[i].value);
    EXPECT_STREQ(item->text.Str(), items[i].Label());
    EXPECT_EQ(item->text.Size(), strlen(items[i].Label()));
    EXPECT_EQ(item->text.Get() == items[i].Label(), !copiedTexts);
  }
  EXPECT_STREQ(type.defaultText.Get(), record.DefaultText());
}

TEST(EnumFactories, EveryFactoryBuildsItsRecord) {
  const auto factories = nas::enums::EnumFactories();
  ASSERT_EQ(factories.size(), EnumTypes().size());
  for (std::size_t i = 0; i < factories.size(); ++i) {
    const auto& record = EnumTypes()[i];
    SCOPED_TRACE(record.Name());
    std::unique_ptr<NasEnumDesc> type(factories[i](record.width));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->bitWidth, static_cast<std::uint32_t>(record.width));
    ExpectSameAsRecord(*type, record);
    EXPECT_EQ(nas::enums::FindEnumFactory(record.Name()), factories[i]);
  }
  EXPECT_EQ(nas::enums::FindEnumFactory("NoSuchType"), nullptr);
}

// Under a descriptor arena (as in the registry's builds) the type and its
// items come from the arena, and read the same.
TEST(EnumFactories, InAnArena) {
  nas::NasDescArena arena;
  nas::NasDescArena::Scope scope(arena);
  const auto factories = nas::enums::EnumFactories();
  for (std::size_t i = 0; i < factories.size(); ++i) {
    const auto& record = EnumTypes()[i];
    SCOPED_TRACE(record.Name());
    std::unique_ptr<NasEnumDesc> type(factories[i](record.width));
    ExpectSameAsRecord(*type, record);
    EXPECT_TRUE(arena.Owns(type.get()));
    for (std::uint32_t k = 0; k < type->enumItems.count; ++k)
      EXPECT_TRUE(arena.Owns(type->enumItems.items[k]));
  }
}

TEST(EnumFactories, NamedFactoriesTakeTheWidthTheyAreGiven) {
  std::unique_ptr<NasEnumDesc> id(nas::MakeEnum_IDENTITY_REQUEST_DN_IdType(4));
  EXPECT_STREQ(id->Name(), "IDENTITY_REQUEST_DN_IdType");
  EXPECT_EQ(id->bitWidth, 4u);
  EXPECT_STREQ(id->defaultText.Get(), "Reserved");
  EXPECT_STREQ(id->TextOf(3), "IMEISV");
  std::unique_ptr<NasEnumDesc> wide(nas::MakeEnum_IDENTITY_REQUEST_DN_IdType(8));
  EXPECT_EQ(wide->bitWidth, 8u);
  std::unique_ptr<NasEnumDesc> last(nas::MakeEnum_T24011Address_Addr_NumPlanId(8));
  EXPECT_STREQ(last->TextOf(11), "Reserved for CTS (see 3GPP TS 44.056 [91])");
  std::ostringstream os;
  id->Print(os, false, 0);
  EXPECT_EQ(os.str(), "IDENTITY_REQUEST_DN_IdType (int, 4 bits) ENUMERATED\n");
}

TEST(EnumFactories, TwoCallsGiveEqualIndependentTypes) {
  std::unique_ptr<NasEnumDesc> a(nas::MakeEnum_RejectCause_RejectCauseValue(8));
  std::unique_ptr<NasEnumDesc> b(nas::MakeEnum_RejectCause_RejectCauseValue(8));
  ASSERT_NE(a.get(), b.get());
  ASSERT_EQ(a->enumItems.count, b->enumItems.count);
  // 43 items grown 8 slots at a time.
  EXPECT_EQ(a->enumItems.count, 43u);
  EXPECT_EQ(a->enumItems.capacity, 48u);
  for (std::uint32_t i = 0; i < a->enumItems.count; ++i) {
    EXPECT_NE(a->enumItems.items[i], b->enumItems.items[i]);
    EXPECT_EQ(a->enumItems.items[i]->value, b->enumItems.items[i]->value);
    EXPECT_STREQ(a->enumItems.items[i]->text.Str(), b->enumItems.items[i]->text.Str());
  }
}

TEST(EnumFactories, CloneOutlivesItsSource) {
  const auto* record = nas::enums::FindEnumType("TP_PID_TelematicDevices0");
  ASSERT_NE(record, nullptr);
  std::unique_ptr<NasEnumDesc> source(nas::MakeEnum_TP_PID_TelematicDevices0(8));
  std::unique_ptr<nas::NasTypeDesc> clone(source->Clone());
  source.reset();
  auto* type = dynamic_cast<NasEnumDesc*>(clone.get());
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->bitWidth, 8u);
  ExpectSameAsRecord(*type, *record, true);
}

TEST(EnumFactories, TypeWithoutItems) {
  std::unique_ptr<NasEnumDesc> type(nas::MakeEnum_Classmark3Value_GSM_400_Bands_Supported(8));
  EXPECT_EQ(type->enumItems.count, 0u);
  EXPECT_TRUE(type->defaultText.Empty());
  EXPECT_EQ(type->TextOf(0), nullptr);
}

}  // namespace
