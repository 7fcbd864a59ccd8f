// PER decoding (X.691), unaligned and aligned, driven by the schema tables.
// Every read is checked against the end of the input; nesting is bounded.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "asn1/tree.h"
#include "per_rules.h"

namespace asn1 {
namespace {

constexpr int kMaxDepth = 160;
constexpr uint64_t k16K = 16384;

class Reader {
 public:
  Reader(const uint8_t* d, size_t bits) : d_(d), end_(bits), wordEnd_(bits > 56 ? bits - 56 : 0) {}
  size_t pos() const { return pos_; }
  size_t left() const { return end_ - pos_; }
  [[gnu::always_inline]] bool bits(unsigned n, uint64_t& out) {
    // 1 to 57 bits from one 8-octet load, when all eight octets are input:
    // below wordEnd_ the 57 bits from the position are input too, so the
    // usual read needs no other test.
    if (__builtin_expect(n - 1 < 57 && pos_ < wordEnd_, 1)) {
      out = (load64(d_ + (pos_ >> 3)) << (pos_ & 7)) >> (64 - n);
      pos_ += n;
      return true;
    }
    return slowBits(n, out);
  }
  // As bits, for a width the caller knows to be 1 to 57 (a step's code or
  // a short presence bitmap): the width is not tested again.
  [[gnu::always_inline]] bool fewBits(unsigned n, uint64_t& out) {
    if (__builtin_expect(pos_ < wordEnd_, 1)) {
      out = (load64(d_ + (pos_ >> 3)) << (pos_ & 7)) >> (64 - n);
      pos_ += n;
      return true;
    }
    return slowBits(n, out);
  }
  // As fewBits, with 64 - n worked out ahead.
  [[gnu::always_inline]] bool fewBits(unsigned n, unsigned shift, uint64_t& out) {
    if (__builtin_expect(pos_ < wordEnd_, 1)) {
      out = (load64(d_ + (pos_ >> 3)) << (pos_ & 7)) >> shift;
      pos_ += n;
      return true;
    }
    return slowBits(n, out);
  }
  // Near the end of the input, octet by octet.
  [[gnu::always_inline]] bool slowBits(unsigned n, uint64_t& out) {
    if (n > 64 || n > end_ - pos_) return false;
    uint64_t v = 0;
    size_t p = pos_;
    unsigned todo = n;
    while (todo > 0) {
      unsigned o = p & 7;
      unsigned take = 8 - o;
      if (take > todo) take = todo;
      uint8_t byte = d_[p >> 3];
      uint8_t part = uint8_t(byte << o) >> (8 - take);
      v = (take == 64 ? 0 : v << take) | part;
      p += take;
      todo -= take;
    }
    pos_ = p;
    out = v;
    return true;
  }
  bool bit(bool& b) {
    if (pos_ >= end_) return false;
    b = (d_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return true;
  }
  bool align() {
    size_t p = (pos_ + 7) & ~size_t(7);
    if (p > end_) return false;
    pos_ = p;
    return true;
  }
  // Copies n bits from the current position into dst (left-aligned).
  bool copyBits(uint8_t* dst, size_t n) {
    if (n > end_ - pos_) return false;
    const uint8_t* src = d_ + (pos_ >> 3);
    const unsigned off = pos_ & 7;
    const size_t full = n / 8;
    if (off == 0) {
      std::memcpy(dst, src, (n + 7) / 8);
      if (n & 7) dst[full] &= uint8_t(0xFF << (8 - (n & 7)));
      pos_ += n;
      return true;
    }
    // Each whole octet straddles two input octets; the second of the last
    // one holds the octet's final bit, so every read is inside the n bits.
    for (size_t i = 0; i < full; ++i) dst[i] = uint8_t((src[i] << off) | (src[i + 1] >> (8 - off)));
    pos_ += full * 8;
    if (n & 7) {
      uint64_t v = 0;
      bits(unsigned(n & 7), v);
      dst[full] = uint8_t(v << (8 - (n & 7)));
    }
    return true;
  }

 private:
  static uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
  }
  const uint8_t* d_;
  size_t end_;
  // Below this bit, the 57 bits from it and the 8 octets from its octet are
  // input: (end_ - 57) / 8 + 8 is the octet count rounded up.
  size_t wordEnd_;
  size_t pos_ = 0;
};

using per::BitsFor;

// What a value that decoding stopped in holds of what was read: the value,
// or nullptr when nothing of it was (a primitive value, a CHOICE without its
// alternative, a list without an item), so that no value that was never read
// stands in a partial tree at a zero value. A SEQUENCE stays: its members
// are those read, and it was begun. Applied where decoding stops, to the
// value it stopped in, after that value has done the same for its own.
Value* readPart(Value* v) {
  if (v == nullptr || !(v->flags & kIncomplete)) return v;
  switch (v->kind) {
    case Kind::Sequence:
      return v;
    case Kind::SequenceOf:
      return v->count != 0 ? v : nullptr;
    case Kind::Choice:
      return v->chosen != nullptr ? v : nullptr;
    default:
      return nullptr;
  }
}

// The count of a list whose item j is the one decoding stopped in: the items
// before it, and it when something of it was read.
uint32_t itemsRead(Value** items, uint64_t j) {
  items[j] = readPart(items[j]);
  return uint32_t(items[j] != nullptr ? j + 1 : j);
}

class Decoder {
 public:
  Decoder(const Schema& s, const DecodeStep* steps, Arena& a, const Reader& r)
      : r_(r),
        s_(s),
        a_(a),
        steps_(steps),
        types_(s.types),
        members_(s.members),
        typeCount_(s.typeCount),
        aligned_(s.aligned) {}
  Status status = Status::Ok;
  size_t pos() const { return r_.pos(); }

  Value* decodeTop(uint32_t type) {
    if (type >= typeCount_) {
      fail(Status::BadType);
      return nullptr;
    }
    return value(type, 0);
  }

 private:
  // The input, held here rather than passed along: every value reads it.
  Reader r_;
  const Schema& s_;
  Arena& a_;
  // The schema's tables, read for every value, kept at hand.
  const DecodeStep* steps_;
  const TypeInfo* types_;
  const MemberInfo* members_;
  size_t typeCount_;
  bool aligned_;

  // While it lives, the decoder reads an open field's octets; then it goes
  // back to the input past the field.
  class InField {
   public:
    InField(Decoder& d, const uint8_t* data, uint64_t len) : d_(d), outer_(d.r_) {
      d.r_ = Reader(data, len * 8);
    }
    ~InField() { d_.r_ = outer_; }
    InField(const InField&) = delete;
    InField& operator=(const InField&) = delete;

   private:
    Decoder& d_;
    const Reader outer_;
  };

  bool fail(Status st) {
    if (status == Status::Ok) status = st;
    return false;
  }
  bool need(bool ok) { return ok ? true : fail(Status::Truncated); }

  template <class T>
  T* alloc(size_t n = 1) {
    void* p = a_.alloc(sizeof(T) * n);
    if (!p) return nullptr;
    return static_cast<T*>(p);
  }

  [[gnu::always_inline]] Value* node(uint32_t type, const TypeInfo& t) {
    Value* v = static_cast<Value*>(a_.allocNode(sizeof(Value)));
    if (!v) {
      fail(Status::TooLarge);
      return nullptr;
    }
    return nodeAt(v, type, t);
  }

  // A node of a type read by its step.
  [[gnu::always_inline]] Value* node(uint32_t type, const DecodeStep& st) {
    Value* v = leafNode(type, st);
    if (v) v->i = 0;
    return v;
  }

  // As node, but for its value, which the caller writes: a store the
  // compiler cannot drop, the arena's bytes being open to every write.
  [[gnu::always_inline]] Value* leafNode(uint32_t type, const DecodeStep& st) {
    Value* v = static_cast<Value*>(a_.allocNode(sizeof(Value)));
    if (!v) {
      fail(Status::TooLarge);
      return nullptr;
    }
    // The step's type and proto lie as the node's: one copy.
    static_assert(offsetof(DecodeStep, type) == 0 && offsetof(DecodeStep, proto) == 4 &&
                  offsetof(Value, type) == 0 && offsetof(Value, proto) == 4);
    std::memcpy(v, &st, 8);
    (void)type;  // the step's own
    v->count = 0;
    v->kind = st.kind;
    v->flags = st.valueFlags;
    return v;
  }

  [[gnu::always_inline]] static Value* nodeAt(Value* v, uint32_t type, const TypeInfo& t) {
    v->type = type;
    v->proto = t.proto;
    v->count = 0;
    v->kind = t.kind;
    // Only INTEGER types are marked unsigned.
    v->flags = (t.flags & kUnsigned) ? kUnsignedInt : 0;
    v->i = 0;
    return v;
  }

  // A SEQUENCE value with its member slots in the same allocation, in
  // pairs: the nodes of one message outgrow the first level cache, and
  // spare slots were lines written for nothing. The root's slots are left
  // to the walk over the members, which writes every one of them, absent
  // members too (and clears those it does not reach when decoding stops);
  // only the extension additions' slots start out absent here.
  // kOne: a SEQUENCE of one root member and nothing else (singleMember),
  // whose slots need no work.
  template <bool kOne = false>
  Value* sequenceNode(uint32_t type, const TypeInfo& t) {
    const size_t slots = kOne ? 2 : (size_t(t.count ? t.count : 1) + 1) & ~size_t(1);
    Value* v = static_cast<Value*>(a_.allocNode(sizeof(Value) + sizeof(Value*) * slots));
    if (!v) {
      fail(Status::TooLarge);
      return nullptr;
    }
    return sequenceNodeAt<kOne>(v, type, t);
  }

  template <bool kOne>
  [[gnu::always_inline]] static Value* sequenceNodeAt(Value* v, uint32_t type, const TypeInfo& t) {
    v->type = type;
    v->proto = t.proto;
    v->count = kOne ? 1 : t.count;
    v->kind = Kind::Sequence;
    v->flags = 0;
    Value** items = reinterpret_cast<Value**>(v + 1);
    v->items = items;
    if (!kOne)
      for (uint32_t i = t.root; i < t.count; ++i) items[i] = nullptr;
    return v;
  }

  static void clearSlots(Value** items, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) items[i] = nullptr;
  }
  Value* node(uint32_t type) { return node(type, types_[type]); }

  // ---- primitive PER pieces
  [[gnu::always_inline]] bool constrainedWhole(uint64_t range, uint64_t& out) {
    // The unaligned variant's common case in place: the code in the fewest
    // bits that hold range-1.
    if (!aligned_ && range != 0) {
      out = 0;
      if (!need(r_.bits(BitsFor(range), out))) return false;
      if (out >= range) return fail(Status::Invalid);
      return true;
    }
    if (!constrainedBits(range, out)) return false;
    // Codes past the range are not valid encodings.
    if (range != 0 && out >= range) return fail(Status::Invalid);
    return true;
  }

  [[gnu::noinline]] bool constrainedBits(uint64_t range, uint64_t& out) {
    out = 0;
    if (range == 1) return true;
    // range 0 stands for 2^64: in aligned PER a length and octets, as any
    // range past 64K.
    if (!aligned_ || (range != 0 && range <= 255)) {
      unsigned n = range == 0 ? 64 : BitsFor(range);
      return need(r_.bits(n, out));
    }
    if (range == 256) return need(r_.align() && r_.bits(8, out));
    if (range != 0 && range <= 65536) return need(r_.align() && r_.bits(16, out));
    unsigned octets = range == 0 ? 8 : (BitsFor(range) + 7) / 8;
    uint64_t len = 0;
    if (!need(r_.bits(BitsFor(octets), len))) return false;
    len += 1;
    if (len > octets) return fail(Status::Invalid);
    return need(r_.align() && r_.bits(unsigned(len * 8), out));
  }

  // General length determinant; *more when a fragment of m x 16K follows.
  [[gnu::noinline]] bool generalLength(uint64_t& n, bool& more) {
    more = false;
    if (aligned_ && !need(r_.align())) return false;
    uint64_t b = 0;
    if (!need(r_.bits(8, b))) return false;
    if (!(b & 0x80)) {
      n = b;
      return true;
    }
    if (!(b & 0x40)) {
      uint64_t lo = 0;
      if (!need(r_.bits(8, lo))) return false;
      n = ((b & 0x3F) << 8) | lo;
      return true;
    }
    uint64_t m = b & 0x3F;
    if (m < 1 || m > 4) return fail(Status::Invalid);
    n = m * k16K;
    more = true;
    return true;
  }

  // Length with a size constraint. fixed==true when no length is coded.
  bool length(const TypeInfo& t, bool extended, uint64_t& n, bool& more) {
    more = false;
    int64_t lb = 0;
    if (per::ConstrainedLength(t, extended, lb)) {
      if (t.ub == lb) {
        n = uint64_t(lb);
        return true;
      }
      uint64_t v = 0;
      if (!constrainedWhole(uint64_t(t.ub - lb) + 1, v)) return false;
      n = v + uint64_t(lb);
      return true;
    }
    if (!generalLength(n, more)) return false;
    // A count outside the root is no value of the type; a fragmented
    // value's count is checked by its caller once it is whole.
    if (!extended && !more && !per::SizeInRoot(t, n)) return fail(Status::Invalid);
    return true;
  }

  [[gnu::noinline]] bool normallySmall(uint64_t& n) {
    bool big;
    if (!need(r_.bit(big))) return false;
    if (!big) return need(r_.bits(6, n));
    uint64_t len = 0;
    bool more;
    if (!generalLength(len, more)) return false;
    if (more || len == 0 || len > 8) return fail(Status::Invalid);
    if (aligned_ && !need(r_.align())) return false;
    return need(r_.bits(unsigned(len * 8), n));
  }

  // The index of an item or alternative past the extension root of root
  // entries: the root count and the normally small number after it.
  bool extensionIndex(uint32_t root, uint64_t& idx) {
    uint64_t n = 0;
    if (!normallySmall(n)) return false;
    if (n > per::kMaxExtensionIndex - root) return fail(Status::Invalid);
    idx = n + root;
    return true;
  }

  // Reads an open-type field (length-prefixed octets) into the arena.
  [[gnu::noinline]] bool openOctets(const uint8_t*& data, uint64_t& len) {
    uint64_t n = 0;
    bool more;
    len = 0;
    data = nullptr;
    std::vector<std::pair<size_t, uint64_t>> parts;  // only for fragmented fields
    uint8_t* buf = nullptr;
    if (!generalLength(n, more)) return false;
    if (!more) {
      if (n > r_.left() / 8) return fail(Status::Truncated);
      buf = alloc<uint8_t>(n ? n : 1);
      if (!buf) return fail(Status::TooLarge);
      if (!need(r_.copyBits(buf, n * 8))) return false;
      data = buf;
      len = n;
      return true;
    }
    std::vector<uint8_t> acc;
    for (;;) {
      if (n > r_.left() / 8) return fail(Status::Truncated);
      size_t at = acc.size();
      acc.resize(at + n);
      if (n && !need(r_.copyBits(acc.data() + at, n * 8))) return false;
      if (!more) break;
      if (!generalLength(n, more)) return false;
    }
    buf = alloc<uint8_t>(acc.size() ? acc.size() : 1);
    if (!buf) return fail(Status::TooLarge);
    if (!acc.empty()) std::memcpy(buf, acc.data(), acc.size());
    data = buf;
    len = acc.size();
    return true;
  }

  // ---- values
  // A value of any type. Inlined into the loops over members and items:
  // a BOOLEAN or a ranged INTEGER is read in place, every other kind is one
  // call (SEQUENCE and CHOICE, the most frequent, each their own).
  // The type comes from the tables (member, element or alternative type),
  // all valid indices; only the outermost one is checked, by decodeTop.
  [[gnu::always_inline]] Value* value(uint32_t type, int depth) {
    if (depth > kMaxDepth) {
      fail(Status::TooDeep);
      return nullptr;
    }
    return stepValue(type, steps_[type], depth);
  }

  // As value, below the nesting bound, the type's step given.
  [[gnu::always_inline]] Value* stepValue(uint32_t type, const DecodeStep& st, int depth) {
    const Step op = st.op;
    if (op <= Step::Enum) {
      // A plain range or enumeration: the offset from the lower bound (0
      // for an enumeration), nothing else.
      Value* v = leafNode(type, st);
      if (!v) return nullptr;
      uint64_t off = 0;
      if (!codeBelow(st, off)) {
        v->i = 0;
        incomplete(v);
        return v;
      }
      v->i = int64_t(uint64_t(int64_t(st.lb)) + off);
      return v;
    }
    if (op == Step::Sequence) return sequenceStep(type, st, depth);
    if (op == Step::Choice) return choiceStep(type, st, depth);
    if (op == Step::Boolean) return booleanValue(type, st);
    return otherValue(type, types_[type], st, depth);
  }

  // The code of a Range or Enum step: width bits, below its limit.
  [[gnu::always_inline]] bool codeBelow(const DecodeStep& st, uint64_t& out) {
    if (!need(r_.fewBits(st.width, st.shift, out))) return false;
    if (out >= st.limit) return fail(Status::Invalid);
    return true;
  }

  // A BOOLEAN's node, its value written by the caller in every case.
  [[gnu::always_inline]] Value* flagNode(uint32_t type, const DecodeStep& st) {
    return leafNode(type, st);
  }
  [[gnu::always_inline]] Value* flagNode(uint32_t type, const TypeInfo& t) { return node(type, t); }

  template <class Info>
  [[gnu::always_inline]] Value* booleanValue(uint32_t type, const Info& t) {
    Value* v = flagNode(type, t);
    if (!v) return nullptr;
    bool b = false;
    if (!need(r_.bit(b))) incomplete(v);
    v->i = b;
    return v;
  }

  void incomplete(Value* v) {
    v->flags |= kIncomplete;
    if (status == Status::Ok) status = Status::Invalid;
  }

  // A SEQUENCE by its step: one of the root alone, without "...", is read
  // from the step and its members' entries, not from the type's.
  [[gnu::noinline]] Value* sequenceStep(uint32_t type, const DecodeStep& st, int depth) {
    if (st.width > kPlainOptionals) return sequenceValue(type, types_[type], depth);
    return plainSequence(type, st, depth);
  }

  [[gnu::always_inline]] Value* plainSequence(uint32_t type, const DecodeStep& st, int depth) {
    const uint32_t count = uint32_t(st.lb), nopt = st.width;
    // As sequenceNode makes it, its slots counted ahead.
    const size_t slots = st.slots;
    Value* v = static_cast<Value*>(a_.allocNode(sizeof(Value) + sizeof(Value*) * slots));
    if (!v) {
      fail(Status::TooLarge);
      return nullptr;
    }
    std::memcpy(v, &st, 8);  // type and proto, as leafNode
    (void)type;
    v->count = count;
    v->kind = Kind::Sequence;
    v->flags = 0;
    Value** items = reinterpret_cast<Value**>(v + 1);
    v->items = items;
    if (!plainMembers(members_ + st.limit, count, nopt, items, depth)) incomplete(v);
    return v;
  }

  // The members of a plain SEQUENCE (as members does, with at most
  // kPlainOptionals presence bits).
  [[gnu::always_inline]] bool plainMembers(const MemberInfo* ms, uint32_t count, uint32_t nopt,
                                           Value** items, int depth) {
    if (depth + 1 > kMaxDepth) return deepMembers(ms, 0, count, nopt, items, depth);
    if (nopt == 0) {
      for (uint32_t i = 0; i < count; ++i) {
        items[i] = memberValue<false>(ms[i].type, depth + 1);
        if (status != Status::Ok) {
          items[i] = readPart(items[i]);
          clearSlots(items, i + 1, count);
          return false;
        }
      }
      return true;
    }
    uint64_t pres = 0;
    if (!need(r_.fewBits(nopt, pres))) {
      clearSlots(items, 0, count);
      return false;
    }
    pres <<= 64 - nopt;
    if (count == 2) return walkMembers<false, false>(ms, 0, 2, pres, nullptr, nopt, items, depth);
    return walkMembers<false, false>(ms, 0, count, pres, nullptr, nopt, items, depth);
  }

  [[gnu::noinline]] Value* sequenceValue(uint32_t type, const TypeInfo& t, int depth) {
    Value* v = sequenceNode(type, t);
    if (!v) return nullptr;
    if (!sequence(t, v, depth)) incomplete(v);
    return v;
  }

  // A CHOICE without "..." by its step alone: the root index, then the
  // alternative, as choice reads them.
  [[gnu::noinline]] Value* choiceStep(uint32_t type, const DecodeStep& st, int depth) {
    Value* v = leafNode(type, st);  // the alternative written on every path
    if (!v) return nullptr;
    uint64_t idx = 0;
    if (!codeBelow(st, idx)) {
      v->chosen = nullptr;
      incomplete(v);
      return v;
    }
    v->count = uint32_t(idx);
    const uint32_t at = members_[uint32_t(st.lb) + idx].type;
    if (depth + 1 > kMaxDepth) {
      fail(Status::TooDeep);
      v->chosen = nullptr;
      incomplete(v);
      return v;
    }
    // A plain SEQUENCE, the most frequent alternative, in place: one call
    // less for each.
    const DecodeStep& as = steps_[at];
    if (as.op == Step::Sequence && as.width <= kPlainOptionals)
      v->chosen = plainSequence(at, as, depth + 1);
    else
      v->chosen = stepValue(at, as, depth + 1);
    if (status != Status::Ok) {
      v->chosen = readPart(v->chosen);
      incomplete(v);
    }
    return v;
  }

  [[gnu::noinline]] Value* otherValue(uint32_t type, const TypeInfo& t, const DecodeStep& st,
                                      int depth) {
    if (st.op == Step::Fixed) {
      // One value, coded in no bits: here rather than in the steps' chain,
      // which every value walks.
      Value* v = leafNode(type, st);
      if (!v) return nullptr;
      v->i = st.lb;
      return v;
    }
    Value* v = node(type, t);
    if (!v) return nullptr;
    bool ok = true;
    // Tested in order of how often each kind comes: a chain of predictable
    // branches costs less than the jump table a switch becomes.
    const Kind k = t.kind;
    if (k == Kind::Integer) {
      ok = integer(t, v->i);
    } else if (k == Kind::Enumerated) {
      ok = enumerated(t, v);
    } else if (k == Kind::SequenceOf) {
      ok = sequenceOf(t, v, depth);
    } else if (k == Kind::Choice) {
      ok = choice(t, st, v, depth);
    } else if (k == Kind::BitString) {
      ok = bitString(t, v);
    } else if (k == Kind::OctetString) {
      ok = octetString(t, v);
    } else if (k == Kind::String) {
      ok = charString(t, v);
    } else if (k == Kind::Open || k == Kind::ObjectId) {
      uint64_t n = 0;
      ok = openOctets(v->bytes, n);
      v->count = uint32_t(n);
    }
    if (!ok) incomplete(v);
    return v;
  }

  bool integer(const TypeInfo& t, int64_t& out) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    bool lb = (t.flags & kHasLower) && !ext, ub = (t.flags & kHasUpper) && !ext;
    if (lb && ub) {
      uint64_t range = uint64_t(t.ub) - uint64_t(t.lb) + 1;  // 0 means 2^64
      uint64_t v = 0;
      if (!constrainedWhole(range, v)) return false;
      out = int64_t(uint64_t(t.lb) + v);
      return true;
    }
    uint64_t len = 0;
    bool more;
    if (!generalLength(len, more)) return false;
    if (more || len == 0 || len > 8) return fail(Status::Invalid);
    if (aligned_ && !need(r_.align())) return false;
    uint64_t raw = 0;
    if (!need(r_.bits(unsigned(len * 8), raw))) return false;
    if (lb) {
      // The lower bound and the offset from it: a sum past the type's 64
      // bits is no value of it, and would wrap round to a small one.
      if (t.flags & kUnsigned) {
        uint64_t sum = 0;
        if (__builtin_add_overflow(uint64_t(t.lb), raw, &sum)) return fail(Status::Invalid);
        out = int64_t(sum);
      } else {
        int64_t sum = 0;
        if (__builtin_add_overflow(t.lb, raw, &sum)) return fail(Status::Invalid);
        out = sum;
      }
    } else {
      if (len < 8 && (raw >> (len * 8 - 1)) & 1) raw |= ~uint64_t(0) << (len * 8);
      out = int64_t(raw);
    }
    return true;
  }

  bool enumerated(const TypeInfo& t, Value* v) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    uint64_t idx = 0;
    if (ext) {
      if (!extensionIndex(t.root, idx)) return false;
      if (idx >= t.count) v->flags |= kUnknownAlt;
    } else {
      if (!constrainedWhole(t.root, idx)) return false;
      if (idx >= t.root) return fail(Status::Invalid);
    }
    v->i = int64_t(idx);
    return true;
  }

  bool bitString(const TypeInfo& t, Value* v) { return sizedString(t, v, 1); }

  // BIT STRING (1-bit units) and OCTET STRING (8-bit units): the size, its
  // alignment and the fragments of a long value; the count is in units.
  [[gnu::noinline]] bool sizedString(const TypeInfo& t, Value* v, unsigned unit) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    bool fixed = per::FixedSize(t, ext);
    uint64_t n = 0;
    bool more = false;
    if (fixed) {
      n = uint64_t(t.ub);
    } else if (!length(t, ext, n, more)) {
      return false;
    }
    if (!more) {
      if (aligned_ && per::StringAligns(fixed, n, unit) && !need(r_.align())) return false;
      if (!takeBits(v, n * unit)) return false;
      v->count = uint32_t(n);
      return true;
    }
    // Every fragment but the last holds a multiple of 16K units, so each
    // starts on an octet of the value.
    std::vector<uint8_t> acc;
    uint64_t units = 0;
    for (;;) {
      if (n > r_.left() / unit) return fail(Status::Truncated);
      const size_t at = acc.size();
      acc.resize(at + (n * unit + 7) / 8);
      if (!need(r_.copyBits(acc.data() + at, n * unit))) return false;
      units += n;
      if (!more) break;
      if (!generalLength(n, more)) return false;
    }
    uint8_t* buf = alloc<uint8_t>(acc.size() + 1);
    if (!buf) return fail(Status::TooLarge);
    if (!acc.empty()) std::memcpy(buf, acc.data(), acc.size());
    v->bytes = buf;
    v->count = uint32_t(units);
    return ext || per::SizeInRoot(t, units) || fail(Status::Invalid);
  }

  bool takeBits(Value* v, uint64_t n) {
    if (n > r_.left()) return fail(Status::Truncated);
    uint8_t* buf = alloc<uint8_t>((n + 7) / 8 + 1);
    if (!buf) return fail(Status::TooLarge);
    if (!need(r_.copyBits(buf, n))) return false;
    v->bytes = buf;
    v->count = uint32_t(n);
    return true;
  }

  bool octetString(const TypeInfo& t, Value* v) { return sizedString(t, v, 8); }

  [[gnu::noinline]] bool charString(const TypeInfo& t, Value* v) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    if (t.strKind == kUTF8) {
      uint64_t n = 0;
      bool more;
      if (!length(t, true, n, more)) return false;
      if (more) return fail(Status::Invalid);
      if (aligned_ && n > 0 && !need(r_.align())) return false;
      if (!takeBits(v, n * 8)) return false;
      v->count = uint32_t(n);
      return true;
    }
    // Known-multiplier character strings.
    const per::CharCoding cc = per::CharCodingOf(s_, t, aligned_);
    const unsigned b = cc.bits;
    uint64_t n = 0;
    bool more = false;
    bool fixed = per::FixedSize(t, ext);
    if (fixed) {
      n = uint64_t(t.ub);
    } else if (!length(t, ext, n, more)) {
      return false;
    }
    if (more) return fail(Status::Invalid);
    if (aligned_ && per::CharsAlign(t, ext, n, b) && !need(r_.align())) return false;
    if (n * b > r_.left()) return fail(Status::Truncated);
    char* out = alloc<char>(n + 1);
    if (!out) return fail(Status::TooLarge);
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t c = 0;
      r_.bits(b, c);
      if (cc.indexed) {
        if (c >= cc.size) return fail(Status::Invalid);
        c = uint8_t(cc.alphabet[c]);
      }
      out[i] = c < 256 ? char(c) : '?';
    }
    out[n] = 0;
    v->bytes = reinterpret_cast<const uint8_t*>(out);
    v->count = uint32_t(n);
    return true;
  }

  [[gnu::noinline]] Value* defaultValue(uint32_t type, const MemberInfo& m) {
    Value* d = node(type);
    if (!d) return nullptr;
    d->flags |= kDefaulted;
    const DefaultInfo& di = s_.defaults[m.dflt];
    if (di.bytes != kNoType) {
      d->bytes = s_.defaultBytes + di.bytes;
      d->count = uint32_t(d->kind == Kind::OctetString ? di.value / 8 : di.value);
    } else {
      d->i = di.value;
    }
    return d;
  }

  // n presence bits, read up to 64 at a time into left-aligned words.
  bool presenceBits(uint64_t* words, uint64_t n) {
    for (uint64_t k = 0; k < n; k += 64) {
      const unsigned take = n - k > 64 ? 64 : unsigned(n - k);
      uint64_t word = 0;
      if (!need(r_.bits(take, word))) return false;
      words[k / 64] = take == 64 ? word : word << (64 - take);
    }
    return true;
  }
  static bool isSet(const uint64_t* words, uint64_t k) { return (words[k / 64] << (k % 64)) >> 63; }

  // Members [from, to) of a SEQUENCE or [[ ]] group after nopt presence bits
  // of its OPTIONAL and DEFAULT members, into the value's slots. The nesting
  // bound is tested once for all of them (kChecked: past it, the members are
  // walked with the test at each, so that a value fails where it did).
  template <bool kChecked = false>
  [[gnu::always_inline]] bool members(const MemberInfo* ms, uint32_t from, uint32_t to,
                                      uint32_t nopt, Value** items, int depth) {
    if (!kChecked && depth + 1 > kMaxDepth) return deepMembers(ms, from, to, nopt, items, depth);
    // Up to 64 presence bits, the usual case, stay in one word that is
    // shifted along the members; more come from words on the stack.
    if (nopt == 0) {
      // All members mandatory: no presence to follow.
      for (uint32_t i = from; i < to; ++i) {
        items[i] = memberValue<kChecked>(ms[i].type, depth + 1);
        if (status != Status::Ok) {
          items[i] = readPart(items[i]);
          clearSlots(items, i + 1, to);
          return false;
        }
      }
      return true;
    }
    if (nopt <= 64) {
      uint64_t pres = 0;
      if (!need(r_.bits(nopt, pres))) {
        clearSlots(items, from, to);
        return false;
      }
      pres <<= 64 - nopt;
      // Two members, the most frequent SEQUENCE with presence bits in
      // WCDMA's messages: the walk unrolled.
      if (to - from == 2)
        return walkMembers<false, kChecked>(ms + from, 0, 2, pres, nullptr, nopt, items + from,
                                            depth);
      return walkMembers<false, kChecked>(ms, from, to, pres, nullptr, nopt, items, depth);
    }
    return manyMembers<kChecked>(ms, from, to, nopt, items, depth);
  }

  [[gnu::noinline]] bool deepMembers(const MemberInfo* ms, uint32_t from, uint32_t to,
                                     uint32_t nopt, Value** items, int depth) {
    return members<true>(ms, from, to, nopt, items, depth);
  }

  // A member's value, the nesting bound tested by the caller unless kChecked.
  template <bool kChecked>
  [[gnu::always_inline]] Value* memberValue(uint32_t type, int depth) {
    if (kChecked) return value(type, depth);
    return stepValue(type, steps_[type], depth);
  }

  template <bool kChecked>
  [[gnu::noinline]] bool manyMembers(const MemberInfo* ms, uint32_t from, uint32_t to,
                                     uint32_t nopt, Value** items, int depth) {
    uint64_t present[8];
    if (!(nopt <= 512 ? presenceBits(present, nopt) : fail(Status::Invalid))) {
      clearSlots(items, from, to);
      return false;
    }
    return walkMembers<true, kChecked>(ms, from, to, 0, present, nopt, items, depth);
  }

  // The one loop over the members. The presence bits are shifted out of a
  // word held in a register; with more than 64 of them (kWords) that word is
  // refilled from the next one of words every 64 OPTIONAL or DEFAULT members,
  // and is empty past the last.
  template <bool kWords, bool kChecked>
  [[gnu::always_inline]] bool walkMembers(const MemberInfo* ms, uint32_t from, uint32_t to,
                                          uint64_t pres, const uint64_t* words, uint32_t nopt,
                                          Value** items, int depth) {
    uint32_t k = 0;
    // The member types' steps lie anywhere in tables larger than the
    // caches: they are fetched together, ahead of the members' decoding.
    // The first member's is read at once anyway, and most SEQUENCEs have
    // one or two: a loop over them only cost mispredicted branches.
    if (to - from > 2)
      for (uint32_t i = from + 1; i < to && i < from + 16; ++i)
        __builtin_prefetch(&steps_[ms[i].type]);
    for (uint32_t i = from; i < to; ++i) {
      const MemberInfo& m = ms[i];
      // A mandatory member counts as present and takes no presence bit,
      // without a branch on which it is.
      const uint32_t optional = (m.flags & (kOptional | kHasDefault)) != 0;
      if constexpr (kWords) {
        if (optional && k % 64 == 0) pres = k < nopt ? words[k / 64] : 0;
        k += optional;
      }
      const uint64_t here = (optional ^ 1u) | (pres >> 63);
      pres <<= optional;
      if (!here) {
        items[i] = (m.flags & kHasDefault) ? defaultValue(m.type, m) : nullptr;
        continue;
      }
      items[i] = memberValue<kChecked>(m.type, depth + 1);
      if (status != Status::Ok) {
        items[i] = readPart(items[i]);
        clearSlots(items, i + 1, to);
        return false;
      }
    }
    return true;
  }

  static bool singleMember(const TypeInfo& t) {
    return t.count == 1 && t.root == 1 && t.sub == 0 && !(t.flags & kExtensible);
  }

  bool sequence(const TypeInfo& t, Value* v, int depth) {
    // One mandatory member and nothing else, the most common SEQUENCE:
    // no extension bit, no presence bits, no DEFAULTs, no walk.
    if (singleMember(t)) {
      v->items[0] = value(members_[t.first].type, depth + 1);
      if (status == Status::Ok) return true;
      v->items[0] = readPart(v->items[0]);
      return false;
    }
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) {
      v->count = 0;  // stopped before the first member: none to show
      return false;
    }
    const MemberInfo* ms = members_ + t.first;
    // The root's presence bits: their number is kept with the type.
    if (!members(ms, 0, t.root, t.sub, v->items, depth)) return false;
    if (ext) return additions(t, v, depth);
    if (t.flags & kHasDefaults) additionDefaults(t, v);
    return true;
  }

  // The DEFAULTs of the extension additions of a value without them.
  [[gnu::noinline]] void additionDefaults(const TypeInfo& t, Value* v) {
    const MemberInfo* ms = members_ + t.first;
    for (uint32_t i = t.root; i < t.count; ++i)
      if (ms[i].flags & kHasDefault) v->items[i] = defaultValue(ms[i].type, ms[i]);
  }

  // The extension additions of a SEQUENCE whose extension bit is set, each
  // an open field, and the DEFAULTs of those absent.
  [[gnu::noinline]] bool additions(const TypeInfo& t, Value* v, int depth) {
    const MemberInfo* ms = members_ + t.first;
    const bool defaults = t.flags & kHasDefaults;
    uint32_t i = t.root;
    uint64_t n = 0;
    if (!normallySmall(n)) return false;
    // The count less one: each addition takes a presence bit. Tested before
    // the one is added, which would turn a count of 2^64 into none.
    if (n >= r_.left()) return fail(Status::Truncated);
    n += 1;
    // The additions' presence: on the stack for all but absurd counts.
    uint64_t few[4];
    std::unique_ptr<uint64_t[]> many;
    uint64_t* bitmap = few;
    if (n > 64 * std::size(few)) {
      many.reset(new uint64_t[(n + 63) / 64]);
      bitmap = many.get();
    }
    if (!presenceBits(bitmap, n)) return false;
    for (uint64_t j = 0; j < n; ++j) {
      // Members of addition j+1 are [i, e).
      uint32_t e = i;
      while (e < t.count && ms[e].group == j + 1) ++e;
      if (!isSet(bitmap, j)) {
        if (defaults)
          for (uint32_t x = i; x < e; ++x)
            if (ms[x].flags & kHasDefault) v->items[x] = defaultValue(ms[x].type, ms[x]);
        i = e;
        continue;
      }
      const uint8_t* data;
      uint64_t len = 0;
      if (!openOctets(data, len)) return false;
      if (i == e) continue;  // an addition this schema does not know
      InField field(*this, data, len);
      if (ms[i].flags & kInGroup) {
        if (!group(ms, i, e, v, depth)) return false;
      } else {
        v->items[i] = value(ms[i].type, depth + 1);
        if (status != Status::Ok) {
          v->items[i] = readPart(v->items[i]);
          return false;
        }
      }
      i = e;
    }
    if (defaults)
      for (; i < t.count; ++i)
        if (ms[i].flags & kHasDefault) v->items[i] = defaultValue(ms[i].type, ms[i]);
    return true;
  }

  // A [[ ]] group: encoded as a SEQUENCE of its members without extension bit.
  bool group(const MemberInfo* ms, uint32_t from, uint32_t to, Value* v, int depth) {
    uint32_t nopt = 0;
    for (uint32_t i = from; i < to; ++i)
      if (ms[i].flags & (kOptional | kHasDefault)) ++nopt;
    return members(ms, from, to, nopt, v->items, depth);
  }

  bool sequenceOf(const TypeInfo& t, Value* v, int depth) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    uint64_t n = 0;
    bool more;
    bool fixed = per::FixedSize(t, ext);
    if (fixed) {
      n = uint64_t(t.ub);
      more = false;
    } else if (!length(t, ext, n, more)) {
      return false;
    }
    std::vector<Value*> acc;
    Value** items = nullptr;
    for (;;) {
      // Every element takes at least one bit, except empty ones; bound the
      // allocation by what the input could still hold.
      if (n > r_.left() + 65536) return fail(Status::Truncated);
      if (!more && acc.empty()) {
        items = alloc<Value*>(n ? n : 1);
        if (!items) return fail(Status::TooLarge);
        v->items = items;
        // Items of SEQUENCE type, the most common, without the choice of
        // kind at every item.
        const TypeInfo& et = types_[t.sub];
        if (et.kind == Kind::Sequence && depth + 1 <= kMaxDepth && singleMember(et)) {
          // Of one mandatory member each: as sequenceValue does, in place.
          // The item type's entry is copied so that the nodes written are
          // not taken to change it, and is read once.
          const TypeInfo e = et;
          const uint32_t mt = members_[e.first].type;
          if (types_[mt].kind == Kind::Boolean && depth + 2 <= kMaxDepth) {
            // Of one BOOLEAN each, the most frequent list of all: a flag
            // per item, its kind known for the whole list.
            const TypeInfo b = types_[mt];
            return flagList(v, items, n, t.sub, e, mt, b);
          }
          for (uint64_t j = 0; j < n; ++j) {
            Value* item = sequenceNode<true>(t.sub, e);
            items[j] = item;
            if (item) item->items[0] = value(mt, depth + 2);
            if (status != Status::Ok) {
              if (item) {
                item->items[0] = readPart(item->items[0]);
                item->flags |= kIncomplete;
              }
              v->count = itemsRead(items, j);  // what was decoded, for the printers
              return false;
            }
          }
          v->count = uint32_t(n);
          return true;
        }
        if (et.kind == Kind::Sequence && depth + 1 <= kMaxDepth && !(et.flags & kExtensible) &&
            !(et.flags & kHasDefaults) && et.sub <= 64 && et.count == et.root) {
          // Of SEQUENCEs without "...", DEFAULTs or many OPTIONALs: as
          // sequenceValue does, in place, with the item type's entry read
          // once.
          const TypeInfo e = et;
          const MemberInfo* ms = members_ + e.first;
          if (e.count <= kPlanned && e.sub <= kPlainOptionals && depth + 2 <= kMaxDepth && n > 1)
            if (const int done = plannedList(v, items, n, t.sub, e, ms, depth); done >= 0)
              return done != 0;
          for (uint64_t j = 0; j < n; ++j) {
            Value* item = sequenceNode(t.sub, e);
            items[j] = item;
            if (item && !members(ms, 0, e.count, e.sub, item->items, depth + 1)) incomplete(item);
            if (status != Status::Ok) {
              v->count = itemsRead(items, j);  // what was decoded, for the printers
              return false;
            }
          }
          v->count = uint32_t(n);
          return true;
        }
        if (et.kind == Kind::Sequence && depth + 1 <= kMaxDepth) {
          for (uint64_t j = 0; j < n; ++j) {
            items[j] = sequenceValue(t.sub, et, depth + 1);
            if (status != Status::Ok) {
              v->count = itemsRead(items, j);  // what was decoded, for the printers
              return false;
            }
          }
          v->count = uint32_t(n);
          return true;
        }
        for (uint64_t j = 0; j < n; ++j) {
          items[j] = value(t.sub, depth + 1);
          if (status != Status::Ok) {
            v->count = itemsRead(items, j);  // what was decoded, for the printers
            return false;
          }
        }
        v->count = uint32_t(n);
        return true;
      }
      for (uint64_t j = 0; j < n; ++j) {
        acc.push_back(value(t.sub, depth + 1));
        if (status != Status::Ok) {
          if (!readPart(acc.back())) acc.pop_back();
          break;
        }
      }
      if (status != Status::Ok || !more) break;
      if (!generalLength(n, more)) break;
    }
    items = alloc<Value*>(acc.size() ? acc.size() : 1);
    if (!items) return fail(Status::TooLarge);
    for (size_t j = 0; j < acc.size(); ++j) items[j] = acc[j];
    v->items = items;
    v->count = uint32_t(acc.size());
    if (status != Status::Ok) return false;
    return ext || per::SizeInRoot(t, acc.size()) || fail(Status::Invalid);
  }

  // The members of a list item type, as the walk over them reads them.
  struct Planned {
    DecodeStep st;
    uint32_t type;
    uint32_t optional;  // 1 for an OPTIONAL member, else 0
    // A leaf's node but for its value, as it lies in memory: type and
    // proto, then count, kind and flags.
    uint64_t head[2];
  };
  static constexpr uint32_t kPlanned = 16;

  // A planned member's value: a leaf's node written from its head.
  [[gnu::always_inline]] Value* plannedValue(const Planned& m, int depth) {
    if (m.st.op > Step::Enum) return stepValue(m.type, m.st, depth);
    Value* v = static_cast<Value*>(a_.allocNode(sizeof(Value)));
    if (!v) {
      fail(Status::TooLarge);
      return nullptr;
    }
    std::memcpy(v, m.head, sizeof m.head);
    uint64_t off = 0;
    if (!codeBelow(m.st, off)) {
      v->i = 0;
      incomplete(v);
      return v;
    }
    v->i = int64_t(uint64_t(int64_t(m.st.lb)) + off);
    return v;
  }

  // The n items of a list of SEQUENCEs (type itemType, e, members ms) of up
  // to kPlanned members, without "...", DEFAULTs or more than 57 OPTIONALs,
  // with the members two levels below the bound. Every item walks the same
  // members: their steps are read once for the list, not once per item.
  // -1 when a member has a DEFAULT, before anything is read; else whether
  // the items were decoded.
  [[gnu::noinline]] int plannedList(Value* v, Value** items, uint64_t n, uint32_t itemType,
                                    const TypeInfo& e, const MemberInfo* ms, int depth) {
    Planned plan[kPlanned];
    const uint32_t count = e.count;
    for (uint32_t i = 0; i < count; ++i) {
      if (ms[i].flags & kHasDefault) return -1;
      const uint32_t mt = ms[i].type;
      plan[i] = Planned{steps_[mt], mt, (ms[i].flags & kOptional) ? 1u : 0u, {}};
      Value head{};
      head.type = mt;
      head.proto = plan[i].st.proto;
      head.kind = plan[i].st.kind;
      head.flags = plan[i].st.valueFlags;
      std::memcpy(plan[i].head, &head, sizeof plan[i].head);
    }
    const uint32_t nopt = e.sub;
    // Every item's node is the same but for its address and members: its
    // size and head are worked out once (no extension additions to clear).
    const size_t bytes =
        sizeof(Value) + sizeof(Value*) * ((size_t(count ? count : 1) + 1) & ~size_t(1));
    uint64_t itemHead[2];
    {
      Value head{};
      head.type = itemType;
      head.proto = e.proto;
      head.count = count;
      head.kind = Kind::Sequence;
      std::memcpy(itemHead, &head, sizeof itemHead);
    }
    for (uint64_t j = 0; j < n; ++j) {
      Value* item = static_cast<Value*>(a_.allocNode(bytes));
      items[j] = item;
      if (!item) {
        fail(Status::TooLarge);
        v->count = uint32_t(j);  // what was decoded, for the printers
        return 0;
      }
      Value** slots = reinterpret_cast<Value**>(item + 1);
      std::memcpy(item, itemHead, sizeof itemHead);
      item->items = slots;
      uint64_t pres = 0;
      if (nopt && !need(r_.fewBits(nopt, pres))) {
        clearSlots(slots, 0, count);
        incomplete(item);
        v->count = uint32_t(j + 1);
        return 0;
      }
      if (nopt) pres <<= 64 - nopt;
      for (uint32_t i = 0; i < count; ++i) {
        const Planned& m = plan[i];
        const uint64_t here = (m.optional ^ 1u) | (pres >> 63);
        pres <<= m.optional;
        if (!here) {
          slots[i] = nullptr;
          continue;
        }
        slots[i] = plannedValue(m, depth + 2);
        if (status != Status::Ok) {
          slots[i] = readPart(slots[i]);
          clearSlots(slots, i + 1, count);
          incomplete(item);
          v->count = uint32_t(j + 1);
          return 0;
        }
      }
    }
    v->count = uint32_t(n);
    return 1;
  }

  // The n items of a list of SEQUENCEs of one BOOLEAN each (types
  // itemType, e; mt, b), below the nesting bound. An item and its flag are
  // two nodes side by side in the arena: taken at once for the whole list
  // while the arena's block holds it (the unused part given back when the
  // input stops short), else at once per item while the block holds both,
  // so that the arena always ends as with two allocations per item.
  bool flagList(Value* v, Value** items, uint64_t n, uint32_t itemType, const TypeInfo& e,
                uint32_t mt, const TypeInfo& b) {
    constexpr size_t kItem = sizeof(Value) + 2 * sizeof(Value*);
    constexpr size_t kPair = kItem + sizeof(Value);
    static_assert(kItem % 8 == 0 && sizeof(Value) % 8 == 0);
    if (n <= SIZE_MAX / kPair)
      if (void* all = a_.allocInBlock(size_t(n) * kPair)) {
        unsigned char* p = static_cast<unsigned char*>(all);
        // The flags are read up to 57 at a time, as far as the input goes,
        // and shifted out of a word.
        uint64_t word = 0;
        // Every pair is the same but for its addresses and its flag: the
        // first two words of each node are made once and kept at hand.
        Value heads[2];
        sequenceNodeAt<true>(&heads[0], itemType, e);
        nodeAt(&heads[1], mt, b);
        uint64_t words[4];
        std::memcpy(words, &heads[0], 16);
        std::memcpy(words + 2, &heads[1], 16);
        const uint64_t item0 = words[0], item1 = words[1], flag0 = words[2], flag1 = words[3];
        // In runs of up to 57 items, one read of flags each: within a run
        // only the pair, its slot and the word move.
        for (uint64_t j = 0; j < n;) {
          uint64_t take = n - j < 57 ? n - j : 57;
          if (take > r_.left()) take = r_.left();
          if (take == 0) {
            Value* item = sequenceNodeAt<true>(reinterpret_cast<Value*>(p), itemType, e);
            item->items[0] = nullptr;  // its flag, never read
            items[j] = item;
            fail(Status::Truncated);
            item->flags |= kIncomplete;
            a_.giveBack(size_t(n - j - 1) * kPair);
            v->count = uint32_t(j + 1);  // what was decoded, for the printers
            return false;
          }
          r_.fewBits(unsigned(take), word);
          word <<= 64 - take;
          Value** slot = items + j;
          Value** const runEnd = slot + take;
          j += take;
          for (; slot != runEnd; ++slot, p += kPair) {
            Value* item = reinterpret_cast<Value*>(p);
            Value* f = reinterpret_cast<Value*>(p + kItem);
            Value** slots = reinterpret_cast<Value**>(p + sizeof(Value));
            const int64_t flag = int64_t(word >> 63);
            static_assert(offsetof(Value, i) == 16 && offsetof(Value, items) == 16);
            std::memcpy(p, &item0, 8);
            std::memcpy(p + 8, &item1, 8);
            std::memcpy(p + 16, &slots, 8);
            std::memcpy(p + kItem, &flag0, 8);
            std::memcpy(p + kItem + 8, &flag1, 8);
            std::memcpy(p + kItem + 16, &flag, 8);
            slots[0] = f;
            *slot = item;
            word <<= 1;
          }
        }
        v->count = uint32_t(n);
        return true;
      }
    for (uint64_t j = 0; j < n; ++j) {
      Value* item;
      if (void* p = a_.allocInBlock(kPair)) {
        item = sequenceNodeAt<true>(static_cast<Value*>(p), itemType, e);
        Value* f = nodeAt(reinterpret_cast<Value*>(static_cast<unsigned char*>(p) + kItem), mt, b);
        bool bit = false;
        if (!need(r_.bit(bit))) incomplete(f);
        f->i = bit;
        item->items[0] = f;
      } else {
        item = sequenceNode<true>(itemType, e);
        if (item) item->items[0] = booleanValue(mt, b);
      }
      items[j] = item;
      if (status != Status::Ok) {
        if (item) {
          item->items[0] = readPart(item->items[0]);
          item->flags |= kIncomplete;
        }
        v->count = itemsRead(items, j);  // what was decoded, for the printers
        return false;
      }
    }
    v->count = uint32_t(n);
    return true;
  }

  bool choice(const TypeInfo& t, const DecodeStep& st, Value* v, int depth) {
    bool ext = false;
    if ((t.flags & kExtensible) && !need(r_.bit(ext))) return false;
    const MemberInfo* ms = members_ + t.first;
    if (!ext) {
      uint64_t idx = 0;
      if (st.limit != 0) {
        if (!codeBelow(st, idx)) return false;
      } else {
        if (!constrainedWhole(t.root, idx)) return false;
        if (idx >= t.root) return fail(Status::Invalid);
      }
      v->count = uint32_t(idx);
      v->chosen = value(ms[idx].type, depth + 1);
      if (status == Status::Ok) return true;
      v->chosen = readPart(v->chosen);
      return false;
    }
    return choiceAddition(t, v, depth);
  }

  // An alternative past the extension root: its index and an open field.
  [[gnu::noinline]] bool choiceAddition(const TypeInfo& t, Value* v, int depth) {
    const MemberInfo* ms = members_ + t.first;
    uint64_t idx = 0;
    if (!extensionIndex(t.root, idx)) return false;
    const uint8_t* data;
    uint64_t len = 0;
    if (!openOctets(data, len)) return false;
    if (idx >= t.count) {
      Value* o = node(v->type);
      if (!o) return false;
      v->count = uint32_t(idx);
      v->flags |= kUnknownAlt;
      o->kind = Kind::Open;
      o->bytes = data;
      o->count = uint32_t(len);
      v->chosen = o;
      return true;
    }
    v->count = uint32_t(idx);
    InField field(*this, data, len);
    v->chosen = value(ms[idx].type, depth + 1);
    if (status == Status::Ok) return true;
    v->chosen = readPart(v->chosen);
    return false;
  }
};

}  // namespace

DecodeStep decodeStepOf(uint32_t type, const TypeInfo& t, bool aligned) {
  DecodeStep st{type, t.proto, 0, 0, Step::Other, 0, t.kind, 0, 0, 0};
  // Codes of up to 255 values read alike in both variants.
  const uint64_t most = aligned ? 255 : 0xFFFFFFFFu;
  if (t.kind == Kind::Sequence) {
    st.op = Step::Sequence;
    st.width = kNotPlain;
    if (!(t.flags & kExtensible) && t.count == t.root && t.sub <= kPlainOptionals &&
        t.count < 65535) {
      st.width = uint8_t(t.sub);
      st.limit = t.first;
      st.lb = int32_t(t.count);
      st.slots = uint16_t((uint32_t(t.count ? t.count : 1) + 1) & ~1u);
    }
  } else if (t.kind == Kind::Boolean) {
    st.op = Step::Boolean;
  } else if (t.kind == Kind::Choice) {
    if (t.root > 1 && t.root <= most) {
      st.width = uint8_t(BitsFor(t.root));
      st.limit = t.root;
      if (!(t.flags & kExtensible)) {
        st.op = Step::Choice;
        st.lb = int32_t(t.first);
      }
    }
  } else if (t.kind == Kind::Integer) {
    if (t.flags & kUnsigned) st.valueFlags = kUnsignedInt;
    const uint64_t range = uint64_t(t.ub) - uint64_t(t.lb) + 1;  // 0 means 2^64
    if ((t.flags & (kExtensible | kHasLower | kHasUpper)) == (kHasLower | kHasUpper) && range > 1 &&
        range <= most && t.lb >= INT32_MIN && t.lb <= INT32_MAX) {
      st.op = Step::Range;
      st.width = uint8_t(BitsFor(range));
      st.limit = uint32_t(range);
      st.lb = int32_t(t.lb);
    } else if ((t.flags & (kExtensible | kHasLower | kHasUpper)) == (kHasLower | kHasUpper) &&
               range == 1 && t.lb >= INT32_MIN && t.lb <= INT32_MAX) {
      st.op = Step::Fixed;
      st.limit = 1;
      st.lb = int32_t(t.lb);
    }
  } else if (t.kind == Kind::Enumerated) {
    if (!(t.flags & kExtensible) && t.root > 1 && t.root <= most) {
      st.op = Step::Enum;
      st.width = uint8_t(BitsFor(t.root));
      st.limit = t.root;
    } else if (!(t.flags & kExtensible) && t.root == 1) {
      st.op = Step::Fixed;
      st.limit = 1;
    }
  }
  if (st.op != Step::Sequence && st.width != 0) st.shift = uint8_t(64 - st.width);
  return st;
}

DecodeResult Tree::decode(uint32_t type, const uint8_t* data, size_t len) {
  DecodeResult res;
  if (type >= schema_->typeCount) return res;
  if (len > (SIZE_MAX >> 4)) {
    res.status = Status::TooLarge;
    return res;
  }
  Reader r(data, data ? len * 8 : 0);
  const DecodeStep* steps = schema_->steps;
  if (!steps) {
    if (steps_.size() != schema_->typeCount) {
      steps_.resize(schema_->typeCount);
      for (size_t t = 0; t < steps_.size(); ++t)
        steps_[t] = decodeStepOf(uint32_t(t), schema_->types[t], schema_->aligned);
    }
    steps = steps_.data();
  }
  Decoder d(*schema_, steps, arena_, r);
  Value* top = d.decodeTop(type);
  res.status = d.status;
  res.value = res.status == Status::Ok ? top : readPart(top);
  if (!res.value && res.status == Status::Ok) res.status = Status::TooLarge;
  res.bits = d.pos();
  return res;
}

DecodeResult Tree::decode(std::string_view typeName, const uint8_t* data, size_t len) {
  uint32_t t = schema_->findType(typeName);
  if (t == kNoType) return DecodeResult{};
  return decode(t, data, len);
}

DecodeResult Tree::decodeContained(const Value* v) {
  if (!v || (v->kind != Kind::OctetString && v->kind != Kind::BitString)) return DecodeResult{};
  uint32_t sub = schema_->types[v->type].sub;
  if (sub == kNoType) return DecodeResult{};
  size_t octets = v->kind == Kind::OctetString ? v->count : (v->count + 7) / 8;
  return decode(sub, v->bytes, octets);
}

DecodeResult Tree::decodeAs(uint32_t type, const Value* v) {
  if (!v) return DecodeResult{};
  if (v->kind != Kind::OctetString && v->kind != Kind::Open) return DecodeResult{};
  return decode(type, v->bytes, v->count);
}

uint32_t Tree::openType(const Value* seq, uint32_t index) const {
  if (!seq || seq->kind != Kind::Sequence || index >= seq->count) return kNoType;
  const Value* open = seq->items[index];
  if (!open || open->kind != Kind::Open) return kNoType;
  const TypeInfo& ot = schema_->types[open->type];
  if (ot.count == 0 || ot.sub == kNoType) return kNoType;
  int k = schema_->findMember(seq->type, schema_->names + ot.sub);
  if (k < 0 || uint32_t(k) >= seq->count) return kNoType;
  const Value* key = seq->items[k];
  if (!key || key->kind != Kind::Integer) return kNoType;
  for (uint32_t i = 0; i < ot.count; ++i) {
    const ObjectInfo& o = schema_->objects[ot.first + i];
    if (o.key == key->i) return o.type;
  }
  return kNoType;
}

DecodeResult Tree::decodeOpen(const Value* seq, uint32_t index) {
  uint32_t t = openType(seq, index);
  if (t == kNoType) return DecodeResult{};
  return decodeAs(t, seq->items[index]);
}

}  // namespace asn1
