#pragma once
// Decoded values: a tree of Value nodes in an arena that is freed in one step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asn1/schema.h"

namespace asn1 {

enum class Status : uint8_t {
  Ok,
  Truncated,  // a read would pass the end of the input
  Invalid,    // a value outside what the type allows
  TooDeep,    // nesting beyond the bound
  TooLarge,   // the decoded tree would pass the memory bound
  BadType,    // no such type in the schema
};
const char* statusText(Status s);

// Value flags.
inline constexpr uint8_t kDefaulted = 1;   // filled in from the member's DEFAULT
inline constexpr uint8_t kUnknownAlt = 2;  // CHOICE: an extension alternative this schema lacks
// Decoding stopped inside this value (a SEQUENCE, SEQUENCE OF or CHOICE of a
// partial tree: it holds what was read of it, no value that was not).
inline constexpr uint8_t kIncomplete = 4;
inline constexpr uint8_t kUnsignedInt = 8;  // INTEGER of a kUnsigned type: i holds a uint64's bits

struct Value {
  uint32_t type;   // index into the schema's types
  uint32_t proto;  // the type whose member constants apply
  uint32_t count;  // SEQUENCE: members; SEQUENCE OF: items; CHOICE: chosen index
                   // (below 2^31 - 1, also past the extension root);
                   // BIT STRING: bits; OCTET STRING, strings, open types: octets
  Kind kind;
  uint8_t flags;
  union {
    int64_t i;             // INTEGER, ENUMERATED (item index, below 2^31 - 1), BOOLEAN
    const uint8_t* bytes;  // BIT STRING (first bit = MSB of byte 0), OCTET STRING, strings, open
    Value** items;         // SEQUENCE (nullptr = absent), SEQUENCE OF
    Value* chosen;         // CHOICE (an Open value for an unknown alternative)
  };

  // Schema-checked access through generated constants; nullptr when the
  // member is absent, not chosen, or the constant belongs to another type.
  const Value* get(Field f) const {
    if (proto != f.type) return nullptr;
    if (kind == Kind::Sequence) return f.index < count ? items[f.index] : nullptr;
    if (kind == Kind::Choice) return count == f.index && !(flags & kUnknownAlt) ? chosen : nullptr;
    return nullptr;
  }
  bool has(Field f) const { return get(f) != nullptr; }
  bool isType(TypeId t) const { return proto == t.id; }
  // SEQUENCE OF
  size_t size() const { return kind == Kind::SequenceOf ? count : 0; }
  const Value* at(size_t n) const {
    return kind == Kind::SequenceOf && n < count ? items[n] : nullptr;
  }
  // BIT STRING: the first min(bits, 64) bits, most significant first.
  uint64_t bitsValue() const;
};

// Memory for one decode (and the containers decoded from it on demand).
class Arena {
 public:
  explicit Arena(size_t limit = size_t(256) << 20) : limit_(limit) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // nullptr past the limit. The common case, room in the current block, is
  // inline: it runs for every decoded node, so it keeps no more than the
  // block's free span (the bytes used are worked out when asked for).
  void* alloc(size_t n) {
    n = (n + 7) & ~size_t(7);
    if (n > size_t(end_ - cur_)) return allocBlock(n);
    void* p = cur_;
    // Room for n > 0 bytes is room in a block: said, so that callers'
    // tests for nullptr drop out of this path.
    if (n != 0 && p == nullptr) __builtin_unreachable();
    cur_ += n;
    return p;
  }
  // As alloc, for a node: n rounded already and far below the address
  // space's size, so that the room is one comparison with the block's end.
  void* allocNode(size_t n) {
    unsigned char* p = cur_;
    if (reinterpret_cast<uintptr_t>(p) + n > reinterpret_cast<uintptr_t>(end_))
      return allocBlock(n);
    if (p == nullptr) __builtin_unreachable();
    cur_ = p + n;
    return p;
  }
  // As alloc, for n rounded already, when the current block holds it;
  // else nullptr and nothing taken.
  void* allocInBlock(size_t n) {
    if (n > size_t(end_ - cur_)) return nullptr;
    void* p = cur_;
    cur_ += n;
    return p;
  }
  // Gives back the last n bytes of the last allocInBlock.
  void giveBack(size_t n) { cur_ -= n; }
  void reset();
  size_t used() const { return usedBefore_ + size_t(cur_ - start_); }

 private:
  void* allocBlock(size_t n);  // n rounded; a new block, then as alloc
  // Frees a block unless it came from the program's startup pool.
  struct FreeBlock {
    void operator()(unsigned char* p) const noexcept;
  };
  struct Block {
    std::unique_ptr<unsigned char[], FreeBlock> mem;
    size_t size;
  };
  std::vector<Block> blocks_;
  unsigned char* start_ = nullptr;  // the current block
  unsigned char* cur_ = nullptr;
  unsigned char* end_ = nullptr;
  size_t usedBefore_ = 0;  // taken from the blocks before the current one
  size_t limit_;
};

struct DecodeResult {
  Status status = Status::BadType;
  // Also after a failure: what was read so far, nullptr when nothing was. A
  // value whose reading failed is left out (a member as absent, an item past
  // the list's count), never kept at a value it was not read as.
  const Value* value = nullptr;
  size_t bits = 0;  // bits consumed (on success)
  explicit operator bool() const { return status == Status::Ok; }
};

// One decoded message and everything decoded from it; freed together.
class Tree {
 public:
  explicit Tree(const Schema& schema) : schema_(&schema) {}
  const Schema& schema() const { return *schema_; }

  // Decodes the octets as the given type (PER variant of the schema). The
  // result's value stays valid until reset() or the Tree's end.
  DecodeResult decode(uint32_t type, const uint8_t* data, size_t len);
  DecodeResult decode(TypeId type, const uint8_t* data, size_t len) {
    return decode(type.id, data, len);
  }
  DecodeResult decode(std::string_view typeName, const uint8_t* data, size_t len);
  // Decodes an OCTET/BIT STRING with a CONTAINING constraint as its contained type.
  DecodeResult decodeContained(const Value* v);
  // Decodes the octets of an open type or an OCTET STRING as a named type.
  DecodeResult decodeAs(uint32_t type, const Value* v);

  // Decodes the open type at member `index` of a SEQUENCE value as the type
  // that its table constraint assigns to the value of the key member
  // (for example a ProtocolIE-Field value by its id). BadType when the key
  // names no object of the set.
  DecodeResult decodeOpen(const Value* seq, uint32_t index);
  DecodeResult decodeOpen(const Value* seq, Field f) {
    return seq && seq->proto == f.type ? decodeOpen(seq, f.index) : DecodeResult{};
  }
  // The type an open type member would be decoded as; kNoType when unknown.
  uint32_t openType(const Value* seq, uint32_t index) const;

  // The same decodes, done once per tree: a later call for the same value
  // returns the first result (printers and readers share it).
  DecodeResult contained(const Value* v);
  DecodeResult open(const Value* seq, uint32_t index);

  void reset() {
    inner_.clear();
    arena_.reset();
  }
  Arena& arena() { return arena_; }

 private:
  // The inner decodes done, by the value decoded: open addressing over a
  // table that is kept from one message to the next, so that a message's
  // few entries cost no allocation.
  class InnerResults {
   public:
    const DecodeResult* find(const Value* key) const;
    void put(const Value* key, const DecodeResult& r);
    void clear();

   private:
    struct Slot {
      const Value* key = nullptr;
      DecodeResult result;
    };
    size_t home(const Value* key) const;
    std::vector<Slot> slots_;  // empty, or a power of two
    size_t used_ = 0;
  };

  const Schema* schema_;
  Arena arena_;
  InnerResults inner_;
  std::vector<DecodeStep> steps_;  // a table made by hand has none of its own
};

// Access by name, checked against the schema (for tools). *known is false
// when the name is not a member of the value's type.
const Value* member(const Schema& s, const Value* v, std::string_view name, bool* known = nullptr);
// A path of member names separated by '/', e.g. "message/c1/rrcConnectionSetup".
const Value* path(const Schema& s, const Value* v, std::string_view names, bool* known = nullptr);
// The name of the chosen alternative, the enumerated item, or the member at index.
const char* chosenName(const Schema& s, const Value* v);
const char* enumName(const Schema& s, const Value* v);
const char* memberName(const Schema& s, const Value* v, uint32_t index);

}  // namespace asn1
