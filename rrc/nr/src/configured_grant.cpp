// The configured grant of one uplink bandwidth part of the special cell:
// the walk to the BWP-UplinkDedicated and the ConfiguredGrantConfig copied
// into its packed record.

#include "rrc/layout/configured_grant.h"

#include "cell_group.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"
#include "uplink_bwp.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
using R = L::ConfiguredGrantRecord;

// The host passes the record as an untyped pointer, so nothing at run time can notice a layout of
// another size. If the packed layout and the size in the public header drift apart, the build must
// stop here.
static_assert(R::kSize == SIGVANE_CONFIGURED_GRANT_RECORD_SIZE);

// An rrcSetup is decoded too; its cell group never carries a
// configured grant the host asks for here.
constexpr Accept kAccepts[] = {{104, N::RRCReconfiguration::type},
                               {4, N::DL_DCCH_Message::type},
                               {3, N::DL_CCCH_Message::type},
                               {110, N::CellGroupConfig::type}};

// Copies the phase tracking part for CopyDmrs, which calls it only for a setup. The disabled and
// enabled blocks are tested apart, so one, both or neither may be filled; each sets its own flag
// first, and an absent block leaves its fields untouched.
void CopyPtrs(Record<R>& r, Ref ptrs) {
  using P = N::PTRS_UplinkConfig;
  if (Ref d = ptrs[P::transformPrecoderDisabled]) {
    using X = P::transformPrecoderDisabled_;
    r.Set(R::ptrsDisabledPresent, 1);
    // The density lists are optional and have no flag of their own: text and length are written
    // together, and only when the list is there.
    if (Ref f = d[X::frequencyDensity])
      r.Set(R::frequencyDensityLength, ListText(r, R::frequencyDensity, f, 100).length);
    if (Ref t = d[X::timeDensity])
      r.Set(R::timeDensityLength, ListText(r, R::timeDensity, t, 100).length);
    // maxNrofPorts and ptrs-Power are mandatory in this sequence, so they go in without a presence
    // flag, while the optional resourceElementOffset gets one.
    r.Set(R::maxNrofPorts, d[X::maxNrofPorts].enumerated(0));
    Opt(r, d[X::resourceElementOffset], R::resourceElementOffsetPresent, R::resourceElementOffset);
    r.Set(R::ptrsPower, d[X::ptrs_Power].enumerated(0));
  }
  if (Ref e = ptrs[P::transformPrecoderEnabled]) {
    using X = P::transformPrecoderEnabled_;
    r.Set(R::ptrsEnabledPresent, 1);
    r.Set(R::sampleDensityLength, ListText(r, R::sampleDensity, e[X::sampleDensity], 100).length);
    Opt(r, e[X::timeDensityTransformPrecoding], R::timeDensityTpPresent, R::timeDensityTp);
  }
}

// Copies the DMRS block, including the PTRS settings nested in it. Optional values go through Opt
// with a flag and value pair, so a stored 0 can be told from an absent element.
void CopyDmrs(Record<R>& r, Ref dmrs) {
  using D = N::DMRS_UplinkConfig;
  Opt(r, dmrs[D::dmrs_Type], R::dmrsTypePresent, R::dmrsType);
  Opt(r, dmrs[D::dmrs_AdditionalPosition], R::additionalPositionPresent, R::additionalPosition);
  if (Ref ptrs = dmrs[D::phaseTrackingRS]) {
    r.Set(R::ptrsPresent, 1);
    // Alternatives count from 1: 1 is release, and since the element is known to be present, the
    // other case is setup. Exactly one of the two flags is set beside ptrsPresent.
    if (ptrs.choice() == 1) {
      r.Set(R::ptrsRelease, 1);
    } else {
      r.Set(R::ptrsSetup, 1);
      CopyPtrs(r, ptrs.chosen());
    }
  }
  Opt(r, dmrs[D::maxLength], R::maxLengthPresent, R::maxLength);
  if (Ref d = dmrs[D::transformPrecodingDisabled]) {
    using X = D::transformPrecodingDisabled_;
    r.Set(R::precodingDisabledPresent, 1);
    // The record keeps the identities' low eight bits only.
    if (Ref id = d[X::scramblingID0]) {
      // An identity of 300 (0x12C) is stored as 44 (0x2C), and 256 is stored as 0. The flag is
      // therefore the only sign that an identity was configured.
      r.Set(R::scramblingId0Present, 1);
      r.Set(R::scramblingId0, uint8_t(id.integer() & 0xFF));
    }
    if (Ref id = d[X::scramblingID1]) {
      r.Set(R::scramblingId1Present, 1);
      r.Set(R::scramblingId1, uint8_t(id.integer() & 0xFF));
    }
  }
  if (Ref e = dmrs[D::transformPrecodingEnabled]) {
    using X = D::transformPrecodingEnabled_;
    r.Set(R::precodingEnabledPresent, 1);
    Opt(r, e[X::nPUSCH_Identity], R::nPuschIdentityPresent, R::nPuschIdentity);
    Opt(r, e[X::sequenceGroupHopping], R::groupHoppingPresent, R::groupHopping);
    Opt(r, e[X::sequenceHopping], R::sequenceHoppingPresent, R::sequenceHopping);
  }
}

// Fills one set of beta offsets, for a dynamic entry or the semi-static one. The entry is a view
// onto the host's bytes, so passing it by value still writes into the record.
void CopyBetaOffsets(Record<L::CgBetaOffsetsEntry> e, Ref b) {
  using B = N::BetaOffsets;
  using E = L::CgBetaOffsetsEntry;
  // The order here is the record's slot order: position j picks both the flag and the value. With
  // only betaOffsetACK_Index3 present, flags[2] and values[2] are written and the other six slots
  // stay as they were. Reordering the list would silently move offsets to other slots.
  const asn1::Field fields[] = {B::betaOffsetACK_Index1,       B::betaOffsetACK_Index2,
                                B::betaOffsetACK_Index3,       B::betaOffsetCSI_Part1_Index1,
                                B::betaOffsetCSI_Part1_Index2, B::betaOffsetCSI_Part2_Index1,
                                B::betaOffsetCSI_Part2_Index2};
  for (size_t j = 0; j < 7; ++j) {
    Ref v = b[fields[j]];
    if (!v.present()) continue;
    e.Entry(E::flags, j).Set(L::ByteSlot::value, 1);
    e.Entry(E::values, j).Set(L::Int32Slot::value, v.integer());
  }
}

// Called only when uci-OnPUSCH is present. A release sets its flag and returns, so the setup flag
// and the offsets are left alone.
void CopyUci(Record<R>& r, Ref uci) {
  r.Set(R::uciPresent, 1);
  if (uci.choice() == 1) {
    r.Set(R::uciRelease, 1);
    return;
  }
  r.Set(R::uciSetup, 1);
  Ref s = uci.chosen();
  // dynamic and semiStatic are alternatives of one choice, so at most one of these two blocks runs
  // for a message.
  if (Ref list = s[N::CG_UCI_OnPUSCH::dynamic]) {
    r.Set(R::isDynamic, 1);
    size_t i = 0;
    // Stops at the record's capacity. The count stored afterwards is the number of entries copied,
    // not the length of the received list, so a reader can loop up to it without leaving the
    // array.
    for (; i < list.size() && i < R::dynamic.kCount; ++i)
      CopyBetaOffsets(r.Entry(R::dynamic, i), list[i]);
    r.Set(R::dynamicCount, i);
  }
  if (Ref b = s[N::CG_UCI_OnPUSCH::semiStatic]) {
    r.Set(R::isSemiStatic, 1);
    CopyBetaOffsets(r.Entry(R::semiStatic, 0), b);
  }
}

// Copies the grant that RRC itself supplies. When this element is absent the uplinkGrantPresent
// flag is not set, which tells such a configuration from one whose grant is activated over the
// physical layer.
void CopyUplinkGrant(Record<R>& r, Ref g) {
  using U = N::ConfiguredGrantConfig::rrc_ConfiguredUplinkGrant_;
  r.Set(R::uplinkGrantPresent, 1);
  r.Set(R::timeDomainOffset, g[U::timeDomainOffset].integer());
  r.Set(R::timeDomainAllocation, g[U::timeDomainAllocation].integer());
  // Bits writes the bit string into the record and returns the number of bits, so one statement
  // fills both fields. For this 18-bit allocation the count is 18.
  r.Set(R::frequencyDomainBitCount,
        Bits(r, R::frequencyDomainBits, g[U::frequencyDomainAllocation]));
  r.Set(R::antennaPort, g[U::antennaPort].integer());
  Opt(r, g[U::dmrs_SeqInitialization], R::dmrsSeqInitPresent, R::dmrsSeqInit);
  r.Set(R::precodingAndLayers, g[U::precodingAndNumberOfLayers].integer());
  Opt(r, g[U::srs_ResourceIndicator], R::sriPresent, R::sri);
  r.Set(R::mcsAndTbs, g[U::mcsAndTBS].integer());
  Opt(r, g[U::frequencyHoppingOffset], R::hoppingOffsetPresent, R::hoppingOffset);
  r.Set(R::pathlossReferenceIndex, g[U::pathlossReferenceIndex].integer());
}

// Copies a configuration that the caller has already found to be present, into a record it has
// checked for null. There is no failing path: optional parts that are missing are skipped and the
// result is 1.
int CopyConfiguredGrantConfig(Ref config, void* record) {
  using G = N::ConfiguredGrantConfig;
  Record<R> r(record);
  Opt(r, config[G::frequencyHopping], R::frequencyHoppingPresent, R::frequencyHopping);
  // The DMRS block is mandatory, so it is copied without the presence test that the UCI and uplink
  // grant parts need.
  CopyDmrs(r, config[G::cg_DMRS_Configuration]);
  Opt(r, config[G::mcs_Table], R::mcsTablePresent, R::mcsTable);
  Opt(r, config[G::mcs_TableTransformPrecoder], R::mcsTableTpPresent, R::mcsTableTp);
  if (Ref uci = config[G::uci_OnPUSCH]) CopyUci(r, uci);
  r.Set(R::resourceAllocation, config[G::resourceAllocation].enumerated(0));
  Opt(r, config[G::rbg_Size], R::rbgSizePresent, R::rbgSize);
  r.Set(R::powerControlLoop, config[G::powerControlLoopToUse].enumerated(0));
  r.Set(R::p0PuschAlpha, config[G::p0_PUSCH_Alpha].integer());
  Opt(r, config[G::transformPrecoder], R::transformPrecoderPresent, R::transformPrecoder);
  r.Set(R::nrofHarqProcesses, config[G::nrofHARQ_Processes].integer());
  r.Set(R::repK, config[G::repK].enumerated(0));
  Opt(r, config[G::repK_RV], R::repKRvPresent, R::repKRv);
  r.Set(R::periodicity, config[G::periodicity].enumerated(0));
  Opt(r, config[G::configuredGrantTimer], R::timerPresent, R::timer);
  if (Ref g = config[G::rrc_ConfiguredUplinkGrant]) CopyUplinkGrant(r, g);
  return 1;
}

// Decodes the message, walks to the chosen bandwidth part and copies its grant. The work is done
// in the callback, whose false means that nothing was found for the host.
int RunConfiguredGrant(int channelType, const uint8_t* data, int length, void* record,
                       int bwpPosition, int selector, int bwpType) {
  return RunNrExtraction(
      kAccepts, channelType, data, length, [&](CodecSession& s, const asn1::Value* v) {
        // Must come before the first write, because the pointer is used unchecked from here on.
        // Channel type 3 is accepted for decoding but ends here without a result.
        if (record == nullptr || channelType == 3) return false;
        // Types 4 and 5 name SCells, which carry no grant the host asks for.
        if (bwpType != kInitialUplink && bwpType != kInitialSupplementary &&
            bwpType != kUplinkListEntry)
          return false;
        bool failed = false;  // a group that does not decode is simply not found here
        UplinkBwp bwp = FindUplinkBwp(FindCellGroup(s, channelType, Ref(v), selector, &failed),
                                      bwpType, bwpPosition, false);
        // Written before the grant is looked up. The record can therefore hold the bandwidth
        // part's id even when the callback then returns false for want of a configuration.
        if (bwp.hasBwpId) Record<R>(record).Set(R::bwpId, bwp.bwpId);
        Ref config = SetUpValue(bwp.dedicated[N::BWP_UplinkDedicated::configuredGrantConfig]);
        return config && CopyConfiguredGrantConfig(config, record) == 1;
      });
}

}  // namespace
}  // namespace rrc::nr

// The host's entry point. It forwards its arguments in the same order; cellGroup becomes the
// selector that picks the cell group inside the message.
TOVAN_EXPORT int Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data(
    int channelType, const unsigned char* data, int length, void* record, int bwpPosition,
    int cellGroup, int bwpType) {
  return rrc::nr::RunConfiguredGrant(channelType, data, length, record, bwpPosition, cellGroup,
                                     bwpType);
}
