#include "nas/print.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <typeinfo>

#include "print_forms.h"

namespace nas {

// --- the text buffer ----------------------------------------------------------

namespace {
thread_local int32_t t_unreadLength = 0;
}  // namespace

NasText::NasText(char* text, size_t capacity, int32_t* textLength)
    : text_(text),
      capacity_(text != nullptr ? capacity : 0),
      textLength_(textLength != nullptr ? textLength : &t_unreadLength) {
  // Restarted with every text, so that it never runs past its range.
  if (textLength == nullptr) t_unreadLength = 0;
  // Nearly every text starts empty: its first octet says so without a
  // search.
  used_ = capacity_ == 0 || text_[0] == '\0' ? 0 : strnlen(text_, capacity_);
  // A buffer without a terminator inside its capacity takes nothing more.
  if (used_ == capacity_) {
    capacity_ = 0;
    used_ = 0;
  }
}

void NasText::AppendLong(const char* piece, size_t n) {
  if (n == 0) return;
  size_t room = capacity_ != 0 ? capacity_ - 1 - used_ : 0;
  if (n > room) {
    n = room;
    truncated_ = true;
  }
  if (n == 0) return;
  memcpy(text_ + used_, piece, n);
  used_ += n;
  text_[used_] = '\0';
  *textLength_ += static_cast<int32_t>(n);
}

void NasText::Append(const char* piece) {
  if (piece != nullptr) Append(piece, strlen(piece));
}

void NasText::AppendBlanksLong(size_t n) {
  static const char kBlanks[] = "                                ";
  while (n > 0) {
    const size_t k = n < 32 ? n : 32;
    Append(kBlanks, k);
    n -= k;
  }
}

void NasText::AppendLabel(int indent, const char* name) {
  AppendLabel(indent, name, name != nullptr ? strlen(name) : 0);
}

// A label that does not fit whole: piece by piece, each clipped to what is
// left.
void NasText::AppendLabelLong(int indent, const char* name, size_t n) {
  AppendBlanks(indent);
  Append(name, n);
  Append(": ", 2);
}

void NasText::Appendf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    Append(small, static_cast<size_t>(n));
  } else if (n > 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(big.data(), big.size(), format, again);
    Append(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

void AppendText(NasText& out, const char* piece) {
  out.Append(piece);
}

// --- helpers ------------------------------------------------------------------

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHexOctet(NasText& out, uint8_t o) {
  char h[2] = {kHex[o >> 4], kHex[o & 15]};
  out.Append(h, 2);
}

// The forms of the enumerated types whose names the printer looks at: the
// establishment cause prints its item text alone; the types measured in
// units print a number with its unit in front of the item text.
enum EnumForm : uint8_t {
  kEnumFormPlain,
  kEnumFormTextOnly,
  kEnumFormSduSize,
  kEnumFormBitRate,
  kEnumFormTransferDelay,
  kEnumFormBitRateExt,
};

// The kept lengths of the names tell nearly all of them apart without a
// comparison of their characters.
EnumForm EnumFormOf(const NasEnumDesc* type) {
  if (type == nullptr) return kEnumFormPlain;
  if (NameIs(type, "ChannelRequest_EstablishmentCause")) return kEnumFormTextOnly;
  const char* typeName = type->Name();
  if (type->name.Size() <= 14 || typeName[0] != 'Q' || memcmp(typeName, "QualityOfServ_", 14) != 0)
    return kEnumFormPlain;
  const char* unit = typeName + 14;
  if (SameName(unit, "MaximumSDUSize")) return kEnumFormSduSize;
  if (SameName(unit, "MaximumBitRateForUplink") || SameName(unit, "MaximumBitRateForDownlink"))
    return kEnumFormBitRate;
  if (SameName(unit, "TransferDelay")) return kEnumFormTransferDelay;
  if (SameName(unit, "MaximumBitRateForDownlinkExt") ||
      SameName(unit, "MaximumBitRateForUplinkExt") ||
      SameName(unit, "GuaranteedBitRateForDownlinkExt") ||
      SameName(unit, "GuaranteedBitRateForUplinkExt"))
    return kEnumFormBitRateExt;
  return kEnumFormPlain;
}

// The decimal digits of v, with its sign, ending just before end; returns
// the first.
char* SignedDigits(int32_t v, char* end) {
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char* first = DecimalDigits(magnitude, end);
  if (v < 0) *--first = '-';
  return first;
}

// "<n> <unit>" (the item's number in front of its text).
void AppendAmount(NasText& out, int32_t n, const char* unit) {
  char digits[16];
  char* const end = digits + sizeof digits;
  const char* first = SignedDigits(n, end);
  out.Append(first, static_cast<size_t>(end - first));
  out.AppendChar(' ');
  out.Append(unit);
}

// The number in front of the item text for the types measured in units;
// false for every other form.
bool AppendUnitText(NasText& out, EnumForm form, int32_t v) {
  auto in = [v](int lo, int hi) { return v >= lo && v <= hi; };
  switch (form) {
    case kEnumFormSduSize:
      if (in(1, 150)) return AppendAmount(out, 10 * v, "octets"), true;
      break;
    case kEnumFormBitRate:
      if (in(1, 63)) return AppendAmount(out, v, "kbps"), true;
      if (in(64, 127)) return AppendAmount(out, 8 * v - 448, "kbps"), true;
      if (in(128, 254)) return AppendAmount(out, 64 * (v - 119), "kbps"), true;
      break;
    case kEnumFormTransferDelay:
      if (in(1, 15)) return AppendAmount(out, 10 * v, "ms"), true;
      if (in(16, 31)) return AppendAmount(out, 50 * v - 600, "ms"), true;
      if (in(32, 62)) return AppendAmount(out, 100 * v - 2200, "ms"), true;
      break;
    case kEnumFormBitRateExt:
      if (in(1, 74)) return AppendAmount(out, 100 * v + 8600, "kbps"), true;
      if (in(75, 186)) return AppendAmount(out, v - 58, "Mbps"), true;
      if (in(187, 250)) return AppendAmount(out, 2 * v - 244, "Mbps"), true;
      break;
    default:
      return false;
  }
  char digits[16];
  char* const end = digits + sizeof digits;
  end[-1] = ')';
  const char* first = SignedDigits(v, end - 1);
  out.Append("undefined(", 10);
  out.Append(first, static_cast<size_t>(end - first));
  return true;
}

// " (<item text>)" when there is one, then the end of the line.
void AppendItemText(NasText& out, const NasString* text) {
  if (text != nullptr) {
    out.Append(" (", 2);
    out.Append(text->Str(), text->Size());
    out.AppendChar(')');
  }
  out.AppendChar('\n');
}

}  // namespace

// --- dispatch -----------------------------------------------------------------

namespace {

// What PrintValue needs of a node: its type, that type's kind (-1 without a
// type), and whether both are this library's own classes, so that the node
// can be printed through static casts. The class records are compared by
// address (as ValueAs does); any other class takes the virtual calls.
struct NodeClass {
  const NasTypeDesc* type;
  int kind;
  bool exact;
};

inline NodeClass ClassOf(const NasValue* value) {
  const std::type_info* vt = &typeid(*value);
  const NasTypeDesc* type = nullptr;
  if (vt == &typeid(NasIntValue) || vt == &typeid(NasEnumValue)) {
    type = static_cast<const NasIntValue*>(value)->type;
    if (type != nullptr) {
      const std::type_info* tt = &typeid(*type);
      if (tt == &typeid(NasIntDesc)) return {type, kKindInt, true};
      if (tt == &typeid(NasEnumDesc)) return {type, kKindEnum, true};
    }
  } else if (vt == &typeid(NasStructValue)) {
    type = static_cast<const NasStructValue*>(value)->type;
    if (type != nullptr && &typeid(*type) == &typeid(NasStructDesc))
      return {type, kKindStruct, true};
  } else if (vt == &typeid(NasBinaryValue)) {
    type = static_cast<const NasBinaryValue*>(value)->type;
    if (type != nullptr && &typeid(*type) == &typeid(NasBinaryDesc))
      return {type, kKindBinary, true};
  } else if (vt == &typeid(NasUnionValue)) {
    type = static_cast<const NasUnionValue*>(value)->type;
    if (type != nullptr && &typeid(*type) == &typeid(NasUnionDesc)) return {type, kKindUnion, true};
  } else if (vt == &typeid(NasArrayValue)) {
    type = static_cast<const NasArrayValue*>(value)->type;
    if (type != nullptr && &typeid(*type) == &typeid(NasArrayDesc)) return {type, kKindArray, true};
  }
  type = value->Type();
  return {type, type != nullptr ? type->Kind() : -1, false};
}

void PrintNumberLine(const NasIntValue* iv, NasText& out) {
  out.AppendNumber(static_cast<uint32_t>(iv->value), false, "\n");
}

// A member's "name: " in front of its value, written with the value's line
// in one piece (name nullptr: no label).
struct LineLabel {
  int indent = 0;
  const char* name = nullptr;
  size_t nameSize = 0;

  size_t Blanks() const { return indent > 0 ? static_cast<size_t>(indent) : 0; }
  size_t Size() const { return name != nullptr ? Blanks() + nameSize + 2 : 0; }
  char* Put(char* p) const {
    if (name == nullptr) return p;
    p = NasText::PutText(NasText::PutBlanks(p, Blanks()), name, nameSize);
    p[0] = ':';
    p[1] = ' ';
    return p + 2;
  }
  // The label alone, each piece clipped to what is left.
  void Append(NasText& out) const {
    if (name != nullptr) out.AppendLabel(indent, name, nameSize);
  }
};

// The label, v and the line end in one write; false (nothing written) when
// they do not all fit.
bool AppendNumberLine(NasText& out, const LineLabel& label, uint32_t v) {
  const size_t digits = NasText::DigitCount(v);
  const size_t total = label.Size() + digits + 1;
  char* p = out.Reserve(total);
  if (p == nullptr) return false;
  p = NasText::PutNumber(label.Put(p), v, digits);
  *p = '\n';
  out.Commit(total);
  return true;
}

// " (", the item text and ")" when there is an item, then the line end;
// returns the position past them.
inline char* PutItemAndLineEnd(char* p, const NasString* item, size_t itemSize) {
  if (item == nullptr) {
    *p = '\n';
    return p + 1;
  }
  p[0] = ' ';
  p[1] = '(';
  p = NasText::PutText(p + 2, item->Str(), itemSize);
  p[0] = ')';
  p[1] = '\n';
  return p + 2;
}

// The label, v, " (", the item text and ")" (when there is an item), and the
// line end in one write; false (nothing written) when they do not all fit.
bool AppendEnumLine(NasText& out, const LineLabel& label, int32_t v, const NasString* item) {
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  const size_t digits = NasText::DigitCount(magnitude);
  const size_t textSize = item != nullptr ? item->Size() : 0;
  const size_t total =
      label.Size() + (v < 0 ? 1 : 0) + digits + (item != nullptr ? textSize + 4 : 1);
  char* p = out.Reserve(total);
  if (p == nullptr) return false;
  p = label.Put(p);
  if (v < 0) *p++ = '-';
  PutItemAndLineEnd(NasText::PutNumber(p, magnitude, digits), item, textSize);
  out.Commit(total);
  return true;
}

// A member's whole line assembled in place with moves of fixed width: room
// is asked for with this much to spare, so that the indent and short
// numbers can be written wider than they are. Without that room the
// general writers take the line piece by piece.
constexpr size_t kLineSlack = 16;

// indent blanks (up to 16 in one move, writing past them into the slack),
// the name and ": ".
inline char* PutLabelWide(char* p, size_t blanks, const char* name, size_t nameSize) {
  if (blanks <= 16) {
    static constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    memcpy(p, kBlanks, 16);
    p += blanks;
  } else {
    p = NasText::PutBlanks(p, blanks);
  }
  p = NasText::PutText(p, name, nameSize);
  p[0] = ':';
  p[1] = ' ';
  return p + 2;
}

// The decimal digits of v: the one- and two-digit values, most of them, in
// one move.
inline char* PutDecimal(char* p, uint32_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) return NasText::PutNumber(p, v, 2);
  return NasText::PutNumber(p, v, NasText::DigitCount(v));
}

// "name: v" and the line end; false (nothing written) without room to
// spare.
inline bool PutNumberMemberLine(NasText& out, size_t blanks, const char* name, size_t nameSize,
                                uint32_t v) {
  char* const start = out.Reserve(blanks + nameSize + 2 + 10 + 1 + kLineSlack);
  if (start == nullptr) return false;
  char* p = PutDecimal(PutLabelWide(start, blanks, name, nameSize), v);
  *p++ = '\n';
  out.Commit(static_cast<size_t>(p - start));
  return true;
}

// "name: v (item)" (or "name: v" without an item) and the line end; false
// (nothing written) without room to spare.
inline bool PutEnumMemberLine(NasText& out, size_t blanks, const char* name, size_t nameSize,
                              int32_t v, const NasString* item) {
  const size_t itemSize = item != nullptr ? item->Size() : 0;
  char* const start = out.Reserve(blanks + nameSize + 2 + 11 + itemSize + 4 + kLineSlack);
  if (start == nullptr) return false;
  char* p = PutLabelWide(start, blanks, name, nameSize);
  uint32_t magnitude = static_cast<uint32_t>(v);
  if (v < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  p = PutItemAndLineEnd(PutDecimal(p, magnitude), item, itemSize);
  out.Commit(static_cast<size_t>(p - start));
  return true;
}

// indent blanks, the name and ": " in one write when there is room to
// spare; else piece by piece, each clipped to what is left.
inline void AppendLabelWide(NasText& out, int indent, const char* name, size_t nameSize) {
  const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
  if (char* const start = out.Reserve(blanks + nameSize + 2 + kLineSlack)) {
    out.Commit(static_cast<size_t>(PutLabelWide(start, blanks, name, nameSize) - start));
    return;
  }
  out.AppendLabel(indent, name, nameSize);
}

// Whether the enumerated type prints as a plain number and item text
// (EnumFormOf's kEnumFormPlain), told by the kept name length and first
// character for nearly every type.
inline bool IsPlainEnum(const NasEnumDesc* type) {
  const size_t size = type->name.Size();
  if (size != sizeof "ChannelRequest_EstablishmentCause" - 1 &&
      (size <= 14 || type->Name()[0] != 'Q'))
    return true;
  return EnumFormOf(type) == kEnumFormPlain;
}

void PrintStructOf(const NasStructValue* sv, int indent, NasText& out);
void PrintUnionOf(const NasUnionValue* uv, int indent, NasText& out);
void PrintBinaryOf(const NasBinaryValue* bv, NasText& out);
void PrintArrayOf(const NasArrayValue* av, int indent, NasText& out);
void PrintEnumOf(const NasIntValue* iv, const NasEnumDesc* type, NasText& out,
                 const LineLabel& label = LineLabel());

// PrintValue for a node already classified.
void PrintNode(const NasValue* value, const NodeClass& c, int indent, NasText& out) {
  if (!c.exact) {
    switch (c.kind) {
      case kKindStruct:
        if (NameIs(c.type, "ASCII"))
          PrintAsciiValue(value, indent, out);
        else
          PrintStructValue(value, indent, out);
        break;
      case kKindUnion:
        PrintUnionValue(value, indent, out);
        break;
      case kKindInt:
        PrintIntValue(value, indent, out);
        break;
      case kKindBinary:
        PrintBinaryValue(value, indent, out);
        break;
      case kKindArray:
        PrintArrayValue(value, indent, out);
        break;
      case kKindEnum:
        PrintEnumValue(value, indent, out);
        break;
      default:
        break;
    }
    return;
  }
  switch (c.kind) {
    case kKindInt:
      PrintNumberLine(static_cast<const NasIntValue*>(value), out);
      break;
    case kKindEnum:
      PrintEnumOf(static_cast<const NasIntValue*>(value), static_cast<const NasEnumDesc*>(c.type),
                  out);
      break;
    case kKindStruct:
      if (NameIs(c.type, "ASCII"))
        PrintAsciiValue(value, indent, out);
      else
        PrintStructOf(static_cast<const NasStructValue*>(value), indent, out);
      break;
    case kKindUnion:
      PrintUnionOf(static_cast<const NasUnionValue*>(value), indent, out);
      break;
    case kKindBinary:
      PrintBinaryOf(static_cast<const NasBinaryValue*>(value), out);
      break;
    case kKindArray:
      PrintArrayOf(static_cast<const NasArrayValue*>(value), indent, out);
      break;
    default:
      break;
  }
}

// --- kinds --------------------------------------------------------------------

void PrintStructOf(const NasStructValue* sv, int indent, NasText& out) {
  const NasStructDesc* type = sv->type;
  out.AppendChar('\n');
  if (NameIs(type, "TP_PI")) {
    if (forms::IsQuietStruct(sv)) return;
    out.AppendChar('\n');
  }
  if (sv->slots == nullptr) return;  // every member absent
  NasValue* const* const slots = sv->slots;
  NasMemberDesc* const* const members = type->members.items;
  const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
  for (uint32_t i = 0, n = type->MemberCount(); i < n; ++i) {
    const NasValue* member = slots[i];
    if (member == nullptr) continue;  // absent members print nothing
    const NasMemberDesc* md = members[i];
    // Named numbers and enumerated values without a form of their own make
    // most of the lines: their line is written here in one piece, and
    // anything else (or a line without room to spare) takes the general
    // rule below.
    const std::type_info* const vt = &typeid(*member);
    if ((vt == &typeid(NasIntValue) || vt == &typeid(NasEnumValue)) && md != nullptr) {
      const auto* iv = static_cast<const NasIntValue*>(member);
      const NasIntDesc* it = iv->type;
      if (it != nullptr) {
        const std::type_info* const tt = &typeid(*it);
        const bool isInt = tt == &typeid(NasIntDesc);
        if (isInt || tt == &typeid(NasEnumDesc)) {
          // A width-0 field has no line at all, unless it is a present-only
          // member that shows its branch was taken.
          if (it->bitWidth == 0 && !md->presentOnly) continue;
          if (forms::MemberFormOf(md) == forms::kNoForm) {
            if (isInt) {
              if (PutNumberMemberLine(out, blanks, md->Name(), md->NameSize(),
                                      static_cast<uint32_t>(iv->value)))
                continue;
            } else {
              const auto* et = static_cast<const NasEnumDesc*>(it);
              if (IsPlainEnum(et) && PutEnumMemberLine(out, blanks, md->Name(), md->NameSize(),
                                                       iv->value, et->ItemTextOf(iv->value)))
                continue;
            }
          }
        }
      }
    }
    const NodeClass c = ClassOf(member);
    // A width-0 field has no line at all, unless it is a present-only member
    // that shows its branch was taken.
    if ((c.kind == kKindInt || c.kind == kKindEnum) &&
        static_cast<const NasIntDesc*>(c.type)->bitWidth == 0 &&
        (md == nullptr || !md->presentOnly))
      continue;
    if (md == nullptr) {
      // no name and no form
      if (forms::HasLabel(forms::kNoForm, member)) out.AppendLabel(indent, "", 0);
      if (!forms::PrintMemberForm(forms::kNoForm, member, c.type, c.kind, indent, out))
        PrintNode(member, c, indent + 3, out);
      forms::AfterMember(forms::kNoForm, "", member, indent, out);
      continue;
    }
    const int form = forms::MemberFormOf(md);
    if (form == forms::kNoForm) {
      const LineLabel label{indent, md->Name(), md->NameSize()};
      if (c.exact && c.kind == kKindInt) {
        // Numbers and enumerated values make most of the lines: label and
        // value in one write.
        const auto v = static_cast<uint32_t>(static_cast<const NasIntValue*>(member)->value);
        if (AppendNumberLine(out, label, v)) continue;
      } else if (c.exact && c.kind == kKindEnum) {
        PrintEnumOf(static_cast<const NasIntValue*>(member),
                    static_cast<const NasEnumDesc*>(c.type), out, label);
        continue;
      }
      AppendLabelWide(out, indent, label.name, label.nameSize);
      PrintNode(member, c, indent + 3, out);
      continue;
    }
    if (forms::HasLabelOf(form, member)) AppendLabelWide(out, indent, md->Name(), md->NameSize());
    if ((forms::kValueForms & forms::FormBit(form)) == 0 ||
        !forms::PrintMemberForm(form, member, c.type, c.kind, indent, out))
      PrintNode(member, c, indent + 3, out);
    if ((forms::kAfterForms & forms::FormBit(form)) != 0)
      forms::AfterMember(form, md->Name(), member, indent, out);
  }
}

void PrintUnionOf(const NasUnionValue* uv, int indent, NasText& out) {
  const NasMemberDesc* md = uv->ChosenMember();
  if (md == nullptr) return;
  out.AppendChar('\n');
  AppendLabelWide(out, indent, md->Name(), md->NameSize());
  if (!forms::HasAlternativeForm(md) || !forms::PrintAlternativeForm(md, uv->chosen, out))
    PrintValue(uv->chosen, indent + 1, out);
}

// "0x" and the held octets in hexadecimal, then the line end.
void PrintBinaryOf(const NasBinaryValue* bv, NasText& out) {
  uint32_t n = bv->ByteLength();
  if (n > bv->byteCapacity) n = bv->byteCapacity;
  if (n == 0 || bv->bytes == nullptr) {
    out.AppendChar('\n');
    return;
  }
  const size_t total = 2 + 2 * size_t{n} + 1;
  if (char* p = out.Reserve(total)) {
    *p++ = '0';
    *p++ = 'x';
    // Both digits of an octet from one table entry.
    struct HexPairs {
      char c[512];
      constexpr HexPairs() : c() {
        for (int i = 0; i < 256; ++i) {
          c[2 * i] = kHex[i >> 4];
          c[2 * i + 1] = kHex[i & 15];
        }
      }
    };
    static constexpr HexPairs kPairs;
    const uint8_t* const bytes = bv->bytes;
    for (uint32_t i = 0; i < n; ++i, p += 2) memcpy(p, kPairs.c + 2 * bytes[i], 2);
    *p = '\n';
    out.Commit(total);
    return;
  }
  out.Append("0x", 2);
  for (uint32_t i = 0; i < n; ++i) AppendHexOctet(out, bv->bytes[i]);
  out.AppendChar('\n');
}

// "NN: " (at least two digits) for the element numbers below 128, each in
// one move of eight octets, with its length last.
struct ItemHeads {
  static constexpr uint32_t kCount = 128;
  char c[kCount][8];
  constexpr ItemHeads() : c() {
    for (uint32_t i = 0; i < kCount; ++i) {
      uint32_t k = 0;
      if (i >= 100) c[i][k++] = static_cast<char>('0' + i / 100);
      c[i][k++] = static_cast<char>('0' + i / 10 % 10);
      c[i][k++] = static_cast<char>('0' + i % 10);
      c[i][k++] = ':';
      c[i][k++] = ' ';
      c[i][7] = static_cast<char>(k);
    }
  }
};
constexpr ItemHeads kItemHeads;
static_assert(sizeof kItemHeads.c[0] == 8);

// A digit and the line end, for each digit.
constexpr char kDigitLines[] = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n";

void PrintArrayOf(const NasArrayValue* av, int indent, NasText& out) {
  const uint32_t n = av->Count();
  if (n == 0) {
    out.AppendChar('\n');
    return;
  }
  // The bit-map-0 frequency list counts its flags down from 124 to 1.
  const bool countDown = av->type != nullptr && NameIs(av->type, "CellChannel_BitMap0");
  // Most elements are plain numbers (flags, digits, channel numbers): runs
  // of them are written straight into room reserved for the longest lines,
  // and counted once per run.
  constexpr uint32_t kRun = 64;
  const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
  const size_t lineMax = 1 + blanks + 10 + 2 + 10 + 1;
  static constexpr char kSixteenBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The element type last seen to be a plain integer's: the elements of an
  // array nearly always share one, which is then not asked again.
  const NasIntDesc* plainType = nullptr;
  NasValue* const* const items = av->elements.items;
  // What opens every line but the first: its line end when counting down,
  // and the indent.
  char head[16];
  memset(head, ' ', sizeof head);
  if (countDown) head[0] = '\n';
  const size_t headSize = (countDown ? 1 : 0) + blanks;
  uint32_t i = 0;
  while (i < n) {
    const uint32_t runEnd = n - i < kRun ? n : i + kRun;
    if (char* const start = out.Reserve((runEnd - i) * lineMax)) {
      char* p = start;
      // Counting up, the first line opens with a line end; counting down,
      // every line but the first.
      bool newline = countDown ? i != 0 : i == 0;
      // The element's number, counted along (down by one is up by the
      // largest unsigned value).
      uint32_t number = countDown ? n - i : i + 1;
      const uint32_t step = countDown ? ~0u : 1u;
      for (; i < runEnd; ++i, number += step) {
        if (newline == countDown && plainType != nullptr && headSize <= sizeof head &&
            number < ItemHeads::kCount) {
          // Past the first line every line opens alike: flags and digits
          // of the type just seen, under small numbers, take a tight
          // loop of fixed moves. Counting up, the numbers stay small up to
          // a bound; counting down, they only shrink.
          const uint32_t tightEnd = countDown ? runEnd : std::min(runEnd, ItemHeads::kCount - 1);
          NasValue* const* e = items + i;
          NasValue* const* const eEnd = items + tightEnd;
          const char* itemHead = kItemHeads.c[number];
          const ptrdiff_t headStep = countDown ? -8 : 8;
          for (; e < eEnd; ++e, itemHead += headStep) {
            const NasValue* element = *e;
            if (element == nullptr || &typeid(*element) != &typeid(NasIntValue) ||
                static_cast<const NasIntValue*>(element)->type != plainType)
              break;
            const auto v = static_cast<uint32_t>(static_cast<const NasIntValue*>(element)->value);
            if (v >= 10) break;
            memcpy(p, head, sizeof head);
            p += headSize;
            memcpy(p, itemHead, 8);
            p += itemHead[7];
            memcpy(p, kDigitLines + 2 * v, 2);
            p += 2;
          }
          const auto done = static_cast<uint32_t>(e - (items + i));
          i += done;
          number += done * step;
          if (i == runEnd) break;
        }
        const NasValue* element = items[i];
        if (element == nullptr) break;
        const bool intNode = &typeid(*element) == &typeid(NasIntValue);
        if (!intNode || static_cast<const NasIntValue*>(element)->type != plainType ||
            plainType == nullptr) {
          const NodeClass c = ClassOf(element);
          if (!c.exact || c.kind != kKindInt) break;
          if (intNode) plainType = static_cast<const NasIntValue*>(element)->type;
        }
        // A plain integer now (its class NasIntValue or NasEnumValue).
        const auto v = static_cast<uint32_t>(static_cast<const NasIntValue*>(element)->value);
        *p = '\n';
        p += newline ? 1 : 0;
        newline = countDown;
        if (blanks <= sizeof kSixteenBlanks) {
          // One move for the indent: the line's room takes it whole.
          memcpy(p, kSixteenBlanks, sizeof kSixteenBlanks);
          p += blanks;
        } else {
          p = NasText::PutBlanks(p, blanks);
        }
        if (number < 100 && v < 10) {
          // Flags and digits under a two-digit number, most lines: "NN: ",
          // the digit and the line end in two moves.
          memcpy(p, kItemHeads.c[number], 4);
          const char tail[2] = {static_cast<char>('0' + v), '\n'};
          memcpy(p + 4, tail, 2);
          p += 6;
          continue;
        }
        p = number < 100 ? NasText::PutNumber(p, number, 2)
                         : NasText::PutNumber(p, number, NasText::DigitCount(number));
        p[0] = ':';
        p[1] = ' ';
        p = NasText::PutNumber(p + 2, v, NasText::DigitCount(v));
        *p++ = '\n';
      }
      out.Commit(static_cast<size_t>(p - start));
      if (i == runEnd) continue;
    }
    // Element i alone: not a plain number, or no room for a run.
    const bool newlineFirst = countDown ? i != 0 : i == 0;
    const uint32_t number = countDown ? n - i : i + 1;
    const NasValue* element = items[i];
    NodeClass c{};
    uint32_t plain = 0;
    bool isPlain = false;
    if (element != nullptr) {
      c = ClassOf(element);
      isPlain = c.exact && c.kind == kKindInt;
      if (isPlain) plain = static_cast<uint32_t>(static_cast<const NasIntValue*>(element)->value);
    }
    out.AppendItemLine(newlineFirst, indent, number, isPlain ? &plain : nullptr);
    if (element != nullptr && !isPlain) PrintNode(element, c, indent + 3, out);
    ++i;
  }
}

void PrintEnumOf(const NasIntValue* iv, const NasEnumDesc* type, NasText& out,
                 const LineLabel& label) {
  const NasString* item = type != nullptr ? type->ItemTextOf(iv->value) : nullptr;
  const EnumForm form = EnumFormOf(type);
  if (form == kEnumFormPlain && AppendEnumLine(out, label, iv->value, item)) return;
  label.Append(out);
  if (form == kEnumFormTextOnly) {
    if (item != nullptr) out.Append(item->Str(), item->Size());
    out.AppendChar('\n');
    return;
  }
  if (form != kEnumFormPlain && AppendUnitText(out, form, iv->value)) {
    AppendItemText(out, item);
    return;
  }
  // The number, " (", the item text, ")" and the newline, piece by piece.
  if (item == nullptr) {
    out.AppendSigned(iv->value, "\n");
    return;
  }
  out.AppendSigned(iv->value, " (");
  out.Append(item->Str(), item->Size());
  out.Append(")\n", 2);
}

}  // namespace

void PrintValue(const NasValue* value, int indent, NasText& out) {
  if (value == nullptr) return;
  const NodeClass c = ClassOf(value);
  if (c.type == nullptr) return;
  PrintNode(value, c, indent, out);
}

void PrintStructValue(const NasValue* value, int indent, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(value);
  if (sv == nullptr || sv->type == nullptr) return;
  PrintStructOf(sv, indent, out);
}

void PrintUnionValue(const NasValue* value, int indent, NasText& out) {
  auto* uv = ValueAs<NasUnionValue>(value);
  if (uv == nullptr) return;
  PrintUnionOf(uv, indent, out);
}

void PrintIntValue(const NasValue* value, int, NasText& out) {
  auto* iv = ValueAs<NasIntValue>(value);
  if (iv == nullptr) return;
  PrintNumberLine(iv, out);
}

void PrintBinaryValue(const NasValue* value, int, NasText& out) {
  auto* bv = ValueAs<NasBinaryValue>(value);
  if (bv == nullptr) return;
  PrintBinaryOf(bv, out);
}

void PrintArrayValue(const NasValue* value, int indent, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(value);
  if (av == nullptr) return;
  PrintArrayOf(av, indent, out);
}

void PrintEnumValue(const NasValue* value, int, NasText& out) {
  auto* iv = ValueAs<NasIntValue>(value);
  if (iv == nullptr) return;
  const NasEnumDesc* type = nullptr;
  if (iv->type != nullptr) {
    type = &typeid(*iv->type) == &typeid(NasEnumDesc) ? static_cast<const NasEnumDesc*>(iv->type)
                                                      : dynamic_cast<const NasEnumDesc*>(iv->type);
  }
  PrintEnumOf(iv, type, out);
}

bool HasOwnEnumForm(const NasEnumDesc* type) {
  return type != nullptr && !IsPlainEnum(type);
}

void PrintAsciiValue(const NasValue* value, int, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(value);
  const NasBinaryValue* text = nullptr;
  if (sv != nullptr && sv->type != nullptr)
    text = ValueAs<NasBinaryValue>(sv->Member(FindMemberIndex(sv->type, "text")));
  if (text != nullptr && text->bytes != nullptr) {
    uint32_t held = text->ByteLength();
    if (held > text->byteCapacity) held = text->byteCapacity;
    uint32_t count = held != 0 ? text->bytes[0] : 0;
    if (count == 0xFF) count = 0;
    for (uint32_t k = 1; k <= count && k < held; ++k) {
      uint8_t c = text->bytes[k];
      if (c >= 0x20 && c <= 0x7F)
        out.AppendChar(static_cast<char>(c));
      else
        AppendHexOctet(out, c);
    }
  }
  out.AppendChar('\n');
}

uint32_t FindMemberIndex(const NasCompositeDesc* type, const char* name) {
  if (type == nullptr) return 0;
  uint32_t n = type->MemberCount();
  for (uint32_t i = 0; i < n; ++i) {
    const NasMemberDesc* m = type->MemberAt(i);
    if (m != nullptr && name != nullptr && SameName(m->Name(), name)) return i;
  }
  return n;
}

// --- text conversions ---------------------------------------------------------

void AppendIndentedBlock(const char* source, char* destination, size_t capacity, int indent,
                         int32_t* length) {
  int32_t in = length != nullptr ? *length : 0;
  size_t written = 0;
  if (capacity == 0 || destination == nullptr) {
    if (length != nullptr) *length = 0;
    return;
  }
  size_t room = capacity - 1;
  bool lineStart = true;
  for (int32_t i = 0; i < in && source != nullptr && written < room; ++i) {
    if (lineStart) {
      for (int b = 0; b < indent && written < room; ++b) destination[written++] = ' ';
      if (written >= room) break;
    }
    destination[written++] = source[i];
    lineStart = source[i] == '\n';
  }
  destination[written] = '\0';
  if (length != nullptr) *length = static_cast<int32_t>(written);
}

int Ucs2BeToAnsi(const uint8_t* octets, int count, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  size_t limit = capacity < 1024 ? capacity : 1024;
  int chars = count > 0 && octets != nullptr ? (count + 1) / 2 : 0;
  if (chars > 511) chars = 511;
  // An odd last octet is a unit whose low octet is 0.
  auto unit = [&](int k) -> uint32_t {
    return static_cast<uint32_t>(octets[2 * k]) << 8 | (2 * k + 1 < count ? octets[2 * k + 1] : 0);
  };
  size_t w = 0;
  for (int i = 0; i < chars; ++i) {
    uint32_t c = unit(i);
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars) {
      uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';  // a lone half of a pair
    char enc[4];
    size_t n;
    if (c < 0x80) {
      enc[0] = static_cast<char>(c);
      n = 1;
    } else if (c < 0x800) {
      enc[0] = static_cast<char>(0xC0 | (c >> 6));
      enc[1] = static_cast<char>(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      enc[0] = static_cast<char>(0xE0 | (c >> 12));
      enc[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      enc[2] = static_cast<char>(0x80 | (c & 0x3F));
      n = 3;
    } else {
      enc[0] = static_cast<char>(0xF0 | (c >> 18));
      enc[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      enc[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      enc[3] = static_cast<char>(0x80 | (c & 0x3F));
      n = 4;
    }
    if (w + n + 1 > limit) break;
    memcpy(out + w, enc, n);
    w += n;
  }
  out[w] = '\0';
  return static_cast<int>(w + 1);
}

int CopyPrintableText(const uint8_t* octets, int count, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  size_t room = capacity - 1;
  size_t w = 0;
  for (int i = 0; i < count && octets != nullptr; ++i) {
    uint8_t c = octets[i];
    if (c == 0x00 || c == ' ') {
      if (w + 1 > room) break;
      out[w++] = ' ';
    } else if (c == '\n') {
      if (w + 34 > room) break;
      out[w++] = '\n';
      memset(out + w, ' ', 33);
      w += 33;
    } else if (i + 1 < count && ((c << 8) | octets[i + 1]) >= 0xA180 &&
               ((c << 8) | octets[i + 1]) <= 0xC8FF) {
      if (w + 2 > room) break;
      out[w++] = static_cast<char>(c);
      out[w++] = static_cast<char>(octets[++i]);
    } else {
      if (w + 1 > room) break;
      out[w++] = c >= 0x21 && c <= 0x7E ? static_cast<char>(c) : '.';
    }
  }
  out[w] = '\0';
  return static_cast<int>(w);
}

}  // namespace nas
