// Small extractors of single answers about one message: an active set
// update's radio links, cell identities and TPC combination indexes, and
// the status-type code of the procedure a message belongs to.
//
// The callers' storage comes without a size. Each export assumes the room
// documented here and never writes past it: cellIds 8 entries; causeText
// kCauseText bytes; the TPC text kTpcText bytes; addCodes and removeCodes
// 8 entries each (the longest lists an active set update carries).

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/layout/active_set.h"
#include "rrc/paths/dl_dcch_values.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {

inline constexpr size_t kCauseText = 48;
inline constexpr size_t kTpcText = 32;
inline constexpr int kCellIds = 8;
inline constexpr int kLinkCodes = 8;

namespace {

using asn1::Ref;
namespace L = rrc::layout;

template <class Read>
int WithDlDcch(const unsigned char* data, int length, int failed, Read&& read) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return failed;
    asn1::DecodeResult r =
        scope.get()->tree().decode(C::DL_DCCH_Message::type.id, data, size_t(length));
    if (!r) return failed;
    return read(Ref(r.value)[C::DL_DCCH_Message::message]);
  } catch (...) {
    return failed;
  }
}

int64_t Code(Ref cpich) {
  return cpich[I::PrimaryCPICH_Info::primaryScramblingCode].integer();
}

// ---- status type

struct StatusRow {
  asn1::Field message;
  int code;
};

constexpr StatusRow kUlDcchStatus[] = {
    {C::UL_DCCH_MessageType::activeSetUpdateComplete, 2},
    {C::UL_DCCH_MessageType::activeSetUpdateFailure, 3},
    {C::UL_DCCH_MessageType::cellChangeOrderFromUTRANFailure, 23},
    {C::UL_DCCH_MessageType::handoverToUTRANComplete, 10},
    {C::UL_DCCH_MessageType::handoverFromUTRANFailure, 11},
    {C::UL_DCCH_MessageType::measurementControlFailure, 22},
    {C::UL_DCCH_MessageType::physicalChannelReconfigurationComplete, 30},
    {C::UL_DCCH_MessageType::radioBearerReconfigurationComplete, 27},
    {C::UL_DCCH_MessageType::radioBearerReconfigurationFailure, 28},
    {C::UL_DCCH_MessageType::radioBearerSetupComplete, 20},
    {C::UL_DCCH_MessageType::rrcConnectionReleaseComplete, 18},
    {C::UL_DCCH_MessageType::rrcConnectionSetupComplete, 5},
};

constexpr StatusRow kDlCcchStatus[] = {
    {C::DL_CCCH_MessageType::rrcConnectionReject, 15},
    {C::DL_CCCH_MessageType::rrcConnectionRelease, 17},
    {C::DL_CCCH_MessageType::rrcConnectionSetup, 16},
};

constexpr StatusRow kDlDcchStatus[] = {
    {C::DL_DCCH_MessageType::activeSetUpdate, 1},
    {C::DL_DCCH_MessageType::cellChangeOrderFromUTRAN, 12},
    {C::DL_DCCH_MessageType::handoverFromUTRANCommand_GSM, 8},
    {C::DL_DCCH_MessageType::handoverFromUTRANCommand_CDMA2000, 9},
    {C::DL_DCCH_MessageType::measurementControl, 21},
    {C::DL_DCCH_MessageType::radioBearerSetup, 19},
    {C::DL_DCCH_MessageType::rrcConnectionRelease, 17},
};

// The texts of activeSetUpdateFailure's failure causes, by alternative; the
// later alternatives have none.
constexpr const char* kFailureTexts[] = {
    "Configuration Unsupported",
    "Physical Channel Failure",
    "Incompatible Simultaneous Reconfiguration",
    "Compressed Mode Runtime Error",
    "Protocol Error",
    "Cell Update Occurred",
    "Invalid Configuration",
    "Configuration Incomplete",
    "Unsupported Measurement",
};

template <size_t N>
int Lookup(const StatusRow (&rows)[N], Ref message) {
  for (const StatusRow& row : rows)
    if (message[row.message]) return row.code;
  return 0;
}

// A call-control ALERTING, PROGRESS or CONNECT in a downlink direct
// transfer.
int CallControl(Ref transfer) {
  Ref nas = transfer[P::DownlinkDirectTransfer::r3]
                    [P::DownlinkDirectTransfer::r3_::downlinkDirectTransfer_r3]
                    [P::DownlinkDirectTransfer_r3_IEs::nas_Message];
  if (nas.octetCount() < 2) return 0;
  const uint8_t* n = nas.octets();
  if ((n[0] & 0x0F) != 3 || (n[1] & 0x30) != 0) return 0;
  switch (n[1] & 0x0F) {
    case 1:
      return 6;
    case 3:
      return 25;
    case 7:
      return 7;
    default:
      return 0;
  }
}

int DlDcchStatus(Ref message) {
  using M = C::DL_DCCH_MessageType;
  if (Ref m = message[M::downlinkDirectTransfer]) return CallControl(m);
  if (Ref m = message[M::physicalChannelReconfiguration]) {
    using namespace paths;
    const bool fdd =
        PhysicalChannelReconfiguration_r3_DlFrequency(PhysicalChannelReconfiguration_r3(m)) ||
        PhysicalChannelReconfiguration_r4_DlFrequency(PhysicalChannelReconfiguration_r4(m)) ||
        PhysicalChannelReconfiguration_r5_DlFrequency(PhysicalChannelReconfiguration_r5(m)) ||
        PhysicalChannelReconfiguration_r6_DlFrequency(PhysicalChannelReconfiguration_r6(m)) ||
        PhysicalChannelReconfiguration_r7_DlFrequency(PhysicalChannelReconfiguration_r7(m)) ||
        PhysicalChannelReconfiguration_r8_DlFrequency(PhysicalChannelReconfiguration_r8(m));
    return fdd ? 29 : 0;
  }
  if (Ref m = message[M::radioBearerReconfiguration]) {
    using namespace paths;
    const bool fdd = RadioBearerReconfiguration_r3_DlFrequency(RadioBearerReconfiguration_r3(m)) ||
                     RadioBearerReconfiguration_r5_DlFrequency(RadioBearerReconfiguration_r5(m)) ||
                     RadioBearerReconfiguration_r6_DlFrequency(RadioBearerReconfiguration_r6(m));
    return fdd ? 26 : 0;
  }
  return Lookup(kDlDcchStatus, message);
}

int StatusType(int channelType, const unsigned char* data, int length, char* causeText) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (channelType < 0 || channelType > 6 || channelType == 4 || channelType == 5 ||
        data == nullptr || length < 0)
      return 0;
    asn1::DecodeResult r =
        scope.get()->tree().decode(ChannelPdu(channelType), data, size_t(length));
    if (!r) return 0;
    Ref top(r.value);
    switch (channelType) {
      case 0:
        return top[C::UL_CCCH_Message::message][C::UL_CCCH_MessageType::rrcConnectionRequest] ? 4
                                                                                              : 0;
      case 1: {
        Ref message = top[C::UL_DCCH_Message::message];
        Ref failure = message[C::UL_DCCH_MessageType::activeSetUpdateFailure];
        const uint32_t cause = failure[P::ActiveSetUpdateFailure::failureCause].choice();
        if (failure && causeText != nullptr && cause >= 1 &&
            cause <= sizeof kFailureTexts / sizeof kFailureTexts[0]) {
          const char* text = kFailureTexts[cause - 1];
          memcpy(causeText, text, strlen(text) + 1);
        }
        return Lookup(kUlDcchStatus, message);
      }
      case 2:
        return Lookup(kDlCcchStatus, top[C::DL_CCCH_Message::message]);
      case 3:
        return DlDcchStatus(top[C::DL_DCCH_Message::message]);
      case 6:
        return top[C::PCCH_Message::message][C::PCCH_MessageType::pagingType1] ? 14 : 0;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

// The primary scrambling codes of one list into the caller's codes and
// count; `cpich` finds an entry's primary CPICH.
template <class Cpich>
void Codes(Ref list, int* codes, int* count, Cpich&& cpich) {
  if (count == nullptr) return;
  int n = 0;
  for (size_t i = 0; i < list.size() && n < kLinkCodes; ++i, ++n)
    if (codes != nullptr) codes[n] = int(Code(cpich(list[i])));
  *count = n;
}

template <class Entry>
Ref AddedCpich(Ref entry) {
  return entry[Entry::primaryCPICH_Info];
}
Ref RemovedCpich(Ref entry) {
  return entry;
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;
using asn1::Ref;

TOVAN_EXPORT int Sigvane_DL_DCCH_ACTIVE_SET(const unsigned char* data, int length, void* record) {
  rrc::family::Record<L::ActiveSetRecord> r(record);
  r.Set(L::ActiveSetRecord::addCount, 0);
  r.Set(L::ActiveSetRecord::removeCount, 0);
  return WithDlDcch(data, length, 0, [&](Ref message) {
    Ref m = message[C::DL_DCCH_MessageType::activeSetUpdate];
    if (!m) return 0;
    using R3 = P::ActiveSetUpdate_r3_IEs;
    Ref v = paths::ActiveSetUpdate_r3(m);
    Ref add = v[R3::rl_AdditionInformationList];
    const size_t added = std::min(add.size(), decltype(L::ActiveSetRecord::added)::kCount);
    for (size_t i = 0; i < added; ++i)
      r.Entry(L::ActiveSetRecord::added, i)
          .Set(L::ActiveSetCode::value,
               uint16_t(Code(add[i][I::RL_AdditionInformation::primaryCPICH_Info])));
    r.Set(L::ActiveSetRecord::addCount, uint16_t(added));
    Ref removed = v[R3::rl_RemovalInformationList];
    const size_t n = std::min(removed.size(), decltype(L::ActiveSetRecord::removed)::kCount);
    for (size_t i = 0; i < n; ++i)
      r.Entry(L::ActiveSetRecord::removed, i)
          .Set(L::ActiveSetCode::value, uint16_t(Code(removed[i])));
    r.Set(L::ActiveSetRecord::removeCount, uint16_t(n));
    return 1;
  });
}

TOVAN_EXPORT int Sigvane_CELLID_List(const unsigned char* data, int length, int* cellIds) {
  return WithDlDcch(data, length, 0, [&](Ref message) {
    Ref list = paths::ActiveSetUpdate_CellIdList(message[C::DL_DCCH_MessageType::activeSetUpdate]);
    if (!list) return 0;
    for (size_t i = 0; i < list.size() && i < size_t(kCellIds) && cellIds != nullptr; ++i)
      cellIds[i] = int(rrc::family::BitStringToInt(list[i].bitCount(), list[i].bitOctets()));
    return 1;
  });
}

TOVAN_EXPORT int Sigvane_STATUS_TYPE(int channelType, const unsigned char* data, int length,
                                     char* causeText) {
  return StatusType(channelType, data, length, causeText);
}

TOVAN_EXPORT int Sigvane_COMBINATION_INDEX(int channelType, const unsigned char* data, int length,
                                           char* text) {
  if (channelType != 3) return 0;
  return WithDlDcch(data, length, 0, [&](Ref message) {
    Ref v = paths::ActiveSetUpdate_r3(message[C::DL_DCCH_MessageType::activeSetUpdate]);
    Ref list = v[P::ActiveSetUpdate_r3_IEs::rl_AdditionInformationList];
    char joined[kTpcText] = {};
    size_t used = 0;
    int count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      Ref index = paths::RL_AdditionInformation_TpcIndex(list[i]);
      if (!index) continue;
      char item[24];
      const int n = snprintf(item, sizeof item, "%s%d", count ? "," : "", int(index.integer()));
      if (n <= 0 || used + size_t(n) + 1 > sizeof joined) break;
      memcpy(joined + used, item, size_t(n));
      used += size_t(n);
      ++count;
    }
    if (count > 0 && text != nullptr) memcpy(text, joined, used + 1);
    return count;
  });
}

TOVAN_EXPORT int Sigvane_GetDLDCCHAddRemoveList(const unsigned char* data, int length,
                                                int* addCodes, int* addCount, int* removeCodes,
                                                int* removeCount) {
  return WithDlDcch(data, length, 1, [&](Ref message) {
    Ref m = message[C::DL_DCCH_MessageType::activeSetUpdate];
    using namespace paths;
    if (Ref v = ActiveSetUpdate_r3(m)) {
      using R = P::ActiveSetUpdate_r3_IEs;
      if (Ref a = v[R::rl_AdditionInformationList])
        Codes(a, addCodes, addCount, AddedCpich<I::RL_AdditionInformation>);
      if (Ref r = v[R::rl_RemovalInformationList]) Codes(r, removeCodes, removeCount, RemovedCpich);
    } else if (Ref v6 = ActiveSetUpdate_r6(m)) {
      // r6 reads its additions, or else its removals.
      using R = P::ActiveSetUpdate_r6_IEs;
      if (Ref a = v6[R::rl_AdditionInformationList])
        Codes(a, addCodes, addCount, AddedCpich<I::RL_AdditionInformation_r6>);
      else if (Ref r = v6[R::rl_RemovalInformationList])
        Codes(r, removeCodes, removeCount, RemovedCpich);
    } else if (Ref v7 = ActiveSetUpdate_r7(m)) {
      using R = P::ActiveSetUpdate_r7_IEs;
      if (Ref a = v7[R::rl_AdditionInformationList])
        Codes(a, addCodes, addCount, AddedCpich<I::RL_AdditionInformation_r7>);
      if (Ref r = v7[R::rl_RemovalInformationList])
        Codes(r, removeCodes, removeCount, RemovedCpich);
    } else if (Ref v8 = ActiveSetUpdate_r8(m)) {
      using R = P::ActiveSetUpdate_r8_IEs;
      if (Ref a = v8[R::rl_AdditionInformationList])
        Codes(a, addCodes, addCount, AddedCpich<I::RL_AdditionInformation_r8>);
      if (Ref r = v8[R::rl_RemovalInformationList])
        Codes(r, removeCodes, removeCount, RemovedCpich);
    }
    return 1;
  });
}
