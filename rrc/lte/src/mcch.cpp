// The MBSFN area configuration of the MCCH, and the UTRA system-information
// containers that a release hands over for a redirection to UTRA.

#include "rrc/layout/mcch.h"

#include <string.h>

#include "lte.h"
#include "mbsfn.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// These channel numbers are what the host passes in, and ChannelPdu turns them into the PDU type
// to decode.
constexpr int kDlDcch = 3;
constexpr int kMcch = 7;

// The host hands over raw memory as void*, so these sizes are part of the binary contract; a
// changed field must fail the build instead of shifting what the host reads.
static_assert(L::MbsfnAreaRecord::kSize == 7568 && L::LtePmchEntry::kSize == 499 &&
              L::LteMbmsSessionEntry::kSize == 17);

void FillSession(Ref session, Record<L::LteMbmsSessionEntry> e) {
  using S = R::MBMS_SessionInfo_r9;
  using T = R::TMGI_r9;
  using E = L::LteMbmsSessionEntry;
  Ref tmgi = session[S::tmgi_r9];
  Ref plmn = tmgi[T::plmn_Id_r9];
  // The PLMN comes either as an index or spelled out, so the presence flags tell the host which of
  // the fields to read.
  if (Ref index = plmn[T::plmn_Id_r9_::plmn_Index_r9])
    SetPresent(e, E::plmnIndexPresent, E::plmnIndex, Number(index));
  if (Ref explicitValue = plmn[T::plmn_Id_r9_::explicitValue_r9]) {
    // MCC is optional in a PLMN identity while MNC is mandatory, hence the test for the first and
    // none for the second.
    if (Ref mcc = explicitValue[R::PLMN_Identity::mcc])
      SetPresent(e, E::mccPresent, E::mcc, DecimalDigits(mcc));
    SetPresent(e, E::mncPresent, E::mnc, DecimalDigits(explicitValue[R::PLMN_Identity::mnc]));
  }
  // The host reads the service as value x 16 + octet.
  Ref service = tmgi[T::serviceId_r9];
  // Octets are wider than the factor of 16, so neighbours overlap in the sum: 0x12, 0x34, 0x56
  // gives 18, then 18 x 16 + 52 = 340, then 340 x 16 + 86 = 5526. An ordinary big-endian read
  // would give another number.
  int64_t serviceId = 0;
  for (size_t i = 0; i < service.octetCount(); ++i)
    serviceId = serviceId * 16 + service.octets()[i];
  e.Set(E::serviceId, serviceId);
  // An empty octet string counts as no session id, which also keeps the read of octet 0 in bounds.
  if (Ref id = session[S::sessionId_r9]; id && id.octetCount() > 0)
    SetPresent(e, E::sessionIdPresent, E::sessionId, id.octets()[0]);
  e.Set(E::logicalChannelIdentity, Number(session[S::logicalChannelIdentity_r9]));
}

void FillPmch(Ref pmch, Record<L::LtePmchEntry> e) {
  using P = R::PMCH_Info_r9;
  using C = R::PMCH_Config_r9;
  using E = L::LtePmchEntry;
  Ref config = pmch[P::pmch_Config_r9];
  e.Set(E::sfAllocEnd, Number(config[C::sf_AllocEnd_r9]));
  e.Set(E::dataMcs, Number(config[C::dataMCS_r9]));
  e.Set(E::mchSchedulingPeriod, Number(config[C::mch_SchedulingPeriod_r9]));
  Ref sessions = pmch[P::mbms_SessionInfoList_r9];
  size_t s = 0;
  // The index doubles as the stored count, so sessions beyond the region's capacity are dropped
  // and sessionCount never points past the entries filled.
  for (; s < sessions.size() && s < E::sessions.kCount; ++s)
    FillSession(sessions[s], e.Entry(E::sessions, s));
  e.Set(E::sessionCount, s);
}

void FillArea(Ref area, Record<L::MbsfnAreaRecord> r) {
  using A = R::MBSFNAreaConfiguration_r9;
  using M = L::MbsfnAreaRecord;
  // Allocations and PMCHs follow the same capped copy as the sessions in FillPmch; each count is
  // set after its loop, from the number of entries really filled.
  Ref allocations = area[A::commonSF_Alloc_r9];
  size_t k = 0;
  for (; k < allocations.size() && k < M::subframes.kCount; ++k)
    FillMbsfnSubframe(allocations[k], r.Entry(M::subframes, k));
  r.Set(M::subframeCount, k);
  r.Set(M::commonSfAllocPeriod, Number(area[A::commonSF_AllocPeriod_r9]));
  Ref pmchs = area[A::pmch_InfoList_r9];
  size_t p = 0;
  for (; p < pmchs.size() && p < M::pmchs.kCount; ++p) FillPmch(pmchs[p], r.Entry(M::pmchs, p));
  r.Set(M::pmchCount, p);
}

}  // namespace

int GetMcchData(int channelType, const uint8_t* data, int length, void* record) {
  // Another channel type is not an error here: the answer is 1 and the record stays untouched.
  if (channelType != kMcch) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        Ref area = Ref(v)[R::MCCH_Message::message][R::MCCH_MessageType::c1]
                         [R::MCCH_MessageType::c1_::mbsfnAreaConfiguration_r9];
        // A well-formed MCCH message of another kind also succeeds without a write, so the return
        // value alone does not prove that the record was filled.
        if (area) FillArea(area, Record<L::MbsfnAreaRecord>(record));
        return true;
      });
}

// Returns 0 when no codec session is available or an exception was caught, and 1 otherwise, even
// for a failed decode or a release without cells. The host has to judge the outcome by kind and
// count.
int GetSystemInformationContainer(int channelType, const uint8_t* data, int length, int* kind,
                                  int* count, int* physCellId, unsigned* containerLength,
                                  uint8_t* containers, size_t capacity) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (channelType != kDlDcch || data == nullptr || length < 0) return 1;
    asn1::DecodeResult d = scope.get()->tree().decode(ChannelPdu(kDlDcch), data, size_t(length));
    if (!d) return 1;
    using X = R::RRCConnectionRelease;
    using C = R::RRCConnectionRelease_v920_IEs::cellInfoList_r9_;
    // Only the end of these chains is tested, so the code relies on a missing step carrying
    // through as an empty Ref.
    Ref ies = Ref(
        d.value)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1]
                [R::DL_DCCH_MessageType::c1_::rrcConnectionRelease][X::criticalExtensions]
                [X::criticalExtensions_::c1][X::criticalExtensions_::c1_::rrcConnectionRelease_r8];
    // The cell list was added in a later release and sits two nested non-critical extensions below
    // the release-8 fields.
    Ref cells = ies[R::RRCConnectionRelease_r8_IEs::nonCriticalExtension]
                   [R::RRCConnectionRelease_v890_IEs::nonCriticalExtension]
                   [R::RRCConnectionRelease_v920_IEs::cellInfoList_r9];
    if (!cells) return 1;
    // The kind is written before the FDD test, so a list for another access type still reports its
    // kind while count and the arrays stay as they were.
    if (kind != nullptr) *kind = int(cells.choice());
    Ref fdd = cells[C::utra_FDD_r9];
    if (!fdd || count == nullptr) return 1;
    // Bytes stored so far. Each accepted size is at most capacity - used, so the subtraction
    // cannot wrap. With a capacity of 100 and sizes 60, 50 and 30, the first goes to offset 0, the
    // second is skipped, the third goes to offset 60, and two cells are added.
    size_t used = 0;
    for (size_t i = 0; i < fdd.size(); ++i) {
      // The count is read before it is written, so the caller must initialise it. New cells go in
      // behind the ones it already covers, and a negative or full count ends the loop.
      const int n = *count;
      if (n < 0 || size_t(n) >= kSystemInformationContainerCells) break;
      Ref container = fdd[i][R::CellInfoUTRA_FDD_r9::utra_BCCH_Container_r9];
      const size_t size = container.octetCount();
      // A container that does not fit in what is left is neither stored
      // nor counted.
      if (containers == nullptr || size > capacity - used) continue;
      // An empty container copies nothing but still takes a cell slot with length 0.
      if (size > 0) memcpy(containers + used, container.octets(), size);
      used += size;
      if (physCellId != nullptr)
        physCellId[n] = int(Number(fdd[i][R::CellInfoUTRA_FDD_r9::physCellId_r9]));
      // Containers lie back to back without separators, so the host needs these lengths to find
      // where each one starts.
      if (containerLength != nullptr) containerLength[n] = unsigned(size);
      *count = n + 1;
    }
    return 1;
  } catch (...) {
    // No exception may leave through the exported function, so it becomes the failure answer.
    return 0;
  }
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_LTE_GetMCCH_Data(int channelType, const unsigned char* data, int length,
                                          void* record) {
  return rrc::lte::GetMcchData(channelType, data, length, record);
}

TOVAN_EXPORT int Sigvane_LTE_GetSystemInformationContainer(int channelType,
                                                           const unsigned char* data, int length,
                                                           int* kind, int* count, int* physCellId,
                                                           unsigned* containerLength,
                                                           unsigned char* containers) {
  // The capacity is a constant and not an argument of the export: the host's buffer must hold
  // kSystemInformationContainerBytes, and its two arrays kSystemInformationContainerCells entries.
  return rrc::lte::GetSystemInformationContainer(channelType, data, length, kind, count, physCellId,
                                                 containerLength, containers,
                                                 rrc::lte::kSystemInformationContainerBytes);
}
