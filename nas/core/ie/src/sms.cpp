/*
 * Decodes the fields of an SMS message: message type, coding scheme, validity period, addresses,
 * command data, causes and user data. The decoders take an absolute bit position and a length in
 * bits, fill a record, and mostly return the bits they used or an error code. DecodeIE_TP_UD is
 * the widest path: it needs the TP_DCS decoded beforehand to pick the character width, and hands a
 * header to DecodeUserDataHeader, which picks a decoder for each element by its identifier.
 * Records with a notWhole field stay partly filled after a failure, so a caller can still show
 * what arrived.
 */
#include "nas/ie/sms.h"

#include <algorithm>

#include "nas/ie/variable.h"

namespace nas {

namespace {

// Cuts an announced length down to the bits really left in the source and never returns a negative
// one. With 40 bits left, an announced 64 gives 40 and an announced -8 gives 0. Callers count
// whole octets or digits from this result instead of from the announced length.
int32_t Usable(BitSource data, int32_t pos, int32_t len) {
  int32_t have = BitsAt(data, pos);
  if (len > have) len = have;
  return len < 0 ? 0 : len;
}

// A position octet, then the rest of the value as a bit string; the value must
// hold at least `prefix` bits.
template <int kBits>
int PositionThenData(BitSource data, int32_t pos, PositionAndData<kBits>* rec, int32_t len,
                     const char* err) {
  BitSource el = Window(data, pos, len);
  // Positions stay absolute inside a window, so pos is still the start of the element here and the
  // offset 0 is relative to it.
  rec->position = ReadField(el, pos, 0, 8, &rec->loc[0]);
  int32_t r = len - 8;
  // The location is set before the length test, so after a failure it shows how far short the
  // element was: a length of 0 leaves -8 here.
  SetLocation(&rec->loc[1], pos + 8, r);
  if (r < 0) {
    WriteErrLine(err);
    return kDecodeFieldError;
  }
  // Zero remaining bits are accepted: an element of exactly 8 bits is a position with empty data.
  StoreBits(&rec->data, el, pos + 8, r);
  return len;
}

// The counterpart of PositionThenData for records with a longer fixed prefix. The caller reads the
// prefix fields itself and passes the prefix size in bits; what is left of len becomes the tail. A
// variable picture of 88 bits with a 24-bit prefix leaves 64 bits of picture.
template <class Rec, int kBits>
int DataTail(BitSource el, int32_t pos, int32_t len, int32_t prefix, Rec* rec, int dataLoc,
             BitString<kBits>* tail, const char* err) {
  int32_t r = len - prefix;
  SetLocation(&rec->loc[dataLoc], pos + prefix, r);
  if (r < 0) {
    WriteErrLine(err);
    return kDecodeFieldError;
  }
  StoreBits(tail, el, pos + prefix, r);
  return len;
}

}  // namespace

// Looks back instead of forward: the type sits in the two bits just before pos, so with pos 8 it
// reads bits 6 and 7 of the first octet. It returns 0 because those bits belong to an octet
// already passed, and the caller must not advance. Below position 8 there is no full octet to look
// back into, and the type becomes 0.
int DecodeIE_TP_MTI(BitSource data, int32_t pos, TP_MTI* rec, int32_t len) {
  rec->mti = pos >= 8 ? ReadBits(data, pos - 2, 2) : 0;
  return 0;
}

// Splits the coding scheme octet by its upper four bits, the coding group. The present flags are
// only set here and not cleared, so the record has to start with them at zero. The result goes to
// DecodeIE_TP_UD, which uses characterSet, compressed and codingGroup.
int DecodeIE_TP_DCS(BitSource data, int32_t pos, TP_DCS* rec, int32_t len) {
  uint32_t o = ReadBits(data, pos, 8);
  rec->octet = o;
  uint32_t g = o >> 4;
  // Groups 0 to 3 and 4 to 7 differ only in bits that are read separately below, so each range is
  // folded to its first value. Octet 0x18 has upper bits 1 and is stored as group 0.
  if (g < 4)
    g = 0;
  else if (g < 8)
    g = 4;
  rec->codingGroup = g;
  if (g == 0 || g == 4) {
    rec->compressedPresent = 1;
    rec->compressed = (o >> 5) & 1;
    // In these groups the two low bits mean a class only when bit 4 is set. Octet 0x18 gives class
    // 0 and character set 2; octet 0x08 gives the same set and no class.
    if ((o >> 4) & 1) {
      rec->messageClassPresent = 1;
      rec->messageClass = o & 3;
    }
    rec->characterSetPresent = 1;
    rec->characterSet = (o >> 2) & 3;
  } else if (g >= 12 && g <= 14) {
    // Groups 12 to 14 carry a waiting indication, and the character set follows from the group
    // instead of from bits of its own. Octet 0xC8 gives sense 1, type 0 and the 7-bit set; 0xE0
    // gives UCS2.
    rec->compressedPresent = 1;
    rec->compressed = 0;
    rec->indicationSensePresent = 1;
    rec->indicationSense = (o >> 3) & 1;
    rec->indicationTypePresent = 1;
    rec->indicationType = o & 3;
    rec->characterSetPresent = 1;
    rec->characterSet = g == 14 ? TP_DCS::kUcs2 : TP_DCS::kGsm7Bit;
  } else if (g == 15) {
    rec->characterSetPresent = 1;
    // Only one bit selects the set in this group, and the class is present without a flag bit.
    // Octet 0xF1 gives set 0 and class 1.
    rec->characterSet = (o >> 2) & 1;
    rec->messageClassPresent = 1;
    rec->messageClass = o & 3;
  } else {
    // Groups 8 to 11 leave characterSet unset. DecodeIE_TP_UD tests for these groups itself and
    // reads their text as octets.
    rec->compressedPresent = 1;
    rec->compressed = 0;
  }
  return 8;
}

// The format comes from the caller, as it is not part of the field, and it alone decides the size:
// 8 bits for format 2, 56 for formats 1 and 3. Any other format is an error, 0 included, so a
// message without a validity period must not reach this call.
int DecodeIE_TP_VP(BitSource data, int32_t pos, TP_VP* rec, int32_t len, int format) {
  switch (format) {
    case 2:
      rec->kind = TP_VP::kRelative;
      rec->relative = ReadBits(data, pos, 8);
      return 8;
    case 3:
      rec->kind = TP_VP::kAbsolute;
      // Fourteen half-octets of four bits fill exactly the 56 bits returned.
      UnpackBcdNibbles(14, data, pos, rec->absolute, 14);
      return 56;
    case 1: {
      rec->kind = TP_VP::kEnhanced;
      rec->singleShot = ReadBits(data, pos + 1, 1);
      rec->enhancedFormat = ReadBits(data, pos + 5, 3);
      // The low three bits of the first octet choose how the other six octets are read. The size
      // stays 56 bits even when fewer are used, since the unused ones are still sent.
      switch (rec->enhancedFormat) {
        case 0:
          break;
        case 1:
        case 2:
          rec->enhancedValue = ReadBits(data, pos + 8, 8);
          break;
        case 3:
          UnpackBcdNibbles(6, data, pos + 8, rec->hhmmss, 6);
          break;
        default:
          // Formats 4 to 7 are kept as raw octets together with the extension bit, so that nothing
          // of an unknown layout is lost.
          rec->extension = ReadBits(data, pos, 1);
          for (int i = 0; i < 6; ++i)
            rec->octets[i] = static_cast<uint8_t>(ReadBits(data, pos + 8 + 8 * i, 8));
          break;
      }
      return 56;
    }
    default:
      return kDecodeFieldError;
  }
}

// Reads a count octet and then that many octets of command data. Three limits apply at once: the
// announced count, the octets really there and the record's 157. The smallest of them is what gets
// stored.
int DecodeIE_TP_CD(BitSource data, int32_t pos, TP_CD* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t octets = static_cast<int32_t>(ReadBits(el, pos, 8));
  rec->length = static_cast<uint32_t>(octets);
  rec->notWholePresent = 0;
  rec->notWhole = 0;
  // A failure still keeps the octets the message holds, at most 157, and
  // names what is missing: the message's end before a count too large.
  const int32_t usable = Usable(el, pos, len);
  // With fewer than 8 usable bits the count octet itself is cut, so the value in length cannot be
  // relied on and the list is emptied.
  if (usable < 8) {
    rec->notWholePresent = 1;
    rec->notWhole = TP_CD::kLengthCut;
    SetCount157x1(rec->data, 0);
    return kDecodeFieldError;
  }
  const int32_t there = (usable - 8) / 8;
  int result = 0;
  // The result and the reason are ranked differently. A count of 200 with 100 octets there returns
  // kDecodeTooMany but records kOctetsCut and keeps 100; with 200 octets there it records kOver157
  // and keeps 157.
  if (octets > 157)
    result = kDecodeTooMany;
  else if (octets > there)
    result = kDecodeFieldError;
  if (result != 0) {
    rec->notWholePresent = 1;
    rec->notWhole = octets > there ? TP_CD::kOctetsCut : TP_CD::kOver157;
  }
  const int32_t n = std::min({octets, there, int32_t{157}});
  SetCount157x1(rec->data, n);
  for (int i = 0; i < n; ++i)
    rec->data.item[i] = static_cast<uint8_t>(ReadBits(el, pos + 8 + 8 * i, 8));
  if (result != 0) return result;
  // Reached only when the whole count was there and fitted, so the size can be taken from the
  // announced octets: a count of 3 uses 32 bits.
  return 8 + 8 * octets;
}

// Decodes an address whose first octet counts half-octets, not octets. A type octet follows and
// then the digits, two to an octet. It is also used for the reply address inside a user data
// header.
int DecodeIE_TAddress(BitSource data, int32_t pos, TAddress* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t n = static_cast<int32_t>(ReadBits(el, pos, 8));
  rec->length = static_cast<uint32_t>(n);
  // Bit 8, the first of the type octet, is passed over; three bits of type and four of numbering
  // plan complete that octet.
  rec->typeOfNumber = ReadBits(el, pos + 9, 3);
  rec->numberingPlan = ReadBits(el, pos + 12, 4);
  rec->notWholePresent = 0;
  rec->notWhole = 0;
  // A failure still keeps the half-octets the message holds, at most 20, and
  // names the first thing missing; the result is what it always was.
  const int32_t usable = Usable(el, pos, len);
  // An odd count's last half-octet shares its octet with the filler, so only
  // whole octets count as there.
  const int32_t there = usable < 16 ? 0 : 2 * ((usable - 16) / 8);
  // An odd count rounds up to a whole octet for the filler. Eleven digits take 6 octets, so the
  // address uses 16 + 48 = 64 bits.
  int result = 16 + 8 * ((n + 1) / 2);
  // A count above 20 decides the result even when digits are cut too, while notWhole below then
  // names the cut.
  if (n > 20)
    result = kDecodeTooMany;
  else if (n > there)
    result = kDecodeFieldError;
  if (usable < 16) {
    rec->notWholePresent = 1;
    rec->notWhole = TAddress::kTypeCut;
  } else if (n > there || n > 20) {
    rec->notWholePresent = 1;
    rec->notWhole = n > there ? TAddress::kHalfOctetsCut : TAddress::kOver20;
  }
  // For a count of 12 with only 4 whole digit octets there, 8 digits are kept.
  const int32_t kept = std::min({n, there, int32_t{20}});
  SetCount20x1(rec->digits, kept);
  UnpackBcdNibbles(kept, el, pos + 16, rec->digits.item, 20);
  return result;
}

// This address has no count of its own; the number of digits comes from the length the caller
// passes. A length of zero or less means that the address was left out, which is a success using
// no bits.
int DecodeIE_T24011Address(BitSource data, int32_t pos, T24011Address* rec, int32_t len) {
  if (len <= 0) {
    rec->present = 0;
    return 0;
  }
  rec->present = 1;
  BitSource el = Window(data, pos, len);
  rec->typeOfNumber = ReadBits(el, pos + 1, 3);
  rec->numberingPlan = ReadBits(el, pos + 4, 4);
  int32_t usable = Usable(data, pos, len);
  // What follows the type octet counts as digits, a closing filler half-octet included. A value of
  // 56 bits gives 12 entries.
  int n = usable >= 8 ? (usable - 8) / 4 : 0;
  int r = SetCount20x1(rec->digits, n);
  if (r < 0) return r;
  // The first digit of a pair is in the lower half of its octet, so i ^ 1 swaps neighbours: digit
  // 0 is read at pos + 12 and digit 1 at pos + 8.
  for (int i = 0; i < n; ++i)
    rec->digits.item[i] = static_cast<uint8_t>(ReadBits(el, pos + 8 + 4 * (i ^ 1), 4));
  return 8 + 8 * ((n + 1) / 2);
}

// The cause octet is always read, and the diagnostic only when the length goes beyond it. The
// return value is 8 or 16 whatever the length was, so a caller comparing the two notices a longer
// element.
int DecodeIE_TRPCause(BitSource data, int32_t pos, TRPCause* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->causeValue = ReadField(el, pos, 0, 8, &rec->loc[TRPCause::kCauseValue]);
  if (len < 9) return 8;
  rec->diagnosticPresent = 1;
  rec->diagnostic = ReadField(el, pos, 8, 8, &rec->loc[TRPCause::kDiagnostic]);
  return 16;
}

// Reads start, length and a formatting octet, then a colour octet when the length reaches it. It
// returns 24 or 32 and not len, which lets DecodeUserDataHeader reject other sizes: a length of 40
// gives 32 and fails there.
int DecodeIE_TTextFmt(BitSource data, int32_t pos, TTextFmt* rec, int32_t len) {
  struct F {
    int field, off, width;
  };
  // Offsets count from the first bit sent, so the formatting octet at bits 16 to 23 is listed here
  // from its low end upwards: alignment occupies its last two bits and strikethrough its first.
  static constexpr F kFields[] = {
      {TTextFmt::kStartPosition, 0, 8}, {TTextFmt::kLength, 8, 8},
      {TTextFmt::kAlignment, 22, 2},    {TTextFmt::kFontSize, 20, 2},
      {TTextFmt::kBold, 19, 1},         {TTextFmt::kItalic, 18, 1},
      {TTextFmt::kUnderlined, 17, 1},   {TTextFmt::kStrikethrough, 16, 1},
  };
  BitSource el = Window(data, pos, len);
  for (const F& f : kFields)
    rec->value[f.field] = ReadField(el, pos, f.off, f.width, &rec->loc[f.field]);
  if (len < 25) return 24;
  rec->textColourPresent = 1;
  rec->value[TTextFmt::kTextColour] = ReadField(el, pos, 24, 8, &rec->loc[TTextFmt::kTextColour]);
  return 32;
}

// This and the next six decoders share one layout, a position octet followed by data, and one
// record member in the header walk. They are separate so that an element that is too short is
// reported with its own text.
int DecodeIE_TUserDefSound(BitSource data, int32_t pos, TUserDefSound* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4840> Error decoding subfield Sound\n");
}

int DecodeIE_TLargeAnim(BitSource data, int32_t pos, TLargeAnim* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4848> Error decoding subfield Animation\n");
}

int DecodeIE_TSmallAnim(BitSource data, int32_t pos, TSmallAnim* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4852> Error decoding subfield Animation\n");
}

int DecodeIE_TLargePict(BitSource data, int32_t pos, TLargePict* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4856> Error decoding subfield Picture\n");
}

int DecodeIE_TSmallPict(BitSource data, int32_t pos, TSmallPict* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4860> Error decoding subfield Picture\n");
}

int DecodeIE_TStdWvgObj(BitSource data, int32_t pos, TStdWvgObj* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4908> Error decoding subfield Data\n");
}

int DecodeIE_TCharSizeWvgObj(BitSource data, int32_t pos, TCharSizeWvgObj* rec, int32_t len) {
  return PositionThenData(data, pos, rec, len, "<ERRID:4912> Error decoding subfield Data\n");
}

// Three prefix octets, the position and two sizes, come before the picture. The sizes are stored
// as sent and not compared with the number of picture bits, which follows from len alone.
int DecodeIE_TVarPict(BitSource data, int32_t pos, TVarPict* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->position = ReadField(el, pos, 0, 8, &rec->loc[TVarPict::kPosition]);
  rec->horizontalSize = ReadField(el, pos, 8, 8, &rec->loc[TVarPict::kHorizontalSize]);
  rec->verticalSize = ReadField(el, pos, 16, 8, &rec->loc[TVarPict::kVerticalSize]);
  return DataTail(el, pos, len, 24, rec, TVarPict::kPicture, &rec->picture,
                  "<ERRID:4868> Error decoding subfield Animation\n");
}

// Seven prefix octets, 56 bits, come before the object data. The 16-bit length field is only
// stored; how much data is taken depends on len, because one element may carry just a part of the
// object.
int DecodeIE_TExtObj(BitSource data, int32_t pos, TExtObj* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->reference = ReadField(el, pos, 0, 8, &rec->loc[TExtObj::kReference]);
  rec->length = ReadField(el, pos, 8, 16, &rec->loc[TExtObj::kLength]);
  // The two flags are the last bits of the octet at offset 24; its first six bits are not read.
  rec->doNotForward = ReadField(el, pos, 31, 1, &rec->loc[TExtObj::kDoNotForward]);
  rec->userPrompt = ReadField(el, pos, 30, 1, &rec->loc[TExtObj::kUserPrompt]);
  rec->objectType = ReadField(el, pos, 32, 8, &rec->loc[TExtObj::kObjectType]);
  rec->position = ReadField(el, pos, 40, 16, &rec->loc[TExtObj::kPosition]);
  return DataTail(el, pos, len, 56, rec, TExtObj::kData, &rec->data,
                  "<ERRID:4886> Error decoding subfield ExObjData\n");
}

// The algorithm is the lower half of the first octet. As in the extended object, the stored length
// does not decide how much data is copied.
int DecodeIE_TComprCtrl(BitSource data, int32_t pos, TComprCtrl* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->algorithm = ReadField(el, pos, 4, 4, &rec->loc[TComprCtrl::kAlgorithm]);
  rec->length = ReadField(el, pos, 8, 16, &rec->loc[TComprCtrl::kLength]);
  return DataTail(el, pos, len, 24, rec, TComprCtrl::kData, &rec->data,
                  "<ERRID:4898> Error decoding subfield CompressedData\n");
}

// Keeps an element of unknown type as raw bits. Unlike the other element decoders it starts at the
// identifier, so pos and the returned size include the identifier and length octets: a length of 3
// returns 16 + 24 = 40.
int DecodeIE_TUnknownIE(BitSource data, int32_t pos, TUnknownIE* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->iei = ReadField(el, pos, 0, 8, &rec->loc[TUnknownIE::kIei]);
  rec->length = ReadField(el, pos, 8, 8, &rec->loc[TUnknownIE::kLength]);
  int32_t bits = 8 * static_cast<int32_t>(rec->length);
  SetLocation(&rec->loc[TUnknownIE::kValue], pos + 16, bits);
  StoreBits(&rec->value, el, pos + 16, bits);
  return 16 + bits;
}

// Walks the elements of a user data header. Here pos is just after the header's length octet and
// bits is that length in bits. Elements are appended to the list in the record, so it must start
// empty. The return value equals bits only when the elements fill the header exactly; that
// equality is how DecodeIE_TP_UD recognises a whole header. After an error the elements decoded so
// far stay in the list, the failing one among them.
int DecodeUserDataHeader(BitSource data, int32_t pos, TUserDataIE* header, int32_t bits) {
  const int64_t end = int64_t{pos} + (bits < 0 ? 0 : bits);
  BitSource hdr = Window(data, pos, bits);
  int32_t p = pos;
  // An element needs at least an identifier and a length octet. A single octet left at the end
  // stops the walk, and the returned size is then 8 short of bits.
  while (end - p >= 16) {
    uint32_t iei = ReadBits(hdr, p, 8);
    int32_t e = 8 * static_cast<int32_t>(ReadBits(hdr, p + 8, 8));
    int r = SetCount20x176(header->elements, header->elements.count + 1);
    if (r < 0) return r;
    int idx = header->elements.count - 1;
    TUserDataIEUnion& el = header->elements.item[idx];
    el.iei = iei;
    SetLocation(&header->loc[idx], p, 16 + e);
    // An element that runs past the header is still decoded, reading zeros
    // beyond it; the walk then ends past the header, which the caller refuses.
    int32_t v = p + 16;
    BitSource val = Window(hdr, v, e);
    // Stores a value without interpreting it. It returns e itself, so a raw element passes the
    // size test after the switch whatever its length is.
    auto raw = [&](uint32_t kind) {
      el.kind = kind;
      SetLocation(&el.v.raw.loc[0], v, e);
      StoreBits(&el.v.raw.value, val, v, e);
      return e;
    };
    using K = TUserDataIEUnion;
    switch (iei) {
      case 0x00:
        el.kind = K::kConcat8, r = DecodeIE_TConcShortMsgs8BitRefNum(val, v, &el.v.concat8, e);
        break;
      case 0x01:
        el.kind = K::kSpecialSmsMsgInd,
        r = DecodeIE_TSpecialSmsMsgInd(val, v, &el.v.specialSmsMsgInd, e);
        break;
      case 0x04:
        el.kind = K::kPort8, r = DecodeIE_TApplPortAddrScheme8BitAddr(val, v, &el.v.port8, e);
        break;
      case 0x05:
        el.kind = K::kPort16, r = DecodeIE_TApplPortAddrScheme16BitAddr(val, v, &el.v.port16, e);
        break;
      case 0x06:
        el.kind = K::kSmscCtrlParams, r = DecodeIE_TSmscCtrlParams(val, v, &el.v.smscCtrlParams, e);
        break;
      case 0x07:
        el.kind = K::kSourceIndicator, r = DecodeIE_OctetValue(val, v, &el.v.octet, e);
        break;
      case 0x08:
        el.kind = K::kConcat16, r = DecodeIE_TConcShortMsg16BitRefNum(val, v, &el.v.concat16, e);
        break;
      case 0x09:
        r = raw(K::kWcmp);
        break;
      case 0x0A:
        el.kind = K::kTextFmt, r = DecodeIE_TTextFmt(val, v, &el.v.textFmt, e);
        break;
      case 0x0B:
        el.kind = K::kPredefinedSound, r = DecodeTwoOctetFields(val, v, &el.v.twoOctets, e);
        break;
      case 0x0C:
        el.kind = K::kUserDefSound, r = DecodeIE_TUserDefSound(val, v, &el.v.positionAndData, e);
        break;
      case 0x0D:
        el.kind = K::kPredefinedAnim, r = DecodeTwoOctetFields(val, v, &el.v.twoOctets, e);
        break;
      case 0x0E:
        el.kind = K::kLargeAnim, r = DecodeIE_TLargeAnim(val, v, &el.v.positionAndData, e);
        break;
      case 0x0F:
        el.kind = K::kSmallAnim, r = DecodeIE_TSmallAnim(val, v, &el.v.positionAndData, e);
        break;
      case 0x10:
        el.kind = K::kLargePict, r = DecodeIE_TLargePict(val, v, &el.v.positionAndData, e);
        break;
      case 0x11:
        el.kind = K::kSmallPict, r = DecodeIE_TSmallPict(val, v, &el.v.positionAndData, e);
        break;
      case 0x12:
        el.kind = K::kVarPict, r = DecodeIE_TVarPict(val, v, &el.v.varPict, e);
        break;
      case 0x13:
        el.kind = K::kUserPromptIndicator, r = DecodeIE_OctetValue(val, v, &el.v.octet, e);
        break;
      case 0x14:
        el.kind = K::kExtObj, r = DecodeIE_TExtObj(val, v, &el.v.extObj, e);
        break;
      case 0x15:
        el.kind = K::kReusedExtObj, r = DecodeIE_TReusedExtObj(val, v, &el.v.reusedExtObj, e);
        break;
      case 0x16:
        el.kind = K::kComprCtrl, r = DecodeIE_TComprCtrl(val, v, &el.v.comprCtrl, e);
        break;
      case 0x17:
        el.kind = K::kObjDistrInd, r = DecodeIE_TObjDistrInd(val, v, &el.v.objDistrInd, e);
        break;
      case 0x18:
        el.kind = K::kStdWvgObj, r = DecodeIE_TStdWvgObj(val, v, &el.v.positionAndData, e);
        break;
      case 0x19:
        el.kind = K::kCharSizeWvgObj,
        r = DecodeIE_TCharSizeWvgObj(val, v, &el.v.positionAndData, e);
        break;
      // This element has no value, so any length other than 0 fails the size test below.
      case 0x1A:
        el.kind = K::kExtObjDataRequest, r = 0;
        break;
      case 0x20:
        el.kind = K::kRfc822HeaderLength, r = DecodeIE_OctetValue(val, v, &el.v.octet, e);
        break;
      // The value has the same layout as the 16-bit concatenation element, so its decoder and its
      // record member are reused; kind tells the two apart.
      case 0x21:
        el.kind = K::kHyperlinkFormat,
        r = DecodeIE_TConcShortMsg16BitRefNum(val, v, &el.v.concat16, e);
        break;
      case 0x22:
        el.kind = K::kReplyAddress, r = DecodeIE_TAddress(val, v, &el.v.replyAddress, e);
        break;
      case 0x40:
        r = raw(K::kRaw40);
        break;
      case 0x41:
        r = raw(K::kRaw41);
        break;
      case 0x42:
        el.kind = K::kOctet42, r = DecodeIE_OctetValue(val, v, &el.v.octet, e);
        break;
      case 0x43:
        r = raw(K::kRaw43);
        break;
      case 0x44:
        el.kind = K::kOctet44, r = DecodeIE_OctetValue(val, v, &el.v.octet, e);
        break;
      case 0x50:
        r = raw(K::kRaw50);
        break;
      default: {
        el.kind = K::kUnknown;
        // This decoder reads the identifier and length again, so it gets a window from p. The 16
        // bits it counts for them are taken off to make the result comparable with e.
        r = DecodeIE_TUnknownIE(Window(hdr, p, 16 + e), p, &el.v.unknown, 16 + e);
        if (r >= 0) r -= 16;
        break;
      }
    }
    // Anything that does not decode to its own length is a size error: an
    // element shorter than its fixed prefix (after its own text) and a reply
    // address too long for its record included.
    if (r != e) {
      WriteErrLine("<ERRID:4925> Size error decoding IE\n");
      return kDecodeBadLength;
    }
    p = v + e;
  }
  return p - pos;
}

// Decodes the user data: a length octet, an optional header when udhi is set, then the text. The
// length counts septets for uncompressed 7-bit text and octets otherwise, and covers the header
// too. The dcs must already be decoded.
int DecodeIE_TP_UD(BitSource data, int32_t pos, TP_UD* rec, int32_t len, bool udhi,
                   const TP_DCS& dcs) {
  BitSource tpdu = Window(data, pos, len);
  const int32_t udl = static_cast<int32_t>(ReadBits(tpdu, pos, 8));
  rec->characterSet = dcs.characterSet;
  const int64_t end = int64_t{pos} + Usable(data, pos, len);
  // A failure still keeps what the message holds; the first thing found
  // missing is what the record names.
  int result = 0;
  // Only the first call sets the reason and the result; later ones leave both alone. The order of
  // the checks below therefore decides what is reported.
  auto missing = [rec, &result](TP_UD::NotWhole why, int r) {
    if (rec->notWholePresent == 0) {
      rec->notWholePresent = 1;
      rec->notWhole = why;
    }
    if (result == 0) result = r;
  };
  // Without its length octet there is no user data to use bits for.
  if (end - pos < 8) {
    missing(TP_UD::kLengthCut, kDecodeFieldError);
    return result;
  }
  int32_t c = pos + 8;
  if (udhi) {
    int32_t h = 8 * static_cast<int32_t>(ReadBits(tpdu, c, 8));
    // The end of the header is checked before any element is decoded, and the sum is done in 64
    // bits. A header that runs past the message ends the decoding, because the start of the text
    // is not known to be there.
    if (int64_t{c} + 8 + h > end) {
      missing(TP_UD::kHeaderPastData, kDecodeFieldError);
      return result;
    }
    // The text starts after the header's declared length, whatever its
    // elements make of it.
    if (DecodeUserDataHeader(tpdu, c + 8, &rec->header, h) != h)
      missing(TP_UD::kHeaderNotWhole, kDecodeFieldError);
    c += 8 + h;
  }
  // Includes the header's own length octet, and is 0 without a header.
  int32_t headerBits = c - pos - 8;
  int width;
  int32_t n;
  bool reserved = dcs.codingGroup >= 8 && dcs.codingGroup <= 11;
  if (dcs.characterSet == TP_DCS::kGsm7Bit && !dcs.compressed && !reserved) {
    width = 7;
    // Text after a header starts on a septet boundary counted from the start of the user data. A
    // header of 5 octets plus its length octet is 48 bits, which rounds up to 7 septets: the text
    // starts at bit 49, and a length of 160 leaves 153 characters.
    int32_t septets = (headerBits + 6) / 7;
    c = pos + 8 + 7 * septets;
    n = udl - septets;
  } else {
    // Compressed text, 8-bit data, UCS2 and the reserved groups are stored octet by octet, so a
    // UCS2 character takes two entries. With 48 header bits a length of 140 leaves 134.
    width = 8;
    n = udl - headerBits / 8;
  }
  // A user-data length that does not even cover the header is malformed.
  if (n < 0) {
    missing(TP_UD::kHeaderPastData, kDecodeFieldError);
    return result;
  }
  // Rounding up to a septet can put c past the end when nothing follows the header; the test then
  // gives 0 instead of a negative count.
  const int64_t there = end > c ? (end - c) / width : 0;
  if (n > there) {
    missing(TP_UD::kCharactersCut, kDecodeFieldError);
    n = static_cast<int32_t>(there);
  }
  if (n > 160) {
    missing(TP_UD::kOver160, kDecodeTooMany);
    n = 160;
  }
  SetCount160x4(rec->chars, n);
  // Septets are packed from the low bit of each octet upwards, so they need the reader that starts
  // at the low bit.
  for (int32_t k = 0; k < n; ++k) rec->chars.item[k] = ReadBitsLsbFirst(tpdu, c + k * width, width);
  if (result != 0) return result;
  int64_t after = int64_t{c} + int64_t{n} * width;
  // Rounds up to the next octet boundary, as 7-bit text may end inside an octet. With pos 0 and no
  // header, 10 septets end at bit 78 and the result is 80.
  return static_cast<int>((after + 7) / 8 * 8 - pos);
}

}  // namespace nas
