// The validity period of SMS-SUBMIT (TS 23.040 9.2.3.12): a choice of the
// relative, absolute and enhanced formats, the enhanced one holding a choice
// of its own by its format bits. The core fills one flat record for all of
// them, so the descriptor and its converter are written here rather than
// generated; the catalogue declares them and builds the type in its order.

#include <memory>

#include "nas/catalogue/catalogue.h"
#include "nas/enums/factories.h"
#include "nas/registry.h"

namespace nas {

NasUnionDesc* TypeDesc_TP_VP = nullptr;

namespace {

// A fixed array of `count` 8-bit integers; its element type repeats the
// member's name.
NasArrayDesc* FixedOctets(const char* name, const char* elementName, uint32_t count) {
  return new NasArrayDesc(name, NasTypeRef(new NasIntDesc(elementName, 8), true), count, true);
}

std::unique_ptr<NasUnionDesc> BuildExtension() {
  auto ext = std::make_unique<NasUnionDesc>("TP_VP_Enhanced_Extension");
  ext->AddAlternative(
      "NoValidityPeriod",
      NasTypeRef(new NasIntDesc("TP_VP_Enhanced_Extension_NoValidityPeriod", 1), true));
  ext->AddAlternative("SMSRelative",
                      NasTypeRef(new NasIntDesc("TP_VP_Enhanced_Extension_SMSRelative", 8), true));
  ext->AddAlternative(
      "SMSRelativeInteger",
      NasTypeRef(new NasIntDesc("TP_VP_Enhanced_Extension_SMSRelativeInteger", 8), true));
  ext->AddAlternative(
      "SMSRelativeSemiOctet",
      NasTypeRef(
          FixedOctets("TP_VP_Enhanced_Extension_SMSRelativeSemiOctet",
                      "TP_VP_Enhanced_Extension_SMSRelativeSemiOctet_SMSRelativeSemiOctet", 6),
          true));
  auto unknown = std::make_unique<NasStructDesc>("TP_VP_Enhanced_Extension_UnknownExtension");
  unknown->AddMember(
      "ExtensionBit",
      NasTypeRef(new NasIntDesc("TP_VP_Enhanced_Extension_UnknownExtension_ExtensionBit", 1), true),
      false);
  unknown->AddMember(
      "UnknownOctets",
      NasTypeRef(
          FixedOctets("TP_VP_Enhanced_Extension_UnknownExtension_UnknownOctets",
                      "TP_VP_Enhanced_Extension_UnknownExtension_UnknownOctets_UnknownOctets", 6),
          true),
      false);
  ext->AddAlternative("UnknownExtension", NasTypeRef(unknown.release(), true));
  return ext;
}

std::unique_ptr<NasStructDesc> BuildEnhanced() {
  auto enhanced = std::make_unique<NasStructDesc>("TP_VP_Enhanced");
  enhanced->AddMember("SingleShotSM",
                      NasTypeRef(new NasIntDesc("TP_VP_Enhanced_SingleShotSM", 1), true), false);
  enhanced->AddMember("ValidityPeriodFormat",
                      NasTypeRef(MakeEnum_TP_VP_Enhanced_ValidityPeriodFormat(32), true), false);
  enhanced->AddMember("Extension", NasTypeRef(BuildExtension().release(), true), false);
  return enhanced;
}

const NasTypeDesc* AlternativeType(const NasUnionDesc* u, uint32_t i) {
  return u->MemberAt(i)->Type();
}

NasIntValue* Octet(const NasTypeDesc* type, uint32_t value) {
  return new NasIntValue(static_cast<const NasIntDesc*>(type), static_cast<int32_t>(value));
}

// A fixed array starts with its default elements: each is replaced in place.
NasArrayValue* FixedArray(const NasTypeDesc* type, const uint8_t* values, uint32_t count) {
  const auto* at = static_cast<const NasArrayDesc*>(type);
  auto a = std::make_unique<NasArrayValue>(at);
  for (uint32_t i = 0; i < count; ++i) {
    a->elements.RemoveAt(i);
    a->InsertAt(Octet(at->ElementType(), values[i]), i);
  }
  return a.release();
}

// The enhanced format's extension: format 0 none, 1 relative, 2 seconds,
// 3 semi-octets, 4 to 7 unknown.
NasUnionValue* ConvertExtension(const NasUnionDesc* d, const TP_VP* r) {
  auto v = std::make_unique<NasUnionValue>(d);
  const uint32_t f = r->enhancedFormat;
  if (f <= 2) {
    v->SetChoice(f, Octet(AlternativeType(d, f), f == 0 ? 0 : r->enhancedValue));
  } else if (f == 3) {
    v->SetChoice(3, FixedArray(AlternativeType(d, 3), r->hhmmss, 6));
  } else if (f <= 7) {
    const auto* st = static_cast<const NasStructDesc*>(AlternativeType(d, 4));
    auto s = std::make_unique<NasStructValue>(st);
    s->SetMember(0, Octet(st->MemberAt(0)->Type(), r->extension));
    s->SetMember(1, FixedArray(st->MemberAt(1)->Type(), r->octets, 6));
    v->SetChoice(4, s.release());
  }
  return v.release();
}

NasStructValue* ConvertEnhanced(const NasStructDesc* d, const TP_VP* r) {
  auto v = std::make_unique<NasStructValue>(d);
  v->SetMember(0, Octet(d->MemberAt(0)->Type(), r->singleShot));
  v->SetMember(1, new NasEnumValue(static_cast<const NasEnumDesc*>(d->MemberAt(1)->Type()),
                                   static_cast<int32_t>(r->enhancedFormat)));
  v->SetMember(2, ConvertExtension(static_cast<const NasUnionDesc*>(d->MemberAt(2)->Type()), r));
  return v.release();
}

}  // namespace

void BuildType_TP_VP() {
  auto type = std::make_unique<NasUnionDesc>("TP_VP");
  type->AddAlternative("SMSRelative", NasTypeRef(new NasIntDesc("TP_VP_SMSRelative", 8), true));
  type->AddAlternative(
      "Absolute", NasTypeRef(FixedOctets("TP_VP_Absolute", "TP_VP_Absolute_Absolute", 14), true));
  type->AddAlternative("Enhanced", NasTypeRef(BuildEnhanced().release(), true));
  TypeDesc_TP_VP = type.get();
  RegisterType(type.release());
}

NasUnionValue* ToValue_TP_VP(const rec::TP_VP* r) {
  if (TypeDesc_TP_VP == nullptr) EnsureTypesBuilt(BuildAllTypes);
  const NasUnionDesc* d = TypeDesc_TP_VP;
  auto v = std::make_unique<NasUnionValue>(d);
  switch (r->kind) {
    case TP_VP::kRelative:
      v->SetChoice(0, Octet(AlternativeType(d, 0), r->relative));
      break;
    case TP_VP::kAbsolute:
      v->SetChoice(1, FixedArray(AlternativeType(d, 1), r->absolute, 14));
      break;
    case TP_VP::kEnhanced:
      v->SetChoice(2, ConvertEnhanced(static_cast<const NasStructDesc*>(AlternativeType(d, 2)), r));
      break;
    default:
      break;  // not decoded: the default choice stands
  }
  return v.release();
}

}  // namespace nas
