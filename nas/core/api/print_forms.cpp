#include "print_forms.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "nas/channel_list.h"

namespace nas {

namespace {

using namespace forms;  // the form codes

const NasSiblingCalls* g_siblings = nullptr;
NasNestedDecoder g_nested = nullptr;

const char kHex[] = "0123456789ABCDEF";

bool Is(const char* a, const char* b) {
  return SameName(a, b);
}

void AppendLabel(NasText& out, int indent, const char* name) {
  out.AppendLabel(indent, name);
}

void AppendHexOctet(NasText& out, uint8_t o) {
  char h[2] = {kHex[o >> 4], kHex[o & 15]};
  out.Append(h, 2);
}

// The value of an integer or enumerated node; false for any other node.
bool IntOf(const NasValue* v, int32_t* value) {
  auto* iv = ValueAs<NasIntValue>(v);
  if (iv == nullptr) return false;
  *value = iv->value;
  return true;
}

// Element i of an array of integers; 0 for an element of another kind.
int32_t ElementValue(const NasArrayValue* a, uint32_t i) {
  int32_t v = 0;
  IntOf(a->At(i), &v);
  return v;
}

uint8_t LowOctet(int32_t v) {
  return static_cast<uint8_t>(v & 0xFF);
}

// The octets a bit string holds, never more than its buffer.
uint32_t HeldOctets(const NasBinaryValue* bv) {
  if (bv->bytes == nullptr) return 0;
  return std::min(bv->ByteLength(), bv->byteCapacity);
}

const NasValue* MemberNamed(const NasStructValue* sv, const char* name) {
  return sv->Member(FindMemberIndex(sv->type, name));
}

// --- integer and enumerated members -------------------------------------------

// Time stamp fields are swapped BCD: 0x21 reads 12.
void PrintSwappedBcd(int32_t v, NasText& out) {
  const char text[3] = {kHex[v & 0xF], kHex[(v >> 4) & 0xF], '\n'};
  out.Append(text, 3);
}

// Quarter hours, swapped BCD, with the sign in bit 3.
void PrintTimeZone(int32_t v, NasText& out) {
  const int low = v & 0xF;
  const int high = (v >> 4) & 0xF;
  const int quarters = 10 * (v & 7) + high;
  const char head[9] = {'0', 'x', kHex[low], kHex[high], '(', 'G', 'M', 'T', ' '};
  out.Append(head, sizeof head);
  out.AppendChar((v & 8) != 0 ? '-' : '+');
  out.AppendChar(' ');
  out.AppendNumber(static_cast<uint32_t>(quarters / 4), false, "");
  out.Append(" hours ", 7);
  out.AppendNumber(static_cast<uint32_t>(quarters % 4 * 15), false, "");
  out.Append(" minutes)\n", 10);
}

void PrintRawData(int32_t v, NasText& out) {
  const unsigned octet = LowOctet(v);
  out.AppendNumber(octet, false, "(");
  out.Append("0x", 2);
  // %X: no leading zero.
  if (octet >= 16) out.AppendChar(kHex[octet >> 4]);
  out.AppendChar(kHex[octet & 15]);
  out.Append(")\n", 2);
}

bool PrintIntForm(int form, const NasValue* member, NasText& out) {
  void (*print)(int32_t, NasText&) = nullptr;
  switch (form) {
    case kFormYear:
    case kFormMonth:
    case kFormDay:
    case kFormHour:
    case kFormMinute:
    case kFormSecond:
      print = PrintSwappedBcd;
      break;
    case kFormTimeZone:
    case kFormLocalTimeZone:
      print = PrintTimeZone;
      break;
    case kFormRawData:
      print = PrintRawData;
      break;
    default:
      return false;
  }
  int32_t v;
  if (!IntOf(member, &v)) return false;
  print(v, out);
  return true;
}

// --- SMS members ---------------------------------------------------------------

// TP address half-octets: an alphanumeric address packs 7-bit characters
// into them, least significant bit first; any other is a digit string.
bool PrintSmsAddress(const NasValue* member, int, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(member);
  if (av == nullptr) return false;
  const uint32_t n = av->Count();
  if (out.memory.typeOfNumber == 5) {
    uint32_t bits = 0;
    int held = 0;
    auto put = [&out](uint32_t c) {
      // The padding septet of an odd-length address is 0: no character.
      if (c != 0) out.AppendChar(static_cast<char>(c));
    };
    for (uint32_t i = 0; i < n; ++i) {
      bits |= static_cast<uint32_t>(ElementValue(av, i) & 0xF) << held;
      held += 4;
      if (held >= 7) {
        put(bits & 0x7F);
        bits >>= 7;
        held -= 7;
      }
    }
    if (held > 0) put(bits & 0x7F);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const int digit = ElementValue(av, i) & 0xF;
      if (digit != 0xF) out.AppendChar(kHex[digit]);
    }
  }
  out.AppendChar('\n');
  return true;
}

// RP address digits, the filler 0xF left out.
bool PrintAddressDigits(const NasValue* member, int, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(member);
  if (av == nullptr) return false;
  for (uint32_t i = 0, n = av->Count(); i < n; ++i) {
    const int digit = ElementValue(av, i) & 0xF;
    if (digit != 0xF) out.AppendChar(kHex[digit]);
  }
  out.AppendChar('\n');
  return true;
}

// The SMS text, then its octets in hexadecimal, sixteen a line.
bool PrintSmsUserData(const NasValue* member, int indent, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(member);
  if (av == nullptr) return false;
  const uint32_t n = std::min<uint32_t>(av->Count(), INT32_MAX);
  // The user data holds at most 160 characters; a longer array goes to the heap.
  uint8_t held[256];
  std::vector<uint8_t> more;
  uint8_t* octets = held;
  if (n > sizeof held) {
    more.resize(n);
    octets = more.data();
  }
  for (uint32_t i = 0; i < n; ++i) octets[i] = LowOctet(ElementValue(av, i));
  const int32_t iei = out.memory.elementId;
  if (iei >= 0x70 && iei <= 0x7F) {
    // (U)SIM toolkit data: not a text.
    out.Append("N/A");
  } else if (n > 0) {
    char work[1000];
    if (out.memory.charSet == 2)
      Ucs2BeToAnsi(octets, static_cast<int>(n), work, sizeof work);
    else
      CopyPrintableText(octets, static_cast<int>(n), work, sizeof work);
    out.Append(work);
  }
  out.AppendChar('\n');
  out.AppendBlanks(indent);
  out.Append("User Data:");
  // The octets in one write when they fit: " XX" each, sixteen a line.
  const size_t breakBlanks = indent + 10 > 0 ? static_cast<size_t>(indent + 10) : 0;
  const size_t breaks = n > 0 ? (n - 1) / 16 : 0;
  const size_t total = 3 * size_t{n} + breaks * (1 + breakBlanks);
  if (char* p = out.Reserve(total)) {
    for (uint32_t i = 0; i < n; ++i) {
      if (i != 0 && i % 16 == 0) {
        *p++ = '\n';
        p = NasText::PutBlanks(p, breakBlanks);
      }
      p[0] = ' ';
      p[1] = kHex[octets[i] >> 4];
      p[2] = kHex[octets[i] & 15];
      p += 3;
    }
    out.Commit(total);
    return true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (i != 0 && i % 16 == 0) {
      out.AppendChar('\n');
      out.AppendBlanks(indent + 10);
    }
    out.AppendChar(' ');
    AppendHexOctet(out, octets[i]);
  }
  return true;
}

// --- codec list and access point name -----------------------------------------

bool PrintCodecBitmap(const NasValue* member, int, NasText& out) {
  static const char* const kCodecs[16] = {
      "TDMA EFR", "UMTS AMR 2",  "UMTS AMR",  "HR AMR",  "FR AMR",     "GSM EFR",
      "GSM HR",   "GSM FR",      nullptr,     nullptr,   "OHR AMR-WB", "OFR AMR-WB",
      "OHR AMR",  "UMTS AMR-WB", "FR AMR-WB", "PDC EFR",
  };
  auto* bv = ValueAs<NasBinaryValue>(member);
  if (bv == nullptr) return false;
  const uint64_t bits = std::min<uint64_t>(bv->bitLength, uint64_t{HeldOctets(bv)} * 8);
  bool first = true;
  for (uint64_t i = 0; i < bits; ++i) {
    if ((bv->bytes[i / 8] & (0x80 >> (i % 8))) == 0) continue;
    if (!first) out.AppendChar(',');
    first = false;
    if (i < 16 && kCodecs[i] != nullptr) out.Append(kCodecs[i]);
  }
  out.AppendChar('\n');
  return true;
}

// Labels, each after its length octet, joined by dots.
bool PrintAccessPointName(const NasValue* member, int, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(member);
  if (sv == nullptr || sv->type == nullptr) return false;
  auto* text = ValueAs<NasBinaryValue>(MemberNamed(sv, "text"));
  if (text != nullptr) {
    const uint32_t held = HeldOctets(text);
    uint64_t lengthAt = 0;
    for (uint32_t i = 0; i < held; ++i) {
      const uint8_t c = text->bytes[i];
      if (i == lengthAt) {
        if (i != 0) out.AppendChar('.');
        lengthAt = uint64_t{i} + 1 + c;
      } else if (c >= 0x20 && c <= 0x7F) {
        out.AppendChar(static_cast<char>(c));
      } else {
        AppendHexOctet(out, c);
      }
    }
  }
  out.AppendChar('\n');
  return true;
}

// --- frequency lists -----------------------------------------------------------

int32_t Mod1024(int64_t v) {
  return static_cast<int32_t>(((v % 1024) + 1024) % 1024);
}

// "Channels: first, second, ..." at indent, written as the channels come;
// no channel, no line.
class ChannelLine {
 public:
  ChannelLine(int indent, NasText& out) : indent_(indent), out_(out) {}
  void Add(int32_t channel) {
    if (first_) {
      out_.AppendLabel(indent_, "Channels", 8);
      first_ = false;
    } else {
      out_.Append(", ", 2);
    }
    out_.AppendSigned(channel, "");
  }

 private:
  int indent_;
  NasText& out_;
  bool first_ = true;
};

int32_t IntMember(const NasStructValue* sv, const char* name) {
  int32_t v = 0;
  IntOf(MemberNamed(sv, name), &v);
  return v;
}

const NasArrayValue* ArrayMember(const NasStructValue* sv, const char* name) {
  return ValueAs<NasArrayValue>(MemberNamed(sv, name));
}

int RangeOf(const char* alternative) {
  static const struct {
    const char* name;
    int range;
  } kRanges[] = {{"Range1024", 1024}, {"Range512", 512}, {"Range256", 256}, {"Range128", 128}};
  for (const auto& r : kRanges)
    if (Is(alternative, r.name)) return r.range;
  return 0;
}

void PrintRangeList(const NasValue* chosen, int range, int indent, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(chosen);
  if (sv == nullptr || sv->type == nullptr) {
    PrintValue(chosen, indent + 4, out);
    return;
  }
  out.AppendChar('\n');
  // Range 1024 has no origin: ARFCN 0 belongs to its set only when the F0
  // flag says so, and a set without any channel gets no line.
  const int32_t orig = range == 1024 ? 0 : IntMember(sv, "OrigARFCN");
  std::vector<int32_t> w;
  if (const NasArrayValue* wa = ArrayMember(sv, "W")) {
    const uint32_t n = std::min<uint32_t>(wa->Count(), INT32_MAX);
    w.reserve(n);
    for (uint32_t i = 0; i < n; ++i) w.push_back(ElementValue(wa, i));
  }
  std::vector<int32_t> channels;
  channels.reserve(w.size());
  const int32_t count = static_cast<int32_t>(w.size());
  for (int32_t k = 1; k <= count; ++k) {
    if (w[k - 1] == 0) continue;
    const int32_t f = RangeFrequency(range, w.data(), count, k);
    channels.push_back(range == 1024 ? f : Mod1024(int64_t{orig} + f));
  }
  if (range == 256 || range == 128) std::sort(channels.begin(), channels.end());
  ChannelLine line(indent + 3, out);
  if (range != 1024 || IntMember(sv, "F0") != 0) line.Add(orig);
  for (const int32_t channel : channels) line.Add(channel);
  out.AppendChar('\n');
  PrintValue(sv, indent + 4, out);
}

void PrintBitMap0List(const NasValue* chosen, int indent, NasText& out) {
  auto* av = ValueAs<NasArrayValue>(chosen);
  if (av == nullptr) {
    PrintValue(chosen, indent + 4, out);
    return;
  }
  out.AppendChar('\n');
  ChannelLine line(indent + 3, out);
  // Read once: the appends below could, for all the compiler knows, move
  // them.
  NasValue* const* const items = av->elements.items;
  for (uint32_t i = 0, n = av->Count(); i < n; ++i) {
    // The flags are plain integers: read without the general cast.
    const NasValue* e = items[i];
    if (e == nullptr) continue;
    int32_t flag;
    if (&typeid(*e) == &typeid(NasIntValue)) [[likely]] {
      flag = static_cast<const NasIntValue*>(e)->value;
      // Most flags are clear.
      if (flag == 0) continue;
    } else {
      flag = ElementValue(av, i);
    }
    if (flag != 0) line.Add(124 - static_cast<int32_t>(i));
  }
  out.AppendChar('\n');
  PrintValue(av, indent + 3, out);
}

void PrintVariableList(const NasValue* chosen, int indent, NasText& out) {
  auto* sv = ValueAs<NasStructValue>(chosen);
  if (sv == nullptr || sv->type == nullptr) {
    PrintValue(chosen, indent + 4, out);
    return;
  }
  out.AppendChar('\n');
  const int32_t orig = IntMember(sv, "OrigARFCN");
  ChannelLine line(indent + 3, out);
  line.Add(orig);
  if (const NasArrayValue* flags = ArrayMember(sv, "ARFCN")) {
    // Channel numbers wrap past 1023, as the element decoder reads them.
    for (uint32_t j = 0, n = flags->Count(); j < n; ++j)
      if (ElementValue(flags, j) != 0) line.Add(Mod1024(int64_t{orig} + j + 1));
  }
  out.AppendChar('\n');
  PrintValue(sv, indent + 3, out);
}

// A cell channel description: the channel numbers its format stands for, then
// the format's fields.
bool PrintFrequencyList(const NasValue* member, int indent, NasText& out) {
  auto* uv = ValueAs<NasUnionValue>(member);
  if (uv == nullptr) return false;
  const NasMemberDesc* alt = uv->ChosenMember();
  if (alt == nullptr) return false;
  const char* name = alt->Name();
  if (const int range = RangeOf(name)) {
    AppendLabel(out, indent + 3, name);
    PrintRangeList(uv->chosen, range, indent, out);
  } else if (Is(name, "BitMap0")) {
    AppendLabel(out, indent + 3, name);
    PrintBitMap0List(uv->chosen, indent, out);
  } else if (Is(name, "Variable")) {
    AppendLabel(out, indent + 3, name);
    PrintVariableList(uv->chosen, indent, out);
  } else {
    PrintValue(uv->chosen, indent + 4, out);
  }
  return true;
}

// --- after the member ----------------------------------------------------------

// TS 23.236: the NRI takes bits 23 down to 14 of a TMSI at most.
void PrintNriLines(uint32_t nri, int indent, NasText& out) {
  static const struct {
    const char* label;
    int shift;
  } kLines[] = {{"Used NRI Range(10bit)", 6},
                {"Used NRI Range(7bit)", 9},
                {"Used NRI Range(6bit)", 10},
                {"Used NRI Range(5bit)", 11}};
  for (const auto& l : kLines) {
    char digits[16];
    char* const end = digits + sizeof digits;
    end[-1] = '\n';
    const char* first = DecimalDigits(nri >> l.shift, end - 1);
    out.AppendLabel(indent + 3, l.label);
    out.Append(first, static_cast<size_t>(end - first));
  }
}

// A message inside a member, printed below the member's own line; one that
// does not decode prints nothing.
void PrintNested(MessageSetId set, const NasBinaryValue* bv, int indent, NasText& out) {
  if (g_nested == nullptr) return;
  const uint32_t held = HeldOctets(bv);
  if (held == 0) return;
  const int32_t bits = static_cast<int32_t>(std::min<uint64_t>(bv->bitLength, uint64_t{held} * 8));
  ScopedValueTree tree(g_nested(set, bv->bytes, bits));
  if (tree) PrintValue(tree.get(), indent + 3, out);
}

// The buffer the RRC sibling writes into, and the indented copy of it.
constexpr size_t kRrcTextCapacity = 100000;

void PrintRrcContainer(int32_t kind, const NasBinaryValue* bv, int indent, NasText& out) {
  const uint32_t n = HeldOctets(bv);
  if (n == 0) return;
  out.AppendChar('\n');
  if (g_siblings != nullptr && g_siblings->rrcContainer != nullptr) {
    // Two buffers of this size taken and given back at every container cost
    // the heap's trim and the pages' faults each time; one pair is kept. The
    // sibling call zeroes what it hands the sibling, and the indented copy
    // is terminated. A container printed meanwhile (from another thread, or
    // from inside the sibling's call, which may print NAS text through us)
    // takes a pair of its own.
    static std::atomic<bool> keptInUse{false};
    static std::unique_ptr<char[]> kept[2];
    const bool useKept = !keptInUse.exchange(true, std::memory_order_acquire);
    std::unique_ptr<char[]> own[2];
    char* buffers[2];
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<char[]>& b = useKept ? kept[i] : own[i];
      if (!b) b.reset(new char[kRrcTextCapacity]);
      buffers[i] = b.get();
    }
    char* rrc = buffers[0];
    char* indented = buffers[1];
    rrc[0] = indented[0] = '\0';
    int32_t length = 0;
    if (g_siblings->rrcContainer(bv->bytes, static_cast<int32_t>(n), kind, rrc, kRrcTextCapacity,
                                 &length)) {
      AppendIndentedBlock(rrc, indented, kRrcTextCapacity, indent + 3, &length);
      out.Append(indented, strnlen(indented, static_cast<size_t>(length)));
    }
    if (useKept) keptInUse.store(false, std::memory_order_release);
  }
  out.AppendChar('\n');
}

}  // namespace

void SetSiblingCalls(const NasSiblingCalls* calls) {
  g_siblings = calls;
}

void SetNestedDecoder(NasNestedDecoder decoder) {
  g_nested = decoder;
}

namespace forms {

// Every member name that HasLabel, PrintMemberForm, AfterMember or the SMS
// layer nesting looks at, in the order of MemberForm: a form added there adds
// its name here.
int LookUpMemberForm(const NasMemberDesc* member) {
  static const char* const kNames[] = {
      "TP_PI",
      "spare_padding",
      "codec",
      "Year",
      "Month",
      "Day",
      "Hour",
      "Minute",
      "Second",
      "TimeZone",
      "LocalTimeZone",
      "RawData",
      "CellDescription",
      "CellChannelDescription",
      "SMSAddress",
      "Address",
      "SMSUDMessage",
      "CodecBitmap",
      "AccessPointName",
      "TypeOfNumber",
      "CharSet",
      "IEI",
      "IdentityType",
      "IdentityDigit",
      "FacilityBody",
      "HandoverToUtranCommand",
      "UTRANClassmark",
      "CPUserData",
      "RP_UserData",
  };
  static_assert(sizeof kNames / sizeof kNames[0] == kFormCount);
  int form = kNoForm;
  for (int k = 0; k < kFormCount; ++k) {
    if (Is(member->Name(), kNames[k])) {
      form = k;
      break;
    }
  }
  member->printForm.store(static_cast<uint8_t>(form + 2), std::memory_order_relaxed);
  return form;
}

bool HasLabel(int form, const NasValue* member) {
  if (form == kFormTpPi) return false;
  // Padding and codec lists are labelled only when they hold something.
  if (form == kFormSparePadding || form == kFormCodec) {
    if (auto* bv = ValueAs<NasBinaryValue>(member)) return bv->bitLength != 0;
    if (auto* av = ValueAs<NasArrayValue>(member)) return av->Count() != 0;
  }
  return true;
}

bool IsQuietStruct(const NasStructValue* value) {
  if (value->type == nullptr || !Is(value->type->Name(), "TP_PI")) return false;
  for (uint32_t i = 0, n = value->MemberCount(); i < n; ++i) {
    const NasValue* m = value->Member(i);
    if (m == nullptr || m->Type() == nullptr || m->Type()->Kind() != kKindEnum) continue;
    int32_t v = 0;
    if (IntOf(m, &v) && v != 0) return false;
  }
  return true;
}

bool PrintMemberForm(int form, const NasValue* member, const NasTypeDesc* type, int kind,
                     int indent, NasText& out) {
  if (type == nullptr) return false;
  if (kind == kKindInt || kind == kKindEnum) return PrintIntForm(form, member, out);
  if (NameIs(type, "CellChannel")) {
    if (form == kFormCellDescription || form == kFormCellChannelDescription)
      return PrintFrequencyList(member, indent, out);
    return false;
  }
  switch (form) {
    case kFormSmsAddress:
      return PrintSmsAddress(member, indent, out);
    case kFormAddress:
      return PrintAddressDigits(member, indent, out);
    case kFormSmsUdMessage:
      return PrintSmsUserData(member, indent, out);
    case kFormCodecBitmap:
      return PrintCodecBitmap(member, indent, out);
    case kFormAccessPointName:
      return PrintAccessPointName(member, indent, out);
    default:
      return false;
  }
}

bool HasTextForm(int form, const NasTypeDesc* type, int kind) {
  if (type == nullptr) return false;
  const bool integer = kind == kKindInt || kind == kKindEnum;
  switch (form) {
    case kFormYear:
    case kFormMonth:
    case kFormDay:
    case kFormHour:
    case kFormMinute:
    case kFormSecond:
    case kFormTimeZone:
    case kFormLocalTimeZone:
    case kFormRawData:
    case kFormIdentityType:
      return integer;
    case kFormCellDescription:
    case kFormCellChannelDescription:
      return kind == kKindUnion && NameIs(type, "CellChannel");
    case kFormSmsAddress:
    case kFormAddress:
    case kFormSmsUdMessage:
      return kind == kKindArray && !NameIs(type, "CellChannel");
    case kFormCodecBitmap:
      return kind == kKindBinary && !NameIs(type, "CellChannel");
    case kFormAccessPointName:
      return kind == kKindStruct && !NameIs(type, "CellChannel");
    case kFormFacilityBody:
    case kFormHandoverToUtranCommand:
    case kFormUtranClassmark:
      return kind == kKindBinary;
    default:
      return false;
  }
}

void AfterMember(int form, const char* memberName, const NasValue* member, int indent,
                 NasText& out) {
  NasPrintMemory& memory = out.memory;
  int32_t v = 0;
  if (IntOf(member, &v)) {
    if (form == kFormTypeOfNumber) {
      memory.typeOfNumber = v;
    } else if (form == kFormCharSet) {
      memory.charSet = v;
    } else if (form == kFormIei) {
      memory.elementId = v;
    } else if (form == kFormIdentityType) {
      if (v == 4 && memory.nri != 0xFFFF) PrintNriLines(memory.nri, indent, out);
    }
    return;
  }
  if (auto* av = ValueAs<NasArrayValue>(member)) {
    // For a TMSI the digits are its octets: the NRI lies in the second and
    // third.
    if (form == kFormIdentityDigit && av->Count() >= 2) {
      memory.nri = static_cast<uint32_t>(LowOctet(ElementValue(av, 1))) << 8;
      if (av->Count() >= 3) memory.nri += LowOctet(ElementValue(av, 2));
    }
    return;
  }
  auto* bv = ValueAs<NasBinaryValue>(member);
  if (bv == nullptr) return;
  MessageSetId inner;
  if ((form == kFormCpUserData || form == kFormRpUserData) &&
      SmsInnerLayer(memberName, bv->bytes, HeldOctets(bv), &memory.rp, &inner)) {
    PrintNested(inner, bv, indent, out);
  } else if (form == kFormFacilityBody) {
    if (g_siblings != nullptr && g_siblings->facility != nullptr && bv->bytes != nullptr)
      g_siblings->facility(bv->bytes, static_cast<int32_t>(HeldOctets(bv)), out);
  } else if (form == kFormHandoverToUtranCommand) {
    PrintRrcContainer(12, bv, indent, out);
  } else if (form == kFormUtranClassmark) {
    PrintRrcContainer(13, bv, indent, out);
  }
}

bool PrintAlternativeForm(const NasMemberDesc* alternative, const NasValue* value, NasText& out) {
  constexpr char kRelative[] = "SMSRelative";
  if (alternative->NameSize() != sizeof kRelative - 1 ||
      memcmp(alternative->Name(), kRelative, sizeof kRelative - 1) != 0)
    return false;
  // TS 23.040 relative validity period.
  int32_t v = -1;
  IntOf(value, &v);
  if (v >= 0 && v <= 143) {
    const int m = (v + 1) * 5;
    out.Appendf("%d hour(s) %d minute(s)\n", m / 60, m % 60);
  } else if (v >= 144 && v <= 167) {
    const int m = 30 * v - 4290;
    out.Appendf("%d hour(s) %d minute(s)\n", 12 + m / 60, m % 60);
  } else if (v >= 168 && v <= 196) {
    out.Appendf("%d day(s)\n", v - 166);
  } else if (v >= 197 && v <= 255) {
    out.Appendf("%d week(s)\n", v - 192);
  }
  return true;
}

}  // namespace forms

}  // namespace nas
