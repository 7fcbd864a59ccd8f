// The CSN.1-coded GPRS information elements (data/gprs_ie.csn1): their
// decoders over known values, over every cut of them and over random bits.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nas/catalogue/csn1_structures.h"
#include "nas/csn1_fields.h"
#include "nas/print.h"

namespace nas {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string octet;
  while (in >> octet) out.push_back(static_cast<uint8_t>(std::stoul(octet, nullptr, 16)));
  return out;
}

// Prints a value tree into a buffer of its own (the printer appends after
// what a buffer holds, so a shared one fills up and later trees print
// nothing).
void PrintTree(const NasValue* v) {
  std::vector<char> buf(1 << 16, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v, 0, text);
}

LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// Decodes `bits` bits of value at bit `start` of an exact-size copy of data.
template <class R>
DecodeResult Decode(DecodeResult (*decode)(BitSource, int32_t, R*, int32_t),
                    const std::vector<uint8_t>& data, R* r, int32_t start = 0, int32_t bits = -1) {
  auto exact = std::make_unique<uint8_t[]>(data.size());
  std::copy(data.begin(), data.end(), exact.get());
  if (bits < 0) bits = static_cast<int32_t>(data.size() * 8) - start;
  return decode(BitSource(exact.get(), data.size()), start, r, bits);
}

TEST(GprsIe, ProtocolConfigurationOptions) {
  auto r = std::make_unique<rec::ProtocolCfgOpt>();
  ASSERT_EQ(Decode(DecodeCsn1_ProtocolCfgOpt, FromHex("80 80 21 02 01 02 00 0D 00"), r.get()), 72);
  EXPECT_EQ(r->ConfigurationProtocol, 0);
  EXPECT_EQ(r->loc[0], Loc(5, 3));
  ASSERT_EQ(r->ProtocolCfgs.list.count, 1);
  const auto& p = r->ProtocolCfgs.list.item[0];
  EXPECT_EQ(p.ProtocolId, 0x8021);
  EXPECT_EQ(p.Length, 2);
  EXPECT_EQ(p.Contents_bits, 16);
  EXPECT_EQ(p.Contents[0], 0x01);
  EXPECT_EQ(p.Contents[1], 0x02);
  EXPECT_EQ(p.loc[0], Loc(8, 16));
  EXPECT_EQ(p.loc[1], Loc(24, 8));
  EXPECT_EQ(p.loc[2], Loc(32, 16));
  ASSERT_EQ(r->ContainerCfgs.list.count, 1);
  const auto& c = r->ContainerCfgs.list.item[0];
  EXPECT_EQ(c.ContainerId, 0x000D);
  EXPECT_EQ(c.Length, 0);
  EXPECT_EQ(c.Contents_bits, 0);  // an empty contents field copies nothing
  EXPECT_EQ(c.loc[2], Loc(72, 0));

  // Five protocol entries: the fifth count is refused at once, the four
  // first entries stay.
  std::string five = "80";
  for (int k = 0; k < 5; ++k) five += " 80 21 01 0" + std::to_string(k);
  r = std::make_unique<rec::ProtocolCfgOpt>();
  EXPECT_EQ(Decode(DecodeCsn1_ProtocolCfgOpt, FromHex(five), r.get()), kDecodeTooMany);
  ASSERT_EQ(r->ProtocolCfgs.list.count, 4);
  EXPECT_EQ(r->ProtocolCfgs.list.item[3].Contents[0], 0x03);
  EXPECT_EQ(r->ProtocolCfgs.list.item[3].Contents_bits, 8);
}

// The converter: members in the order of the record, each list element with
// its three members, an empty contents field as an empty bit string.
TEST(GprsIe, ProtocolConfigurationOptionsConvert) {
  auto r = std::make_unique<rec::ProtocolCfgOpt>();
  ASSERT_EQ(Decode(DecodeCsn1_ProtocolCfgOpt, FromHex("80 80 21 02 01 02 00 0D 00"), r.get()), 72);
  std::unique_ptr<NasStructValue> v(ToValue_ProtocolCfgOpt(r.get()));
  std::vector<char> buf(1 << 12, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v.get(), 0, text);
  EXPECT_EQ(std::string(text.Data(), text.Size()),
            "\nConfigurationProtocol: 0\n"
            "ProtocolCfgs: \n"
            "   01: \n"
            "      ProtocolId: 32801 (IPCP)\n"
            "      Length: 2\n"
            "      Contents: 0x0102\n"
            "ContainerCfgs: \n"
            "   01: \n"
            "      ContainerId: 13 (DNS Server IPv4 Address Request)\n"
            "      Length: 0\n"
            "      Contents: \n");
}

TEST(GprsIe, ReceiveNPduNumberList) {
  // One pair at bit 8 of the data, then its four padding bits.
  auto r = std::make_unique<rec::ReceiveNPduNumbersList>();
  ASSERT_EQ(Decode(DecodeCsn1_ReceiveNPduNumbersList, FromHex("FF 51 20"), r.get(), 8, 16), 16);
  ASSERT_EQ(r->sapi.list.count, 1);
  ASSERT_EQ(r->Receive_N_PDU_Number_value.list.count, 1);
  EXPECT_EQ(r->sapi.list.item[0], 5);
  EXPECT_EQ(r->Receive_N_PDU_Number_value.list.item[0], 0x12);
  EXPECT_EQ(r->sapi.loc[0], Loc(8, 4));
  EXPECT_EQ(r->Receive_N_PDU_Number_value.loc[0], Loc(12, 8));

  // SAPI 5 / 0x12 and 6 / 0x34 over 24 bits.
  r = std::make_unique<rec::ReceiveNPduNumbersList>();
  ASSERT_EQ(Decode(DecodeCsn1_ReceiveNPduNumbersList, FromHex("51 26 34"), r.get()), 24);
  ASSERT_EQ(r->sapi.list.count, 2);
  ASSERT_EQ(r->Receive_N_PDU_Number_value.list.count, 2);
  EXPECT_EQ(r->sapi.list.item[1], 6);
  EXPECT_EQ(r->Receive_N_PDU_Number_value.list.item[1], 0x34);

  // Trailing bits the program does not take: the result falls short of the
  // value (classmark 3 ends in spare padding, which takes any trailing bits,
  // so the case is shown here).
  r = std::make_unique<rec::ReceiveNPduNumbersList>();
  const DecodeResult res =
      Decode(DecodeCsn1_ReceiveNPduNumbersList, FromHex("51 26 34 00"), r.get());
  EXPECT_GE(res, 0);
  EXPECT_LT(res, 32);
  EXPECT_EQ(r->sapi.list.count, 2);
}

TEST(GprsIe, MsNetworkCapability) {
  auto r = std::make_unique<rec::MsNetwkCpblty>();
  ASSERT_EQ(Decode(DecodeCsn1_MsNetwkCpblty, FromHex("E5 E0"), r.get()), 16);
  const uint8_t values[] = {r->GEA_1,
                            r->SM_capabilities_via_dedicated_channels,
                            r->SM_capabilities_via_GPRS_channels,
                            r->UCS2_support,
                            r->SS_Screening_Indicator,
                            r->SoLSA_Capability,
                            r->Revision_level_indicator,
                            r->PFC_feature_mode,
                            r->GEA_2,
                            r->GEA_3,
                            r->GEA_4,
                            r->GEA_5,
                            r->GEA_6,
                            r->GEA_7,
                            r->LCS_VA_capability};
  const uint8_t want[] = {1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(values[k], want[k]) << "field id " << 357 + k;
  const uint8_t present[] = {r->PFC_feature_mode_present,
                             r->GEA_2_present,
                             r->GEA_3_present,
                             r->GEA_4_present,
                             r->GEA_5_present,
                             r->GEA_6_present,
                             r->GEA_7_present,
                             r->LCS_VA_capability_present};
  for (uint8_t p : present) EXPECT_EQ(p, 1);
  EXPECT_EQ(r->PS_inter_RAT_HO_to_UTRAN_Iu_mode_capability_present, 0);
  EXPECT_EQ(r->ISR_support_present, 0);
  EXPECT_EQ(r->SRVCC_to_GERAN_UTRAN_capability_present, 0);
  EXPECT_EQ(r->loc[4], Loc(4, 2));
  EXPECT_EQ(r->loc[14], Loc(15, 1));
}

TEST(GprsIe, MsRadioAccessCapability) {
  auto r = std::make_unique<rec::MsRadioAccessCpblty>();
  ASSERT_EQ(Decode(DecodeCsn1_MsRadioAccessCpblty, FromHex("15 93 03 2A 80 62 00"), r.get()), 56);
  const auto& v = r->MS_RA_capability_value_part;
  ASSERT_EQ(v.Access_Technology_Type.list.count, 1);
  EXPECT_EQ(v.Access_Technology_Type.list.item[0], 1);
  EXPECT_EQ(v.Access_Technology_Type.loc[0], Loc(0, 4));
  ASSERT_EQ(v.Access_capabilities.list.count, 1);
  EXPECT_EQ(v.Length.list.count, 0);
  EXPECT_EQ(v.Additional_access_technologies.list.count, 0);
  const auto& e = v.Access_capabilities.list.item[0];
  EXPECT_EQ(e.Length_present, 1);
  EXPECT_EQ(e.Length, 44);
  EXPECT_EQ(e.loc[0], Loc(4, 7));
  ASSERT_EQ(e.Access_capabilities_present, 1);
  const auto& a = e.Access_capabilities;
  EXPECT_EQ(a.RF_Power_Capability, 4);
  ASSERT_EQ(a.A5_bits_present, 1);
  EXPECT_EQ(a.A5_bits.A5_1, 1);
  EXPECT_EQ(a.A5_bits.A5_2 + a.A5_bits.A5_3 + a.A5_bits.A5_4 + a.A5_bits.A5_5 + a.A5_bits.A5_6 +
                a.A5_bits.A5_7,
            0);
  EXPECT_EQ(a.ES_IND, 1);
  EXPECT_EQ(a.PS, 1);
  ASSERT_EQ(a.Multislot_capability_present, 1);
  EXPECT_EQ(a.Multislot_capability.GPRS_multislot_class_present, 1);
  EXPECT_EQ(a.Multislot_capability.GPRS_multislot_class, 10);
  EXPECT_EQ(a.Multislot_capability.HSCSD_multislot_class_present, 0);
  EXPECT_EQ(a.Multislot_capability.EGPRS_multislot_class_present, 0);
  EXPECT_EQ(a.Revision_Level_Indicator, 1);
  EXPECT_EQ(a.UMTS_FDD_Radio_Access_Technology_Capability, 1);
  EXPECT_EQ(a.GERAN_Feature_Package_1, 1);
  EXPECT_EQ(a.Multiple_TBF_Capability_present, 0);  // past the 44 bits of the length

  // 21 access technologies, each with the power capability alone: the 21st
  // count is refused.
  std::vector<uint8_t> many(64, 0);
  int pos = 0;
  auto put = [&](uint32_t v, int n) {
    for (int k = n - 1; k >= 0; --k, ++pos)
      if ((v >> k) & 1) many[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
  };
  for (int t = 0; t < 21; ++t) {
    put(1, 4);  // access technology type
    put(3, 7);  // length
    put(4, 3);  // RF power capability
    put(t < 20 ? 1 : 0, 1);
  }
  r = std::make_unique<rec::MsRadioAccessCpblty>();
  EXPECT_EQ(Decode(DecodeCsn1_MsRadioAccessCpblty, many, r.get(), 0, pos), kDecodeTooMany);
  EXPECT_EQ(r->MS_RA_capability_value_part.Access_Technology_Type.list.count, 20);
}

TEST(GprsIe, Classmark3) {
  // Multiband 101 with A5/7..4 and two radio capabilities, then everything
  // after cut off by the value's end.
  auto r = std::make_unique<rec::Classmark3Value>();
  const DecodeResult res = Decode(DecodeCsn1_Classmark3Value, FromHex("5A 12"), r.get());
  ASSERT_EQ(res, 16);
  EXPECT_EQ(r->Multiband_supported, 5);
  EXPECT_EQ(r->loc[0], Loc(1, 3));
  EXPECT_EQ(r->A5_7, 1);
  EXPECT_EQ(r->A5_5, 1);
  EXPECT_EQ(r->A5_4, 0);
  EXPECT_EQ(r->Associated_Radio_Capability_2_present, 1);
  EXPECT_EQ(r->Associated_Radio_Capability_2, 1);
  EXPECT_EQ(r->Associated_Radio_Capability_1, 2);
  EXPECT_EQ(r->loc[6], Loc(12, 4));
  EXPECT_EQ(r->R_GSM_band_Associated_Radio_Capability_present, 0);
}

// Every cut of the known values and random bits: a result, -1 or -13; the
// bits after the value never change what is stored; closing entries alone
// store nothing; what was stored converts and prints.
template <class R>
void Hammer(DecodeResult (*decode)(BitSource, int32_t, R*, int32_t),
            DecodeResult (*store)(BitSource, const Csn1ResultEntry*, int32_t, R*),
            NasStructValue* (*convert)(const R*), int32_t number,
            const std::vector<std::string>& known, int32_t maxBits) {
  std::mt19937 rng(25);
  std::vector<std::vector<uint8_t>> values;
  std::vector<int32_t> lengths;
  for (const std::string& h : known) {
    const std::vector<uint8_t> v = FromHex(h);
    for (int32_t cut = 0; cut <= static_cast<int32_t>(v.size() * 8); ++cut) {
      values.push_back(v);
      lengths.push_back(cut);
    }
  }
  for (int k = 0; k < 10000; ++k) {
    const int32_t bits = static_cast<int32_t>(rng() % (maxBits + 1));
    std::vector<uint8_t> v((bits + 7) / 8);
    for (uint8_t& x : v) x = static_cast<uint8_t>(rng());
    values.push_back(v);
    lengths.push_back(bits);
  }
  auto a = std::make_unique<R>();
  auto b = std::make_unique<R>();
  auto zero = std::make_unique<R>();
  for (size_t n = 0; n < values.size(); ++n) {
    const int32_t bits = lengths[n];
    // the value followed by zeros, and by ones, in exact-size buffers
    std::vector<uint8_t> zeros((bits + 7) / 8 + 2, 0x00), ones((bits + 7) / 8 + 2, 0xFF);
    for (int32_t p = 0; p < bits; ++p) {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (p % 8));
      const bool set = (values[n][p / 8] & bit) != 0;
      zeros[p / 8] = set ? (zeros[p / 8] | bit) : (zeros[p / 8] & ~bit);
      ones[p / 8] = set ? (ones[p / 8] | bit) : (ones[p / 8] & ~bit);
    }
    *a = R{};
    *b = R{};
    const DecodeResult ra = Decode(decode, zeros, a.get(), 0, bits);
    const DecodeResult rb = Decode(decode, ones, b.get(), 0, bits);
    ASSERT_TRUE(ra == -1 || ra == kDecodeTooMany || (ra >= 0 && ra <= bits)) << ra;
    ASSERT_EQ(ra, rb);
    ASSERT_EQ(memcmp(a.get(), b.get(), sizeof(R)), 0) << "a bit after the value was read";
    std::unique_ptr<NasStructValue> v(convert(a.get()));
    ASSERT_NE(v, nullptr);
    PrintTree(v.get());
  }
  // Closing entries alone change nothing; the opening ones store what the
  // decoder stores.
  for (const std::string& h : known) {
    const std::vector<uint8_t> v = FromHex(h);
    const BitSource src(v.data(), v.size());
    Csn1Context ctx;
    ASSERT_GE(RunCsn1Structure(&ctx, number, src, 0, src.bitEnd), 0) << h;
    const int32_t held = Csn1ResultsHeld(ctx);
    std::vector<Csn1ResultEntry> closing;
    for (int32_t i = 0; i < held; ++i)
      if (ctx.results[i].repetitionIndex < 0) closing.push_back(ctx.results[i]);
    ASSERT_FALSE(closing.empty());
    *a = R{};
    ASSERT_EQ(store(src, closing.data(), static_cast<int32_t>(closing.size()), a.get()), 0);
    EXPECT_EQ(memcmp(a.get(), zero.get(), sizeof(R)), 0) << h;
    *a = R{};
    *b = R{};
    ASSERT_EQ(store(src, ctx.results, held, a.get()), 0);
    ASSERT_GE(decode(src, 0, b.get(), src.bitEnd), 0);
    EXPECT_EQ(memcmp(a.get(), b.get(), sizeof(R)), 0) << h;
  }
}

TEST(GprsIe, CutAndRandomValues) {
  Hammer<rec::ProtocolCfgOpt>(DecodeCsn1_ProtocolCfgOpt, StoreCsn1_ProtocolCfgOpt,
                              ToValue_ProtocolCfgOpt, csn1::kStruct_ProtocolCfgOpt,
                              {"80 80 21 02 01 02 00 0D 00"}, 400);
  Hammer<rec::ReceiveNPduNumbersList>(
      DecodeCsn1_ReceiveNPduNumbersList, StoreCsn1_ReceiveNPduNumbersList,
      ToValue_ReceiveNPduNumbersList, csn1::kStruct_ReceiveNPduNumbersList,
      {"51 20", "51 26 34", "51 26 34 00"}, 136);
  Hammer<rec::MsNetwkCpblty>(DecodeCsn1_MsNetwkCpblty, StoreCsn1_MsNetwkCpblty,
                             ToValue_MsNetwkCpblty, csn1::kStruct_MsNetwkCpblty, {"E5 E0"}, 64);
  Hammer<rec::MsRadioAccessCpblty>(DecodeCsn1_MsRadioAccessCpblty, StoreCsn1_MsRadioAccessCpblty,
                                   ToValue_MsRadioAccessCpblty, csn1::kStruct_MsRadioAccessCpblty,
                                   {"15 93 03 2A 80 62 00"}, 408);
  Hammer<rec::Classmark3Value>(DecodeCsn1_Classmark3Value, StoreCsn1_Classmark3Value,
                               ToValue_Classmark3Value, csn1::kStruct_Classmark3Value, {"5A 12"},
                               256);
}

}  // namespace
}  // namespace nas
