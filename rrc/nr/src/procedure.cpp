// The procedure message exports of connection set-up and resume, the
// reconfiguration complete's transaction, the v1530 extension, the MR-DC
// secondary cell group container and location measurement indication.

#include "rrc/layout/procedure.h"

#include <string.h>

#include "extract.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Each entry pairs a channel-type code with the type its octets are decoded as. Here 102 is the
// bare message and 6 the same message inside UL-DCCH, so the export must unwrap only the second.
constexpr Accept kDmRequirementAccepts[] = {{102, N::RRCReconfigurationComplete::type},
                                            {6, N::UL_DCCH_Message::type}};
constexpr Accept kUlCcchAccepts[] = {{5, N::UL_CCCH_Message::type}};
constexpr Accept kUlCcch1Accepts[] = {{7, N::UL_CCCH1_Message::type}};
constexpr Accept kUlDcchAccepts[] = {{6, N::UL_DCCH_Message::type}};
constexpr Accept kDlDcchAccepts[] = {{4, N::DL_DCCH_Message::type}};
constexpr Accept kV1530Accepts[] = {{104, N::RRCReconfiguration::type},
                                    {4, N::DL_DCCH_Message::type}};

// These three helpers step through the message wrapper to one alternative of c1. When the message
// carries another alternative the result is empty, which the exports test before they copy
// anything.
Ref UlDcch(Ref v, asn1::Field alternative) {
  return Follow(v, {N::UL_DCCH_Message::message, N::UL_DCCH_MessageType::c1, alternative});
}
Ref UlCcch(Ref v, asn1::Field alternative) {
  return Follow(v, {N::UL_CCCH_Message::message, N::UL_CCCH_MessageType::c1, alternative});
}
Ref DlDcch(Ref v, asn1::Field alternative) {
  return Follow(v, {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1, alternative});
}

// Digits of an MCC or MNC as bytes, at most three.
template <class Layout, size_t O, size_t W>
size_t SetDigits(Record<Layout>& r, rrc::family::BytesAt<O, W> field, Ref digits) {
  // The buffer starts zeroed and is exactly as wide as the field, so surplus digits are dropped,
  // not written past it.
  uint8_t d[W] = {};
  size_t n = 0;
  for (; n < digits.size() && n < W; ++n) d[n] = uint8_t(digits[n].integer());
  r.Set(field, d, n);
  // The count must be stored along with the digits, because leading zeros matter: the MNC digits
  // 0, 1 give count 2 and 0, 0, 1 give count 3, though both read as the number 1.
  return n;
}

// A message that is present but empty counts as absent, so hasNas means there is at least one
// octet to hand to a NAS decoder.
bool HasOctets(Ref octets) {
  return octets && octets.octetCount() > 0;
}

void CopySetupRequest(Record<L::RrcSetupRequestRecord> r, Ref ies) {
  using R = L::RrcSetupRequestRecord;
  // The identity is a choice, so at most one of the two branches below runs. The reader must look
  // at isPart1 and isRandomValue to know which number was filled.
  Ref id = ies[N::RRCSetupRequest_IEs::ue_Identity];
  if (Ref p = id[N::InitialUE_Identity::ng_5G_S_TMSI_Part1]) {
    r.Set(R::isPart1, 1);
    r.Set(R::part1, BitStringToUInt64(p));
  }
  if (Ref v = id[N::InitialUE_Identity::randomValue]) {
    r.Set(R::isRandomValue, 1);
    r.Set(R::randomValue, BitStringToUInt64(v));
  }
  r.Set(R::establishmentCause, ies[N::RRCSetupRequest_IEs::establishmentCause].enumerated(0));
}

// Optional parts get a flag of their own and their slots are written only when the part is there.
// The selected PLMN and hasNas are written on every call.
void CopySetupComplete(Record<L::RrcSetupCompleteRecord> r, Ref ies) {
  using R = L::RrcSetupCompleteRecord;
  using I = N::RRCSetupComplete_IEs;
  r.Set(R::selectedPlmnIdentity, ies[I::selectedPLMN_Identity].integer());
  if (Ref amf = ies[I::registeredAMF]) {
    r.Set(R::registeredAmfPresent, 1);
    if (Ref plmn = amf[N::RegisteredAMF::plmn_Identity]) {
      r.Set(R::plmnIdentityPresent, 1);
      // The MCC may be left out of a PLMN identity, while the MNC is mandatory. Without an MCC
      // neither its digits nor mccDigitCount is written, so the count keeps its earlier value.
      if (Ref mcc = plmn[N::PLMN_Identity::mcc]) r.Set(R::mccDigitCount, SetDigits(r, R::mcc, mcc));
      r.Set(R::mncDigitCount, SetDigits(r, R::mnc, plmn[N::PLMN_Identity::mnc]));
    }
    r.Set(R::amfIdentifier, BitStringToUInt64(amf[N::RegisteredAMF::amf_Identifier]));
  }
  if (Ref g = ies[I::guami_Type]) {
    r.Set(R::guamiTypePresent, 1);
    r.Set(R::guamiType, g.enumerated(0));
  }
  if (Ref list = ies[I::s_NSSAI_List]) {
    size_t n = 0;
    // Slices beyond the record's array are left out, and nssaiCount is the number of entries
    // filled, so it can be smaller than the received list.
    for (; n < list.size() && n < R::nssai.kCount; ++n) {
      Record<L::SNssaiEntry> e = r.Entry(R::nssai, n);
      if (Ref sst = list[n][N::S_NSSAI::sst]) {
        e.Set(L::SNssaiEntry::isSst, 1);
        e.Set(L::SNssaiEntry::sst, BitStringToUInt64(sst));
      }
      // The alternative with a slice differentiator is 32 bits long and is stored as one number,
      // not split into its two parts. An entry has either isSst or isSstSd set, as S-NSSAI is a
      // choice.
      if (Ref sd = list[n][N::S_NSSAI::sst_SD]) {
        e.Set(L::SNssaiEntry::isSstSd, 1);
        e.Set(L::SNssaiEntry::sstSd, BitStringToUInt64(sd));
      }
    }
    r.Set(R::nssaiCount, n);
  }
  // Holds either the whole 48-bit identity or just its last 9 bits. In the second case the first
  // 39 bits came in the set-up request, where CopySetupRequest stores them as part1, so a caller
  // needs both records to build the whole.
  if (Ref t = ies[I::ng_5G_S_TMSI_Value]) {
    if (Ref v = t[I::ng_5G_S_TMSI_Value_::ng_5G_S_TMSI]) {
      r.Set(R::isTmsi, 1);
      r.Set(R::tmsi, BitStringToUInt64(v));
    }
    if (Ref v = t[I::ng_5G_S_TMSI_Value_::ng_5G_S_TMSI_Part2]) {
      r.Set(R::isTmsiPart2, 1);
      r.Set(R::tmsiPart2, BitStringToUInt64(v));
    }
  }
  // Only the presence of the NAS message is recorded; its octets are not copied into the record.
  r.Set(R::hasNas, HasOctets(ies[I::dedicatedNAS_Message]) ? 1 : 0);
}

// Both resume requests share their IEs' shape.
template <class Ies>
void CopyResumeRequest(Record<L::ResumeRequestRecord> r, Ref ies) {
  using R = L::ResumeRequestRecord;
  // The identity has 24 bits in RRCResumeRequest and 40 bits in RRCResumeRequest1, and both go to
  // the same slot. The record does not say which form it holds, so the caller must remember which
  // export filled it.
  r.Set(R::resumeIdentity, BitStringToUInt64(ies[Ies::resumeIdentity]));
  r.Set(R::resumeMacI, BitStringToUInt64(ies[Ies::resumeMAC_I]));
  r.Set(R::resumeCause, ies[Ies::resumeCause].enumerated(0));
}

// Release and setup are alternatives of one choice, so a record gets isRelease or isSetup, not
// both. containerOut and containerLength may each be null, and they are written only when an NR
// group is present.
void CopyMrdc(Record<L::MrdcScgRecord> r, Ref config, uint8_t* containerOut,
              unsigned int* containerLength) {
  using R = L::MrdcScgRecord;
  if (config[N::RRCReconfiguration_v1560_IEs::mrdc_SecondaryCellGroupConfig_::release]) {
    r.Set(R::isRelease, 1);
    // The release alternative carries no value, so a fixed 0 is stored beside its flag.
    r.Set(R::release, 0);
  }
  Ref setup = config[N::RRCReconfiguration_v1560_IEs::mrdc_SecondaryCellGroupConfig_::setup];
  if (!setup) return;
  using M = N::MRDC_SecondaryCellGroupConfig;
  r.Set(R::isSetup, 1);
  if (Ref a = setup[M::mrdc_ReleaseAndAdd]) {
    r.Set(R::releaseAndAddPresent, 1);
    r.Set(R::releaseAndAdd, a.enumerated(0));
  }
  Ref group = setup[M::mrdc_SecondaryCellGroup];
  if (Ref nr = group[M::mrdc_SecondaryCellGroup_::nr_SCG]) {
    const size_t n = nr.octetCount();
    // Containers that would not fit the caller's buffer are reported, never
    // cut.
    const bool fits = n < SIGVANE_MRDC_CONTAINER_MIN + 1;
    // A container of up to SIGVANE_MRDC_CONTAINER_MIN octets fits and reports its size. One octet
    // more reports 0xFFFFFFFF and copies nothing, so the caller must test for that value before
    // using the length.
    if (containerLength != nullptr) *containerLength = fits ? unsigned(n) : 0xFFFFFFFFu;
    if (fits && containerOut != nullptr && n > 0) memcpy(containerOut, nr.octets(), n);
    // Set even when the container did not fit, because the flag tells which kind of group was
    // configured, not whether its octets were delivered.
    r.Set(R::isNrScg, 1);
  }
  // For an E-UTRA group only the kind is reported; its container is not copied and the length is
  // left unwritten.
  if (group[M::mrdc_SecondaryCellGroup_::eutra_SCG]) r.Set(R::isEutraScg, 1);
}

// The filled flag is set before the choice is examined, so it tells that the indication was found
// even when neither alternative adds anything further.
void CopyLocationMeasurement(Record<L::LocationMeasurementIndicationRecord> r, Ref ies) {
  using R = L::LocationMeasurementIndicationRecord;
  using I = N::LocationMeasurementIndication_IEs;
  r.Set(R::filled, 1);
  Ref indication = ies[I::measurementIndication];
  if (indication[I::measurementIndication_::release]) r.Set(R::isRelease, 1);
  Ref setup = indication[I::measurementIndication_::setup];
  if (!setup) return;
  r.Set(R::isSetup, 1);
  // The measurement info is a choice between RSTD and fine timing detection. The second carries no
  // data, so a flag is all it needs at the end of the function.
  if (Ref rstd = setup[N::LocationMeasurementInfo::eutra_RSTD]) {
    r.Set(R::isEutraRstd, 1);
    size_t n = 0;
    // Copies as many entries as the record has room for, and rstdCount gives that number. Readers
    // should loop to the count and not to the array size, since later entries are not written
    // here.
    for (; n < rstd.size() && n < R::rstd.kCount; ++n) {
      Record<L::RstdEntry> e = r.Entry(R::rstd, n);
      e.Set(L::RstdEntry::carrierFreq, rstd[n][N::EUTRA_RSTD_Info::carrierFreq].integer());
      e.Set(L::RstdEntry::zero, 0);
      e.Set(L::RstdEntry::measPrsOffset, rstd[n][N::EUTRA_RSTD_Info::measPRS_Offset].integer());
    }
    r.Set(R::rstdCount, n);
  }
  if (setup[N::LocationMeasurementInfo::eutra_FineTimingDetection])
    r.Set(R::isFineTimingDetection, 1);
}

// Each level sets its own flag before the next one is looked up, and a missing level ends the
// copy. The flags therefore show how deep the configuration went: otherConfigPresent without
// delayBudgetPresent means otherConfig held no delay budget setting.
void CopyV1530(Record<L::V1530Record> r, Ref ext) {
  using R = L::V1530Record;
  using E = N::RRCReconfiguration_v1530_IEs;
  if (Ref f = ext[E::fullConfig]) {
    r.Set(R::fullConfigPresent, 1);
    r.Set(R::fullConfig, f.enumerated(0));
  }
  Ref other = ext[E::otherConfig];
  if (!other) return;
  r.Set(R::otherConfigPresent, 1);
  Ref budget = other[N::OtherConfig::delayBudgetReportingConfig];
  if (!budget) return;
  using B = N::OtherConfig::delayBudgetReportingConfig_;
  r.Set(R::delayBudgetPresent, 1);
  // Release and setup exclude each other, and prohibitTimer has a meaning only when isSetup is
  // set.
  if (budget[B::release]) r.Set(R::isRelease, 1);
  if (Ref setup = budget[B::setup]) {
    r.Set(R::isSetup, 1);
    r.Set(R::prohibitTimer, setup[B::setup_::delayBudgetReportingProhibitTimer].enumerated(0));
  }
}

// Shared by the v1530 export and the secondary cell group export, which both start from a bare
// RRCReconfiguration. The result is empty when the critical extensions hold the other alternative.
Ref ReconfigurationIes(Ref reconfiguration) {
  return Follow(reconfiguration, {N::RRCReconfiguration::criticalExtensions,
                                  N::RRCReconfiguration::criticalExtensions_::rrcReconfiguration});
}

}  // namespace
}  // namespace rrc::nr

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
namespace L = rrc::layout;
namespace N = asn1::nr::NR_RRC_Definitions;
namespace nr = rrc::nr;

TOVAN_EXPORT int Sigvane_5GNR_DM_Requirement(int channelType, const unsigned char* data, int length,
                                             void* record) {
  return nr::RunNrExtraction(
      nr::kDmRequirementAccepts, channelType, data, length,
      [&](CodecSession&, const asn1::Value* v) {
        // Code 102 delivers the message itself, while the other accepted code, 6, delivers a
        // UL-DCCH message that must first be unwrapped. Taking the wrong branch would look up
        // fields in the wrong type.
        Ref m = channelType == 102
                    ? Ref(v)
                    : nr::UlDcch(Ref(v), N::UL_DCCH_MessageType::c1_::rrcReconfigurationComplete);
        // A UL-DCCH message of another kind, or a null record, is reported as false and nothing is
        // written.
        if (!m || record == nullptr) return false;
        Record<L::DmRequirementRecord> r(record);
        r.Set(L::DmRequirementRecord::filled, 1);
        r.Set(L::DmRequirementRecord::rrcTransactionIdentifier,
              m[N::RRCReconfigurationComplete::rrc_TransactionIdentifier].integer());
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcSetupRequest(int channelType, const unsigned char* data,
                                              int length, void* record) {
  return nr::RunNrExtraction(
      nr::kUlCcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref ies = nr::Follow(nr::UlCcch(Ref(v), N::UL_CCCH_MessageType::c1_::rrcSetupRequest),
                             {N::RRCSetupRequest::rrcSetupRequest});
        // The record is filled only for a set-up request, yet the callback reports true in every
        // case. A caller cannot learn from the result that the record was filled and should look
        // at its flags.
        if (ies && record != nullptr)
          nr::CopySetupRequest(Record<L::RrcSetupRequestRecord>(record), ies);
        // Every UL-CCCH message that decodes counts, whichever it is.
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcsetupcomplete(int channelType, const unsigned char* data,
                                               int length, void* record) {
  return nr::RunNrExtraction(
      nr::kUlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        // Leads from the channel message through the critical extensions to the IEs. If any step
        // is missing, ies is empty and the export reports false without touching the record,
        // unlike the set-up request above.
        Ref ies = nr::Follow(nr::UlDcch(Ref(v), N::UL_DCCH_MessageType::c1_::rrcSetupComplete),
                             {N::RRCSetupComplete::criticalExtensions,
                              N::RRCSetupComplete::criticalExtensions_::rrcSetupComplete});
        if (!ies || record == nullptr) return false;
        nr::CopySetupComplete(Record<L::RrcSetupCompleteRecord>(record), ies);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcresumerequest_Data(int channelType, const unsigned char* data,
                                                    int length, void* record) {
  return nr::RunNrExtraction(
      nr::kUlCcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref ies = nr::Follow(nr::UlCcch(Ref(v), N::UL_CCCH_MessageType::c1_::rrcResumeRequest),
                             {N::RRCResumeRequest::rrcResumeRequest});
        if (!ies || record == nullptr) return false;
        // The template argument must name the IEs of the message just followed, since the two
        // resume requests keep equally named fields in different types.
        nr::CopyResumeRequest<N::RRCResumeRequest_IEs>(Record<L::ResumeRequestRecord>(record), ies);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcresumerequest1_Data(int channelType, const unsigned char* data,
                                                     int length, void* record) {
  return nr::RunNrExtraction(
      nr::kUlCcch1Accepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        // RRCResumeRequest1 travels in UL-CCCH1, a message type of its own with its own channel
        // code 7, so the path is spelled out here and UlCcch cannot be used.
        Ref ies = nr::Follow(Ref(v), {N::UL_CCCH1_Message::message, N::UL_CCCH1_MessageType::c1,
                                      N::UL_CCCH1_MessageType::c1_::rrcResumeRequest1,
                                      N::RRCResumeRequest1::rrcResumeRequest1});
        if (!ies || record == nullptr) return false;
        nr::CopyResumeRequest<N::RRCResumeRequest1_IEs>(Record<L::ResumeRequestRecord>(record),
                                                        ies);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcresume_Data(int channelType, const unsigned char* data, int length,
                                             char* record) {
  return nr::RunNrExtraction(
      nr::kDlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref ies = nr::Follow(
            nr::DlDcch(Ref(v), N::DL_DCCH_MessageType::c1_::rrcResume),
            {N::RRCResume::criticalExtensions, N::RRCResume::criticalExtensions_::rrcResume});
        if (!ies || record == nullptr) return false;
        // fullConfig is optional, and without it the record is not written at all although the
        // callback still reports true. The caller has to clear the record beforehand to read
        // fullConfigPresent reliably.
        if (Ref f = ies[N::RRCResume_IEs::fullConfig]) {
          Record<L::RrcResumeRecord> r(record);
          r.Set(L::RrcResumeRecord::fullConfigPresent, 1);
          r.Set(L::RrcResumeRecord::fullConfig, f.enumerated(0));
        }
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_rrcresumecomplete_Data(int channelType, const unsigned char* data,
                                                     int length, char* record) {
  return nr::RunNrExtraction(
      nr::kUlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref ies = nr::Follow(nr::UlDcch(Ref(v), N::UL_DCCH_MessageType::c1_::rrcResumeComplete),
                             {N::RRCResumeComplete::criticalExtensions,
                              N::RRCResumeComplete::criticalExtensions_::rrcResumeComplete});
        if (!ies || record == nullptr) return false;
        using R = L::RrcResumeCompleteRecord;
        Record<R> r(record);
        // The PLMN index gets a presence flag here because it is optional on resume, whereas the
        // set-up complete message must carry it and has no such flag.
        if (Ref p = ies[N::RRCResumeComplete_IEs::selectedPLMN_Identity]) {
          r.Set(R::selectedPlmnPresent, 1);
          r.Set(R::selectedPlmnIdentity, p.integer());
        }
        // Written on every successful call, so hasNas is definite even if the caller did not clear
        // the record.
        r.Set(R::hasNas, nr::HasOctets(ies[N::RRCResumeComplete_IEs::dedicatedNAS_Message]));
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_mrdc_SecondaryCellGroup_Data(int, const unsigned char* data,
                                                           int length, void* record,
                                                           unsigned char* containerOut,
                                                           unsigned int* containerLength) {
  // Whatever the channel type, the octets are a DL-DCCH message.
  return nr::RunNrExtraction(
      nr::kDlDcchAccepts, 4, data, length, [&](CodecSession&, const asn1::Value* v) {
        // The secondary cell group sits in the v1560 extension, which is reached only through the
        // v1530 and v1540 ones. A message that ends its chain of extensions earlier gives an empty
        // config and a false result, and the container arguments stay unwritten.
        Ref config = nr::Follow(nr::ReconfigurationIes(nr::DlDcch(
                                    Ref(v), N::DL_DCCH_MessageType::c1_::rrcReconfiguration)),
                                {N::RRCReconfiguration_IEs::nonCriticalExtension,
                                 N::RRCReconfiguration_v1530_IEs::nonCriticalExtension,
                                 N::RRCReconfiguration_v1540_IEs::nonCriticalExtension,
                                 N::RRCReconfiguration_v1560_IEs::mrdc_SecondaryCellGroupConfig});
        if (!config || record == nullptr) return false;
        nr::CopyMrdc(Record<L::MrdcScgRecord>(record), config, containerOut, containerLength);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_locationMeasurementIndication_Data(int channelType,
                                                                 const unsigned char* data,
                                                                 int length, char* record) {
  return nr::RunNrExtraction(
      nr::kUlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        using M = N::LocationMeasurementIndication;
        // The IEs lie behind the critical extensions, and a different UL-DCCH message or the other
        // extension alternative leaves ies empty. Only then, or with a null record, is the filled
        // flag left unset.
        Ref ies = nr::Follow(
            nr::UlDcch(Ref(v), N::UL_DCCH_MessageType::c1_::locationMeasurementIndication),
            {M::criticalExtensions, M::criticalExtensions_::locationMeasurementIndication});
        if (!ies || record == nullptr) return false;
        nr::CopyLocationMeasurement(Record<L::LocationMeasurementIndicationRecord>(record), ies);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data(int channelType,
                                                                const unsigned char* data,
                                                                int length, void* record) {
  // The extraction's result is dropped on purpose, so a failed decode, a missing extension and a
  // full copy all return the same value. The caller should clear the record first, since nothing
  // is written when the extension is absent.
  nr::RunNrExtraction(
      nr::kV1530Accepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        // Code 104 delivers the bare RRCReconfiguration; with 4 it must be taken out of the
        // DL-DCCH message. Both paths then meet in ReconfigurationIes.
        Ref m = channelType == 104
                    ? Ref(v)
                    : nr::DlDcch(Ref(v), N::DL_DCCH_MessageType::c1_::rrcReconfiguration);
        // The first nonCriticalExtension of the reconfiguration is the v1530 part, so one step is
        // enough here, where the secondary cell group export goes three extensions deep.
        Ref ext = nr::ReconfigurationIes(m)[N::RRCReconfiguration_IEs::nonCriticalExtension];
        if (!ext || record == nullptr) return false;
        nr::CopyV1530(Record<L::V1530Record>(record), ext);
        return true;
      });
  // Callers read the flags; the result never tells.
  return 0;
}
