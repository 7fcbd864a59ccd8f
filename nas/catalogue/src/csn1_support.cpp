/*
 * Runs one structure of the CSN.1 program over a bounded bit range and turns its flat result list
 * into record fields and NAS values. RunCsn1Structure leaves the results in the context;
 * Csn1ResultsHeld gives the count that may be read, and the index helpers work out an entry's
 * array slot and length from the entries around it. The store helpers copy bits and set locations,
 * and the value builders return objects the caller owns until they are appended.
 */
#include "nas/catalogue/csn1_support.h"

namespace nas {

DecodeResult RunCsn1Structure(Csn1Context* ctx, int32_t number, BitSource data, int32_t start,
                              int32_t length) {
  // Cleared before the checks, so that a refused call does not leave the results of an earlier run
  // to be read.
  ctx->resultCount = 0;
  const int32_t entry = Csn1EntryOf(&Csn1Program, number);
  if (entry < 0 || start < 0) return kDecodeFieldError;
  // No caller's length takes the run past the data it was given.
  const int32_t held = start >= data.bitEnd ? 0 : data.bitEnd - start;
  if (length > held) length = held;
  if (length < 0) length = 0;
  static const uint8_t kNothing = 0;
  Csn1Init(ctx, &Csn1Program, entry, data.data != nullptr ? data.data : &kNothing, start, length,
           0);
  ctx->structureNumber = number;
  return Csn1Run(ctx, nullptr);
}

int32_t Csn1ResultsHeld(const Csn1Context& ctx) {
  return Csn1Bounded(ctx.resultCount, kCsn1ResultCapacity);
}

int32_t Csn1HeldBits(BitSource data, int32_t start, int32_t length) {
  const int32_t held = start < 0 || start >= data.bitEnd ? 0 : data.bitEnd - start;
  return length < 0 ? 0 : (length < held ? length : held);
}

// An empty range passes. The last read is shortened: 10 to 50 reads 32 bits, then 8.
bool Csn1ZerosTo(BitSource data, int32_t from, int32_t to) {
  for (int32_t pos = from; pos < to; pos += 32) {
    const int n = to - pos < 32 ? static_cast<int>(to - pos) : 32;
    if (ReadBits(data, pos, n) != 0) return false;
  }
  return true;
}

int32_t Csn1Element(const Csn1ResultEntry* e, int32_t i, int up, int32_t count) {
  int32_t at = i;
  for (; up > 0; --up) {
    const int32_t p = e[at].parent;
    // A parent stands before its child; this check keeps the climb finite and inside the list.
    if (p < 0 || p >= at) return -1;
    at = p;
  }
  const int32_t k = e[at].repetitionIndex;
  return k >= 0 && k < count ? k : -1;
}

// A value ends where the next result begins: 24 followed by 37 gives 13. The last entry has no
// successor and gets 0.
int32_t Csn1Length(const Csn1ResultEntry* e, int32_t count, int32_t i) {
  if (i + 1 >= count) return 0;
  const int64_t len = int64_t{e[i + 1].bitPosition} - e[i].bitPosition;
  return len < 0 ? 0 : (len > INT32_MAX ? INT32_MAX : static_cast<int32_t>(len));
}

void Csn1StoreFixed(BitSource data, int32_t pos, int32_t n, uint8_t* buf, size_t bytes,
                    LocationWord* loc) {
  // Bits beyond the data read as 0, as every value read does.
  for (int32_t k = 0; k < n && k / 8 < static_cast<int32_t>(bytes); k += 8) {
    const int w = n - k < 8 ? n - k : 8;
    const uint32_t v = ReadBits(data, pos + k, w);
    // Left-aligned: with n = 13 the second octet takes 5 bits at its high end and keeps its low 3.
    buf[k / 8] = static_cast<uint8_t>((buf[k / 8] & (0xFFu >> w)) | (v << (8 - w)));
  }
  SetLocation(loc, pos, n);
}

void Csn1StoreDynamic(BitSource data, int32_t pos, int32_t len, uint8_t* buf, size_t bytes,
                      int32_t cap, int32_t* bitCount, LocationWord* loc) {
  SetLocation(loc, pos, len);
  if (len <= 0) return;
  int32_t keep = len < cap ? len : cap;
  if (keep > static_cast<int32_t>(bytes * 8)) keep = static_cast<int32_t>(bytes * 8);
  Csn1StoreFixed(data, pos, keep, buf, bytes, loc);
  // Csn1StoreFixed set the kept length; the location holds the full one.
  SetLocation(loc, pos, len);
  *bitCount = keep;
}

NasIntValue* Csn1IntValue(const NasTypeDesc* type, uint32_t value, LocationWord loc) {
  auto* v = new NasIntValue(static_cast<const NasIntDesc*>(type), static_cast<int32_t>(value));
  v->location = loc;
  return v;
}

NasEnumValue* Csn1EnumValue(const NasTypeDesc* type, uint32_t value, LocationWord loc) {
  auto* v = new NasEnumValue(static_cast<const NasEnumDesc*>(type), static_cast<int32_t>(value));
  v->location = loc;
  return v;
}

NasBinaryValue* Csn1BitsValue(const NasTypeDesc* type, const uint8_t* buf, size_t bytes,
                              int32_t bits, LocationWord loc) {
  const auto* t = static_cast<const NasBinaryDesc*>(type);
  NasBinaryValue* v =
      NasBinaryValue::FromBits(t, buf, bytes, Csn1Bounded(bits, static_cast<int32_t>(t->maxBits)));
  v->location = loc;
  return v;
}

std::unique_ptr<NasStructValue> NewStructValue(const NasTypeDesc* type) {
  // Its filler sets every mandatory member.
  return std::unique_ptr<NasStructValue>(NewStructValueOf(static_cast<const NasStructDesc*>(type)));
}

std::unique_ptr<NasArrayValue> NewArrayValue(const NasTypeDesc* type) {
  return std::make_unique<NasArrayValue>(static_cast<const NasArrayDesc*>(type));
}

void Csn1Append(NasArrayValue* array, NasValue* value) {
  // Frees the value if Append throws; afterwards the array owns it.
  std::unique_ptr<NasValue> owned(value);
  array->Append(owned.get());
  owned.release();
}

}  // namespace nas
