#include "nas/types.h"

#include <string.h>

#include <memory>
#include <ostream>

#include "nas/values.h"

namespace nas {

void NasString::Assign(const char* text) {
  if (text != nullptr && text == text_) return;
  delete[] text_;
  text_ = nullptr;
  size_ = 0;
  if (text == nullptr) return;
  size_t n = strlen(text) + 1;
  char* copy = new char[n];
  memcpy(copy, text, n);
  text_ = copy;
  size_ = n - 1;
}

void PrintIndent(std::ostream& os, int indent) {
  for (int i = 0; i < indent; ++i) os << "  ";
}

// --- references and members -------------------------------------------------

NasTypeRef::NasTypeRef(const NasTypeRef& source) : owns(source.owns) {
  target = source.owns && source.target != nullptr ? source.target->Clone() : source.target;
}

NasTypeRef& NasTypeRef::Assign(const NasTypeRef& source) {
  if (&source == this) return *this;
  NasTypeDesc* copy =
      source.owns && source.target != nullptr ? source.target->Clone() : source.target;
  Reset();
  target = copy;
  owns = source.owns;
  return *this;
}

void NasTypeRef::Reset() {
  if (owns) delete target;
  target = nullptr;
  owns = false;
}

NasValue* NasTypeRef::NewValue() const {
  return target != nullptr ? target->NewValue() : nullptr;
}

void NasTypeRef::Print(std::ostream& os, bool expand, int indent) const {
  if (target == nullptr) {
    PrintIndent(os, indent);
    os << "UNDEFINED" << std::endl;
  } else if (owns || expand) {
    target->Print(os, expand, indent);
  } else {
    PrintIndent(os, indent);
    os << "->" << target->Name() << std::endl;
  }
}

NasMemberDesc& NasMemberDesc::Assign(const NasMemberDesc& other) {
  if (&other == this) return *this;
  name.Assign(other.name.Get());
  type.Assign(other.type);
  optional = other.optional;
  presentOnly = other.presentOnly;
  printForm.store(0, std::memory_order_relaxed);
  return *this;
}

void NasMemberDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintIndent(os, indent);
  os << Name() << (optional ? " OPTIONAL" : "") << ":" << std::endl;
  type.Print(os, expand, indent + 1);
}

// --- leaves -------------------------------------------------------------------

NasTypeDesc* NasIntDesc::Clone() const {
  return new NasIntDesc(name.Get(), bitWidth);
}

NasValue* NasIntDesc::NewValue() const {
  return new NasIntValue(this, 0);
}

void NasIntDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (int, " << bitWidth << " bits)" << std::endl;
}

NasTypeDesc* NasBinaryDesc::Clone() const {
  return new NasBinaryDesc(name.Get(), maxBits, fixed);
}

NasValue* NasBinaryDesc::NewValue() const {
  return new NasBinaryValue(this);
}

void NasBinaryDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (binary, max " << maxBits << " bits, " << (fixed ? "fixed" : "dynamic") << ")"
     << std::endl;
}

NasTypeDesc* NasArrayDesc::Clone() const {
  return new NasArrayDesc(name.Get(), element, maxCount, fixed);
}

NasValue* NasArrayDesc::NewValue() const {
  return new NasArrayValue(this);
}

void NasArrayDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " array [";
  if (!fixed) os << "0..";
  os << maxCount << "] of:" << std::endl;
  element.Print(os, expand, indent + 1);
}

// --- composites ---------------------------------------------------------------

void NasCompositeDesc::CopyMembersFrom(const NasCompositeDesc& other) {
  for (uint32_t i = 0; i < other.members.count; ++i) {
    auto member = std::make_unique<NasMemberDesc>();
    member->Assign(*other.members.items[i]);
    members.Push(member.get());
    member.release();
  }
}

void NasCompositeDesc::PrintMembers(std::ostream& os, const char* keyword, bool expand,
                                    int indent) const {
  PrintIndent(os, indent);
  os << keyword << " " << Name() << " {" << std::endl;
  for (uint32_t i = 0; i < members.count; ++i) members.items[i]->Print(os, expand, indent + 1);
  PrintIndent(os, indent);
  os << "}" << std::endl;
}

NasTypeDesc* NasStructDesc::Clone() const {
  auto copy = std::make_unique<NasStructDesc>(name.Get());
  copy->CopyMembersFrom(*this);
  return copy.release();
}

NasValue* NasStructDesc::NewValue() const {
  return new NasStructValue(this);
}

void NasStructDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintMembers(os, "struct", expand, indent);
}

uint32_t NasStructDesc::AddMember(const char* memberName, const NasTypeRef& ref, bool isOptional) {
  auto member = std::make_unique<NasMemberDesc>(memberName, ref, isOptional);
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

uint32_t NasStructDesc::AddMember(const char* memberName, NasTypeRef&& ref, bool isOptional) {
  auto member = std::make_unique<NasMemberDesc>(memberName, std::move(ref), isOptional);
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

uint32_t NasStructDesc::AddPresentOnlyMember(const char* memberName, NasTypeRef&& ref) {
  auto member = std::make_unique<NasMemberDesc>(memberName, std::move(ref), true);
  member->presentOnly = true;
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

NasTypeDesc* NasUnionDesc::Clone() const {
  auto copy = std::make_unique<NasUnionDesc>(name.Get());
  copy->CopyMembersFrom(*this);
  return copy.release();
}

NasValue* NasUnionDesc::NewValue() const {
  return new NasUnionValue(this);
}

void NasUnionDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintMembers(os, "union", expand, indent);
}

uint32_t NasUnionDesc::AddAlternative(const char* alternativeName, const NasTypeRef& ref) {
  auto member = std::make_unique<NasMemberDesc>(alternativeName, ref, true);
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

uint32_t NasUnionDesc::AddAlternative(const char* alternativeName, NasTypeRef&& ref) {
  auto member = std::make_unique<NasMemberDesc>(alternativeName, std::move(ref), true);
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

// --- enumerated types -----------------------------------------------------------

NasTypeDesc* NasEnumDesc::Clone() const {
  auto copy = std::make_unique<NasEnumDesc>(name.Get(), bitWidth);
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    auto item = std::make_unique<NasEnumItem>(*enumItems.items[i]);
    copy->enumItems.Push(item.get());
    item.release();
  }
  copy->defaultText.Assign(defaultText.Get());
  return copy.release();
}

NasValue* NasEnumDesc::NewValue() const {
  return new NasEnumValue(this, 0);
}

void NasEnumDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (int, " << bitWidth << " bits) ENUMERATED" << std::endl;
}

void NasEnumDesc::AddItem(const char* itemText, int32_t itemValue) {
  auto item = std::make_unique<NasEnumItem>(itemText, itemValue);
  enumItems.Push(item.get());
  item.release();
}

const char* NasEnumDesc::TextOf(int32_t v) const {
  const NasString* text = ItemTextOf(v);
  return text != nullptr ? text->Str() : nullptr;
}

const NasString* NasEnumDesc::ItemTextOf(int32_t v) const {
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    const NasEnumItem* item = enumItems.items[i];
    if (item != nullptr && item->value == v) return &item->text;
  }
  return nullptr;
}

}  // namespace nas
