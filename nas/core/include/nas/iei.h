#pragma once

// Optional information elements of layer-3 messages: the shared table of
// element lengths and the search for the next expected element.

#include <stdint.h>

#include "nas/bits.h"

namespace nas {

// One entry of the skip table, 8 octets: an octet matches when
// (octet & mask) == iei. A positive rule is the whole element's length in
// bits, IEI included; a negative rule -w says that a w-bit length field
// counting value octets follows the IEI octet.
struct IeiSkipEntry {
  uint8_t iei;
  uint8_t mask;
  uint8_t reserved[2];
  int32_t rule;
};
static_assert(sizeof(IeiSkipEntry) == 8);

inline constexpr int kIeiSkipTableCount = 95;
// Sorted by ascending IEI.
extern const IeiSkipEntry IeiSkipTable[kIeiSkipTableCount];

// Binary search of a sorted table; nullptr when no entry matches.
const IeiSkipEntry* FindIeiEntry(uint8_t octet, const IeiSkipEntry* table, int count);

// Skips the element whose IEI octet is at *pos: 1 when skipped (*pos moved
// past it), 0 when the octet is not in the table (*pos unchanged). A length
// field that lies outside the input moves *pos past the input's end, so that
// a following search ends as at the end of the data.
int SkipUnknownIe(BitSource data, int32_t* pos, const IeiSkipEntry* table, int count);

// One entry of a later-element list.
struct LaterIe {
  uint8_t value;
  uint8_t mask;
  uint8_t flag;  // kLaterIeMore, kLaterIeLast or kLaterIeEnd
};
inline constexpr uint8_t kLaterIeMore = 0;  // further entries follow
inline constexpr uint8_t kLaterIeLast = 1;  // last entry, compared
inline constexpr uint8_t kLaterIeEnd = 2;   // end marker, not compared

// Result of SeekOptionalIe when the expected element is absent.
inline constexpr int kIeAbsent = 0x7fff;

// Looks for the optional element `expectedIei` (ieiWidth 8, or 4 for a
// half-octet IEI compared with the high half of the octet) at *pos, before
// `end` (bits; the input's own end bounds it as well). Returns the IEI with
// *pos on it when found; kIeAbsent when a later element of `later` (or the
// end, when a list is given) is reached; -4 when the data ends and no list
// was given; -3 when an element that is neither expected nor later cannot be
// skipped. Elements in between are skipped by the table. `later` is nullptr
// or a list ending with a kLaterIeLast or kLaterIeEnd entry.
int SeekOptionalIe(int expectedIei, int ieiWidth, BitSource data, int32_t* pos, int32_t end,
                   const IeiSkipEntry* table, int count, const LaterIe* later);

}  // namespace nas
