#pragma once
// Internals of the NR decoder library shared by its exports.

#include <stddef.h>
#include <stdint.h>

#include "asn1/nr.h"
#include "asn1/print.h"
#include "asn1/read.h"
#include "rrc/family/session.h"
#include "rrc/family/text.h"

namespace rrc::nr {

namespace N = asn1::nr::NR_RRC_Definitions;

inline constexpr size_t kSignalingTextSize = 6000000;
inline constexpr size_t kPrintBound = 100000;

// The library's one family object (schema, SignalingText, session pool).
rrc::family::Library& Lib();

// A channel-type code: the type it decodes and the names it prints under.
struct Channel {
  int code;
  asn1::TypeId type;
  const char* printName;
  const char* multiName;  // nullptr: not offered by the multi-decode interface
};
// The entry for the low byte of channelType; nullptr outside the table.
const Channel* FindChannel(unsigned lowByte);

// Printing into a text below a bound: a piece that would reach the bound is
// refused and stops the print.
// The text is the library's SignalingText or, with text null, a caller's
// buffer of `bound` bytes holding `length` characters.
struct BoundedText {
  rrc::family::SignalingText* text = nullptr;
  size_t bound = 0;
  char* buffer = nullptr;
  size_t length = 0;

  size_t Length() const { return text != nullptr ? size_t(text->Length()) : length; }
  bool Fits(size_t n) const { return Length() + n < bound; }
  // Appends a piece that Fits.
  void Put(const char* piece, size_t n);
  static bool Sink(void* self, const char* piece, size_t n);
};

// The octet-string printer: "name = 0x" and two hex digits per octet, written
// only when the whole line fits below the bound. 0 written, 1 left out.
int PrintOctetsHex(const char* name, size_t count, const uint8_t* octets, BoundedText& out);

// The value in the "name = value" style, octet strings through
// PrintOctetsHex; false when the bound stopped it. Each print starts at
// indentation 0.
bool PrintValue(const asn1::Schema& schema, const asn1::Value* value, const char* printName,
                BoundedText& out);

// ---- NAS bridges
void PrintNasPdu(const uint8_t* nas, size_t length, rrc::family::SignalingText& text, int mode);
void ChooseNasKind(const uint8_t* nas, size_t length, int mode, int* record);

// The record slot i of a message-kind record.
void SetChosenSlot(int* record, int slot, int32_t value);

}  // namespace rrc::nr
