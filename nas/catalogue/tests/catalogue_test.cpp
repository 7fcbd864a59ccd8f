/*
 * Checks the catalogue from its type descriptors to whole messages: the types are built once and
 * in order, message bodies decode to the expected bit counts, fields and stderr lines, and message
 * sets choose a message by its header and convert it to a value tree. Bodies are decoded into a
 * zeroed record, with a length in bits that includes the header. The type registry is shared by
 * the whole process, so tests that look at descriptors first call EnsureTypesBuilt or make a
 * conversion.
 */
#include "nas/catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nas/registry.h"

namespace nas {
namespace {

// Decoders report on stderr, so this returns what f wrote there. GoogleTest allows one stderr
// capture at a time: f must not capture it again.
std::string ErrLines(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// The first conversion builds the whole catalogue once; later ones add
// nothing.
TEST(Catalogue, FirstConversionBuildsEverythingOnce) {
  rec::RejectCause cause{};
  cause.value = 17;
  std::unique_ptr<NasStructValue> v(ToValue_RejectCause(&cause));
  const uint32_t built = NasTypeRegistry().count;
  EXPECT_GE(built, static_cast<uint32_t>(kCatalogueBuilderCount));
  for (const char* name : {"RejectCause", "CM_SERVICE_REJECT_DN", "GenericTLV",
                           "Message_set_L3Downlink", "Message_set_RRPLENUplink"})
    EXPECT_NE(CatalogueType(name), nullptr) << name;
  std::unique_ptr<NasStructValue> again(ToValue_RejectCause(&cause));
  EXPECT_EQ(NasTypeRegistry().count, built);
  EXPECT_EQ(v->Type(), again->Type());
  // Builders run in build order: element types before the messages, the
  // message sets last.
  uint32_t rejectAt = 0, messageAt = 0, setAt = 0;
  // Positions count from 1: a message or set that is not found stays at 0 and fails the
  // comparisons below.
  for (uint32_t i = 0; i < NasTypeRegistry().count; ++i) {
    const char* n = NasTypeRegistry().items[i]->Name();
    if (strcmp(n, "RejectCause") == 0) rejectAt = i + 1;
    if (strcmp(n, "CM_SERVICE_REJECT_DN") == 0) messageAt = i + 1;
    if (strcmp(n, "Message_set_L3Uplink") == 0) setAt = i + 1;
  }
  EXPECT_LT(rejectAt, messageAt);
  EXPECT_LT(messageAt, setAt);
}

TEST(Catalogue, MessageDescriptors) {
  // The TypeDesc pointers are set by the builders, so these must have run before a descriptor is
  // read.
  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* d = TypeDesc_IDENTITY_REQUEST_DN;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->MemberCount(), 3u);
  EXPECT_STREQ(d->MemberAt(0)->Name(), "IdType");
  EXPECT_STREQ(d->MemberAt(0)->Type()->Name(), "IDENTITY_REQUEST_DN_IdType");
  EXPECT_EQ(d->MemberAt(0)->Type()->Kind(), kKindEnum);
  EXPECT_STREQ(d->MemberAt(1)->Type()->Name(), "IDENTITY_REQUEST_DN_SpareHalfOctet");
  EXPECT_STREQ(d->MemberAt(2)->Type()->Name(), "IDENTITY_REQUEST_DN_spare_padding");
  // The shared element type is borrowed, not copied.
  EXPECT_EQ(TypeDesc_CM_SERVICE_REJECT_DN->MemberAt(0)->Type(), TypeDesc_RejectCause);
  EXPECT_FALSE(TypeDesc_CM_SERVICE_REJECT_DN->MemberAt(0)->type.owns);
  // Alternatives of a set refer to the messages' registered types.
  const NasUnionDesc* set = TypeDesc_Message_set_L3Downlink;
  EXPECT_EQ(set->MemberCount(), 57u);
  // Alternatives count from 0 and record kinds from 1: this message is alternative 7 and kind 8,
  // as kind 0 is kept for no message.
  EXPECT_EQ(set->MemberAt(7)->Type(), TypeDesc_CM_SERVICE_REJECT_DN);
  EXPECT_EQ(set->MemberAt(9)->Type(), TypeDesc_IDENTITY_REQUEST_DN);
}

// Every name a descriptor refers to carries its own length (the generators
// count it): a wrong count would cut or overrun a printed line.
void ExpectLengthsKept(const NasTypeDesc* type, std::set<const NasTypeDesc*>& seen) {
  // Types are shared between messages; the set stops a second visit, which would also end the walk
  // if types referred to each other in a circle.
  if (type == nullptr || !seen.insert(type).second) return;
  EXPECT_EQ(type->name.Size(), strlen(type->name.Str())) << type->name.Str();
  if (const auto* c = dynamic_cast<const NasCompositeDesc*>(type)) {
    for (uint32_t i = 0; i < c->MemberCount(); ++i) {
      const NasMemberDesc* m = c->MemberAt(i);
      EXPECT_EQ(m->name.Size(), strlen(m->name.Str())) << type->name.Str() << "." << m->name.Str();
      ExpectLengthsKept(m->Type(), seen);
    }
  } else if (const auto* a = dynamic_cast<const NasArrayDesc*>(type)) {
    ExpectLengthsKept(a->element.target, seen);
  } else if (const auto* e = dynamic_cast<const NasEnumDesc*>(type)) {
    for (uint32_t i = 0; i < e->enumItems.count; ++i)
      EXPECT_EQ(e->enumItems.items[i]->text.Size(), strlen(e->enumItems.items[i]->text.Str()))
          << type->name.Str();
  }
}

TEST(Catalogue, EveryNameKnowsItsLength) {
  EnsureTypesBuilt(BuildAllTypes);
  std::set<const NasTypeDesc*> seen;
  for (uint32_t i = 0; i < NasTypeRegistry().count; ++i)
    ExpectLengthsKept(NasTypeRegistry().items[i], seen);
  EXPECT_GT(seen.size(), static_cast<size_t>(kCatalogueBuilderCount));
}

// octets holds the whole message, header included; want is the bits decoded or the negative error,
// and errLines the exact stderr text, empty for silence.
struct BodyCase {
  const char* what;
  std::vector<uint8_t> octets;
  DecodeResult want;
  const char* errLines;
};

TEST(Catalogue, IdentityRequestBodies) {
  const BodyCase cases[] = {
      {"type 1", {0x05, 0x18, 0x01}, 24, ""},
      {"header only", {0x05, 0x18}, -7, "<ERRID:971> Message too short decoding subfield IdType\n"},
      {"padding kept", {0x05, 0x18, 0x21, 0xAB, 0xCD}, 40, ""},
  };
  for (const BodyCase& c : cases) {
    rec::IDENTITY_REQUEST_DN r{};
    DecodeResult got = 0;
    std::string err = ErrLines([&] {
      got = DecodeL3_IDENTITY_REQUEST_DN(BitSource(c.octets.data(), c.octets.size()), 0, &r,
                                         static_cast<int32_t>(c.octets.size() * 8));
    });
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(err, c.errLines) << c.what;
    if (got < 0) continue;
    // In 0x21 the identity type is the low half, 1, and the spare half octet is the high half, 2.
    EXPECT_EQ(r.IdType, c.octets[2] & 0x0F) << c.what;
    EXPECT_EQ(r.SpareHalfOctet, c.octets[2] >> 4) << c.what;
    // A location is the start bit in the upper 16 bits and the length in the lower. Bit 0 is the
    // top bit of an octet, so the low half of the third octet starts at 20 and the high half at
    // 16.
    EXPECT_EQ(r.loc[0], (20u << 16) | 4) << c.what;
    EXPECT_EQ(r.loc[1], (16u << 16) | 4) << c.what;
    // Five octets leave 16 bits of padding from bit 24 on; three leave 0, with the location still
    // set.
    EXPECT_EQ(r.spare_padding_bits, static_cast<int32_t>(c.octets.size() - 3) * 8) << c.what;
    EXPECT_EQ(r.loc[2], (24u << 16) | static_cast<uint32_t>(r.spare_padding_bits)) << c.what;
  }
}

TEST(Catalogue, AuthenticationRequest) {
  std::vector<uint8_t> msg = {0x05, 0x12, 0x21};
  // With the 16 challenge octets the message has 19: two of header, one with the two half octets,
  // then the challenge from bit 24.
  for (int i = 0; i < 16; ++i) msg.push_back(static_cast<uint8_t>(i));
  rec::AUTHENTICATION_REQUEST_DN r{};
  EXPECT_EQ(DecodeL3_AUTHENTICATION_REQUEST_DN(BitSource(msg.data(), msg.size()), 0, &r,
                                               static_cast<int32_t>(msg.size() * 8)),
            19 * 8);
  EXPECT_EQ(r.CiphKeySequenceNum, 1);
  EXPECT_EQ(r.SpareHalfOctet, 2);
  EXPECT_EQ(r.AuthParamRandUmtsChallOrGsmChall[15], 15);
  EXPECT_EQ(r.loc[2], (24u << 16) | 128);
  EXPECT_EQ(r.AuthParamAutn_present, 0);
  // An AUTN of 15 octets is refused.
  msg.push_back(0x20);
  // The length octet says 15 and 15 octets follow, so it is the size that is refused, not a cut
  // message.
  msg.push_back(15);
  msg.resize(msg.size() + 15, 0xAB);
  rec::AUTHENTICATION_REQUEST_DN bad{};
  std::string err = ErrLines([&] {
    EXPECT_EQ(DecodeL3_AUTHENTICATION_REQUEST_DN(BitSource(msg.data(), msg.size()), 0, &bad,
                                                 static_cast<int32_t>(msg.size() * 8)),
              -12);
  });
  EXPECT_EQ(err, "<ERRID:941> Size error decoding IE AuthParamAutn\n");
  // With 16 octets it is kept, with its location behind the length octet.
  msg[msg.size() - 16] = 16;
  // The length octet was at index 36 - 16 = 20. This is the sixteenth octet of the value, so it
  // must come out last.
  msg.push_back(0xCD);
  rec::AUTHENTICATION_REQUEST_DN good{};
  EXPECT_EQ(DecodeL3_AUTHENTICATION_REQUEST_DN(BitSource(msg.data(), msg.size()), 0, &good,
                                               static_cast<int32_t>(msg.size() * 8)),
            static_cast<int32_t>(msg.size() * 8));
  EXPECT_EQ(good.AuthParamAutn_present, 1);
  EXPECT_EQ(good.AuthParamAutn[15], 0xCD);
  // The element starts at bit 19 * 8 = 152; its identifier and length octets put the value at 168.
  EXPECT_EQ(good.loc[3], ((19u * 8 + 16) << 16) | 128);
}

TEST(Catalogue, BodyOfOnlyPadding) {
  // One header serves both messages: the body decoders pass over its two octets, and choosing by
  // type is the set decoder's work.
  const uint8_t header[] = {0x05, 0x21};
  rec::AUTHENTICATION_REJECT_DN reject{};
  EXPECT_EQ(DecodeL3_AUTHENTICATION_REJECT_DN(BitSource(header, 2), 0, &reject, 16), 16);
  rec::CM_SERVICE_ACCEPT_DN r{};
  EXPECT_EQ(DecodeL3_CM_SERVICE_ACCEPT_DN(BitSource(header, 2), 0, &r, 16), 16);
  EXPECT_EQ(r.spare_padding_bits, 0);
  EXPECT_EQ(r.loc[0], 16u << 16);
  // A body shorter than its header hands its negative length back.
  EXPECT_EQ(DecodeL3_CM_SERVICE_ACCEPT_DN(BitSource(header, 1), 0, &r, 8), -8);
}

TEST(Catalogue, PaddingKeepsAtMost4800Bits) {
  // 700 octets of padding are 5600 bits: 4800 are kept, while the location tells all 5600 and the
  // result counts the whole message.
  std::vector<uint8_t> msg(2 + 700, 0x5A);
  msg[0] = 0x05;
  msg[1] = 0x21;
  rec::CM_SERVICE_ACCEPT_DN r{};
  EXPECT_EQ(DecodeL3_CM_SERVICE_ACCEPT_DN(BitSource(msg.data(), msg.size()), 0, &r,
                                          static_cast<int32_t>(msg.size() * 8)),
            static_cast<int32_t>(msg.size() * 8));
  EXPECT_EQ(r.spare_padding_bits, 4800);
  EXPECT_EQ(r.loc[0], (16u << 16) | 5600u);
}

TEST(Catalogue, SetDecoderAndConverter) {
  const uint8_t msg[] = {0x05, 0x22, 0x11};
  auto r = std::make_unique<rec::Message_set_L3Downlink>();
  ASSERT_EQ(DecodeMessageSet_L3Downlink(msg, r.get(), 24), 24);
  EXPECT_EQ(r->kind, 8);
  EXPECT_EQ(r->protocolDiscriminator, 5);
  EXPECT_EQ(r->messageType, 0x22);
  EXPECT_EQ(r->message.CM_SERVICE_REJECT_DN.RejCause.value, 17);
  std::unique_ptr<NasUnionValue> v(ToValue_Message_set_L3Downlink(r.get()));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->chosenIndex, 7u);
  // A kind the set does not have gives no tree.
  r->kind = 58;
  // The set has 57 alternatives, so 58 is the first kind past them.
  EXPECT_EQ(ToValue_Message_set_L3Downlink(r.get()), nullptr);
  r->kind = 0;
  EXPECT_EQ(ToValue_Message_set_L3Downlink(r.get()), nullptr);
  // Selecting another kind zeroes the body.
  r->kind = 8;
  SelectMessage_L3Downlink(r.get(), 10);
  EXPECT_EQ(r->kind, 10);
  EXPECT_EQ(r->message.CM_SERVICE_REJECT_DN.RejCause.value, 0);
}

// One message in two sets: its own kind and alternative in each, one type.
TEST(Catalogue, MmStatusInBothSets) {
  const uint8_t msg[] = {0x05, 0x31, 0x62};
  auto up = std::make_unique<rec::Message_set_L3Uplink>();
  auto down = std::make_unique<rec::Message_set_L3Downlink>();
  ASSERT_EQ(DecodeMessageSet_L3Uplink(msg, up.get(), 24), 24);
  ASSERT_EQ(DecodeMessageSet_L3Downlink(msg, down.get(), 24), 24);
  std::unique_ptr<NasUnionValue> u(ToValue_Message_set_L3Uplink(up.get()));
  std::unique_ptr<NasUnionValue> d(ToValue_Message_set_L3Downlink(down.get()));
  ASSERT_TRUE(u && d);
  EXPECT_EQ(u->chosenIndex, 11u);
  EXPECT_EQ(d->chosenIndex, 13u);
  EXPECT_EQ(u->chosen->Type(), d->chosen->Type());
  EXPECT_EQ(u->chosen->Type(), TypeDesc_MM_STATUS);
}

// Keys the sets do not hold: kind 0 and -2, the header filled all the same.
TEST(Catalogue, SetDecodersRefuseUnknownKeys) {
  // 0x3C shifted right by two is 15, the short type.
  const uint8_t shortType15[] = {0x3C};
  auto s = std::make_unique<rec::Message_set_RRShortPD>();
  EXPECT_EQ(DecodeMessageSet_RRShortPD(shortType15, s.get(), 8), -2);
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(s->shortType, 15);
  // RP-ACK from the network has type 3 and from the mobile type 2, so the mobile-to-network set
  // does not hold this one.
  const uint8_t rpAckToMobile[] = {0x03, 0x2A};
  auto rp = std::make_unique<rec::Message_set_MS2MSC>();
  EXPECT_EQ(DecodeMessageSet_MS2MSC(rpAckToMobile, rp.get(), 16), -2);
  EXPECT_EQ(rp->kind, 0);
  EXPECT_EQ(rp->messageReference, 0x2A);
  // A call-control message type the set does not hold.
  const uint8_t unknownCc[] = {0x03, 0x70, 0x02, 0x80, 0x90};
  auto up = std::make_unique<rec::Message_set_L3Uplink>();
  EXPECT_EQ(DecodeMessageSet_L3Uplink(unknownCc, up.get(), 40), -2);
  EXPECT_EQ(up->kind, 0);
  EXPECT_EQ(up->messageType, 0x70);
  // Nothing past the bit length is read.
  const uint8_t reject[] = {0x05, 0x22};
  auto down = std::make_unique<rec::Message_set_L3Downlink>();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeMessageSet_L3Downlink(reject, down.get(), 16), -7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<ERRID:958> Message too short decoding subfield RejCause\n");
  // The kind is set before the body is decoded and stays after it fails, so a caller goes by the
  // result, not by the kind.
  EXPECT_EQ(down->kind, 8);
}

}  // namespace
}  // namespace nas
