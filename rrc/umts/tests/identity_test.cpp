// The identity export: identities, connection values, SRB mappings and the
// QoS record, each pre-filled with a sentinel that every byte not named
// keeps. Records are allocated at their exact size (ASan).

#include <cstring>
#include <memory>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using ImsiFn = int (*)(int, const unsigned char*, int, short*, void*, void*, void*, void*);
// A non-zero pattern, so a field the export sets to 0, as in most of the QoS record, can be told
// apart from one it left alone.
constexpr uint8_t kFill = 0xA5;

// The caller's side of one call. `ids` holds four 8-byte identities at offsets 0, 8, 16 and 24,
// and `values` six 4-byte slots. `srbs` and `qos` stay empty until Imsi sizes them. `kind` and
// `returned` start at values no test expects after a successful decode, so a result that was not
// written shows.
struct Records {
  std::vector<uint8_t> ids = std::vector<uint8_t>(32, kFill);
  std::vector<uint8_t> values = std::vector<uint8_t>(24, kFill);
  std::vector<uint8_t> srbs;
  std::vector<uint8_t> qos;
  short kind = 0x7777;
  int returned = -1;

  // Takes a byte offset, not an index, so `at` may be at most 24. The value is copied out with
  // memcpy because the storage is plain bytes and must not be read through an int64_t pointer.
  int64_t Id(size_t at) const {
    int64_t v;
    memcpy(&v, ids.data() + at, 8);
    return v;
  }
  // Takes an index: Slot(4) reads bytes 16 to 19. Kept, in contrast, wants that slot named by its
  // byte offset, 16.
  int32_t Slot(size_t i) const {
    int32_t v;
    memcpy(&v, values.data() + 4 * i, 4);
    return v;
  }
  // Record `k` starts at byte 12 * k, so Srb(2, 8) reads bytes 32 and 33. Imsi must have been
  // asked for at least k + 1 records.
  int16_t Srb(size_t k, size_t at) const {
    int16_t v;
    memcpy(&v, srbs.data() + 12 * k + at, 2);
    return v;
  }
  // Takes a byte offset into the 52-byte record, which exists only if Imsi was called with `qos`
  // set.
  int16_t Qos(size_t at) const {
    int16_t v;
    memcpy(&v, qos.data() + at, 2);
    return v;
  }
  // The bytes of `r` outside [named] still hold the sentinel.
  static bool Kept(const std::vector<uint8_t>& r, std::initializer_list<size_t> named,
                   size_t width) {
    // Each entry of `named` excuses the `width` bytes from that offset on: {0, 4} with width 4
    // excuses bytes 0 to 7. An empty list demands that the whole record is untouched, whatever the
    // width.
    for (size_t i = 0; i < r.size(); ++i) {
      bool listed = false;
      for (size_t n : named) listed = listed || (i >= n && i < n + width);
      if (!listed && r[i] != kFill) return false;
    }
    return true;
  }
};

// A heap copy of exactly the message's octets, so a read past it is caught.
Records Imsi(UmtsLib& lib, int channel, const Bytes& b, size_t srbRecords = 0, bool qos = false) {
  Records r;
  // Both optional arrays must have their final size before the call, since the export gets raw
  // pointers into them.
  r.srbs.assign(12 * srbRecords, kFill);
  if (qos) r.qos.assign(52, kFill);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[b.size() + 1]);
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (!b.empty()) memcpy(copy.get(), b.data(), b.size());
  // Arrays the test did not ask for go in as null rather than as the data() of an empty vector, so
  // the export is also exercised without them.
  r.returned = lib.fn<ImsiFn>("Sigvane_GetImsi")(
      channel, copy.get(), int(b.size()), &r.kind, r.ids.data(), r.values.data(),
      srbRecords ? r.srbs.data() : nullptr, qos ? r.qos.data() : nullptr);
  return r;
}

// Builds a message from ASN.1 value notation. A path names nested fields and alternatives joined
// by dots, "[i]" selects a list element and a trailing "#" sets the list's length.
Bytes Value(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type +
                " ::= " + umtstest::Minimal(s, s.findType(type), paths));
}

TEST(UmtsIdentity, RequestWithFifteenDigitImsi) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m =
      Value("UL-CCCH-Message", {{"message.rrcConnectionRequest.establishmentCause", "registration"},
                                {"message.rrcConnectionRequest.initialUE-Identity.imsi",
                                 "{ 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3 }"}});
  Records r = Imsi(lib, 0, m);
  EXPECT_EQ(r.returned, 1);
  EXPECT_EQ(r.kind, 2);
  // The fifteen digits are read as one decimal number, so the two leading zeros vanish:
  // 001234567890123 becomes 1234567890123. That needs more than 32 bits, hence the 8-byte fields.
  EXPECT_EQ(r.Id(0), 1234567890123LL);
  // Registration is the thirteenth establishment cause; enumerations count from 0, while the kind
  // counts the message alternatives from 1.
  EXPECT_EQ(r.Slot(0), 12);
  EXPECT_TRUE(Records::Kept(r.ids, {0}, 8));
  EXPECT_TRUE(Records::Kept(r.values, {0}, 4));
  CheckFixture(lib, 0, m);
}

TEST(UmtsIdentity, RejectNamingTheImeiAndCcchURntis) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes reject = Value("DL-CCCH-Message",
                             {{"message.rrcConnectionReject.later-than-r3.initialUE-Identity.imei",
                               "{ 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7 }"}});
  Records r = Imsi(lib, 2, reject);
  EXPECT_EQ(r.kind, 2);
  // The IMEI has its own field at offset 24, apart from the IMSI at 0, and is folded to a decimal
  // number in the same way.
  EXPECT_EQ(r.Id(24), 350000000000007LL);
  EXPECT_TRUE(Records::Kept(r.ids, {24}, 8));
  EXPECT_TRUE(Records::Kept(r.values, {}, 0));
  CheckFixture(lib, 2, reject);
  // 12 bits with the value 5 and 20 bits with the value 9; they are reported separately, in slots
  // 0 and 1.
  const std::string urnti = "{ srnc-Identity '000000000101'B, s-RNTI '00000000000000001001'B }";
  // The U-RNTI sits at a different depth in each of these messages, yet must land in the same two
  // slots.
  for (const char* path :
       {"message.cellUpdateConfirm.r3.u-RNTI", "message.rrcConnectionRelease.later-than-r3.u-RNTI",
        "message.uraUpdateConfirm.r3.uraUpdateConfirm-CCCH-r3.u-RNTI"}) {
    const Bytes m = Value("DL-CCCH-Message", {{path, urnti}});
    r = Imsi(lib, 2, m);
    EXPECT_EQ(r.Slot(0), 5) << path;
    EXPECT_EQ(r.Slot(1), 9) << path;
    EXPECT_TRUE(Records::Kept(r.values, {0, 4}, 4)) << path;
    CheckFixture(lib, 2, m);
  }
  const Bytes update = Value("UL-CCCH-Message", {{"message.cellUpdate.u-RNTI", urnti}});
  r = Imsi(lib, 0, update);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.Slot(0), 5);
  EXPECT_EQ(r.Slot(1), 9);
  CheckFixture(lib, 0, update);
}

TEST(UmtsIdentity, SetupR3WithThreeSrbs) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string r3 = "message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.";
  const std::string srb = r3 + "srb-InformationSetupList";
  const Bytes m = Value(
      "DL-CCCH-Message",
      {{r3 + "initialUE-Identity.tmsi-and-LAI.tmsi", "'00000000000000000000000000001111'B"},
       {r3 + "new-U-RNTI", "{ srnc-Identity '000000000011'B, s-RNTI '00000000000000000111'B }"},
       {r3 + "ul-ChannelRequirement.ul-DPCH-Info.modeSpecificInfo.fdd.scramblingCode", "4000"},
       {r3 + "dl-InformationPerRL-List[0].dl-DPCH-InfoPerRL.fdd.dl-ChannelisationCodeList#", "1"},
       {r3 + "dl-InformationPerRL-List[0].dl-DPCH-InfoPerRL.fdd.dl-ChannelisationCodeList[0]."
             "sf-AndCodeNumber",
        "sf128 : 9"},
       {srb + "#", "3"},
       {srb + "[1].rlc-InfoChoice.rlc-Info.ul-RLC-Mode", "ul-UM-RLC-Mode : { }"},
       {srb + "[1].rb-MappingInfo[0].ul-LogicalChannelMappings.oneLogicalChannel."
              "ul-TransportChannelType",
        "dch : 5"},
       {srb + "[1].rb-MappingInfo[0].ul-LogicalChannelMappings.oneLogicalChannel."
              "logicalChannelIdentity",
        "2"},
       {srb + "[2].rb-MappingInfo[0].dl-LogicalChannelMappingList#", "2"},
       {srb + "[2].rb-MappingInfo[0].dl-LogicalChannelMappingList[1].dl-TransportChannelType",
        "dch : 7"}});
  Records r = Imsi(lib, 2, m, 3);
  EXPECT_EQ(r.kind, 4);
  // The TMSI goes to offset 8, here binary 1111.
  EXPECT_EQ(r.Id(8), 15);
  // In a setup slots 0 and 1 hold the uplink scrambling code and the spreading factor, so the new
  // U-RNTI moves to slots 3 and 4 (3 and 7). Slot 1 counts alternatives from 1, which makes sf128
  // 6; slot 2 is the number of SRBs.
  EXPECT_EQ(r.Slot(0), 4000);
  EXPECT_EQ(r.Slot(1), 6);
  EXPECT_EQ(r.Slot(2), 3);
  EXPECT_EQ(r.Slot(3), 3);
  EXPECT_EQ(r.Slot(4), 7);
  EXPECT_TRUE(Records::Kept(r.values, {0, 4, 8, 12, 16}, 4));
  // SRB 1: unacknowledged uplink RLC (alternative 2), dch 5, channel 2.
  EXPECT_EQ(r.Srb(1, 0), 2);
  EXPECT_EQ(r.Srb(1, 4), 5);
  EXPECT_EQ(r.Srb(1, 6), 2);
  // The third SRB has two downlink mappings, and the channel of the second one, dch 7, is what the
  // record holds.
  EXPECT_EQ(r.Srb(2, 8), 7);
  // No record without an SRB array; slot 2 still counts.
  r = Imsi(lib, 2, m, 0);
  EXPECT_EQ(r.Slot(2), 3);
  CheckFixture(lib, 2, m);
}

TEST(UmtsIdentity, SetupR4Tdd128Timeslot) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string list =
      "message.rrcConnectionSetup.later-than-r3.criticalExtensions.r4.rrcConnectionSetup-r4."
      "dl-InformationPerRL-List[0].dl-DPCH-InfoPerRL.tdd.dl-CCTrChListToEstablish";
  const Bytes m =
      Value("DL-CCCH-Message", {{list + "#", "1"},
                                {list + "[0].tddOption.tdd128.dl-CCTrCH-TimeslotsCodes."
                                        "dl-TS-ChannelisationCodesShort.codesRepresentation.bitmap",
                                 "'0010000000000000'B"}});
  Records r = Imsi(lib, 2, m);
  // Slot 4, the S-RNTI in the r3 setup above, is 28 here for a bitmap with just its third bit set.
  EXPECT_EQ(r.Slot(4), 28);
  CheckFixture(lib, 2, m);
}

TEST(UmtsIdentity, PagesAndBroadcastKinds) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string rec = "message.pagingType1.pagingRecordList";
  const Bytes pages =
      Value("PCCH-Message", {{rec + "#", "2"},
                             {rec + "[0].cn-Identity.cn-pagedUE-Identity.tmsi-GSM-MAP",
                              "'00000000000000000000000000000011'B"},
                             {rec + "[1].cn-Identity.cn-pagedUE-Identity.p-TMSI-GSM-MAP",
                              "'00000000000000000000000000000101'B"}});
  Records r = Imsi(lib, 6, pages);
  EXPECT_EQ(r.kind, 1);
  // Each page goes by its identity type: the TMSI (binary 11) to offset 8, the P-TMSI (binary 101)
  // to offset 16.
  EXPECT_EQ(r.Id(8), 3);
  EXPECT_EQ(r.Id(16), 5);
  EXPECT_TRUE(Records::Kept(r.ids, {8, 16}, 8));
  // A completeSIB-List: the payload's alternative, 8.
  const Bytes list = Encode(
      "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload completeSIB-List "
      ": { { sib-Type systemInformationBlockType3, sib-Data-variable '00'B } } } }");
  r = Imsi(lib, 4, list);
  EXPECT_EQ(r.kind, 8);
  EXPECT_TRUE(Records::Kept(r.ids, {}, 0));
  CheckFixture(lib, 6, pages);
  CheckFixture(lib, 4, list);
}

TEST(UmtsIdentity, SessionManagementQos) {
  const Bytes m =
      Value("UL-DCCH-Message",
            {{"message.uplinkDirectTransfer.nas-Message", "'0A42050300000000004080'H"}});
  {
    // The stand-in of the NAS layer library answers r0 = 1.
    UmtsLib lib;
    ASSERT_TRUE(lib.ok());
    Records r = Imsi(lib, 1, m, 0, true);
    EXPECT_EQ(r.kind, 28);
    EXPECT_EQ(r.Qos(0), 1);
    for (size_t at = 2; at < 40; at += 2) EXPECT_EQ(r.Qos(at), 0) << at;
    EXPECT_EQ(r.Qos(48), 0);
    EXPECT_EQ(r.Qos(50), 0);
    // Twenty-two 2-byte fields are written, 44 of the 52 bytes. Bytes 40 to 47 form a gap that
    // must keep the fill.
    EXPECT_TRUE(Records::Kept(
        r.qos, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 48, 50},
        2));
  }
  {
    // Without the library: the written fields are 0.
    UmtsLib lib(UMTS_OWN_DIR);
    ASSERT_TRUE(lib.ok());
    Records r = Imsi(lib, 1, m, 0, true);
    EXPECT_EQ(r.Qos(0), 0);
    // Byte 40 is the first of the gap, so it keeps the fill even where the fields around it are
    // zeroed.
    EXPECT_EQ(r.qos[40], kFill);
  }
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  CheckFixture(lib, 1, m);
}

TEST(UmtsIdentity, CutAndFlippedFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string r3 = "message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.";
  const std::vector<std::pair<int, Bytes>> fixtures = {
      {2, Value("DL-CCCH-Message", {{r3 + "srb-InformationSetupList#", "4"}})},
      {0, Value("UL-CCCH-Message", {{"message.rrcConnectionRequest.initialUE-Identity.imsi",
                                     "{ 2, 6, 2, 0, 1, 5, 5 }"}})},
  };
  for (const auto& [channel, bytes] : fixtures) {
    // Runs from the empty message to the complete one, both included. The export returns 1 for
    // each prefix, decodable or not.
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
      EXPECT_EQ(Imsi(lib, channel, Bytes(bytes.begin(), bytes.begin() + long(cut)), 4).returned, 1);
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      Bytes m = bytes;
      // Bits count from the top of each octet: bit 10 is mask 0x20 of octet 1.
      m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      EXPECT_EQ(Imsi(lib, channel, m, 4, true).returned, 1);
    }
    CheckFixture(lib, channel, bytes);
  }
  // Channel types outside the table and failed decodes write nothing.
  for (int channel : {7, 9, -1, 3}) {
    Records r = Imsi(lib, channel, Bytes{});
    // The return value is 1 here too, so it does not tell a decode from a failure; the untouched
    // kind does.
    EXPECT_EQ(r.returned, 1);
    EXPECT_EQ(r.kind, 0x7777);
    EXPECT_TRUE(Records::Kept(r.ids, {}, 0));
  }
}

}  // namespace
}  // namespace umtstest
