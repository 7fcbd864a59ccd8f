// The read API and contained values printed in place.

#include "asn1/read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
