/*
 * Decodes call-control elements whose octets are chained by an extension bit: bearer capability,
 * BCD party numbers, cause and high layer. Constant tables describe the fields of each octet, and
 * the template Walk runs one table over the element in a single forward pass, filling the record's
 * value, location and presence arrays. The public decoders choose a table, turn a walk error into
 * kDecodeFieldError and otherwise return a number of bits. The number and cause decoders then take
 * what the walk left as digits or diagnostics. Presence flags are set but not cleared here, so a
 * record has to arrive cleared.
 */
#include "nas/ie/callctl.h"

#include <stdio.h>

namespace nas {

namespace {

// One field of an octet; offsets count from the extension bit (0).
struct OctetField {
  int8_t field;  // -1 ends the list
  uint8_t off;
  uint8_t width;
  bool present;  // this field carries the octet's presence flag
  bool bits;     // kept as a bit string (left-aligned in the low octet)
};

// One octet of a group. The first octet of a group has `first` set; `err`
// is then the message number of a missing mandatory group (0: the group is
// optional), otherwise the number of an element that ends before the octet.
struct OctetSpec {
  uint8_t group;
  bool first;
  int16_t err;
  // Six fields plus kEnd fill the array, as in kBc4 and kBc5b.
  OctetField f[7];
};

// Needed in every shorter list: unused array slots are zero-filled, so without this mark Walk
// would take them as field 0 with width 0 and overwrite that field's value and location.
constexpr OctetField kEnd = {-1, 0, 0, false, false};

using B = BearerCpbltyFields;

// No field carries a presence flag because the group is mandatory: without this octet the walk
// fails.
constexpr OctetSpec kBc3 = {3,
                            true,
                            4981,
                            {{B::kRadioChannelRequirement, 1, 2, false, false},
                             {B::kCodingStandard, 3, 1, false, false},
                             {B::kTransferMode, 4, 1, false, false},
                             {B::kInfoTransferCapability, 5, 3, false, false},
                             kEnd}};
// The first field doubles as the presence flag, so present[kCompression] tells whether octet 4 was
// read at all, whatever the compression bit holds.
constexpr OctetSpec kBc4 = {4,
                            true,
                            0,
                            {{B::kCompression, 1, 1, true, false},
                             {B::kStructure, 2, 2, false, false},
                             {B::kDuplexMode, 4, 1, false, false},
                             {B::kConfiguration, 5, 1, false, false},
                             {B::kNirr, 6, 1, false, false},
                             {B::kEstablishment, 7, 1, false, false},
                             kEnd}};
constexpr OctetSpec kBc5 = {5,
                            true,
                            0,
                            {{B::kAccessIdentity, 1, 2, true, false},
                             {B::kRateAdaption, 3, 2, false, false},
                             {B::kSignallingAccessProtocol, 5, 3, false, false},
                             kEnd}};
// Takes the error number as a parameter because both bearer tables use this layout but report a
// short element differently, as 5015 and 4944.
constexpr OctetSpec Bc5a(int16_t err) {
  return {5,
          false,
          err,
          {{B::kOtherInfoTransferCapability, 1, 2, true, false},
           {B::kOtherRateAdaption, 3, 2, false, false},
           kEnd}};
}
// Read only when octet 5a had extension bit 0. The backup table does not list it, so there the
// skip before group 6 passes over it.
constexpr OctetSpec kBc5b = {5,
                             false,
                             5019,
                             {{B::kRateAdaptionHeader, 1, 1, true, false},
                              {B::kMultipleFrameEstablishment, 2, 1, false, false},
                              {B::kModeOfOperation, 3, 1, false, false},
                              {B::kLliNegotiation, 4, 1, false, false},
                              {B::kAssignorAssignee, 5, 1, false, false},
                              {B::kInbandOutbandNegotiation, 6, 1, false, false},
                              kEnd}};
constexpr OctetSpec kBc6 = {6,
                            true,
                            0,
                            {{B::kLayer1Identity, 1, 2, true, false},
                             {B::kUserInfoLayer1Protocol, 3, 4, false, false},
                             {B::kSyncAsync, 7, 1, false, false},
                             kEnd}};
// Counts the octets after octet 6 from 0 (6a) to 6 (6g). A table must list them in that order,
// since Walk matches octets by position and not by content.
constexpr OctetSpec Bc6x(int which, int16_t err) {
  switch (which) {
    case 0:  // 6a
      return {6,
              false,
              err,
              {{B::kNumberOfStopBits, 1, 1, true, false},
               {B::kNegotiation, 2, 1, false, false},
               {B::kNumberOfDataBits, 3, 1, false, false},
               {B::kUserRate, 4, 4, false, false},
               kEnd}};
    case 1:  // 6b
      return {6,
              false,
              err,
              {{B::kIntermediateRate, 1, 2, true, false},
               {B::kNicOnTransmission, 3, 1, false, false},
               {B::kNicOnReception, 4, 1, false, false},
               {B::kParity, 5, 3, false, false},
               kEnd}};
    case 2:  // 6c
      return {
          6,
          false,
          err,
          {{B::kConnectionElement, 1, 2, true, false}, {B::kModemType, 3, 5, false, false}, kEnd}};
    case 3:  // 6d
      return {6,
              false,
              err,
              {{B::kOtherModemType, 1, 2, true, false},
               {B::kFixedNetworkUserRate, 3, 5, false, false},
               kEnd}};
    // Offset 2 belongs to no field, so that bit is dropped here, while kBackup6e takes offsets 1
    // to 4 as one value.
    case 4:  // 6e
      return {6,
              false,
              err,
              {{B::kAcceptableChannelCoding144, 1, 1, true, false},
               {B::kAcceptableChannelCoding96, 3, 1, false, false},
               {B::kAcceptableChannelCoding48, 4, 1, false, false},
               {B::kMaxTrafficChannels, 5, 3, false, false},
               kEnd}};
    case 5:  // 6f
      return {6,
              false,
              err,
              {{B::kUserInitiatedModification, 1, 3, true, false},
               {B::kWantedAirInterfaceUserRate, 4, 4, false, false},
               kEnd}};
    default:  // 6g
      return {6,
              false,
              err,
              {{B::kExtAcceptableChannelCoding1, 1, 1, true, false},
               {B::kExtAcceptableChannelCoding2, 2, 1, false, false},
               {B::kExtAcceptableChannelCoding3, 3, 1, false, false},
               {B::kAsymmetryIndication, 4, 2, false, false},
               kEnd}};
  }
}
constexpr OctetSpec kBc7 = {7,
                            true,
                            0,
                            {{B::kLayer2Identity, 1, 2, true, false},
                             {B::kUserInfoLayer2Protocol, 3, 5, false, false},
                             kEnd}};
// The casts are required because brace initialisation rejects narrowing a non-constant int to
// int8_t. Octet 3a is written out in the table instead, as it also has kCtm at offset 2.
constexpr OctetSpec Bc3x(int field, int speech, int16_t err) {
  return {3,
          false,
          err,
          {{static_cast<int8_t>(field), 1, 1, true, false},
           {static_cast<int8_t>(speech), 4, 4, false, false},
           kEnd}};
}

// Must follow the order of the octets on the wire. Example: 0x60 0x04 0x81 gives radio channel
// requirement 3 with extension bit 0, then speech version 4 from octet 3a, again with extension
// bit 0, then speech version 1 from 3b with extension bit 1. Octets 3c and 3d are therefore passed
// by, group 4 finds the end, and 24 bits are consumed.
constexpr OctetSpec kBearerCapability[] = {
    kBc3,
    {3,
     false,
     4987,
     {{B::kCoding3a, 1, 1, true, false},
      {B::kCtm, 2, 1, false, false},
      {B::kSpeechVersion3a, 4, 4, false, false},
      kEnd}},
    Bc3x(B::kCoding3b, B::kSpeechVersion3b, 4992),
    Bc3x(B::kCoding3c, B::kSpeechVersion3c, 4996),
    Bc3x(B::kCoding3d, B::kSpeechVersion3d, 5000),
    kBc4,
    kBc5,
    Bc5a(5015),
    kBc5b,
    kBc6,
    Bc6x(0, 5031),
    Bc6x(1, 5036),
    Bc6x(2, 5041),
    Bc6x(3, 5044),
    Bc6x(4, 5047),
    Bc6x(5, 5053),
    Bc6x(6, 5056),
    kBc7,
};

// Works on a copy, so kBc3 itself keeps 4981 while the backup table reports 4927.
constexpr OctetSpec WithErr(OctetSpec s, int16_t err) {
  s.err = err;
  return s;
}

// Bits 1011 after the extension bit are stored as the single value 11; the separate channel coding
// fields filled by Bc6x(4, ...) are not touched.
constexpr OctetSpec kBackup6e = {6,
                                 false,
                                 4968,
                                 {{B::kAcceptableChannelCodings, 1, 4, true, false},
                                  {B::kMaxTrafficChannels, 5, 3, false, false},
                                  kEnd}};
constexpr OctetSpec kBackup6g = {6,
                                 false,
                                 4974,
                                 {{B::kAcceptableChCodingsExt, 1, 3, true, false},
                                  {B::kAsymmetryIndication, 4, 2, false, false},
                                  kEnd}};

// Lists neither 3a to 3d nor 5b. If octet 3 has extension bit 0, the skip before group 4 consumes
// octets up to and including the next one with the bit set, so group 4 still starts in the right
// place.
constexpr OctetSpec kBackupBearerCapability[] = {
    WithErr(kBc3, 4927), kBc4,          kBc5,          Bc5a(4944),    kBc6,
    Bc6x(0, 4952),       Bc6x(1, 4957), Bc6x(2, 4962), Bc6x(3, 4965), kBackup6e,
    Bc6x(5, 4971),       kBackup6g,     kBc7,
};

using N = BcdNumberFields;
constexpr OctetField kBcd3[] = {
    {N::kTypeOfNumber, 1, 3, false, false}, {N::kNumberingPlan, 4, 4, false, false}, kEnd};
constexpr OctetSpec BcdOctet3(int16_t err) {
  return {3, true, err, {kBcd3[0], kBcd3[1], kEnd}};
}
constexpr OctetSpec BcdOctet3a(int16_t err) {
  return {3,
          false,
          err,
          {{N::kPresentationIndicator, 1, 2, true, false},
           {N::kScreeningIndicator, 6, 2, false, false},
           kEnd}};
}

using C = CauseFields;
// Both groups are mandatory, so an element needs two octets at least. The extension bit of octet 4
// has no effect, because the decoder walks with skipLast false and takes all that follows as
// diagnostics.
constexpr OctetSpec kCause[] = {
    {3,
     true,
     5082,
     {{C::kCodingStandard, 1, 2, false, false}, {C::kLocation, 4, 4, false, false}, kEnd}},
    {3, false, 5087, {{C::kRecommendation, 1, 7, true, false}, kEnd}},
    {4, true, 5089, {{C::kCauseValue, 1, 7, false, false}, kEnd}},
};

using H = HighLayerCpbilityFields;
constexpr OctetSpec kHighLayer[] = {
    {3,
     true,
     0,
     {{H::kCodingStandard, 1, 2, true, false},
      {H::kInterpretation, 3, 3, false, true},
      {H::kPresentationMethod, 6, 2, false, true},
      kEnd}},
    {4, true, 0, {{H::kCharacteristicsId, 1, 7, true, false}, kEnd}},
    {4, false, 5109, {{H::kExtCharacteristicsId, 1, 7, true, false}, kEnd}},
};

void GroupError(int err, int group) {
  char line[96];
  // snprintf cuts the text to the buffer, so a longer message would lose its newline rather than
  // overrun.
  snprintf(line, sizeof line, "<ERRID:%d> Error decoding 0/1ext IE: missing mandatory group %d\n",
           err, group);
  WriteErrLine(line);
}

void ShortError(int err) {
  char line[96];
  snprintf(line, sizeof line,
           "<ERRID:%d> Error decoding 0/1ext IE: information element too short\n", err);
  WriteErrLine(line);
}

// kDone also covers an element that ends before an optional group, so it does not mean that the
// whole table was visited.
enum class WalkEnd { kDone, kError };

// Walks the octets of `specs` from *p up to `end`, storing the fields. Octets
// of a group beyond those listed are passed over (up to the one with extension
// bit 1); with `skipLast` false the octets after the last listed group are
// left for the caller. An optional group that starts at or after the end
// ends the walk there.
template <int kCount, size_t kSpecs>
WalkEnd Walk(const OctetSpec (&specs)[kSpecs], BitSource el, int32_t* p, int32_t end,
             OctetGroupRecord<kCount>* rec, bool skipLast) {
  // Starts at 1 so that skipRest does nothing ahead of the first group, when no octet has been
  // read yet.
  uint32_t ext = 1;
  int group = 0;
  size_t i = 0;
  auto skipRest = [&] {
    // Also stops at the end: a group whose last unlisted octet still has extension bit 0 raises no
    // error by itself.
    while (ext == 0 && *p < end) {
      ext = ReadBits(el, *p, 1);
      *p += 8;
    }
  };
  while (i < kSpecs) {
    const OctetSpec& s = specs[i];
    if (s.first) {
      // Has to run before the end test, since leftover octets of the previous group may use up the
      // element.
      skipRest();
      if (*p >= end) {
        // Later specs are not looked at, so a table has to put its mandatory groups before the
        // optional ones.
        if (s.err == 0) return WalkEnd::kDone;
        GroupError(s.err, s.group);
        return WalkEnd::kError;
      }
      group = s.group;
    } else if (s.group != group || ext == 1) {
      // The group ended before this octet: go on with the next group.
      ++i;
      // ext stays 1, so the remaining octets of this group are passed one by one until a spec with
      // `first` set.
      continue;
    } else if (*p >= end) {
      // The previous octet announced a continuation but the length is used up. Fields stored so
      // far stay in rec.
      ShortError(s.err);
      return WalkEnd::kError;
    }
    for (const OctetField& f : s.f) {
      if (f.field < 0) break;
      uint32_t v = ReadField(el, *p, f.off, f.width, &rec->loc[f.field]);
      // For the high layer octet 0x91 (1 00 100 01), interpretation 4 becomes 0x80 and
      // presentation method 1 becomes 0x40.
      if (f.bits) v <<= 8 - f.width;
      rec->value[f.field] = v;
      if (f.present) rec->present[f.field] = 1;
    }
    // Read after the fields because it decides about the next spec, not this one. The step is a
    // whole octet even if the end lies inside it, so *p can pass `end` by up to 7 bits and callers
    // must expect a negative remainder.
    ext = ReadBits(el, *p, 1);
    *p += 8;
    ++i;
  }
  if (skipLast) skipRest();
  return WalkEnd::kDone;
}

// Walks group 3, then hands the rest to DecodeIE_TBCDArray. With len 32 and extension bit 1 in
// octet 3, 24 bits remain, which hold six digits, or five and a filler, and the result is 8 + 24 =
// 32. A tooShort of 0 selects the form without octet 3a.
int DecodeBcdNumber(BitSource data, int32_t pos, BcdNumber* rec, int32_t len, int16_t missing,
                    int16_t tooShort, const char* digitsErr) {
  BitSource el = Window(data, pos, len);
  int32_t end = pos + (len < 0 ? 0 : len);
  int32_t p = pos;
  WalkEnd r;
  if (tooShort == 0) {
    // The two forms need separate arrays because Walk takes the table size as a template argument.
    const OctetSpec specs[] = {BcdOctet3(missing)};
    r = Walk(specs, el, &p, end, rec, true);
  } else {
    const OctetSpec specs[] = {BcdOctet3(missing), BcdOctet3a(tooShort)};
    r = Walk(specs, el, &p, end, rec, true);
  }
  if (r == WalkEnd::kError) return kDecodeFieldError;
  // Negative when len ends inside the last octet walked; DecodeIE_TBCDArray refuses that, which
  // leads to digitsErr.
  int32_t bits = end - p;
  int d = DecodeIE_TBCDArray(el, p, &rec->digits, bits);
  if (d < 0) {
    WriteErrLine(digitsErr);
    return kDecodeFieldError;
  }
  return p + d - pos;
}

}  // namespace

// Returns the bits walked, which is less than len when octets follow group 7. A len of zero or
// below fails, as octet 3 is mandatory.
int DecodeIE_BearerCpblty(BitSource data, int32_t pos, BearerCpblty* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t p = pos;
  if (Walk(kBearerCapability, el, &p, pos + (len < 0 ? 0 : len), rec, true) == WalkEnd::kError)
    return kDecodeFieldError;
  return p - pos;
}

int DecodeIE_BackupBearerCapability(BitSource data, int32_t pos, BearerCpblty* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t p = pos;
  if (Walk(kBackupBearerCapability, el, &p, pos + (len < 0 ? 0 : len), rec, true) ==
      WalkEnd::kError)
    return kDecodeFieldError;
  return p - pos;
}

// Digits are stored low half first. For 0x21 0xF3, n starts at 4 and drops to 3 because the last
// high half is 0xF; i ^ 1 then reads the halves in the order 1, 0, 3 and yields 1, 2, 3.
int DecodeIE_TBCDArray(BitSource data, int32_t pos, Counted<uint32_t, 32>* digits, int32_t len) {
  if (len < 0) return kDecodeFieldError;
  int32_t octets = len / 8;
  int32_t have = BitsAt(data, pos) / 8;
  if (octets > have) octets = have;  // never past the input
  int n = 2 * octets;
  if (octets > 0 && ReadBits(data, pos + 8 * (octets - 1), 4) == 0xF) --n;
  // Digits beyond the record's 32 are dropped without an error.
  if (n > 32) n = 32;
  SetCount32x4(*digits, n);
  for (int i = 0; i < n; ++i) digits->item[i] = ReadBits(data, pos + 4 * (i ^ 1), 4);
  // The full length and not the bits read, so the caller steps over the whole field even when
  // digits were dropped or the input was short.
  return len;
}

int DecodeIE_CalledPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len) {
  // The 0 tells DecodeBcdNumber that there is no octet 3a to decode; such octets are skipped if
  // extension bits announce them.
  return DecodeBcdNumber(data, pos, rec, len, 5066, 0,
                         "<ERRID:5070> Error decoding remainder of CalledPartyBcdNum\n");
}

int DecodeIE_CallingPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len) {
  return DecodeBcdNumber(data, pos, rec, len, 5072, 5076,
                         "<ERRID:5080> Error decoding remainder of CallingPartyBcdNum\n");
}

int DecodeIE_ConnNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len) {
  return DecodeBcdNumber(data, pos, rec, len, 5094, 5098,
                         "<ERRID:5102> Error decoding remainder of ConnNum\n");
}

int DecodeIE_RedirPartyBcdNum(BitSource data, int32_t pos, BcdNumber* rec, int32_t len) {
  return DecodeBcdNumber(data, pos, rec, len, 5112, 5116,
                         "<ERRID:5120> Error decoding remainder of RedirPartyBcdNum\n");
}

int DecodeIE_Cause(BitSource data, int32_t pos, Cause* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t end = pos + (len < 0 ? 0 : len);
  int32_t p = pos;
  if (Walk(kCause, el, &p, end, rec, false) == WalkEnd::kError) return kDecodeFieldError;
  int32_t rest = end - p;
  // Stored before the check, so the location is written even when decoding then fails.
  SetLocation(&rec->loc[Cause::kDiagnostics], p, rest);
  // Happens with a len of 12, for example: the two octets walked end at bit 16, which leaves -4.
  if (rest < 0) {
    WriteErrLine("<ERRID:5092> Error decoding remainder of Cause\n");
    return kDecodeFieldError;
  }
  StoreBits(&rec->diagnostics, el, p, rest);
  return len;
}

int DecodeIE_HighLayerCpbility(BitSource data, int32_t pos, HighLayerCpbility* rec, int32_t len) {
  // An empty element counts as success and leaves the record as it was, unlike the decoders whose
  // first group is mandatory.
  if (len <= 0) return 0;
  BitSource el = Window(data, pos, len);
  int32_t p = pos;
  if (Walk(kHighLayer, el, &p, pos + len, rec, true) == WalkEnd::kError) return kDecodeFieldError;
  return p - pos;
}

}  // namespace nas
