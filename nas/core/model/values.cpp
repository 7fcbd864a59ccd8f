#include "nas/values.h"

#include <string.h>

#include <cstddef>
#include <memory>
#include <ostream>

#include "nas/copy_short.h"

namespace nas {

void NasValue::PrintLocation(std::ostream& os) const {
  if (location != 0) os << "LOC:[" << LocationPos(location) << "," << LocationLen(location) << "] ";
}

// --- integers -----------------------------------------------------------------

NasValue* NasIntValue::Clone() const {
  auto* v = new NasIntValue(type, value);
  v->location = location;
  return v;
}

void NasIntValue::Print(std::ostream& os, int) const {
  PrintLocation(os);
  os << value;
}

NasValue* NasEnumValue::Clone() const {
  auto* v = new NasEnumValue(Type(), value);
  v->location = location;
  return v;
}

void NasEnumValue::Print(std::ostream& os, int) const {
  PrintLocation(os);
  const NasEnumDesc* t = Type();
  const char* text = t != nullptr ? t->TextOf(value) : nullptr;
  if (text == nullptr && t != nullptr && !t->defaultText.Empty()) text = t->defaultText.Get();
  if (text != nullptr)
    os << text << " (" << value << ")";
  else
    os << static_cast<uint32_t>(value);
}

// --- bit strings ----------------------------------------------------------------

NasBinaryValue::NasBinaryValue(const NasBinaryDesc* binaryType) : type(binaryType) {
  Allocate();
  if (type != nullptr && type->fixed) bitLength = type->maxBits;
}

void NasBinaryValue::Allocate() {
  uint32_t maxBits = type != nullptr ? type->maxBits : 0;
  byteCapacity = static_cast<uint32_t>((uint64_t{maxBits} + 7) / 8);
  bytes = nullptr;
  if (byteCapacity != 0) {
    bytes = static_cast<uint8_t*>(ArenaAllocate(byteCapacity));
    memset(bytes, 0, byteCapacity);
  }
  bitLength = 0;
}

namespace {

constexpr size_t RoundToAlign(size_t n) {
  return (n + arena_detail::kAlign - 1) & ~(arena_detail::kAlign - 1);
}

// Clears whole 16-octet pieces with plain stores. Node slots and bit buffers
// are a few dozen octets, for which a call to memset costs more than the
// clearing; the empty asm keeps the compiler from turning the loop back into
// that call.
inline void ClearPieces(void* p, size_t bytes) {
  auto* w = static_cast<uint64_t*>(p);
  for (size_t i = 0; i < bytes / 8; i += 2) {
    asm("" : "+r"(i));
    w[i] = 0;
    w[i + 1] = 0;
  }
}

constexpr size_t kInlineClear = 128;

[[gnu::noinline]] NasBinaryValue* FromBitsSlow(const NasBinaryDesc* binaryType, const uint8_t* src,
                                               int64_t keep) {
  std::unique_ptr<NasBinaryValue> v(new NasBinaryValue(binaryType, nullptr, 0));
  const uint32_t maxBits = binaryType != nullptr ? binaryType->maxBits : 0;
  v->byteCapacity = static_cast<uint32_t>((uint64_t{maxBits} + 7) / 8);
  if (v->byteCapacity != 0) v->bytes = static_cast<uint8_t*>(ArenaAllocate(v->byteCapacity));
  const auto whole = static_cast<size_t>(keep / 8);
  size_t filled = whole;
  if (whole != 0) memcpy(v->bytes, src, whole);
  if ((keep & 7) != 0)
    v->bytes[filled++] = static_cast<uint8_t>(src[whole] & (0xFFu << (8 - (keep & 7))));
  if (v->byteCapacity > filled) memset(v->bytes + filled, 0, v->byteCapacity - filled);
  v->bitLength = static_cast<uint32_t>(keep);
  return v.release();
}

}  // namespace

// The same buffer SetBits leaves in a fresh node (the bits kept, zeros after
// them), written once instead of cleared and then copied into.
NasBinaryValue* NasBinaryValue::FromBits(const NasBinaryDesc* binaryType, const uint8_t* src,
                                         size_t srcBytes, int32_t n) {
  const uint32_t maxBits = binaryType != nullptr ? binaryType->maxBits : 0;
  int64_t keep = n < 0 ? 0 : n;
  if (keep > maxBits) keep = maxBits;
  if (src == nullptr) keep = 0;
  if (keep > int64_t{8} * static_cast<int64_t>(srcBytes)) keep = int64_t{8} * srcBytes;
  // Node and buffer in one piece of the open arena when it has the room, the
  // buffer cleared whole before the bits go in: nearly every buffer is a few
  // octets, and nearly every copy shorter still.
  const auto whole = static_cast<size_t>(keep / 8);
  const auto capacity = static_cast<uint32_t>((uint64_t{maxBits} + 7) / 8);
  constexpr size_t kNodeBytes = RoundToAlign(sizeof(NasBinaryValue));
  const size_t pieces = RoundToAlign(capacity);
  void* room = ArenaTryAllocate(kNodeBytes + pieces);
  if (room == nullptr) return FromBitsSlow(binaryType, src, keep);
  uint8_t* buffer = nullptr;
  if (capacity != 0) {
    buffer = static_cast<uint8_t*>(room) + kNodeBytes;
    if (pieces <= kInlineClear)
      ClearPieces(buffer, pieces);
    else
      memset(buffer + whole, 0, capacity - whole);
  }
  auto* v = ::new (room) NasBinaryValue(binaryType, buffer, capacity);
  if (whole <= 16)
    CopyShort(buffer, src, whole);
  else
    memcpy(buffer, src, whole);
  if ((keep & 7) != 0)
    buffer[whole] = static_cast<uint8_t>(src[whole] & (0xFFu << (8 - (keep & 7))));
  v->bitLength = static_cast<uint32_t>(keep);
  return v;
}

uint32_t NasBinaryValue::SetBits(const uint8_t* src, size_t srcBytes, int32_t n) {
  if (bytes == nullptr && byteCapacity == 0) Allocate();
  int64_t keep = n < 0 ? 0 : n;
  uint32_t maxBits = type != nullptr ? type->maxBits : 0;
  if (keep > maxBits) keep = maxBits;
  if (src == nullptr) keep = 0;
  if (keep > int64_t{8} * static_cast<int64_t>(srcBytes)) keep = int64_t{8} * srcBytes;
  int32_t bits = static_cast<int32_t>(keep);
  if (bits > 0) CopyBits(BitSink(bytes, byteCapacity), 0, BitSource::FromBits(src, bits), 0, bits);
  bitLength = static_cast<uint32_t>(bits);
  return bitLength;
}

NasValue* NasBinaryValue::Clone() const {
  auto v = std::make_unique<NasBinaryValue>(type);
  v->SetBits(bytes, byteCapacity, static_cast<int32_t>(bitLength));
  v->location = location;
  return v.release();
}

void NasBinaryValue::Print(std::ostream& os, int) const {
  PrintLocation(os);
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t n = ByteLength();
  if (n > byteCapacity) n = byteCapacity;
  for (uint32_t i = 0; i < n; ++i) {
    if (i != 0) os << ' ';
    os << kHex[bytes[i] >> 4] << kHex[bytes[i] & 15];
  }
}

// --- structs ------------------------------------------------------------------

NasStructValue::NasStructValue(const NasStructDesc* structType) : type(structType) {
  uint32_t n = MemberCount();
  slots = NewSlots(n);
  for (uint32_t i = 0; i < n; ++i) {
    const NasMemberDesc* m = type->MemberAt(i);
    if (m != nullptr && !m->optional && m->Type() != nullptr) {
      try {
        slots[i] = m->Type()->NewValue();
      } catch (...) {
        for (uint32_t k = 0; k < i; ++k) delete slots[k];
        ArenaFree(slots, SlotBytes(n));
        throw;
      }
    }
  }
}

NasStructValue::~NasStructValue() {
  if (slots != nullptr) {
    for (uint32_t i = 0, n = MemberCount(); i < n; ++i) delete slots[i];
  }
  ArenaFree(slots, SlotBytes(MemberCount()));
}

void NasStructValue::SetMemberSlow(uint32_t index, NasValue* value) {
  uint32_t n = MemberCount();
  if (index >= n) {
    delete value;
    return;
  }
  if (slots == nullptr) slots = NewSlots(n);
  if (slots[index] != value) delete slots[index];
  slots[index] = value;
}

namespace {

[[gnu::noinline]] NasStructValue* NewStructValueSlow(const NasStructDesc* type, size_t slotBytes) {
  constexpr size_t kNodeBytes = RoundToAlign(sizeof(NasStructValue));
  if (void* room = ArenaTryAllocate(kNodeBytes + slotBytes)) {
    auto** slots = reinterpret_cast<NasValue**>(static_cast<std::byte*>(room) + kNodeBytes);
    memset(slots, 0, slotBytes);
    return ::new (room) NasStructValue(type, slots, NasStructValue::WithSlots{});
  }
  return new NasStructValue(type, NasStructValue::NoDefaults{});
}

}  // namespace

NasStructValue* NewStructValueOf(const NasStructDesc* type) {
  // Node and slots in one piece of the open arena when it has the room: the
  // converters make one of these for every struct of every message. The
  // slots take whole 16-octet pieces, cleared with plain stores.
  constexpr size_t kNodeBytes = RoundToAlign(sizeof(NasStructValue));
  const uint32_t n = type != nullptr ? type->MemberCount() : 0;
  const size_t slotBytes = RoundToAlign(size_t{n == 0 ? 1u : n} * sizeof(NasValue*));
  if (slotBytes > kInlineClear) return NewStructValueSlow(type, slotBytes);
  void* room = ArenaTryAllocate(kNodeBytes + slotBytes);
  if (room == nullptr) return NewStructValueSlow(type, slotBytes);
  auto** slots = reinterpret_cast<NasValue**>(static_cast<std::byte*>(room) + kNodeBytes);
  ClearPieces(slots, slotBytes);
  return ::new (room) NasStructValue(type, slots, NasStructValue::WithSlots{});
}

void PutMember(NasStructValue* v, uint32_t index, NasValue* value) {
  v->SetMember(index, value);
}

namespace {

// The general way of the setters below: any slot, any arena state.
template <typename Node, typename Desc>
[[gnu::noinline]] void SetLeafMemberSlow(NasStructValue* v, uint32_t index, int32_t value,
                                         LocationWord location) {
  auto* n = new Node(static_cast<const Desc*>(v->type->MemberAt(index)->Type()), value);
  n->location = location;
  v->SetMember(index, n);
}

}  // namespace

namespace {

// Takes the open arena's room for a node of N octets (whole pieces) into
// *room, as ArenaTryAllocate would, less the tests a size of 0 and an empty
// block need there; false (nothing taken) without a scope or the room. The
// setters below run for nearly every field.
template <size_t N>
[[gnu::always_inline]] inline bool TakeNodeRoom(std::byte** room) {
  static_assert(N != 0 && N % arena_detail::kAlign == 0);
#if defined(__SANITIZE_ADDRESS__)
  *room = static_cast<std::byte*>(ArenaTryAllocate(N));
  return *room != nullptr;
#else
  arena_detail::Cursor& c = arena_detail::t_cursor;
  std::byte* const p = c.next;
  if (c.depth <= 0 || static_cast<size_t>(c.end - p) < N) return false;
  c.next = p + N;
  *room = p;
  return true;
#endif
}

// These run for nearly every field of every message: an empty slot, as a
// converter that sets each member once finds it, and an open arena with the
// room at hand take the node in place; anything else goes the general way.
template <typename Node, typename Desc>
[[gnu::always_inline]] inline void SetLeafMember(NasStructValue* v, uint32_t index, int32_t value,
                                                 LocationWord location) {
  NasValue** const slots = v->slots;
  const NasStructDesc* const type = v->type;
  if (slots == nullptr || index >= type->members.count || slots[index] != nullptr)
    return SetLeafMemberSlow<Node, Desc>(v, index, value, location);
  std::byte* room;
  if (!TakeNodeRoom<RoundToAlign(sizeof(Node))>(&room))
    return SetLeafMemberSlow<Node, Desc>(v, index, value, location);
  auto* n = ::new (room) Node(static_cast<const Desc*>(type->members.items[index]->Type()), value);
  n->location = location;
  slots[index] = n;
}

}  // namespace

void SetIntMember(NasStructValue* v, uint32_t index, int32_t value, LocationWord location) {
  SetLeafMember<NasIntValue, NasIntDesc>(v, index, value, location);
}

void SetEnumMember(NasStructValue* v, uint32_t index, int32_t value, LocationWord location) {
  SetLeafMember<NasEnumValue, NasEnumDesc>(v, index, value, location);
}

void SetBitsMember(NasStructValue* v, uint32_t index, const uint8_t* src, size_t srcBytes,
                   int32_t bits, LocationWord location) {
  NasBinaryValue* n = NasBinaryValue::FromBits(
      static_cast<const NasBinaryDesc*>(v->type->MemberAt(index)->Type()), src, srcBytes, bits);
  n->location = location;
  v->SetMember(index, n);
}

NasValue* NasStructValue::Clone() const {
  // Start from the type's own defaults, then put a copy of every slot in.
  auto v = std::make_unique<NasStructValue>(type);
  v->location = location;
  for (uint32_t i = 0, n = MemberCount(); i < n; ++i) {
    const NasValue* m = Member(i);
    v->SetMember(i, m != nullptr ? m->Clone() : nullptr);
  }
  return v.release();
}

void NasStructValue::Print(std::ostream& os, int indent) const {
  PrintLocation(os);
  os << "{" << std::endl;
  for (uint32_t i = 0, n = MemberCount(); i < n; ++i) {
    PrintIndent(os, indent + 1);
    const NasMemberDesc* m = type->MemberAt(i);
    os << (m != nullptr ? m->Name() : "") << ": ";
    const NasValue* v = Member(i);
    if (v != nullptr) {
      v->Print(os, indent + 1);
      os << std::endl;
    } else {
      os << "MISSING" << std::endl;
    }
  }
  PrintIndent(os, indent);
  os << "}" << std::endl;
}

// --- unions -------------------------------------------------------------------

NasUnionValue::NasUnionValue(const NasUnionDesc* unionType) : type(unionType) {
  const NasMemberDesc* first = type != nullptr ? type->MemberAt(0) : nullptr;
  if (first != nullptr) chosen = first->type.NewValue();
}

void NasUnionValue::SetChoice(uint32_t index, NasValue* value) {
  if (chosen != value) delete chosen;
  chosen = value;
  chosenIndex = index;
}

NasValue* NasUnionValue::Clone() const {
  auto v = std::make_unique<NasUnionValue>(type);
  v->location = location;
  v->SetChoice(chosenIndex, chosen != nullptr ? chosen->Clone() : nullptr);
  return v.release();
}

void NasUnionValue::Print(std::ostream& os, int indent) const {
  PrintLocation(os);
  const NasMemberDesc* m = ChosenMember();
  if (chosen == nullptr) {
    os << "NOT SET";
    return;
  }
  os << (m != nullptr ? m->Name() : "") << ": ";
  chosen->Print(os, indent + 1);
}

// --- arrays -------------------------------------------------------------------

NasArrayValue::NasArrayValue(const NasArrayDesc* arrayType) : type(arrayType) {
  if (type == nullptr || !type->fixed) return;
  try {
    for (uint32_t i = 0; i < type->maxCount; ++i) {
      std::unique_ptr<NasValue> e(type->element.NewValue());
      if (e == nullptr) break;
      elements.Push(e.get());
      e.release();
    }
  } catch (...) {
    elements.DeleteAll();
    throw;
  }
}

NasValue* NasArrayValue::Clone() const {
  auto v = std::make_unique<NasArrayValue>(nullptr);
  v->type = type;
  v->location = location;
  for (uint32_t i = 0; i < elements.count; ++i) {
    std::unique_ptr<NasValue> e(elements.items[i] != nullptr ? elements.items[i]->Clone()
                                                             : nullptr);
    v->elements.Push(e.get());
    e.release();
  }
  return v.release();
}

void NasArrayValue::Print(std::ostream& os, int indent) const {
  PrintLocation(os);
  os << "[" << std::endl;
  for (uint32_t i = 0; i < elements.count; ++i) {
    PrintIndent(os, indent + 1);
    if (elements.items[i] != nullptr) elements.items[i]->Print(os, indent + 2);
    if (i + 1 < elements.count) os << ",";
    os << std::endl;
  }
  PrintIndent(os, indent);
  os << "]";
}

// --- trees --------------------------------------------------------------------

void DropValueTree(NasValue* root) {
  if (root != nullptr && InValueArena(root)) return;
  delete root;
}

}  // namespace nas
