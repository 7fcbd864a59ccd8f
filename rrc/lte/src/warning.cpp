// Public-warning texts after a BCCH-DL-SCH SystemInformation: the time stamp
// and signature of a primary notification (sib10) and the pages of a
// secondary notification's warning message (sib11, sib12), decoded in the
// alphabet that the data coding scheme names.

#include <string.h>

#include <string>

#include "lte.h"
#include "nas/print.h"

namespace rrc::lte {
namespace {

using asn1::Ref;
using rrc::family::SignalingText;

// The most octets of text one page can hold. With the factor below, the page buffer comes to 82 *
// 34 + 1 = 2789 bytes, the last one for the NUL.
constexpr int kPageOctets = 82;
// The 8-bit filter turns a line feed into 34 characters.
constexpr size_t kPageTextSize = kPageOctets * 34 + 1;

enum class Alphabet { Ucs2, Gsm7, EightBit };

// Maps a data coding scheme to one of the three converters in PageText. In the range 0x40 to 0x7F
// bits 2 and 3 decide: 0x48 is UCS-2, 0x40 is GSM 7-bit and 0x44 falls through to 8-bit. Outside
// that range single values and the group 0x00 to 0x0F are matched, and whatever is left counts as
// 8-bit.
Alphabet AlphabetOf(uint8_t dcs) {
  if (((dcs & 0xC0) == 0x40 && (dcs & 0x0C) == 0x08) || dcs == 0x11 || dcs == 0x92)
    return Alphabet::Ucs2;
  if ((dcs & 0xF0) == 0x00 || dcs == 0x10 || ((dcs & 0xC0) == 0x40 && (dcs & 0x0C) == 0x00) ||
      dcs == 0x90)
    return Alphabet::Gsm7;
  return Alphabet::EightBit;
}

// The coding group whose pages open with a user-data header.
bool HasUserDataHeader(uint8_t dcs) {
  return (dcs & 0xF0) == 0x90;
}

// The digits are stored swapped, with the tens in the low half: 0x21 gives 1 * 10 + 2 = 12. Halves
// above 9 are not rejected.
int SemiOctet(uint8_t o) {
  return (o & 0x0F) * 10 + (o >> 4);
}

void TimeStamp(Ref info, SignalingText& text) {
  const size_t n = info.octetCount();
  const uint8_t* o = info.octets();
  // Seven octets of time come first and the signature follows. A field with no octet beyond the
  // time writes nothing at all.
  if (o == nullptr || n <= 7) return;
  static const char* const kFields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
  for (int i = 0; i < 6; ++i)
    text.AppendFormatted("                     %s : %d%c", kFields[i], SemiOctet(o[i]), '\n');
  const uint8_t tz = o[6];
  // The zone counts quarter hours, and bit 3 is the sign, which is why the tens keep three bits.
  // For 0x4A the sign is minus and the count 2 * 10 + 4 = 24, printed as 0xA4 and GMT - 6 hours 0
  // minutes.
  const int quarters = (tz & 0x07) * 10 + (tz >> 4);
  text.AppendFormatted("                     TimeZone : 0x%X%X(GMT %c %d hours %d minutes)%c",
                       tz & 0x0F, tz >> 4, (tz & 0x08) ? '-' : '+', quarters / 4,
                       (quarters % 4) * 15, '\n');
  text.AppendFormatted("                     Digital Signature : ");
  for (size_t i = 7; i < n; ++i) text.AppendFormatted("%02X", o[i]);
}

// One page of p octets as text in `out` (kPageTextSize bytes).
void PageText(const uint8_t* octets, int p, uint8_t dcs, char* out) {
  // Set first, so that a page without octets reads as an empty string.
  out[0] = '\0';
  if (p <= 0) return;
  switch (AlphabetOf(dcs)) {
    case Alphabet::Ucs2:
      nas::Ucs2BeToAnsi(octets, p, out, kPageTextSize);
      break;
    case Alphabet::Gsm7:
      UnpackGsm7Bit(octets, p, out, kPageTextSize);
      break;
    case Alphabet::EightBit:
      nas::CopyPrintableText(octets, p, out, kPageTextSize);
      break;
  }
}

// Prints one segment page by page. `dcs` is a reference on purpose: a segment that names a coding
// scheme changes it for the later segments of the same message that name none.
void WarningMessage(Ref typeV, Ref numberV, Ref segmentV, Ref dcsV, uint8_t& dcs, unsigned notLast,
                    SignalingText& text) {
  const uint8_t* seg = segmentV.octets();
  const int len = int(segmentV.octetCount());
  // The first octet is shown as the page count for segment 0 when more segments follow. The
  // default of -1 keeps an absent segment number from passing as 0.
  if (typeV.enumerated() == int64_t(notLast) && numberV.integer(-1) == 0 && len > 0)
    text.AppendFormatted("                     Number of Pages : %d%c", seg[0], '\n');
  if (dcsV.present() && dcsV.octetCount() > 0) dcs = dcsV.octets()[0];
  text.AppendFormatted("[Warning Message]%c", '\n');
  if (len <= 0 || seg == nullptr) return;
  char page[kPageTextSize];
  // o is the read position, r the octets left from there and p the size of the page just printed.
  int o = 0, r = len, p = 0;
  for (;;) {
    // Steps over one octet per round: the page count in the first round, and the octet that
    // follows a page later on.
    o += 1;
    if (HasUserDataHeader(dcs)) {
      // Must come before the header length is read, or seg[o] would lie past the segment.
      if (o >= len) break;
      // The length octet does not count itself, hence the added 1. A header that claims more than
      // is left makes r negative, which gives an empty page and ends the loop.
      const int u = seg[o] + 1;
      o += u;
      r -= u;
    }
    // Takes off the page printed last and the octet stepped over. With 84 octets and no header,
    // the first round has r = 83 and prints 82 octets from position 1; the second has r = 83 - 82
    // - 1 = 0 and writes an empty line.
    r = r - p - 1;
    p = r < kPageOctets ? r : kPageOctets;
    // o + r stays the segment's length, so a page never passes its end.
    if (p > 0 && o + p <= len)
      PageText(seg + o, p, dcs, page);
    else
      page[0] = '\0';
    text.Append(page);
    text.AppendFormatted("%c", '\n');
    if (r <= 0) break;
    o += p;
  }
}

// The GSM 7-bit default alphabet (TS 23.038) as Unicode code points, and its
// escape table (0 where a septet has no escaped character).
constexpr uint16_t kGsmDefault[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, 0x000A, 0x00D8,
    0x00F8, 0x000D, 0x00C5, 0x00E5, 0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8,
    0x03A3, 0x0398, 0x039E, 0x00A0, 0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x0020, 0x0021, 0x0022, 0x0023,
    0x00A4, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x00A1, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,
    0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};
constexpr uint8_t kEscape = 0x1B;

// The result 0 means no mapping, which works because no escaped character is code point 0.
uint16_t GsmEscaped(uint8_t septet) {
  switch (septet) {
    case 0x0A:
      return 0x000C;
    case 0x14:
      return 0x005E;
    case 0x28:
      return 0x007B;
    case 0x29:
      return 0x007D;
    case 0x2F:
      return 0x005C;
    case 0x3C:
      return 0x005B;
    case 0x3D:
      return 0x007E;
    case 0x3E:
      return 0x005D;
    case 0x40:
      return 0x007C;
    case 0x65:
      return 0x20AC;
    default:
      return 0;
  }
}

// Three bytes are enough for a 16-bit code point: 0x00A3 becomes C2 A3 and 0x20AC becomes E2 82
// AC.
void PutUtf8(uint16_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Unpacks septets, maps them to UTF-8 and copies what fits. Returns the byte count without the
// NUL; empty input gives an empty string and 0.
size_t UnpackGsm7Bit(const uint8_t* octets, int count, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  if (octets == nullptr || count <= 0) return 0;
  std::string septets;
  for (int i = 0; i < count; ++i) {
    // Seven octets hold eight septets, low bits first, so the position within a group of seven
    // sets the shifts. E8 32 starts with 0x68; then 0xE8 >> 7 gives 1 and (0x32 & 0x3F) << 1 gives
    // 0x64, together 0x65: "he".
    const int k = (i + 1) % 7;
    if (k == 1) {
      septets += char(octets[i] & 0x7F);
    } else if (k >= 2) {
      septets += char((octets[i - 1] >> (9 - k)) | ((octets[i] & (0x7F >> (k - 1))) << (k - 1)));
    } else {
      septets += char((octets[i - 1] >> 2) | ((octets[i] & 1) << 6));
      // The seventh octet completes two septets. A zero in the second one is left out, since zero
      // fill bits would otherwise show as "@".
      if ((octets[i] >> 1) != 0) septets += char(octets[i] >> 1);
    }
  }
  std::string text;
  for (size_t i = 0; i < septets.size(); ++i) {
    const uint8_t s = uint8_t(septets[i]) & 0x7F;
    if (s == kEscape && i + 1 < septets.size()) {
      const uint8_t next = uint8_t(septets[i + 1]) & 0x7F;
      const uint16_t e = GsmEscaped(next);
      // An escape without an escaped character shows the septet itself.
      PutUtf8(e != 0 ? e : kGsmDefault[next], text);
      // The escape and its follower make one character, so both septets are used up.
      ++i;
      continue;
    }
    // An escape as the very last septet has nothing to combine with and becomes a no-break space.
    PutUtf8(s == kEscape ? 0x00A0 : kGsmDefault[s], text);
  }
  // One byte is kept back for the NUL.
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // Never cut inside a character.
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

// `dcs` is the caller's default and is copied per call, so a scheme found in one message does not
// reach the next. A message that is no SystemInformation is expected to give an empty list and
// thus no text.
void WarningSections(Ref message, uint8_t dcs, SignalingText& text) {
  using T = R::SystemInformation_r8_IEs::sib_TypeAndInfo_::item_;
  Ref list = message[R::BCCH_DL_SCH_Message::message][R::BCCH_DL_SCH_MessageType::c1]
                    [R::BCCH_DL_SCH_MessageType::c1_::systemInformation]
                    [R::SystemInformation::criticalExtensions]
                    [R::SystemInformation::criticalExtensions_::systemInformation_r8]
                    [R::SystemInformation_r8_IEs::sib_TypeAndInfo];
  for (size_t i = 0; i < list.size(); ++i) {
    Ref entry = list[i];
    if (Ref sib10 = entry[T::sib10]) {
      TimeStamp(sib10[R::SystemInformationBlockType10::dummy], text);
    } else if (Ref sib11 = entry[T::sib11]) {
      using S = R::SystemInformationBlockType11;
      WarningMessage(sib11[S::warningMessageSegmentType], sib11[S::warningMessageSegmentNumber],
                     sib11[S::warningMessageSegment], sib11[S::dataCodingScheme], dcs,
                     S::warningMessageSegmentType_::notLastSegment, text);
    } else if (Ref sib12 = entry[T::sib12_v920]) {
      using S = R::SystemInformationBlockType12_r9;
      WarningMessage(sib12[S::warningMessageSegmentType_r9],
                     sib12[S::warningMessageSegmentNumber_r9], sib12[S::warningMessageSegment_r9],
                     sib12[S::dataCodingScheme_r9], dcs,
                     S::warningMessageSegmentType_r9_::notLastSegment, text);
    }
  }
}

}  // namespace rrc::lte
