// The small reconfiguration exports that take no channel type: carriers and
// report kinds per measurement identity, RLC settings per logical channel,
// the release-10 secondary cells and two release-9 settings.

#include "lte.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/layout/secondary.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using I = R::RRCConnectionReconfiguration_r8_IEs;
using M = R::MeasConfig;

// The channel type whose PDU is a DL_DCCH_Message; ChannelPdu turns it into the type the decoder
// wants. ChooseMessageKind reads its channel type 3 the same way.
constexpr int kDlDcch = 3;
constexpr int64_t kUndescribed = -9999;

// A table of 32 values by identity 1 to 32, -9999 where nothing describes
// the identity.
struct IdTable {
  // Identity n sits at v[n - 1], so identity 1 is the first entry and 32 the last.
  int64_t v[kMeasIdEntries];
  IdTable() {
    for (int64_t& x : v) x = kUndescribed;
  }
  // An identity outside 1 to 32 is dropped rather than written past the array. A repeated identity
  // overwrites, so the last one in the list wins.
  void Set(int64_t id, int64_t value) {
    if (id >= 1 && id <= int64_t(kMeasIdEntries)) v[id - 1] = value;
  }
  // Gives -9999 both for an identity out of range and for one that was never set, so a lookup
  // needs no check beforehand.
  int64_t Get(int64_t id) const {
    return id >= 1 && id <= int64_t(kMeasIdEntries) ? v[id - 1] : kUndescribed;
  }
};

// Decodes DL-DCCH and hands the reconfiguration's -r8 elements to copy. 0
// only when the decoder cannot be set up; a failed decode writes nothing.
template <class Copy>
int RunReconfiguration(const uint8_t* data, int length, Copy&& copy) {
  // Returns 1 for a null pointer, a negative length, a failed decode or another DL-DCCH message,
  // so 1 alone does not tell the caller that anything was written. Exceptions, also those thrown
  // inside copy, end here as 0 and do not cross the exported C function.
  try {
    // The scope lives to the end of the try block, so the session stays held while copy still
    // reads the decoded tree.
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult d = scope.get()->tree().decode(ChannelPdu(kDlDcch), data, size_t(length));
    if (!d) return 1;
    using C = R::RRCConnectionReconfiguration;
    // No step of this path is tested by itself. If the message is another type or uses a later
    // critical extension, the result is an empty Ref, and the single test below covers all of
    // these cases.
    Ref ies = Ref(d.value)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1]
                          [R::DL_DCCH_MessageType::c1_::rrcConnectionReconfiguration]
                          [C::criticalExtensions][C::criticalExtensions_::c1]
                          [C::criticalExtensions_::c1_::rrcConnectionReconfiguration_r8];
    if (ies) {
      // A value no field keeps takes the copy back: as a failed decode.
      rrc::family::FillJournal fill;
      // The journal has to exist before copy runs, and Keep is called only after copy has returned
      // without a failed value. If copy throws, Keep is not reached either.
      copy(ies);
      if (!fill.failed()) fill.Keep();
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

// The release-9 fields sit two extension levels below the -r8 elements, behind the v890 level. If
// either level is missing the result is empty, and so are lookups made from it.
Ref V920(Ref ies) {
  return ies[I::nonCriticalExtension]
            [R::RRCConnectionReconfiguration_v890_IEs::nonCriticalExtension];
}

// One extension level below V920, where the secondary cell lists are.
Ref V1020(Ref ies) {
  return V920(ies)[R::RRCConnectionReconfiguration_v920_IEs::nonCriticalExtension];
}

// The kind code of a report configuration; a periodical E-UTRA report
// counts its second purpose as 10.
int64_t ReportKind(Ref config) {
  using A = R::ReportConfigToAddMod::reportConfig_;
  // Choice positions count from 1, so the first E-UTRA event gives 1 and the fifth gives 5.
  if (Ref eutra = config[A::reportConfigEUTRA]) {
    using C = R::ReportConfigEUTRA::triggerType_;
    Ref trigger = eutra[R::ReportConfigEUTRA::triggerType];
    if (Ref event = trigger[C::event]) return event[C::event_::eventId].choice();
    if (Ref periodical = trigger[C::periodical])
      return periodical[C::periodical_::purpose].enumerated(0) == 0 ? 8 : 10;
  }
  // Inter-RAT events continue after the five E-UTRA ones: the first gives 1 + 5 = 6, the second 7.
  // Periodical purposes 0, 1 and 2 give 8, 9 and 10. Purpose 2 is the CGI report here, while for
  // E-UTRA it is purpose 1, which is why that branch jumps from 8 to 10 so that both share one
  // code.
  if (Ref inter = config[A::reportConfigInterRAT]) {
    using C = R::ReportConfigInterRAT::triggerType_;
    Ref trigger = inter[R::ReportConfigInterRAT::triggerType];
    if (Ref event = trigger[C::event]) return event[C::event_::eventId].choice() + 5;
    if (Ref periodical = trigger[C::periodical])
      return periodical[C::periodical_::purpose].enumerated(0) + 8;
  }
  return kUndescribed;
}

// table[measObjectId or reportConfigId] into out[measId - 1] for each
// measId 1 to 32 of the list.
void ByMeasId(Ref measIds, const IdTable& table, asn1::Field key, int* out) {
  // A null out skips the whole loop, so each output array is optional for the caller. Only entries
  // whose measId is listed are written; the others keep what the caller had in them. With object 2
  // on carrier 1850 and measId 5 pointing at object 2, out[4] becomes 1850. A measId pointing at
  // an object that is not in the table gets -9999.
  for (size_t i = 0; i < measIds.size() && out != nullptr; ++i) {
    const int64_t measId = Number(measIds[i][R::MeasIdToAddMod::measId]);
    if (measId >= 1 && measId <= int64_t(kMeasIdEntries))
      out[measId - 1] = int(table.Get(Number(measIds[i][key])));
  }
}

int SnLength(Ref fieldLength) {
  // size5 or size10
  return fieldLength.enumerated(0) == 0 ? 5 : 10;
}

}  // namespace

// Joins two lists of the same message: each measId names an object and a report configuration, and
// the tables built from those lists turn the two references into a carrier and a report kind.
int GetMeasurementObjects(const uint8_t* data, int length, int* cleared, int* carrier,
                          int* reportKind) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    // Written as soon as a reconfiguration has been decoded, even one without measConfig. A caller
    // that presets another value can tell this case from the other paths that return 1.
    if (cleared != nullptr) *cleared = 0;
    Ref meas = ies[I::measConfig];
    Ref measIds = meas[M::measIdToAddModList];
    // Without an object list in this message the carrier array is not touched at all. The report
    // list below is handled separately in the same way, so one array can be filled while the other
    // stays as it was.
    if (Ref objects = meas[M::measObjectToAddModList]) {
      using O = R::MeasObjectToAddMod;
      IdTable table;
      for (size_t i = 0; i < objects.size(); ++i) {
        Ref object = objects[i][O::measObject];
        const int64_t id = Number(objects[i][O::measObjectId]);
        // Both carrier kinds share one table, so the caller cannot tell an E-UTRA carrier from a
        // UTRA one by this output. Objects of other technologies stay at -9999.
        if (Ref eutra = object[O::measObject_::measObjectEUTRA])
          table.Set(id, Number(eutra[R::MeasObjectEUTRA::carrierFreq]));
        if (Ref utra = object[O::measObject_::measObjectUTRA])
          table.Set(id, Number(utra[R::MeasObjectUTRA::carrierFreq]));
      }
      ByMeasId(measIds, table, R::MeasIdToAddMod::measObjectId, carrier);
    }
    if (Ref reports = meas[M::reportConfigToAddModList]) {
      using A = R::ReportConfigToAddMod;
      IdTable table;
      for (size_t i = 0; i < reports.size(); ++i)
        table.Set(Number(reports[i][A::reportConfigId]), ReportKind(reports[i][A::reportConfig]));
      // Runs only after the table is complete, because a measId may refer to any entry of the
      // report list.
      ByMeasId(measIds, table, R::MeasIdToAddMod::reportConfigId, reportKind);
    }
  });
}

// Splits the carriers by technology, unlike GetMeasurementObjects, and also reports the handover
// target. The two flags are only ever set to 1 here, so the caller must clear them before the
// call.
int GetMeasurementObjectsUtraEutra(const uint8_t* data, int length, int* eutraCarrier,
                                   int* utraCarrier, int* utraCellListKind, int* targetFlag,
                                   short* targetDlCarrier, int* measIdFlag) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    bool target = false;
    Ref carrier = ies[I::mobilityControlInfo][R::MobilityControlInfo::carrierFreq];
    if (carrier) {
      target = true;
      if (targetFlag != nullptr) *targetFlag = 1;
      // The value is narrowed to 16 bits. A carrier above 32767 therefore comes out negative, for
      // example 40000 as -25536, and a cast to uint16_t restores it.
      if (targetDlCarrier != nullptr)
        *targetDlCarrier = short(Number(carrier[R::CarrierFreqEUTRA::dl_CarrierFreq]));
    }
    Ref meas = ies[I::measConfig];
    // An object enters only the tables of its own technology. A measId on an E-UTRA object thus
    // gets its carrier in eutraCarrier and -9999 in the two UTRA arrays.
    IdTable eutra, utra, kind;
    if (Ref objects = meas[M::measObjectToAddModList]) {
      using O = R::MeasObjectToAddMod;
      for (size_t i = 0; i < objects.size(); ++i) {
        Ref object = objects[i][O::measObject];
        const int64_t id = Number(objects[i][O::measObjectId]);
        if (Ref e = object[O::measObject_::measObjectEUTRA])
          eutra.Set(id, Number(e[R::MeasObjectEUTRA::carrierFreq]));
        if (Ref u = object[O::measObject_::measObjectUTRA]) {
          utra.Set(id, Number(u[R::MeasObjectUTRA::carrierFreq]));
          // Stores which alternative the cell list uses, 1 for FDD and 2 for TDD. A UTRA object
          // without a cell list stays at -9999 here although its carrier is known.
          if (Ref cells = u[R::MeasObjectUTRA::cellsToAddModList]) kind.Set(id, cells.choice());
        }
      }
    }
    // The arrays depend on the measId list alone. If the message has measIds but no object list,
    // the listed entries are overwritten with -9999, where GetMeasurementObjects would leave them
    // alone.
    if (Ref measIds = meas[M::measIdToAddModList]) {
      // Set only when measIds are listed and the message names no handover target carrier, so this
      // call never sets both flags.
      if (measIds.size() > 0 && !target && measIdFlag != nullptr) *measIdFlag = 1;
      ByMeasId(measIds, eutra, R::MeasIdToAddMod::measObjectId, eutraCarrier);
      ByMeasId(measIds, utra, R::MeasIdToAddMod::measObjectId, utraCarrier);
      ByMeasId(measIds, kind, R::MeasIdToAddMod::measObjectId, utraCellListKind);
    }
  });
}

// The arrays are indexed by logical channel identity, not by bearer identity or list position, and
// each one given must hold kLogicalChannelEntries values.
int GetRlcInfo(const uint8_t* data, int length, int* rlcMode, int* ulSnLength, int* dlSnLength) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    using D = R::DRB_ToAddMod;
    using C = R::RLC_Config;
    Ref drbs =
        ies[I::radioResourceConfigDedicated][R::RadioResourceConfigDedicated::drb_ToAddModList];
    for (size_t k = 0; k < drbs.size(); ++k) {
      // The identity is optional in a bearer's settings. Without it there is no index to write to,
      // so the bearer is skipped; the range test keeps the index inside the caller's arrays.
      Ref lcid = drbs[k][D::logicalChannelIdentity];
      if (!lcid || lcid.integer() < 0 || lcid.integer() >= int64_t(kLogicalChannelEntries))
        continue;
      const size_t i = size_t(lcid.integer());
      Ref rlc = drbs[k][D::rlc_Config];
      // Choice 0 means the bearer carries no RLC configuration, and its entries then keep their
      // earlier values.
      if (!rlc.choice()) continue;
      // The mode is the position in RLC-Config: 1 acknowledged, 2 unacknowledged both ways, 3
      // uplink only, 4 downlink only. Mode 1 matches none of the branches below, so its sequence
      // number lengths are not written.
      if (rlcMode != nullptr) rlcMode[i] = int(rlc.choice());
      if (Ref bi = rlc[C::um_Bi_Directional]) {
        if (ulSnLength != nullptr)
          ulSnLength[i] =
              SnLength(bi[C::um_Bi_Directional_::ul_UM_RLC][R::UL_UM_RLC::sn_FieldLength]);
        if (dlSnLength != nullptr)
          dlSnLength[i] =
              SnLength(bi[C::um_Bi_Directional_::dl_UM_RLC][R::DL_UM_RLC::sn_FieldLength]);
      }
      // A one-way bearer writes only its own direction; the other array keeps its old entry.
      if (Ref ul = rlc[C::um_Uni_Directional_UL]; ul && ulSnLength != nullptr)
        ulSnLength[i] =
            SnLength(ul[C::um_Uni_Directional_UL_::ul_UM_RLC][R::UL_UM_RLC::sn_FieldLength]);
      if (Ref dl = rlc[C::um_Uni_Directional_DL]; dl && dlSnLength != nullptr)
        dlSnLength[i] =
            SnLength(dl[C::um_Uni_Directional_DL_::dl_UM_RLC][R::DL_UM_RLC::sn_FieldLength]);
    }
  });
}

int GetSCellAddMod(const uint8_t* data, int length, void* record) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    using S = R::SCellToAddMod_r10;
    using A = L::SCellAddModRecord;
    using E = L::LteSCellAddEntry;
    Ref list = V1020(ies)[R::RRCConnectionReconfiguration_v1020_IEs::sCellToAddModList_r10];
    // With no add list the record is left untouched, its count included.
    if (!list) return;
    Record<A> r(record);
    size_t k = 0;
    // Entries beyond the record's capacity are dropped. k is declared outside the loop because it
    // ends as the number of cells copied, which becomes the count.
    for (; k < list.size() && k < A::cells.kCount; ++k) {
      Record<E> e = r.Entry(A::cells, k);
      e.Set(E::sCellIndex, Number(list[k][S::sCellIndex_r10]));
      if (Ref id = list[k][S::cellIdentification_r10]) {
        e.Set(E::cellIdentificationPresent, 1);
        e.Set(E::physCellId, Number(id[S::cellIdentification_r10_::physCellId_r10]));
        e.Set(E::dlCarrierFreq, Number(id[S::cellIdentification_r10_::dl_CarrierFreq_r10]));
      }
      if (Ref common = list[k][S::radioResourceConfigCommonSCell_r10]) {
        using C = R::RadioResourceConfigCommonSCell_r10;
        // Flag and value are set together, so a reader can tell a power of 0 from a missing one.
        SetPresent(e, E::commonPresent, E::referenceSignalPower,
                   Number(common[C::nonUL_Configuration_r10]
                                [C::nonUL_Configuration_r10_::pdsch_ConfigCommon_r10]
                                [R::PDSCH_ConfigCommon::referenceSignalPower]));
      }
    }
    r.Set(A::count, k);
  });
}

int GetSCellRelease(const uint8_t* data, int length, void* record) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    using A = L::SCellReleaseRecord;
    Ref list = V1020(ies)[R::RRCConnectionReconfiguration_v1020_IEs::sCellToReleaseList_r10];
    Record<A> r(record);
    // Unlike GetSCellAddMod, there is no early return here: the release record is processed even
    // when the message has no release list.
    FillNumbers(list, r, A::count, A::cells);
  });
}

int GetConfigR9(const uint8_t* data, int length, void* record) {
  return RunReconfiguration(data, length, [&](Ref ies) {
    using V = R::RRCConnectionReconfiguration_v920_IEs;
    using P = R::ReportProximityConfig_r9;
    using A = L::ConfigR9Record;
    Ref v920 = V920(ies);
    // Each of the three settings is optional and has its own presence flag, so any combination of
    // them can appear in one record.
    Record<A> r(record);
    Ref proximity = v920[V::otherConfig_r9][R::OtherConfig_r9::reportProximityConfig_r9];
    if (Ref e = proximity[P::proximityIndicationEUTRA_r9])
      SetPresent(r, A::proximityEutraPresent, A::proximityEutra, Number(e));
    if (Ref u = proximity[P::proximityIndicationUTRA_r9])
      SetPresent(r, A::proximityUtraPresent, A::proximityUtra, Number(u));
    if (Ref full = v920[V::fullConfig_r9])
      SetPresent(r, A::fullConfigPresent, A::fullConfig, Number(full));
  });
}

}  // namespace rrc::lte

// The parameter named ignored only keeps its place in the argument list; its value is not passed
// on.
TOVAN_EXPORT int Sigvane_LTE_MEASUREMENT_OBJECTID(const unsigned char* data, int length,
                                                  int* cleared, int* carrier, int ignored,
                                                  int* reportKind) {
  return rrc::lte::GetMeasurementObjects(data, length, cleared, carrier, reportKind);
}

TOVAN_EXPORT int Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA(
    const unsigned char* data, int length, int ignored, int* eutraCarrier, int* utraCarrier,
    int* utraCellListKind, int* targetFlag, short* targetDlCarrier, int* measIdFlag) {
  return rrc::lte::GetMeasurementObjectsUtraEutra(data, length, eutraCarrier, utraCarrier,
                                                  utraCellListKind, targetFlag, targetDlCarrier,
                                                  measIdFlag);
}

TOVAN_EXPORT int Sigvane_LTE_RLC_Info(const unsigned char* data, int length, int* rlcMode,
                                      int* ulSnLength, int* dlSnLength) {
  return rrc::lte::GetRlcInfo(data, length, rlcMode, ulSnLength, dlSnLength);
}

// The record comes without a size, so the caller must supply memory laid out as SCellAddModRecord.
TOVAN_EXPORT int Sigvane_LTE_CELLTOMODELIST_R10(const unsigned char* data, int length,
                                                void* record) {
  return rrc::lte::GetSCellAddMod(data, length, record);
}

TOVAN_EXPORT int Sigvane_LTE_SCellToReleaseList_R10(const unsigned char* data, int length,
                                                    void* record) {
  return rrc::lte::GetSCellRelease(data, length, record);
}

TOVAN_EXPORT int Sigvane_LTE_Config_R9(const unsigned char* data, int length, void* record) {
  return rrc::lte::GetConfigR9(data, length, record);
}
