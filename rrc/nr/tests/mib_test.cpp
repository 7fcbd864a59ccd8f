// The MIB exports and the names that do nothing.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using AnyFn = int (*)(int, const void*, int, void*, int, int);

// The entry is declared without parameters and callers hand it whatever they
// have; the C calling convention makes that harmless, and clang's function
// type check is told so.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int CallWithAnyArguments(AnyFn fn, const Bytes& bytes, void* record) {
  // The record goes fourth, where the MIB exports take theirs, so a write through it would show in
  // the caller's RecordDiff. The trailing 1 and 2 are arbitrary extras.
  return fn(4, bytes.data(), int(bytes.size()), record, 1, 2);
}

using MibFn = int (*)(int, const unsigned char*, int, void*);

TEST(NrMib, Records) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  auto mib = lib.fn<MibFn>("Sigvane_5GNR_mib");
  auto pctel = lib.fn<MibFn>("Sigvane_5GNR_PCTEL_mib");
  // In bits, 0x40 is 0 for the mib choice, 100000 for the frame number 32, then one more field
  // bit. In 0x04 the sixth bit is cellBarred, and 1 there means notBarred. The other fields are
  // zero.
  const Bytes given = Hex("40 00 04");
  RecordDiff plain(SIGVANE_MIB_RECORD_SIZE,
                   [&](void* r) { return mib(0, given.data(), int(given.size()), r); });
  EXPECT_EQ(plain.result(), 1);
  EXPECT_EQ(plain.Get<int16_t>(0), 32);
  EXPECT_EQ(plain.Runs(), "0+6 8+14");  // bytes 6 and 7 kept
  EXPECT_EQ(plain.Get<uint8_t>(8), 1);  // notBarred
  EXPECT_EQ(plain.Get<int32_t>(10), 1);

  const Bytes bytes = Fixture("mib");
  RecordDiff full(SIGVANE_MIB_RECORD_SIZE,
                  [&](void* r) { return mib(0, bytes.data(), int(bytes.size()), r); });
  EXPECT_EQ(full.Get<uint8_t>(2), 1);
  // The ssb-SubcarrierOffset, a 16-bit value at an odd offset because the record is packed.
  EXPECT_EQ(full.Get<int16_t>(3), 11);
  EXPECT_EQ(full.Get<uint8_t>(5), 1);
  EXPECT_EQ(full.Get<uint8_t>(9), 1);
  // controlResourceSetZero is 12 and searchSpaceZero, four bytes on, is 7.
  EXPECT_EQ(full.Get<int32_t>(14), 12);
  EXPECT_EQ(full.Get<int32_t>(18), 7);

  // Decodes the same bytes into the other layout, so the values must agree with the record above
  // even though their offsets differ.
  RecordDiff scan(SIGVANE_PCTEL_MIB_RECORD_SIZE,
                  [&](void* r) { return pctel(0, bytes.data(), int(bytes.size()), r); });
  EXPECT_EQ(scan.result(), 1);
  // The number of bits in the frame number, which come next as one byte each.
  EXPECT_EQ(scan.Get<int32_t>(0), 6);
  // 32 as six bits is 100000, most significant bit first.
  const uint8_t sfn[6] = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(scan.bytes() + 4, sfn, 6), 0);
  // Only as many bit bytes as bits; 28 and 29 kept.
  EXPECT_EQ(scan.Runs(), "0+10 24+4 30+10");
  // The same three values as in the plain record: 11 at 25 here against 3 there, then 12 and 7 at
  // 32 and 36 against 14 and 18.
  EXPECT_EQ(scan.Get<int16_t>(25), 11);
  EXPECT_EQ(scan.Get<int32_t>(32), 12);
  EXPECT_EQ(scan.Get<int32_t>(36), 7);
}

// Failure has to leave the caller's record exactly as it was, so each case checks the written runs
// as well as the result.
TEST(NrMib, NothingWritten) {
  NrLib lib;
  auto mib = lib.fn<MibFn>("Sigvane_5GNR_mib");
  auto pctel = lib.fn<MibFn>("Sigvane_5GNR_PCTEL_mib");
  const Bytes bytes = Fixture("mib");
  const Bytes extension =
      Encode("value BCCH-BCH-Message ::= { message messageClassExtension : { } }");
  // Channel 256 has a low byte of 0, so it would pass if the channel were cut to eight bits. The
  // extension message is well formed but holds no MIB, and the single 0x40 is only the first of
  // the three bytes a MIB message needs.
  const struct {
    int channel;
    Bytes b;
  } cases[] = {{1, bytes}, {256, bytes}, {0, extension}, {0, Bytes{0x40}}, {0, Bytes{}}};
  for (const auto& c : cases) {
    for (MibFn fn : {mib, pctel}) {
      // Both exports get the PCTEL size, since that record reaches byte 40 and the plain one only
      // byte 22.
      RecordDiff d(SIGVANE_PCTEL_MIB_RECORD_SIZE,
                   [&](void* r) { return fn(c.channel, c.b.data(), int(c.b.size()), r); });
      EXPECT_EQ(d.result(), 0);
      EXPECT_EQ(d.Runs(), "");
    }
  }

  // These names must still resolve, so that callers linked against them keep loading, yet they
  // return 0 and write nothing even when given a decodable MIB.
  for (const char* name :
       {"Sigvane_5GNR_mobilityFromNRCommand_Data", "Sigvane_5GNR_mcgFailureInformation_r16_Data",
        "Sigvane_5GNR_measurementReport_locationInfo_r16_Data"}) {
    auto fn = lib.fn<AnyFn>(name);
    // Stops the test here, because the next step calls through the pointer.
    ASSERT_NE(fn, nullptr) << name;
    RecordDiff d(64, [&](void* r) { return CallWithAnyArguments(fn, bytes, r); });
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.Runs(), "");
  }
}

}  // namespace
}  // namespace nrtest

namespace nrtest {
namespace {

// Looks names up without calling anything, so it covers presence and aliasing, not behaviour. A
// new export should be added to the list, or its loss would go unnoticed here.
TEST(NrExports, TheLibraryShowsItsExportsOnly) {
  NrLib lib;
  for (const char* name :
       {"Sigvane",
        "Sigvane38331",
        "Sigvane38331_GetChosen",
        "Sigvane_Multi",
        "Sigvane_free_Multi",
        "Sigvane_5GNR_mib",
        "Sigvane_5GNR_PCTEL_mib",
        "Sigvane_5GNR_mobilityFromNRCommand_Data",
        "Sigvane_5GNR_mcgFailureInformation_r16_Data",
        "Sigvane_5GNR_measurementReport_locationInfo_r16_Data",
        "Sigvane_5GNR_RadioBearerConfig",
        "Sigvane_5GNR_MeasurementReport",
        "Sigvane_5GNR_measResultSCG_Failure",
        "Sigvane_5GNR_DM_Requirement",
        "Sigvane_5GNR_rrcSetupRequest",
        "Sigvane_5GNR_rrcsetupcomplete",
        "Sigvane_5GNR_rrcresumerequest_Data",
        "Sigvane_5GNR_rrcresumerequest1_Data",
        "Sigvane_5GNR_rrcresume_Data",
        "Sigvane_5GNR_rrcresumecomplete_Data",
        "Sigvane_5GNR_rrcRelease_Data",
        "Sigvane_5GNR_mobilityFromNRCommand_Data_V2",
        "Sigvane_5GNR_Paging_Data",
        "Sigvane_5GNR_mrdc_SecondaryCellGroup_Data",
        "Sigvane_5GNR_locationMeasurementIndication_Data",
        "Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data",
        "Sigvane_5GNR_ueCapabilityInformation_Nr",
        "Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr",
        "Sigvane_5GNR_SIB",
        "Sigvane_5GNR_MeasConfig",
        "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data",
        "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data"})
    EXPECT_NE(lib.fn<void*>(name), nullptr) << name;
  // One entry under two names, and one under three.
  EXPECT_EQ(lib.fn<void*>("Sigvane"), lib.fn<void*>("Sigvane38331"));
  // Equal addresses mean a single function answers to both names, so a change to its behaviour
  // reaches each of them.
  EXPECT_EQ(lib.fn<void*>("Sigvane_5GNR_mobilityFromNRCommand_Data"),
            lib.fn<void*>("Sigvane_5GNR_measurementReport_locationInfo_r16_Data"));
  // Mangled C++ names of internal functions, which must not be visible outside the library.
  // Mangling includes the parameter types, so after a rename or a signature change these strings
  // have to be updated, or the lookup finds nothing whether the function is hidden or not.
  for (const char* hidden :
       {"_ZN3rrc2nr3LibEv", "_ZN3rrc2nr11PrintNasPduEPKhmRNS_6family13SignalingTextEi",
        "_ZN4asn13nr6schemaEv"})
    EXPECT_EQ(lib.fn<void*>(hidden), nullptr) << hidden;
}

}  // namespace
}  // namespace nrtest
