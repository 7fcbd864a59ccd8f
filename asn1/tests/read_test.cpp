// The read API and contained values printed in place.

#include "asn1/read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asn1/json.h"
#include "asn1/print.h"
#include "asn1/s1ap.h"

namespace {

namespace D = asn1::s1ap::S1AP_PDU_Descriptions;
namespace C = asn1::s1ap::S1AP_PDU_Contents;
namespace K = asn1::s1ap::S1AP_Containers;

std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// DownlinkNASTransport: MME-UE-S1AP-ID cut short, eNB-UE-S1AP-ID 1, a NAS-PDU.
const char kCutIe[] = "000b401800000300000003c01234000800020001001a000403075501";

struct Failure {
  std::string path, type;
  asn1::Status status;
};

std::string PrintInPlace(asn1::Tree& tree, const asn1::Value* v, std::vector<Failure>* failures,
                         bool skipNas = false) {
  std::vector<char> buf(1 << 16);
  asn1::StringSink sink{buf.data(), buf.size()};
  asn1::InPlace ip;
  ip.tree = &tree;
  ip.failed = [](void* ctx, const char* path, const char* type, asn1::Status st) {
    static_cast<std::vector<Failure>*>(ctx)->push_back({path, type, st});
  };
  ip.failedCtx = failures;
  if (skipNas) {
    ip.printsItself = [](void*, const asn1::Schema& s, const asn1::Value* parent, uint32_t i) {
      const asn1::Value* id = parent->get(K::ProtocolIE_Field::id);
      return parent->isType(K::ProtocolIE_Field::type) && i == K::ProtocolIE_Field::value.index &&
             id && id->i == 26;
    };
  }
  asn1::printValueNotation(tree.schema(), v, asn1::StringSink::write, &sink, ip);
  return std::string(buf.data(), sink.len);
}

TEST(InPlace, OpenTypesAndFailures) {
  asn1::Tree tree(asn1::s1ap::schema());
  const auto bytes = Hex(kCutIe);
  asn1::DecodeResult r = tree.decode(D::S1AP_PDU::type, bytes.data(), bytes.size());
  ASSERT_TRUE(r);
  std::vector<Failure> failures;
  std::string text = PrintInPlace(tree, r.value, &failures);
  EXPECT_NE(text.find("value DownlinkNASTransport : "), std::string::npos) << text;
  EXPECT_NE(text.find("value ENB-UE-S1AP-ID : 1"), std::string::npos);
  EXPECT_NE(text.find("value NAS-PDU : '075501'H"), std::string::npos);
  EXPECT_NE(text.find("'C01234'H /* MME-UE-S1AP-ID: input ends too early"), std::string::npos);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, "initiatingMessage.value.protocolIEs[0].value");
  EXPECT_EQ(failures[0].type, "MME-UE-S1AP-ID");
  EXPECT_EQ(failures[0].status, asn1::Status::Truncated);
  // The JSON form reports the same failure at the same path.
  std::vector<Failure> jsonFailures;
  asn1::InPlace jip;
  jip.tree = &tree;
  jip.failed = [](void* ctx, const char* path, const char* type, asn1::Status st) {
    static_cast<std::vector<Failure>*>(ctx)->push_back({path, type, st});
  };
  jip.failedCtx = &jsonFailures;
  std::string json;
  asn1::appendJson(tree.schema(), r.value, json, &jip);
  EXPECT_NE(json.find("\"$error\":\"input ends too early\""), std::string::npos) << json;
  ASSERT_EQ(jsonFailures.size(), 1u);
  EXPECT_EQ(jsonFailures[0].path, failures[0].path);
  EXPECT_EQ(jsonFailures[0].type, failures[0].type);
  // A member the caller prints itself stays as it stands.
  failures.clear();
  text = PrintInPlace(tree, r.value, &failures, true);
  EXPECT_NE(text.find("value '03075501'H"), std::string::npos) << text;
  // Without the option, the print is as before.
  std::vector<char> buf(1 << 16);
  asn1::StringSink sink{buf.data(), buf.size()};
  asn1::printValueNotation(tree.schema(), r.value, asn1::StringSink::write, &sink);
  EXPECT_EQ(std::string(buf.data(), sink.len).find("DownlinkNASTransport"), std::string::npos);
}

TEST(ReadApi, ThroughMembersItemsAndOpenTypes) {
  asn1::Tree tree(asn1::s1ap::schema());
  const auto bytes = Hex(kCutIe);
  asn1::DecodeResult r = tree.decode(D::S1AP_PDU::type, bytes.data(), bytes.size());
  ASSERT_TRUE(r);
  asn1::Ref pdu = asn1::read(r);
  EXPECT_EQ(pdu.choice(), 1u);
  asn1::Ref init = pdu[D::S1AP_PDU::initiatingMessage];
  EXPECT_TRUE(init.present());
  EXPECT_EQ(init[D::InitiatingMessage::procedureCode].integer(), 11);
  EXPECT_EQ(init[D::InitiatingMessage::criticality].enumerated(), 1);  // ignore
  asn1::Ref body = init.open(tree, D::InitiatingMessage::value);
  ASSERT_TRUE(body.isType(C::DownlinkNASTransport::type));
  // Decoded once: the second read is the same value.
  EXPECT_EQ(init.open(tree, D::InitiatingMessage::value).value(), body.value());
  asn1::Ref ies = body[C::DownlinkNASTransport::protocolIEs];
  ASSERT_EQ(ies.size(), 3u);
  EXPECT_EQ(ies[1][K::ProtocolIE_Field::id].integer(), 8);
  EXPECT_EQ(ies[1].open(tree, K::ProtocolIE_Field::value).integer(), 1);
  asn1::Ref nas = ies[2].open(tree, K::ProtocolIE_Field::value);
  ASSERT_EQ(nas.octetCount(), 3u);
  EXPECT_EQ(nas.octets()[0], 0x07);
  // A value that does not decode reads as absent.
  EXPECT_FALSE(ies[0].open(tree, K::ProtocolIE_Field::value));
  // Null-safe: absent members, items past the end, alternatives not chosen,
  // constants of another type.
  EXPECT_EQ(pdu[D::S1AP_PDU::successfulOutcome][D::SuccessfulOutcome::procedureCode].integer(-7),
            -7);
  EXPECT_FALSE(ies[3][K::ProtocolIE_Field::id]);
  EXPECT_FALSE(pdu[D::InitiatingMessage::procedureCode]);
  EXPECT_EQ(asn1::Ref().choice(), 0u);
  EXPECT_EQ(asn1::Ref().bitCount(), 0u);
  EXPECT_FALSE(asn1::Ref().boolean());
  EXPECT_EQ(asn1::Ref().contained(tree).value(), nullptr);
}

// DownlinkNASTransport with the eNB-UE-S1AP-ID field repeated with the given
// values between the cut MME-UE-S1AP-ID and the NAS-PDU: as many open types
// in one message as the values, plus the message body.
std::vector<uint8_t> ManyIds(const std::vector<int>& ids) {
  std::string ies = "00000003c01234";
  for (int id : ids) {
    char field[16];
    std::snprintf(field, sizeof field, "00080002%04x", id);
    ies += field;
  }
  ies += "001a000403075501";
  // The body's length: one octet under 128, else two with the top bit set.
  const size_t body = ies.size() / 2 + 3;
  char head[32];
  std::snprintf(head, sizeof head, body < 128 ? "000b40%02zx00%04zx" : "000b40%04zx00%04zx",
                body < 128 ? body : body | 0x8000, ids.size() + 2);
  return Hex(head + ies);
}

// The inner decodes are kept per message: every one of many is found again,
// and none outlives reset(), though the next message's values take the same
// memory.
TEST(ReadApi, InnerDecodesKeptPerMessage) {
  asn1::Tree tree(asn1::s1ap::schema());
  std::vector<int> up, down;
  for (int i = 1; i <= 40; ++i) {
    up.push_back(i);
    down.push_back(100 - i);
  }
  for (const auto& ids : {up, down, up}) {
    tree.reset();
    const auto bytes = ManyIds(ids);
    asn1::DecodeResult r = tree.decode(D::S1AP_PDU::type, bytes.data(), bytes.size());
    ASSERT_TRUE(r);
    asn1::Ref init = asn1::read(r)[D::S1AP_PDU::initiatingMessage];
    asn1::Ref ies =
        init.open(tree, D::InitiatingMessage::value)[C::DownlinkNASTransport::protocolIEs];
    ASSERT_EQ(ies.size(), ids.size() + 2);
    std::vector<const asn1::Value*> first;
    for (size_t k = 0; k < ids.size(); ++k) {
      asn1::Ref id = ies[k + 1].open(tree, K::ProtocolIE_Field::value);
      EXPECT_EQ(id.integer(), ids[k]);
      first.push_back(id.value());
    }
    for (size_t k = 0; k < ids.size(); ++k)
      EXPECT_EQ(ies[k + 1].open(tree, K::ProtocolIE_Field::value).value(), first[k]);
    EXPECT_FALSE(ies[0].open(tree, K::ProtocolIE_Field::value));
    EXPECT_EQ(ies[ids.size() + 1].open(tree, K::ProtocolIE_Field::value).octetCount(), 3u);
  }
}

}  // namespace
