// Value printers.

#include "asn1/print.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace asn1 {
namespace {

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
constexpr HexPairs kHexPairs;

// The eight binary digits of every octet, most significant first.
struct BitDigits {
  char c[256][8];
  constexpr BitDigits() : c() {
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b) c[i][b] = (i >> (7 - b)) & 1 ? '1' : '0';
  }
};
constexpr BitDigits kBitDigits;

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
constexpr TwoDigits kTwoDigits;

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
constexpr uint32_t kBitsInLine = 4096;
constexpr uint32_t kBitsWhole = 4000;

constexpr char kSpaces[] = "                                                                ";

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
  // The member path of what is being printed, one step a level, each kept
  // by the printing function of its level and linked to the one above it;
  // made into text only for a failure report.
  struct Step {
    const char* name;  // null: the list index
    uint32_t index;
    const Step* up;
  };
  const Step* top = nullptr;
  std::string path() const {
    std::vector<const Step*> down;
    for (const Step* st = top; st != nullptr; st = st->up) down.push_back(st);
    std::string p;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
      const Step& st = **it;
      if (st.name == nullptr) {
        p += '[';
        p += std::to_string(st.index);
        p += ']';
      } else {
        if (!p.empty()) p += '.';
        p += st.name;
      }
    }
    return p;
  }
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

bool constructed(const Value* v) {
  return v->kind == Kind::Sequence || v->kind == Kind::SequenceOf;
}

// Copies a name or a value's text of n bytes; `wide` when 32 bytes can be
// read from `from`, and the caller has 32 bytes of room: a text of up to 32
// (most of them) then goes in one fixed-size copy, not a library call.
[[gnu::always_inline]] inline char* copyText(char* to, const char* from, size_t n, bool wide) {
  if (wide && n <= 32)
    std::memcpy(to, from, 32);
  else
    std::memcpy(to, from, n);
  return to + n;
}

// Texts of the values without digits, each readable 32 wide.
constexpr char kTrue[32] = "TRUE", kFalse[32] = "FALSE", kNull[32] = "NULL";

// The text of a number, a known enumerated item, a BOOLEAN or NULL, as
// vnSimple writes it: a number as digitsAt writes `number` (text null),
// else `text`. len is the text's length, for a number the most it takes.
// wide: the text is readable 32 wide. False for any other value.
struct LeafText {
  const char* text;
  size_t len;
  bool wide;
  int64_t number;
};
constexpr size_t kNumberMost = 21;
[[gnu::always_inline]] inline bool leafText(const Schema& s, const Value* m, LeafText& t) {
  const Kind k = m->kind;
  t.wide = true;
  t.number = m->i;
  t.text = nullptr;
  t.len = 0;
  if (k == Kind::Integer) {
    if (m->flags & kUnsignedInt) return false;
    t.len = kNumberMost;
  } else if (k == Kind::Enumerated) {
    if (m->flags & kUnknownAlt) return false;
    const TypeInfo& et = s.types[m->type];
    if (uint64_t(m->i) >= et.count) return false;
    const MemberInfo& item = s.members[et.first + uint32_t(m->i)];
    t.text = s.names + item.name;
    t.len = item.nameLength != 0 ? item.nameLength : std::strlen(t.text);
    t.wide = s.namesSize - item.name >= 32;
  } else if (k == Kind::Boolean) {
    t.text = m->i ? kTrue : kFalse;
    t.len = m->i ? 4 : 5;
  } else if (k == Kind::Null) {
    t.text = kNull;
    t.len = 4;
  } else {
    return false;
  }
  return true;
}

// Writes a leaf's text at p, with room for len + 32 bytes.
[[gnu::always_inline]] inline char* leafAt(char* p, const LeafText& t) {
  if (t.text == nullptr) return digitsAt(p, t.number);
  return copyText(p, t.text, t.len, t.wide);
}

// ---- X.680 value notation

void vn(const Schema& s, const Value* v, int ind, Out& o);

void vnSimple(const Schema& s, const Value* v, Out& o) {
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

bool vnInner(const Schema& s, const Value* parent, uint32_t index, const Value* m, int ind, Out& o);

// A step of the path for the failure report, for as long as its level is
// printed: a few stores, cheaper than asking whether a report can come.
struct PathStep : Out::Step {
  PathStep(Out& o, const char* name, bool index, uint32_t i)
      : Out::Step{index ? nullptr : name, i, o.top}, o_(o) {
    o.top = this;
  }
  ~PathStep() { o_.top = up; }
  PathStep(const PathStep&) = delete;
  PathStep& operator=(const PathStep&) = delete;
  Out& o_;
};

// Only these can be printed in place; a cheap test before the full one.
inline bool mayBeInner(const Out& o, const Value* m) {
  return o.inPlace && m &&
         (m->kind == Kind::Open || m->kind == Kind::OctetString || m->kind == Kind::BitString);
}

// The indentation, n spaces, at p, copied 64 at a time; 64 bytes of room
// past the n are needed.
[[gnu::always_inline]] inline char* spacesAt(char* p, int n) {
  for (; n > 64; n -= 64, p += 64) std::memcpy(p, kSpaces, 64);
  std::memcpy(p, kSpaces, 64);
  return p + (n > 0 ? n : 0);
}

// A SEQUENCE, or a SEQUENCE OF with items: opened with "{\n" written by the
// caller in the piece of its line, then its body.
inline bool opensInLine(const Value* m) {
  return m->kind == Kind::Sequence || (m->kind == Kind::SequenceOf && m->count != 0);
}
void seqBody(const Schema& s, const Value* v, int ind, Out& o);
void listBody(const Schema& s, const Value* v, int ind, Out& o);
inline void openedBody(const Schema& s, const Value* m, int ind, Out& o) {
  if (m->kind == Kind::Sequence)
    seqBody(s, m, ind, o);
  else
    listBody(s, m, ind, o);
}

// A member of a SEQUENCE whose value is a CHOICE of a known alternative,
// that alternative a SEQUENCE, a list with items or a value leafText
// writes: "name alternative : " and either the value or the line end, the
// indentation and "{\n" in one piece, then the body. False, with nothing
// written, for any other.
bool choiceMember(const Schema& s, const char* name, size_t nameLen, const MemberInfo& mi,
                  const Value* m, int ind, bool first, Out& o) {
  const Value* c = m->chosen;
  const TypeInfo& ct = s.types[m->type];
  if ((m->flags & kUnknownAlt) || c == nullptr || m->count >= ct.count || mayBeInner(o, c) ||
      ind + 2 > 64)
    return false;
  LeafText t;
  const bool opens = opensInLine(c);
  if (!opens && !leafText(s, c, t)) return false;
  const MemberInfo& ai = s.members[ct.first + m->count];
  const char* alt = s.names + ai.name;
  const size_t altLen = ai.nameLength != 0 ? ai.nameLength : std::strlen(alt);
  char* p = o.need(2 + 64 + nameLen + 32 + 1 + altLen + 32 + 4 + 64 + 2 + (opens ? 0 : t.len + 32));
  if (p == nullptr) return true;
  if (!first) {
    p[0] = ',';
    p[1] = '\n';
    p += 2;
  }
  p = spacesAt(p, ind);
  p = copyText(p, name, nameLen, s.namesSize - mi.name >= 32);
  *p++ = ' ';
  p = copyText(p, alt, altLen, s.namesSize - ai.name >= 32);
  if (!opens) {
    std::memcpy(p, " : ", 4);
    o.commit(leafAt(p + 3, t));
    return true;
  }
  std::memcpy(p, " : \n", 4);
  p = spacesAt(p + 4, ind + 2);
  p[0] = '{';
  p[1] = '\n';
  o.commit(p + 2);
  PathStep step(o, name, false, 0);
  PathStep altStep(o, alt, false, 0);
  openedBody(s, c, ind + 2, o);
  return true;
}

// A member of a SEQUENCE that seqBody does not write itself, named by its entry
// and at an indentation of 0 to 64: the separator, the indentation, the
// name and what follows on its line in one piece, then its value. True when
// it was written (or printing failed).
bool memberLine(const Schema& s, const Value* seq, uint32_t index, const MemberInfo& mi,
                const Value* m, int ind, bool first, Out& o) {
  const char* name = s.names + mi.name;
  const size_t nameLen = mi.nameLength != 0 ? mi.nameLength : std::strlen(name);
  const Kind k = m->kind;
  // A bit string is printed in place only when its type has a contained type.
  const bool bits = k == Kind::BitString && m->count <= kBitsInLine &&
                    (!o.inPlace || s.types[m->type].sub == kNoType);
  const bool opens = opensInLine(m);
  if (k == Kind::Choice && choiceMember(s, name, nameLen, mi, m, ind, first, o)) return true;
  char* p =
      o.need(2 + 64 + nameLen + 32 + 1 + (bits ? m->count + 3 + 8 : 0) + (opens ? 1 + 64 + 2 : 0));
  if (p == nullptr) return true;
  if (!first) {
    p[0] = ',';
    p[1] = '\n';
    p += 2;
  }
  p = spacesAt(p, ind);
  p = copyText(p, name, nameLen, s.namesSize - mi.name >= 32);
  *p++ = ' ';
  if (bits) {
    o.commit(bitsAt(p, m));
    return true;
  }
  if (opens) {
    *p++ = '\n';
    p = spacesAt(p, ind);
    p[0] = '{';
    p[1] = '\n';
    o.commit(p + 2);
    PathStep step(o, name, false, 0);
    openedBody(s, m, ind, o);
    return true;
  }
  o.commit(p);
  PathStep step(o, name, false, 0);
  if (mayBeInner(o, m) && vnInner(s, seq, index, m, ind, o)) return true;
  if (constructed(m)) {
    o.lit("\n");
    o.spaces(ind);
  }
  vn(s, m, ind, o);
  return true;
}

// n characters (at most 64 are moved) from `from` to `to` in one move of a
// fixed size, 32 or 64: the caller has made sure that both reach 64 bytes
// further, and what follows overwrites the bytes past n.
[[gnu::always_inline]] inline void moveUpTo64(char* to, const char* from, size_t n) {
  if (n <= 32)
    std::memcpy(to, from, 32);
  else
    std::memcpy(to, from, 64);
}

// The indentation for lines at ind (0 to 64) at p, as a fixed-size copy of
// 32 or 64 spaces (64 bytes of room are needed), of which the text that
// follows overwrites what is past ind.
[[gnu::always_inline]] inline char* indentAt(char* p, int ind) {
  if (ind <= 32)
    std::memcpy(p, kSpaces, 32);
  else
    std::memcpy(p, kSpaces, 64);
  return p + ind;
}

// Room for `want` bytes at p, the cursor of a printing function, whose
// block ends at lim: when the block has less, what is written goes to the
// Out and the cursor moves to the new room. False once printing failed;
// the Out's own cursor is then where it stands.
[[gnu::always_inline]] inline bool roomAt(char*& p, const char*& lim, size_t want, Out& o) {
  if (size_t(lim - p) >= want) return true;
  o.commit(p);
  p = o.need(want);
  lim = o.limit();
  return p != nullptr;
}

// A SEQUENCE's or list's closing line: "\n", the indentation and "}" in one
// piece when the block has room, else through the Out.
[[gnu::always_inline]] inline void closeAt(char* p, const char* lim, int ind, Out& o) {
  if (unsigned(ind) <= 64 && roomAt(p, lim, 1 + 64 + 1, o)) {
    *p = '\n';
    p = indentAt(p + 1, ind);
    *p = '}';
    o.commit(p + 1);
    return;
  }
  o.closeBrace(ind);
}

// A leaf's text at p as vnSimple writes it, for a signed number, a known
// enumerated item whose name length is kept, a BOOLEAN or NULL; the end of
// the text, or null (nothing written) for any other value. Room for 256 + 64
// bytes is needed; names before wideNames can be read 64 wide.
[[gnu::always_inline]] inline char* leafKindInto(const Schema& s, Kind kind, const Value* m,
                                                 char* p, size_t wideNames) {
  switch (kind) {
    case Kind::Integer:
      if (m->flags & kUnsignedInt) return nullptr;
      return digitsAt(p, m->i);
    case Kind::Enumerated: {
      if (m->flags & kUnknownAlt) return nullptr;
      const TypeInfo& et = s.types[m->type];
      if (uint64_t(m->i) >= et.count) return nullptr;
      const MemberInfo& item = s.members[et.first + uint32_t(m->i)];
      if (item.nameLength == 0) return nullptr;
      return copyText(p, s.names + item.name, item.nameLength, item.name < wideNames);
    }
    case Kind::Boolean:
      std::memcpy(p, m->i ? kTrue : kFalse, 8);
      return p + (m->i ? 4 : 5);
    case Kind::Null:
      std::memcpy(p, kNull, 4);
      return p + 4;
    default:
      return nullptr;
  }
}
[[gnu::always_inline]] inline char* leafInto(const Schema& s, const Value* m, char* p,
                                             size_t wideNames) {
  return leafKindInto(s, m->kind, m, p, wideNames);
}

// Members a SEQUENCE may have to be written whole by smallSeqAt, and the
// room that takes.
constexpr uint32_t kSmallSeq = 4;
constexpr size_t kSmallSeqRoom = 2 + kSmallSeq * (2 + 64 + 64 + 1 + 256 + 64) + 1 + 64 + 1;

// A SEQUENCE of up to kSmallSeq members whose present ones are all leaves
// that leafInto writes, at an indentation of 0 to 62, written whole at p as
// "{\n" and seqBody writes its body: without a call a level for the many
// small items of lists. Null for any other (what was written past p is
// then left to be written over). Room for kSmallSeqRoom bytes is needed.
[[gnu::always_inline]] inline char* smallSeqAt(const Schema& s, const Value* v, char* p, int ind,
                                               size_t wideNames) {
  const uint32_t count = v->count;
  const TypeInfo& t = s.types[v->type];
  if (count > kSmallSeq || count > t.count) return nullptr;
  const MemberInfo* const mis = s.members + t.first;
  const int mind = ind + 2;
  p[0] = '{';
  p[1] = '\n';
  p += 2;
  size_t sep = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Value* m = v->items[i];
    if (m == nullptr) continue;
    const MemberInfo& mi = mis[i];
    const size_t nameLen = mi.nameLength;
    // A name of 1 to 64 characters goes in one fixed-size copy.
    if (nameLen - 1 >= 64 || mi.name >= wideNames) return nullptr;
    std::memcpy(p, ",\n", 2);
    char* q = indentAt(p + sep, mind);
    const char* name = s.names + mi.name;
    moveUpTo64(q, name, nameLen);
    q += nameLen;
    *q++ = ' ';
    p = leafInto(s, m, q, wideNames);
    if (p == nullptr) return nullptr;
    sep = 2;
  }
  *p = '\n';
  p = indentAt(p + 1, ind);
  *p = '}';
  return p + 1;
}

// Members of a SEQUENCE from `from` on that seqBody's one-piece paths do
// not take (past those the type names, or too deep), each with its
// separator; first: none written before.
[[gnu::noinline]] void seqRest(const Schema& s, const Value* v, uint32_t from, int mind, bool first,
                               Out& o) {
  for (uint32_t i = from; i < v->count && o.ok; ++i) {
    const Value* m = v->items[i];
    if (!m) continue;
    if (!first) o.lit(",\n");
    first = false;
    o.spaces(mind);
    const char* name = putName(s, v, i, o);
    o.lit(" ");
    PathStep step(o, name, false, 0);
    if (mayBeInner(o, m) && vnInner(s, v, i, m, mind, o)) continue;
    if (constructed(m)) {
      o.lit("\n");
      o.spaces(mind);
    }
    vn(s, m, mind, o);
  }
}

// The members of a SEQUENCE after its "{\n", and its closing brace.
// The common lines (a leaf value, or a SEQUENCE or list opened in the line)
// are written here through a cursor held in registers, handed back to the
// Out only around the calls that write themselves: the block's place kept
// in the Out had to be read anew after every character written.
void seqBody(const Schema& s, const Value* v, int ind, Out& o) {
  const TypeInfo& t = s.types[v->type];
  const MemberInfo* const mis = s.members + t.first;
  const int mind = ind + 2;
  const uint32_t count = v->count;
  // Members the type names, at an indentation written in one copy, take the
  // one-piece paths.
  const uint32_t named = unsigned(mind) <= 64 ? (t.count < count ? t.count : count) : 0;
  Value* const* const items = v->items;
  const char* const names = s.names;
  // The separator before a member: none before the first.
  size_t sep = 0;
  char* p = o.cursor();
  const char* lim = o.limit();
  // Names before this offset in the table can be read 64 wide.
  const size_t wideNames = o.wideNames;
  // Where those names end: a name's place is tested, not its offset, as
  // it is worked out anyway.
  const char* const wideEnd = names + wideNames;
  const bool wideIndent = mind <= 32;
  // The members walked by pointers, not an index: the index, its limit and
  // the list's place did not all stay in registers.
  Value* const* pm = items;
  Value* const* const namedEnd = items + named;
  const MemberInfo* pmi = mis;
  for (; pm != namedEnd; ++pm, ++pmi) {
    const Value* m = *pm;
    if (m == nullptr) continue;
    const MemberInfo& mi = *pmi;
    const size_t nameLen = mi.nameLength;
    const char* name = names + mi.name;
    if (nameLen != 0 && name < wideEnd) [[likely]] {
      // The separator, the indentation, the name and a space, written ahead
      // of knowing the value: a member written elsewhere writes over them.
      // The room covers what follows on the line too (a CHOICE's alternative
      // and its value; names are under 256).
      if (!roomAt(p, lim, 2 + 64 + 256 + 1 + 256 + 4 + 256 + 64, o)) break;
      std::memcpy(p, ",\n", 2);
      char* q = p + sep;
      if (wideIndent)
        std::memcpy(q, kSpaces, 32);
      else
        std::memcpy(q, kSpaces, 64);
      q += mind;
      moveUpTo64(q, name, nameLen);
      if (nameLen > 64) [[unlikely]]
        std::memcpy(q + 64, name + 64, nameLen - 64);
      q += nameLen;
      *q++ = ' ';
      // One dispatch on the kind for the leaves and the rest: a table
      // jump, where the leaves' tests and then the others' were a chain.
      char* e = nullptr;
      switch (m->kind) {
        case Kind::Integer:
          e = leafKindInto(s, Kind::Integer, m, q, wideNames);
          break;
        case Kind::Enumerated:
          e = leafKindInto(s, Kind::Enumerated, m, q, wideNames);
          break;
        case Kind::Boolean:
          e = leafKindInto(s, Kind::Boolean, m, q, wideNames);
          break;
        case Kind::Null:
          e = leafKindInto(s, Kind::Null, m, q, wideNames);
          break;
        case Kind::Choice: {
          // "alternative : " and the value or the line end, the indentation
          // and "{\n", as choiceMember writes them, for the common ones.
          // An alternative written here, a leaf or one open in its line, is
          // none that may be printed in place.
          const Value* c = m->chosen;
          const TypeInfo& ct = s.types[m->type];
          if ((m->flags & kUnknownAlt) || c == nullptr || m->count >= ct.count) break;
          const MemberInfo& ai = s.members[ct.first + m->count];
          const size_t altLen = ai.nameLength;
          const char* alt = names + ai.name;
          if (altLen == 0 || alt >= wideEnd) break;
          moveUpTo64(q, alt, altLen);
          if (altLen > 64) [[unlikely]]
            std::memcpy(q + 64, alt + 64, altLen - 64);
          q += altLen;
          std::memcpy(q, " : \n", 4);
          if (char* e = leafInto(s, c, q + 3, wideNames)) {
            p = e;
            sep = 2;
            continue;
          }
          if (!opensInLine(c) || mind > 62) break;
          q = indentAt(q + 4, mind + 2);
          q[0] = '{';
          q[1] = '\n';
          o.commit(q + 2);
          sep = 2;
          {
            PathStep step(o, name, false, 0);
            PathStep altStep(o, alt, false, 0);
            openedBody(s, c, mind + 2, o);
          }
          p = o.cursor();
          lim = o.limit();
          if (!o.ok) break;
          continue;
        }
        case Kind::SequenceOf:
          if (m->count == 0) break;
          [[fallthrough]];
        case Kind::Sequence:
          // The line end, the indentation and "{\n".
          *q = '\n';
          q = indentAt(q + 1, mind);
          q[0] = '{';
          q[1] = '\n';
          o.commit(q + 2);
          sep = 2;
          {
            PathStep step(o, name, false, 0);
            openedBody(s, m, mind, o);
          }
          p = o.cursor();
          lim = o.limit();
          if (!o.ok) break;
          continue;
        default:
          break;
      }
      if (e != nullptr) {
        p = e;
        sep = 2;
        continue;
      }
      if (!o.ok) break;
    }
    o.commit(p);
    memberLine(s, v, uint32_t(pm - items), mi, m, mind, sep == 0, o);
    sep = 2;
    p = o.cursor();
    lim = o.limit();
    if (!o.ok) break;
  }
  // Printing failed: nothing more is written.
  if (pm != namedEnd) return;
  const uint32_t i = named;
  if (i < count) {
    o.commit(p);
    seqRest(s, v, i, mind, sep == 0, o);
    p = o.cursor();
    lim = o.limit();
  }
  closeAt(p, lim, ind, o);
}

// Item i of a SEQUENCE OF that listBody's one-piece paths do not take,
// with its separator.
[[gnu::noinline]] void listItem(const Schema& s, const Value* v, uint32_t i, int iind, Out& o) {
  const Value* item = v->items[i];
  if (i) o.lit(",\n");
  o.spaces(iind);
  PathStep step(o, nullptr, true, i);
  if (mayBeInner(o, item) && vnInner(s, v, i, item, iind, o)) return;
  vn(s, item, iind, o);
}

// The texts the items of a list of SEQUENCEs of one type have in common,
// made once a list: the opening of an item (",\n", the indentation and
// "{\n"), each member's line head (",\n", the indentation, the name and a
// space) and an item's closing line ("\n", the indentation and "}"), each
// in a slot copied 64 bytes at a time, from its start or past its ",\n".
// What the members' types and names were looked up for on every item is
// then one copy a line.
constexpr uint32_t kPlanMembers = 8;
// The room a planned item's members need, each at most a line head, a
// CHOICE's alternative and the longest leaf: asked for once an item.
constexpr size_t kPlanMemberRoom = 64 + 64 + 4 + 256 + 64;
constexpr size_t kPlanRoom = 64 + 2 + kPlanMembers * kPlanMemberRoom + 64;
constexpr size_t kPlanSlot = 80;
struct ItemPlan {
  uint32_t type;
  uint32_t members;
  uint8_t openLen;
  uint8_t closeLen;
  char open[kPlanSlot];
  char close[kPlanSlot];
  // Each member's line head with its length (0: it does not fit a slot),
  // side by side, for one pointer to walk them with the members.
  struct Head {
    uint8_t len;
    char text[kPlanSlot - 1];
  } heads[kPlanMembers];
  const MemberInfo* mis;
  // Every member's type is one whose values leafInto writes (but for the
  // odd value): the items go to planRun.
  bool leaves;
};

// A plan for the items of type `type` at the indentation iind (0 to 56);
// false when its type has more members than a plan holds.
inline bool makePlan(ItemPlan& pl, const Schema& s, uint32_t type, int iind) {
  const TypeInfo& t = s.types[type];
  if (t.count > kPlanMembers) return false;
  pl.type = type;
  pl.members = t.count;
  std::memcpy(pl.open, ",\n", 2);
  std::memcpy(pl.open + 2, kSpaces, 64);
  pl.open[2 + iind] = '{';
  pl.open[3 + iind] = '\n';
  pl.openLen = uint8_t(4 + iind);
  pl.close[0] = '\n';
  std::memcpy(pl.close + 1, kSpaces, 64);
  pl.close[1 + iind] = '}';
  pl.closeLen = uint8_t(2 + iind);
  const int mind = iind + 2;
  const MemberInfo* const mis = s.members + t.first;
  pl.mis = mis;
  pl.leaves = true;
  for (uint32_t k = 0; k < t.count; ++k) {
    const MemberInfo& mi = mis[k];
    if (mi.type >= s.typeCount) {
      pl.leaves = false;
    } else {
      const TypeInfo& mt = s.types[mi.type];
      const Kind mk = mt.kind;
      if (!(mk == Kind::Boolean || mk == Kind::Null || mk == Kind::Enumerated ||
            (mk == Kind::Integer && !(mt.flags & kUnsigned))))
        pl.leaves = false;
    }
    const char* name = s.names + mi.name;
    const size_t nameLen = mi.nameLength != 0 ? mi.nameLength : std::strlen(name);
    char* h = pl.heads[k].text;
    std::memcpy(h, ",\n", 2);
    std::memcpy(h + 2, kSpaces, 64);
    const size_t len = 2 + size_t(mind) + nameLen + 1;
    if (len > 64) {
      pl.heads[k].len = 0;
      pl.leaves = false;
      continue;
    }
    std::memcpy(h + 2 + mind, name, nameLen);
    h[len - 1] = ' ';
    pl.heads[k].len = uint8_t(len);
  }
  return true;
}

// Items from i on that are SEQUENCEs of a plan's type whose members are
// all leaves that leafInto writes, each with its separator, written from the
// Out's cursor; returns the index of the first other item, or of the item
// where printing failed. A loop of its own, for lists whose item type has
// leaves alone: the few values it keeps stay in registers, which listBody's
// many cases do not leave room for.
[[gnu::noinline]] uint32_t planRun(const Schema& s, const ItemPlan& pl, Value* const* items,
                                   uint32_t i, uint32_t count, Out& o) {
  char* p = o.cursor();
  const char* lim = o.limit();
  const size_t wideNames = o.wideNames;
  for (; i < count; ++i) {
    const Value* item = items[i];
    if (item == nullptr || item->type != pl.type || item->kind != Kind::Sequence ||
        item->count > pl.members)
      break;
    if (!roomAt(p, lim, kPlanRoom, o)) return i;
    char* const start = p;
    const size_t skip0 = i ? 0 : 2;
    moveUpTo64(p, pl.open + skip0, pl.openLen);
    p += pl.openLen - skip0;
    // The first member's line has no ",\n" before it.
    size_t skip = 2;
    const ItemPlan::Head* h = pl.heads;
    Value* const* const end = item->items + item->count;
    for (Value* const* pm = item->items; pm != end; ++pm, ++h) {
      const Value* m = *pm;
      if (m == nullptr) continue;
      const size_t len = h->len;
      moveUpTo64(p, h->text + skip, len);
      p = leafInto(s, m, p + len - skip, wideNames);
      if (p == nullptr) {
        // An odd value (an unknown enumerated item, say): the item is
        // written over by listBody.
        o.commit(start);
        return i;
      }
      skip = 0;
    }
    moveUpTo64(p, pl.close, pl.closeLen);
    p += pl.closeLen;
  }
  o.commit(p);
  return i;
}

// The items of a SEQUENCE OF after its "{\n", and its closing brace,
// written through a held cursor as seqBody writes its members.
void listBody(const Schema& s, const Value* v, int ind, Out& o) {
  const int iind = ind + 2;
  const uint32_t count = v->count;
  Value* const* const items = v->items;
  char* p = o.cursor();
  const char* lim = o.limit();
  uint32_t i = 0;
  // Small SEQUENCEs are tried whole while that mostly works: a list of
  // larger ones would pay for every try.
  int tries = iind <= 62 ? 2 : 0;
  // Items that are SEQUENCEs, in a list of more than one, by a plan.
  ItemPlan plan;
  plan.type = kNoType;
  plan.members = 0;
  plan.leaves = false;
  if (count >= 2 && iind >= 0 && iind <= 56 && items[0] != nullptr &&
      items[0]->kind == Kind::Sequence)
    makePlan(plan, s, items[0]->type, iind);
  const size_t wideNames = o.wideNames;
  if (iind >= 0 && iind <= 64) {
    for (; i < count; ++i) {
      const Value* item = items[i];
      if (plan.leaves && item != nullptr && item->type == plan.type &&
          item->kind == Kind::Sequence && item->count <= plan.members) {
        o.commit(p);
        i = planRun(s, plan, items, i, count, o);
        p = o.cursor();
        lim = o.limit();
        if (!o.ok) return;
        if (i == count) break;
        item = items[i];
      }
      if (item != nullptr && item->type == plan.type && item->kind == Kind::Sequence &&
          item->count <= plan.members) {
        // The opening, then the members' lines as seqBody writes them while
        // the plan has their heads and they are leaves, CHOICEs or open in
        // their line; seqRest writes from the first other on.
        if (!roomAt(p, lim, kPlanRoom, o)) return;
        const size_t skip0 = i ? 0 : 2;
        moveUpTo64(p, plan.open + skip0, plan.openLen);
        p += plan.openLen - skip0;
        // The first member's line has no ",\n" before it.
        size_t skip = 2;
        Value* const* const mems = item->items;
        const uint32_t n = item->count;
        const int mind = iind + 2;
        // The members walked by pointers, with their line heads.
        Value* const* pm = mems;
        Value* const* const end = mems + n;
        const ItemPlan::Head* h = plan.heads;
        for (; pm != end; ++pm, ++h) {
          const Value* m = *pm;
          if (m == nullptr) continue;
          const size_t len = h->len;
          if (len == 0) break;
          moveUpTo64(p, h->text + skip, len);
          char* q = p + len - skip;
          if (char* e = leafInto(s, m, q, wideNames)) {
            p = e;
            skip = 0;
            continue;
          }
          const char* name = s.names + plan.mis[pm - mems].name;
          if (m->kind == Kind::Choice) {
            // An alternative written here, a leaf or one open in its line,
            // is none that may be printed in place.
            const Value* c = m->chosen;
            const TypeInfo& ct = s.types[m->type];
            if ((m->flags & kUnknownAlt) || c == nullptr || m->count >= ct.count) break;
            const MemberInfo& ai = s.members[ct.first + m->count];
            const size_t altLen = ai.nameLength;
            if (altLen - 1 >= 64 || ai.name >= wideNames) break;
            const char* alt = s.names + ai.name;
            moveUpTo64(q, alt, altLen);
            q += altLen;
            std::memcpy(q, " : \n", 4);
            if (char* e = leafInto(s, c, q + 3, wideNames)) {
              p = e;
              skip = 0;
              continue;
            }
            if (!opensInLine(c)) break;
            q = indentAt(q + 4, mind + 2);
            q[0] = '{';
            q[1] = '\n';
            o.commit(q + 2);
            {
              PathStep itemStep(o, nullptr, true, i);
              PathStep step(o, name, false, 0);
              PathStep altStep(o, alt, false, 0);
              openedBody(s, c, mind + 2, o);
            }
          } else if (opensInLine(m)) {
            *q = '\n';
            q = indentAt(q + 1, mind);
            q[0] = '{';
            q[1] = '\n';
            o.commit(q + 2);
            {
              PathStep itemStep(o, nullptr, true, i);
              PathStep step(o, name, false, 0);
              openedBody(s, m, mind, o);
            }
          } else {
            break;
          }
          p = o.cursor();
          lim = o.limit();
          if (!roomAt(p, lim, kPlanRoom, o)) return;
          skip = 0;
        }
        if (pm != end) {
          o.commit(p);
          {
            PathStep itemStep(o, nullptr, true, i);
            seqRest(s, item, uint32_t(pm - mems), mind, skip == 2, o);
          }
          p = o.cursor();
          lim = o.limit();
          if (!o.ok) return;
          if (!roomAt(p, lim, 64, o)) return;
        }
        moveUpTo64(p, plan.close, plan.closeLen);
        p += plan.closeLen;
        continue;
      }
      LeafText lt;
      if (item != nullptr && item->kind == Kind::Sequence && tries > 0) {
        // A small SEQUENCE of leaves whole, with ",\n" and the indentation.
        if (!roomAt(p, lim, 2 + 64 + kSmallSeqRoom, o)) return;
        std::memcpy(p, ",\n", 2);
        if (char* e = smallSeqAt(s, item, indentAt(p + (i ? 2 : 0), iind), iind, o.wideNames)) {
          p = e;
          tries += tries < 4;
          continue;
        }
        --tries;
      }
      if (item != nullptr && opensInLine(item)) {
        // ",\n", the indentation and "{\n" in one piece.
        if (!roomAt(p, lim, 2 + 64 + 2, o)) return;
        std::memcpy(p, ",\n", 2);
        p += i ? 2 : 0;
        p = indentAt(p, iind);
        p[0] = '{';
        p[1] = '\n';
        o.commit(p + 2);
        {
          PathStep step(o, nullptr, true, i);
          openedBody(s, item, iind, o);
        }
      } else if (item != nullptr && leafText(s, item, lt)) {
        // ",\n", the indentation and the value in one piece.
        if (!roomAt(p, lim, 2 + 64 + lt.len + 32, o)) return;
        std::memcpy(p, ",\n", 2);
        p += i ? 2 : 0;
        p = leafAt(indentAt(p, iind), lt);
        continue;
      } else {
        o.commit(p);
        listItem(s, v, i, iind, o);
      }
      p = o.cursor();
      lim = o.limit();
      // Printing failed: nothing more is written.
      if (!o.ok) return;
    }
  }
  if (i < count) {
    o.commit(p);
    for (; i < count && o.ok; ++i) listItem(s, v, i, iind, o);
    p = o.cursor();
    lim = o.limit();
  }
  closeAt(p, lim, ind, o);
}

void vn(const Schema& s, const Value* v, int ind, Out& o) {
  if (!v) return;
  switch (v->kind) {
    case Kind::Sequence:
      o.lit("{\n");
      seqBody(s, v, ind, o);
      break;
    case Kind::SequenceOf:
      if (v->count == 0) {
        o.lit("{");
        o.closeBrace(ind);
        break;
      }
      o.lit("{\n");
      listBody(s, v, ind, o);
      break;
    case Kind::Choice: {
      if (v->flags & kUnknownAlt) {
        o.num(int64_t(v->count));
        o.lit(" : ");
        vnSimple(s, v->chosen, o);
        break;
      }
      const Value* c = v->chosen;
      const TypeInfo& t = s.types[v->type];
      if (c && opensInLine(c) && v->count < t.count && ind + 2 >= 0 && ind + 2 <= 64) {
        // "alternative : ", the line end, the indentation and "{\n" in one
        // piece.
        const MemberInfo& mi = s.members[t.first + v->count];
        const char* name = s.names + mi.name;
        const size_t nameLen = mi.nameLength != 0 ? mi.nameLength : std::strlen(name);
        char* p = o.need(nameLen + 32 + 4 + 64 + 2);
        if (p == nullptr) break;
        p = copyText(p, name, nameLen, s.namesSize - mi.name >= 32);
        std::memcpy(p, " : \n", 4);
        p = spacesAt(p + 4, ind + 2);
        p[0] = '{';
        p[1] = '\n';
        o.commit(p + 2);
        PathStep step(o, name, false, 0);
        openedBody(s, c, ind + 2, o);
        break;
      }
      const char* name = putName(s, v, v->count, o);  // a known alternative, as tested above
      o.lit(" : ");
      PathStep step(o, name, false, 0);
      if (mayBeInner(o, c) && vnInner(s, v, v->count, c, ind, o)) break;
      if (c && constructed(c)) {
        o.lit("\n");
        o.spaces(ind + 2);
        vn(s, c, ind + 2, o);
      } else {
        vn(s, c, ind, o);
      }
      break;
    }
    default:
      vnSimple(s, v, o);
  }
}

// Prints a contained value or a known open type in place; false when the
// member is printed as it stands.
bool vnInner(const Schema& s, const Value* parent, uint32_t index, const Value* m, int ind,
             Out& o) {
  const InPlace* ip = o.inPlace;
  if (!ip || !ip->tree || !m || o.nesting >= 8) return false;
  bool open = m->kind == Kind::Open;
  if (open) {
    if (parent->kind != Kind::Sequence || ip->tree->openType(parent, index) == kNoType)
      return false;
  } else if (m->kind != Kind::OctetString && m->kind != Kind::BitString) {
    return false;
  } else if (s.types[m->type].sub == kNoType) {
    return false;
  }
  if (ip->printsItself && ip->printsItself(ip->printsItselfCtx, s, parent, index)) return false;
  DecodeResult r = open ? ip->tree->open(parent, index) : ip->tree->contained(m);
  ++o.nesting;
  if (r) {
    if (open) {
      o.put(s.typeName(r.value->type));
      o.lit(" : ");
    } else {
      o.lit("CONTAINING ");
    }
    if (constructed(r.value)) {
      o.lit("\n");
      o.spaces(ind);
    }
    vn(s, r.value, ind, o);
  } else {
    uint32_t t = open ? ip->tree->openType(parent, index) : s.types[m->type].sub;
    if (ip->failed) {
      o.flush();  // the report follows what was printed before it
      ip->failed(ip->failedCtx, o.path().c_str(), s.typeName(t), r.status);
    }
    vnSimple(s, m, o);
    o.lit(" /* ");
    o.put(s.typeName(t));
    o.lit(": ");
    o.put(statusText(r.status));
    if (r.value) {
      o.lit("; partial value ");
      vn(s, r.value, ind, o);
    }
    o.lit(" */");
  }
  --o.nesting;
  return true;
}

// ---- name = value

void nm(const Schema& s, const Value* v, const char* rawName, int ind, Out& o,
        const NamedStyle& st) {
  if (!v || !o.ok) return;
  char fixed[160];
  const char* name = rawName;
  if (st.underscoreNames && std::strchr(rawName, '-')) {
    size_t n = 0;
    for (; rawName[n] && n + 1 < sizeof fixed; ++n) fixed[n] = rawName[n] == '-' ? '_' : rawName[n];
    fixed[n] = 0;
    name = fixed;
  }
  switch (v->kind) {
    case Kind::Sequence: {
      o.spaces(ind);
      o.put(name);
      o.lit(" {\n");
      for (uint32_t i = 0; i < v->count && o.ok; ++i)
        if (v->items[i]) nm(s, v->items[i], memberName(s, v, i), ind + st.indentStep, o, st);
      o.spaces(ind);
      o.lit("}\n");
      break;
    }
    case Kind::Choice: {
      o.spaces(ind);
      o.put(name);
      o.lit(" {\n");
      if (v->flags & kUnknownAlt) {
        char alt[32];
        std::snprintf(alt, sizeof alt, "extension%u", v->count);
        nm(s, v->chosen, alt, ind + st.indentStep, o, st);
      } else {
        nm(s, v->chosen, chosenName(s, v), ind + st.indentStep, o, st);
      }
      o.spaces(ind);
      o.lit("}\n");
      break;
    }
    case Kind::SequenceOf: {
      size_t len = std::strlen(name);
      char item[160];
      for (uint32_t i = 0; i < v->count && o.ok; ++i) {
        std::snprintf(item, sizeof item, "%.*s[%u]", int(len > 120 ? 120 : len), name, i);
        nm(s, v->items[i], item, ind, o, st);
      }
      break;
    }
    case Kind::OctetString:
      o.spaces(ind);
      if (st.octets) {
        if (o.ok) o.ok = st.octets(st.hookCtx, name, v->bytes, v->count, nullptr, nullptr);
        break;
      }
      o.put(name);
      o.lit(" = 0x");
      o.hex(v->bytes, v->count, false);
      o.lit("\n");
      break;
    default:
      o.spaces(ind);
      o.put(name);
      o.lit(" = ");
      vnSimple(s, v, o);
      o.lit("\n");
  }
}

// "value <Type> ::= ", the value and the line end.
bool valueNotation(const Schema& s, const Value* v, Out& o) {
  o.setSchema(s);
  o.lit("value ");
  o.put(s.typeName(v->type));
  o.lit(" ::= ");
  vn(s, v, 0, o);
  o.lit("\n");
  return o.flush();
}

}  // namespace

bool printValueNotationBody(const Schema& s, const Value* v, int indent, Sink sink, void* ctx) {
  Out o(sink, ctx, true);
  o.setSchema(s);
  vn(s, v, indent, o);
  return o.flush();
}

bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx) {
  if (!v) return false;
  Out o(sink, ctx, true);
  return valueNotation(s, v, o);
}

bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx,
                        const InPlace& inPlace) {
  if (!v) return false;
  Out o(sink, ctx, true);
  o.inPlace = &inPlace;
  return valueNotation(s, v, o);
}

bool printValueNotation(const Schema& s, const Value* v, LentBuffer& lent, const InPlace* inPlace) {
  if (!v) return false;
  Out o(lent);
  o.inPlace = inPlace;
  return valueNotation(s, v, o);
}

bool printNamed(const Schema& s, const Value* v, const char* printName, Sink sink, void* ctx,
                const NamedStyle& style) {
  if (!v) return false;
  Out o(sink, ctx);
  NamedStyle st = style;
  // The octet hook writes through the same sink.
  struct Bridge {
    const NamedStyle* user;
    Sink sink;
    void* ctx;
  } bridge{&style, sink, ctx};
  if (style.octets) {
    st.hookCtx = &bridge;
    st.octets = [](void* b, const char* name, const uint8_t* d, size_t n, Sink, void*) {
      auto* br = static_cast<Bridge*>(b);
      return br->user->octets(br->user->hookCtx, name, d, n, br->sink, br->ctx);
    };
  }
  nm(s, v, printName, 0, o, st);
  return o.ok;
}

bool StringSink::write(void* self, const char* text, size_t n) {
  auto* s = static_cast<StringSink*>(self);
  if (s->len + n + 1 > s->cap) return false;
  std::memcpy(s->buf + s->len, text, n);
  s->len += n;
  s->buf[s->len] = 0;
  return true;
}

}  // namespace asn1
