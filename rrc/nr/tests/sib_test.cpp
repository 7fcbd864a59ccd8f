// The system information export: SIB2 to SIB9 by position.

#include <bit>

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using SibFn = int (*)(int, const unsigned char*, int, void*, int);

// The position counts the entries of sib-TypeAndInfo from 0. RecordDiff's fills never put the
// value 1 into the first int32, so these runs ask for the full export and not for the type only.
RecordDiff SibRun(NrLib& lib, const Bytes& b, int position, int channel = 1) {
  auto fn = lib.fn<SibFn>("Sigvane_5GNR_SIB");
  EXPECT_NE(fn, nullptr);
  return RecordDiff(SIGVANE_SIB_RECORD_SIZE,
                    [&](void* r) { return fn(channel, b.data(), int(b.size()), r, position); });
}

// A SystemInformation message with the given sib-TypeAndInfo entries.
Bytes SystemInformation(const std::string& sibs) {
  return Encode(
      "value BCCH-DL-SCH-Message ::= { message c1 : systemInformation : { criticalExtensions "
      "systemInformation : { sib-TypeAndInfo { " +
      sibs + " } } } }");
}

// SIB2 with extra members of intraFreqCellReselectionInfo and of
// cellReselectionInfoCommon.
std::string Sib2(const std::string& intraFreq, const std::string& common = "") {
  // The two arguments are spliced in differently: common goes in front of q-Hyst and must end with
  // ", ", while intraFreq follows t-ReselectionNR and must begin with ", ".
  return "sib2 : { cellReselectionInfoCommon { " + common +
         "q-Hyst dB4 }, cellReselectionServingFreqInfo { threshServingLowP 3, "
         "cellReselectionPriority 6 }, intraFreqCellReselectionInfo { q-RxLevMin -60, "
         "s-IntraSearchP 20, t-ReselectionNR 2" +
         intraFreq + ", deriveSSB-IndexFromCell TRUE } }";
}

// Alternates the two characters of the pattern, so Bits(4) gives '1010'B and Bits(4, "01") gives
// '0101'B. The pattern must have at least two characters.
std::string Bits(int count, const char* pattern = "10") {
  std::string s = "'";
  for (int i = 0; i < count; ++i) s += pattern[i % 2];
  return s + "'B";
}

TEST(NrSib, ByPosition) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const Bytes b = Fixture("sib2_sib3");
  RecordDiff d = SibRun(lib, b, 0);
  ASSERT_EQ(d.result(), 1);
  // The first int32 is the type, one less than the SIB's number: 1 for SIB2 here, and 8 for SIB9
  // in the last test.
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_EQ(d.Get<uint8_t>(27), 0);
  EXPECT_EQ(d.Get<int32_t>(66), -50);
  EXPECT_EQ(d.Get<uint8_t>(1620), 1);
  EXPECT_FALSE(d.written(4));
  d = SibRun(lib, b, 1);
  ASSERT_EQ(d.result(), 1);
  // The entry at position 1 writes its type and nothing else.
  EXPECT_EQ(d.Runs(), "0+4");
  EXPECT_EQ(d.Get<int32_t>(0), 2);
  // Just past the two entries, negative, and far out of range: each must fail without touching the
  // record.
  for (int position : {2, -1, 1000}) {
    d = SibRun(lib, b, position);
    EXPECT_EQ(d.result(), 0) << position;
    EXPECT_EQ(d.Runs(), "") << position;
  }
  EXPECT_EQ(SibRun(lib, b, 0, 0).result(), 0);

  // A caller that leaves 1 first asks for the type only.
  auto fn = lib.fn<SibFn>("Sigvane_5GNR_SIB");
  // Built by hand because the request is read from the record itself, which RecordDiff would
  // overwrite with its fills.
  std::vector<uint8_t> record(SIGVANE_SIB_RECORD_SIZE, 0xEE);
  const int32_t one = 1;
  memcpy(record.data(), &one, 4);
  ASSERT_EQ(fn(1, b.data(), int(b.size()), record.data(), 1), 1);
  int32_t type = 0;
  memcpy(&type, record.data(), 4);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(record[4], 0xEE);
  // The previous call replaced the 1 with the type 2, so the request has to be set again.
  memcpy(record.data(), &one, 4);
  ASSERT_EQ(fn(1, b.data(), int(b.size()), record.data(), 0), 1);
  // In the full run above, byte 27 was written with 0 for the same position; here it keeps its
  // fill, so the body was really left out.
  EXPECT_EQ(record[27], 0xEE);
}

TEST(NrSib, Sib2Fields) {
  NrLib lib;
  const RecordDiff d = SibRun(
      lib,
      SystemInformation(
          Sib2(", frequencyBandList { { freqBandIndicatorNR 78, nr-NS-PmaxList { { additionalPmax "
               "-10, additionalSpectrumEmission 2 }, { additionalSpectrumEmission 3 } } } }, p-Max "
               "23, smtc { periodicityAndOffset sf20 : 7, duration sf2 }, ss-RSSI-Measurement { "
               "measurementSlots " +
                   Bits(80) + ", endSymbol 2 }, ssb-ToMeasure longBitmap : " + Bits(64, "01"),
               "absThreshSS-BlocksConsolidation { thresholdRSRQ 20, thresholdSINR 7 }, ")),
      0);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(9), 1);
  EXPECT_FALSE(d.written(10));
  EXPECT_EQ(d.Get<uint8_t>(11), 1);
  // The thresholds are stored as floats holding the encoded numbers, 20 and 7, with no conversion
  // to dB. Comparing the bit patterns makes the check exact.
  EXPECT_EQ(d.Get<uint32_t>(17), std::bit_cast<uint32_t>(20.0f));
  EXPECT_EQ(d.Get<uint32_t>(21), std::bit_cast<uint32_t>(7.0f));
  EXPECT_FALSE(d.written(13));
  // q-Hyst is stored as its ENUMERATED index; dB4 is the fifth value, hence 4.
  EXPECT_EQ(d.Get<uint8_t>(27), 4);
  EXPECT_FALSE(d.written(28));
  EXPECT_EQ(d.Get<int32_t>(51), 3);
  EXPECT_EQ(d.Get<int32_t>(60), 6);
  EXPECT_EQ(d.Get<int32_t>(66), -60);
  EXPECT_EQ(d.Get<int32_t>(80), 20);
  EXPECT_EQ(d.Get<int32_t>(89), 2);
  // The band list with its power entries.
  EXPECT_EQ(d.Get<uint8_t>(93), 1);
  EXPECT_EQ(d.Get<int32_t>(94), 1);
  EXPECT_EQ(d.Get<int32_t>(98), 78);
  // Number of power entries. Each takes 9 bytes from 106: a flag byte, additionalPmax and
  // additionalSpectrumEmission.
  EXPECT_EQ(d.Get<int32_t>(102), 2);
  EXPECT_EQ(d.Get<uint8_t>(106), 1);
  EXPECT_EQ(d.Get<int32_t>(107), -10);
  EXPECT_EQ(d.Get<int32_t>(111), 2);
  // The second entry starts at 106 + 9 = 115. It has no additionalPmax, so its flag is untouched
  // and only the emission value at 115 + 5 is written.
  EXPECT_FALSE(d.written(115));
  EXPECT_EQ(d.Get<int32_t>(120), 3);
  EXPECT_FALSE(d.written(738));
  EXPECT_EQ(d.Get<int32_t>(1384), 23);
  // smtc: sf20 chosen.
  EXPECT_EQ(HexText(Bytes(d.bytes() + 1389, d.bytes() + 1395)), "000001000000");
  // The six int32 offsets start at 1395; sf20 is the third, so its 7 lies 8 bytes in. The duration
  // follows them at 1395 + 24 = 1419.
  EXPECT_EQ(d.Get<int32_t>(1395 + 8), 7);
  EXPECT_FALSE(d.written(1395));
  EXPECT_EQ(d.Get<uint8_t>(1419), 1);
  // 80 measurement slots, one byte each.
  EXPECT_EQ(d.Get<int32_t>(1420), 1);
  EXPECT_EQ(d.Get<int32_t>(1424), 80);
  EXPECT_EQ(d.Get<uint8_t>(1428), 1);
  // The pattern "10" puts 1 at even and 0 at odd positions, so the first and last bits differ and
  // a reversed or shifted copy is caught. The long bitmap below uses "01" for the opposite ends.
  EXPECT_EQ(d.Get<uint8_t>(1428 + 79), 0);
  EXPECT_FALSE(d.written(1428 + 80));
  EXPECT_EQ(d.Get<int32_t>(1518), 2);
  // A 64-bit long bitmap.
  EXPECT_EQ(d.Get<uint8_t>(1522), 1);
  EXPECT_FALSE(d.written(1523));
  EXPECT_EQ(d.Get<int32_t>(1546), 64);
  EXPECT_EQ(d.Get<uint8_t>(1550), 0);
  EXPECT_EQ(d.Get<uint8_t>(1550 + 63), 1);
  EXPECT_FALSE(d.written(1550 + 64));
  EXPECT_EQ(d.Get<uint8_t>(1620), 1);
  EXPECT_FALSE(d.written(1621));
}

TEST(NrSib, Sib4Sib5Sib9) {
  NrLib lib;
  const Bytes b = SystemInformation(
      "sib4 : { interFreqCarrierFreqList { { dl-CarrierFreq 650000, smtc { periodicityAndOffset "
      "sf40 : 12, duration sf5 }, ssbSubcarrierSpacing kHz30, deriveSSB-IndexFromCell FALSE, "
      "q-RxLevMin -70, t-ReselectionNR 1, threshX-HighP 10, threshX-LowP 4, "
      "interFreqNeighCellList { { physCellId 500, q-OffsetCell dB2, q-QualMinOffsetCell 3 } }, "
      "interFreqExcludedCellList { { start 10, range n8 } } } } }, "
      "sib5 : { carrierFreqListEUTRA { { carrierFreq 1300, eutra-multiBandInfoList { { "
      "eutra-FreqBandIndicator 3, eutra-NS-PmaxList { { additionalPmax 20 } } } }, "
      "eutra-FreqNeighCellList { { physCellId 7, dummy dB-2, q-RxLevMinOffsetCell 2 } }, "
      "allowedMeasBandwidth mbw50, presenceAntennaPort1 TRUE, threshX-High 8, threshX-Low 2, "
      "q-RxLevMin -60, q-QualMin -20, p-MaxEUTRA 23 } }, t-ReselectionEUTRA 3 }, "
      "sib9 : { timeInfo { timeInfoUTC 4294967301, leapSeconds -5 } }");
  RecordDiff d = SibRun(lib, b, 0);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 3);
  EXPECT_EQ(d.Get<int32_t>(4), 1);
  EXPECT_FALSE(d.written(8));
  // Start of the first carrier entry in SIB4.
  const size_t e = 12;
  EXPECT_EQ(d.Get<int32_t>(e), 650000);
  EXPECT_EQ(d.Get<int32_t>(e + 4), 0);
  EXPECT_FALSE(d.written(e + 8));
  EXPECT_EQ(d.Get<uint8_t>(e + 1317), 1);
  // Unlike the six flag bytes in SIB2, the chosen periodicity is a single number counted from 1,
  // so sf40, the fourth, gives 4. Its offset is the fourth int32 after this byte, 1 + 3 * 4 in.
  EXPECT_EQ(d.Get<uint8_t>(e + 1318), 4);
  EXPECT_EQ(d.Get<int32_t>(e + 1318 + 1 + 12), 12);
  EXPECT_EQ(d.Get<uint8_t>(e + 1318 + 25), 4);
  EXPECT_EQ(d.Get<uint8_t>(e + 1344), 1);
  EXPECT_EQ(d.Get<int32_t>(e + 1443), 0);
  EXPECT_EQ(d.Get<int32_t>(e + 1537), -70);
  EXPECT_EQ(d.Get<int32_t>(e + 1563), 10);
  EXPECT_EQ(d.Get<uint8_t>(e + 1587), 1);
  EXPECT_EQ(d.Get<uint8_t>(e + 1588), 15);  // dB0 by default
  EXPECT_EQ(d.Get<int32_t>(e + 1589), 1);
  EXPECT_EQ(d.Get<int32_t>(e + 1593), 500);
  // The offset is stored as its index in Q-OffsetRange, not in dB: dB0 is 15, so dB2 is 17.
  EXPECT_EQ(d.Get<int32_t>(e + 1593 + 4), 17);
  EXPECT_FALSE(d.written(e + 1593 + 8));
  EXPECT_EQ(d.Get<int32_t>(e + 1593 + 19), 3);
  EXPECT_EQ(d.Get<int32_t>(e + 1961), 1);
  EXPECT_EQ(d.Get<int32_t>(e + 1965), 10);
  // The range is an index too: n8 comes second after n4.
  EXPECT_EQ(d.Get<uint8_t>(e + 1965 + 5), 1);
  EXPECT_FALSE(d.written(e + 2065));

  d = SibRun(lib, b, 1);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 4);
  EXPECT_EQ(d.Get<int32_t>(4), 3);
  EXPECT_FALSE(d.written(8));
  EXPECT_EQ(d.Get<int32_t>(11), 1);
  // Start of the first E-UTRA carrier entry in SIB5, right after the carrier count at 11.
  const size_t c = 15;
  EXPECT_EQ(d.Get<int32_t>(c), 1300);
  EXPECT_EQ(d.Get<int32_t>(c + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 8), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 12), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 16), 20);
  EXPECT_EQ(d.Get<int32_t>(c + 584), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 588), 7);
  EXPECT_EQ(d.Get<uint8_t>(c + 588 + 4), 1);
  EXPECT_FALSE(d.written(c + 588 + 5));
  EXPECT_EQ(d.Get<int32_t>(c + 588 + 6), 2);
  // The member named dummy is exported as well; dB-2 lies two steps below dB0, 15 - 2 = 13.
  EXPECT_EQ(d.Get<int32_t>(c + 588 + 14), 13);
  EXPECT_FALSE(d.written(c + 1131));
  EXPECT_EQ(d.Get<uint8_t>(c + 1231), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 1232), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 1251), -60);
  EXPECT_EQ(d.Get<int32_t>(c + 1255), -20);
  EXPECT_EQ(d.Get<int32_t>(c + 1259), 23);
  EXPECT_FALSE(d.written(c + 1263));

  d = SibRun(lib, b, 2);
  ASSERT_EQ(d.result(), 1);
  // The type, a byte and the time take 4 + 1 + 4 = 9 bytes; a byte and leapSeconds take the 5 from
  // 18. The bytes between them stay untouched.
  EXPECT_EQ(d.Runs(), "0+9 18+5");
  EXPECT_EQ(d.Get<int32_t>(0), 8);
  // 4294967301 is 2^32 + 5, so the field keeps only 5.
  EXPECT_EQ(d.Get<int32_t>(5), 5);  // the low 32 bits
  EXPECT_EQ(d.Get<int32_t>(19), -5);
}

}  // namespace
}  // namespace nrtest
