/*
 * Decodes variable-length information elements such as names, subaddresses, mobile identities,
 * quality of service, lists and traffic flow templates. Simple elements read a few prefix fields
 * and pass the remainder to RawTail, while elements that may end after almost any field run
 * through a table of steps in RunSteps. The lists share DecodeList, which trusts the size an entry
 * decoder returns only after comparing it with the bits left. Positions are absolute bit
 * positions, lengths are in bits, and a decoder returns the bits it used or an error code.
 */
#include "nas/ie/variable.h"

#include <iterator>

namespace nas {

namespace {

// The rest of a value after its p-bit prefix, copied up to the tail's
// capacity. The location keeps the length the element announced.
template <int kBits>
int RawTail(BitSource el, int32_t pos, int32_t len, int32_t p, LocationWord* loc,
            BitString<kBits>* tail, const char* err) {
  // A remainder of 0 is valid and gives an empty tail; only an element shorter than its prefix
  // fails.
  int32_t r = len - p;
  SetLocation(loc, pos + p, r);
  if (r < 0) {
    WriteErrLine(err);
    return kDecodeFieldError;
  }
  StoreBits(tail, el, pos + p, r);
  // Returns the announced length and not the number of bits copied, so a tail longer than the
  // record still moves the caller past the whole element.
  return len;
}

// Common body of the four subaddress decoders, which differ only in the error text. The
// information starts after the first octet, of which bits 1 to 4 are used.
int DecodeSubaddress(BitSource data, int32_t pos, Subaddress* rec, int32_t len, const char* err) {
  BitSource el = Window(data, pos, len);
  rec->typeOfSubaddress = ReadField(el, pos, 1, 3, &rec->loc[Subaddress::kTypeOfSubaddress]);
  rec->oddEven = ReadField(el, pos, 4, 1, &rec->loc[Subaddress::kOddEven]);
  return RawTail(el, pos, len, 8, &rec->loc[Subaddress::kInformation], &rec->information, err);
}

// One step of a field-by-field element: when the length does not reach past
// `threshold` the element ends there; otherwise the field (if any) is read.
struct Step {
  int threshold;
  int field;  // index into the record, -1 for a length test alone
  int off;
  int width;
};

// Walks the table until the length is used up. Thresholds must rise from row to row, since the
// first one not passed ends the walk and becomes the return value. Fields in later rows keep what
// the record held before. A length beyond the last row returns final, so extra bits show up as a
// difference from len.
int RunSteps(const Step* steps, int count, int final, BitSource data, int32_t pos, int32_t len,
             LocationWord* loc, uint32_t* value) {
  BitSource el = Window(data, pos, len);
  for (int i = 0; i < count; ++i) {
    const Step& s = steps[i];
    if (len <= s.threshold) return s.threshold;
    if (s.field >= 0) value[s.field] = ReadField(el, pos, s.off, s.width, &loc[s.field]);
  }
  return final;
}

// The thresholds equal the bit offsets of the fields, and the rows with -1 stand for unused bits
// between them. An element of 24 bits is read up to the mean throughput, stops at the row with
// threshold 24 and returns 24.
constexpr Step kQosSteps[] = {
    {0, -1, 0, 0},
    {2, QualityOfServ::kDelayClass, 2, 3},
    {5, QualityOfServ::kReliabilityClass, 5, 3},
    {8, QualityOfServ::kPeakThroughput, 8, 4},
    {12, -1, 0, 0},
    {13, QualityOfServ::kPrecedenceClass, 13, 3},
    {16, -1, 0, 0},
    {19, QualityOfServ::kMeanThroughput, 19, 5},
    {24, QualityOfServ::kTrafficClass, 24, 3},
    {27, QualityOfServ::kDeliveryOrder, 27, 2},
    {29, QualityOfServ::kDeliveryOfErroneousSdu, 29, 3},
    {32, QualityOfServ::kMaxSduSize, 32, 8},
    {40, QualityOfServ::kMaxBitRateUplink, 40, 8},
    {48, QualityOfServ::kMaxBitRateDownlink, 48, 8},
    {56, QualityOfServ::kResidualBer, 56, 4},
    {60, QualityOfServ::kSduErrorRatio, 60, 4},
    {64, QualityOfServ::kTransferDelay, 64, 6},
    {70, QualityOfServ::kTrafficHandlingPriority, 70, 2},
    {72, QualityOfServ::kGuaranteedBitRateUplink, 72, 8},
    {80, QualityOfServ::kGuaranteedBitRateDownlink, 80, 8},
    {88, -1, 0, 0},
    {91, QualityOfServ::kSignallingIndication, 91, 1},
    {92, QualityOfServ::kSourceStatisticsDescriptor, 92, 4},
    {96, QualityOfServ::kMaxBitRateDownlinkExt, 96, 8},
    {104, QualityOfServ::kGuaranteedBitRateDownlinkExt, 104, 8},
    {112, QualityOfServ::kMaxBitRateUplinkExt, 112, 8},
    {120, QualityOfServ::kGuaranteedBitRateUplinkExt, 120, 8},
};

// Rows follow the order of the digits, not of the bits: two digits share an octet with the earlier
// one in the lower half, so mcc1 is at 36 and mcc2 at 32. The length alone decides which fields
// are read; the two indication bits are stored but not consulted.
constexpr Step kTmgiSteps[] = {
    {0, -1, 0, 0},
    {2, MobileId_TMGI::kMbmsSessionIdIndication, 2, 1},
    {3, MobileId_TMGI::kMccMncIndication, 3, 1},
    {4, MobileId_TMGI::kOddEven, 4, 1},
    {5, MobileId_TMGI::kTypeOfIdentity, 5, 3},
    {8, MobileId_TMGI::kMbmsServiceId, 8, 24},
    {32, MobileId_TMGI::kMcc1, 36, 4},
    {36, MobileId_TMGI::kMcc2, 32, 4},
    {40, MobileId_TMGI::kMcc3, 44, 4},
    {44, MobileId_TMGI::kMnc1, 52, 4},
    {48, MobileId_TMGI::kMnc2, 48, 4},
    {52, MobileId_TMGI::kMnc3, 40, 4},
    {56, MobileId_TMGI::kMbmsSessionId, 56, 8},
};

// Shared by both mobile identity records: the digit count the length
// announces (as far as the input really holds it), and the digits.
template <class Store>
void IdentityDigits(BitSource el, int32_t pos, int32_t len, uint32_t type, uint32_t oddEven,
                    Store store) {
  int32_t a = len;
  int32_t have = BitsAt(el, pos);
  // Uses the smaller of the announced length and the bits really there, so that digits are not
  // made up from bits beyond the input.
  if (a > have) a = have;
  // Type 4 holds a binary number in whole octets after the first one, so an item is an octet here
  // and not a digit: 40 bits give 4 items.
  if (type == 4) {
    int n = a / 8 - 1;
    store(n, [&](int i) { return ReadBits(el, pos + 8 + 8 * i, 8); });
    return;
  }
  // Of the half-octets, one holds the type, and with an even count one more at the end is filler.
  // For 64 bits that is 15 digits when oddEven is set and 14 when it is not. Very short input
  // makes n negative, which the store callbacks have to handle.
  int n = oddEven ? a / 4 - 1 : a / 4 - 2;
  store(n, [&](int i) -> uint32_t {
    // The first digit shares its octet with the type. The others come in pairs, the earlier one in
    // the lower half: digit 1 is at pos + 12, digit 2 at pos + 8 and digit 3 at pos + 20.
    if (i == 0) return ReadBits(el, pos, 4);
    int k = (i - 1) / 2;
    return (i & 1) ? ReadBits(el, pos + 8 * k + 12, 4) : ReadBits(el, pos + 8 * k + 8, 4);
  });
}

}  // namespace

int DecodeIE_Facility(BitSource data, int32_t pos, Facility* rec, int32_t len) {
  return RawTail(Window(data, pos, len), pos, len, 0, &rec->loc[Facility::kBody], &rec->body,
                 "<ERRID:3730> Error decoding subfield FacilityBody\n");
}

// The text is stored up to the end of the element. The count in spareBits is kept beside it and
// not used to shorten it, so a reader of the text has to apply it.
int DecodeIE_NetwkName(BitSource data, int32_t pos, NetwkName* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->codingScheme = ReadField(el, pos, 1, 3, &rec->loc[NetwkName::kCodingScheme]);
  rec->addCi = ReadField(el, pos, 4, 1, &rec->loc[NetwkName::kAddCi]);
  rec->spareBits = ReadField(el, pos, 5, 3, &rec->loc[NetwkName::kSpareBits]);
  return RawTail(el, pos, len, 8, &rec->loc[NetwkName::kText], &rec->text,
                 "<ERRID:3858> Error decoding subfield TextString\n");
}

int DecodeIE_CalledPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len) {
  return DecodeSubaddress(data, pos, rec, len,
                          "<ERRID:3922> Error decoding subfield SubaddressInformation\n");
}

int DecodeIE_CallingPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len) {
  return DecodeSubaddress(data, pos, rec, len,
                          "<ERRID:3932> Error decoding subfield SubaddressInformation\n");
}

int DecodeIE_ConnSubaddres(BitSource data, int32_t pos, Subaddress* rec, int32_t len) {
  return DecodeSubaddress(data, pos, rec, len,
                          "<ERRID:3942> Error decoding subfield SubaddressInformation\n");
}

int DecodeIE_RedirPartySubaddr(BitSource data, int32_t pos, Subaddress* rec, int32_t len) {
  return DecodeSubaddress(data, pos, rec, len,
                          "<ERRID:3976> Error decoding subfield SubaddressInformation\n");
}

int DecodeIE_UserUser(BitSource data, int32_t pos, UserUser* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->protocolDiscriminator =
      ReadField(el, pos, 0, 8, &rec->loc[UserUser::kProtocolDiscriminator]);
  return RawTail(el, pos, len, 8, &rec->loc[UserUser::kInformation], &rec->information,
                 "<ERRID:3982> Error decoding subfield UserUserInformation\n");
}

// Two octets come before the address. A length of exactly 16 succeeds with an empty address.
int DecodeIE_PacketDataProtocolAddr(BitSource data, int32_t pos, PacketDataProtocolAddr* rec,
                                    int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->pdpTypeOrganisation =
      ReadField(el, pos, 4, 4, &rec->loc[PacketDataProtocolAddr::kPdpTypeOrganisation]);
  rec->pdpTypeNumber = ReadField(el, pos, 8, 8, &rec->loc[PacketDataProtocolAddr::kPdpTypeNumber]);
  return RawTail(el, pos, len, 16, &rec->loc[PacketDataProtocolAddr::kAddress], &rec->address,
                 "<ERRID:4116> Error decoding subfield AddressInformation\n");
}

int DecodeIE_ASCII(BitSource data, int32_t pos, ASCII* rec, int32_t len) {
  return RawTail(Window(data, pos, len), pos, len, 0, &rec->loc[ASCII::kText], &rec->text,
                 "<ERRID:4272> Error decoding subfield text\n");
}

// As with the network name, the number of filler bits is only stored and the identity is not
// shortened by it.
int DecodeIE_TalkerIdentity(BitSource data, int32_t pos, TalkerIdentity* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->fillerBits = ReadField(el, pos, 5, 3, &rec->loc[TalkerIdentity::kFillerBits]);
  return RawTail(el, pos, len, 8, &rec->loc[TalkerIdentity::kIdentity], &rec->identity,
                 "<ERRID:4646> Error decoding subfield TalkerIdentityfield\n");
}

// The 128 is the end of the last field in the table, 120 + 8, and is returned when the length goes
// past the last threshold. It has to change together with the table.
int DecodeIE_QualityOfServ(BitSource data, int32_t pos, QualityOfServ* rec, int32_t len) {
  return RunSteps(kQosSteps, static_cast<int>(std::size(kQosSteps)), 128, data, pos, len, rec->loc,
                  rec->value);
}

int DecodeIE_MobileId_TMGI(BitSource data, int32_t pos, MobileId_TMGI* rec, int32_t len) {
  return RunSteps(kTmgiSteps, static_cast<int>(std::size(kTmgiSteps)), 64, data, pos, len, rec->loc,
                  rec->value);
}

// Decodes the identities made of digits or of a plain number. It returns len even when the list
// could not be filled, so the digit count is the only sign of an identity that was too long.
int DecodeIE_MobileId_Identity(BitSource data, int32_t pos, MobileId_Identity* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  uint32_t first = ReadBits(el, pos, 4);
  rec->oddEven = ReadBits(el, pos + 4, 1);
  rec->typeOfIdentity = ReadBits(el, pos + 5, 3);
  IdentityDigits(el, pos, len, rec->typeOfIdentity, rec->oddEven, [&](int n, auto digit) {
    // A longer identity than the list holds leaves the list as it was.
    if (n < 0 || SetCount17x4(rec->digits, n) != 0) return;
    for (int i = 0; i < n; ++i) rec->digits.item[i] = digit(i);
    if (n > 0 && rec->typeOfIdentity != 4) rec->digits.item[0] = first;
  });
  return len;
}

int DecodeIE_MobileId(BitSource data, int32_t pos, MobileId* rec, int32_t len) {
  // The type is read ahead without using any bits, as both decoders below start again at pos and
  // read it themselves.
  uint32_t type = ReadBits(Window(data, pos, len), pos + 5, 3);
  if (type == 5) {
    // The value of kind tells a reader which of the two records was filled; the other one is not
    // touched.
    rec->kind = 2;
    return DecodeIE_MobileId_TMGI(data, pos, &rec->tmgi, len);
  }
  rec->kind = 1;
  return DecodeIE_MobileId_Identity(data, pos, &rec->identity, len);
}

// Differs from DecodeIE_MobileId_Identity in how it treats too many digits: it keeps the first
// sixteen instead of refusing the whole list. An odd identity of 72 bits has 17 digits and loses
// one here.
int DecodeIE_RRMobileId(BitSource data, int32_t pos, RRMobileId* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->oddEven = ReadBits(el, pos + 4, 1);
  rec->typeOfIdentity = ReadBits(el, pos + 5, 3);
  IdentityDigits(el, pos, len, rec->typeOfIdentity, rec->oddEven, [&](int n, auto digit) {
    // Digits past the sixteenth are dropped.
    if (n < 0) n = 0;
    if (n > 16) n = 16;
    for (int i = 0; i < n; ++i) rec->digit[i] = digit(i);
    rec->count = n;
  });
  return len;
}

namespace {

// The list walk shared by the three lists: entries one after the other while
// bits remain, up to the list's capacity. An entry that does not lie wholly
// inside the element fails the list.
template <class Setter, class T, int N, class DecodeEntry>
int DecodeList(Setter set, Counted<T, N>& list, BitSource data, int32_t pos, int32_t len,
               const char* err, DecodeEntry decode) {
  set(list, 0);
  BitSource el = Window(data, pos, len);
  int32_t left = len;
  int32_t result = 0;
  // When the list is full the walk stops without an error. The result is then smaller than len,
  // which is how the caller can see that entries were left over.
  while (left > 0 && list.count < N) {
    // The entry is counted before it is decoded, so after a failure the list still includes the
    // one that failed.
    int r = set(list, list.count + 1);
    if (r < 0) return r;
    int used = decode(el, pos + result, &list.item[list.count - 1], left);
    // A size of zero or less would keep the loop from advancing, and a size above what is left
    // means the entry was cut. With 16 bits left, an entry that claims 24 fails the list.
    if (used <= 0 || used > left) {
      WriteErrLine(err);
      return kDecodeFieldError;
    }
    left -= used;
    result += used;
  }
  return result;
}

}  // namespace

int DecodeIE_PlmnList(BitSource data, int32_t pos, PlmnList* rec, int32_t len) {
  return DecodeList(
      SetCount5x32, rec->entries, data, pos, len, "<ERRID:5122> Error decoding sequence PlmnList\n",
      [](BitSource el, int32_t p, Plmn* e, int32_t left) { return DecodeIE_Plmn(el, p, e, left); });
}

// Decodes one entry: a length octet, a service category octet and digits packed two to an octet.
// The returned size comes from the length octet, even when that reaches too far, because
// DecodeList does the check. In that case only the length is filled in.
int DecodeIE_TBCDEmergencyNumber(BitSource data, int32_t pos, TBCDEmergencyNumber* rec,
                                 int32_t len) {
  BitSource el = Window(data, pos, len);
  int32_t octets = static_cast<int32_t>(ReadField(el, pos, 0, 8, &rec->loc[0]));
  rec->length = static_cast<uint32_t>(octets);
  int32_t result = 8 + 8 * octets;
  if (result > BitsAt(el, pos)) return result;  // the caller sees it reach past the element
  // A length of 0 has neither category nor digits and uses just the 8 bits of its length octet.
  if (octets < 1) return result;
  SetLocation(&rec->loc[TBCDEmergencyNumber::kServiceCategory], pos + 8, 8);
  DecodeIE_ServCategory(el, pos + 8, &rec->serviceCategory, 8);
  int n = 2 * (octets - 1);
  // The upper half of the last octet is 0xF when the number of digits is odd. For 112 the two
  // digit octets are 0x11 and 0xF2: four half-octets, less the filler, give 3. The test on n keeps
  // the category octet from being taken for a digit octet.
  if (n > 0 && ReadBits(el, pos + 8 + 8 * (octets - 1), 4) == 0xF) --n;
  SetLocation(&rec->loc[TBCDEmergencyNumber::kDigits], pos + 16, 8 * (octets - 1));
  // The cut comes after the filler test, which looks at the real end of the number: 34 half-octets
  // with a filler are 33 digits, of which 32 are kept.
  if (n > 32) n = 32;  // digits past the list's capacity are dropped
  SetCount32x1(rec->digits, n);
  for (int i = 0; i < n; ++i)
    rec->digits.item[i] = static_cast<uint8_t>(ReadBits(el, pos + 16 + 4 * (i ^ 1), 4));
  return result;
}

int DecodeIE_EmergencyNumberList(BitSource data, int32_t pos, EmergencyNumberList* rec,
                                 int32_t len) {
  return DecodeList(SetCount6x200, rec->entries, data, pos, len,
                    "<ERRID:5124> Error decoding sequence EmergencyNumberList\n",
                    [](BitSource el, int32_t p, TBCDEmergencyNumber* e, int32_t left) {
                      return DecodeIE_TBCDEmergencyNumber(el, p, e, left);
                    });
}

// Decodes one codec entry, whose bitmap length is given in octets: a length of 2 uses 16 + 16 = 32
// bits. A bitmap reaching past the element is not caught here; the size returned makes DecodeList
// refuse it.
int DecodeIE_SupportedCodec(BitSource data, int32_t pos, SupportedCodec* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->systemIdentification = ReadBits(el, pos, 8);
  rec->bitmapLength = ReadBits(el, pos + 8, 8);
  int32_t bits = 8 * static_cast<int32_t>(rec->bitmapLength);
  StoreBits(&rec->bitmap, el, pos + 16, bits);
  return 16 + bits;
}

int DecodeIE_SupportedCodecList(BitSource data, int32_t pos, SupportedCodecList* rec, int32_t len) {
  return DecodeList(SetCount6x24, rec->entries, data, pos, len,
                    "<ERRID:5126> Error decoding sequence SupportedCodecList\n",
                    [](BitSource el, int32_t p, SupportedCodec* e, int32_t left) {
                      return DecodeIE_SupportedCodec(el, p, e, left);
                    });
}

// Three bits are enough for values up to 6. The value 7 says that the real one is in the low seven
// bits of a second octet: 0x70 followed by 0x85 gives 5 and uses 16 bits.
int DecodeIE_LinkedTi(BitSource data, int32_t pos, LinkedTi* rec, int32_t len) {
  BitSource el = Window(data, pos, len);
  rec->tiFlag = ReadBits(el, pos, 1);
  rec->tiValue = ReadBits(el, pos + 1, 3);
  if (rec->tiValue != 7) return 8;
  rec->tiValue = ReadBits(el, pos + 9, 7);
  return 16;
}

namespace {

// Value bits of a packet filter component by its type; -1 for a type
// without a known size.
int ComponentBits(uint32_t type) {
  switch (type) {
    case 0x10:
      return 64;
    case 0x20:
      return 256;
    case 0x30:
      return 8;
    case 0x40:
    case 0x50:
    case 0x70:
      return 16;
    case 0x41:
    case 0x51:
    case 0x60:
      return 32;
    case 0x80:
      return 24;
    default:
      return -1;
  }
}

}  // namespace

// Reads an operation octet, then the packet filters in a form that depends on the operation, then
// parameters when the E bit is set. Cut input is not reported as an error: decoding stops, and the
// result covers only what was read whole, so a caller has to compare it with len.
int DecodeIE_TrafficFlowTemplate(BitSource data, int32_t pos, TrafficFlowTemplate* rec,
                                 int32_t len) {
  BitSource el = Window(data, pos, len);
  const int64_t end = el.bitEnd;
  rec->operationCode = ReadBits(el, pos, 3);
  rec->eBit = ReadBits(el, pos + 3, 1);
  rec->filterCount = ReadBits(el, pos + 4, 4);
  // The count has four bits and so is at most 15, which the list can hold. It stays as announced
  // even when fewer filters are filled in.
  SetCount15x388(rec->filters, static_cast<int>(rec->filterCount));
  int32_t p = pos + 8;
  int32_t result = 8;
  // A break inside the switch leaves only the switch, so this flag is what ends the loop over the
  // filters.
  bool stopped = false;
  for (int i = 0; i < static_cast<int>(rec->filterCount) && !stopped; ++i) {
    PacketFilter& f = rec->filters.item[i];
    switch (rec->operationCode) {
      // Operation 5 lists filters by identifier only, one octet each and no contents.
      case 5:
        if (p + 8 > end) {
          stopped = true;
          break;
        }
        f.direction = ReadBits(el, p + 2, 2);
        f.identifier = ReadBits(el, p + 4, 4);
        p += 8;
        result += 8;
        break;
      case 1:
      case 3:
      case 4: {
        if (p + 24 > end) {
          stopped = true;
          break;
        }
        uint32_t contents = ReadBits(el, p + 16, 8);
        // Worked out in 64 bits and compared with the end before the filter is written, so a
        // filter that is cut leaves its slot as it was.
        int64_t contentsEnd = int64_t{p} + 24 + 8 * int64_t{contents};
        if (contentsEnd > end) {
          stopped = true;
          break;
        }
        f.direction = ReadBits(el, p + 2, 2);
        f.identifier = ReadBits(el, p + 4, 4);
        f.precedence = ReadBits(el, p + 8, 8);
        f.contentsLength = contents;
        result += 24 + 8 * static_cast<int32_t>(contents);
        int32_t q = p + 24;
        // Emptied for each filter, so that a reused record does not keep components from an
        // earlier decode.
        SetCount7x48(f.components, 0);
        while (q < contentsEnd && f.components.count < 7) {
          uint32_t type = ReadBits(el, q, 8);
          int bits = ComponentBits(type);
          // Without a size the end of an unknown component cannot be found. Only its type octet is
          // skipped, and the next octet is tried as a type.
          if (bits < 0) {
            q += 8;
            continue;
          }
          // A component that would run past its filter ends this filter only; the next one still
          // starts at contentsEnd.
          if (q + 8 + bits > contentsEnd) break;
          SetCount7x48(f.components, f.components.count + 1);
          TftComponent& c = f.components.item[f.components.count - 1];
          c.type = type;
          // The limit of 256 bits is the largest size that ComponentBits returns.
          c.bitLength = CopyBitString(c.value, 256, el, q + 8, bits);
          q += 8 + bits;
        }
        // The next filter starts where this one's contents end, also when more
        // components than the record holds were left unread.
        p = static_cast<int32_t>(contentsEnd);
        break;
      }
      // The remaining operations carry no filters to read here, so p and result stay where they
      // are.
      default:
        break;
    }
  }
  // Done outside the test below, so a template without parameters also ends up with an empty list.
  SetCount16x48(rec->parameters, 0);
  // After a cut filter the place where the parameters start is unknown, so they are not looked
  // for.
  if (rec->eBit && !stopped) {
    while (result < len) {
      if (p + 16 > end) break;
      uint32_t octets = ReadBits(el, p + 8, 8);
      // A parameter that does not fit in the element is dropped whole. The result then stops at
      // the end of the last complete one.
      if (p + 16 + 8 * int64_t{octets} > end) break;
      int r = SetCount16x48(rec->parameters, rec->parameters.count + 1);
      if (r < 0) return r;
      TftParameter& t = rec->parameters.item[rec->parameters.count - 1];
      t.identifier = ReadBits(el, p, 8);
      t.length = octets;
      StoreBits(&t.contents, el, p + 16, 8 * static_cast<int32_t>(octets));
      // The result and p move by the same amount; a length of 2 advances both by 32 bits.
      result += 16 + 8 * static_cast<int32_t>(octets);
      p += 16 + 8 * static_cast<int32_t>(octets);
    }
  }
  return result;
}

}  // namespace nas
