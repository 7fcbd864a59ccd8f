// Test-only PER encoder and value-notation parser. The encoder mirrors the
// decoder's reading of the schema tables, so what one writes the other reads.

#include "asn1/encode.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "per_rules.h"

namespace asn1 {
namespace {

using per::BitsFor;

// Turns ASN.1 value text into PER octets in two stages that can also be used apart. Parser reads
// the text by recursive descent, led by the schema's type tables, and builds Value nodes in a
// Tree's arena. Encoder walks such nodes and appends their fields to a Writer, which packs bits
// from the top of each octet down. The stages also meet inside the parser: an inner value after
// CONTAINING or "Type :" is encoded as soon as it is parsed, and the outer node keeps just its
// octets. Parser and Encoder each keep their first error and pass failure up as null or false.
class Writer {
 public:
  std::vector<uint8_t>* widths = nullptr;  // every field's width; 0 for an alignment
  // Writes the low n bits of v, the highest of them first; n may be at most 64, as v is shifted by
  // up to n - 1.
  void bits(uint64_t v, unsigned n) {
    if (widths) widths->push_back(uint8_t(n));
    for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
  }
  // A new octet starts as zero whenever the count is a multiple of 8, so that just the ones need
  // setting: the 11th bit (n_ = 10) lands in octet 1 as 0x80 >> 2 = 0x20.
  void bit(bool b) {
    if (n_ % 8 == 0) out_.push_back(0);
    if (b) out_.back() |= uint8_t(0x80 >> (n_ % 8));
    ++n_;
  }
  // Pads with zero bits to the next octet boundary; at a boundary it writes and records nothing.
  void align() {
    if (widths && n_ % 8) widths->push_back(0);
    while (n_ % 8) bit(false);
  }
  void octets(const uint8_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) bits(d[i], 8);
  }
  // The run is recorded in widths of at most 64, the first before the loop and the others at each
  // 64th bit: 150 bits give 64, 64 and 22.
  void bitsFrom(const uint8_t* d, size_t nbits) {
    if (widths) widths->push_back(uint8_t(nbits > 64 ? 64 : nbits));
    for (size_t i = 0; i < nbits; ++i) {
      if (widths && i && i % 64 == 0) widths->push_back(uint8_t(nbits - i > 64 ? 64 : nbits - i));
      bit((d[i / 8] >> (7 - i % 8)) & 1);
    }
  }
  size_t size() const { return n_; }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
  // Bits written; out_ holds this count rounded up to whole octets.
  size_t n_ = 0;
};

class Encoder {
 public:
  explicit Encoder(const Schema& s) : s_(s) {}
  std::string error;

  // The kind comes from the value, the constraints from its type's entry. A null pointer fails
  // here, so callers can pass on a chosen value or list item without testing it.
  bool value(const Value* v, Writer& w) {
    if (!v || v->type >= s_.typeCount) return fail("missing value");
    const TypeInfo& t = s_.types[v->type];
    switch (v->kind) {
      case Kind::Null:
        // NULL takes no bits at all; where an encoding has to stand alone, openOf, Parser::inner
        // and encodeValue turn the empty result into one zero octet.
        return true;
      case Kind::Boolean:
        w.bit(v->i != 0);
        return true;
      case Kind::Integer:
        return integer(t, v->i, w);
      case Kind::Enumerated:
        return enumerated(t, v, w);
      case Kind::BitString:
        return sizedString(t, v, 1, w);
      case Kind::OctetString:
        return sizedString(t, v, 8, w);
      case Kind::String:
        return charString(t, v, w);
      case Kind::Open:
      case Kind::ObjectId:
        return openOctets(v->bytes, v->count, w);
      case Kind::Sequence:
        return sequence(t, v, w);
      case Kind::SequenceOf:
        return sequenceOf(t, v, w);
      case Kind::Choice:
        return choice(t, v, w);
    }
    return fail("unknown kind");
  }

 private:
  const Schema& s_;

  bool fail(const std::string& what) {
    // The innermost failure is reported first and names the cause; the callers above it just
    // return false.
    if (error.empty()) error = what;
    return false;
  }

  // Writes v, an offset from the lower bound, as one of range possible values. It does not test v
  // < range: callers first sort out values beyond the root or the size bounds. A range of one
  // value takes no bits, since the reader knows it already.
  bool constrainedWhole(uint64_t range, uint64_t v, Writer& w) {
    if (range == 1) return true;
    // range 0 stands for 2^64: in aligned PER a length and octets, as any
    // range past 64K.
    if (!s_.aligned || (range != 0 && range <= 255)) {
      w.bits(v, range == 0 ? 64 : BitsFor(range));
      return true;
    }
    // In aligned PER a range of exactly 256 is one aligned octet, and one of 257 to 65536 is two,
    // whatever the value.
    if (range == 256) {
      w.align();
      w.bits(v, 8);
      return true;
    }
    if (range != 0 && range <= 65536) {
      w.align();
      w.bits(v, 16);
      return true;
    }
    // Larger aligned ranges drop leading zero octets and say how many octets are left, less one.
    // For range 2^32 and v = 0x1234: octets is 4, len is 2, so 1 goes into a 2-bit field, then
    // come the padding and the 16 bits 0x1234.
    unsigned octets = range == 0 ? 8 : (BitsFor(range) + 7) / 8;
    unsigned len = 1;
    while (len < 8 && (v >> (len * 8)) != 0) ++len;
    w.bits(len - 1, BitsFor(octets));
    w.align();
    w.bits(v, len * 8);
    return true;
  }

  // Length without a usable upper bound: one octet below 128, two octets starting with the bits 10
  // below 16384, so that 300 becomes 0x812C. Longer contents would have to be split into
  // fragments, which is refused here.
  bool generalLength(uint64_t n, Writer& w) {
    if (s_.aligned) w.align();
    if (n < 128) {
      w.bits(n, 8);
      return true;
    }
    if (n < 16384) {
      w.bits(0x8000 | n, 16);
      return true;
    }
    return fail("lengths of 16K and more are not encoded");
  }

  // Writes a size n, in the type's own units, as an offset within the size constraint when
  // ConstrainedLength says it applies (it also sets lb), else in the general form.
  bool length(const TypeInfo& t, bool extended, uint64_t n, Writer& w) {
    int64_t lb = 0;
    if (per::ConstrainedLength(t, extended, lb)) {
      if (int64_t(n) < lb || int64_t(n) > t.ub) return fail("size outside the constraint");
      if (t.ub == lb) return true;
      return constrainedWhole(uint64_t(t.ub - lb) + 1, n - uint64_t(lb), w);
    }
    return generalLength(n, w);
  }

  // Writes the extension bit for an extensible type. A type without the marker has no such bit, so
  // a value outside its constraint cannot be expressed and fails.
  bool extBit(const TypeInfo& t, bool ext, Writer& w) {
    if (t.flags & kExtensible) {
      w.bit(ext);
      return true;
    }
    return ext ? fail("value outside a constraint without extension marker") : true;
  }

  // Used for extension indices and addition counts, which are expected to be small: a 0 bit and
  // six bits below 64, else a 1 bit, a length and the octets. 300 gives the bit 1, the length 2
  // and the octets 01 2C.
  bool normallySmall(uint64_t n, Writer& w) {
    if (n < 64) {
      w.bit(false);
      w.bits(n, 6);
      return true;
    }
    w.bit(true);
    unsigned len = 1;
    while (len < 8 && (n >> (len * 8)) != 0) ++len;
    if (!generalLength(len, w)) return false;
    if (s_.aligned) w.align();
    w.bits(n, len * 8);
    return true;
  }

  bool openOctets(const uint8_t* d, size_t n, Writer& w) {
    if (!generalLength(n, w)) return false;
    w.octets(d, n);
    return true;
  }

  // The sub-encoding's fields were recorded as it was written; its octets
  // are copied, not read field by field.
  bool openOf(Writer& sub, Writer& w) {
    sub.widths = nullptr;
    // An open type holds at least one octet, so an empty encoding, such as that of NULL, becomes a
    // zero octet.
    if (sub.size() == 0) sub.bits(0, 8);
    sub.align();
    if (!generalLength(sub.bytes().size(), w)) return false;
    // Recording is switched off just for the copy and then restored; the length before it is still
    // recorded as a field.
    std::vector<uint8_t>* widths = w.widths;
    w.widths = nullptr;
    w.octets(sub.bytes().data(), sub.bytes().size());
    w.widths = widths;
    return true;
  }

  bool integer(const TypeInfo& t, int64_t v, Writer& w) {
    bool lb = t.flags & kHasLower, ub = t.flags & kHasUpper;
    // Bounds and value of a kUnsigned type are compared as unsigned, because a number past
    // INT64_MAX looks negative in the int64 fields.
    bool ext = (t.flags & kUnsigned)
                   ? (lb && uint64_t(v) < uint64_t(t.lb)) || (ub && uint64_t(v) > uint64_t(t.ub))
                   : (lb && v < t.lb) || (ub && v > t.ub);
    if (!extBit(t, ext, w)) return false;
    // Outside the root the bounds no longer apply, and the value is written as if unconstrained.
    if (ext) lb = ub = false;
    // The subtraction is done unsigned so that it cannot overflow. The full 64-bit range wraps to
    // 0, which constrainedWhole takes as 2^64.
    if (lb && ub)
      return constrainedWhole(uint64_t(t.ub) - uint64_t(t.lb) + 1, uint64_t(v) - uint64_t(t.lb), w);
    uint64_t raw;
    unsigned len = 1;
    // With a lower bound alone, the offset from it is never negative and needs no sign bit: 200
    // with lb 0 is the single octet C8.
    if (lb) {
      raw = uint64_t(v) - uint64_t(t.lb);
      while (len < 8 && (raw >> (len * 8)) != 0) ++len;
    } else {
      raw = uint64_t(v);
      // Without a lower bound the value is two's complement in the fewest octets that keep its
      // sign: 200 does not fit -128..127 and takes 00 C8, while -1 takes FF.
      while (len < 8) {
        int64_t lo = -(int64_t(1) << (len * 8 - 1)), hi = (int64_t(1) << (len * 8 - 1)) - 1;
        if (v >= lo && v <= hi) break;
        ++len;
      }
    }
    if (!generalLength(len, w)) return false;
    if (s_.aligned) w.align();
    w.bits(raw, len * 8);
    return true;
  }

  bool enumerated(const TypeInfo& t, const Value* v, Writer& w) {
    uint64_t idx = uint64_t(v->i);
    // Items past the root are counted from its end: with a root of 4, index 6 is written as the
    // extension bit and then 2.
    bool ext = idx >= t.root;
    if (!extBit(t, ext, w)) return false;
    if (!ext) return constrainedWhole(t.root, idx, w);
    return normallySmall(idx - t.root, w);
  }

  // BIT STRING (1-bit units) and OCTET STRING (8-bit units), the count in
  // units; octets are written one field each, bits in runs.
  bool sizedString(const TypeInfo& t, const Value* v, unsigned unit, Writer& w) {
    uint64_t n = v->count;
    bool ext = !per::SizeInRoot(t, n);
    if (!extBit(t, ext, w)) return false;
    const bool fixed = per::FixedSize(t, ext);
    // A fixed size is known to the reader and gets no length. The order is extension bit, length,
    // alignment, contents; the alignment belongs to the contents, so it must follow the length.
    if (!fixed && !length(t, ext, n, w)) return false;
    if (s_.aligned && per::StringAligns(fixed, n, unit)) w.align();
    if (unit == 8)
      w.octets(v->bytes, n);
    else
      w.bitsFrom(v->bytes, n);
    return true;
  }

  bool charString(const TypeInfo& t, const Value* v, Writer& w) {
    uint64_t n = v->count;
    bool ext = !per::SizeInRoot(t, n);
    if (!extBit(t, ext, w)) return false;
    if (t.strKind == kUTF8) {
      // n counts octets, not characters, for UTF-8; the length is asked for as for an extended
      // size, whatever ext is.
      if (!length(t, true, n, w)) return false;
      if (s_.aligned && n > 0) w.align();
      w.octets(v->bytes, n);
      return true;
    }
    const per::CharCoding cc = per::CharCodingOf(s_, t, s_.aligned);
    const unsigned b = cc.bits;
    if (!per::FixedSize(t, ext) && !length(t, ext, n, w)) return false;
    if (s_.aligned && per::CharsAlign(t, ext, n, b)) w.align();
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t c = v->bytes[i];
      uint64_t code = c;
      // An indexed alphabet writes a character's position, not its code: with the alphabet "ABC",
      // 'C' is written as 2. Otherwise the character's own code goes out in b bits.
      if (cc.indexed) {
        const void* at = std::memchr(cc.alphabet, c, cc.size);
        if (!at) return fail("character outside the alphabet");
        code = uint64_t(static_cast<const char*>(at) - cc.alphabet);
      }
      w.bits(code, b);
    }
    return true;
  }

  // A member left out of the encoding: absent, or equal to its DEFAULT.
  bool omitted(const MemberInfo& m, const Value* v) {
    // The presence bits and the members behind them are both decided here, so the two agree.
    if (!v) return true;
    if (!(m.flags & kHasDefault)) return false;
    if (v->flags & kDefaulted) return true;
    const DefaultInfo& d = s_.defaults[m.dflt];
    // A default without bytes is a plain number, compared with the value's i.
    if (d.bytes == kNoType) return v->i == d.value;
    // The default's length is kept in bits, an OCTET STRING's count in octets: a default of 16
    // bits matches a count of 2.
    uint64_t n = v->kind == Kind::OctetString ? uint64_t(d.value) / 8 : uint64_t(d.value);
    if (v->count != n) return false;
    size_t octets = v->kind == Kind::OctetString ? n : (n + 7) / 8;
    // The last octet is compared whole, bits past the count included; the parser's buffers start
    // zeroed, so those bits are zero in a parsed BIT STRING.
    return octets == 0 || std::memcmp(v->bytes, s_.defaultBytes + d.bytes, octets) == 0;
  }

  // Encodes the members [from, to) as a SEQUENCE body: first one presence bit per OPTIONAL or
  // DEFAULT member, then the values. Three optional members with the middle one absent give 101
  // and two values. It serves the root and each [[ ]] group.
  bool members(const MemberInfo* ms, uint32_t from, uint32_t to, const Value* v, Writer& w) {
    for (uint32_t i = from; i < to; ++i)
      if (ms[i].flags & (kOptional | kHasDefault)) w.bit(!omitted(ms[i], v->items[i]));
    for (uint32_t i = from; i < to; ++i) {
      if ((ms[i].flags & (kOptional | kHasDefault)) && omitted(ms[i], v->items[i])) continue;
      // Absence of a mandatory member is noticed here, not by the parser, which leaves members
      // that are not named as null.
      if (!v->items[i])
        return fail(std::string("mandatory member missing: ") + s_.name(ms[i].name));
      if (!value(v->items[i], w)) return false;
    }
    return true;
  }

  bool sequence(const TypeInfo& t, const Value* v, Writer& w) {
    const MemberInfo* ms = s_.members + t.first;
    uint32_t additions = 0;  // the highest addition with a member encoded
    for (uint32_t i = t.root; i < t.count && i < v->count; ++i)
      if (!omitted(ms[i], v->items[i]) && ms[i].group > additions) additions = ms[i].group;
    // Additions that are absent or equal to their DEFAULT do not count, so a value with nothing
    // else past the root is encoded without extensions.
    if (!extBit(t, additions > 0, w)) return false;
    if (!members(ms, 0, t.root, v, w)) return false;
    if (!additions) return true;
    // Being at least 1 here, the count is written less one. With additions 1 and 3 present, out
    // goes 2, then the bits 101, then two open types.
    if (!normallySmall(additions - 1, w)) return false;
    // Member range of each addition, found from runs of equal group numbers. A number without
    // members keeps the empty range {0, 0} and is written as not present.
    std::vector<std::pair<uint32_t, uint32_t>> spans(additions, {0, 0});
    for (uint32_t i = t.root; i < t.count;) {
      uint32_t e = i;
      while (e < t.count && ms[e].group == ms[i].group) ++e;
      if (ms[i].group >= 1 && ms[i].group <= additions) spans[ms[i].group - 1] = {i, e};
      i = e;
    }
    std::vector<bool> present(additions, false);
    for (uint32_t j = 0; j < additions; ++j)
      for (uint32_t i = spans[j].first; i < spans[j].second; ++i)
        if (!omitted(ms[i], v->items[i])) present[j] = true;
    for (uint32_t j = 0; j < additions; ++j) w.bit(present[j]);
    for (uint32_t j = 0; j < additions; ++j) {
      if (!present[j]) continue;
      // Each addition is wrapped with a length, so that a reader lacking it can skip it. A writer
      // of its own makes alignment inside count from the addition's first bit.
      Writer sub;
      sub.widths = w.widths;
      uint32_t i = spans[j].first;
      // A [[ ]] group is encoded like a SEQUENCE, with its own presence bits; a lone addition is
      // just its value.
      if (ms[i].flags & kInGroup) {
        if (!members(ms, i, spans[j].second, v, sub)) return false;
      } else if (!value(v->items[i], sub)) {
        return false;
      }
      if (!openOf(sub, w)) return false;
    }
    return true;
  }

  bool sequenceOf(const TypeInfo& t, const Value* v, Writer& w) {
    uint64_t n = v->count;
    bool ext = !per::SizeInRoot(t, n);
    if (!extBit(t, ext, w)) return false;
    // Items follow one another with nothing between them, so the reader depends on this count, or
    // on the fixed size, to find the end.
    if (!per::FixedSize(t, ext) && !length(t, ext, n, w)) return false;
    for (uint64_t i = 0; i < n; ++i)
      if (!value(v->items[i], w)) return false;
    return true;
  }

  bool choice(const TypeInfo& t, const Value* v, Writer& w) {
    uint64_t idx = v->count;
    bool ext = idx >= t.root;
    if (!extBit(t, ext, w)) return false;
    // A root alternative follows its index directly; an extension one is wrapped as an open type,
    // its index counted from the end of the root.
    if (!ext) {
      if (!constrainedWhole(t.root, idx, w)) return false;
      return value(v->chosen, w);
    }
    if (!normallySmall(idx - t.root, w)) return false;
    // The octets of an alternative the schema lacks are already encoded and go out as they stand,
    // under a length.
    if (v->flags & kUnknownAlt) {
      if (!v->chosen) return fail("unknown alternative without octets");
      return openOctets(v->chosen->bytes, v->chosen->count, w);
    }
    Writer sub;
    sub.widths = w.widths;
    if (!value(v->chosen, sub)) return false;
    return openOf(sub, w);
  }
};

// ---- value notation

class Parser {
 public:
  Parser(Tree& tree, std::string_view text) : tree_(tree), s_(tree.schema()), t_(text) {}
  std::string error;

  // Parses one value and insists that nothing but space and comments follows it.
  const Value* top(uint32_t type) {
    const Value* v = value(type, 0);
    if (v) {
      ws();
      if (p_ != t_.size()) return fail("text after the value");
    }
    return v;
  }

  // "value <Type> ::= "; the type or kNoType.
  uint32_t heading() {
    // Leaves p_ just behind "::=", where top() carries on, so heading() has to run first.
    ws();
    if (ident() != "value") return failType("expected \"value\"");
    std::string name = ident();
    uint32_t type = s_.findType(name);
    if (type == kNoType) return failType("no type " + name);
    ws();
    if (t_.substr(p_, 3) != "::=") return failType("expected ::=");
    p_ += 3;
    return type;
  }

 private:
  Tree& tree_;
  const Schema& s_;
  std::string_view t_;
  // Offset of the next character. It never passes t_.size(), which the substr calls depend on,
  // since substr throws for a start beyond the end.
  size_t p_ = 0;

  // Returning nullptr_t lets one call serve as the result of every method that returns a pointer.
  std::nullptr_t fail(const std::string& what) {
    if (error.empty()) error = what + " at offset " + std::to_string(p_);
    return nullptr;
  }
  uint32_t failType(const std::string& what) {
    fail(what);
    return kNoType;
  }

  void ws() {
    for (;;) {
      while (p_ < t_.size() && std::strchr(" \t\r\n", t_[p_])) ++p_;
      if (t_.substr(p_, 2) == "/*") {
        int depth = 0;
        while (p_ < t_.size()) {
          if (t_.substr(p_, 2) == "/*") {
            ++depth;
            p_ += 2;
          } else if (t_.substr(p_, 2) == "*/") {
            p_ += 2;
            if (--depth == 0) break;
          } else {
            ++p_;
          }
        }
        continue;
      }
      if (t_.substr(p_, 2) == "--") {
        // Ends at the line's end or at the next "--", whichever comes first; text after a closing
        // "--" is parsed again.
        p_ += 2;
        while (p_ < t_.size() && t_[p_] != '\n' && t_.substr(p_, 2) != "--") ++p_;
        if (t_.substr(p_, 2) == "--") p_ += 2;
        continue;
      }
      return;
    }
  }
  // Skips space and comments even when the answer is false.
  bool peek(char c) {
    ws();
    return p_ < t_.size() && t_[p_] == c;
  }
  bool take(char c) {
    if (!peek(c)) return false;
    ++p_;
    return true;
  }
  std::string ident() {
    ws();
    size_t b = p_;
    // A '-' belongs to the name just when another character other than '-' follows, so that
    // "foo--note" gives "foo" and leaves the comment to ws(). With no name here the result is
    // empty, which the callers' look-ups and comparisons turn into an error.
    while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) ||
                              (t_[p_] == '-' && p_ + 1 < t_.size() && t_[p_ + 1] != '-')))
      ++p_;
    return std::string(t_.substr(b, p_ - b));
  }
  bool number(int64_t& out) {
    ws();
    size_t b = p_;
    if (p_ < t_.size() && t_[p_] == '-') ++p_;
    while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
    // No digits: the position is put back, so that the caller can try a name at the same place.
    if (p_ == b || (p_ == b + 1 && t_[b] == '-')) {
      p_ = b;
      return false;
    }
    std::string digits(t_.substr(b, p_ - b));
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number fail.
    errno = 0;
    out = std::strtoll(digits.c_str(), nullptr, 10);
    return errno == 0;
  }
  // A number of an unsigned 64-bit type, kept in the int64's bits.
  bool unsignedNumber(int64_t& out) {
    // Takes no sign. Numbers up to 2^64 - 1 fit, the largest being held as -1 in the int64.
    ws();
    size_t b = p_;
    while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
    if (p_ == b) return false;
    std::string digits(t_.substr(b, p_ - b));
    errno = 0;
    out = int64_t(std::strtoull(digits.c_str(), nullptr, 10));
    return errno == 0;
  }
  // 'xxx'B or 'xxx'H: the digits and the radix letter.
  bool quoted(std::string& digits, char& radix) {
    if (!take('\'')) return false;
    size_t e = t_.find('\'', p_);
    // The radix letter must stand directly behind the closing quote, so a quote at the very end is
    // refused.
    if (e == std::string_view::npos || e + 1 >= t_.size()) return false;
    digits.clear();
    for (size_t i = p_; i < e; ++i)
      if (!std::isspace(static_cast<unsigned char>(t_[i]))) digits += t_[i];
    radix = t_[e + 1];
    p_ = e + 2;
    return radix == 'B' || radix == 'H';
  }

  Value* node(uint32_t type) {
    // Arena memory comes uncleared, so each field is set here. The type number must be valid
    // already; value() tests it first.
    Value* v = static_cast<Value*>(tree_.arena().alloc(sizeof(Value)));
    if (!v) return fail("value too large");
    const TypeInfo& t = s_.types[type];
    v->type = type;
    v->proto = t.proto;
    v->count = 0;
    v->kind = t.kind;
    v->flags = t.kind == Kind::Integer && (t.flags & kUnsigned) ? kUnsignedInt : 0;
    v->i = 0;
    return v;
  }
  uint8_t* bytes(size_t n) {
    // At least one byte is asked for, so that null means the arena is full and not that the string
    // is empty. The zeros matter because bitsOrHex sets bits by OR.
    auto* b = static_cast<uint8_t*>(tree_.arena().alloc(n ? n : 1));
    if (b) std::memset(b, 0, n ? n : 1);
    return b;
  }

  // 'bits'B or 'hex'H into v->bytes; count in bits.
  bool bitsOrHex(Value* v, size_t& bitCount) {
    std::string d;
    char radix;
    if (!quoted(d, radix)) return false;
    // The callers set v->count from this, as its unit depends on the kind. 'A5C'H gives 12 bits in
    // the octets A5 C0.
    bitCount = radix == 'B' ? d.size() : d.size() * 4;
    uint8_t* b = bytes((bitCount + 7) / 8 + 1);
    if (!b) return false;
    for (size_t i = 0; i < d.size(); ++i) {
      int x;
      if (radix == 'B') {
        if (d[i] != '0' && d[i] != '1') return false;
        if (d[i] == '1') b[i / 8] |= uint8_t(0x80 >> (i % 8));
        continue;
      }
      char c = d[i];
      x = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                 : -1;
      if (x < 0) return false;
      b[i / 2] |= uint8_t(i % 2 ? x : x << 4);
    }
    v->bytes = b;
    return true;
  }

  // CONTAINING value / Type : value: the inner value encoded into v.
  bool inner(uint32_t type, Value* v, int depth, bool bitsCount) {
    // The inner tree serves just for this encoding. Its octets are copied into the arena, because
    // the Writer's buffer ends with this call.
    const Value* in = value(type, depth + 1);
    if (!in) return false;
    Encoder e(s_);
    Writer w;
    if (!e.value(in, w)) return bool(fail("inner value: " + e.error));
    if (w.size() == 0) w.bits(0, 8);
    w.align();
    uint8_t* b = bytes(w.bytes().size());
    if (!b) return false;
    std::memcpy(b, w.bytes().data(), w.bytes().size());
    v->bytes = b;
    // The padding counts as contents: an inner encoding of 13 bits gives an OCTET STRING of 2
    // octets or a BIT STRING of 16 bits.
    v->count = uint32_t(bitsCount ? w.bytes().size() * 8 : w.bytes().size());
    return true;
  }

  // Parses one value of the given type and leaves p_ just behind it. The depth bound keeps deeply
  // nested text from using up the stack.
  const Value* value(uint32_t type, int depth) {
    if (type >= s_.typeCount) return fail("bad type");
    if (depth > 200) return fail("nesting too deep");
    Value* v = node(type);
    if (!v) return nullptr;
    const TypeInfo& t = s_.types[type];
    switch (t.kind) {
      case Kind::Null:
        if (ident() != "NULL") return fail("expected NULL");
        return v;
      case Kind::Boolean: {
        std::string w = ident();
        if (w != "TRUE" && w != "FALSE") return fail("expected TRUE or FALSE");
        v->i = w == "TRUE";
        return v;
      }
      case Kind::Integer:
        if (!((t.flags & kUnsigned) ? unsignedNumber(v->i) : number(v->i)))
          return fail("expected a number");
        return v;
      case Kind::Enumerated: {
        // An identifier cannot start with a digit, so a number here means an extension item the
        // schema lacks. An index below t.count, negative ones included, is refused: known items go
        // by name.
        if (number(v->i)) {
          if (v->i < t.count) return fail("enumerated number of a known item");
          v->flags |= kUnknownAlt;
          return v;
        }
        std::string w = ident();
        int k = s_.findMember(type, w);
        if (k < 0) return fail("no item " + w);
        v->i = k;
        return v;
      }
      case Kind::BitString:
      case Kind::OctetString: {
        bool isBits = t.kind == Kind::BitString;
        ws();
        if (t_.substr(p_, 10) == "CONTAINING") {
          p_ += 10;
          if (t.sub == kNoType) return fail("CONTAINING without a contents constraint");
          return inner(t.sub, v, depth, isBits) ? v : nullptr;
        }
        size_t n = 0;
        if (!bitsOrHex(v, n)) return fail("expected a bit or octet string");
        if (!isBits && n % 8) return fail("odd number of hex digits");
        v->count = uint32_t(isBits ? n : n / 8);
        return v;
      }
      case Kind::String: {
        if (!take('"')) return fail("expected a string");
        // The printer writes strings as they stand: the string ends at the
        // quote that a separator or the end follows.
        size_t e = p_;
        // In "a "b" c" the second quote is followed by b and the third by a blank and c, so both
        // belong to the string, and the fourth ends it.
        for (;; ++e) {
          e = t_.find('"', e);
          if (e == std::string_view::npos) return fail("unterminated string");
          size_t k = e + 1;
          while (k < t_.size() && (t_[k] == ' ' || t_[k] == '\t' || t_[k] == '\r')) ++k;
          if (k >= t_.size() || t_[k] == ',' || t_[k] == '\n' || t_[k] == '}') break;
        }
        uint8_t* b = bytes(e - p_ + 1);
        if (!b) return nullptr;
        std::memcpy(b, t_.data() + p_, e - p_);
        v->bytes = b;
        v->count = uint32_t(e - p_);
        p_ = e + 1;
        return v;
      }
      case Kind::Open:
      case Kind::ObjectId: {
        // A quote starts octets taken as they are; otherwise a type name says how to parse and
        // encode what follows.
        if (peek('\'')) {
          size_t n = 0;
          if (!bitsOrHex(v, n) || n % 8) return fail("expected octets");
          v->count = uint32_t(n / 8);
          return v;
        }
        std::string name = ident();
        uint32_t in = s_.findType(name);
        if (in == kNoType) return fail("no type " + name);
        if (!take(':')) return fail("expected :");
        return inner(in, v, depth, false) ? v : nullptr;
      }
      case Kind::Sequence: {
        if (!take('{')) return fail("expected {");
        // One slot more than needed, so that a type without members still gets an array, and null
        // means the arena is full.
        v->items = static_cast<Value**>(tree_.arena().alloc(sizeof(Value*) * (t.count + 1)));
        if (!v->items) return fail("value too large");
        v->count = t.count;
        for (uint32_t i = 0; i < t.count; ++i) v->items[i] = nullptr;
        if (take('}')) return v;
        // Members are placed by name, so their order in the text is free; a name given twice keeps
        // the later value.
        do {
          std::string name = ident();
          int k = s_.findMember(type, name);
          if (k < 0) return fail("no member " + name);
          const Value* m = value(s_.member(type, uint32_t(k)).type, depth + 1);
          if (!m) return nullptr;
          v->items[k] = const_cast<Value*>(m);
        } while (take(','));
        if (!take('}')) return fail("expected }");
        return v;
      }
      case Kind::SequenceOf: {
        if (!take('{')) return fail("expected {");
        // The number of items is not known before the closing brace, so they are gathered here
        // first and then copied to an array of the right size.
        std::vector<const Value*> items;
        if (!peek('}')) {
          do {
            const Value* m = value(t.sub, depth + 1);
            if (!m) return nullptr;
            items.push_back(m);
          } while (take(','));
        }
        if (!take('}')) return fail("expected }");
        v->items = static_cast<Value**>(tree_.arena().alloc(sizeof(Value*) * (items.size() + 1)));
        if (!v->items) return fail("value too large");
        for (size_t i = 0; i < items.size(); ++i) v->items[i] = const_cast<Value*>(items[i]);
        v->count = uint32_t(items.size());
        return v;
      }
      case Kind::Choice: {
        int64_t idx;
        if (number(idx)) {
          // Up to what the value holds, past what the decoder keeps: fixtures
          // of indices it refuses.
          if (idx < t.count || idx > int64_t(UINT32_MAX)) return fail("bad alternative number");
          if (!take(':')) return fail("expected :");
          // The alternative has no type in the schema, so this node carries the CHOICE's own type
          // number and is turned into an Open value by hand. Encoder::choice reads its octets
          // directly.
          Value* o = node(type);
          if (!o) return nullptr;
          o->kind = Kind::Open;
          size_t n = 0;
          if (!bitsOrHex(o, n) || n % 8) return fail("expected octets");
          o->count = uint32_t(n / 8);
          v->count = uint32_t(idx);
          v->flags |= kUnknownAlt;
          v->chosen = o;
          return v;
        }
        std::string name = ident();
        int k = s_.findMember(type, name);
        if (k < 0) return fail("no alternative " + name);
        if (!take(':')) return fail("expected :");
        const Value* c = value(s_.member(type, uint32_t(k)).type, depth + 1);
        if (!c) return nullptr;
        v->count = uint32_t(k);
        v->chosen = const_cast<Value*>(c);
        return v;
      }
    }
    return fail("unknown kind");
  }
};

}  // namespace

// The result lives in the tree's arena and ends with the tree or its reset. error may be null, and
// is left untouched on success.
const Value* parseValueText(Tree& tree, uint32_t type, std::string_view value, std::string* error) {
  Parser p(tree, value);
  const Value* v = p.top(type);
  if (!v && error) *error = p.error;
  return v;
}

EncodeResult encodeValue(const Schema& s, const Value* v, std::vector<uint8_t>* widths) {
  EncodeResult r;
  Encoder e(s);
  Writer w;
  w.widths = widths;
  if (!e.value(v, w)) {
    r.error = e.error;
    return r;
  }
  // Taken before padding: a NULL reports 0 bits but still gives one zero octet.
  r.bits = w.size();
  if (w.size() == 0) w.bits(0, 8);
  w.align();
  r.bytes = std::move(w.bytes());
  r.ok = true;
  // v cannot be null here, as Encoder::value would have failed on it.
  r.type = v->type;
  return r;
}

EncodeResult encodeValueText(const Schema& s, uint32_t type, std::string_view value) {
  // The tree may end with this call, since the result holds its own copy of the octets.
  Tree tree(s);
  EncodeResult r;
  const Value* v = parseValueText(tree, type, value, &r.error);
  if (!v) return r;
  return encodeValue(s, v);
}

EncodeResult encodeValueText(const Schema& s, std::string_view text) {
  Tree tree(s);
  Parser p(tree, text);
  EncodeResult r;
  // The same parser goes on from heading() to top(), so offsets in errors count from the start of
  // the whole text.
  uint32_t type = p.heading();
  if (type == kNoType) {
    r.error = p.error;
    return r;
  }
  const Value* v = p.top(type);
  if (!v) {
    r.error = p.error;
    return r;
  }
  return encodeValue(s, v);
}

}  // namespace asn1
