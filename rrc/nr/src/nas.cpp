// NAS PDUs handed to the NAS decoder libraries: their text into the
// decoded text, their message code into the message-kind record.

#include <string.h>

#include <vector>

#include "nr.h"
#include "rrc/family/outside.h"

namespace rrc::nr {
namespace {

constexpr size_t kNasTextSize = 100000;

// The kind bridge's libraries stay loaded from their first use on.
platform::SiblingLibrary& Kept(const char* name, platform::SiblingLibrary& slot) {
  if (!slot.Loaded()) slot = rrc::family::BindOutside(name);
  return slot;
}

}  // namespace

void PrintNasPdu(const uint8_t* nas, size_t length, rrc::family::SignalingText& text, int mode) {
  if (nas == nullptr || length == 0 || length > size_t(INT32_MAX)) return;
  text.AppendFormatted("[Nas Data] : %c", '\n');
  platform::SiblingLibrary lib = rrc::family::BindOutside(rrc::family::outside::kNas5g);
  auto fn = lib.Function<rrc::family::PrintNASMessageRetValFn>("PrintNASMessageRetVal");
  if (fn == nullptr) return;
  std::vector<char> buffer(kNasTextSize, 0);
  int outLength = 0;
  int failed = fn(nas, int(length), buffer.data(), &outLength, mode);
  if (outLength > 0) {
    // The count is the other library's: never past its buffer or our room.
    size_t n = size_t(outLength);
    if (n > kNasTextSize) n = kNasTextSize;
    text.Append(buffer.data(), n);
  }
  if (failed != 0) {
    if (buffer[0] == '.' || buffer[0] == '~')
      text.Append("This analyzer cannot decode this L3 message due to ciphered hex.");
    else
      text.Append("This analyzer cannot decode this message.");
  }
}

void ChooseNasKind(const uint8_t* nas, size_t length, int mode, int* record) {
  static platform::SiblingLibrary stratalink;
  static platform::SiblingLibrary eps;
  if (nas == nullptr || record == nullptr || length == 0 || length > size_t(INT32_MAX)) return;
  if (mode < 100 && nas[0] == 0) return;
  Kept(rrc::family::outside::kStratalink, stratalink);
  Kept(rrc::family::outside::kNasB40, eps);
  const size_t at = size_t(mode % 100) / 10;
  if (at >= length) return;
  // A missing library is skipped: the other one does not speak its protocol.
  platform::SiblingLibrary& lib = (nas[at] & 0x0F) == 9 ? stratalink : eps;
  auto fn = lib.Function<rrc::family::GetNasDataChosenFn>("GetNasDataChosen");
  if (fn == nullptr) return;
  // Room for an int-wide write, though the code is 16 bits.
  uint32_t code = 0xFFFE;
  uint16_t half;
  fn(nas, int(length), mode, reinterpret_cast<int16_t*>(&code), record, nullptr);
  memcpy(&half, &code, sizeof half);
  SetChosenSlot(record, 9, int32_t(half));
}

void SetChosenSlot(int* record, int slot, int32_t value) {
  if (record == nullptr || slot < 0 || slot >= 16) return;
  memcpy(reinterpret_cast<unsigned char*>(record) + 4 * slot, &value, sizeof value);
}

}  // namespace rrc::nr
