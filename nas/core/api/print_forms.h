#pragma once

// The members, alternatives and struct types that print in a form of their
// own, chosen by name: the struct and union printers ask here first and fall
// back to the general rule when a form declines.

#include <string.h>

#include <type_traits>
#include <typeinfo>

#include "nas/print.h"

namespace nas {

// Name comparison on the printer's path: most names differ in their first
// character, so that is tried before the library call.
inline bool SameName(const char* a, const char* b) {
  return a[0] == b[0] && strcmp(a, b) == 0;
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

// False for a member whose name none of the forms below looks at, so that
// the struct printer can take the general rule without asking them.
bool HasOwnForm(const NasMemberDesc* member);

// Whether a member gets its "name: " label.
bool HasLabel(const char* memberName, const NasValue* member);

// A struct of a type that prints nothing below its opening newline (a TP
// parameter indicator that announces nothing); false for any other struct.
bool IsQuietStruct(const NasStructValue* value);

// Prints the member's value (its label already written) in the form its
// name or type asks for; false when the general rule applies.
bool PrintMemberForm(const char* memberName, const NasValue* member, int indent, NasText& out);

// What a member adds after its value has been printed: remembered values,
// the NRI lines, nested messages and the sibling libraries' texts.
void AfterMember(const char* memberName, const NasValue* member, int indent, NasText& out);

// Prints a union alternative's value (its label already written) in its own
// form; false when the general rule applies.
bool PrintAlternativeForm(const char* alternativeName, const NasValue* value, NasText& out);

}  // namespace nas::forms
