#pragma once

// Value trees of decoded messages. Every node knows its type (borrowed) and
// the location word of the field it came from; a node owns its children and
// its byte buffer, so destroying the root destroys the tree.

#include <stddef.h>
#include <stdint.h>

#include <cstddef>
#include <iosfwd>
#include <memory>

#include "nas/bits.h"
#include "nas/types.h"
#include "nas/value_arena.h"

namespace nas {

class NasValue {
 public:
  LocationWord location = 0;

  NasValue() = default;
  NasValue(const NasValue&) = delete;
  NasValue& operator=(const NasValue&) = delete;
  virtual ~NasValue() = default;

  // Nodes come from the value arena while a scope is open (value_arena.h).
  static void* operator new(size_t bytes) { return ArenaAllocate(bytes); }
  static void operator delete(void* p, size_t bytes) noexcept { ArenaFree(p, bytes); }

  virtual NasValue* Clone() const = 0;
  virtual const NasTypeDesc* Type() const = 0;
  // Debug dump: location prefix, then the value.
  virtual void Print(std::ostream& os, int indent) const = 0;

 protected:
  void PrintLocation(std::ostream& os) const;
};

class NasIntValue : public NasValue {
 public:
  int32_t value = 0;
  const NasIntDesc* type = nullptr;

  NasIntValue(const NasIntDesc* intType, int32_t v) : value(v), type(intType) {}
  NasValue* Clone() const override;
  const NasIntDesc* Type() const override { return type; }
  void Print(std::ostream& os, int indent) const override;
};

class NasEnumValue : public NasIntValue {
 public:
  NasEnumValue(const NasEnumDesc* enumType, int32_t v) : NasIntValue(enumType, v) {}
  NasValue* Clone() const override;
  const NasEnumDesc* Type() const override { return static_cast<const NasEnumDesc*>(type); }
  void Print(std::ostream& os, int indent) const override;
};

class NasBinaryValue : public NasValue {
 public:
  uint8_t* bytes = nullptr;
  uint32_t bitLength = 0;  // counted from the most significant bit of bytes[0]
  uint32_t byteCapacity = 0;
  const NasBinaryDesc* type = nullptr;

  // Zeroed buffer of (maxBits + 7) / 8 octets; a fixed type holds maxBits
  // bits, a dynamic one none.
  explicit NasBinaryValue(const NasBinaryDesc* binaryType);
  // Takes buffer (capacity octets, arena memory or nullptr) as it is and
  // holds no bits yet.
  NasBinaryValue(const NasBinaryDesc* binaryType, uint8_t* buffer, uint32_t capacity)
      : bytes(buffer), byteCapacity(capacity), type(binaryType) {}
  ~NasBinaryValue() override { ArenaFree(bytes, byteCapacity); }

  // A node of the type holding the first n bits of src (srcBytes octets).
  static NasBinaryValue* FromBits(const NasBinaryDesc* binaryType, const uint8_t* src,
                                  size_t srcBytes, int32_t n);
  // Copies bits 0 .. n - 1 of src into the buffer, most significant first;
  // later bits keep what they held. n is held to the type's maxBits and to
  // the source's size (negative counts as 0); returns the bit length kept.
  uint32_t SetBits(const uint8_t* src, size_t srcBytes, int32_t n);
  uint32_t ByteLength() const { return (bitLength + 7) / 8; }

  NasValue* Clone() const override;
  const NasBinaryDesc* Type() const override { return type; }
  void Print(std::ostream& os, int indent) const override;

 private:
  void Allocate();
};

class NasStructValue : public NasValue {
 public:
  const NasStructDesc* type = nullptr;
  NasValue** slots = nullptr;  // one per member of the type; nullptr = absent

  // Mandatory members get their type's default value, optional ones start
  // absent.
  explicit NasStructValue(const NasStructDesc* structType);
  // Every slot absent: for converters that set each mandatory member
  // themselves, so no default tree is built only to be replaced.
  struct NoDefaults {};
  NasStructValue(const NasStructDesc* structType, NoDefaults)
      : type(structType), slots(NewSlots(MemberCount())) {}
  // Every slot absent, in emptySlots: MemberCount() of them (at least one),
  // all nullptr, from the value arena, as NewStructValueOf sets them up.
  struct WithSlots {};
  NasStructValue(const NasStructDesc* structType, NasValue** emptySlots, WithSlots)
      : type(structType), slots(emptySlots) {}
  ~NasStructValue() override;

  // Stores value in slot index (owned from now on), deleting what was there.
  // An index outside the type's members deletes value and changes nothing.
  void SetMember(uint32_t index, NasValue* value) {
    if (slots != nullptr && index < MemberCount()) {
      NasValue* old = slots[index];
      slots[index] = value;
      if (old != value) delete old;
      return;
    }
    SetMemberSlow(index, value);
  }
  const NasValue* Member(uint32_t index) const {
    return slots != nullptr && index < MemberCount() ? slots[index] : nullptr;
  }
  uint32_t MemberCount() const { return type != nullptr ? type->MemberCount() : 0; }

  // Copies the member values too.
  NasValue* Clone() const override;
  const NasStructDesc* Type() const override { return type; }
  void Print(std::ostream& os, int indent) const override;

 private:
  static size_t SlotBytes(uint32_t n) { return size_t{n == 0 ? 1u : n} * sizeof(NasValue*); }
  // n absent slots (at least one), from the arena while a scope is open.
  static NasValue** NewSlots(uint32_t n) {
    auto** s = static_cast<NasValue**>(ArenaAllocate(SlotBytes(n)));
    for (uint32_t i = 0; i < (n == 0 ? 1u : n); ++i) s[i] = nullptr;
    return s;
  }
  void SetMemberSlow(uint32_t index, NasValue* value);
};

class NasUnionValue : public NasValue {
 public:
  const NasUnionDesc* type = nullptr;
  NasValue* chosen = nullptr;
  uint32_t chosenIndex = 0;

  // Holds a default value of alternative 0 (none without alternatives).
  explicit NasUnionValue(const NasUnionDesc* unionType);
  // Holds nothing: for converters that choose an alternative themselves, so
  // no default tree is built only to be replaced.
  struct NoDefaults {};
  NasUnionValue(const NasUnionDesc* unionType, NoDefaults) : type(unionType) {}
  ~NasUnionValue() override { delete chosen; }

  // Deletes the chosen value and takes value (owned) as alternative index.
  void SetChoice(uint32_t index, NasValue* value);
  // The chosen alternative's member, or nullptr.
  const NasMemberDesc* ChosenMember() const {
    return type != nullptr ? type->MemberAt(chosenIndex) : nullptr;
  }

  NasValue* Clone() const override;
  const NasUnionDesc* Type() const override { return type; }
  void Print(std::ostream& os, int indent) const override;
};

class NasArrayValue : public NasValue {
 public:
  const NasArrayDesc* type = nullptr;
  NasPtrArray<NasValue, true> elements;

  // Empty; a fixed type gets maxCount default elements.
  explicit NasArrayValue(const NasArrayDesc* arrayType);
  ~NasArrayValue() override { elements.DeleteAll(); }

  void Append(NasValue* value) { elements.Push(value); }
  // Room for n more elements, so that appending them moves no slots.
  void Reserve(uint32_t n) { elements.Reserve(n); }
  // Inserts at index, moving later elements up; an index at or past the end
  // appends.
  void InsertAt(NasValue* value, uint32_t index) { elements.InsertAt(value, index); }
  uint32_t Count() const { return elements.count; }
  const NasValue* At(uint32_t i) const { return elements.At(i); }

  NasValue* Clone() const override;
  const NasArrayDesc* Type() const override { return type; }
  void Print(std::ostream& os, int indent) const override;
};

// Member setters for the generated converters, one call per member. A
// converter runs once per message over thousands of message and element
// types, so in a mixed log its code, not its work, is what costs: each
// member takes a call here instead of an allocation and a store inlined.
// The member's type is the struct's own (index must name a member).

// A struct value of type with every slot absent.
NasStructValue* NewStructValueOf(const NasStructDesc* type);
// SetMember, out of line.
void PutMember(NasStructValue* v, uint32_t index, NasValue* value);
void SetIntMember(NasStructValue* v, uint32_t index, int32_t value, LocationWord location);
void SetEnumMember(NasStructValue* v, uint32_t index, int32_t value, LocationWord location);
// The first bits bits of src (srcBytes octets), as FromBits keeps them.
void SetBitsMember(NasStructValue* v, uint32_t index, const uint8_t* src, size_t srcBytes,
                   int32_t bits, LocationWord location);

// Appends n integer elements (V NasIntValue with D NasIntDesc, or
// NasEnumValue with NasEnumDesc) of elementType to a, element i holding
// values[i] and no location. Frequency lists and digit strings hold dozens
// to a hundred such elements: inside an open scope with the room at hand
// they are placed side by side in one piece of the arena, each still given
// back on its own like any node.
template <class V, class D, class S>
void AppendIntElements(NasArrayValue* a, const D* elementType, const S* values, int32_t n) {
  if (n <= 0) return;
  const auto count = static_cast<uint32_t>(n);
  a->Reserve(count);
  NasPtrArray<NasValue, true>& e = a->elements;
  if (auto* room = static_cast<std::byte*>(ArenaTryAllocate(size_t{count} * sizeof(V)))) {
    for (uint32_t i = 0; i < count; ++i)
      e.items[e.count + i] =
          ::new (room + size_t{i} * sizeof(V)) V(elementType, static_cast<int32_t>(values[i]));
    e.count += count;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto v = std::make_unique<V>(elementType, static_cast<int32_t>(values[i]));
    a->Append(v.get());
    v.release();
  }
}

// Ends the life of a value tree. A tree whose root came from the value arena
// was built inside the open scope, and everything it holds (nodes, member
// slots, element slots, bit buffers) is arena memory that the scope takes
// back when it closes; the walk that would destroy it node by node is
// skipped. Any other tree is deleted.
void DropValueTree(NasValue* root);

struct ValueTreeDropper {
  void operator()(NasValue* root) const { DropValueTree(root); }
};
// An owner of a tree that ends it with DropValueTree.
using ScopedValueTree = std::unique_ptr<NasValue, ValueTreeDropper>;

}  // namespace nas
