#include "nas/ie/rr_small.h"

namespace nas {

int DecodeIE_TChType(BitSource data, int32_t pos, TChType* rec, int32_t len) {
  uint32_t v = ReadBits(data, pos, 5);
  if (v == 1) {
    rec->type = 1;
    rec->subchannel = 0;
  } else if (v & 8) {
    rec->type = 8;
    rec->subchannel = v & 7;
  } else if (v & 4) {
    rec->type = 4;
    rec->subchannel = v & 3;
  } else if (v & 2) {
    rec->type = 2;
    rec->subchannel = v & 1;
  }
  return 5;
}

namespace {

enum class RefRule : uint8_t {
  kNone,
  kLow2,
  kLow3,
  kLow4,
  kLow5,
  kTwoOrThree,
  kThree,
  kBits21,
  kBit2
};

struct RaPattern {
  uint8_t mask;
  uint8_t value;
  uint8_t category;
  RefRule ref;
};

// Tried in order; the first match decides. Every octet matches one pattern.
constexpr RaPattern kRaPatterns[] = {
    {0xE0, 0xA0, 0, RefRule::kLow5},   {0xE0, 0xC0, 1, RefRule::kLow5},
    {0xFC, 0x68, 2, RefRule::kLow2},   {0xFC, 0x6C, 3, RefRule::kLow2},
    {0xE0, 0x80, 4, RefRule::kLow5},   {0xF0, 0x10, 5, RefRule::kLow4},
    {0xF0, 0x20, 6, RefRule::kLow4},   {0xF0, 0x30, 7, RefRule::kLow4},
    {0xE0, 0xE0, 8, RefRule::kLow5},   {0xF0, 0x40, 9, RefRule::kLow4},
    {0xF0, 0x50, 10, RefRule::kLow4},  {0xF0, 0x00, 11, RefRule::kLow5},
    {0xFC, 0x78, 14, RefRule::kLow2},  {0xFE, 0x7C, 14, RefRule::kTwoOrThree},
    {0xFF, 0x7E, 14, RefRule::kThree}, {0xF8, 0x70, 15, RefRule::kLow3},
    {0xFF, 0x67, 16, RefRule::kNone},  {0xF9, 0x60, 17, RefRule::kBits21},
    {0xFB, 0x61, 18, RefRule::kBit2},  {0xFF, 0x63, 18, RefRule::kNone},
    {0xFF, 0x7F, 18, RefRule::kNone},
};

}  // namespace

int DecodeIE_RA(BitSource data, int32_t pos, RA* rec, int32_t len) {
  uint32_t o = ReadBits(data, pos, 8);
  rec->octet = o;
  for (const RaPattern& p : kRaPatterns) {
    if ((o & p.mask) != p.value) continue;
    rec->category = p.category;
    switch (p.ref) {
      case RefRule::kNone:
        break;
      case RefRule::kLow2:
        rec->randomReference = o & 3;
        break;
      case RefRule::kLow3:
        rec->randomReference = o & 7;
        break;
      case RefRule::kLow4:
        rec->randomReference = o & 15;
        break;
      case RefRule::kLow5:
        rec->randomReference = o & 31;
        break;
      case RefRule::kTwoOrThree:
        rec->randomReference = 2 | (o & 1);
        break;
      case RefRule::kThree:
        rec->randomReference = 3;
        break;
      case RefRule::kBits21:
        rec->randomReference = (o >> 1) & 3;
        break;
      case RefRule::kBit2:
        rec->randomReference = (o >> 2) & 1;
        break;
    }
    break;
  }
  return 8;
}

}  // namespace nas
