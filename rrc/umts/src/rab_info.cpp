// The radio-bearer information of a reconfiguration: the uplink spreading
// factor and, per downlink channelisation code of each radio link, the
// link's scrambling code and the code's spreading-factor index.
//
// The callers' arrays come without a size. The export assumes room for
// kRabCodes (64) entries in scramblingCodes and sfIndexes (8 radio links of
// 8 codes each) and never writes past it.

#include <algorithm>

#include "platform/export.h"
#include "rrc/paths/dl_dcch_values.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {

// Reads the uplink spreading factor and the downlink codes out of one DL-DCCH message into arrays
// the caller owns. RabInfo decodes the message and walks kRabBranches until a row finds its
// information elements. That row's functions then deliver the uplink factor and fill a RabOut,
// which bounds and counts the entries for both arrays. One Links template serves nearly all
// message versions, because the types it is given select the path through the decoded tree. The
// return value reports on the uplink factor alone, while the count reports on the downlink
// entries.
inline constexpr int kRabCodes = 64;

namespace {

using asn1::Ref;

// Write position over the caller's two arrays. Both advance together through n, so entry i of one
// belongs to entry i of the other. Either pointer may be null: its values are dropped but n still
// counts them.
struct RabOut {
  int* scramblingCodes;
  int* sfIndexes;
  int n = 0;
  // Returns false once the arrays are full, which tells the caller to stop. With n at 63 the entry
  // goes to index 63 and n becomes 64; the next call stores nothing. With writeCode false the
  // scrambling-code slot is skipped and keeps what the caller had in it.
  bool Add(int code, bool writeCode, int sf) {
    if (n >= kRabCodes) return false;
    if (writeCode && scramblingCodes != nullptr) scramblingCodes[n] = code;
    if (sfIndexes != nullptr) sfIndexes[n] = sf;
    ++n;
    return true;
  }
};

// The codes of one radio-link list; RL the list's entry type, DPCH its
// downlink DPCH information. From r6 on the DPCH sits in a choice, a
// secondary scrambling code replaces the primary one and the index stops
// at 6.
template <class Ies, class RL, class DPCH>
void Links(Ref ies, RabOut& out) {
  // Decided at compile time from whether RL has a dl_dpchInfo member. The branch that is not
  // chosen below is discarded, so it may name members this RL does not have.
  constexpr bool kLater = requires {
    RL::dl_dpchInfo;
  };
  Ref list = ies[Ies::dl_InformationPerRL_List];
  for (size_t i = 0; i < list.size(); ++i) {
    Ref rl = list[i];
    Ref dpch;
    if constexpr (kLater)
      dpch = rl[RL::dl_dpchInfo][RL::dl_dpchInfo_::dl_DPCH_InfoPerRL][DPCH::fdd];
    else
      dpch = rl[RL::dl_DPCH_InfoPerRL][DPCH::fdd];
    // A link without FDD DPCH information adds no entry, so entries are packed and their index
    // does not identify the link. Three links with 2, 0 and 1 codes give three entries, the last
    // of them from the third link.
    if (!dpch) continue;
    using M = typename RL::modeSpecificInfo_;
    Ref fdd = rl[RL::modeSpecificInfo][M::fdd];
    // The value -1 stands for a link that has no FDD mode information and so no primary scrambling
    // code.
    int code =
        fdd ? int(fdd[M::fdd_::primaryCPICH_Info][I::PrimaryCPICH_Info::primaryScramblingCode]
                      .integer())
            : -1;
    if constexpr (kLater) {
      Ref secondary =
          dpch[DPCH::fdd_::secondaryCPICH_Info][I::SecondaryCPICH_Info::secondaryDL_ScramblingCode];
      // This also replaces the -1 of a link without a primary code.
      if (secondary) code = int(secondary.integer());
    }
    Ref codes = dpch[DPCH::fdd_::dl_ChannelisationCodeList];
    for (size_t k = 0; k < codes.size(); ++k) {
      // The choice number counts from 1 and the index from 0, so choice 3 gives index 2. Under the
      // later layouts choice 8 gives 7 and is lowered to 6, the same index as choice 7; the
      // earlier layouts keep 7.
      int sf = int(codes[k][I::DL_ChannelisationCode::sf_AndCodeNumber].choice()) - 1;
      if (kLater) sf = std::min(sf, 6);
      // Leaves the whole function, not just this link, since a full output can take no code of the
      // following links either.
      if (!out.Add(code, true, sf)) return;
    }
  }
}

// A physical channel reconfiguration r5 reports its common downlink
// spreading factor in place of the radio links.
void CommonSf(Ref ies, RabOut& out) {
  // Adds at most one entry, with writeCode false: the count becomes 1 while scramblingCodes[0] is
  // left untouched. Unlike in Links, the index is not capped at 6.
  if (Ref sf = paths::PhysicalChannelReconfiguration_r5_DlSf(ies))
    out.Add(0, false, int(sf.choice()) - 1);
}

// One row ties a message alternative to the functions for one of its versions. The ies function
// yields an empty Ref when the message is not of that version, and its result is what ulSf and
// links expect. RabInfo calls all three pointers without a null test, so a new row must fill each
// of them.
struct RabBranch {
  asn1::Field message;
  Ref (*ies)(Ref);
  Ref (*ulSf)(Ref);
  void (*links)(Ref, RabOut&);
};

using M = C::DL_DCCH_MessageType;
using namespace paths;

// The messages and critical-extension branches that are read.
const RabBranch kRabBranches[] = {
    {M::radioBearerSetup, RadioBearerSetup_r3, RadioBearerSetup_r3_UlSf,
     Links<P::RadioBearerSetup_r3_IEs, I::DL_InformationPerRL, I::DL_DPCH_InfoPerRL>},
    {M::radioBearerSetup, RadioBearerSetup_r5, RadioBearerSetup_r5_UlSf,
     Links<P::RadioBearerSetup_r5_IEs, I::DL_InformationPerRL_r5, I::DL_DPCH_InfoPerRL_r5>},
    {M::radioBearerSetup, RadioBearerSetup_r6, RadioBearerSetup_r6_UlSf,
     Links<P::RadioBearerSetup_r6_IEs, I::DL_InformationPerRL_r6, I::DL_DPCH_InfoPerRL_r6>},
    {M::radioBearerSetup, RadioBearerSetup_r7, RadioBearerSetup_r7_UlSf,
     Links<P::RadioBearerSetup_r7_IEs, I::DL_InformationPerRL_r7, I::DL_DPCH_InfoPerRL_r7>},
    {M::radioBearerSetup, RadioBearerSetup_r8, RadioBearerSetup_r8_UlSf,
     Links<P::RadioBearerSetup_r8_IEs, I::DL_InformationPerRL_r8, I::DL_DPCH_InfoPerRL_r7>},
    {M::radioBearerRelease, RadioBearerRelease_r3, RadioBearerRelease_r3_UlSf,
     Links<P::RadioBearerRelease_r3_IEs, I::DL_InformationPerRL, I::DL_DPCH_InfoPerRL>},
    {M::radioBearerRelease, RadioBearerRelease_r5, RadioBearerRelease_r5_UlSf,
     Links<P::RadioBearerRelease_r5_IEs, I::DL_InformationPerRL_r5, I::DL_DPCH_InfoPerRL_r5>},
    {M::radioBearerRelease, RadioBearerRelease_r6, RadioBearerRelease_r6_UlSf,
     Links<P::RadioBearerRelease_r6_IEs, I::DL_InformationPerRL_r6, I::DL_DPCH_InfoPerRL_r6>},
    {M::radioBearerRelease, RadioBearerRelease_r7, RadioBearerRelease_r7_UlSf,
     Links<P::RadioBearerRelease_r7_IEs, I::DL_InformationPerRL_r7, I::DL_DPCH_InfoPerRL_r7>},
    {M::radioBearerRelease, RadioBearerRelease_r8, RadioBearerRelease_r8_UlSf,
     Links<P::RadioBearerRelease_r8_IEs, I::DL_InformationPerRL_r8, I::DL_DPCH_InfoPerRL_r7>},
    {M::radioBearerReconfiguration, RadioBearerReconfiguration_r3,
     RadioBearerReconfiguration_r3_UlSf,
     Links<P::RadioBearerReconfiguration_r3_IEs, I::DL_InformationPerRL, I::DL_DPCH_InfoPerRL>},
    {M::radioBearerReconfiguration, RadioBearerReconfiguration_r5,
     RadioBearerReconfiguration_r5_UlSf,
     Links<P::RadioBearerReconfiguration_r5_IEs, I::DL_InformationPerRL_r5,
           I::DL_DPCH_InfoPerRL_r5>},
    {M::radioBearerReconfiguration, RadioBearerReconfiguration_r6,
     RadioBearerReconfiguration_r6_UlSf,
     Links<P::RadioBearerReconfiguration_r6_IEs, I::DL_InformationPerRL_r6,
           I::DL_DPCH_InfoPerRL_r6>},
    {M::radioBearerReconfiguration, RadioBearerReconfiguration_r7,
     RadioBearerReconfiguration_r7_UlSf,
     Links<P::RadioBearerReconfiguration_r7_IEs, I::DL_InformationPerRL_r7,
           I::DL_DPCH_InfoPerRL_r7>},
    {M::physicalChannelReconfiguration, PhysicalChannelReconfiguration_r3,
     PhysicalChannelReconfiguration_r3_UlSf,
     Links<P::PhysicalChannelReconfiguration_r3_IEs, I::DL_InformationPerRL, I::DL_DPCH_InfoPerRL>},
    {M::physicalChannelReconfiguration, PhysicalChannelReconfiguration_r5,
     PhysicalChannelReconfiguration_r5_UlSf, CommonSf},
    {M::physicalChannelReconfiguration, PhysicalChannelReconfiguration_r6,
     PhysicalChannelReconfiguration_r6_UlSf,
     Links<P::PhysicalChannelReconfiguration_r6_IEs, I::DL_InformationPerRL_r6,
           I::DL_DPCH_InfoPerRL_r6>},
    {M::physicalChannelReconfiguration, PhysicalChannelReconfiguration_r7,
     PhysicalChannelReconfiguration_r7_UlSf,
     Links<P::PhysicalChannelReconfiguration_r7_IEs, I::DL_InformationPerRL_r7,
           I::DL_DPCH_InfoPerRL_r7>},
    {M::physicalChannelReconfiguration, PhysicalChannelReconfiguration_r8,
     PhysicalChannelReconfiguration_r8_UlSf,
     Links<P::PhysicalChannelReconfiguration_r8_IEs, I::DL_InformationPerRL_r8,
           I::DL_DPCH_InfoPerRL_r7>},
    {M::transportChannelReconfiguration, TransportChannelReconfiguration_r3,
     TransportChannelReconfiguration_r3_UlSf,
     Links<P::TransportChannelReconfiguration_r3_IEs, I::DL_InformationPerRL,
           I::DL_DPCH_InfoPerRL>},
};

// Returns 1 when an uplink spreading factor was found and 0 otherwise. On the early failures none
// of the output pointers is written.
int RabInfo(const unsigned char* data, int length, int* ulSpreadingFactor, int* scramblingCodes,
            int* sfIndexes, int* count) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 0;
    asn1::DecodeResult d =
        scope.get()->tree().decode(C::DL_DCCH_Message::type.id, data, size_t(length));
    if (!d) return 0;
    Ref message = Ref(d.value)[C::DL_DCCH_Message::message];
    // The first row whose elements are present settles the result, and later rows are not tried
    // even if this one yields no uplink factor and no codes.
    for (const RabBranch& row : kRabBranches) {
      Ref ies = row.ies(message[row.message]);
      if (!ies) continue;
      int result = 0;
      if (Ref sf = row.ulSf(ies)) {
        // Writes the position in the enumeration, not the factor itself.
        if (ulSpreadingFactor != nullptr) *ulSpreadingFactor = int(sf.enumerated(0));
        result = 1;
      }
      // The codes are read whether or not the uplink factor was there. A message with two codes
      // and no uplink factor therefore returns 0 with a count of 2.
      RabOut out{scramblingCodes, sfIndexes};
      row.links(ies, out);
      // Stored only after the filler is done. If the filler throws, the count stays at the 0 set
      // by the export, even though the arrays may already hold some entries.
      if (count != nullptr) *count = out.n;
      return result;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

// Channel type 3 selects the DL-DCCH, the one channel whose messages are read here.
TOVAN_EXPORT int Sigvane_GET_RAB_INFO(int channelType, const unsigned char* data, int length,
                                      int* ulSpreadingFactor, int* scramblingCodes, int* sfIndexes,
                                      int* count) {
  // Cleared before any check, so that each early return leaves the caller with zero entries
  // instead of an old count.
  if (count != nullptr) *count = 0;
  if (channelType != 3) return 0;
  return RabInfo(data, length, ulSpreadingFactor, scramblingCodes, sfIndexes, count);
}
