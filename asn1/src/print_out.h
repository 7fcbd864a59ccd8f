#pragma once
// What both printers write through: the output buffer (a block handed to
// the sink or lent by the caller, or every piece handed over as written),
// the digit tables behind it, and the text of the values that are neither
// constructed nor a CHOICE, which both forms write alike.

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "asn1/print.h"
#include "member_path.h"

namespace asn1::printing {

// The two upper-case hex digits of every octet.
struct HexPairs {
  char c[256][2];
  constexpr HexPairs() : c() {
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      c[i][0] = digits[i >> 4];
      c[i][1] = digits[i & 15];
    }
  }
};
inline constexpr HexPairs kHexPairs;

// The eight binary digits of every octet, most significant first.
struct BitDigits {
  char c[256][8];
  constexpr BitDigits() : c() {
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b) c[i][b] = (i >> (7 - b)) & 1 ? '1' : '0';
  }
};
inline constexpr BitDigits kBitDigits;

// The digits of every number under 100, two a number.
struct TwoDigits {
  char c[100][2];
  constexpr TwoDigits() : c() {
    for (int i = 0; i < 100; ++i) {
      c[i][0] = char('0' + i / 10);
      c[i][1] = char('0' + i % 10);
    }
  }
};
inline constexpr TwoDigits kTwoDigits;

// The decimal text of v at p (room for 21 bytes is needed). Written
// straight into the output: digits gathered in a buffer of their own and
// then copied wide were read back before their stores had landed, which
// stalled every number's line.
[[gnu::always_inline]] inline char* digitsAt(char* p, int64_t v) {
  uint64_t u = uint64_t(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  if (u < 10) {
    *p = char('0' + u);
    return p + 1;
  }
  if (u < 100) {
    std::memcpy(p, kTwoDigits.c[u], 2);
    return p + 2;
  }
  // Three and four digits (many counts and identities) without a call.
  if (u < 1000) {
    *p = char('0' + u / 100);
    std::memcpy(p + 1, kTwoDigits.c[u % 100], 2);
    return p + 3;
  }
  if (u < 10000) {
    std::memcpy(p, kTwoDigits.c[u / 100], 2);
    std::memcpy(p + 2, kTwoDigits.c[u % 100], 2);
    return p + 4;
  }
  return std::to_chars(p, p + 20, u).ptr;
}

// 'bits'B at p; room for count + 3 + 8 bytes is needed.
inline char* bitsAt(char* p, const Value* v) {
  *p++ = '\'';
  const uint32_t n = v->count;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8, p += 8) std::memcpy(p, kBitDigits.c[v->bytes[i / 8]], 8);
  if (i < n) {
    // The last octet's digits, of which those past the end are overwritten.
    std::memcpy(p, kBitDigits.c[v->bytes[i / 8]], 8);
    p += n - i;
  }
  *p++ = '\'';
  *p++ = 'B';
  return p;
}

// Bit strings up to this long are written in the piece of their line, or
// whole into the block (room for which is asked for in one piece).
inline constexpr uint32_t kBitsInLine = 4096;
inline constexpr uint32_t kBitsWhole = 4000;

inline constexpr char kSpaces[] =
    "                                                                ";

class Out {
 public:
  // buffered: pieces are gathered and handed to the sink in blocks, for a
  // caller whose sink only appends (value notation). Otherwise every piece
  // goes to the sink as it is written: the "name = value" style's octet hook
  // writes beside the printer and its callers' sinks take or refuse whole
  // pieces.
  // One that hands every piece over has no block (no room): room() and
  // need() then give none and spaces() goes through put().
  Out(Sink sink, void* ctx, bool buffered = false)
      : sink_(sink),
        ctx_(ctx),
        buffered_(buffered),
        buf_(buffered ? own_ : nullptr),
        cur_(buf_),
        end_(buffered ? own_ + sizeof own_ : nullptr) {}
  // Writes straight into the caller's buffer: no block of ours to copy.
  explicit Out(LentBuffer& lent)
      : sink_(nullptr),
        ctx_(nullptr),
        buffered_(true),
        lent_(&lent),
        buf_(lent.at),
        cur_(buf_),
        end_(lent.at != nullptr ? lent.at + lent.room : nullptr) {}
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  bool ok = true;
  // In-place printing of contained values (null: left as hex).
  const InPlace* inPlace = nullptr;
  // The member path of what is being printed, for a failure report.
  const MemberStep* top = nullptr;
  int nesting = 0;
  // Names in the schema's table before this offset can be read 64 bytes
  // wide (none until set for the schema printed).
  size_t wideNames = 0;
  void setSchema(const Schema& s) { wideNames = s.namesSize >= 64 ? s.namesSize - 63 : 0; }
  void put(const char* s, size_t n) {
    if (!buffered_) {
      if (ok && n) ok = sink_(ctx_, s, n);
      return;
    }
    if (n <= left()) {
      // Most pieces are a few characters: copied in place, not through a
      // library call.
      char* to = cur_;
      cur_ += n;
      if (n >= 8 && n <= 16) {
        // Two overlapping fixed-size copies, both inside the piece.
        std::memcpy(to, s, 8);
        std::memcpy(to + n - 8, s + n - 8, 8);
      } else if (n >= 4 && n < 8) {
        std::memcpy(to, s, 4);
        std::memcpy(to + n - 4, s + n - 4, 4);
      } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = s[i];
      } else {
        std::memcpy(to, s, n);
      }
      return;
    }
    putLong(s, n);
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  template <size_t N>
  void lit(const char (&s)[N]) {
    put(s, N - 1);
  }
  [[gnu::always_inline]] void spaces(int n) {
    // An indentation is mostly under 64: one fixed-size copy of 64 spaces,
    // of which the next piece overwrites what is past n.
    if (n >= 0 && n <= 64 && left() >= 64) {
      std::memcpy(cur_, kSpaces, 64);
      cur_ += n;
      return;
    }
    manySpaces(n);
  }
  [[gnu::noinline]] void manySpaces(int n) {
    while (n > 0 && ok) {
      int k = n > 64 ? 64 : n;
      put(kSpaces, size_t(k));
      n -= k;
    }
  }
  // Room for n bytes written in place, then taken with commit(); null when
  // the pieces go to the sink one by one or the block has less room left.
  char* room(size_t n) { return n <= left() ? cur_ : nullptr; }
  // The same, handing over what is gathered when the block has less room
  // left; null once printing failed or when the pieces go one by one. n is
  // at most half the size of our own block.
  char* need(size_t n) { return n <= left() ? cur_ : needMore(n); }
  void commit(char* end) { cur_ = end; }
  // The place of the next text and the end of the block, for a printing
  // function that keeps them at hand while it writes its lines and hands
  // them back with commit() before anything else writes.
  char* cursor() const { return cur_; }
  const char* limit() const { return end_; }
  // "\n", the indentation and "}", in one piece when there is room.
  void closeBrace(int ind) {
    if (ind >= 0 && ind <= 64) {
      if (char* p = room(1 + 64 + 1)) {
        p[0] = '\n';
        std::memcpy(p + 1, kSpaces, 64);
        p[1 + ind] = '}';
        commit(p + 2 + ind);
        return;
      }
    }
    lit("\n");
    spaces(ind);
    lit("}");
  }
  size_t left() const { return size_t(end_ - cur_); }
  // Hands what is gathered to the sink; false once the sink refused.
  bool flush() { return handOver(0); }
  void num(int64_t v) {
    if (char* p = room(21)) {
      commit(digitsAt(p, v));
      return;
    }
    // snprintf took a quarter of the printing time.
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    put(b, size_t(r.ptr - b));
  }
  void integer(const Value* v) {
    if (!(v->flags & kUnsignedInt)) return num(v->i);
    char b[32];
    int n = std::snprintf(b, sizeof b, "%" PRIu64, uint64_t(v->i));
    put(b, size_t(n));
  }
  void bits(const Value* v) {
    if (buffered_ && v->count <= kBitsWhole) {
      // Straight into the block, eight digits at a time to the last.
      if (char* p = need(v->count + 3 + 8)) commit(bitsAt(p, v));
      return;
    }
    char buf[264];
    size_t k = 0;
    buf[k++] = '\'';
    const uint32_t n = v->count;
    // Whole octets eight digits at a time, from a table.
    uint32_t i = 0;
    for (; i + 8 <= n && ok; i += 8) {
      std::memcpy(buf + k, kBitDigits.c[v->bytes[i / 8]], 8);
      k += 8;
      if (k >= sizeof buf - 12) {
        put(buf, k);
        k = 0;
      }
    }
    for (; i < n && ok; ++i) buf[k++] = (v->bytes[i / 8] >> (7 - (i & 7))) & 1 ? '1' : '0';
    buf[k++] = '\'';
    buf[k++] = 'B';
    put(buf, k);
  }
  void hex(const uint8_t* d, size_t n, bool quoted) {
    if (n <= 2048 && buffered_) {
      // Straight into the block: two digits an octet, nothing to check.
      if (char* p = need(2 * n + 3)) {
        if (quoted) *p++ = '\'';
        for (size_t i = 0; i < n; ++i, p += 2) std::memcpy(p, kHexPairs.c[d[i]], 2);
        if (quoted) {
          p[0] = '\'';
          p[1] = 'H';
          p += 2;
        }
        commit(p);
      }
      return;
    }
    char buf[258];
    size_t k = 0;
    if (quoted) buf[k++] = '\'';
    for (size_t i = 0; i < n && ok; ++i) {
      std::memcpy(buf + k, kHexPairs.c[d[i]], 2);
      k += 2;
      if (k >= sizeof buf - 4) {
        put(buf, k);
        k = 0;
      }
    }
    if (quoted) {
      buf[k++] = '\'';
      buf[k++] = 'H';
    }
    put(buf, k);
  }

 private:
  // What is gathered goes to the sink, or back to the lender, who gives
  // room for at least `want` more bytes.
  bool handOver(size_t want) {
    if (lent_ == nullptr) {
      if (cur_ != buf_ && ok) ok = sink_(ctx_, buf_, size_t(cur_ - buf_));
      cur_ = buf_;
      return ok;
    }
    if (ok) {
      LentBuffer& l = *lent_;
      ok = l.take != nullptr && l.take(&l, size_t(cur_ - buf_), want);
      // A lender that gives less room than asked for has failed.
      if (ok && (l.at == nullptr ? want != 0 : l.room < want)) ok = false;
      buf_ = ok ? l.at : nullptr;
      end_ = ok && buf_ != nullptr ? buf_ + l.room : nullptr;
    }
    cur_ = buf_;
    return ok;
  }
  [[gnu::noinline]] char* needMore(size_t n) {
    if (!buffered_ || !ok) return nullptr;
    if (lent_ != nullptr) return handOver(n) ? buf_ : nullptr;
    flush();
    // Asking for more than a block is a fault of ours: it fails the
    // printing, never loses text unsaid.
    if (ok && n > left()) ok = false;
    return ok ? cur_ : nullptr;
  }
  // A piece that does not fit in what is left of the block.
  [[gnu::noinline]] void putLong(const char* s, size_t n) {
    if (lent_ != nullptr) {
      if (!handOver(n) || n == 0) return;
      std::memcpy(buf_, s, n);
      cur_ = buf_ + n;
      return;
    }
    flush();
    if (n > size_t(end_ - buf_)) {
      if (ok && n) ok = sink_(ctx_, s, n);
      return;
    }
    std::memcpy(buf_, s, n);
    cur_ = buf_ + n;
  }

  Sink sink_;
  void* ctx_;
  bool buffered_;
  LentBuffer* lent_ = nullptr;
  char own_[8192];
  // The block, its unwritten part from cur_ to end_; all null when the
  // pieces go to the sink one by one or printing failed.
  char* buf_;
  char* cur_;
  char* end_;
};

// Writes the name of member or item `index` of the value's type, as
// memberName gives it, with the length the tables keep for it (it is
// written for every member printed); returns the name.
inline const char* putName(const Schema& s, const Value* v, uint32_t index, Out& o) {
  const TypeInfo& t = s.types[v->type];
  if (index >= t.count) return "";
  const MemberInfo& m = s.members[t.first + index];
  const char* name = s.names + m.name;
  o.put(name, m.nameLength != 0 ? m.nameLength : std::strlen(name));
  return name;
}

// A value that is neither constructed nor a CHOICE, as value notation
// writes it; the "name = value" form writes the same after its "name = ".
inline void vnSimple(const Schema& s, const Value* v, Out& o) {
  switch (v->kind) {
    case Kind::Null:
      o.lit("NULL");
      break;
    case Kind::Boolean:
      if (v->i)
        o.lit("TRUE");
      else
        o.lit("FALSE");
      break;
    case Kind::Integer:
      o.integer(v);
      break;
    case Kind::Enumerated:
      if (v->flags & kUnknownAlt)
        o.num(v->i);
      else
        putName(s, v, uint32_t(v->i), o);  // a known item: kUnknownAlt is tested above
      break;
    case Kind::BitString:
      o.bits(v);
      break;
    case Kind::OctetString:
    case Kind::Open:
    case Kind::ObjectId:
      o.hex(v->bytes, v->count, true);
      break;
    case Kind::String:
      o.lit("\"");
      o.put(reinterpret_cast<const char*>(v->bytes), v->count);
      o.lit("\"");
      break;
    default:
      break;
  }
}

}  // namespace asn1::printing
