#pragma once

// The members, alternatives and struct types that print in a form of their
// own, chosen by name: the struct and union printers ask here first and fall
// back to the general rule when a form declines.

#include "nas/print.h"

namespace nas::forms {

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
