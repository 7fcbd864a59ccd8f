#include "nas/print.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <typeinfo>

#include "print_forms.h"

namespace nas {

// --- the text buffer ----------------------------------------------------------

NasText::NasText(char* text, size_t capacity, int32_t* textLength)
    : text_(text), capacity_(text != nullptr ? capacity : 0), textLength_(textLength) {
  used_ = capacity_ != 0 ? strnlen(text_, capacity_) : 0;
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
  if (textLength_ != nullptr) *textLength_ += static_cast<int32_t>(n);
}

void NasText::Append(const char* piece) {
  if (piece != nullptr) Append(piece, strlen(piece));
}

void NasText::AppendBlanks(int n) {
  if (n <= 0) return;
  if (char* p = Reserve(static_cast<size_t>(n))) {
    FillBlanks(p, static_cast<size_t>(n));
    Took(static_cast<size_t>(n));
    return;
  }
  static const char kBlanks[] = "                                ";
  while (n > 0) {
    int k = n < 32 ? n : 32;
    Append(kBlanks, static_cast<size_t>(k));
    n -= k;
  }
}

void NasText::FillBlanks(char* at, size_t n) {
  static const char kBlanks[kShortPiece + 1] = "                ";
  for (; n > kShortPiece; n -= kShortPiece, at += kShortPiece) memcpy(at, kBlanks, kShortPiece);
  if (n != 0) CopyShort(at, kBlanks, n);
}

void NasText::AppendLabel(int indent, const char* name) {
  AppendLabel(indent, name, name != nullptr ? strlen(name) : 0);
}

void NasText::AppendLabel(int indent, const char* name, size_t n) {
  const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;
  const size_t total = blanks + n + 2;
  const size_t room = capacity_ != 0 ? capacity_ - 1 - used_ : 0;
  if (total > room) {
    // piece by piece, each clipped to what is left
    AppendBlanks(indent);
    Append(name, n);
    Append(": ", 2);
    return;
  }
  // One write for the whole label: labels start most lines of the text.
  char* p = text_ + used_;
  FillBlanks(p, blanks);
  if (n - 1 < kShortPiece)
    CopyShort(p + blanks, name, n);
  else if (n != 0)
    memcpy(p + blanks, name, n);
  p[blanks + n] = ':';
  p[blanks + n + 1] = ' ';
  used_ += total;
  text_[used_] = '\0';
  if (textLength_ != nullptr) *textLength_ += static_cast<int32_t>(total);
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

const char kHex[] = "0123456789ABCDEF";

void AppendHexOctet(NasText& out, uint8_t o) {
  char h[2] = {kHex[o >> 4], kHex[o & 15]};
  out.Append(h, 2);
}

// "%02u: " without the format parser.
void AppendItemNumber(NasText& out, uint32_t number) {
  out.AppendNumber(number, false, ": ", 2);
}

bool NameIs(const NasTypeDesc* t, const char* name) {
  return SameName(t->Name(), name);
}

void AppendLabel(NasText& out, int indent, const char* name) {
  out.AppendLabel(indent, name);
}

// An integer node of the plain integer type prints its number and the line
// end: told by the identity of the node's and the type's class records
// (compared by address, as ValueAs does), which is what the dispatch of
// PrintValue would find out through two virtual calls. False for any other
// node, a class record this module does not share included.
bool PrintIfPlainInt(const NasValue* value, NasText& out) {
  if (&typeid(*value) != &typeid(NasIntValue)) return false;
  const auto* iv = static_cast<const NasIntValue*>(value);
  if (iv->type == nullptr || &typeid(*iv->type) != &typeid(NasIntDesc)) return false;
  out.AppendNumber(static_cast<uint32_t>(iv->value), false, "\n");
  return true;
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

// Most type names differ from all of these in their first character; the
// units' types share a prefix and are told apart after it.
EnumForm EnumFormOf(const NasEnumDesc* type) {
  const char* typeName = type != nullptr ? type->Name() : "";
  if (SameName(typeName, "ChannelRequest_EstablishmentCause")) return kEnumFormTextOnly;
  if (typeName[0] != 'Q' || strncmp(typeName, "QualityOfServ_", 14) != 0) return kEnumFormPlain;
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
void AppendItemText(NasText& out, const char* text) {
  if (text != nullptr) {
    out.Append(" (", 2);
    out.Append(text);
    out.AppendChar(')');
  }
  out.AppendChar('\n');
}

}  // namespace

// --- dispatch -----------------------------------------------------------------

void PrintValue(const NasValue* value, int indent, NasText& out) {
  if (value == nullptr) return;
  const NasTypeDesc* type = value->Type();
  if (type == nullptr) return;
  switch (type->Kind()) {
    case kKindStruct:
      if (NameIs(type, "ASCII"))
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
}

// --- kinds --------------------------------------------------------------------

void PrintStructValue(const NasValue* value, int indent, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(value);
  if (sv == nullptr || sv->type == nullptr) return;
  out.AppendChar('\n');
  if (NameIs(sv->type, "TP_PI")) {
    if (forms::IsQuietStruct(sv)) return;
    out.AppendChar('\n');
  }
  for (uint32_t i = 0, n = sv->MemberCount(); i < n; ++i) {
    const NasValue* member = sv->Member(i);
    if (member == nullptr) continue;  // absent members print nothing
    const NasTypeDesc* mt = member->Type();
    const NasMemberDesc* md = sv->type->MemberAt(i);
    // A width-0 field has no line at all, unless it is a present-only member
    // that shows its branch was taken.
    if (mt != nullptr && (mt->Kind() == kKindInt || mt->Kind() == kKindEnum) &&
        static_cast<const NasIntDesc*>(mt)->bitWidth == 0 && (md == nullptr || !md->presentOnly))
      continue;
    const int form = md != nullptr ? forms::MemberFormOf(md) : forms::kNoForm;
    if (md != nullptr && form == forms::kNoForm) {
      out.AppendLabel(indent, md->Name(), md->NameSize());
      if (!PrintIfPlainInt(member, out)) PrintValue(member, indent + 3, out);
      continue;
    }
    const char* name = md != nullptr ? md->Name() : "";
    if (forms::HasLabel(form, member)) AppendLabel(out, indent, name);
    if (!forms::PrintMemberForm(form, member, indent, out)) PrintValue(member, indent + 3, out);
    forms::AfterMember(form, name, member, indent, out);
  }
}

void PrintUnionValue(const NasValue* value, int indent, NasText& out) {
  auto* uv = ValueAs<NasUnionValue>(value);
  if (uv == nullptr) return;
  const NasMemberDesc* md = uv->ChosenMember();
  if (md == nullptr) return;
  out.AppendChar('\n');
  out.AppendLabel(indent, md->Name(), md->NameSize());
  if (!forms::PrintAlternativeForm(md->Name(), uv->chosen, out))
    PrintValue(uv->chosen, indent + 1, out);
}

void PrintIntValue(const NasValue* value, int, NasText& out) {
  auto* iv = ValueAs<NasIntValue>(value);
  if (iv == nullptr) return;
  out.AppendNumber(static_cast<uint32_t>(iv->value), false, "\n");
}

void PrintBinaryValue(const NasValue* value, int, NasText& out) {
  auto* bv = ValueAs<NasBinaryValue>(value);
  if (bv == nullptr) return;
  uint32_t n = bv->ByteLength();
  if (n > bv->byteCapacity) n = bv->byteCapacity;
  if (n != 0 && bv->bytes != nullptr) {
    out.Append("0x", 2);
    for (uint32_t i = 0; i < n; ++i) AppendHexOctet(out, bv->bytes[i]);
  }
  out.AppendChar('\n');
}

void PrintArrayValue(const NasValue* value, int indent, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(value);
  if (av == nullptr) return;
  uint32_t n = av->Count();
  if (n == 0) {
    out.AppendChar('\n');
    return;
  }
  // The bit-map-0 frequency list counts its flags down from 124 to 1.
  bool countDown = av->type != nullptr && NameIs(av->type, "CellChannel_BitMap0");
  for (uint32_t i = 0; i < n; ++i) {
    if (countDown ? i != 0 : i == 0) out.AppendChar('\n');
    out.AppendBlanks(indent);
    AppendItemNumber(out, countDown ? n - i : i + 1);
    const NasValue* element = av->At(i);
    if (element == nullptr || !PrintIfPlainInt(element, out)) PrintValue(element, indent + 3, out);
  }
}

void PrintEnumValue(const NasValue* value, int, NasText& out) {
  auto* iv = ValueAs<NasIntValue>(value);
  if (iv == nullptr) return;
  const NasEnumDesc* type = nullptr;
  if (iv->type != nullptr) {
    type = &typeid(*iv->type) == &typeid(NasEnumDesc) ? static_cast<const NasEnumDesc*>(iv->type)
                                                      : dynamic_cast<const NasEnumDesc*>(iv->type);
  }
  const NasString* item = type != nullptr ? type->ItemTextOf(iv->value) : nullptr;
  const char* text = item != nullptr ? item->Str() : nullptr;
  const EnumForm form = EnumFormOf(type);
  if (form == kEnumFormTextOnly) {
    if (text != nullptr) out.Append(text);
    out.AppendChar('\n');
    return;
  }
  if (AppendUnitText(out, form, iv->value)) {
    AppendItemText(out, text);
    return;
  }
  // The number, " (", the item text, ")" and the newline.
  if (item == nullptr) {
    out.AppendSigned(iv->value, "\n");
    return;
  }
  out.AppendSigned(iv->value, " (");
  out.Append(item->Str(), item->Size());
  out.Append(")\n", 2);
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
