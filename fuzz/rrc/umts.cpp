// The WCDMA library's part of the rrc target: every export, each step over
// storage of the room that the export assumes (the library documents those
// rooms beside each export; the callers pass none), and the exports that
// take a caller key fed a sequence of messages under one key, so that the
// system-information segments collect in the key's slot across calls.
#include <vector>

#include "rrc/driver.h"

namespace rrcfuzz {
namespace {

// The rooms the exports assume for storage passed without a size.
constexpr size_t kNasOctets = 4096, kNasText = 100000, kApn = 101, kQosInts = 23;
// The unit of a room follows the wrapper it is used with: Ints takes a count of ints, Record a
// count of octets. kMinNumbers is thus 16 ints, while kChosen is 68 octets. Moving a constant to
// the other wrapper changes the real room.
constexpr size_t kMinNumbers = 16, kChosen = 68, kIdentities = 32, kConnectionValues = 24;
constexpr size_t kSrbMapping = 48, kSmQos = 52, kCellsText = 1024, kListText = 64;
constexpr size_t kMeasuredCells = 402, kReportCells = 256, kMeasurementControl = 52;
constexpr size_t kTargetFreqs = 32, kUpdateValues = 16, kCapabilityOctets = 4096;
constexpr size_t kActiveSet = 404, kCellIds = 8, kCauseText = 48, kTpcText = 32, kLinkCodes = 8;
// The first two count ints and the third counts octets. kListCells sizes both the codes and the
// ids array, which are passed to the same calls.
constexpr size_t kListCells = 32, kRemovedIds = 512, kInterRatCells = 10252;
// kRabCodes and kPowerCells count ints and each size a pair of arrays; kNeighborCells and kBand
// count octets.
constexpr size_t kRabCodes = 64, kNeighborCells = 14356, kPowerCells = 64, kBand = 12;
constexpr size_t kRach = 42, kPriorities = 1316, kConnectedTimers = 23, kIdleTimers = 4;
constexpr size_t kRedirection = 36725;
// A BCCH payload holds at most a last segment, 16 complete SIBs and a first
// one: the positions of the SIB message kind.
constexpr size_t kSibPositions = 18;

// The steps repeat these names as plain strings, with no macro tying the two together. A misspelt
// name still compiles and shows only when it is looked up, so a rename must be made in both
// places.
const char* const kExports[] = {
    "Sigvane",
    "SigvaneSIB",
    "SigvaneSIBSub",
    "Sigvane_DecodeSibType",
    "SigvaneInit",
    "SigvaneTermination",
    "SigvaneNasMessage",
    "GetNasMessage",
    "GetNasMessageEx",
    "SigvaneOnlyStratalink",
    "GetNasNegotiatedQos",
    "GetNasAccessPointName",
    "Sigvane_WCDMA_Get_MinNumber",
    "W_WCDMA_Get_RoutingAreaID",
    "Sigvane_WCDMA_Get_RoutingAreaID",
    "Sigvane_GetChosen",
    "Sigvane_Get_UL_CCCH_RedirectionInfo",
    "Sigvane_Get_DL_CCCH_TargetFreqInfo",
    "Sigvane_Get_DL_CCCH_UpdateReqInfo",
    "Sigvane_Get_UL_DCCH_MultiModeRAT",
    "Sigvane_WCDMA_Get_UE_CapabilityData",
    "Sigvane_GetChosen_SIB",
    "Sigvane_GetImsi",
    "Sigvane_INTRA_FREQ_EVENT",
    "Sigvane_DCCH_ACTIVE_ADD_REMOVE_LIST",
    "Sigvane_UL_DCCH_MEASUREMENT_REPORT",
    "Sigvane_MEASUREMENT_REPORT",
    "Sigvane_MEASUREMENT_REPORT_Freq",
    "Sigvane_WCDMA_Get_MeasurementControlData",
    "Sigvane_DL_DCCH_ACTIVE_SET",
    "Sigvane_CELLID_List",
    "Sigvane_STATUS_TYPE",
    "Sigvane_COMBINATION_INDEX",
    "Sigvane_GetDLDCCHAddRemoveList",
    "Sigvane_GET_INTRAFREQ_LIST",
    "Sigvane_GET_NEIGHBOR_LIST",
    "Sigvane_GET_INTRAFREQ_LIST_SibType",
    "Sigvane_GET_RAB_INFO",
    "Sigvane_GetNeighborList_ContantVal",
    "Sigvane_GetNeighborList_ContantVal_SIB",
    "Sigvane_GetNeighborList_All",
    "Sigvane_GetTxPower_ContantVal",
    "Sigvane_GetTxPower_ContantVal_SIB",
    "Sigvane_GetTxPower_ContantValBand",
    "Sigvane_GetTxPower_ContantValBand_SIB",
    "Sigvane_WCDMA_GetRachData",
    "Sigvane_WCDMA_GetRachData_SIB",
    "Sigvane_Get_BCCH_BCH_PriorityInfo",
    "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB",
    "Sigvane_GetUETimersAndConstants",
    "Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE",
};

using Octets = const unsigned char*;
using TextFn = const char* (*)(int, Octets, int, int*, int, int);
using SibTextFn = const char* (*)(int, Octets, int, int*, int, int*, int);
using SibSubFn = const char* (*)(int, Octets, int, int*, int*, int);
using TerminationFn = int (*)(int);
using PowerFn = int (*)(int, Octets, int, int*, int*, int*, int*, int*, int*, int);
using PowerBandFn = int (*)(int, Octets, int, int*, int*, int*, int*, int*, void*, int*, int);
using SibRecordFn = int (*)(Octets, int, void*, int*, int);
using NeighborFn = int (*)(int, Octets, int, void*, void*, int*, int);

// Gives the key's slot back, so that the next input starts from the slots as
// they were.
void Release(Library& lib, int key) {
  lib.fn<TerminationFn>("SigvaneTermination")(key);
}

void Text(Library& lib, const Input& in) {
  int n = 0;
  // The function type is written by hand in this file, so the compiler cannot compare it with the
  // library's own declaration. Argument order and types have to be kept right here. The key is arg
  // 1 and goes last.
  lib.fn<TextFn>("Sigvane")(in.channel, in.data, in.length, &n, in.arg[0], in.arg[1]);
  Release(lib, in.arg[1]);
}

void SibText(Library& lib, const Input& in) {
  int n = 0, status = in.arg[2];
  // n and status are not reset between the two calls, so the second starts from what the first
  // stored in them. The slot is given back only after both, so the second call also meets what the
  // first left under the key.
  lib.fn<SibTextFn>("SigvaneSIB")(in.channel, in.data, in.length, &n, in.arg[0], &status,
                                  in.arg[1]);
  lib.fn<SibSubFn>("SigvaneSIBSub")(in.channel, in.data, in.length, &n, &status, in.arg[1]);
  Release(lib, in.arg[1]);
}

void SibType(Library& lib, const Input& in) {
  int n = 0;
  // This export takes no key, so there is no slot to give back.
  lib.fn<const char* (*)(Octets, int, int, int*)>("Sigvane_DecodeSibType")(in.data, in.length,
                                                                           in.arg[0], &n);
}

// Slots taken and given back, a text call on the new key between.
void Slots(Library& lib, const Input& in) {
  // The key comes from the library here, not from the input, so this step uses a slot that was
  // really handed out.
  const int key = lib.fn<int (*)()>("SigvaneInit")();
  int n = 0;
  lib.fn<TextFn>("Sigvane")(in.channel, in.data, in.length, &n, 0, key);
  Release(lib, key);
  // The same key is given back a second time, which runs the termination of a key no longer held.
  // The call after it does the same for an arbitrary number from arg 0.
  Release(lib, key);
  Release(lib, in.arg[0]);
}

void NasText(Library& lib, const Input& in) {
  int n = 0;
  lib.fn<const char* (*)(Octets, int, int*, int, int)>("SigvaneNasMessage")(in.data, in.length, &n,
                                                                            in.arg[0], in.arg[1]);
  // The first export returns its text as a pointer; this one writes into storage of the caller,
  // with no size passed, so the room must be the full kNasText.
  Record out(kNasText, in);
  // The call above may have stored a length in n, so it is cleared to start the second export from
  // zero.
  n = 0;
  lib.fn<int (*)(Octets, int, char*, int*, int)>("SigvaneOnlyStratalink")(
      in.data, in.length, out.as<char>(), &n, in.arg[0]);
}

void NasOctets(Library& lib, const Input& in) {
  int nasLength = 0, choice = 0;
  // The returned pointer is dropped; only the call matters. nasLength and choice are then passed
  // on as this call left them.
  lib.fn<Octets (*)(int, Octets, int, int*, int*)>("GetNasMessage")(in.channel, in.data, in.length,
                                                                    &nasLength, &choice);
  Record out(kNasOctets, in);
  // Here the output buffer stands between the data and the input length. The length is that of the
  // message, not the room of the buffer.
  lib.fn<int (*)(int, Octets, unsigned char*, int, int*, int*)>("GetNasMessageEx")(
      in.channel, in.data, out.get(), in.length, &nasLength, &choice);
}

void NasValues(Library& lib, const Input& in) {
  Ints qos(kQosInts, in);
  lib.fn<int (*)(Octets, int, int, void*)>("GetNasNegotiatedQos")(in.data, in.length, in.arg[0],
                                                                  qos.get());
  Record apn(kApn, in);
  lib.fn<int (*)(Octets, int, int, char*)>("GetNasAccessPointName")(in.data, in.length, in.arg[0],
                                                                    apn.as<char>());
  Ints values(kMinNumbers, in);
  // The count is passed by address and starts from arg 1, independent of the 16 ints of room.
  int count = in.arg[1];
  lib.fn<int (*)(int, Octets, int, int*, int*, int)>("Sigvane_WCDMA_Get_MinNumber")(
      in.channel, in.data, in.length, values.get(), &count, in.arg[0]);
  using RaiFn = int (*)(int, Octets, int, char*, char*, char*, char*);
  // Both names have the same signature, so one loop serves them. The four fields are separate
  // records of 2, 3, 3 and 1 octets, built anew for each name; a 3-octet field has no room for a
  // zero after three characters.
  for (const char* name : {"W_WCDMA_Get_RoutingAreaID", "Sigvane_WCDMA_Get_RoutingAreaID"}) {
    Record lac(2, in), mcc(3, in), mnc(3, in), rac(1, in);
    lib.fn<RaiFn>(name)(in.channel, in.data, in.length, lac.as<char>(), mcc.as<char>(),
                        mnc.as<char>(), rac.as<char>());
  }
}

void Chosen(Library& lib, const Input& in) {
  Record record(kChosen, in);
  short kind = 0;
  lib.fn<int (*)(int, Octets, int, short*, void*)>("Sigvane_GetChosen")(
      in.channel, in.data, in.length, &kind, record.get());
}

void SibKinds(Library& lib, const Input& in) {
  // One short for each position, 36 octets for 18 positions. The three int arrays below run
  // parallel to it with the same number of entries.
  Record kinds(kSibPositions * sizeof(short), in);
  Ints v1(kSibPositions, in), v2(kSibPositions, in), v3(kSibPositions, in);
  // Each URA record points at a 2-octet identity buffer of its own.
  std::vector<Record*> ura;
  // Each position has a 16-octet record, 288 octets in all, with a pointer in its second half.
  Record records(kSibPositions * 16, in);
  for (size_t i = 0; i < kSibPositions; ++i) {
    // The vector holds pointers to separately allocated records, so its growth does not move a
    // Record whose buffer address was already stored.
    ura.push_back(new Record(2, in));
    uint8_t* p = ura.back()->get();
    // The address is copied as bytes because the storage is untyped. For i = 2 it goes to offset
    // 16 * 2 + 8 = 40, and an 8-byte pointer fills the record up to its end at 48.
    memcpy(records.get() + 16 * i + 8, &p, sizeof p);
  }
  lib.fn<int (*)(int, Octets, int, short*, int*, int*, int*, void*)>("Sigvane_GetChosen_SIB")(
      in.channel, in.data, in.length, kinds.as<short>(), v1.get(), v2.get(), v3.get(),
      records.Or(in.Null(0)));
  // The buffers are freed only after the call, since the records handed to the export point at
  // them.
  for (Record* r : ura) delete r;
}

void Identities(Library& lib, const Input& in) {
  // The sizes are in octets, also for the values. The last two records are optional, each under
  // its own flag, so either can be left out without the other.
  Record ids(kIdentities, in), values(kConnectionValues, in), srbs(kSrbMapping, in),
      qos(kSmQos, in);
  short kind = 0;
  lib.fn<int (*)(int, Octets, int, short*, void*, void*, void*, void*)>("Sigvane_GetImsi")(
      in.channel, in.data, in.length, &kind, ids.get(), values.get(), srbs.Or(in.Null(0)),
      qos.Or(in.Null(1)));
}

void Reports(Library& lib, const Input& in) {
  // Two text outputs of different room: 1024 octets for the cells but only 64 for the frequencies.
  // Swapping the arguments would still compile, as both are char pointers.
  Record cells(kCellsText, in), frequencies(kListText, in);
  lib.fn<int (*)(int, Octets, int, char*, char*)>("Sigvane_INTRA_FREQ_EVENT")(
      in.channel, in.data, in.length, cells.as<char>(), frequencies.as<char>());
  Record added(kListText, in), removed(kListText, in);
  lib.fn<bool (*)(Octets, int, char*, char*)>("Sigvane_DCCH_ACTIVE_ADD_REMOVE_LIST")(
      in.data, in.length, added.as<char>(), removed.as<char>());
  Record table(kMeasuredCells, in);
  lib.fn<bool (*)(Octets, int, void*)>("Sigvane_UL_DCCH_MEASUREMENT_REPORT")(in.data, in.length,
                                                                             table.get());
}

void ReportLists(Library& lib, const Input& in) {
  // Four parallel arrays of 256 ints. The first three are used by both report exports, so the
  // second call meets the values the first one wrote; only the last export takes freqs.
  Ints codes(kReportCells, in), ecN0(kReportCells, in), rscp(kReportCells, in),
      freqs(kReportCells, in);
  int count = in.arg[0];
  lib.fn<bool (*)(Octets, int, int*, int*, int*, int*)>("Sigvane_MEASUREMENT_REPORT")(
      in.data, in.length, &count, codes.get(), ecN0.get(), rscp.get());
  // The first export gets the count by address and may change it, so it is set again to give the
  // second the same start.
  count = in.arg[0];
  lib.fn<bool (*)(Octets, int, int*, int*, int*, int*, int*)>("Sigvane_MEASUREMENT_REPORT_Freq")(
      in.data, in.length, &count, codes.get(), ecN0.get(), rscp.get(), freqs.get());
  Record control(kMeasurementControl, in);
  lib.fn<int (*)(Octets, int, void*)>("Sigvane_WCDMA_Get_MeasurementControlData")(
      in.data, in.length, control.get());
}

void CcchValues(Library& lib, const Input& in) {
  // Two neighbouring ints stand for two separate outputs, passed as the start and the start plus
  // one.
  Ints redirect(2, in);
  lib.fn<int (*)(Octets, int, int*, int*)>("Sigvane_Get_UL_CCCH_RedirectionInfo")(
      in.data, in.length, redirect.get(), redirect.get() + 1);
  Ints earfcns(kTargetFreqs, in);
  int count = in.arg[0];
  lib.fn<int (*)(int, Octets, int, int*, int*)>("Sigvane_Get_DL_CCCH_TargetFreqInfo")(
      in.channel, in.data, in.length, &count, earfcns.get());
  Ints values(kUpdateValues, in), code(1, in);
  // The count is reused, but now starts from arg 1 instead of arg 0.
  count = in.arg[1];
  lib.fn<int (*)(Octets, int, int*, int*, int*)>("Sigvane_Get_DL_CCCH_UpdateReqInfo")(
      in.data, in.length, &count, values.get(), code.get());
  Ints flags(5, in);
  int* f = flags.get();
  lib.fn<int (*)(Octets, int, int*, int*, int*, int*, int*)>("Sigvane_Get_UL_DCCH_MultiModeRAT")(
      in.data, in.length, f, f + 1, f + 2, f + 3, f + 4);
  Record octets(kCapabilityOctets, in);
  // The count is passed by address and starts from arg 2, not from the buffer's 4096 octets. A
  // negative value wraps in the conversion: -1 becomes 4294967295.
  unsigned octetCount = unsigned(in.arg[2]);
  lib.fn<int (*)(int, Octets, int, unsigned char*, unsigned*)>(
      "Sigvane_WCDMA_Get_UE_CapabilityData")(in.channel, in.data, in.length, octets.get(),
                                             &octetCount);
}

void DlDcchValues(Library& lib, const Input& in) {
  Record activeSet(kActiveSet, in);
  lib.fn<int (*)(Octets, int, void*)>("Sigvane_DL_DCCH_ACTIVE_SET")(in.data, in.length,
                                                                    activeSet.get());
  Ints cellIds(kCellIds, in);
  lib.fn<int (*)(Octets, int, int*)>("Sigvane_CELLID_List")(in.data, in.length, cellIds.get());
  Record cause(kCauseText, in), tpc(kTpcText, in);
  lib.fn<int (*)(int, Octets, int, char*)>("Sigvane_STATUS_TYPE")(in.channel, in.data, in.length,
                                                                  cause.as<char>());
  lib.fn<int (*)(int, Octets, int, char*)>("Sigvane_COMBINATION_INDEX")(in.channel, in.data,
                                                                        in.length, tpc.as<char>());
  Ints add(kLinkCodes, in), remove(kLinkCodes, in);
  // Each list has its own count, passed by address right behind its array. The two start from
  // different args, so they can differ.
  int added = in.arg[0], removed = in.arg[1];
  lib.fn<int (*)(Octets, int, int*, int*, int*, int*)>("Sigvane_GetDLDCCHAddRemoveList")(
      in.data, in.length, add.get(), &added, remove.get(), &removed);
}

void CellLists(Library& lib, const Input& in) {
  // The three list exports below write into the same removed, codes and ids arrays, and later
  // calls see what earlier ones left. Only count is put back to arg 0 before each.
  Ints removed(kRemovedIds, in), codes(kListCells, in), ids(kListCells, in);
  Record gsm(kInterRatCells, in);
  int count = in.arg[0], tdd = 0;
  lib.fn<int (*)(int, Octets, int, int*, int*, int*, int*, void*)>("Sigvane_GET_INTRAFREQ_LIST")(
      in.channel, in.data, in.length, removed.get(), &count, codes.get(), ids.get(),
      gsm.Or(in.Null(0)));
  count = in.arg[0];
  lib.fn<int (*)(int, Octets, int, int*, int*, int*, int*, void*, int*)>(
      "Sigvane_GET_NEIGHBOR_LIST")(in.channel, in.data, in.length, removed.get(), &count,
                                   codes.get(), ids.get(), gsm.Or(in.Null(0)), &tdd);
  // The SIB form takes the SIB-Type and the length in bits.
  count = in.arg[0];
  lib.fn<int (*)(int, Octets, int, int*, int*, int*, int*, int*)>(
      "Sigvane_GET_INTRAFREQ_LIST_SibType")(in.channel, in.data, in.arg[1], removed.get(), &count,
                                            codes.get(), ids.get(), &tdd);
  // Two arrays of 64 ints filled by one call. The count goes last here and starts from arg 2,
  // unlike the list exports above.
  Ints rabCodes(kRabCodes, in), sfIndexes(kRabCodes, in);
  int ul = 0;
  count = in.arg[2];
  lib.fn<int (*)(int, Octets, int, int*, int*, int*, int*)>("Sigvane_GET_RAB_INFO")(
      in.channel, in.data, in.length, &ul, rabCodes.get(), sfIndexes.get(), &count);
  Record cells(kNeighborCells, in);
  // gsm is used once more, still holding whatever the list exports wrote to it.
  lib.fn<int (*)(Octets, int, void*, void*)>("Sigvane_GetNeighborList_All")(
      in.data, in.length, cells.get(), gsm.Or(in.Null(0)));
  Record redirection(kRedirection, in);
  lib.fn<int (*)(Octets, int, void*)>("Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE")(
      in.data, in.length, redirection.get());
}

void Timers(Library& lib, const Input& in) {
  Record connected(kConnectedTimers, in), idle(kIdleTimers, in);
  lib.fn<int (*)(int, Octets, int, char*, char*)>("Sigvane_GetUETimersAndConstants")(
      in.channel, in.data, in.length, connected.as<char>(), idle.as<char>());
}

// One call of a key-taking export: `which` picks it.
void KeyCall(Library& lib, unsigned which, int channel, Octets d, int n, int key, int status,
             const Input& in) {
  // status is a parameter passed by value, so the address given to an export is that of a local
  // copy. What an export stores there is lost on return, and the caller's next call starts again
  // from its own value. Only the key's slot carries state from call to call.
  int length = 0;
  switch (which % 14) {
    // The three text exports need no records, so they return before the large storage below is
    // built. A second switch handles the rest.
    case 0:
      lib.fn<TextFn>("Sigvane")(channel, d, n, &length, 0, key);
      return;
    case 1:
      lib.fn<SibTextFn>("SigvaneSIB")(channel, d, n, &length, 0, &status, key);
      return;
    case 2:
      lib.fn<SibSubFn>("SigvaneSIBSub")(channel, d, n, &length, &status, key);
      return;
    default:
      break;
  }
  // All storage is built for each of the remaining cases, whichever part of it the case uses. This
  // keeps the declarations out of the case labels.
  Ints codes(kPowerCells, in), powers(kPowerCells, in);
  // cells starts from arg 3 and is passed by address, while the two arrays have a fixed 64 ints.
  int tx = 0, constant = 0, cells = in.arg[3];
  Record band(kBand, in), rach(kRach, in), priorities(kPriorities, in);
  Record neighbours(kNeighborCells, in), gsm(kInterRatCells, in);
  switch (which % 14) {
    case 3:
    case 4: {
      const char* name =
          which % 14 == 3 ? "Sigvane_GetTxPower_ContantVal" : "Sigvane_GetTxPower_ContantVal_SIB";
      lib.fn<PowerFn>(name)(channel, d, n, &tx, &constant, &cells, codes.get(), powers.get(),
                            &status, key);
      return;
    }
    case 5:
    case 6: {
      const char* name = which % 14 == 5 ? "Sigvane_GetTxPower_ContantValBand"
                                         : "Sigvane_GetTxPower_ContantValBand_SIB";
      lib.fn<PowerBandFn>(name)(channel, d, n, &tx, &constant, &cells, codes.get(), powers.get(),
                                band.get(), &status, key);
      return;
    }
    // Cases 7 to 10 share SibRecordFn, which has no channel argument, so the channel given to
    // KeyCall has no effect on them.
    case 7:
    case 8:
      lib.fn<SibRecordFn>(which % 14 == 7
                              ? "Sigvane_WCDMA_GetRachData"
                              : "Sigvane_WCDMA_GetRachData_SIB")(d, n, rach.get(), &status, key);
      return;
    case 9:
    case 10:
      lib.fn<SibRecordFn>(which % 14 == 9 ? "Sigvane_Get_BCCH_BCH_PriorityInfo"
                                          : "Sigvane_Get_BCCH_BCH_PriorityInfo_SIB")(
          d, n, priorities.get(), &status, key);
      return;
    case 11:
    case 12:
      lib.fn<NeighborFn>(which % 14 == 11 ? "Sigvane_GetNeighborList_ContantVal"
                                          : "Sigvane_GetNeighborList_ContantVal_SIB")(
          channel, d, n, neighbours.get(), gsm.Or(in.Null(0)), &status, key);
      return;
    // Only 13 can arrive here, as 0 to 2 have returned and 3 to 12 have their own cases. It takes
    // a key from the library and gives that one back, leaving the slot of the caller's key alone.
    default: {
      const int taken = lib.fn<int (*)()>("SigvaneInit")();
      lib.fn<TextFn>("Sigvane")(channel, d, n, &length, 0, taken);
      Release(lib, taken);
      return;
    }
  }
}

// Every key-taking export once over the whole message.
void KeyExports(Library& lib, const Input& in) {
  // Starts at 3 because the text exports 0 to 2 already have steps of their own. All calls but the
  // last use the key in arg 1, and the slot is given back only after the loop, so a later export
  // meets what earlier ones collected.
  for (unsigned which = 3; which < 14; ++which)
    KeyCall(lib, which, in.channel, in.data, in.length, in.arg[1], in.arg[2], in);
  Release(lib, in.arg[1]);
}

// The message as segments {export and channel, length, octets}, each handed to
// the export that its first octet picks, all under one key: the slot collects what the
// segments carry across the calls, as the host's calls for one log do.
void KeySequence(Library& lib, const Input& in) {
  const uint8_t* p = in.data;
  // Null data or a negative length counts as an empty message, so the loop does not run, but the
  // release at the end still does.
  size_t left = in.data == nullptr ? 0 : size_t(in.length < 0 ? 0 : in.length);
  // A segment needs its two header octets; a single octet left at the end is ignored.
  while (left >= 2) {
    const unsigned which = p[0];
    // The stated length is cut to what remains: with 5 octets left and a length octet of 200, the
    // segment gets 3. A length of 0 is kept and makes an empty segment.
    const size_t n = p[1] < left - 2 ? p[1] : left - 2;
    // Each segment in a buffer of its own size.
    const std::vector<uint8_t> segment(p + 2, p + 2 + n);
    // The high bits pick the channel: the input's, BCCH-BCH, DL-DCCH or the
    // neighbour exports' 120.
    const int channels[4] = {in.channel, 4, 3, 120};
    // The low four bits pick the export, and 14 and 15 wrap to 0 and 1 in KeyCall. Bits 4 and 5
    // pick the channel; the top two are ignored. An octet of 0x2B gives export 11,
    // Sigvane_GetNeighborList_ContantVal, on channels[2], which is 3. An empty segment is passed
    // as null with length 0.
    KeyCall(lib, which & 15, channels[which >> 4 & 3], segment.empty() ? nullptr : segment.data(),
            int(segment.size()), in.arg[1], in.arg[2], in);
    p += 2 + n;
    // n is at most left - 2, so this cannot wrap below zero, and at least two octets are used each
    // time, so the loop ends.
    left -= 2 + n;
  }
  // Released once after the whole sequence; doing so inside the loop would drop what the segments
  // had collected.
  Release(lib, in.arg[1]);
}

// The driver gets the steps only through this table, so a new step function has to be added here
// as well.
const Step kSteps[] = {Text,       SibText,      SibType,   Slots,      NasText,    NasOctets,
                       NasValues,  Chosen,       SibKinds,  Identities, Reports,    ReportLists,
                       CcchValues, DlDcchValues, CellLists, Timers,     KeyExports, KeySequence};

}  // namespace

const Driver& UmtsDriver() {
  // Initialised on the first call and shared by later ones; callers get a reference to this one
  // object.
  static const Driver d = MakeDriver("SigvaneRA", kExports, kSteps);
  return d;
}

}  // namespace rrcfuzz
