// Types of the test catalogue built under another name than their
// descriptor's, a bound struct whose array holds inline structs, and a type
// registered without a converter.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "nas/catalogue/catalogue.h"
#include "nas/registry.h"

namespace nas {
namespace {

TEST(KindsBuilders, ArrayBuiltUnderItsElementsName) {
  auto r = std::make_unique<rec::TestRanges_data>();
  memset(r.get(), 0, sizeof *r);
  r->ranges.count = 2;
  r->ranges.item[0] = {1, 1023};
  r->ranges.item[1] = {512, 0xFFFFFFFFu};
  r->ranges.item[2] = {7, 7};  // past the count: never read
  std::unique_ptr<NasArrayValue> v(ToValue_TestRanges_data(r.get()));

  // the descriptor keeps the type's name, its element the "_data" one
  auto* t = static_cast<const NasArrayDesc*>(v->Type());
  EXPECT_EQ(t, CatalogueType("TestRanges"));
  EXPECT_STREQ(t->Name(), "TestRanges");
  EXPECT_EQ(t->maxCount, 32u);
  auto* e = static_cast<const NasStructDesc*>(t->ElementType());
  EXPECT_STREQ(e->Name(), "TestRanges_data");
  EXPECT_STREQ(e->MemberAt(1)->Type()->Name(), "TestRanges_data_Higher");
  EXPECT_EQ(CatalogueType("TestRanges_data"), nullptr);

  ASSERT_EQ(v->Count(), 2u);
  auto* second = static_cast<const NasStructValue*>(v->At(1));
  EXPECT_EQ(second->Type(), e);
  EXPECT_EQ(static_cast<const NasIntValue*>(second->Member(0))->value, 512);
  EXPECT_EQ(static_cast<uint32_t>(static_cast<const NasIntValue*>(second->Member(1))->value),
            0xFFFFFFFFu);
  EXPECT_EQ(second->Member(1)->location, 0u);
  EXPECT_EQ(second->location, 0u);

  // an empty list, and a count beyond the items held to them
  r->ranges.count = 0;
  EXPECT_EQ(std::unique_ptr<NasArrayValue>(ToValue_TestRanges_data(r.get()))->Count(), 0u);
  r->ranges.count = 1000;
  EXPECT_EQ(std::unique_ptr<NasArrayValue>(ToValue_TestRanges_data(r.get()))->Count(), 32u);
}

TEST(KindsBuilders, BoundArrayOfInlineStructs) {
  auto r = std::make_unique<rec::TestBitmap>();
  memset(r.get(), 0, sizeof *r);
  r->bitmapLength = 4;
  r->entries.count = 2;
  r->entries.item[0] = {5, 1};  // value, index
  r->entries.item[1] = {7, 3};
  std::unique_ptr<NasStructValue> v(ToValue_TestBitmap(r.get()));
  auto* entries = static_cast<const NasArrayValue*>(v->Member(1));
  ASSERT_EQ(entries->Count(), 2u);
  auto* t = static_cast<const NasArrayDesc*>(entries->Type());
  EXPECT_STREQ(t->Name(), "TestBitmap_Entries");
  EXPECT_EQ(t->maxCount, 16u);
  auto* second = static_cast<const NasStructValue*>(entries->At(1));
  EXPECT_STREQ(second->Type()->Name(), "TestBitmap_Entries_data");
  EXPECT_EQ(static_cast<const NasIntValue*>(second->Member(0))->value, 3);
  EXPECT_EQ(static_cast<const NasIntValue*>(second->Member(1))->value, 7);
  EXPECT_EQ(static_cast<const NasIntValue*>(v->Member(0))->value, 4);
  r->entries.count = 99;  // held to the array
  std::unique_ptr<NasStructValue> held(ToValue_TestBitmap(r.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(held->Member(1))->Count(), 16u);
}

TEST(KindsBuilders, RegisteredWithoutConverter) {
  EnsureTypesBuilt(BuildAllTypes);
  auto* t = static_cast<const NasStructDesc*>(CatalogueType("TestBands"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, TypeDesc_TestBands);
  ASSERT_EQ(t->MemberCount(), 3u);
  EXPECT_STREQ(t->MemberAt(0)->Type()->Name(), "TestBands_Mode");
  EXPECT_EQ(static_cast<const NasIntDesc*>(t->MemberAt(2)->Type())->bitWidth, 0u);
}

}  // namespace
}  // namespace nas
