// Every decoder, fed each of its inputs cut at every octet, must return a
// result or an error without touching memory outside the input or its record
// (the buffers below are exactly as long as the cut, so the sanitizers see
// any stray read). Decoders bounded by their length must also give the same
// record whatever follows the element.

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nas/ie/callctl.h"
#include "nas/ie/fixed.h"
#include "nas/ie/rrlists.h"
#include "nas/ie/sms.h"
#include "nas/ie/variable.h"

namespace nas {
namespace {

using Bytes = std::vector<uint8_t>;
using Runner = std::function<int(BitSource, int32_t, Bytes*)>;

// One row of the table. The runner hides the record type, so decoders that fill quite different
// records can sit in one vector and go through the same loop.
struct Case {
  std::string name;
  // The whole element. The test cuts it at every octet, so one row gives input.size() + 1 cuts,
  // the empty one included.
  Bytes input;
  bool bounded;  // reads nothing past pos + len
  // Takes the source, a length in bits and an optional place for the bytes of the decoded record.
  Runner run;
};

// Rec has to be named by the caller because it cannot be deduced from the arguments; Fn is
// deduced, so a plain decoder function and a lambda with the same four parameters both fit.
template <class Rec, class Fn>
Case Make(std::string name, Bytes input, bool bounded, Fn fn) {
  // Captures fn by value, since the runner is stored in the Case and outlives this call.
  Runner run = [fn](BitSource src, int32_t len, Bytes* record) {
    // Each run gets a new value-initialised record. The comparison of two runs relies on this: a
    // field the decoder skips must start out equal in both, or leftovers would look like a
    // difference.
    auto rec = std::make_unique<Rec>();
    // The element starts at bit 0 in every run, so len is also the bit position where it ends.
    int r = fn(src, 0, rec.get(), len);
    if (record != nullptr) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.get());
      // Copies the object representation, so the later comparison covers every member without
      // knowing the type. This suits flat records; a pointer into the input buffer stored in one
      // would differ between two equal decodes.
      record->assign(p, p + sizeof(Rec));
    }
    return r;
  };
  return {std::move(name), std::move(input), bounded, std::move(run)};
}

// The parentheses matter: with braces, n and v would be taken as a list of two octets, not as a
// count and a fill value.
Bytes Repeat(size_t n, uint8_t v) {
  return Bytes(n, v);
}

// Builds the table that the test walks. Rows of one repeated octet put the same large or odd value
// wherever a decoder looks for a count, a length or a type. Several are also longer than the
// record can hold: the PlmnList row has seven entries of three octets, and that list keeps five.
std::vector<Case> Cases() {
  // The first octet, 10, counts septets for 7-bit text and octets for UCS2. Nine octets follow,
  // enough for ten septets (70 bits) but one short of ten octets, so the same input is complete in
  // one row and already too short in the other.
  const Bytes udh7 = {10, 5, 0x00, 0x03, 0x2A, 0x02, 0x01, 0xC2, 0xC4, 0x0D};
  // Seven elements back to back, each an identifier, a length and that many octets, with no total
  // length in front. The cuts therefore fall after an identifier, after a length and inside the
  // contents of every element.
  const Bytes headerAll = {0x00, 3, 1, 2,    3,    0x0A, 4,    0,    5,    0x0F, 0x12,
                           0x12, 4, 0, 8,    1,    0xFF, 0x14, 8,    1,    0,    0x10,
                           0x03, 2, 0, 5,    0xAA, 0x16, 4,    0x01, 0,    1,    0xAA,
                           0x22, 4, 4, 0x91, 0x21, 0x43, 0x70, 2,    0x11, 0x22};
  // gsm stays value-initialised and serves the 7-bit rows; ucs2 differs from it in the character
  // set alone. The lambda that is called at once lets ucs2 be const as well.
  const TP_DCS gsm{}, ucs2 = [] {
    TP_DCS d{};
    d.characterSet = TP_DCS::kUcs2;
    return d;
  }();
  // The third argument decides how much is checked. Rows with false, the fixed layouts and TP_VP,
  // are tested for their return value at each cut; rows with true are also decoded with two
  // different tails.
  std::vector<Case> c = {
      // fixed layouts
      Make<LocationAreaId>("LocationAreaId", {0x32, 0xF4, 0x51, 0x12, 0x34}, false,
                           DecodeIE_LocationAreaId),
      Make<RoutingAreaIdenti>("RoutingAreaIdenti", {0x32, 0xF4, 0x51, 0x12, 0x34, 0x56}, false,
                              DecodeIE_RoutingAreaIdenti),
      Make<TChDesc>("TChDesc", {0x6A, 0x1A, 0xA9}, false, DecodeIE_TChDesc),
      Make<ChannelRequestDesc>("ChannelRequestDesc", {0x8E, 0x12, 0x34, 0x56, 0x78}, false,
                               DecodeIE_ChannelRequestDesc),
      Make<RequestReference>("RequestReference", {0x26, 0x12, 0x34}, false,
                             DecodeIE_RequestReference),
      Make<MobileStationClassmark2>("MobileStationClassmark2", {0x57, 0xFF, 0xFF}, false,
                                    DecodeIE_MobileStationClassmark2),
      Make<TimeZoneAndTime>("TimeZoneAndTime", {1, 2, 3, 4, 5, 6, 7}, false,
                            DecodeIE_TimeZoneAndTime),
      Make<DescGrpOrBcastCallRef>("DescGrpOrBcastCallRef", Repeat(5, 0xFF), false,
                                  DecodeIE_DescGrpOrBcastCallRef),
      Make<TempMobileGroupId>("TempMobileGroupId", {1, 2, 3, 0x21, 0xF3, 0x54}, false,
                              DecodeIE_TempMobileGroupId),
      // variable length, lists and identities
      Make<QualityOfServ>("QualityOfServ", Repeat(17, 0xFF), true, DecodeIE_QualityOfServ),
      Make<ASCII>("ASCII", Repeat(113, 0xA5), true, DecodeIE_ASCII),
      Make<Facility>("Facility", Repeat(140, 0x5A), true, DecodeIE_Facility),
      Make<NetwkName>("NetwkName", {0x91, 0x41, 0x42}, true, DecodeIE_NetwkName),
      Make<Subaddress>("CalledPartySubaddr", {0xA8, 0x11, 0x22, 0x33}, true,
                       DecodeIE_CalledPartySubaddr),
      Make<UserUser>("UserUser", {0x04, 0x61, 0x62}, true, DecodeIE_UserUser),
      Make<PacketDataProtocolAddr>("PacketDataProtocolAddr", {0x01, 0x21, 10, 0, 0, 1}, true,
                                   DecodeIE_PacketDataProtocolAddr),
      Make<TalkerIdentity>("TalkerIdentity", {0x03, 0xAB, 0xCD}, true, DecodeIE_TalkerIdentity),
      Make<MobileId>("MobileId IMSI", {0x29, 0x43, 0x65}, true, DecodeIE_MobileId),
      Make<MobileId>("MobileId TMSI", {0xF4, 0x12, 0x34, 0x56, 0x78}, true, DecodeIE_MobileId),
      Make<MobileId>("MobileId TMGI", {0x3D, 0xAA, 0xBB, 0xCC, 0x21, 0xF3, 0x54, 0x07}, true,
                     DecodeIE_MobileId),
      Make<MobileId>("MobileId long", Repeat(12, 0x19), true, DecodeIE_MobileId),
      Make<RRMobileId>("RRMobileId", Repeat(12, 0x19), true, DecodeIE_RRMobileId),
      Make<PlmnList>("PlmnList", Repeat(21, 0x32), true, DecodeIE_PlmnList),
      Make<EmergencyNumberList>("EmergencyNumberList",
                                {0x03, 0x03, 0x19, 0xF1, 0x03, 0x04, 0x11, 0x32}, true,
                                DecodeIE_EmergencyNumberList),
      Make<EmergencyNumberList>("EmergencyNumberList long", Repeat(40, 0x20), true,
                                DecodeIE_EmergencyNumberList),
      Make<SupportedCodecList>("SupportedCodecList", {0x04, 0x02, 0x60, 0x04, 0x00, 0x01, 0x1F},
                               true, DecodeIE_SupportedCodecList),
      Make<SupportedCodecList>("SupportedCodecList long", Repeat(30, 0x0F), true,
                               DecodeIE_SupportedCodecList),
      Make<LinkedTi>("LinkedTi", {0xF0, 0x85}, true, DecodeIE_LinkedTi),
      Make<TrafficFlowTemplate>("TrafficFlowTemplate",
                                {0x31, 0x21, 0x7F, 13,   0x10, 10,   0,    0,    1,    255, 255,
                                 255,  0,    0x99, 0x50, 0x13, 0x88, 0x01, 0x02, 0xAB, 0xCD},
                                true, DecodeIE_TrafficFlowTemplate),
      Make<TrafficFlowTemplate>("TrafficFlowTemplate hostile", Repeat(60, 0xFF), true,
                                DecodeIE_TrafficFlowTemplate),
      Make<TrafficFlowTemplate>("TrafficFlowTemplate delete", {0x5F, 0x01, 0x02, 0x03}, true,
                                DecodeIE_TrafficFlowTemplate),
      // call control
      Make<BearerCpblty>("BearerCpblty", {0xA1, 0x88, 0x21, 0x40}, true, DecodeIE_BearerCpblty),
      Make<BearerCpblty>("BearerCpblty 3a-3d", {0x60, 0x04, 0x01, 0x02, 0x03, 0x84, 0xA1}, true,
                         DecodeIE_BearerCpblty),
      Make<BearerCpblty>("BearerCpblty hostile", Repeat(20, 0x00), true, DecodeIE_BearerCpblty),
      Make<BearerCpblty>("BackupBearerCapability", Repeat(20, 0x00), true,
                         DecodeIE_BackupBearerCapability),
      Make<BcdNumber>("CalledPartyBcdNum", {0x81, 0x21, 0x43, 0xF5}, true,
                      DecodeIE_CalledPartyBcdNum),
      Make<BcdNumber>("CallingPartyBcdNum", {0x11, 0xA3, 0x21, 0x43}, true,
                      DecodeIE_CallingPartyBcdNum),
      Make<BcdNumber>("ConnNum long", Repeat(30, 0x09), true, DecodeIE_ConnNum),
      Make<Cause>("Cause", {0x80, 0x90, 0x12, 0x34}, true, DecodeIE_Cause),
      Make<Cause>("Cause long", Repeat(40, 0x60), true, DecodeIE_Cause),
      Make<HighLayerCpbility>("HighLayerCpbility", {0x91, 0x01, 0x81}, true,
                              DecodeIE_HighLayerCpbility),
      // radio resource lists
      Make<FrequencyList>("FrequencyList bit map 0", Repeat(16, 0x0C), true,
                          DecodeIE_FrequencyList),
      Make<FrequencyList>("FrequencyList range 1024", {0x84, 0x19, 0x0C, 0x80}, true,
                          DecodeIE_FrequencyList),
      Make<FrequencyList>("FrequencyList range 512", Repeat(16, 0x88), true,
                          DecodeIE_FrequencyList),
      Make<FrequencyList>("FrequencyList range 128", Repeat(30, 0x8C), true,
                          DecodeIE_FrequencyList),
      Make<FrequencyList>("FrequencyList variable", Repeat(16, 0x8E), true, DecodeIE_FrequencyList),
      Make<NeighbourCellDescription>("NeighbourCellDescription", Repeat(16, 0x30), true,
                                     DecodeIE_NeighbourCellDescription),
      Make<NeighbourCellDescription2>("NeighbourCellDescription2", Repeat(16, 0x50), true,
                                      DecodeIE_NeighbourCellDescription2),
      Make<MobileAllocation>("MobileAllocation", Repeat(12, 0xA5), true, DecodeIE_MobileAllocation),
      Make<MA>("MA", Repeat(12, 0xA5), true, DecodeIE_MA),
      Make<FreqChannelSeq>("FreqChannelSeq", Repeat(9, 0xA5), true, DecodeIE_FreqChannelSeq),
      Make<GrpChannelDesc>("GrpChannelDesc", Repeat(12, 0x0B), true, DecodeIE_GrpChannelDesc),
      Make<GroupChannelDescription2>("GroupChannelDescription2", Repeat(11, 0x47), true,
                                     DecodeIE_GroupChannelDescription2),
      Make<MeasurementResults>("MeasurementResults", Repeat(16, 0x96), true,
                               DecodeIE_MeasurementResults),
      Make<ExtMeasurementResults>("ExtMeasurementResults", Repeat(16, 0x96), true,
                                  DecodeIE_ExtMeasurementResults),
      Make<BaRange>("BaRange", {2, 0x00, 0x40, 0x7C, 0x80, 0x37, 0x50}, true, DecodeIE_BaRange),
      Make<BaRange>("BaRange hostile", Repeat(90, 0xFF), true, DecodeIE_BaRange),
      Make<FlaggedSixBitList>("FlaggedSixBitList", Repeat(20, 0xFF), true, DecodeFlaggedSixBitList),
      // short message fields
      Make<TP_CD>("TP_CD", {3, 1, 2, 3}, true, DecodeIE_TP_CD),
      Make<TP_CD>("TP_CD hostile", Repeat(170, 0x9D), true, DecodeIE_TP_CD),
      Make<TAddress>("TAddress", {11, 0x91, 0x21, 0x43, 0x65, 0x87, 0x09, 0xF1}, true,
                     DecodeIE_TAddress),
      Make<TAddress>("TAddress hostile", Repeat(20, 0xFF), true, DecodeIE_TAddress),
      Make<T24011Address>("T24011Address", {0x91, 0x21, 0x43, 0xF5}, true, DecodeIE_T24011Address),
      Make<T24011Address>("T24011Address long", Repeat(16, 0x91), true, DecodeIE_T24011Address),
      Make<TRPCause>("TRPCause", {0x2A, 0x07}, true, DecodeIE_TRPCause),
      Make<TP_VP>("TP_VP absolute", {0x21, 0x30, 0x11, 0x41, 0x52, 0x63, 0x80}, false,
                  [](BitSource s, int32_t p, TP_VP* r, int32_t l) {
                    // The decoder needs a fifth argument that a Runner cannot pass, so the lambda
                    // binds it: 3 selects the absolute form.
                    return DecodeIE_TP_VP(s, p, r, l, 3);
                  }),
      Make<TP_VP>("TP_VP enhanced", {0x43, 0x21, 0x43, 0x65, 0, 0, 0}, false,
                  [](BitSource s, int32_t p, TP_VP* r, int32_t l) {
                    // Here 1 selects the enhanced form. The row has the same seven octets of
                    // length as the absolute one, so both see the same set of cuts.
                    return DecodeIE_TP_VP(s, p, r, l, 1);
                  }),
      Make<TP_UD>("TP_UD 7-bit", udh7, true,
                  [gsm](BitSource s, int32_t p, TP_UD* r, int32_t l) {
                    // gsm is captured by value because the runner is called after Cases() has
                    // returned and its locals are gone.
                    return DecodeIE_TP_UD(s, p, r, l, true, gsm);
                  }),
      Make<TP_UD>("TP_UD UCS2", udh7, true,
                  [ucs2](BitSource s, int32_t p, TP_UD* r, int32_t l) {
                    // Same octets as the row before; the character set alone changes how the
                    // length octet is to be taken.
                    return DecodeIE_TP_UD(s, p, r, l, true, ucs2);
                  }),
      Make<TP_UD>("TP_UD hostile", Repeat(200, 0xFF), true,
                  [gsm](BitSource s, int32_t p, TP_UD* r, int32_t l) {
                    // The length octet says 255 septets, which need 224 octets, and the header
                    // length after it says 255 octets, yet 199 and 198 octets follow them. Both
                    // claims overrun even the uncut input.
                    return DecodeIE_TP_UD(s, p, r, l, true, gsm);
                  }),
      Make<TUserDataIE>("UserDataHeader", headerAll, true, DecodeUserDataHeader),
      Make<TUserDataIE>("UserDataHeader hostile", Repeat(64, 0x14), true, DecodeUserDataHeader),
  };
  return c;
}

// Runs each row at each cut, first with a length that is too long for the buffer, then with one
// that fits. It checks that decoders stay in bounds, not that the values are right.
TEST(Truncation, EveryDecoderEveryCut) {
  // Decoders report errors on stderr, and most cuts of a longer element may cause one. Capturing
  // keeps the test log readable. Only one capture may be active at a time, so nothing inside the
  // loop may start another.
  testing::internal::CaptureStderr();
  for (const Case& c : Cases()) {
    // Lengths passed to a decoder are in bits, while a BitSource is given its size in octets; 17
    // octets become 136 here.
    const int32_t full = static_cast<int32_t>(c.input.size() * 8);
    // Runs up to and including the full size, so the empty input and the uncut element are both
    // tried.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      // Exactly `cut` octets, so that any read past them is caught.
      std::unique_ptr<uint8_t[]> buf(new uint8_t[cut]);
      if (cut > 0) memcpy(buf.get(), c.input.data(), cut);
      BitSource src(buf.get(), cut);
      const int32_t bits = static_cast<int32_t>(cut * 8);
      // The length still describes the uncut element, so the decoder has to notice the end of the
      // source by itself. With a three-octet element cut to two, it is told 24 bits and has 16.
      int r1 = c.run(src, full, nullptr);
      // Now length and source end at the same bit, which exercises the checks against the length.
      int r2 = c.run(src, bits, nullptr);
      // kDecodeTooMany serves as the lowest acceptable return: positions and the error codes from
      // there upwards pass, anything below fails.
      EXPECT_GE(r1, kDecodeTooMany) << c.name << " cut " << cut;
      EXPECT_GE(r2, kDecodeTooMany) << c.name << " cut " << cut;
      if (!c.bounded) continue;
      // Whatever follows the element does not change what is decoded.
      Bytes zeros(c.input.begin(), c.input.begin() + cut), ones = zeros;
      // The first cut octets stay as they are and 40 octets are added, so the source now goes on
      // well past the length.
      zeros.resize(cut + 40, 0x00);
      ones.resize(cut + 40, 0xFF);
      Bytes recZeros, recOnes;
      // The two tails are bitwise opposites. If a bit beyond the length gets into the result or
      // the record, it is 0 in one run and 1 in the other, and the comparisons below show it.
      int rz = c.run(BitSource(zeros.data(), zeros.size()), bits, &recZeros);
      int ro = c.run(BitSource(ones.data(), ones.size()), bits, &recOnes);
      EXPECT_EQ(rz, ro) << c.name << " cut " << cut;
      // Compared inside EXPECT_TRUE, so a failure names the case and the cut without printing the
      // record bytes.
      EXPECT_TRUE(recZeros == recOnes) << c.name << " cut " << cut;
    }
  }
  // Ends the capture begun at the top and drops the text; the exact messages are not checked here.
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace nas
