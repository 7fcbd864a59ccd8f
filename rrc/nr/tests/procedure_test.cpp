// The procedure message exports: set-up, resume, release, paging, mobility to
// E-UTRA, the MR-DC container, location measurement and the v1530 extension.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

// Most record exports take void*; a few take char*, and each is called as it
// is declared.
template <typename Record = void*>
RecordDiff Export(NrLib& lib, const char* name, size_t size, int channel, const Bytes& b) {
  // The looked-up pointer has to have the very parameter types the export was declared with, so
  // Record serves here and in the cast below. A caller that needs char* writes Export<char*>,
  // otherwise void* applies.
  auto fn = lib.fn<int (*)(int, const unsigned char*, int, Record)>(name);
  EXPECT_NE(fn, nullptr) << name;
  return RecordDiff(
      size, [&](void* r) { return fn(channel, b.data(), int(b.size()), static_cast<Record>(r)); });
}

// Writes an ASN.1 bit string, most significant bit first. It prints exactly count digits, so
// leading zeros stay and bits above count are dropped: Bits(5, 9) gives '000000101'B. The digit
// count must match the size of the field it goes into.
std::string Bits(uint64_t value, int count) {
  std::string s = "'";
  for (int i = count - 1; i >= 0; --i) s += ((value >> i) & 1) ? '1' : '0';
  return s + "'B";
}

// Reads up to the first zero byte, so use it only at an offset where the export has written a
// terminated text.
std::string Text(const RecordDiff& d, size_t offset) {
  return std::string(reinterpret_cast<const char*>(d.bytes() + offset));
}

// The wrappers take the chosen c1 alternative with its value, such as "rrcSetupRequest : { ... }".
// The channel number passed to the export has to agree with the wrapper: 5 goes with UL-CCCH here
// and 4 with DL-DCCH.
std::string UlCcch(const std::string& c1) {
  return "value UL-CCCH-Message ::= { message c1 : " + c1 + " }";
}
std::string DlDcch(const std::string& c1) {
  return "value DL-DCCH-Message ::= { message c1 : " + c1 + " }";
}
// The argument is the bare member list of the release, without braces, since they are added here.
// The transaction identifier is fixed at 0.
std::string Release(const std::string& ies) {
  return DlDcch("rrcRelease : { rrc-TransactionIdentifier 0, criticalExtensions rrcRelease : { " +
                ies + " } }");
}

TEST(NrSetupAndResume, IdentitiesAsNumbers) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  // The mask limits the number to the 39 bits that randomValue has. The highest set bit of
  // 0x5A5A5A5A5A is bit 38, so the value passes through whole and can be compared with the record
  // unchanged.
  const uint64_t random = 0x5A5A5A5A5AULL & ((1ULL << 39) - 1);
  RecordDiff d =
      Export(lib, "Sigvane_5GNR_rrcSetupRequest", SIGVANE_RRC_SETUP_REQUEST_RECORD_SIZE, 5,
             Encode(UlCcch("rrcSetupRequest : { rrcSetupRequest { ue-Identity "
                           "randomValue : " +
                           Bits(random, 39) + ", establishmentCause mo-Data, spare '0'B } }")));
  ASSERT_EQ(d.result(), 1);
  // A run reads offset+length. Here ten bytes from 9 are written: a flag at 9, the 64-bit identity
  // at 10 to 17 and the cause at 18. Bytes 0 to 8 have to stay untouched, as the identity is not
  // an ng-5G-S-TMSI-Part1.
  EXPECT_EQ(d.Runs(), "9+10");
  EXPECT_EQ(d.Get<uint8_t>(9), 1);
  EXPECT_EQ(d.Get<uint64_t>(10), random);
  EXPECT_EQ(d.Get<uint8_t>(18), 4);  // mo-Data

  // Another UL-CCCH message still counts; the record stays untouched.
  const Bytes resume = Encode(UlCcch(
      "rrcResumeRequest : { rrcResumeRequest { resumeIdentity '123456'H, resumeMAC-I 'ABCD'H, "
      "resumeCause mo-Signalling, spare '0'B } }"));
  d = Export(lib, "Sigvane_5GNR_rrcSetupRequest", SIGVANE_RRC_SETUP_REQUEST_RECORD_SIZE, 5, resume);
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Runs(), "");
  d = Export(lib, "Sigvane_5GNR_rrcresumerequest_Data", SIGVANE_RESUME_REQUEST_RECORD_SIZE, 5,
             resume);
  ASSERT_EQ(d.result(), 1);
  // The bit strings arrive as right-aligned 64-bit numbers whatever their width, so 24 bits of
  // identity and 16 bits of resumeMAC-I take eight bytes each and the cause follows at 16.
  EXPECT_EQ(d.Get<uint64_t>(0), 0x123456u);
  EXPECT_EQ(d.Get<uint64_t>(8), 0xABCDu);
  // Causes are stored as their position in the ASN.1 enumeration, counted from 0: mo-Signalling is
  // 3, and emergency, used for the next message, is 0.
  EXPECT_EQ(d.Get<uint8_t>(16), 3);
  // The resume request on the wrong channel, and the set-up request on UL-CCCH1.
  EXPECT_EQ(Export(lib, "Sigvane_5GNR_rrcresumerequest_Data", 17, 7, resume).result(), 0);

  // UL-CCCH1 carries the 40-bit identity. The record keeps the same offsets as for the short one,
  // since the 64-bit field has room for both.
  d = Export(lib, "Sigvane_5GNR_rrcresumerequest1_Data", SIGVANE_RESUME_REQUEST_RECORD_SIZE, 7,
             Encode("value UL-CCCH1-Message ::= { message c1 : rrcResumeRequest1 : { "
                    "rrcResumeRequest1 { resumeIdentity '0123456789'H, resumeMAC-I '0001'H, "
                    "resumeCause emergency, spare '0'B } } }"));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint64_t>(0), 0x0123456789ULL);
  EXPECT_EQ(d.Get<uint8_t>(16), 0);
}

TEST(NrSetupAndResume, SetupComplete) {
  NrLib lib;
  const Bytes b = Encode(
      "value UL-DCCH-Message ::= { message c1 : rrcSetupComplete : { rrc-TransactionIdentifier 0, "
      "criticalExtensions rrcSetupComplete : { selectedPLMN-Identity 2, registeredAMF { "
      "plmn-Identity { mcc { 3, 1, 0 }, mnc { 2, 6 } }, amf-Identifier '010203'H }, guami-Type "
      "mapped, s-NSSAI-List { sst : '01'H, sst-SD : '01000001'H }, dedicatedNAS-Message '7E'H, "
      "ng-5G-S-TMSI-Value ng-5G-S-TMSI-Part2 : " +
      Bits(5, 9) + " } } }");
  RecordDiff d =
      Export(lib, "Sigvane_5GNR_rrcsetupcomplete", SIGVANE_RRC_SETUP_COMPLETE_RECORD_SIZE, 6, b);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 2);
  EXPECT_EQ(d.Get<uint8_t>(4), 1);
  EXPECT_EQ(d.Get<uint8_t>(5), 1);
  // The MCC digits 3, 1, 0 take one byte each at 7 to 9, after a byte that equals their number.
  // The MNC has its digit count as a 32-bit number at 10 and its digits from 14, so the second
  // digit, 6, is at 15.
  EXPECT_EQ(d.Get<uint8_t>(6), 3);
  EXPECT_EQ(d.Get<uint8_t>(7), 3);
  EXPECT_EQ(d.Get<uint8_t>(9), 0);
  EXPECT_EQ(d.Get<int32_t>(10), 2);
  EXPECT_EQ(d.Get<uint8_t>(15), 6);
  EXPECT_FALSE(d.written(16));  // a two-digit MNC
  EXPECT_EQ(d.Get<uint64_t>(17), 0x010203u);
  EXPECT_EQ(d.Get<uint8_t>(26), 1);
  EXPECT_EQ(d.Get<int32_t>(27), 2);
  // Slice entries start at 31 and are 18 bytes long, with one flag and one 64-bit value for each
  // alternative. An sst sets the flag at +0 and the value at +2; an sst-SD sets the flag at +1 and
  // the value at +10. The flag of the alternative not chosen stays unwritten.
  EXPECT_EQ(d.Get<uint8_t>(31), 1);
  EXPECT_FALSE(d.written(32));
  EXPECT_EQ(d.Get<uint64_t>(33), 1u);
  EXPECT_EQ(d.Get<uint8_t>(31 + 18 + 1), 1);
  EXPECT_EQ(d.Get<uint64_t>(31 + 18 + 10), 0x01000001u);
  // With two slices the third entry, at 31 + 36 = 67, must not be touched.
  EXPECT_FALSE(d.written(31 + 36));
  // 31 + 8 * 18 = 175, the first byte after room for eight slices. It stays unwritten because the
  // value chooses ng-5G-S-TMSI-Part2, whose flag and number are checked at 184 and 185.
  EXPECT_FALSE(d.written(175));
  EXPECT_EQ(d.Get<uint8_t>(184), 1);
  EXPECT_EQ(d.Get<uint64_t>(185), 5u);
  EXPECT_EQ(d.Get<uint8_t>(193), 1);
}

TEST(NrSetupAndResume, ResumeAndItsCompletion) {
  NrLib lib;
  auto resume = [](const std::string& ies) {
    return Encode(
        DlDcch("rrcResume : { rrc-TransactionIdentifier 0, criticalExtensions "
               "rrcResume : { " +
               ies + " } }"));
  };
  RecordDiff d = Export<char*>(lib, "Sigvane_5GNR_rrcresume_Data", 2, 4, resume("fullConfig true"));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Runs(), "0+2");
  EXPECT_EQ(d.Get<uint8_t>(0), 1);
  // The only value of fullConfig is "true", which is enumerator 0. Byte 0 therefore tells that the
  // field is present, and the zero in byte 1 does not mean false.
  EXPECT_EQ(d.Get<uint8_t>(1), 0);
  // A resume without the field is still a success: the result is 1 and the record stays as it was.
  d = Export<char*>(lib, "Sigvane_5GNR_rrcresume_Data", 2, 4, resume(""));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Runs(), "");

  d = Export<char*>(lib, "Sigvane_5GNR_rrcresumecomplete_Data", 6, 6,
                    Encode("value UL-DCCH-Message ::= { message c1 : rrcResumeComplete : { "
                           "rrc-TransactionIdentifier 0, criticalExtensions rrcResumeComplete : { "
                           "selectedPLMN-Identity 4 } } }"));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(0), 1);
  // The record is packed, so the 32-bit identity follows the one-byte flag directly at the
  // unaligned offset 1.
  EXPECT_EQ(d.Get<int32_t>(1), 4);
  EXPECT_EQ(d.Get<uint8_t>(5), 0);
}

TEST(NrSetupAndResume, ReconfigurationCompleteTransaction) {
  NrLib lib;
  // 0x0E is 0 0001 11 0 in bits: c1, its alternative 1 (rrcReconfigurationComplete), transaction
  // identifier 3, and the first critical extension. That 3 is what offset 4 must hold.
  RecordDiff d = Export(lib, "Sigvane_5GNR_DM_Requirement", 8, 6, Hex("0E 00"));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_EQ(d.Get<int32_t>(4), 3);
  const Bytes bare = Encode(
      "value RRCReconfigurationComplete ::= { rrc-TransactionIdentifier 2, criticalExtensions "
      "rrcReconfigurationComplete : { } }");
  // Channel 102 takes the message bare, without the UL-DCCH wrapper around it, and must yield its
  // own transaction identifier, 2.
  EXPECT_EQ(Export(lib, "Sigvane_5GNR_DM_Requirement", 8, 102, bare).Get<int32_t>(4), 2);
  EXPECT_EQ(Export(lib, "Sigvane_5GNR_DM_Requirement", 8, 4, Hex("0E 00")).result(), 0);
}

TEST(NrRelease, ReselectionPrioritiesAndRedirection) {
  NrLib lib;
  auto fn =
      lib.fn<int (*)(int, const unsigned char*, int, int, void*)>("Sigvane_5GNR_rrcRelease_Data");
  // Null input of length 0 must be answered with 0 and no crash.
  RecordDiff d(SIGVANE_RRC_RELEASE_RECORD_SIZE, [&](void* r) { return fn(4, nullptr, 0, 0, r); });
  EXPECT_EQ(d.result(), 0);
  auto release = [&](const std::string& ies) {
    const Bytes b = Encode(Release(ies));
    return RecordDiff(SIGVANE_RRC_RELEASE_RECORD_SIZE,
                      [&](void* r) { return fn(4, b.data(), int(b.size()), 0, r); });
  };
  d = release(
      "cellReselectionPriorities { freqPriorityListNR { { carrierFreq 632628, "
      "cellReselectionPriority 5, cellReselectionSubPriority oDot4 }, { carrierFreq 100, "
      "cellReselectionPriority 1 } } }");
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(21), 1);
  EXPECT_FALSE(d.written(22));
  // The count is at 162 and 17-byte entries follow from 166: frequency, a 32-bit number that is 0
  // here, priority, then a flag at +12 and the sub-priority at +13. oDot4 is stored as 1, its
  // position after oDot2.
  EXPECT_EQ(d.Get<int32_t>(162), 2);
  EXPECT_EQ(d.Get<int32_t>(166), 632628);
  EXPECT_EQ(d.Get<int32_t>(170), 0);
  EXPECT_EQ(d.Get<int32_t>(174), 5);
  EXPECT_EQ(d.Get<uint8_t>(178), 1);
  EXPECT_EQ(d.Get<int32_t>(179), 1);
  EXPECT_EQ(d.Get<int32_t>(166 + 17), 100);
  EXPECT_FALSE(d.written(166 + 17 + 12));
  // The second run is 4 bytes of count, a full entry of 17, and 12 bytes of an entry without a
  // sub-priority, 33 in all.
  EXPECT_EQ(d.Runs(), "21+1 162+33");

  d = release(
      "redirectedCarrierInfo nr : { carrierFreq 1, ssbSubcarrierSpacing kHz30, smtc { "
      "periodicityAndOffset sf20 : 7, duration sf3 } }, deprioritisationReq { "
      "deprioritisationType nr, deprioritisationTimer min15 }, nonCriticalExtension { waitTime 9 "
      "}");
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Runs(), "0+2 7+7 34357+8");
  // The chosen periodicity counts from 1 in the order sf5, sf10, sf20, so sf20 is 3. The duration
  // at 13 is an enumeration and counts from 0, so sf3 is 2. Mixing up the two bases shifts one of
  // them.
  EXPECT_EQ(d.Get<uint8_t>(8), 3);
  EXPECT_EQ(d.Get<int32_t>(9), 7);
  EXPECT_EQ(d.Get<uint8_t>(13), 2);
  // In the run of eight bytes from 34357, nr is 1 and min15 is 2, both counted from 0. The wait
  // time is a 32-bit number at 34361 and ends the run.
  EXPECT_EQ(d.Get<uint8_t>(34358), 1);
  EXPECT_EQ(d.Get<uint8_t>(34359), 2);
  EXPECT_EQ(d.Get<int32_t>(34361), 9);

  d = release("redirectedCarrierInfo eutra : { eutraFrequency 1300, cnType fiveGC }");
  // The E-UTRA redirection leaves the NR bytes 7 to 13 alone and fills 14 to 20, with the
  // frequency at 15 and fiveGC, the second enumerator, as 1 at 20.
  EXPECT_EQ(d.Runs(), "0+1 14+7");
  EXPECT_EQ(d.Get<int32_t>(15), 1300);
  EXPECT_EQ(d.Get<uint8_t>(20), 1);
}

TEST(NrRelease, SuspendConfigWithNotificationAreas) {
  NrLib lib;
  std::string cells;
  // Starting at 100000000 keeps all 32 identities nine digits long, which makes the length of the
  // joined text predictable below.
  for (int i = 0; i < 32; ++i) cells += (i ? ", " : "") + Bits(100000000u + unsigned(i), 36);
  std::string codes;
  for (int i = 0; i < 32; ++i) codes += (i ? ", " : "") + std::to_string(200 + i);
  auto fn =
      lib.fn<int (*)(int, const unsigned char*, int, int, void*)>("Sigvane_5GNR_rrcRelease_Data");
  auto run = [&](const std::string& area) {
    const Bytes b = Encode(Release(
        "suspendConfig { fullI-RNTI '0123456789'H, shortI-RNTI 'ABCDEF'H, ran-PagingCycle rf64, "
        "ran-NotificationAreaInfo " +
        area + ", t380 min30, nextHopChainingCount 5 }"));
    return RecordDiff(SIGVANE_RRC_RELEASE_RECORD_SIZE,
                      [&](void* r) { return fn(4, b.data(), int(b.size()), 0, r); });
  };
  RecordDiff d =
      run("cellList : { { plmn-Identity { mcc { 2, 6, 2 }, mnc { 0, 1 } }, "
          "ran-AreaCells { " +
          cells + " } } }");
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(304), 1);
  // This field has 32 bits, so the 40-bit identity 0x0123456789 loses its top byte. The paging
  // record holds the same identity in full.
  EXPECT_EQ(d.Get<int32_t>(305), 0x23456789);
  EXPECT_EQ(d.Get<uint64_t>(309), 0xABCDEFu);
  EXPECT_EQ(d.Get<uint8_t>(317), 1);
  EXPECT_EQ(d.Get<int32_t>(319), 1);
  EXPECT_EQ(d.Get<uint8_t>(323), 1);
  // Unlike in the set-up record, PLMN digits here are 16 bits wide: MCC at +1, +3 and +5, MNC at
  // +7, +9 and +11, and the MNC digit count at +13. With the MNC 01 the slot at +11 stays
  // unwritten.
  EXPECT_EQ(d.Get<uint16_t>(323 + 1), 2);
  EXPECT_EQ(d.Get<uint16_t>(323 + 5), 2);
  EXPECT_EQ(d.Get<uint16_t>(323 + 9), 1);
  EXPECT_FALSE(d.written(323 + 11));
  EXPECT_EQ(d.Get<int32_t>(323 + 13), 2);
  // Nine-digit identities, each "/%d" 10 characters: values are added while
  // the text holds at most 239 characters.
  const std::string text = Text(d, 323 + 17);
  // n identities make 10n - 1 characters. After 24 the text has 239 and one more is still added,
  // giving 249; the remaining seven are left out.
  EXPECT_EQ(text.size(), 249u);
  EXPECT_EQ(text.substr(0, 19), "100000000/100000001");
  EXPECT_EQ(d.Get<uint8_t>(34351), 1);
  // min30 is enumerator 3, after min5, min10 and min20.
  EXPECT_EQ(d.Get<uint8_t>(34352), 3);
  EXPECT_EQ(d.Get<int32_t>(34353), 5);

  d =
      run("ran-AreaConfigList : { { plmn-Identity { mnc { 1, 2, 3 } }, ran-Area { { "
          "trackingAreaCode '000102'H, ran-AreaCodeList { " +
          codes + " } }, { trackingAreaCode '000003'H } } } }");
  ASSERT_EQ(d.result(), 1);
  EXPECT_FALSE(d.written(319));
  EXPECT_EQ(d.Get<int32_t>(2499), 1);
  const size_t c = 2503;
  // The PLMN has no MCC this time, so its flag stays unwritten, while the three MNC digits still
  // go to their usual offsets, the last one at +11.
  EXPECT_FALSE(d.written(c));
  EXPECT_EQ(d.Get<uint16_t>(c + 11), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 13), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 17), 2);
  EXPECT_EQ(d.Get<uint64_t>(c + 21), 0x102u);
  EXPECT_EQ(d.Get<uint8_t>(c + 29), 1);
  EXPECT_EQ(Text(d, c + 30).substr(0, 8), "200/201/");
  // The 32 three-digit codes with their separators need 127 characters, so this list stays well
  // below the bound.
  EXPECT_LE(Text(d, c + 30).size(), 253u);
  // Areas are 264 bytes apart. The second has a tracking area code but no code list, so the flag 8
  // bytes in, which is 1 for the first area, must stay unwritten.
  EXPECT_EQ(d.Get<uint64_t>(c + 21 + 264), 3u);
  EXPECT_FALSE(d.written(c + 21 + 264 + 8));
}

TEST(NrPaging, RecordsByIdentity) {
  NrLib lib;
  const uint64_t tmsi1 = 0x123456789ABCULL, tmsi2 = 0xFEDCBA987654ULL;
  const Bytes b = Encode(
      "value PCCH-Message ::= { message c1 : paging : { pagingRecordList { { ue-Identity "
      "ng-5G-S-TMSI : " +
      Bits(tmsi1, 48) + " }, { ue-Identity ng-5G-S-TMSI : " + Bits(tmsi2, 48) +
      " }, { ue-Identity fullI-RNTI : '0123456789'H } } } }");
  RecordDiff d = Export(lib, "Sigvane_5GNR_Paging_Data", SIGVANE_PAGING_RECORD_SIZE, 2, b);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(0), 3);
  for (int i = 0; i < 2; ++i) {
    // Each record takes 34 bytes after the leading count, split into 17 for each kind of identity.
    // The block holds a 32-bit 1, the bit length at +4 and the number at +9; the other kind's
    // block stays unwritten.
    const size_t e = 1 + 34 * size_t(i);
    EXPECT_EQ(d.Get<int32_t>(e), 1);
    EXPECT_EQ(d.Get<int32_t>(e + 4), 48);
    EXPECT_FALSE(d.written(e + 8));
    EXPECT_EQ(d.Get<uint64_t>(e + 9), i == 0 ? tmsi1 : tmsi2);
    EXPECT_FALSE(d.written(e + 17));
  }
  // The third record starts at 1 + 68 and uses the second block, so its marker is at +17 and its
  // number at +26, that is 17 + 9.
  EXPECT_EQ(d.Get<int32_t>(1 + 68 + 17), 1);
  EXPECT_EQ(d.Get<uint64_t>(1 + 68 + 26), 0x0123456789ULL);
  EXPECT_FALSE(d.written(1 + 68 + 4));
  EXPECT_EQ(Export(lib, "Sigvane_5GNR_Paging_Data", SIGVANE_PAGING_RECORD_SIZE, 2,
                   Encode("value PCCH-Message ::= { message c1 : paging : { } }"))
                .result(),
            0);
}

// The mobility export with the E-UTRA decoder's stand-in beside it (which
// answers length, 0x1FF and 3) and alone.
TEST(NrMobility, EutraContainerThroughTheLteDecoder) {
  const Bytes b = Fixture("mobility_to_eutra");
  using Fn = int (*)(int, const unsigned char*, int, int, void*, unsigned char*, unsigned*);
  for (const char* folder : {NR_STUB_DIR, NR_ALONE_DIR}) {
    SCOPED_TRACE(folder);
    Journal journal;
    NrLib lib(folder);
    ASSERT_TRUE(lib.ok()) << dlerror();
    auto fn = lib.fn<Fn>("Sigvane_5GNR_mobilityFromNRCommand_Data_V2");
    std::vector<uint8_t> container(16, 0xEE);
    unsigned size = 16;
    RecordDiff d(SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE, [&](void* r) {
      // size goes in as the capacity and comes out as the length, so it is set again inside the
      // lambda; otherwise a repeated call would start from 4 and be refused.
      size = 16;
      return fn(4, b.data(), int(b.size()), 0, r, container.data(), &size);
    });
    ASSERT_EQ(d.result(), 1);
    EXPECT_EQ(size, 4u);
    // The fifth byte is still the fill value, so nothing was copied past the four bytes of the
    // container.
    EXPECT_EQ(HexText(Bytes(container.begin(), container.begin() + 5)), "0A0B0C0DEE");
    EXPECT_EQ(d.Get<uint8_t>(0), 1);
    EXPECT_EQ(d.Get<uint8_t>(13), 0);
    EXPECT_FALSE(d.written(10));
    if (std::string(folder) == NR_STUB_DIR) {
      EXPECT_EQ(d.Runs(), "0+10 13+1");
      EXPECT_EQ(d.Get<int32_t>(1), 4);
      EXPECT_EQ(d.Get<uint8_t>(5), 0xFF);
      EXPECT_EQ(d.Get<int32_t>(6), 3);
      EXPECT_NE(journal.Read().find("mobilityControlInfo 0 4 0A0B0C0D"), std::string::npos);
    } else {
      // Without the LTE decoder the call still succeeds and copies the container; only the decoded
      // fields at 1 to 9 are missing.
      EXPECT_EQ(d.Runs(), "0+1 13+1");
    }
    // A buffer that cannot hold the container is left alone.
    unsigned small = 4;
    uint8_t record[SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE];
    std::vector<uint8_t> out(4, 0xEE);
    EXPECT_EQ(fn(4, b.data(), int(b.size()), 0, record, out.data(), &small), 1);
    EXPECT_EQ(small, 4u);
    EXPECT_EQ(HexText(out), "EEEEEEEE");
    EXPECT_EQ(fn(4, b.data(), int(b.size()), 0, record, nullptr, nullptr), 1);
  }
}

TEST(NrMrdc, SecondaryCellGroupContainer) {
  NrLib lib;
  using Fn = int (*)(int, const unsigned char*, int, void*, unsigned char*, unsigned*);
  auto fn = lib.fn<Fn>("Sigvane_5GNR_mrdc_SecondaryCellGroup_Data");
  auto scg = [](const std::string& setup) {
    return Encode(Reconfiguration(
        "nonCriticalExtension { nonCriticalExtension { mrdc-SecondaryCellGroupConfig " + setup +
        " } }"));
  };
  struct Case {
    std::string name;
    Bytes bytes;
    int channel;
    std::string runs;
    unsigned length;
  };
  // 0xAAAAAAAA is the preset length and means the export did not touch it. The 24000 hex digits of
  // "large" make 12000 bytes, for which the length becomes 0xFFFFFFFF and the container stays as
  // it was. The length listed for "nr-SCG" is not compared, since that case checks a range.
  const Case cases[] = {
      {"nr-SCG", Fixture("master_and_nr_scg"), 4, "5+4 14+4", 0},
      {"eutra-SCG", Fixture("eutra_scg"), 77, "5+4 18+4", 0xAAAAAAAA},
      {"release", scg("release : NULL"), 0, "0+5", 0xAAAAAAAA},
      {"large",
       scg("setup : { mrdc-ReleaseAndAdd true, mrdc-SecondaryCellGroup nr-SCG : '" +
           std::string(24000, 'A') + "'H }"),
       4, "5+13", 0xFFFFFFFF},
      {"none", Fixture("master_only"), 4, "", 0xAAAAAAAA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> container(SIGVANE_MRDC_CONTAINER_MIN, 0xEE);
    unsigned length = 0xAAAAAAAA;
    RecordDiff d(SIGVANE_MRDC_SCG_RECORD_SIZE, [&](void* r) {
      length = 0xAAAAAAAA;
      return fn(c.channel, c.bytes.data(), int(c.bytes.size()), r, container.data(), &length);
    });
    EXPECT_EQ(d.result(), c.name == "none" ? 0 : 1);
    EXPECT_EQ(d.Runs(), c.runs);
    if (c.name == "nr-SCG") {
      EXPECT_GT(length, 0u);
      EXPECT_LT(length, 20u);
      EXPECT_EQ(container[length], 0xEE);
    } else {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(container[0], 0xEE);
    }
  }
}

TEST(NrLocationMeasurement, EutraRstd) {
  NrLib lib;
  const Bytes b = Encode(
      "value UL-DCCH-Message ::= { message c1 : locationMeasurementIndication : { "
      "criticalExtensions locationMeasurementIndication : { measurementIndication setup : "
      "eutra-RSTD : { { carrierFreq 100, measPRS-Offset 5 }, { carrierFreq 200, measPRS-Offset 6 "
      "}, { carrierFreq 300, measPRS-Offset 7 } } } } }");
  RecordDiff d = Export<char*>(lib, "Sigvane_5GNR_locationMeasurementIndication_Data",
                               SIGVANE_LOCATION_MEASUREMENT_RECORD_SIZE, 6, b);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Runs(), "0+1 3+36");
  // Three 10-byte entries start at 9: the frequency, a 32-bit 0 and the 16-bit offset. The third
  // is at 9 + 20 and ends at 38, the last byte of the run 3+36.
  EXPECT_EQ(d.Get<int32_t>(5), 3);
  EXPECT_EQ(d.Get<int32_t>(9 + 20), 300);
  EXPECT_EQ(d.Get<int32_t>(9 + 24), 0);
  EXPECT_EQ(d.Get<uint16_t>(9 + 28), 7);
}

TEST(NrV1530, FlagsAndAlwaysZero) {
  NrLib lib;
  struct Case {
    std::string v1530;
    int channel;
    std::string runs;
  };
  const Case cases[] = {
      {"fullConfig true", 4, "0+2"},
      {"otherConfig { delayBudgetReportingConfig setup : { delayBudgetReportingProhibitTimer s3 "
       "} }",
       4, "2+2 6+2"},
      {"otherConfig { delayBudgetReportingConfig release : NULL }", 4, "2+4"},
      {"otherConfig { }", 4, "2+1"},
      {"fullConfig true", 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v1530);
    RecordDiff d = Export(lib, "Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data",
                          SIGVANE_V1530_RECORD_SIZE, c.channel, Encode(Reconfiguration(c.v1530)));
    // The result is 0 even when fields are written, so only the runs show what was found.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.Runs(), c.runs);
    if (c.runs == "0+2") {
      EXPECT_EQ(d.Get<uint8_t>(1), 0);
    }
    if (c.runs == "2+2 6+2") {
      // s3 is stored as 4, its position after s0, s0dot4, s0dot8 and s1dot6.
      EXPECT_EQ(d.Get<uint8_t>(7), 4);
    }
  }
  const Bytes bare = Encode(
      "value RRCReconfiguration ::= { rrc-TransactionIdentifier 0, criticalExtensions "
      "rrcReconfiguration : { nonCriticalExtension { fullConfig true } } }");
  // Channel 104 reads the bare message and must write the same two bytes as the wrapped one does
  // on channel 4.
  EXPECT_EQ(Export(lib, "Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data", 8, 104, bare).Runs(),
            "0+2");
}

}  // namespace
}  // namespace nrtest
