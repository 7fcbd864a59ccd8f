#pragma once

// Radio resource elements that carry lists: frequency lists in their six
// formats, allocation bit lists, measurement results and BA ranges.

#include <stdint.h>

#include "nas/ie/common.h"
#include "nas/ie/count.h"
#include "nas/ie/fixed.h"
#include "nas/ie/rr_small.h"

namespace nas {

// Frequency list or cell channel description. No location words.
struct FrequencyList {
  enum Format : uint32_t {
    kBitMap0 = 1,
    kRange1024 = 2,
    kRange512 = 3,
    kRange256 = 4,
    kRange128 = 5,
    kVariableBitMap = 6,
  };
  uint32_t format;
  uint8_t flag[124];  // bit map 0: flag i stands for ARFCN 124 - i
  int32_t flagCount;
  uint32_t f0;         // range 1024
  uint32_t origArfcn;  // the other range formats and the variable bit map
  uint32_t w[64];      // W(1) .. W(wCount)
  int32_t wCount;
  uint8_t rrfcn[111];  // variable bit map: flag i stands for ORIG-ARFCN + i + 1
  int32_t rrfcnCount;
};
using CellChannel = FrequencyList;

// Returns the bits up to the end of the last field read, rounded up to a
// whole octet.
int DecodeIE_FrequencyList(BitSource data, int32_t pos, FrequencyList* rec, int32_t len);

// The channel numbers (ARFCNs) a decoded list stands for, written to out (at
// most `capacity` of them, never more); returns how many were written. Bit map
// 0: 124 - i per set flag i. Range 1024: ARFCN 0 when F0 is set, then F(k)
// for every non-zero W(k). Range 512, 256 and 128: ORIG-ARFCN, then
// (ORIG-ARFCN + F(k)) mod 1024 for every non-zero W(k). Variable bit map:
// ORIG-ARFCN, then (ORIG-ARFCN + i + 1) mod 1024 per set flag i.
int FrequencyListChannels(const FrequencyList& list, uint16_t* out, int capacity);

struct NeighbourCellDescription {
  FrequencyList list;
  uint8_t extInd;
  uint8_t baInd;
};
int DecodeIE_NeighbourCellDescription(BitSource data, int32_t pos, NeighbourCellDescription* rec,
                                      int32_t len);

struct NeighbourCellDescription2 {
  FrequencyList list;
  uint8_t multibandReporting;
  uint8_t baInd;
};
int DecodeIE_NeighbourCellDescription2(BitSource data, int32_t pos, NeighbourCellDescription2* rec,
                                       int32_t len);

// --- bit lists, one location word per element --------------------------------

struct MobileAllocation {
  LocationWord loc[64];
  Counted<uint8_t, 64> flags;
};
// Returns the number of flags read.
int DecodeIE_MobileAllocation(BitSource data, int32_t pos, MobileAllocation* rec, int32_t len);

struct MA {
  LocationWord loc[72];
  Counted<uint8_t, 72> flags;
};
// Returns the number of flags read.
int DecodeIE_MA(BitSource data, int32_t pos, MA* rec, int32_t len);

struct IncSkipOfARFCN {
  LocationWord loc[16];
  Counted<uint8_t, 16> values;
};
int DecodeIE_IncSkipOfARFCN(BitSource data, int32_t pos, IncSkipOfARFCN* rec, int32_t len);

struct TRXLEVCarriers {
  LocationWord loc[21];
  Counted<uint8_t, 21> values;
};
int DecodeIE_TRXLEVCarriers(BitSource data, int32_t pos, TRXLEVCarriers* rec, int32_t len);

struct FreqChannelSeq {
  static constexpr int kLowestArfcn = 0;
  LocationWord loc[1];
  uint32_t lowestArfcn;
  IncSkipOfARFCN incSkip;
};
int DecodeIE_FreqChannelSeq(BitSource data, int32_t pos, FreqChannelSeq* rec, int32_t len);

struct GrpChannelDesc {
  TChDesc channel;
  MA ma;
};
int DecodeIE_GrpChannelDesc(BitSource data, int32_t pos, GrpChannelDesc* rec, int32_t len);

struct GroupChannelDescription2 {
  static constexpr int kChType = 0, kTn = 1, kTsc = 2, kMaio = 3, kHsn = 4;
  LocationWord loc[5];
  TChType chType;
  uint32_t tn;
  uint32_t tsc;
  uint32_t maio;
  uint32_t hsn;
  FrequencyList list;
};
int DecodeIE_GroupChannelDescription2(BitSource data, int32_t pos, GroupChannelDescription2* rec,
                                      int32_t len);

// --- measurement results ------------------------------------------------------

struct MeasurementResultsList {
  Counted<MeasurementSingleResult, 6> entries;
};
// Entries of 17 bits while a whole entry remains, at most 6.
int DecodeIE_MeasurementResultsList(BitSource data, int32_t pos, MeasurementResultsList* rec,
                                    int32_t len);

struct MeasurementResults {
  enum Field : int {
    kBaUsed,
    kDtxUsed,
    kRxlevFullServingCell,
    kMeasValid,
    kRxlevSubServingCell,
    kRxqualFullServingCell,
    kRxqualSubServingCell,
    kNoNcellM,
    kFieldCount
  };
  LocationWord loc[kFieldCount];
  uint32_t value[kFieldCount];
  MeasurementResultsList measurements;
};
int DecodeIE_MeasurementResults(BitSource data, int32_t pos, MeasurementResults* rec, int32_t len);

struct ExtMeasurementResults {
  static constexpr int kScUsed = 0, kDtxUsed = 1;
  LocationWord loc[2];
  uint32_t scUsed;
  uint32_t dtxUsed;
  TRXLEVCarriers carriers;
};
int DecodeIE_ExtMeasurementResults(BitSource data, int32_t pos, ExtMeasurementResults* rec,
                                   int32_t len);

// --- BA range and the flagged six-bit list ------------------------------------

struct BaRangeEntry {
  uint32_t lower;
  uint32_t higher;
  void ResetOnGrow() { lower = higher = 0; }
};
struct BaRange {
  Counted<BaRangeEntry, 32> ranges;
};
// -1 for more than 32 ranges or for more ranges than the element holds.
int DecodeIE_BaRange(BitSource data, int32_t pos, BaRange* rec, int32_t len);

struct FlaggedSixBitEntry {
  uint32_t value;
  uint32_t index;  // which flag, counting set and unset ones
  void ResetOnGrow() { value = index = 0; }
};
struct FlaggedSixBitList {
  uint32_t bitmapLength;  // flags walked, set and unset ones
  Counted<FlaggedSixBitEntry, 16> entries;
};
// Walks `bits` bits: a 0 is an unset flag, a 1 is followed by a 6-bit value.
// A seventeenth set flag ends the bitmap before it, as does a set flag
// without its six bits. Returns the bits walked.
int DecodeFlaggedSixBitList(BitSource data, int32_t pos, FlaggedSixBitList* rec, int32_t bits);

}  // namespace nas
