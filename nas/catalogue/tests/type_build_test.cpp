// Partial builds: converting a message builds the types its set reaches and
// no others; anything that lists types completes the build, and the registry
// then holds what a whole build holds. Each test needs a process where no
// type is built yet (ctest runs every test on its own).

#include <gtest/gtest.h>
#include <string.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas {
namespace {

bool NothingBuilt() {
  for (int i = 0; i < kMessageSetCount; ++i)
    if (MessageSetType(static_cast<MessageSetId>(i)) != nullptr) return false;
  return true;
}

// Every reference reachable from type whose target is missing, as
// "Type.member" (a message set's alternatives are left to the caller).
void FindHoles(const NasTypeDesc* type, std::set<const NasTypeDesc*>& seen,
               std::vector<std::string>& holes) {
  if (type == nullptr || !seen.insert(type).second) return;
  if (type->IsKind(kKindArray)) {
    const NasTypeDesc* element = static_cast<const NasArrayDesc*>(type)->ElementType();
    if (element == nullptr) holes.push_back(std::string(type->Name()) + "[]");
    FindHoles(element, seen, holes);
    return;
  }
  if (!type->IsKind(kKindStruct) && !type->IsKind(kKindUnion)) return;
  const auto* composite = static_cast<const NasCompositeDesc*>(type);
  for (uint32_t i = 0; i < composite->MemberCount(); ++i) {
    const NasTypeDesc* target = composite->MemberAt(i)->Type();
    if (target == nullptr)
      holes.push_back(std::string(type->Name()) + "." + composite->MemberAt(i)->Name());
    FindHoles(target, seen, holes);
  }
}

TEST(TypeBuild, ASetsConversionBuildsOnlyWhatItsMessagesReach) {
  if (!NothingBuilt()) GTEST_SKIP() << "types already built in this process";
  const uint8_t identityRequest[] = {0x05, 0x18, 0x01};
  DecodeResult result = -1;
  std::unique_ptr<NasValue> v(
      DecodeMessageSetToValue(kSetL3Downlink, identityRequest, 24, &result));
  ASSERT_NE(v, nullptr);
  EXPECT_GE(result, 0);
  EXPECT_NE(TypeDesc_IDENTITY_REQUEST_DN, nullptr);
  EXPECT_EQ(MessageSetType(kSetL3Downlink), TypeDesc_Message_set_L3Downlink);
  EXPECT_EQ(MessageSetType(kSetL3Uplink), nullptr);
  EXPECT_EQ(TypeDesc_SI2quaterRestOctets, nullptr);
  EXPECT_EQ(CatalogueTypeAsBuilt("SI2quaterRestOctets"), nullptr);
  // Looking a type up completes the build first.
  EXPECT_NE(CatalogueType("SI2quaterRestOctets"), nullptr);
  EXPECT_NE(TypeDesc_SI2quaterRestOctets, nullptr);
  EXPECT_NE(MessageSetType(kSetL3Uplink), nullptr);
}

std::string DecodeAndPrint(MessageSetId set, const std::vector<uint8_t>& octets) {
  DecodeResult result = -1;
  std::unique_ptr<NasValue> v(DecodeMessageSetToValue(
      set, octets.data(), static_cast<int32_t>(octets.size() * 8), &result));
  if (v == nullptr) return "no value, result " + std::to_string(result);
  std::vector<char> text(1 << 16);
  int32_t length = 0;
  NasText out(text.data(), text.size(), &length);
  PrintValue(v.get(), 0, out);
  return std::string(out.Data(), out.Size());
}

// Threads whose first messages belong to different sets build at the same
// time, one after another, each seeing whole types.
TEST(TypeBuild, SetsBuiltFromSeveralThreadsAtOnce) {
  if (!NothingBuilt()) GTEST_SKIP() << "types already built in this process";
  const struct {
    MessageSetId set;
    std::vector<uint8_t> octets;
  } messages[] = {
      {kSetL3Downlink, {0x05, 0x22, 0x11}},
      {kSetL3Uplink, {0x05, 0x31, 0x11}},
      {kSetRRPLENDownlink, {0x49, 0x06, 0x1B, 0x00, 0x2A, 0x62, 0xF2, 0x20, 0x12, 0x34, 0x48, 0x02,
                            0x0A, 0x05, 0x85, 0x4A, 0xB9, 0x00, 0x00, 0x2B, 0x2B, 0x2B, 0x2B}},
      {kSetL3Downlink, {0x05, 0x18, 0x01}},
  };
  std::vector<std::string> texts(std::size(messages));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(messages); ++i)
    threads.emplace_back(
        [&, i] { texts[i] = DecodeAndPrint(messages[i].set, messages[i].octets); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < std::size(messages); ++i) {
    EXPECT_EQ(texts[i].find("no value"), std::string::npos) << texts[i];
    EXPECT_EQ(texts[i], DecodeAndPrint(messages[i].set, messages[i].octets)) << i;
  }
}

TEST(TypeBuild, EverySetBuildsItsTypesWholeAndTheRegistryListsEachOnceInBuildOrder) {
  if (!NothingBuilt()) GTEST_SKIP() << "types already built in this process";
  static int set = 0;
  std::vector<std::string> holes, missingMessages;
  for (set = 0; set < kMessageSetCount; ++set) {
    EnsureSomeTypesBuilt(BuildAllTypes, [] { BuildTypesOfSet(static_cast<MessageSetId>(set)); });
    const NasUnionDesc* type = MessageSetType(static_cast<MessageSetId>(set));
    ASSERT_NE(type, nullptr) << set;
    std::set<const NasTypeDesc*> seen{type};
    for (uint32_t i = 0; i < type->MemberCount(); ++i) {
      const NasMemberDesc* m = type->MemberAt(i);
      if (m->Type() == nullptr) missingMessages.push_back(m->Name());
      FindHoles(m->Type(), seen, holes);
    }
  }
  EXPECT_EQ(holes, std::vector<std::string>{}) << "a type was built before one it refers to";
  EXPECT_EQ(MessageSetType(kSetL3Uplink), TypeDesc_Message_set_L3Uplink);

  // Listing completes the build: every builder's type once, and each after
  // the types it refers to.
  const NasPtrArray<NasTypeDesc>& registry = NasTypeRegistry();
  EXPECT_EQ(registry.count, static_cast<uint32_t>(kCatalogueBuilderCount));
  std::set<const NasTypeDesc*> listed;
  for (uint32_t i = 0; i < registry.count; ++i) {
    const NasTypeDesc* t = registry.items[i];
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(listed.insert(t).second) << t->Name() << " listed twice";
    if (!t->IsKind(kKindStruct) && !t->IsKind(kKindUnion)) continue;
    const auto* composite = static_cast<const NasCompositeDesc*>(t);
    for (uint32_t k = 0; k < composite->MemberCount(); ++k) {
      const NasMemberDesc* m = composite->MemberAt(k);
      if (m->type.target == nullptr || m->type.owns) continue;
      EXPECT_TRUE(listed.count(m->type.target) == 1)
          << t->Name() << "." << m->Name() << " listed before its type";
    }
  }
  for (const std::string& name : missingMessages)
    EXPECT_EQ(CatalogueType(name.c_str()), nullptr) << name << " was left out of its set";
  EXPECT_EQ(FindRegisteredType("Message_set_L3Uplink"), TypeDesc_Message_set_L3Uplink);
}

}  // namespace
}  // namespace nas
