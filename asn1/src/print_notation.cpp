// X.680 value notation.

#include <string>

#include "asn1/print.h"
#include "member_path.h"
#include "print_out.h"

namespace asn1 {
namespace {

using printing::bitsAt;
using printing::digitsAt;
using printing::kBitsInLine;
using printing::kSpaces;
using printing::Out;
using printing::putName;
using printing::vnSimple;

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

void vn(const Schema& s, const Value* v, int ind, Out& o);

bool vnInner(const Schema& s, const Value* parent, uint32_t index, const Value* m, int ind, Out& o);

// A step of the path for the failure report, for as long as its level is
// printed.
struct PathStep : StepDown {
  PathStep(Out& o, const char* name, bool index, uint32_t i)
      : StepDown(o.top, index ? nullptr : name, i) {}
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
      ip->failed(ip->failedCtx, memberPath(o.top).c_str(), s.typeName(t), r.status);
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

}  // namespace asn1
