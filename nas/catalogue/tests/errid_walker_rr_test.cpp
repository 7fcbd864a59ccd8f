// Walks the radio-resource message tables and, for every ERRID number a
// field lists, builds a message that makes the body write that line: a
// length octet out of bounds, the field cut short, or contents its decoder
// refuses, found by a seeded search where no fixed contents are known. A
// number no message reaches is on the reviewed list below with its reason,
// and must stay unreachable. The messages with the L2 pseudo length are
// walked the same way through their own set.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_table_reader.h"
#include "rr_message_test_util.h"

namespace nas {
namespace {

using test::Decoded;
using test::DecodeRr;
using test::Hex;
using Octets = std::vector<uint8_t>;

using Field = test::TableField;
using Message = test::TableMessage;
using test::ReadTableMessages;

// Contents a decoder accepts whole, where zeros would not do.
const std::map<std::string, std::string> kGood = {
    {"DecodeIE_MobileStationClassmark2", "57 58 A6"},
    {"DecodeIE_RRMobileId", "F4 12 34 56 78"},
    {"DecodeCsn1_ChReqDesc2", "12 34 56 5B"},
    {"DecodeCsn1_DTMInfoRestOctets", "2B 12 34"},
    // rest octets that refuse an empty remainder
    {"DecodeCsn1_IARestOctets", "2B"},
    {"DecodeCsn1_SI18RestOctet", "2B"},
    {"DecodeCsn1_SI13RestOctets", "90 00 18 5A 6F C9 E0 84 10 AB 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B"},
};

bool HasLength(const Field& f) {
  return f.kind == "LV" || f.kind == "TLV";
}

Octets Contents(const Field& f) {
  auto g = kGood.find(f.by);
  if (g != kGood.end()) return Hex(g->second);
  return Octets(static_cast<size_t>((HasLength(f) ? f.lo : f.hi) + 7) / 8, 0);
}

// The field whole and well formed. The second half of a shared octet adds
// nothing: the first half brought the octet.
Octets Whole(const Field& f) {
  if (f.kind == "V2") return {};
  if (f.kind == "V1") return {0};
  if (f.kind == "TV1") return {static_cast<uint8_t>(f.iei << 4)};
  Octets o;
  if (f.kind == "TV" || f.kind == "TLV") o.push_back(static_cast<uint8_t>(f.iei));
  const Octets c = Contents(f);
  if (HasLength(f)) o.push_back(static_cast<uint8_t>(c.size()));
  o.insert(o.end(), c.begin(), c.end());
  return o;
}

// Every number that no message reaches, with the reason.
const char* const kShared = "second half of a shared octet";
const char* const kHalfIei = "half-octet IEI and value share their octet";
const std::map<int, const char*> kReviewed = {
    // second halves and half-octet IEIs
    {1967, kShared},  {2672, kShared},  {2365, kShared},  {2789, kShared},
    {1845, kHalfIei}, {1913, kHalfIei}, {1916, kHalfIei}, {1934, kHalfIei},
    {2072, kHalfIei}, {2126, kHalfIei}, {2235, kHalfIei}, {2319, kHalfIei},
    {2454, kHalfIei}, {2641, kHalfIei}, {2724, kHalfIei}, {2694, kShared},
};

// Element decoders that take every value of the width they are given (the
// seeded search finds nothing they refuse): their error lines cannot be
// printed. The frequency list refuses only values longer than any list
// format fills, so its fixed-width forms cannot fail either. A fixed-width
// value that runs past the end of the data is decoded with the bits past the
// end read as 0, so it meets its too-short line, not its decoder's.
const std::set<std::string> kTotalDecoders = {
    "DecodeCsn1_DTMInfoRestOctets",
    "DecodeCsn1_MultirateSpeechCfgIE",
    "DecodeIE_APDUFlags",
    "DecodeIE_CellDescription",
    "DecodeIE_ChannelRequestDesc",
    "DecodeIE_CipherModeSetting",
    "DecodeIE_ClassmarkEnquiryMask",
    "DecodeIE_DataIdentity",
    "DecodeIE_DescGrpOrBcastCallRef",
    "DecodeIE_ExtMeasurementResults",
    "DecodeIE_FreqChannelSeq",
    "DecodeIE_GPRSMeasurementResult",
    "DecodeIE_GprsTimer",
    "DecodeIE_GroupChannelDescription2",
    "DecodeIE_HalfOctet2Bits",
    "DecodeIE_HalfOctet3Bits",
    "DecodeIE_HalfOctetLastBitFlag",
    "DecodeIE_MACModeAndChCodReq",
    "DecodeIE_MeasurementResults",
    "DecodeIE_MobileAllocation",
    "DecodeIE_MobileStationClassmark2",
    "DecodeIE_MobileTimeDiff",
    "DecodeIE_OctetLastBitFlag",
    "DecodeIE_OctetValue",
    "DecodeIE_PowerCommand",
    "DecodeIE_PowerCommandAndAccessType",
    "DecodeIE_RRMobileId",
    "DecodeIE_ReducedGroupCallReference",
    "DecodeIE_RequestReference",
    "DecodeIE_RoutingAreaIdenti",
    "DecodeIE_ServiceSupport",
    "DecodeIE_StartingTime",
    "DecodeIE_SyncInd",
    "DecodeIE_TChDesc",
    "DecodeIE_TChDesc3",
    "DecodeIE_TalkerIdentity",
    "DecodeIE_TalkerPriorityStatus",
    "DecodeIE_TimingAdvance",
    "DecodeIE_VGCSAMRConfiguration",
    // and those of the messages with the pseudo length, cut values included
    "DecodeCsn1_IAXRestOctets",
    "DecodeCsn1_PacketChannelDescription",
    "DecodeIE_CellOptions",
    "DecodeIE_CellSelParam",
    "DecodeIE_ChannelNeeded",
    "DecodeIE_CtrlChannelDesc",
    "DecodeIE_DedicatedModeOrTBF4b",
    "DecodeIE_LocationAreaId",
    "DecodeIE_RACHCtrlParam",
    // rest octets of a fixed width whose every value decodes (searched whole
    // for 8 and 24 bits, and at random for the wider ones)
    "DecodeCsn1_IARRestOctets",
    "DecodeCsn1_SI1RestOctets",
    "DecodeCsn1_SI2bisRestOctets",
    "DecodeCsn1_SI2terRestOctets",
    "DecodeCsn1_SI3RestOctet",
    "DecodeCsn1_SI7_Rest_Octets",
    "DecodeCsn1_SI8_Rest_Octets",
};

bool TotalDecoder(const Field& f) {
  const bool fixedList = f.by == "DecodeIE_FrequencyList" ||
                         f.by == "DecodeIE_NeighbourCellDescription" ||
                         f.by == "DecodeIE_NeighbourCellDescription2";
  return kTotalDecoders.count(f.by) || (fixedList && (f.kind == "TV" || f.kind == "V"));
}

bool Reaches(const Octets& m, int mode, const std::string& line) {
  const Decoded d = DecodeRr(m, mode);
  return d.err.find(line) != std::string::npos;
}

struct Tally {
  std::set<int> listed, reached, total;
  std::map<int, std::string> missed;
};

// Tries every ERRID number field f lists after the octets in prefix.
void WalkField(const Message& msg, const Field& f, const Octets& prefix,
               const std::map<int, const char*>& reviewed, std::mt19937& rng, Tally& t) {
  SCOPED_TRACE(f.member);
  static const char* const kTexts[3] = {"Size error decoding IE ", "Error decoding subfield ",
                                        "Message too short decoding subfield "};
  const size_t intro = (f.kind == "TV" || f.kind == "TLV") ? 1 : 0;
  const Octets whole = Whole(f);
  for (int which = 0; which < 3; ++which) {
    const int n = f.errid[which];
    if (n < 0) continue;
    t.listed.insert(n);
    if (reviewed.count(n)) continue;
    const std::string line = "<ERRID:" + std::to_string(n) + "> " + kTexts[which] + f.member + "\n";
    bool hit = false;
    if (which == 0) {  // a length octet out of bounds
      Octets m = prefix;
      m.insert(m.end(), whole.begin(), whole.begin() + static_cast<long>(intro));
      const int octets = f.lo > 0 ? f.lo / 8 - 1 : f.hi / 8 + 1;
      m.push_back(static_cast<uint8_t>(octets));
      m.resize(m.size() + static_cast<size_t>(octets), 0);
      hit = Reaches(m, msg.mode, line);
    } else if (which == 2) {  // cut inside the field (or just before it)
      Octets m = prefix;
      m.insert(m.end(), whole.begin(), whole.end() - (whole.empty() ? 0 : 1));
      hit = Reaches(m, msg.mode, line);
    }
    // Otherwise, and where the plain cut meets the decoder first: seeded
    // contents, cut short for the too-short line.
    // rest octets that take the remainder refuse few of the random contents
    const int budget = which == 1 && TotalDecoder(f) ? 40 : (f.rest ? 2000 : 400);
    for (int tries = 0; !hit && which > 0 && tries < budget; ++tries) {
      Octets m = prefix;
      m.insert(m.end(), whole.begin(), whole.begin() + static_cast<long>(intro));
      int octets = (f.hi + 7) / 8;
      if (HasLength(f)) {
        const int lo = f.lo / 8, hi = std::min(f.hi / 8, 40);
        octets = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
        m.push_back(static_cast<uint8_t>(octets));
      }
      if (f.rest) octets = 1 + static_cast<int>(rng() % 24);
      if (f.kind == "V1") octets = 1;
      if (f.kind == "V2") {  // its octet came with the first half
        octets = 0;
        m.back() = static_cast<uint8_t>(rng());
      }
      for (int i = 0; i < octets; ++i) m.push_back(static_cast<uint8_t>(rng()));
      const bool cut = which == 2;
      if (cut && octets > 0) m.resize(m.size() - 1 - rng() % static_cast<unsigned>(octets));
      hit = Reaches(m, msg.mode, line);
    }
    if (which == 1 && TotalDecoder(f)) {
      EXPECT_FALSE(hit) << line << "is printed after all: " << f.by << " refuses a value";
      t.total.insert(n);
    } else if (hit) {
      t.reached.insert(n);
    } else {
      t.missed[n] = line;
    }
  }
}

void CheckTally(const Tally& t, const std::map<int, const char*>& reviewed) {
  for (const auto& [n, line] : t.missed) ADD_FAILURE() << "not reached: " << line;
  for (const auto& [n, why] : reviewed) {
    EXPECT_TRUE(t.listed.count(n)) << n << " is on the reviewed list but no field lists it";
    EXPECT_FALSE(t.reached.count(n)) << n << " is reached after all: " << why;
  }
  EXPECT_EQ(t.reached.size() + t.total.size() + reviewed.size(), t.listed.size());
}

TEST(ErridWalkerRr, EveryListedNumberIsReachedOrReviewed) {
  const std::vector<Message> messages =
      ReadTableMessages({"rr_uplink.cat", "rr_downlink.cat"}, {{"RRUplink", 0}, {"RRDownlink", 1}});
  ASSERT_FALSE(messages.empty());
  Tally t;
  std::mt19937 rng(20261215);
  for (const Message& msg : messages) {
    SCOPED_TRACE(msg.name);
    ASSERT_GE(msg.key, 0) << "in no radio-resource set";
    Octets prefix = {0x06, static_cast<uint8_t>(msg.key)};
    for (const Field& f : msg.fields) {
      WalkField(msg, f, prefix, kReviewed, rng, t);
      const Octets whole = Whole(f);
      if (!f.opt) prefix.insert(prefix.end(), whole.begin(), whole.end());
    }
    // The well-formed message of all mandatory fields decodes without a line.
    const Decoded d = DecodeRr(prefix, msg.mode);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(prefix.size() * 8));
    EXPECT_EQ(d.err, "");
  }
  CheckTally(t, kReviewed);
  // Every number the radio-resource tables give, uplink and downlink.
  EXPECT_EQ(t.listed.size(), 487u);
}

// The pseudo-length messages: a second half of the first octet is never cut
// alone (the end of a 4-bit first half cannot be met by whole octets).
const std::map<int, const char*> kReviewedPseudoLength = {
    {2815, kShared}, {2849, kShared}, {2887, kShared},
    {2920, kShared}, {2942, kShared}, {2966, kShared},
};

TEST(ErridWalkerRr, PseudoLengthChain) {
  const std::vector<Message> messages =
      ReadTableMessages({"rr_ccch_si.cat"}, {{"RRPLENDownlink", 2}});
  ASSERT_EQ(messages.size(), 31u);
  Tally t;
  std::mt19937 rng(20261216);
  for (const Message& msg : messages) {
    SCOPED_TRACE(msg.name);
    ASSERT_GE(msg.key, 0) << "in no pseudo-length set";
    Octets prefix = {0x2D, 0x06, static_cast<uint8_t>(msg.key)};
    size_t otherBranch = 0;  // where the member taken with the TD flag clear begins
    for (const Field& f : msg.fields) {
      Octets base = prefix;
      // The member taken when the TD flag (the last bit of the high half of
      // the first body octet) is set stands where the other branch's member
      // would: without its octets.
      if (f.when == 1) {
        ASSERT_GT(base.size(), 3u) << "a conditional member before the octet of its flag";
        if (otherBranch != 0) base.resize(otherBranch);
        base[3] |= 0x10;
      }
      if (f.when == 0) otherBranch = prefix.size();
      WalkField(msg, f, base, kReviewedPseudoLength, rng, t);
      const Octets whole = Whole(f);
      if (!f.opt || f.when == 0) prefix.insert(prefix.end(), whole.begin(), whole.end());
    }
    const Decoded d = DecodeRr(prefix, msg.mode);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(prefix.size() * 8));
    EXPECT_EQ(d.err, "");
  }
  CheckTally(t, kReviewedPseudoLength);
  EXPECT_EQ(*t.listed.begin(), 2812);
  EXPECT_EQ(*t.listed.rbegin(), 3171);
}

}  // namespace
}  // namespace nas
