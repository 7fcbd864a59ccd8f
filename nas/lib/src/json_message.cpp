#include "nas/lib/json_message.h"

#include <string.h>

#include "jsonl/writer.h"
#include "nas/dispatch.h"
#include "nas/lib/print_message.h"
#include "nas/value_arena.h"

namespace nas {

namespace {

void Value(const NasValue* v, std::string& out);

void Number(uint32_t v, std::string& out) {
  out += std::to_string(v);
}

// The text type: a count octet, then the characters.
void Ascii(const NasStructValue* sv, std::string& out) {
  const NasStructDesc* t = sv->type;
  const NasBinaryValue* text = nullptr;
  for (uint32_t i = 0; i < sv->MemberCount(); ++i) {
    const NasMemberDesc* md = t->MemberAt(i);
    if (md != nullptr && strcmp(md->Name(), "text") == 0)
      text = dynamic_cast<const NasBinaryValue*>(sv->Member(i));
  }
  if (text == nullptr || text->ByteLength() == 0) {
    out += "\"\"";
    return;
  }
  size_t count = text->bytes[0] == 0xFF ? 0 : text->bytes[0];
  if (count > text->ByteLength() - 1) count = text->ByteLength() - 1;
  jsonl::AppendString(out, std::string_view(reinterpret_cast<const char*>(text->bytes) + 1, count));
}

void Struct(const NasStructValue* sv, std::string& out) {
  const NasStructDesc* t = sv->type;
  if (t != nullptr && strcmp(t->Name(), "ASCII") == 0) return Ascii(sv, out);
  out += '{';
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
    if (!first) out += ',';
    first = false;
    jsonl::AppendString(
        out, md != nullptr ? std::string_view(md->Name(), md->NameSize()) : std::string_view());
    out += ':';
    Value(m, out);
  }
  out += '}';
}

void Value(const NasValue* v, std::string& out) {
  const NasTypeDesc* t = v != nullptr ? v->Type() : nullptr;
  switch (t != nullptr ? t->Kind() : -1) {
    case kKindStruct:
      if (auto* sv = dynamic_cast<const NasStructValue*>(v)) return Struct(sv, out);
      break;
    case kKindUnion:
      if (auto* uv = dynamic_cast<const NasUnionValue*>(v)) {
        const NasMemberDesc* md = uv->ChosenMember();
        out += '{';
        jsonl::AppendString(out, md != nullptr ? md->Name() : "");
        out += ':';
        Value(uv->chosen, out);
        out += '}';
        return;
      }
      break;
    case kKindInt:
      if (auto* iv = dynamic_cast<const NasIntValue*>(v)) return Number(uint32_t(iv->value), out);
      break;
    case kKindEnum:
      if (auto* iv = dynamic_cast<const NasIntValue*>(v)) {
        // As the ASN.1 enumerations: the name (when an item has the value),
        // then the number.
        out += '{';
        const NasString* text = static_cast<const NasEnumDesc*>(t)->ItemTextOf(iv->value);
        if (text != nullptr) {
          out += "\"name\":";
          jsonl::AppendString(out, std::string_view(text->Str(), text->Size()));
          out += ',';
        }
        out += "\"number\":";
        out += std::to_string(iv->value);
        out += '}';
        return;
      }
      break;
    case kKindBinary:
      if (auto* bv = dynamic_cast<const NasBinaryValue*>(v))
        return jsonl::AppendHex(out, bv->bytes, bv->ByteLength());
      break;
    case kKindArray:
      if (auto* av = dynamic_cast<const NasArrayValue*>(v)) {
        out += '[';
        for (uint32_t i = 0; i < av->Count(); ++i) {
          if (i) out += ',';
          Value(av->At(i), out);
        }
        out += ']';
        return;
      }
      break;
    default:
      break;
  }
  out += "null";
}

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
    out += ",\"set\":";
    jsonl::AppendString(out, GetMessageSet(plan.set).name);
    // The set's union names the message.
    if (auto* uv = dynamic_cast<const NasUnionValue*>(tree.get())) {
      const NasMemberDesc* md = uv->ChosenMember();
      out += ",\"message\":";
      jsonl::AppendString(out, md != nullptr ? md->Name() : "");
      out += ",\"value\":";
      Value(uv->chosen, out);
    } else {
      out += ",\"value\":";
      Value(tree.get(), out);
    }
    return true;
  } catch (...) {
    out.resize(before);
    return false;
  }
}

}  // namespace nas
