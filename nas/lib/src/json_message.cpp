#include "nas/lib/json_message.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "jsonl/writer.h"
#include "nas/catalogue/catalogue.h"
#include "nas/dispatch.h"
#include "nas/lib/print_message.h"
#include "nas/lib/sibling.h"
#include "nas/print.h"
#include "nas/sms_layers.h"
#include "nas/value_arena.h"
#include "print_forms.h"

namespace nas {

namespace {

// Members that the text prints in a form of its own keep their raw value and
// get the text's form beside it, which the printer itself writes into this
// buffer: the remembered values that some forms read (type of number,
// character set, the NRI, the SMS layer) carry from member to member as they
// do through the text.
constexpr size_t kFormTextCapacity = 1 << 18;

const NasSiblingCalls kJsonSiblings = {CallSigvaneMap, CallSigvaneOnlyStratalink};

NasValue* DecodeNested(MessageSetId set, const uint8_t* data, int32_t bitLength) {
  return DecodeMessageSetToValue(set, data, bitLength);
}

uint32_t HeldOctets(const NasBinaryValue* bv) {
  if (bv->bytes == nullptr) return 0;
  return bv->ByteLength() < bv->byteCapacity ? bv->ByteLength() : bv->byteCapacity;
}

// Member names and item texts are the catalogue's, at addresses fixed for
// the life of the process, and nearly all need no escaping: those found so
// are remembered by address and copied as they stand.
class CatalogueStrings {
 public:
  static void Append(std::string& out, std::string_view s) {
    const void*& slot = Slot(s.data());
    if (slot == s.data()) {
      out += '"';
      out.append(s);
      out += '"';
      return;
    }
    const size_t before = out.size();
    jsonl::AppendString(out, s);
    if (out.size() == before + s.size() + 2) slot = s.data();
  }

 private:
  // Made at a thread's first JSON text: a table in the thread's own static
  // storage would be zeroed at the start of every thread, the program's
  // first included, whether it ever writes JSON or not.
  static const void*& Slot(const void* p) {
    static thread_local std::unique_ptr<const void*[]> slots;
    if (!slots) slots = std::make_unique<const void*[]>(4096);
    return slots[(reinterpret_cast<uintptr_t>(p) >> 3) & 4095];
  }
};

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {
    scratch_.emplace(Buffer(), kFormTextCapacity, &length_);
  }

  // ,"set":...,"message":...,"value":... of a decoded set record.
  void Message(MessageSetId set, const NasValue* tree) {
    out_ += ",\"set\":";
    jsonl::AppendString(out_, GetMessageSet(set).name);
    // The set's union names the message.
    if (auto* uv = ValueAs<NasUnionValue>(tree)) {
      const NasMemberDesc* md = uv->ChosenMember();
      out_ += ",\"message\":";
      CatalogueStrings::Append(out_, md != nullptr ? md->Name() : "");
      out_ += ",\"value\":";
      Value(uv->chosen);
    } else {
      out_ += ",\"value\":";
      Value(tree);
    }
  }

 private:
  static char* Buffer() {
    static thread_local std::unique_ptr<char[]> buffer(new char[kFormTextCapacity]);
    buffer[0] = '\0';
    return buffer.get();
  }

  // Empties the scratch text; what it remembers stays.
  void Restart() {
    const NasPrintMemory kept = scratch_->memory;
    length_ = 0;
    scratch_.emplace(Buffer(), kFormTextCapacity, &length_);
    scratch_->memory = kept;
  }

  // Where the next piece of the scratch text starts: pieces told apart
  // without emptying it, until it is half full.
  size_t Room() {
    if (scratch_->Size() > kFormTextCapacity / 2) Restart();
    return scratch_->Size();
  }

  // The scratch text as the value's text form: its lines without the blank
  // ones around them and without the indent they share.
  std::string FormText(size_t from = 0) const {
    std::string_view t(scratch_->Data() + from, scratch_->Size() - from);
    // Most forms are one line.
    const size_t first = t.find_first_not_of(" \n");
    const size_t last = t.find_last_not_of(" \n");
    if (first == std::string_view::npos) return std::string();
    if (t.find('\n', first) > last) return std::string(t.substr(first, last + 1 - first));
    std::vector<std::string_view> lines;
    size_t common = std::string_view::npos;
    for (size_t at = 0; at <= t.size();) {
      size_t nl = t.find('\n', at);
      if (nl == std::string_view::npos) nl = t.size();
      std::string_view line = t.substr(at, nl - at);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      const size_t lead = line.find_first_not_of(' ');
      if (lead != std::string_view::npos && lead < common) common = lead;
      if (lead != std::string_view::npos || !lines.empty()) lines.push_back(line);
      at = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      text.append(lines[i].substr(std::min(lines[i].size(), common)));
    }
    return text;
  }

  // {"$value": raw, "$text": "the text's form"}, with "$error" when the
  // form is cut or the value is not whole (why, as notWhole says it).
  void WithText(const NasValue* m, size_t from = 0, const NasString* notWhole = nullptr) {
    const std::string text = FormText(from);
    const bool cut = scratch_->Truncated();
    out_ += "{\"$value\":";
    Value(m);
    out_ += ",\"$text\":";
    jsonl::AppendString(out_, text);
    if (cut) {
      out_ += ",\"$error\":\"text form cut at 262144 bytes\"";
    } else if (notWhole != nullptr) {
      out_ += ",\"$error\":";
      jsonl::AppendString(out_, std::string("not whole: ") + notWhole->Str());
    }
    out_ += '}';
  }

  // Why the SMS text of user data or the SMS address in sv is not whole: the
  // item text of its member `mark` (UserDataNotWhole, AddressNotWhole), which
  // stands only then.
  static const NasString* NotWhole(const NasStructValue* sv, const char* mark) {
    const NasStructDesc* t = sv->type;
    for (uint32_t i = 0; i < sv->MemberCount(); ++i) {
      const NasMemberDesc* md = t->MemberAt(i);
      auto* iv = ValueAs<NasIntValue>(sv->Member(i));
      if (md == nullptr || iv == nullptr || strcmp(md->Name(), mark) != 0) continue;
      const NasTypeDesc* mt = iv->Type();
      if (mt == nullptr || mt->Kind() != kKindEnum) return nullptr;
      return static_cast<const NasEnumDesc*>(mt)->ItemTextOf(iv->value);
    }
    return nullptr;
  }

  // The message an SMS layer's octets hold, decoded in place beside them as
  // the text prints it below them: {"$hex": ..., "$nas": {...}}, with
  // "$error" in place of "$nas" when they do not decode.
  void Nested(MessageSetId set, const NasBinaryValue* bv) {
    const uint32_t held = HeldOctets(bv);
    out_ += "{\"$hex\":";
    jsonl::AppendHex(out_, bv->bytes, held);
    const int32_t bits =
        static_cast<int32_t>(std::min<uint64_t>(bv->bitLength, uint64_t{held} * 8));
    ScopedValueTree tree(held > 0 ? DecodeMessageSetToValue(set, bv->bytes, bits) : nullptr);
    if (tree) {
      out_ += ",\"$nas\":{";
      const size_t at = out_.size();
      Message(set, tree.get());
      out_.erase(at, 1);  // the leading comma
      out_ += '}';
    } else {
      out_ += ",\"$error\":";
      jsonl::AppendString(out_, std::string("does not decode as ") + GetMessageSet(set).name);
    }
    out_ += '}';
  }

  // An SMS layer that opens no message (an empty CPUserData, an RP message
  // whose kind carries no TPDU): its octets, and why nothing stands beside
  // them, in the layer's one form.
  void NoLayer(const NasBinaryValue* bv) {
    out_ += "{\"$hex\":";
    jsonl::AppendHex(out_, bv->bytes, HeldOctets(bv));
    out_ += ",\"$error\":\"holds no message\"}";
  }

  // A member the printer may write in a form of its own. Whether it gets its
  // text beside it is the member's affair, not its value's: an identity
  // type has it for an IMSI as for a TMSI, whose NRI lines only the text
  // form holds.
  void FormMember(int form, const NasMemberDesc* md, const NasValue* m, int kind,
                  const NasStructValue* parent) {
    const char* name = md->Name();
    if (form == forms::kFormCpUserData || form == forms::kFormRpUserData) {
      auto* bv = ValueAs<NasBinaryValue>(m);
      if (bv == nullptr) return Value(m);
      MessageSetId inner;
      if (SmsInnerLayer(name, bv->bytes, HeldOctets(bv), &scratch_->memory.rp, &inner))
        return Nested(inner, bv);
      return NoLayer(bv);
    }
    Restart();
    const bool textForm = forms::HasTextForm(form, m->Type(), kind);
    // The printing is done for what the forms remember (type of number,
    // character set, the NRI) even when no text is kept.
    if (!forms::PrintMemberForm(form, m, m->Type(), kind, 0, *scratch_) && textForm)
      PrintValue(m, 3, *scratch_);
    forms::AfterMember(form, name, m, 0, *scratch_);
    const NasString* notWhole = nullptr;
    if (form == forms::kFormSmsUdMessage)
      notWhole = NotWhole(parent, "UserDataNotWhole");
    else if (form == forms::kFormSmsAddress)
      notWhole = NotWhole(parent, "AddressNotWhole");
    if (textForm)
      WithText(m, 0, notWhole);
    else
      Value(m);
  }

  void Struct(const NasStructValue* sv) {
    const NasStructDesc* t = sv->type;
    if (t != nullptr && NameIs(t, "ASCII")) return Ascii(sv);
    out_ += '{';
    bool first = true;
    for (uint32_t i = 0; i < sv->MemberCount(); ++i) {
      const NasValue* m = sv->Member(i);
      if (m == nullptr) continue;
      const NasMemberDesc* md = t->MemberAt(i);
      const NasTypeDesc* mt = m->Type();
      const int kind = mt != nullptr ? mt->Kind() : -1;
      if ((kind == kKindInt || kind == kKindEnum) &&
          static_cast<const NasIntDesc*>(mt)->bitWidth == 0 && (md == nullptr || !md->presentOnly))
        continue;
      if (!first) out_ += ',';
      first = false;
      CatalogueStrings::Append(
          out_, md != nullptr ? std::string_view(md->Name(), md->NameSize()) : std::string_view());
      out_ += ':';
      const int form = md != nullptr && mt != nullptr ? forms::MemberFormOf(md) : forms::kNoForm;
      if (form == forms::kNoForm)
        Value(m);
      else
        FormMember(form, md, m, kind, sv);
    }
    out_ += '}';
  }

  // The text type: a count octet, then the characters.
  void Ascii(const NasStructValue* sv) {
    const NasStructDesc* t = sv->type;
    const NasBinaryValue* text = nullptr;
    for (uint32_t i = 0; i < sv->MemberCount(); ++i) {
      const NasMemberDesc* md = t->MemberAt(i);
      if (md != nullptr && strcmp(md->Name(), "text") == 0)
        text = ValueAs<NasBinaryValue>(sv->Member(i));
    }
    if (text == nullptr || HeldOctets(text) == 0) {
      out_ += "\"\"";
      return;
    }
    size_t count = text->bytes[0] == 0xFF ? 0 : text->bytes[0];
    if (count > HeldOctets(text) - 1) count = HeldOctets(text) - 1;
    jsonl::AppendString(out_,
                        std::string_view(reinterpret_cast<const char*>(text->bytes) + 1, count));
  }

  // The decimal digits of v, with its sign, at the end of buffer.
  static std::string_view Digits(int64_t v, char (&buffer)[24]) {
    char* const end = buffer + sizeof buffer;
    char* p = end;
    uint64_t m = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    do {
      *--p = char('0' + m % 10);
      m /= 10;
    } while (m != 0);
    if (v < 0) *--p = '-';
    return std::string_view(p, size_t(end - p));
  }
  // Numbers end most members: their digits go straight into the line.
  void Number(int64_t v) { out_.append(Digits(v, digits_)); }

  // {"name": item text or null, "number": N}: the keys of every value, an
  // item's or not. A type the printer gives a form of its own (a unit, the
  // item text alone) has that form beside it for every value, those printed
  // as "N (item)" too: {"$value": {...}, "$text": "form"}.
  void Enum(const NasIntValue* iv, const NasEnumDesc* t) {
    const bool textForm = HasOwnEnumForm(t);
    if (textForm) out_ += "{\"$value\":";
    out_ += "{\"name\":";
    const NasString* text = t->ItemTextOf(iv->value);
    if (text != nullptr)
      CatalogueStrings::Append(out_, std::string_view(text->Str(), text->Size()));
    else
      out_ += "null";
    out_ += ",\"number\":";
    Number(iv->value);
    out_ += '}';
    if (!textForm) return;
    const size_t from = Room();
    PrintEnumValue(iv, 0, *scratch_);
    out_ += ",\"$text\":";
    jsonl::AppendString(out_, FormText(from));
    out_ += '}';
  }

  void Value(const NasValue* v) {
    const NasTypeDesc* t = v != nullptr ? v->Type() : nullptr;
    switch (t != nullptr ? t->Kind() : -1) {
      case kKindStruct:
        if (auto* sv = ValueAs<NasStructValue>(v)) return Struct(sv);
        break;
      case kKindUnion:
        if (auto* uv = ValueAs<NasUnionValue>(v)) {
          const NasMemberDesc* md = uv->ChosenMember();
          out_ += '{';
          CatalogueStrings::Append(out_, md != nullptr ? md->Name() : "");
          out_ += ':';
          // Unions are many and forms of alternatives few: the scratch text
          // is emptied only for one that has a form.
          const size_t from = Room();
          if (md != nullptr && uv->chosen != nullptr &&
              forms::PrintAlternativeForm(md, uv->chosen, *scratch_))
            WithText(uv->chosen, from);
          else
            Value(uv->chosen);
          out_ += '}';
          return;
        }
        break;
      case kKindInt:
        if (auto* iv = ValueAs<NasIntValue>(v)) {
          Number(uint32_t(iv->value));
          return;
        }
        break;
      case kKindEnum:
        if (auto* iv = ValueAs<NasIntValue>(v)) return Enum(iv, static_cast<const NasEnumDesc*>(t));
        break;
      case kKindBinary:
        if (auto* bv = ValueAs<NasBinaryValue>(v))
          return jsonl::AppendHex(out_, bv->bytes, HeldOctets(bv));
        break;
      case kKindArray:
        if (auto* av = ValueAs<NasArrayValue>(v)) {
          out_ += '[';
          for (uint32_t i = 0; i < av->Count(); ++i) {
            if (i) out_ += ',';
            Value(av->At(i));
          }
          out_ += ']';
          return;
        }
        break;
      default:
        break;
    }
    out_ += "null";
  }

  std::string& out_;
  char digits_[24];
  int32_t length_ = 0;
  std::optional<NasText> scratch_;
};

}  // namespace

bool AppendNasMessageJson(const uint8_t* data, int32_t length, int32_t mode, std::string& out) {
  const size_t before = out.size();
  try {
    uint8_t work[kWorkBufferOctets];
    DispatchPlan plan;
    if (!PlanModeDispatch(data, length, mode, work, &plan)) return false;
    ValueArenaScope arena;
    ScopedValueTree tree(DecodePlanToValue(plan));
    if (!tree) return false;
    // The text forms come from the printer, with the sibling libraries and
    // the nested decoder that the text has.
    SetSiblingCalls(&kJsonSiblings);
    SetNestedDecoder(DecodeNested);
    Writer(out).Message(plan.set, tree.get());
    return true;
  } catch (...) {
    out.resize(before);
    return false;
  }
}

}  // namespace nas
