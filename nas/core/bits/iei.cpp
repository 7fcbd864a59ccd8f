/*
 * Steps a bit position over elements a decoder does not know, so that it can look for an optional
 * one further on. A sorted table gives each known IEI a skip rule, and an index built at compile
 * time answers look-ups in the shared table without searching. SeekOptionalIe drives the rest: it
 * reads the IEI at the position, stops on the wanted one or on one listed as later, and otherwise
 * has SkipUnknownIe move on by the rule FindIeiEntry returns. The position stays on the IEI when
 * the element is found.
 */
#include "nas/iei.h"

#include <stdint.h>

namespace nas {

namespace {

// IEI octet, then a length octet counting value octets.
constexpr int32_t kTlv = -8;

// A positive rule is the whole element in bits, IEI octet included: Full(0x13, 48) spans 6 octets.
constexpr IeiSkipEntry Full(int iei, int32_t rule) {
  return {static_cast<uint8_t>(iei), 0xFF, {0, 0}, rule};
}
// Half-octet IEI in the high half; the element is the one octet.
constexpr IeiSkipEntry Half(int iei, int32_t rule) {
  return {static_cast<uint8_t>(iei), 0xF0, {0, 0}, rule};
}

// The binary search needs strictly ascending IEIs, and SkipUnknownIe takes rule 0 as unknown, so
// neither may slip into the table.
constexpr bool SortedAndSkippable(const IeiSkipEntry* t, int n) {
  for (int i = 0; i < n; ++i) {
    if (t[i].rule == 0) return false;
    if (i > 0 && t[i - 1].iei >= t[i].iei) return false;
  }
  return true;
}

}  // namespace

// Octet 0x8C matches both Half(0x80) and Full(0x8C); both skip 8 bits, so it does not matter which
// one the search meets first.
constexpr IeiSkipEntry IeiSkipTable[kIeiSkipTableCount] = {
    Full(0x01, kTlv), Full(0x02, 80),   Full(0x03, kTlv), Full(0x04, kTlv), Full(0x05, kTlv),
    Full(0x08, kTlv), Full(0x10, kTlv), Full(0x11, kTlv), Full(0x12, kTlv), Full(0x13, 48),
    Full(0x14, 16),   Full(0x15, kTlv), Full(0x16, 16),   Full(0x17, 16),   Full(0x18, kTlv),
    Full(0x19, 32),   Full(0x1A, kTlv), Full(0x1B, kTlv), Full(0x1C, kTlv), Full(0x1D, kTlv),
    Full(0x1E, kTlv), Full(0x20, kTlv), Full(0x21, kTlv), Full(0x22, kTlv), Full(0x23, kTlv),
    Full(0x24, kTlv), Full(0x25, 16),   Full(0x26, kTlv), Full(0x27, kTlv), Full(0x28, kTlv),
    Full(0x29, kTlv), Full(0x2A, kTlv), Full(0x2B, kTlv), Full(0x2C, 16),   Full(0x2D, kTlv),
    Full(0x2E, kTlv), Full(0x2F, kTlv), Full(0x30, kTlv), Full(0x31, kTlv), Full(0x32, kTlv),
    Full(0x33, kTlv), Full(0x34, kTlv), Full(0x35, kTlv), Full(0x36, kTlv), Full(0x37, kTlv),
    Full(0x38, kTlv), Full(0x3A, kTlv), Full(0x40, kTlv), Full(0x41, kTlv), Full(0x43, kTlv),
    Full(0x45, kTlv), Full(0x46, 16),   Full(0x47, 64),   Full(0x48, kTlv), Full(0x49, kTlv),
    Full(0x4A, kTlv), Full(0x4C, kTlv), Full(0x4D, kTlv), Full(0x51, 16),   Full(0x58, kTlv),
    Full(0x5C, kTlv), Full(0x5D, kTlv), Full(0x5E, kTlv), Full(0x62, 136),  Full(0x63, 16),
    Full(0x64, 32),   Full(0x66, 16),   Full(0x69, 80),   Full(0x6D, kTlv), Full(0x72, kTlv),
    Full(0x73, kTlv), Full(0x74, kTlv), Full(0x75, kTlv), Full(0x76, kTlv), Full(0x77, kTlv),
    Full(0x78, kTlv), Full(0x79, kTlv), Full(0x7A, kTlv), Full(0x7B, kTlv), Full(0x7C, kTlv),
    Full(0x7D, kTlv), Full(0x7E, kTlv), Full(0x7F, kTlv), Half(0x80, 8),    Full(0x8C, 8),
    Half(0x90, 8),    Full(0xA0, 8),    Full(0xA1, 8),    Full(0xA2, 8),    Full(0xA3, 8),
    Full(0xA4, 8),    Half(0xB0, 8),    Half(0xC0, 8),    Half(0xD0, 8),    Half(0xE0, 8),
};
static_assert(SortedAndSkippable(IeiSkipTable, kIeiSkipTableCount));

namespace {

// The index of the entry the binary search finds for octet, or -1.
constexpr int SearchIei(uint8_t octet, const IeiSkipEntry* table, int count) {
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    const IeiSkipEntry& e = table[middle];
    if ((octet & e.mask) == e.iei) return middle;
    // Comparing the unmasked octet also works for half-octet entries: one that failed the match
    // lies below iei or above iei + 0x0F.
    if (octet < e.iei)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return -1;
}

// The shared table's search done ahead for every octet.
struct IeiIndex {
  int8_t entry[256];
};

constexpr IeiIndex MakeIeiIndex() {
  IeiIndex x{};
  for (int o = 0; o < 256; ++o)
    x.entry[o] =
        static_cast<int8_t>(SearchIei(static_cast<uint8_t>(o), IeiSkipTable, kIeiSkipTableCount));
  return x;
}

static_assert(kIeiSkipTableCount <= INT8_MAX);
constexpr IeiIndex kIeiIndex = MakeIeiIndex();

}  // namespace

const IeiSkipEntry* FindIeiEntry(uint8_t octet, const IeiSkipEntry* table, int count) {
  if (table == nullptr) return nullptr;
  // The index holds positions for the full shared table only; another table or a shorter count has
  // to be searched.
  if (table == IeiSkipTable && count == kIeiSkipTableCount) {
    const int i = kIeiIndex.entry[octet];
    return i < 0 ? nullptr : &IeiSkipTable[i];
  }
  const int i = SearchIei(octet, table, count);
  return i < 0 ? nullptr : &table[i];
}

int SkipUnknownIe(BitSource data, int32_t* pos, const IeiSkipEntry* table, int count) {
  uint8_t octet = static_cast<uint8_t>(ReadBits(data, *pos, 8));
  const IeiSkipEntry* e = FindIeiEntry(octet, table, count);
  if (e == nullptr || e->rule == 0) return 0;
  int64_t next;
  // This may land past the input; the caller's next range check has to catch that.
  if (e->rule > 0) {
    next = int64_t{*pos} + e->rule;
  } else {
    int width = -e->rule;
    int64_t field = int64_t{*pos} + 8;
    if (width > 32 || !data.Has(field, width)) {
      // The length lies outside the input: nothing after it can be read.
      next = int64_t{data.bitEnd} + 1;
      if (next <= *pos) next = int64_t{*pos} + 1;
    } else {
      // With kTlv at position 40 and a length octet of 5, field is 48 and next is 48 + 8 + 40 =
      // 96.
      next = field + width + int64_t{8} * ReadBits(data, static_cast<int32_t>(field), width);
    }
  }
  *pos = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
  return 1;
}

int SeekOptionalIe(int expectedIei, int ieiWidth, BitSource data, int32_t* pos, int32_t end,
                   const IeiSkipEntry* table, int count, const LaterIe* later) {
  if (end > data.bitEnd) end = data.bitEnd;
  for (;;) {
    // Running out of bits means absent only if the caller gave a later list; without one it is the
    // error -4.
    if (int64_t{end} - *pos < ieiWidth) return later != nullptr ? kIeAbsent : -4;
    // A half-octet IEI is the octet's high half (bits past the input read as
    // 0 and only reach the low half).
    const uint8_t octet = static_cast<uint8_t>(ReadBits(data, *pos, 8));
    // A 4-bit IEI is compared shifted down, so octet 0x93 gives 9, while the later list below is
    // matched against the unshifted octet.
    const int iei = ieiWidth == 8   ? octet
                    : ieiWidth == 4 ? octet >> 4
                                    : static_cast<int>(ReadBits(data, *pos, ieiWidth));
    if (iei == expectedIei) return expectedIei;
    if (later != nullptr) {
      // The list must finish with one of two flags: a kLaterIeEnd entry is not compared itself, a
      // kLaterIeLast entry is.
      for (const LaterIe* l = later;; ++l) {
        if (l->flag == kLaterIeEnd) break;
        if ((octet & l->mask) == l->value) return kIeAbsent;
        if (l->flag == kLaterIeLast) break;
      }
    }
    int32_t before = *pos;
    // On -3 the position rests on the unknown IEI, past the elements already skipped.
    if (SkipUnknownIe(data, pos, table, count) == 0) return -3;
    // A saturated position cannot move on; it is past every end.
    if (*pos <= before) return later != nullptr ? kIeAbsent : -4;
  }
}

}  // namespace nas
