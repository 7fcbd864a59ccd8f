#pragma once

// The members, alternatives and struct types that print in a form of their
// own, chosen by name: the struct and union printers ask here first and fall
// back to the general rule when a form declines.

#include <string.h>

#include <atomic>
#include <type_traits>
#include <typeinfo>

#include "nas/print.h"

namespace nas {

// Name comparison on the printer's path: most names differ in their first
// character, so that is tried before the library call.
inline bool SameName(const char* a, const char* b) {
  return a[0] == b[0] && strcmp(a, b) == 0;
}

// Whether the type is named exactly `name`: the kept lengths are compared
// first, which tells nearly every other name apart without reading it.
template <size_t N>
bool NameIs(const NasTypeDesc* t, const char (&name)[N]) {
  return t->name.Size() == N - 1 && memcmp(t->Name(), name, N - 1) == 0;
}

// A checked downcast that answers the value classes of this library by the
// identity of their type record (a cross-cast through the run-time type walk
// costs more than printing the value); any other class, or a record that is
// not the one this module sees, takes the general cast.
template <class T>
const T* ValueAs(const NasValue* v) {
  if (v == nullptr) return nullptr;
  const std::type_info* t = &typeid(*v);
  if (t == &typeid(T)) return static_cast<const T*>(v);
  if constexpr (std::is_same_v<T, NasIntValue>) {
    if (t == &typeid(NasEnumValue)) return static_cast<const T*>(v);
  }
  if (t == &typeid(NasIntValue) || t == &typeid(NasEnumValue) || t == &typeid(NasBinaryValue) ||
      t == &typeid(NasStructValue) || t == &typeid(NasUnionValue) || t == &typeid(NasArrayValue))
    return nullptr;
  return dynamic_cast<const T*>(v);
}

// Writes the decimal digits of v so that they end just before end; returns
// the first.
inline char* DecimalDigits(uint32_t v, char* end) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

}  // namespace nas

namespace nas::forms {

// The members that print in a form of their own, by name (the names are in
// LookUpMemberForm).
enum MemberForm : int {
  kNoForm = -1,
  kFormTpPi,
  kFormSparePadding,
  kFormCodec,
  kFormYear,
  kFormMonth,
  kFormDay,
  kFormHour,
  kFormMinute,
  kFormSecond,
  kFormTimeZone,
  kFormLocalTimeZone,
  kFormRawData,
  kFormCellDescription,
  kFormCellChannelDescription,
  kFormSmsAddress,
  kFormAddress,
  kFormSmsUdMessage,
  kFormCodecBitmap,
  kFormAccessPointName,
  kFormTypeOfNumber,
  kFormCharSet,
  kFormIei,
  kFormIdentityType,
  kFormIdentityDigit,
  kFormFacilityBody,
  kFormHandoverToUtranCommand,
  kFormUtranClassmark,
  kFormCpUserData,
  kFormRpUserData,
  kFormCount
};

// Looks the member's name up and remembers the answer in the member.
int LookUpMemberForm(const NasMemberDesc* member);

// The member's form, or kNoForm for a member whose name none of the forms
// looks at, so that the struct printer can take the general rule without
// asking them. The name is compared once, on first print (the member keeps
// form + 2, 1 standing for none).
inline int MemberFormOf(const NasMemberDesc* member) {
  const uint8_t known = member->printForm.load(std::memory_order_relaxed);
  if (known != 0) return static_cast<int>(known) - 2;
  return LookUpMemberForm(member);
}

// Whether a member of the form gets its "name: " label.
bool HasLabel(int form, const NasValue* member);

// The forms that PrintMemberForm and AfterMember act on, as bit masks: a
// member of any other form skips the call, which would only find that out
// after classifying the node again.
constexpr uint32_t FormBit(int form) {
  return form >= 0 && form < 32 ? uint32_t{1} << form : 0;
}
constexpr uint32_t kValueForms =
    FormBit(kFormYear) | FormBit(kFormMonth) | FormBit(kFormDay) | FormBit(kFormHour) |
    FormBit(kFormMinute) | FormBit(kFormSecond) | FormBit(kFormTimeZone) |
    FormBit(kFormLocalTimeZone) | FormBit(kFormRawData) | FormBit(kFormCellDescription) |
    FormBit(kFormCellChannelDescription) | FormBit(kFormSmsAddress) | FormBit(kFormAddress) |
    FormBit(kFormSmsUdMessage) | FormBit(kFormCodecBitmap) | FormBit(kFormAccessPointName);
constexpr uint32_t kAfterForms =
    FormBit(kFormTypeOfNumber) | FormBit(kFormCharSet) | FormBit(kFormIei) |
    FormBit(kFormIdentityType) | FormBit(kFormIdentityDigit) | FormBit(kFormCpUserData) |
    FormBit(kFormRpUserData) | FormBit(kFormFacilityBody) | FormBit(kFormHandoverToUtranCommand) |
    FormBit(kFormUtranClassmark);
static_assert(kFormCount <= 32);

// HasLabel without a call for the forms that are always labelled.
inline bool HasLabelOf(int form, const NasValue* member) {
  if (form != kFormTpPi && form != kFormSparePadding && form != kFormCodec) return true;
  return HasLabel(form, member);
}

// A struct of a type that prints nothing below its opening newline (a TP
// parameter indicator that announces nothing); false for any other struct.
bool IsQuietStruct(const NasStructValue* value);

// Prints the member's value (its label already written) in the form asked
// for by its name or type (the member's type and that type's kind, -1
// without one); false when the general rule applies.
bool PrintMemberForm(int form, const NasValue* member, const NasTypeDesc* type, int kind,
                     int indent, NasText& out);

// What a member adds after its value has been printed: remembered values,
// the NRI lines, nested messages and the sibling libraries' texts.
void AfterMember(int form, const char* memberName, const NasValue* member, int indent,
                 NasText& out);

// Whether a member of the form and type (of that kind) can print in a form
// of its own, through PrintMemberForm or the text AfterMember adds, for some
// value of it: the JSON form gives such a member its text beside its value
// whatever the value, the general rule's line included (an identity type's
// NRI lines follow a TMSI alone). The SMS layers (CPUserData, RP_UserData)
// are not among them: their messages stand apart. A form that starts writing
// text in either call is added here.
bool HasTextForm(int form, const NasTypeDesc* type, int kind);

// Prints a union alternative's value (its label already written) in its own
// form; false when the general rule applies.
bool PrintAlternativeForm(const NasMemberDesc* alternative, const NasValue* value, NasText& out);

// False for the alternatives PrintAlternativeForm surely declines, told by
// the kept length of the one name it knows, without a call.
inline bool HasAlternativeForm(const NasMemberDesc* alternative) {
  return alternative->NameSize() == sizeof "SMSRelative" - 1;
}

}  // namespace nas::forms
