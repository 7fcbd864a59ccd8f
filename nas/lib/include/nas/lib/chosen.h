#pragma once

// The chosen-data export: the code that names a NAS message, the key values
// its decoded record holds (numbered slots of the caller's record) and the
// identities and causes met while walking its value tree.

#include <stddef.h>
#include <stdint.h>

#include <span>

#include "nas/message_set.h"
#include "nas/values.h"

namespace nas {

// Slots 0 .. 8 of the chosen-data record are written; the identities
// record receives 32-bit little-endian integers at these offsets.
inline constexpr size_t kChosenSlots = 9;
inline constexpr size_t kIdentityDigitFlagAt = 26;
inline constexpr size_t kIdentityDigitsAt = 30;
inline constexpr size_t kCauseFlagAt = 410;
inline constexpr size_t kCauseValueAt = 418;
inline constexpr size_t kIdentitiesOctets = 422;

enum class ChosenForm : uint8_t {
  kValue,  // the integer at path
  kConst,  // a fixed number
  kLac16,  // the LAC octets at path into the low 16 bits, first octet low
  kMcc,    // the MCC digits of the location area identity at path, as a number
  kMnc,    // its MNC digits (two when the third is 0xF)
  kLac,    // its LAC as a number
  kPd,     // the message's first octet shifted right by 3
};

// One slot write: the message (by set and member name), the slot, how the
// value is formed, the member path from the message, and the guard (a member
// path that must be present, and, with guardEquals, hold guardValue).
struct ChosenSlotRow {
  MessageSetId set;
  const char* message;
  int8_t slot;
  ChosenForm form;
  const char* path;
  const char* guardPath;
  bool guardEquals;
  int32_t guardValue;
  int32_t constant;
};
std::span<const ChosenSlotRow> ChosenSlotRows();

// Where the export writes. Slots and identities are bounded by their sizes
// (a null identities record or a size of 0 writes no identity).
struct ChosenOutput {
  int16_t* messageCode = nullptr;
  int32_t* chosen = nullptr;
  size_t slotCount = 0;
  uint8_t* identities = nullptr;
  size_t identitiesSize = 0;
};

// Decodes data as PrintNasMessage does for `mode`, writes the message code,
// the slots of the table for the decoded message, and walks its value tree.
// Returns 1. Never throws.
int32_t CollectNasDataChosen(const uint8_t* data, int32_t length, int32_t mode,
                             const ChosenOutput& out);

// The node at a dotted member path from `from` (structs by member name,
// unions by the chosen member's name); nullptr when a member on the way is
// absent or not there.
const NasValue* FindMemberPath(const NasValue* from, const char* path);

// True when 0x00 0x8C 0x82 0x98 (an MMS notification in a WAP push) starts
// at one of the positions 0 .. n - 5.
bool ContainsMmsNotification(const int32_t* characters, int32_t n);

}  // namespace nas
