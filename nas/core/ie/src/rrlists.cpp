/*
 * Decodes radio resource lists: frequency lists, allocation bitmaps, channel descriptions,
 * measurement results and ranges. DecodeIE_FrequencyList stores a list in its coded form, and
 * FrequencyListChannels later turns that into channel numbers; the neighbour cell decoders wrap
 * the former and pick up header bits it does not test. Lists of equal-width items go through
 * ReadBitList, which returns a number of items that its callers scale to bits. Composite decoders
 * place their parts at fixed offsets, and some return a fixed size whatever len says, so the
 * result does not prove that the input held that many bits.
 */
#include "nas/ie/rrlists.h"

#include "nas/channel_list.h"

namespace nas {

namespace {

// Rounds the absolute position and not the distance: start 4 and after 9 give 16 - 4 = 12.
int32_t RoundUpFrom(int32_t start, int64_t after) {
  int64_t rounded = (after + 7) / 8 * 8;
  return static_cast<int32_t>(rounded - start);
}

// Width of W(k + 1) in a range format whose W(1) has `first` bits.
int WWidth(int k, int first) {
  // k counts from 0, and each step down covers twice as many values as the one before. With
  // `first` at 7, the 64th value (k = 63) still has 1 bit.
  if (k == 0) return first;
  if (k <= 2) return first - 1;
  if (k <= 6) return first - 2;
  if (k <= 14) return first - 3;
  if (k <= 30) return first - 4;
  if (k <= 62) return first - 5;
  return first - 6;
}

// The bits that can be read: the element's length, as far as the input goes.
int32_t Usable(BitSource data, int32_t pos, int32_t len) {
  int32_t have = BitsAt(data, pos);
  if (len > have) len = have;
  return len < 0 ? 0 : len;
}

// Flags out[0 .. count - 1] from the bits at p onward (inside the input), 32
// bits per read.
void ReadFlags(BitSource data, int64_t p, int count, uint8_t* out) {
  for (int i = 0; i < count;) {
    const int k = count - i < 32 ? count - i : 32;
    const uint32_t v = ReadBits(data, static_cast<int32_t>(p + i), k);
    // The first flag is the highest bit of v, since ReadBits returns the bits in reading order.
    for (int j = 0; j < k; ++j) out[i + j] = static_cast<uint8_t>((v >> (k - 1 - j)) & 1u);
    i += k;
  }
}

// How many one-bit flags lie from p up to end, at most cap.
int FlagCount(int64_t p, int64_t end, int cap) {
  const int64_t n = end - p;
  return n <= 0 ? 0 : (n < cap ? static_cast<int>(n) : cap);
}

// Returns the number of items, not bits. `loc` needs room for N entries, and leftover bits
// narrower than `width` are ignored.
template <int N, class Setter>
int ReadBitList(Setter set, BitSource data, int32_t pos, int32_t len, int width, LocationWord* loc,
                Counted<uint8_t, N>* list) {
  // Bits past the end of the input read as 0: the count follows the length.
  int n = (len < 0 ? 0 : len) / width;
  if (n > N) n = N;
  set(*list, n);
  for (int i = 0; i < n; ++i)
    list->item[i] = static_cast<uint8_t>(ReadField(data, pos, i * width, width, &loc[i]));
  return n;
}

}  // namespace

// The first bit selects the bitmap; otherwise the fifth bit tells Range 1024 from the formats that
// carry an origin. The second to fourth bits are not tested, as wrapping elements use them. The
// result is rounded up to an octet boundary.
int DecodeIE_FrequencyList(BitSource data, int32_t pos, FrequencyList* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  const int64_t end = int64_t{pos} + Usable(data, pos, len);
  uint32_t fmt = ReadBits(el, pos, 7);
  int64_t p;
  if ((fmt & 0x40) == 0) {
    rec->format = FrequencyList::kBitMap0;
    p = pos + 4;
    // 4 header bits and 124 flags make 128 bits; a shorter element just gives fewer flags.
    const int n = FlagCount(p, end, 124);
    ReadFlags(el, p, n, rec->flag);
    rec->flagCount = n;
    return RoundUpFrom(pos, p + n);
  }
  int first;
  if ((fmt & 0x04) == 0) {
    rec->format = FrequencyList::kRange1024;
    rec->f0 = ReadBits(el, pos + 5, 1);
    p = pos + 6;
    first = 10;
  } else {
    rec->origArfcn = ReadBits(el, pos + 7, 10);
    p = pos + 17;
    // Bit 4 is known to be set here, so the values are 4 to 7 and the default case is exactly 7.
    switch (fmt & 7) {
      case 4:
        rec->format = FrequencyList::kRange512, first = 9;
        break;
      case 5:
        rec->format = FrequencyList::kRange256, first = 8;
        break;
      case 6:
        rec->format = FrequencyList::kRange128, first = 7;
        break;
      default: {
        rec->format = FrequencyList::kVariableBitMap;
        const int n = FlagCount(p, end, 111);
        ReadFlags(el, p, n, rec->rrfcn);
        rec->rrfcnCount = n;
        return RoundUpFrom(pos, p + n);
      }
    }
  }
  int k = 0;
  for (; k < 64; ++k) {
    int w = WWidth(k, first);
    // A value that does not fit whole ends the list. In Range 512 with len 48, 31 bits follow the
    // header: 9 + 8 + 8 are used, the next value needs 7 and only 6 remain, so wCount is 3 and the
    // result rounds 42 up to 48.
    if (p + w > end) break;
    rec->w[k] = ReadBits(el, static_cast<int32_t>(p), w);
    p += w;
  }
  rec->wCount = k;
  return RoundUpFrom(pos, p);
}

// Returns how many channels were written, in list order and not sorted by number. Channels beyond
// `capacity` are dropped silently, so a result equal to `capacity` may be incomplete.
int FrequencyListChannels(const FrequencyList& list, uint16_t* out, int capacity) {
  int count = 0;
  auto put = [&](int arfcn) {
    if (count < capacity) out[count++] = static_cast<uint16_t>(arfcn & 1023);
  };
  switch (list.format) {
    // Flags run downward: flag[0] is channel 124 and flag[123] is channel 1.
    case FrequencyList::kBitMap0:
      for (int i = 0; i < list.flagCount && i < 124; ++i)
        if (list.flag[i]) put(124 - i);
      break;
    case FrequencyList::kRange1024:
    case FrequencyList::kRange512:
    case FrequencyList::kRange256:
    case FrequencyList::kRange128: {
      int range = list.format == FrequencyList::kRange1024  ? 1024
                  : list.format == FrequencyList::kRange512 ? 512
                  : list.format == FrequencyList::kRange256 ? 256
                                                            : 128;
      int orig = static_cast<int>(list.origArfcn & 1023);
      // Range 1024 has no origin, so channel 0 is signalled by its own flag; in the other ranges
      // the origin itself is a member of the list.
      if (range == 1024) {
        if (list.f0) put(0);
      } else {
        put(orig);
      }
      // Bounds the count to the local array, as the record may come from elsewhere than the
      // decoder.
      int n = list.wCount < 0 ? 0 : (list.wCount > 64 ? 64 : list.wCount);
      int32_t w[64];
      for (int k = 0; k < n; ++k) w[k] = static_cast<int32_t>(list.w[k] & 0xFFFF);
      for (int k = 1; k <= n; ++k) {
        // A zero value stands for no channel, but it keeps its place in w, because RangeFrequency
        // works with the index k.
        if (w[k - 1] == 0) continue;
        int f = RangeFrequency(range, w, n, k);
        // Offsets wrap around: origin 1020 with f = 10 gives channel 6.
        put(range == 1024 ? f : (orig + f) % 1024);
      }
      break;
    }
    case FrequencyList::kVariableBitMap: {
      int orig = static_cast<int>(list.origArfcn & 1023);
      put(orig);
      // The origin has no flag, hence the + 1: with origin 1023, rrfcn[0] stands for channel 0.
      for (int i = 0; i < list.rrfcnCount && i < 111; ++i)
        if (list.rrfcn[i]) put((orig + i + 1) % 1024);
      break;
    }
    default:
      break;
  }
  return count;
}

int DecodeIE_NeighbourCellDescription(BitSource data, int32_t pos, NeighbourCellDescription* rec,
                                      int32_t len) {
  int r = DecodeIE_FrequencyList(data, pos, &rec->list, len);
  BitSource el = Window(data, pos, len);
  // Bits 2 and 3 lie inside the list's header but play no part in choosing its format, so both
  // readings can share the octet.
  rec->extInd = static_cast<uint8_t>(ReadBits(el, pos + 2, 1));
  rec->baInd = static_cast<uint8_t>(ReadBits(el, pos + 3, 1));
  return r;
}

int DecodeIE_NeighbourCellDescription2(BitSource data, int32_t pos, NeighbourCellDescription2* rec,
                                       int32_t len) {
  int r = DecodeIE_FrequencyList(data, pos, &rec->list, len);
  BitSource el = Window(data, pos, len);
  rec->multibandReporting = static_cast<uint8_t>(ReadBits(el, pos + 1, 2));
  rec->baInd = static_cast<uint8_t>(ReadBits(el, pos + 3, 1));
  return r;
}

int DecodeIE_MobileAllocation(BitSource data, int32_t pos, MobileAllocation* rec, int32_t len) {
  return ReadBitList(SetCount64x1, data, pos, len, 1, rec->loc, &rec->flags);
}

int DecodeIE_MA(BitSource data, int32_t pos, MA* rec, int32_t len) {
  return ReadBitList(SetCount72x1, data, pos, len, 1, rec->loc, &rec->flags);
}

int DecodeIE_IncSkipOfARFCN(BitSource data, int32_t pos, IncSkipOfARFCN* rec, int32_t len) {
  return 4 * ReadBitList(SetCount16x1, data, pos, len, 4, rec->loc, &rec->values);
}

int DecodeIE_TRXLEVCarriers(BitSource data, int32_t pos, TRXLEVCarriers* rec, int32_t len) {
  return 6 * ReadBitList(SetCount21x1, data, pos, len, 6, rec->loc, &rec->values);
}

int DecodeIE_FreqChannelSeq(BitSource data, int32_t pos, FreqChannelSeq* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->lowestArfcn = ReadField(el, pos, 1, 7, &rec->loc[FreqChannelSeq::kLowestArfcn]);
  DecodeIE_IncSkipOfARFCN(el, pos + 8, &rec->incSkip, len - 8);
  // Fixed size: 8 bits and 16 skips of 4 bits, even if a short len yielded fewer skips.
  return 72;
}

int DecodeIE_GrpChannelDesc(BitSource data, int32_t pos, GrpChannelDesc* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  DecodeIE_TChDesc(el, pos, &rec->channel, 24);
  // With len below 24 the flag list is empty and the result is still 24.
  return 24 + DecodeIE_MA(el, pos + 24, &rec->ma, len - 24);
}

int DecodeIE_GroupChannelDescription2(BitSource data, int32_t pos, GroupChannelDescription2* rec,
                                      int32_t len) {
  BitSource el = Window(data, pos, len);
  // Recorded by hand because DecodeIE_TChType stores no location.
  SetLocation(&rec->loc[GroupChannelDescription2::kChType], pos, 5);
  DecodeIE_TChType(el, pos, &rec->chType, 5);
  rec->tn = ReadField(el, pos, 5, 3, &rec->loc[GroupChannelDescription2::kTn]);
  rec->tsc = ReadField(el, pos, 8, 3, &rec->loc[GroupChannelDescription2::kTsc]);
  rec->maio = ReadField(el, pos, 12, 6, &rec->loc[GroupChannelDescription2::kMaio]);
  rec->hsn = ReadField(el, pos, 18, 6, &rec->loc[GroupChannelDescription2::kHsn]);
  DecodeIE_FrequencyList(el, pos + 24, &rec->list, len - 24);
  // Always 24 bits of description and 64 of frequency list, whatever the list decoder returned.
  return 88;
}

int DecodeIE_MeasurementResultsList(BitSource data, int32_t pos, MeasurementResultsList* rec,
                                    int32_t len) {
  // The count follows the length given, not the octets at hand: a report
  // cut short reads its missing entries as 0 and fails its length test
  // rather than its decoder.
  int n = len < 0 ? 0 : len / 17;
  if (n > 6) n = 6;
  SetCount6x16(rec->entries, n);
  for (int i = 0; i < n; ++i)
    DecodeIE_MeasurementSingleResult(data, pos + 17 * i, &rec->entries.item[i], 17);
  return 17 * n;
}

int DecodeIE_MeasurementResults(BitSource data, int32_t pos, MeasurementResults* rec, int32_t len) {
  using M = MeasurementResults;
  struct F {
    int field, off, width;
  };
  static constexpr F kFields[] = {
      {M::kBaUsed, 0, 1},
      {M::kDtxUsed, 1, 1},
      {M::kRxlevFullServingCell, 2, 6},
      {M::kMeasValid, 9, 1},
      {M::kRxlevSubServingCell, 10, 6},
      {M::kRxqualFullServingCell, 17, 3},
      {M::kRxqualSubServingCell, 20, 3},
      {M::kNoNcellM, 23, 3},
  };
  BitSource el = Window(data, pos, len);
  // Offsets 8 and 16 belong to no field and are passed over.
  for (const F& f : kFields)
    rec->value[f.field] = ReadField(el, pos, f.off, f.width, &rec->loc[f.field]);
  // The number of entries follows from the length and not from kNoNcellM. Six entries of 17 bits
  // after the 26 make 128.
  return 26 + DecodeIE_MeasurementResultsList(el, pos + 26, &rec->measurements, len - 26);
}

int DecodeIE_ExtMeasurementResults(BitSource data, int32_t pos, ExtMeasurementResults* rec,
                                   int32_t len) {
  BitSource el = Window(data, pos, len);
  // SC USED is the octet's first bit, DTX USED the second.
  rec->scUsed = ReadField(el, pos, 0, 1, &rec->loc[ExtMeasurementResults::kScUsed]);
  rec->dtxUsed = ReadField(el, pos, 1, 1, &rec->loc[ExtMeasurementResults::kDtxUsed]);
  return 2 + DecodeIE_TRXLEVCarriers(el, pos + 2, &rec->carriers, len - 2);
}

int DecodeIE_BaRange(BitSource data, int32_t pos, BaRange* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int n = static_cast<int>(ReadBits(el, pos, 8));
  // Checked first, so a cut-off list is refused as a whole instead of being filled with zeros.
  if (8 + 20 * int64_t{n} > Usable(data, pos, len)) return kDecodeFieldError;
  if (SetCount32x16(rec->ranges, n) != 0) return kDecodeFieldError;
  for (int i = 0; i < n; ++i) {
    rec->ranges.item[i].lower = ReadBits(el, pos + 8 + 20 * i, 10);
    rec->ranges.item[i].higher = ReadBits(el, pos + 18 + 20 * i, 10);
  }
  // One range ends at bit 28 and is rounded up to 32 when pos is 0.
  return RoundUpFrom(pos, int64_t{pos} + 8 + 20 * n);
}

// A 0 bit skips one index, and a 1 bit is followed by a 6-bit value for the current index. Bits 0
// 0 1 000101 0 give one entry with index 2 and value 5, a bitmapLength of 4 and a result of 10.
// Entries are appended to the count already in the record, so it has to start at zero.
int DecodeFlaggedSixBitList(BitSource data, int32_t pos, FlaggedSixBitList* rec, int32_t bits) {
  const int64_t end = int64_t{pos} + Usable(data, pos, bits);
  int64_t p = pos;
  uint32_t index = 0;
  while (p < end) {
    if (ReadBits(data, static_cast<int32_t>(p), 1) == 0) {
      ++p;
      ++index;
      continue;
    }
    // Either break leaves p on the flag bit, so neither the result nor bitmapLength includes the
    // entry that was not stored.
    if (end - (p + 1) < 6) break;
    // The entries the record holds are kept; the report is not thrown away
    // for one more.
    if (SetCount16x12(rec->entries, rec->entries.count + 1) < 0) break;
    FlaggedSixBitEntry& e = rec->entries.item[rec->entries.count - 1];
    e.value = ReadBits(data, static_cast<int32_t>(p + 1), 6);
    e.index = index++;
    p += 7;
  }
  rec->bitmapLength = index;
  return static_cast<int>(p - pos);
}

}  // namespace nas
