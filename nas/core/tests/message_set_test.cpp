#include "nas/message_set.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "nas/registry.h"

namespace nas {
namespace {

TEST(MessageSets, Table) {
  const std::pair<const char*, int> sets[kMessageSetCount] = {
      {"L3Uplink", 49},   {"L3Downlink", 57},   {"DummyDownlink", 1},   {"RRDownlink", 25},
      {"RRUplink", 29},   {"CM_CP", 3},         {"RRPLENDownlink", 31}, {"RRPLENUplink", 0},
      {"XTIDUplink", 11}, {"XTIDDownlink", 15}, {"RRXTIDDownlink", 0},  {"RRXTIDUplink", 0},
      {"MSC2MS", 3},      {"MS2MSC", 4},        {"RRShortPD", 13},      {"SC2MS", 2},
      {"SC2MS_ERR", 1},   {"SC2MS_ACK", 1},     {"MS2SC", 2},           {"MS2SC_ERR", 1},
      {"MS2SC_ACK", 1},
  };
  for (int id = 0; id < kMessageSetCount; ++id) {
    const MessageSetInfo& s = GetMessageSet(static_cast<MessageSetId>(id));
    EXPECT_STREQ(s.name, sets[id].first);
    EXPECT_EQ(std::string(s.typeName), std::string("Message_set_") + sets[id].first);
    ASSERT_EQ(s.count, sets[id].second) << s.name;
    for (int k = 0; k < s.count; ++k) EXPECT_EQ(s.messages[k].kind, k + 1);
  }
  EXPECT_STREQ(GetMessageSet(kSetL3Uplink).messages[48].name, "SERVICE_REQUEST_UP");
  EXPECT_STREQ(GetMessageSet(kSetMS2MSC).messages[1].name, "RP_RP_SMMA_MS2MSC");
}

struct KeyCase {
  const char* what;
  MessageSetId set;
  std::vector<uint8_t> octets;
  DecodeResult want;
  const char* message;  // expected message name, or nullptr for kind 0
  std::vector<int32_t> words;
};

TEST(MessageSets, KeysAndHeaders) {
  const KeyCase cases[] = {
      {"N(SD) bits ignored, up", kSetL3Uplink, {0x03, 0x65}, 0, "DISCONNECT_UP", {0, 3, 0x65}},
      {"N(SD) bits ignored, down", kSetL3Downlink, {0x83, 0x65}, 0, "DISCONNECT_DN", {8, 3, 0x65}},
      {"GMM", kSetL3Uplink, {0x08, 0x0C}, 0, "SERVICE_REQUEST_UP", {0, 8, 0x0C}},
      {"GMM downlink only", kSetL3Uplink, {0x08, 0x21}, -2, nullptr, {0, 8, 0x21}},
      {"GMM type unmasked", kSetL3Downlink, {0x08, 0x61}, -2, nullptr, {0, 8, 0x61}},
      {"GMM type bit 8", kSetL3Downlink, {0x08, 0xC1}, -2, nullptr, {0, 8, 0xC1}},
      {"GMM type bit 8, up", kSetL3Uplink, {0x08, 0x81}, -2, nullptr, {0, 8, 0x81}},
      {"N(SD) bits ignored, MM",
       kSetL3Uplink,
       {0x05, 0x48},
       0,
       "LOCATION_UPDATING_REQUEST_UP",
       {0, 5, 0x48}},
      {"N(SD) bits ignored, SS", kSetL3Uplink, {0x0B, 0xFB}, 0, "REGISTER_UP", {0, 0xB, 0xFB}},
      {"attach request downlink", kSetL3Downlink, {0x08, 0x01}, 0, "ATTACH_REQUEST_UP", {0, 8, 1}},
      {"one octet", kSetL3Uplink, {0x05}, -7, nullptr, {0, 5, 0}},
      {"RR both ways", kSetRRUplink, {0x06, 0x12}, 0, "RR_STATUS", {0, 6, 0x12}},
      {"RR unmasked", kSetRRDownlink, {0x06, 0x7B}, -2, nullptr, {0, 6, 0x7B}},
      {"CP", kSetCM_CP, {0x19, 0x01}, 0, "CP_DATA", {1, 9, 1}},
      {"pseudo length",
       kSetRRPLENDownlink,
       {0x49, 0x06, 0x1B},
       0,
       "SYSTEM_INFORMATION_TYPE_3_DN",
       {0, 6, 0x1B}},
      {"pseudo length cut", kSetRRPLENDownlink, {0x49, 0x06}, -7, nullptr, {0, 6, 0}},
      {"extended TI",
       kSetXTIDDownlink,
       {0x7A, 0x80, 0x42},
       0,
       "ACTIVATE_PDP_CONTEXT_ACCEPT_DN",
       {7, 0xA, 0x42}},
      {"extended TI, two octets",
       kSetXTIDDownlink,
       {0xFA, 0x01, 0x81, 0x42},
       0,
       "ACTIVATE_PDP_CONTEXT_ACCEPT_DN",
       {15, 0xA, 0x42}},
      {"extended TI never ends", kSetXTIDDownlink, {0x7A, 0x01, 0x02}, -7, nullptr, {7, 0xA, 0}},
      {"extended TI without type", kSetXTIDUplink, {0x7A, 0x80}, -7, nullptr, {7, 0xA, 0}},
      {"plain TI",
       kSetXTIDUplink,
       {0x8A, 0x41},
       0,
       "ACTIVATE_PDP_CONTEXT_REQUEST_UP",
       {8, 0xA, 0x41}},
      {"RP-SMMA", kSetMS2MSC, {0x06, 0x2A}, 0, "RP_RP_SMMA_MS2MSC", {0x2A}},
      {"RP-ACK other way", kSetMS2MSC, {0x03, 0x2A}, -2, nullptr, {0x2A}},
      {"RP without its reference", kSetMSC2MS, {0x01}, 0, "RP_DATA_MSC2MS", {0}},
      {"RP empty", kSetMSC2MS, {}, -7, nullptr, {0}},
      {"short header type 15", kSetRRShortPD, {0x3C}, -2, nullptr, {15}},
      {"short header type 1", kSetRRShortPD, {0x04, 0x00}, 0, "NOTIFICATION_FACCH", {1}},
      {"short header empty", kSetRRShortPD, {}, -7, nullptr, {0}},
      {"TPDU deliver", kSetSC2MS, {0x04}, 0, "SMS_DELIVER", {0}},
      {"TPDU not in set", kSetSC2MS, {0x01}, -2, nullptr, {1}},
      {"TPDU ack", kSetMS2SC_ACK, {0x00}, 0, "SMS_DELIVERY_REPORT_RP_ACK", {0}},
      {"no decoder", kSetRRPLENUplink, {0x06, 0x01, 0x02}, -2, nullptr, {}},
  };
  for (const KeyCase& c : cases) {
    auto buf = std::make_unique<uint8_t[]>(c.octets.size());
    std::copy(c.octets.begin(), c.octets.end(), buf.get());
    MessageSetKey key;
    EXPECT_EQ(ReadMessageSetKey(c.set, BitSource(buf.get(), c.octets.size()), &key), c.want)
        << c.what;
    if (c.message == nullptr) {
      EXPECT_EQ(key.kind, 0) << c.what;
    } else {
      ASSERT_GT(key.kind, 0) << c.what;
      EXPECT_STREQ(GetMessageSet(c.set).messages[key.kind - 1].name, c.message) << c.what;
    }
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(key.words[i], c.words[i]) << c.what;
  }
}

// Every prefix of a message, for every set, read from an exact-size copy.
TEST(MessageSets, EveryTruncationPoint) {
  const std::vector<uint8_t> full = {0x7A, 0x01, 0x02, 0x80, 0x42, 0x00};
  for (size_t len = 0; len <= full.size(); ++len) {
    auto buf = std::make_unique<uint8_t[]>(len);
    std::copy(full.begin(), full.begin() + static_cast<long>(len), buf.get());
    for (int id = 0; id < kMessageSetCount; ++id) {
      MessageSetKey key;
      DecodeResult r =
          ReadMessageSetKey(static_cast<MessageSetId>(id), BitSource(buf.get(), len), &key);
      EXPECT_TRUE(r == 0 || r == -2 || r == -7);
      EXPECT_EQ(r == 0, key.kind != 0);
    }
  }
}

struct FakeBody {
  uint8_t raw[24];
};
using FakeRecord = MessageSetUnion<L3SetHeader, FakeBody>;

// The record form zeroes the record of the kind found, bodyBytes(kind)
// octets, and hands the rest of the union over as it was.
TEST(MessageSets, DecodeRecordZeroesOnlyTheKindsRecord) {
  FakeRecord rec;
  memset(&rec, 0xEE, sizeof rec);
  const uint8_t msg[] = {0x05, 0x08, 0x11};
  auto bodyBytes = [](int32_t kind) -> size_t { return kind == 11 ? 4 : 0; };
  DecodeResult r = DecodeMessageSetRecord(kSetL3Uplink, BitSource(msg, 3), &rec, bodyBytes,
                                          [&](int32_t kind, BitSource data, FakeBody* body) {
                                            EXPECT_EQ(kind, 11);
                                            EXPECT_EQ(body->raw[3], 0);
                                            EXPECT_EQ(body->raw[4], 0xEE);
                                            return data.bitEnd;
                                          });
  EXPECT_EQ(r, 24);
  EXPECT_EQ(rec.kind, 11);
  EXPECT_EQ(rec.protocolDiscriminator, 5);
  EXPECT_EQ(rec.messageType, 8);
  EXPECT_EQ(rec.message.raw[0], 0);
  EXPECT_EQ(rec.message.raw[5], 0xEE);

  // Never more than the union.
  memset(&rec, 0xEE, sizeof rec);
  r = DecodeMessageSetRecord(
      kSetL3Uplink, BitSource(msg, 3), &rec, [](int32_t) -> size_t { return 1000; },
      [&](int32_t, BitSource data, FakeBody*) { return data.bitEnd; });
  EXPECT_EQ(r, 24);
  for (uint8_t b : rec.message.raw) EXPECT_EQ(b, 0);

  const uint8_t unknown[] = {0x15, 0x7F};
  memset(&rec, 0xEE, sizeof rec);
  bool called = false;
  r = DecodeMessageSetRecord(kSetL3Uplink, BitSource(unknown, 2), &rec, bodyBytes,
                             [&](int32_t, BitSource, FakeBody*) { return called = true, 0; });
  EXPECT_EQ(r, -2);
  EXPECT_FALSE(called);
  EXPECT_EQ(rec.kind, 0);
  EXPECT_EQ(rec.highNibble, 1);
  EXPECT_EQ(rec.message.raw[0], 0xEE);
}

TEST(MessageSets, DecodeAndSelect) {
  FakeRecord rec;
  memset(&rec, 0xEE, sizeof rec);
  const uint8_t msg[] = {0x05, 0x08, 0x11};
  int32_t seenKind = 0;
  DecodeResult r = DecodeMessageSet(kSetL3Uplink, BitSource(msg, 3), &rec,
                                    [&](int32_t kind, BitSource data, FakeBody* body) {
                                      seenKind = kind;
                                      for (uint8_t b : body->raw) EXPECT_EQ(b, 0);
                                      body->raw[0] = static_cast<uint8_t>(ReadBits(data, 16, 8));
                                      return data.bitEnd;
                                    });
  EXPECT_EQ(r, 24);
  EXPECT_EQ(seenKind, 11);  // LOCATION_UPDATING_REQUEST_UP
  EXPECT_EQ(rec.kind, 11);
  EXPECT_EQ(rec.highNibble, 0);
  EXPECT_EQ(rec.protocolDiscriminator, 5);
  EXPECT_EQ(rec.messageType, 8);
  EXPECT_EQ(rec.message.raw[0], 0x11);

  // Not in the set: kind 0, header filled, the body decoder not called.
  const uint8_t unknown[] = {0x15, 0x7F};
  seenKind = 0;
  r = DecodeMessageSet(kSetL3Uplink, BitSource(unknown, 2), &rec,
                       [&](int32_t kind, BitSource, FakeBody*) { return seenKind = kind; });
  EXPECT_EQ(r, -2);
  EXPECT_EQ(seenKind, 0);
  EXPECT_EQ(rec.kind, 0);
  EXPECT_EQ(rec.highNibble, 1);
  EXPECT_EQ(rec.messageType, 0x7F);

  // Selecting: the same kind changes nothing; another kind zeroes the body;
  // a kind outside the set is stored without zeroing.
  rec.kind = 3;
  rec.message.raw[5] = 9;
  SelectMessageKind(&rec, 3, 49);
  EXPECT_EQ(rec.message.raw[5], 9);
  SelectMessageKind(&rec, 99, 49);
  EXPECT_EQ(rec.kind, 99);
  EXPECT_EQ(rec.message.raw[5], 9);
  SelectMessageKind(&rec, 4, 49);
  EXPECT_EQ(rec.kind, 4);
  EXPECT_EQ(rec.message.raw[5], 0);
  ClearMessageSetKind(&rec);
  EXPECT_EQ(rec.kind, 0);
}

// Message types for the set builders, one per distinct message name.
std::vector<std::unique_ptr<NasStructDesc>>& TestMessageTypes() {
  static std::vector<std::unique_ptr<NasStructDesc>> types;
  return types;
}
NasTypeDesc* ResolveTestMessage(const char* name) {
  for (auto& t : TestMessageTypes())
    if (strcmp(t->Name(), name) == 0) return t.get();
  if (strcmp(name, "SMS_COMMAND") == 0) return nullptr;  // one left unresolved
  auto t = std::make_unique<NasStructDesc>(name);
  t->AddMember("Field", NasTypeRef(new NasIntDesc("Field", 8), true), false);
  TestMessageTypes().push_back(std::move(t));
  return TestMessageTypes().back().get();
}
NasValue* ConvertTestBody(int32_t kind, const void* body) {
  auto* v = new NasIntValue(nullptr, kind);
  v->value = *static_cast<const int32_t*>(body);
  return v;
}

TEST(MessageSets, TypesAndConversion) {
  uint32_t before = NasTypeRegistry().count;
  BuildMessageSetTypes(&ResolveTestMessage);
  EXPECT_EQ(NasTypeRegistry().count, before + 22);  // GenericTLV and 21 set types

  for (int id = 0; id < kMessageSetCount; ++id) {
    const MessageSetInfo& s = GetMessageSet(static_cast<MessageSetId>(id));
    const NasUnionDesc* t = MessageSetType(static_cast<MessageSetId>(id));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Name(), s.typeName);
    EXPECT_EQ(FindRegisteredType(s.typeName), t);
    ASSERT_EQ(t->MemberCount(), static_cast<uint32_t>(s.count));
    for (int k = 0; k < s.count; ++k) {
      const NasMemberDesc* m = t->MemberAt(static_cast<uint32_t>(k));
      EXPECT_STREQ(m->Name(), s.messages[k].name);
      EXPECT_TRUE(m->optional);
      EXPECT_FALSE(m->type.owns);
    }
  }
  // One message type serves both L3 sets.
  const NasUnionDesc* up = MessageSetType(kSetL3Uplink);
  const NasUnionDesc* down = MessageSetType(kSetL3Downlink);
  EXPECT_STREQ(up->MemberAt(11)->Name(), "MM_STATUS");
  EXPECT_STREQ(down->MemberAt(13)->Name(), "MM_STATUS");
  EXPECT_EQ(up->MemberAt(11)->Type(), down->MemberAt(13)->Type());
  EXPECT_EQ(MessageSetType(kSetMS2SC)->MemberAt(1)->Type(), nullptr);
  EXPECT_EQ(MessageSetType(kSetRRPLENUplink)->MemberCount(), 0u);

  const int32_t body = 77;
  std::unique_ptr<NasUnionValue> v(MessageSetToValue(up, 49, &body, &ConvertTestBody));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->chosenIndex, 48u);
  EXPECT_STREQ(v->ChosenMember()->Name(), "SERVICE_REQUEST_UP");
  EXPECT_EQ(static_cast<const NasIntValue*>(v->chosen)->value, 77);
  EXPECT_EQ(v->location, 0u);
  EXPECT_EQ(MessageSetToValue(up, 50, &body, &ConvertTestBody), nullptr);
  EXPECT_EQ(MessageSetToValue(up, 0, &body, &ConvertTestBody), nullptr);
  EXPECT_EQ(MessageSetToValue(nullptr, 1, &body, &ConvertTestBody), nullptr);

  const NasStructDesc* tlv = static_cast<const NasStructDesc*>(FindRegisteredType("GenericTLV"));
  ASSERT_NE(tlv, nullptr);
  std::ostringstream dump;
  tlv->Print(dump, false, 0);
  EXPECT_EQ(dump.str(),
            "struct GenericTLV {\n"
            "  TLV_Tag:\n"
            "    GenericTLV_TLV_Tag (int, 32 bits)\n"
            "  TLV_Data:\n"
            "    GenericTLV_TLV_Data (binary, max 64 bits, dynamic)\n"
            "}\n");
}

int g_builds = 0;
bool g_failNext = true;
NasStructDesc* g_builtType = nullptr;
void CountingBuild() {
  if (g_failNext) {
    g_failNext = false;
    throw std::bad_alloc();
  }
  ++g_builds;
  auto* t = new NasStructDesc("Built");
  t->AddMember("m", NasTypeRef(new NasIntDesc("Built_m", 4), true), false);
  RegisterType(t);
  g_builtType = t;
}

TEST(Registry, BuildsOnceAndRetriesAfterAFailure) {
  EXPECT_THROW(EnsureTypesBuilt(&CountingBuild), std::bad_alloc);
  EXPECT_EQ(g_builds, 0);
  EnsureTypesBuilt(&CountingBuild);
  EnsureTypesBuilt(&CountingBuild);
  EXPECT_EQ(g_builds, 1);

  uint32_t before = NasTypeRegistry().count;
  RegisterType(new NasIntDesc("Twice", 1));
  auto* second = new NasIntDesc("Twice", 2);
  EXPECT_EQ(RegisterType(second), before + 2);
  EXPECT_EQ(FindRegisteredType("Twice"), second);  // the most recent one
  EXPECT_EQ(FindRegisteredType("Nowhere"), nullptr);

  // The build's types live in the registry's arena, the later ones on the
  // heap; the registry releases both kinds at exit (the sanitizer build
  // checks that nothing leaks and nothing is freed twice or wrongly).
  EXPECT_EQ(FindRegisteredType("Built"), g_builtType);
  EXPECT_TRUE(NasDescArena::AnyOwns(g_builtType));
  EXPECT_TRUE(NasDescArena::AnyOwns(g_builtType->MemberAt(0)->Type()));
  EXPECT_FALSE(NasDescArena::AnyOwns(second));
}

TEST(DecodeErrors, Line) {
  testing::internal::CaptureStderr();
  WriteDecodeError(923, "Message too short decoding subfield Facility");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:923> Message too short decoding subfield Facility\n");
}

}  // namespace
}  // namespace nas
