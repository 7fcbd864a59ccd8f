#pragma once

// What the generated CSN.1 structure code shares: the array shapes of the
// decoded records, the run of one structure of the CSN.1 program, the walk
// from a result entry to the array element it belongs to, the stores of bit
// strings, and the value makers of the converters.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "nas/bits.h"
#include "nas/csn1.h"
#include "nas/ie/count.h"
#include "nas/result.h"
#include "nas/types.h"
#include "nas/values.h"

namespace nas {

// An array member of a record: the items and their count (the shape the
// count setters take), then one location word per item. Leaf items keep
// their location there; group items keep their own.
template <class T, int N>
struct Csn1Array {
  Counted<T, N> list;
  LocationWord loc[N];
  void Clear() {
    list.count = 0;
    memset(loc, 0, sizeof loc);
  }
};

// An array of present-only items: the items hold nothing, so only the count
// and the location words remain. The count is not held to N: with nothing
// to store, the items a run reports are all counted (a run reports at most
// kCsn1ResultCapacity entries), and the location words stay 0.
template <int N>
struct Csn1Marks {
  static constexpr int kCapacity = N;
  int32_t count;
  LocationWord loc[N];
  void Clear() {
    count = 0;
    memset(loc, 0, sizeof loc);
  }
};

// Items of bit-string arrays: a fixed string, or a dynamic one with its
// stored bit count.
template <int Bytes>
struct Csn1Bits {
  uint8_t bits[Bytes];
  void ResetOnGrow() { memset(bits, 0, sizeof bits); }
  void ResetOnShrink() { ResetOnGrow(); }
};

template <int Bytes>
struct Csn1DynBits {
  uint8_t bits[Bytes];
  int32_t count;
  void ResetOnGrow() {
    memset(bits, 0, sizeof bits);
    count = 0;
  }
  void ResetOnShrink() { ResetOnGrow(); }
};

// One bound structure by name, for tools: decodes all of data into a fresh
// record (*result takes the decoder's result) and converts what was stored.
struct Csn1Structure {
  const char* name;
  NasStructValue* (*decodeAndConvert)(BitSource data, DecodeResult* result);
};

// Runs structure `number` of the program over bits start .. start + length
// of data, the length first held to the bits data has. The context's result
// list holds what the run kept, also after a failure. Returns the bits
// consumed, or -1 (also when the program has no such structure).
DecodeResult RunCsn1Structure(Csn1Context* ctx, int32_t number, BitSource data, int32_t start,
                              int32_t length);

// The number of result entries a context holds, within its capacity.
int32_t Csn1ResultsHeld(const Csn1Context& ctx);

// Whether every bit from `from` up to `to` is 0 (true for an empty span).
bool Csn1ZerosTo(BitSource data, int32_t from, int32_t to);

// The bits of a run from `start` for `length` that the data holds.
int32_t Csn1HeldBits(BitSource data, int32_t start, int32_t length);

// Takes item `index` into use: -13 when the array has no such item;
// otherwise a count at or above index + 1 stays (decoders only ever raise a
// count) and a lower one goes through the array's setter. Records are not
// zeroed before a run (their Clear() leaves array items as they were), so
// the items taken into use are reset here where the setter leaves them.
template <class Setter, class L>
int Csn1Raise(const Setter& setter, L& list, int32_t index) {
  if (index < 0 || index >= L::kCapacity) return kDecodeTooMany;
  if (index < list.count) return 0;
  const int32_t from = list.count < 0 ? 0 : list.count;
  const int r = setter(list, index + 1);
  if constexpr (Setter::kGrow == GrowReset::kNothing) {
    if (r == 0) {
      for (int32_t k = from; k <= index; ++k) {
        if constexpr (requires { list.item[k].ResetOnGrow(); }) {
          list.item[k].ResetOnGrow();
        } else {
          list.item[k] = {};
        }
      }
    }
  }
  return r;
}

template <int N>
int Csn1RaiseMarks(Csn1Marks<N>* marks, int32_t index) {
  if (index < 0 || index >= kCsn1ResultCapacity) return kDecodeTooMany;
  if (index >= marks->count) marks->count = index + 1;
  return 0;
}

// The element index of the array entry `up` levels above entry i (through
// each entry's enclosing entry), or -1 when the links do not lead there or
// the index is not below count.
int32_t Csn1Element(const Csn1ResultEntry* e, int32_t i, int up, int32_t count);

// The length of the field opened by entry i: the next entry's bit position
// minus its own (0 when there is no next entry or it lies before).
int32_t Csn1Length(const Csn1ResultEntry* e, int32_t count, int32_t i);

// A fixed bit string of n bits at pos into buf, with its location (pos, n).
void Csn1StoreFixed(BitSource data, int32_t pos, int32_t n, uint8_t* buf, size_t bytes,
                    LocationWord* loc);

// A dynamic bit string of len bits at pos: location (pos, len); when len is
// above 0, min(len, cap) bits into buf and that count into *bitCount.
void Csn1StoreDynamic(BitSource data, int32_t pos, int32_t len, uint8_t* buf, size_t bytes,
                      int32_t cap, int32_t* bitCount, LocationWord* loc);

// A count read from a record, held to 0 .. max.
inline int32_t Csn1Bounded(int32_t count, int32_t max) {
  return count < 0 ? 0 : (count > max ? max : count);
}

NasIntValue* Csn1IntValue(const NasTypeDesc* type, uint32_t value, LocationWord loc);
NasEnumValue* Csn1EnumValue(const NasTypeDesc* type, uint32_t value, LocationWord loc);
// The first `bits` bits of buf (held to 0 .. the type's maximum).
NasBinaryValue* Csn1BitsValue(const NasTypeDesc* type, const uint8_t* buf, size_t bytes,
                              int32_t bits, LocationWord loc);
std::unique_ptr<NasStructValue> NewStructValue(const NasTypeDesc* type);
std::unique_ptr<NasArrayValue> NewArrayValue(const NasTypeDesc* type);
// Appends value, which the array owns from now on (also when appending fails).
void Csn1Append(NasArrayValue* array, NasValue* value);

}  // namespace nas
