// Count and action callbacks of the CSN.1 program: the few places where a
// later part of a structure is sized by an expression over earlier fields.
// Actions that read bits or move the position or the end bit check what
// they use against the run's range, since the values come from the data.
#include <cstdint>

#include "csn1_bits.h"
#include "nas/csn1.h"

namespace nas {
namespace {

int32_t RangeEnd1024(int32_t i) {
  return Range1024BitEnd(i);
}
int32_t RangeEnd512(int32_t i) {
  return Range512BitEnd(i);
}

// Counts are computed wide: the stored values come from the data and may be
// anything a 32-bit field holds. What does not fit is an invalid count.
int64_t V(Csn1Context* c, int32_t key) {
  return Csn1FindResult(c, key);
}

constexpr int32_t kInvalid = -1;

int32_t Count(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : kInvalid;
}

// The n bits just before the position, or -1 when they lie before the start.
int32_t BitsBefore(Csn1Context* c, int32_t n) {
  if (c->position - n < c->startBit || c->position > c->limitBit) return -1;
  return static_cast<int32_t>(Csn1Bits(c, c->position - n, n));
}

// A mark stored under key 1, checked to lie in the run's range with room
// for `need` bits after it; -1 otherwise.
int32_t Mark(Csn1Context* c, int32_t need) {
  const int64_t m = V(c, 1);
  if (m < c->startBit || m > c->limitBit - need) return -1;
  return static_cast<int32_t>(m);
}

int32_t Fault(Csn1Context* c) {
  c->error = 1;
  return kInvalid;
}

// Narrows the end to `bits` after the position, remembering the old end.
int32_t NarrowEnd(Csn1Context* c, int32_t bits) {
  if (bits < 0) return Fault(c);
  Csn1AddResult(c, 1, c->endBit);
  const int64_t e = static_cast<int64_t>(c->position) + bits;
  c->endBit = e > c->limitBit ? c->limitBit : static_cast<int32_t>(e);
  return 0;
}

int32_t Slot0(Csn1Context* c) {
  return Count(V(c, 101) * 8);
}
int32_t Slot1(Csn1Context*) {
  return kInvalid;
}
int32_t Slot2(Csn1Context* c) {
  return Count(V(c, 111) + 6);
}
int32_t Slot3(Csn1Context* c) {
  return Count(V(c, 112) + 6);
}
int32_t Slot4(Csn1Context* c) {
  return Count(V(c, 113) + 6);
}
int32_t Slot5(Csn1Context* c) {
  return Count(V(c, 110) + 6);
}
int32_t Slot6(Csn1Context* c) {
  return Count(V(c, 109) + 6);
}
int32_t Slot7(Csn1Context* c) {
  return Count(V(c, 1) - c->position + 24);
}
int32_t Slot8(Csn1Context* c) {
  return Count(V(c, 138) + 1);
}
int32_t Slot9(Csn1Context* c) {
  return Count(V(c, 103) * 4);
}
int32_t Slot10(Csn1Context* c) {
  return Count(V(c, 107) * 8);
}
int32_t Slot11(Csn1Context* c) {
  return Count(V(c, 117) + 1);
}
int32_t Slot12(Csn1Context* c) {
  return Count(V(c, 118) + 1);
}
int32_t Slot13(Csn1Context* c) {
  const int64_t ahead = c->position - V(c, 1);
  if (ahead < 0 || ahead > 24) return 0;
  return Count(24 - ahead);
}
int32_t Slot14(Csn1Context* c) {
  return RangeEnd1024(Count(V(c, 7)));
}
int32_t Slot15(Csn1Context* c) {
  return RangeEnd512(Count(V(c, 6)));
}
int32_t Slot16(Csn1Context* c) {
  return Count(V(c, 136) + 1);
}
int32_t Slot17(Csn1Context* c) {
  return RangeEnd1024(Count(V(c, 119)));
}
int32_t Slot18(Csn1Context* c) {
  return RangeEnd512(Count(V(c, 120)));
}
int32_t Slot19(Csn1Context* c) {
  return Count(1 - V(c, 123));
}
int32_t Slot20(Csn1Context* c) {
  return Count(V(c, 121) - 1);
}
int32_t Slot21(Csn1Context* c) {
  return Count(V(c, 1) - c->position + 32);
}
int32_t Slot22(Csn1Context* c) {
  return Count(V(c, 106) + 1);
}
int32_t Slot23(Csn1Context* c) {
  return Count(V(c, 108) + 1);
}
int32_t Slot24(Csn1Context* c) {
  return Count(V(c, 5) - c->position + 160);
}
int32_t Slot25(Csn1Context* c) {
  return Count(V(c, 135) + 3);
}
int32_t Slot26(Csn1Context* c) {
  return Count(V(c, 139) + 1);
}

int32_t ActionReserved(Csn1Context* c) {
  return Fault(c);
}
int32_t Action28(Csn1Context* c) {
  return NarrowEnd(c, BitsBefore(c, 4));
}
int32_t Action30(Csn1Context* c) {
  const int64_t e = V(c, 1);
  if (e < c->startBit || e > c->limitBit) return Fault(c);
  c->endBit = static_cast<int32_t>(e);
  return 0;
}
int32_t Action31(Csn1Context* c) {
  Csn1AddResult(c, 1, c->position);
  return 0;
}
int32_t Action32(Csn1Context* c) {
  const int32_t mark = Mark(c, 0);
  if (mark < 0) return Fault(c);
  if (static_cast<uint32_t>(c->position - mark) > 24u) c->position = mark + 24;
  return 0;
}
int32_t Action33(Csn1Context* c) {
  const int32_t v = BitsBefore(c, 5);
  if (v < 0) return Fault(c);
  Csn1AddResult(c, 7, v);
  return 0;
}
int32_t Action34(Csn1Context* c) {
  const int32_t v = BitsBefore(c, 5);
  if (v < 0) return Fault(c);
  Csn1AddResult(c, 6, v);
  return 0;
}
int32_t Action37(Csn1Context* c) {
  const int32_t mark = Mark(c, 6);
  if (mark < 0) return Fault(c);
  c->position = mark + 7 + static_cast<int32_t>(Csn1Bits(c, mark, 6));
  return 0;
}
int32_t Action38(Csn1Context* c) {
  return NarrowEnd(c, BitsBefore(c, 7));
}
int32_t Action40(Csn1Context* c) {
  Csn1AddResult(c, 5, c->position);
  return 0;
}
int32_t Action42(Csn1Context* c) {
  const int32_t mark = Mark(c, 8);
  if (mark < 0) return Fault(c);
  c->position = mark + 9 + static_cast<int32_t>(Csn1Bits(c, mark, 8));
  return 0;
}

}  // namespace

const Csn1Callback kCsn1Callbacks[kCsn1CallbackSlots] = {
    Slot0,          Slot1,  Slot2,  Slot3,  Slot4,  Slot5,  Slot6,  Slot7,  Slot8,
    Slot9,          Slot10, Slot11, Slot12, Slot13, Slot14, Slot15, Slot16, Slot17,
    Slot18,         Slot19, Slot20, Slot21, Slot22, Slot23, Slot24, Slot25, Slot26,
    ActionReserved,  // 27
    Action28,        // 28
    ActionReserved,  // 29
    Action30,        // 30
    Action31,        // 31
    Action32,        // 32
    Action33,        // 33
    Action34,        // 34
    Action31,        // 35: the same mark as 31
    ActionReserved,  // 36
    Action37,        // 37
    Action38,        // 38
    ActionReserved,  // 39
    Action40,        // 40
    ActionReserved,  // 41
    Action42,        // 42
};

const Csn1Callback kCsn1Actions[kCsn1ActionSlots] = {
    ActionReserved, Action28, ActionReserved, Action30,       Action31, Action32,
    Action33,       Action34, Action31,       ActionReserved, Action37, Action38,
    ActionReserved, Action40, ActionReserved, Action42,
};

}  // namespace nas
