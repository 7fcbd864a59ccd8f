#pragma once
// The frame of the extraction exports: the channel types each accepts, the
// choice path to a message's IEs, the bit-string routines, and the run of
// one export (set-up, decode, copy, tear-down; 0 on every failure).

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "nr.h"
#include "rrc/family/layout.h"
#include "rrc/family/record.h"
#include "rrc/layout/bits.h"

namespace rrc::nr {

// A channel type an export takes and the type it decodes.
struct Accept {
  int channel;
  asn1::TypeId type;
};

// The type for channelType in an export's accept list; kNoType when the
// export does not take it (the whole value selects).
template <size_t N>
uint32_t Accepted(const Accept (&accepts)[N], int channelType) {
  for (const Accept& a : accepts)
    if (a.channel == channelType) return a.type.id;
  return asn1::kNoType;
}

// Follows members and alternatives; null at the first step off the path.
inline asn1::Ref Follow(asn1::Ref r, std::initializer_list<asn1::Field> path) {
  for (const asn1::Field& f : path) r = r[f];
  return r;
}

// One extraction export: copy(session, decoded value) returns true when it
// filled the record.
template <size_t N, class Copy>
int RunNrExtraction(const Accept (&accepts)[N], int channelType, const uint8_t* data, int length,
                    Copy&& copy) {
  return rrc::family::RunExtraction(Lib(), Accepted(accepts, channelType), data, length,
                                    static_cast<Copy&&>(copy));
}

// A list of numbers as text in a record's char field: the first "%d", each
// further one "/%d". A value is added only while the text holds at most
// `limit` characters and only when it fits the field whole with the NUL.
// Returns the values written.
template <class Layout, size_t O, size_t W>
size_t SetNumberListText(rrc::family::Record<Layout>& record, rrc::family::TextAt<O, W> field,
                         const int64_t* values, size_t count, size_t limit) {
  char text[W];
  rrc::family::NumberText list(text, W, "/");
  for (size_t i = 0; i < count && list.length() <= limit; ++i)
    if (!list.Add(values[i])) break;
  record.Set(field, text);
  return list.count();
}

// ---- bit strings, first bit most significant
// Bit i as 0 or 1 into out[i] for each i below the bit count, max and
// capacity; returns the bit count.
int UnpackBitString(uint8_t* out, size_t capacity, asn1::Ref bitString, int max);
// The bit count and the bits as a number (the first 64).
void BitStringToValueRecord(asn1::Ref bitString,
                            rrc::family::Record<rrc::layout::BitStringValue> out);
// The first 64 bits as a number; 0 for an empty string.
uint64_t BitStringToUInt64(asn1::Ref bitString);
// The first count bits of octets (octetCount of them), most significant
// first; bits past the octets read as absent. The 32-bit form keeps the last
// 32 of more bits.
uint64_t BitsToUInt64(const uint8_t* octets, size_t octetCount, int count);
int32_t BitsToInt32(const uint8_t* octets, size_t octetCount, int count);

}  // namespace rrc::nr
