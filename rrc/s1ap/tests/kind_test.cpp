// The message-kind export and the values it extracts into the caller's
// record.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "s1ap_test.h"

namespace s1aptest {
namespace {

// Checks which bytes of the caller's record the message-kind export writes for given PDUs. Chosen
// fills the record with a sentinel and makes the call; I32, I64 and Octets then read fields at
// fixed byte offsets, and Changed lists the bytes that no longer hold the sentinel. Several values
// sit behind a 4-byte presence flag or octet count. The offsets are the layout callers depend on,
// so a moved field shows up here as a failure.
constexpr size_t kRecord = S1AP_CHOSEN_RECORD_SIZE;
constexpr uint8_t kSentinel = 0xA5;

struct Result {
  // The starting values are ones a successful call does not return in these tests, so an output
  // left untouched can be told from one that was written.
  int ret = -1;
  unsigned short kind = 0x1234;
  unsigned short nasKind = 0;
  int nasRecord[4] = {};
  std::vector<uint8_t> record = std::vector<uint8_t>(kRecord, kSentinel);
};

Result Chosen(S1apLib& lib, const Bytes& pdu) {
  Result r;
  r.ret = lib.Chosen(pdu, &r.kind, &r.nasKind, r.nasRecord, r.record.data());
  return r;
}

// Copied with memcpy because fields are not aligned: offset 110 is no multiple of 4, and 114 no
// multiple of 8. The bytes are read in the host's order.
int32_t I32(const Result& r, size_t at) {
  int32_t v;
  memcpy(&v, r.record.data() + at, 4);
  return v;
}
int64_t I64(const Result& r, size_t at) {
  int64_t v;
  memcpy(&v, r.record.data() + at, 8);
  return v;
}
// Gives the bytes in record order as upper-case hex, so addresses and tunnel ids compare directly
// with the digits in the PDU text.
std::string Octets(const Result& r, size_t at, size_t n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[r.record[at + i] >> 4];
    s += d[r.record[at + i] & 15];
  }
  return s;
}

// The bytes of the record that differ from the sentinel.
std::vector<size_t> Changed(const Result& r) {
  // A byte that the library sets to 0xA5 itself is not listed, so test values should avoid it.
  std::vector<size_t> at;
  for (size_t i = 0; i < kRecord; ++i)
    if (r.record[i] != kSentinel) at.push_back(i);
  return at;
}

class S1apKind : public ::testing::Test {
 protected:
  S1apLib lib;
  // A fatal assertion here keeps the test body from running against a library that did not load.
  void SetUp() override { ASSERT_TRUE(lib.ok()) << dlerror(); }
};

TEST_F(S1apKind, DownlinkNasTransport) {
  const Result r = Chosen(lib, Hex(kDownlinkNas));
  EXPECT_EQ(r.ret, 1);
  // The kind combines the PDU alternative with the procedure code: 0x40 for an initiating message
  // plus 11 gives 0x4B. Successful outcomes start from 0x80.
  EXPECT_EQ(r.kind, 0x4B);
  // The stand-in's kind is the NAS PDU's first two octets.
  EXPECT_EQ(r.nasKind, 0x075D);
  EXPECT_EQ(r.nasRecord[0], 0x075D);
  // A flag at 110 precedes the 8-byte MME id at 114; 122 and 126 do the same for the eNB id.
  EXPECT_EQ(I32(r, 110), 1);
  EXPECT_EQ(I64(r, 114), 1);
  EXPECT_EQ(I32(r, 122), 1);
  EXPECT_EQ(I64(r, 126), 2);
  EXPECT_EQ(I32(r, 178), 75);
  // The complete set of written bytes: 4 + 8 + 4 + 8 + 4 = 28. A stray write anywhere else in the
  // record fails the comparison.
  std::vector<size_t> expected;
  for (size_t f : {110, 114, 122, 126, 178})
    for (size_t i = 0; i < (f == 114 || f == 126 ? 8u : 4u); ++i) expected.push_back(f + i);
  EXPECT_EQ(Changed(r), expected);
}

TEST_F(S1apKind, KindsAndFailures) {
  // Procedure 43 has no body text in the other export, yet it still gets a kind: 0x40 + 43 = 0x6B.
  EXPECT_EQ(Chosen(lib, Hex("002B0003000000")).kind, 0x6B);
  // The kind does not depend on IEs; this Reset has none.
  EXPECT_EQ(Chosen(lib, Pdu("initiatingMessage", 14, "Reset", {})).kind, 0x4E);
  // Octets that do not decode: 1, the caller's kind kept, also at 178.
  const Result bad = Chosen(lib, Bytes{0xFF});
  EXPECT_EQ(bad.ret, 1);
  EXPECT_EQ(bad.kind, 0x1234);
  EXPECT_EQ(I32(bad, 178), 0x1234);
  // record NULL: the kind only.
  unsigned short kind = 0, nasKind = 0;
  int nasRecord[4] = {};
  EXPECT_EQ(lib.Chosen(Hex(kDownlinkNas), &kind, &nasKind, nasRecord, nullptr), 1);
  EXPECT_EQ(kind, 0x4B);
  EXPECT_EQ(nasRecord[0], 0x075D);
}

// The request carries E-RABs 5 and 6, but the record has one slot for each value, so the later
// item overwrites the earlier.
TEST_F(S1apKind, InitialContextSetupLastERabWins) {
  const Result r = Chosen(lib, InitialContextSetupRequest());
  EXPECT_EQ(r.kind, 0x49);
  EXPECT_EQ(I32(r, 178), 73);
  EXPECT_EQ(I32(r, 102), 1);
  EXPECT_EQ(I32(r, 106), 6);
  EXPECT_EQ(I32(r, 134), 1);
  // The same tunnel id is stored twice, here and at 210, next to the address at 190.
  EXPECT_EQ(Octets(r, 138, 4), "0A0B0C0D");
  EXPECT_EQ(I32(r, 186), 4);
  EXPECT_EQ(Octets(r, 190, 4), "0A000001");
  EXPECT_EQ(Octets(r, 210, 4), "0A0B0C0D");
  // The NAS record follows the same rule: 0742 belongs to E-RAB 6, 0741 to E-RAB 5.
  EXPECT_EQ(r.nasRecord[0], 0x0742);
  // Bytes this library never writes.
  for (size_t i : Changed(r))
    EXPECT_FALSE(i <= 4 || (i >= 26 && i <= 89) || (i >= 182 && i <= 185) || (i >= 242 && i <= 269))
        << i;
}

TEST_F(S1apKind, IeValues) {
  const Result response = Chosen(lib, Pdu("successfulOutcome", 9, "InitialContextSetupResponse",
                                          {Ie(51, "E-RABSetupListCtxtSURes",
                                              "{ " +
                                                  Ie(50, "E-RABSetupItemCtxtSURes",
                                                     "{ e-RAB-ID 3, transportLayerAddress "
                                                     "'000100000000'B, gTP-TEID '01020304'H }") +
                                                  " }")}));
  EXPECT_EQ(response.kind, 0x89);
  // The count is in whole octets: the 12 address bits 0001 0000 0000 round up to the two octets 10
  // 00.
  EXPECT_EQ(I32(response, 214), 2);
  EXPECT_EQ(Octets(response, 218, 2), "1000");
  EXPECT_EQ(Octets(response, 238, 4), "01020304");

  const Result stmsi = Chosen(lib, Pdu("initiatingMessage", 10, "Paging",
                                       {Ie(43, "UEPagingID",
                                           "s-TMSI : { mMEC '12'H, m-TMSI "
                                           "'A1B2C3D4'H }")}));
  // The two parts of an S-TMSI have a flag each: 5 for the one-octet code at 9, 18 for the four
  // octets at 22.
  EXPECT_EQ(I32(stmsi, 5), 1);
  EXPECT_EQ(Octets(stmsi, 9, 1), "12");
  EXPECT_EQ(I32(stmsi, 18), 1);
  EXPECT_EQ(Octets(stmsi, 22, 4), "A1B2C3D4");
  const Result imsi = Chosen(lib, Pdu("initiatingMessage", 10, "Paging",
                                      {Ie(43, "UEPagingID", "iMSI : '0102030405060708'H")}));
  EXPECT_EQ(I32(imsi, 90), 1);
  EXPECT_EQ(Octets(imsi, 94, 8), "0102030405060708");
  // The eight IMSI octets end at 101; the next byte must stay untouched.
  EXPECT_EQ(imsi.record[102], kSentinel);

  const Result cause = Chosen(lib, Pdu("initiatingMessage", 15, "ErrorIndication",
                                       {Ie(2, "Cause", "misc : hardware-failure"),
                                        Ie(100, "EUTRAN-CGI",
                                           "{ pLMNidentity '21F354'H, cell-ID "
                                           "'0000000000000000000000000001'B }")}));
  EXPECT_EQ(I32(cause, 398), 1);
  // The choice is numbered from 1 and the enumeration from 0: misc is the fifth alternative of
  // Cause, and hardware-failure the third value of misc.
  EXPECT_EQ(I32(cause, 402), 5);
  EXPECT_EQ(I32(cause, 406), 2);
  EXPECT_EQ(cause.record[173], 1);
  EXPECT_EQ(I32(cause, 174), 1);

  const Result path =
      Chosen(lib, Pdu("initiatingMessage", 3, "PathSwitchRequest",
                      {Ie(88, "MME-UE-S1AP-ID", "9"),
                       Ie(22, "E-RABToBeSwitchedDLList",
                          "{ " +
                              Ie(23, "E-RABToBeSwitchedDLItem",
                                 "{ e-RAB-ID 5, transportLayerAddress "
                                 "'00112233445566778899AABBCCDDEEFF'H, gTP-TEID '0000000F'H }") +
                              " }")}));
  EXPECT_EQ(path.kind, 0x43);
  // IE 88 has its own flag and value at 270 and 274, apart from the MME id of IE 0 at 110 and 114.
  EXPECT_EQ(I32(path, 270), 1);
  EXPECT_EQ(I64(path, 274), 9);
  EXPECT_EQ(I32(path, 142), 16);
  EXPECT_EQ(I32(path, 282), 16);
  EXPECT_EQ(Octets(path, 286, 16), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(Octets(path, 306, 4), "0000000F");
}

// The downlink flag is the mode of every NAS kind call: one call per E-RAB
// that carries a NAS PDU.
TEST_F(S1apKind, NasModeFollowsTheDirection) {
  // An array rather than a literal pointer, because mkstemp writes the chosen name into it.
  char path[] = "/tmp/s1apjournalXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The stub libraries log their calls to the file named here. It is unset before the file is
  // read, so later tests do not write to it.
  setenv("TOVAN_OUTSIDE_JOURNAL", path, 1);
  Chosen(lib, InitialContextSetupRequest());
  Chosen(lib, Pdu("initiatingMessage", 13, "UplinkNASTransport",
                  {Ie(0, "MME-UE-S1AP-ID", "1"), Ie(8, "ENB-UE-S1AP-ID", "2"),
                   Ie(26, "NAS-PDU", "'0743'H")}));
  unsetenv("TOVAN_OUTSIDE_JOURNAL");
  std::string journal;
  if (FILE* f = fopen(path, "r")) {
    char line[256];
    while (fgets(line, sizeof line, f))
      if (strstr(line, "GetNasDataChosen")) journal += line;
    fclose(f);
  }
  unlink(path);
  // After the function name come the mode, the octet count and the octets. Mode 1 marks the two
  // downlink PDUs, 0 the uplink one.
  EXPECT_EQ(journal,
            "Lumivor_TS_All_B40 GetNasDataChosen 1 2 0741\n"
            "Lumivor_TS_All_B40 GetNasDataChosen 1 2 0742\n"
            "Lumivor_TS_All_B40 GetNasDataChosen 0 2 0743\n");
}

// A data-forwarding item with a tunnel endpoint and no address: count 0 and
// no octets copied.
TEST_F(S1apKind, DataForwardingWithoutAddress) {
  const Result r = Chosen(
      lib,
      Pdu("successfulOutcome", 0, "HandoverCommand",
          {Ie(12, "E-RABSubjecttoDataForwardingList",
              "{ " + Ie(14, "E-RABDataForwardingItem", "{ e-RAB-ID 2, dL-gTP-TEID '01020304'H }") +
                  " }")}));
  EXPECT_EQ(r.kind, 0x80);
  EXPECT_EQ(I32(r, 338), 1);
  EXPECT_EQ(I32(r, 342), 0);
  EXPECT_EQ(r.record[346], kSentinel);
  EXPECT_EQ(Octets(r, 366, 4), "01020304");
  EXPECT_EQ(Octets(r, 138, 4), "01020304");
  // The four bytes right after the tunnel id are still sentinels, so the copy stops at 369.
  EXPECT_EQ(I32(r, 370), int32_t(0xA5A5A5A5));
}

}  // namespace
}  // namespace s1aptest
