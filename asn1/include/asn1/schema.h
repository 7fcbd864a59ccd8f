#pragma once
// The compiled form of one ASN.1 module set: constant tables that the PER
// decoder and the printers interpret. The tables are generated at build time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace asn1 {

enum class Kind : uint8_t {
  Null,
  Boolean,
  Integer,
  Enumerated,
  BitString,
  OctetString,
  String,
  Sequence,
  SequenceOf,
  Choice,
  Open,
  ObjectId,
};

inline constexpr uint32_t kNoType = 0xFFFFFFFFu;

// Type flags.
inline constexpr uint8_t kExtensible = 1;  // "..." in the type or in its constraint
inline constexpr uint8_t kHasLower = 2;
inline constexpr uint8_t kHasUpper = 4;
inline constexpr uint8_t kAssigned = 8;  // the type of a type assignment (findable by name)
// INTEGER with a range past INT64_MAX (lb >= 0): lb, ub and its values are
// unsigned 64-bit numbers held in the int64 fields' bits.
inline constexpr uint8_t kUnsigned = 16;
// SEQUENCE with a DEFAULT member (in the root or an extension addition).
inline constexpr uint8_t kHasDefaults = 32;

// String kinds.
inline constexpr uint8_t kIA5 = 1, kPrintable = 2, kVisible = 3, kNumeric = 4, kUTF8 = 5, kBMP = 6;

struct TypeInfo {
  int64_t lb;  // value range (INTEGER) or size range (strings, lists)
  int64_t ub;
  uint32_t name;   // offset into the name pool; 0 = anonymous
  uint32_t first;  // first member (SEQUENCE, CHOICE), first item (ENUMERATED), alphabet (strings)
  uint32_t sub;    // element type (SEQUENCE OF), contained type (OCTET/BIT STRING),
                   // key member name (open type with a table constraint),
                   // presence bits of the root (SEQUENCE: OPTIONAL and DEFAULT members)
  uint32_t proto;  // the type whose members this one shares (itself unless a copy)
  uint16_t count;  // members, items or alphabet length
  uint16_t root;   // members or items of the extension root
  Kind kind;
  uint8_t flags;
  uint8_t strKind;
  uint8_t module;
};

// Member flags.
inline constexpr uint8_t kOptional = 1;
inline constexpr uint8_t kHasDefault = 2;
inline constexpr uint8_t kExtensionAddition = 4;
inline constexpr uint8_t kInGroup = 8;  // inside a [[ ]] group (encoded as one SEQUENCE)

struct MemberInfo {
  uint32_t name;
  uint32_t type;   // kNoType for enumeration items
  uint32_t dflt;   // index into the defaults when kHasDefault
  uint16_t group;  // 0 in the root; else the extension addition it belongs to (1-based)
  uint8_t flags;
  // The name's length, kept for the printers, which write a name for every
  // member and item; 0 when not kept (255 and longer, or a table made by
  // hand), and then measured.
  uint8_t nameLength;
};

struct DefaultInfo {
  int64_t value;   // INTEGER, ENUMERATED index, BOOLEAN; bit count for BIT/OCTET STRING
  uint32_t bytes;  // offset into the default bytes for BIT/OCTET STRING, else kNoType
};

// One object of an object set that constrains an open type: the value of the
// class's UNIQUE field and the type the open type then holds.
struct ObjectInfo {
  int64_t key;
  uint32_t type;
};

// How the decoder reads a value of a type, worked out from the type's entry
// ahead of time: the kinds that most values have, each with what reading it
// takes, so that a value costs one look-up and no choice among the type's
// flags. Generated with the tables; the decoder works out its own for a
// table made by hand.
enum class Step : uint8_t {
  // The two leaves read alike first, so that one comparison finds them.
  Range,     // INTEGER of a fixed range: width bits, an offset from lb below limit
  Enum,      // ENUMERATED without "...": width bits, an index below limit (lb 0)
  Sequence,  // SEQUENCE; of the root alone, without "...", and with up to
             // kPlainOptionals OPTIONAL or DEFAULT members and fewer than
             // 65535 members (plain): width presence bits, members from
             // limit, lb of them; else width kNotPlain
  Choice,    // CHOICE without "...": a root index of width bits below limit, the
             // alternatives' members from lb. Another CHOICE is Other, its
             // root index read the same way when limit is not 0.
  Boolean,   // BOOLEAN
  Fixed,     // INTEGER of one value (lb) or ENUMERATED without "..." of one item (lb 0)
  Other,     // any type not above
};
// A step's code takes 1 to 32 bits, so that the reader's width needs no
// test: a range or root of one value, which takes none, is a Fixed step or,
// for a CHOICE, worked out.

inline constexpr uint8_t kPlainOptionals = 57;
inline constexpr uint8_t kNotPlain = 255;

struct DecodeStep {
  uint32_t type;   // the type itself and
  uint32_t proto;  // its proto: a value's first two fields as they lie
  uint32_t limit;
  int32_t lb;
  Step op;
  uint8_t width;
  Kind kind;           // with the next, as a value holds them
  uint8_t valueFlags;  // the flags a value of the type starts with
  uint8_t shift;       // 64 - width: the shift that leaves a code of width bits
  uint16_t slots;      // plain SEQUENCE: its node's member slots (lb, at least 1, made even)
};

// The step of type number `type`, entry t of a table, in the given PER variant.
DecodeStep decodeStepOf(uint32_t type, const TypeInfo& t, bool aligned);

struct Schema {
  const TypeInfo* types;
  size_t typeCount;
  const MemberInfo* members;
  const DefaultInfo* defaults;
  const ObjectInfo* objects;  // open types: [first, first+count); sub = name of the key member
  const unsigned char* defaultBytes;
  const char* names;
  size_t namesSize;
  const char* const* modules;
  size_t moduleCount;
  bool aligned;                       // aligned PER (S1AP) or unaligned (RRC)
  const char* id;                     // "rrc", "lte-rrc", "nr-rrc", "s1ap"
  const DecodeStep* steps = nullptr;  // per type, as decodeStepOf; nullptr: worked out per Tree

  const TypeInfo& type(uint32_t t) const { return types[t]; }
  const char* name(uint32_t off) const { return names + off; }
  const char* typeName(uint32_t t) const { return names + types[t].name; }
  const MemberInfo& member(uint32_t t, uint32_t i) const { return members[types[t].first + i]; }

  // A type assignment by name ("Type" or "Module.Type"); kNoType when none.
  uint32_t findType(std::string_view name) const;
  // The index of a member (SEQUENCE, CHOICE) or item (ENUMERATED) by name; -1 when none.
  int findMember(uint32_t t, std::string_view name) const;
};

// Typed handles emitted per type by the generator, so that code names types
// and members through constants that stop compiling when the module changes.
struct TypeId {
  uint32_t id;
};
struct Field {
  uint32_t type;   // the (prototype) type the member belongs to
  uint32_t index;  // member index in that type
};

const Schema& schema_umts();
const Schema& schema_lte();
const Schema& schema_nr();
const Schema& schema_s1ap();

// "rrc"/"umts"/"wcdma", "lte-rrc"/"lte", "nr-rrc"/"nr", "s1ap"; nullptr when unknown.
const Schema* schemaByName(std::string_view set);

}  // namespace asn1
