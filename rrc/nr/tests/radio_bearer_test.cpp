// The radio bearer configuration export.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using RbFn = int (*)(int, const unsigned char*, int, void*);
constexpr size_t kSize = SIGVANE_RADIO_BEARER_CONFIG_RECORD_SIZE;
// Byte offsets into the packed record: the SRB slots start at kSrb and the DRB slots at kDrb, one
// every kDrbSize bytes. The DRB release list starts at 14935, which is 183 + 32 * 461, so the
// layout leaves room for 32 DRB slots.
constexpr size_t kSrb = 5, kDrb = 183, kDrbSize = 461;

// The channel number selects the type the bytes are decoded as; 103 takes a bare
// RadioBearerConfig. Capturing by reference works because RecordDiff makes both calls inside its
// constructor and does not keep the lambda.
RecordDiff Bearers(NrLib& lib, int channel, const Bytes& b) {
  auto fn = lib.fn<RbFn>("Sigvane_5GNR_RadioBearerConfig");
  return RecordDiff(kSize, [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
}

// Reads the first run's record up to a NUL. That run starts out filled with 0xA5, so a text
// compares equal only if the export wrote the terminator as well.
std::string Text(const RecordDiff& d, size_t offset) {
  return std::string(reinterpret_cast<const char*>(d.bytes() + offset));
}

// Builds the body of a value-notation list: Ids(1, 3) gives "1, 2, 3".
std::string Ids(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += (i > first ? ", " : "") + std::to_string(i);
  return out;
}

TEST(NrRadioBearer, FullConfiguration) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const RecordDiff d = Bearers(lib, 103, Fixture("radio_bearers_full"));
  // RecordDiff reports -999 when its two runs return different values, so this also checks that
  // the result does not depend on what the record held before the call.
  ASSERT_EQ(d.result(), 1);
  // SRB 2 with its split bearer settings.
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_EQ(d.Get<uint8_t>(4), 1);
  EXPECT_EQ(d.Get<int32_t>(kSrb + 0), 2);
  // An untouched byte would read 0xA5 here, so expecting 0 also proves that the export wrote it.
  EXPECT_EQ(d.Get<uint8_t>(kSrb + 8), 0);
  EXPECT_FALSE(d.written(kSrb + 9));  // discardOnPDCP absent
  EXPECT_EQ(d.Get<int32_t>(kSrb + 26), 1);
  EXPECT_EQ(d.Get<int32_t>(kSrb + 34), 7);
  EXPECT_EQ(d.Get<uint8_t>(kSrb + 42), 4);
  EXPECT_EQ(d.Get<int32_t>(kSrb + 47), 1);
  EXPECT_EQ(d.Get<uint8_t>(kSrb + 55), 10);
  EXPECT_FALSE(d.written(kSrb + 56));  // the second slot
  // DRB 4: SDAP with both flow lists and ROHC.
  EXPECT_EQ(d.Get<int32_t>(178), 1);
  EXPECT_EQ(d.Get<uint8_t>(182), 3);
  const size_t a = kDrb;
  EXPECT_EQ(d.Get<int32_t>(a + 0), 1);
  // cnAssociation is a choice. DRB 4 takes the SDAP branch, flagged at + 0, so the EPS bearer's
  // flag at + 4, which DRB 5 sets below, stays untouched.
  EXPECT_FALSE(d.written(a + 4));
  EXPECT_EQ(d.Get<int32_t>(a + 12), 1);
  EXPECT_EQ(d.Get<int32_t>(a + 16), 5);
  EXPECT_EQ(d.Get<uint8_t>(a + 20), 1);
  EXPECT_EQ(d.Get<uint8_t>(a + 21), 0);
  EXPECT_EQ(d.Get<int32_t>(a + 22), 1);
  // This byte is the length of the text, 6 for "1/12/5", not the number of flows. The text field
  // behind it takes 128 bytes, + 31 to + 158.
  EXPECT_EQ(d.Get<uint8_t>(a + 30), 6);
  EXPECT_EQ(Text(d, a + 31), "1/12/5");
  EXPECT_EQ(d.Get<uint8_t>(a + 159), 1);
  EXPECT_EQ(Text(d, a + 164), "7");
  EXPECT_EQ(d.Get<int32_t>(a + 292), 4);
  EXPECT_FALSE(d.written(a + 296));
  EXPECT_EQ(d.Get<int32_t>(a + 301), 1);
  EXPECT_EQ(d.Get<uint8_t>(a + 318), 15);
  EXPECT_EQ(d.Get<uint8_t>(a + 323), 1);
  EXPECT_EQ(d.Get<uint8_t>(a + 328), 0);
  EXPECT_FALSE(d.written(a + 329));
  EXPECT_EQ(d.Get<int32_t>(a + 334), 1);
  EXPECT_EQ(d.Get<int32_t>(a + 342), 100);
  EXPECT_EQ(d.Get<int32_t>(a + 346), 1);
  EXPECT_EQ(d.Get<int32_t>(a + 350), 0);
  EXPECT_EQ(d.Get<int32_t>(a + 378), 1);
  EXPECT_EQ(d.Get<int32_t>(a + 382), 1);
  // DRB 5 has its uplink-only ROHC settings from here on; with the other kind of ROHC configured
  // they stay untouched.
  EXPECT_FALSE(d.written(a + 387));
  EXPECT_EQ(d.Get<int32_t>(a + 408), 1);
  EXPECT_EQ(d.Get<int32_t>(a + 418), 1);
  EXPECT_FALSE(d.written(a + 423));
  // The last byte of the 461-byte slot, so a wrong size of an earlier member would show up here.
  EXPECT_EQ(d.Get<uint8_t>(a + 460), 14);
  // DRB 5: an EPS bearer, uplink-only ROHC with maxCID from its default.
  const size_t b = kDrb + kDrbSize;
  EXPECT_EQ(d.Get<int32_t>(b + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(b + 8), 9);
  EXPECT_FALSE(d.written(b + 12));
  EXPECT_EQ(d.Get<int32_t>(b + 387), 1);
  EXPECT_EQ(d.Get<int32_t>(b + 391), 1);
  EXPECT_EQ(d.Get<int32_t>(b + 395), 15);
  EXPECT_EQ(d.Get<int32_t>(b + 399), 1);
  EXPECT_FALSE(d.written(b + 403));
  // DRB 6: its identity only.
  const size_t c = kDrb + 2 * kDrbSize;
  EXPECT_FALSE(d.written(c));
  EXPECT_EQ(d.Get<int32_t>(c + 292), 6);
  EXPECT_FALSE(d.written(c + 296));
  // The fourth slot, at 183 + 3 * 461 = 1566: nothing is written past the three DRBs counted at
  // 182.
  EXPECT_FALSE(d.written(c + kDrbSize));
  // Releases and security.
  EXPECT_EQ(d.Get<uint8_t>(14935), 3);
  EXPECT_EQ(Text(d, 14936), "1/2/3");
  // Ciphering algorithm, integrity algorithm and keyToUse, the same three bytes that
  // AlgorithmsPastTheRoot checks.
  EXPECT_EQ(d.Get<uint8_t>(15004), 2);
  EXPECT_EQ(d.Get<uint8_t>(15009), 1);
  EXPECT_EQ(d.Get<uint8_t>(15014), 1);
}

TEST(NrRadioBearer, ReleaseAndFlowTexts) {
  NrLib lib;
  const RecordDiff three = Bearers(lib, 103, Hex("08 40 08 80"));
  EXPECT_EQ(three.result(), 1);
  // One count byte, the five characters of "1/2/3" and the NUL make the 7 bytes.
  EXPECT_EQ(three.Runs(), "14935+7");
  EXPECT_EQ(Text(three, 14936), "1/2/3");

  // The next identity goes in while the text holds at most 49 characters.
  const RecordDiff many = Bearers(
      lib, 103, Encode("value RadioBearerConfig ::= { drb-ToReleaseList { " + Ids(1, 29) + " } }"));
  // The count covers the identities taken, not the 29 sent. "1/2/.../19" has 47 characters, so 20
  // still goes in and makes it 50; 21 is then refused.
  EXPECT_EQ(many.Get<uint8_t>(14935), 20);
  EXPECT_EQ(Text(many, 14936).size(), 50u);

  // 64 QFIs: the text ends with the last that fits whole with its NUL.
  const RecordDiff flows = Bearers(
      lib, 103,
      Encode("value RadioBearerConfig ::= { drb-ToAddModList { { cnAssociation sdap-Config : { "
             "pdu-Session 1, sdap-HeaderDL present, sdap-HeaderUL present, defaultDRB FALSE, "
             "mappedQoS-FlowsToAdd { " +
             Ids(0, 63) + " } }, drb-Identity 1 } } }"));
  ASSERT_EQ(flows.result(), 1);
  const std::string text = Text(flows, kDrb + 31);
  // Unlike the release list's count byte, this one holds the text length.
  EXPECT_EQ(flows.Get<uint8_t>(kDrb + 30), text.size());
  EXPECT_LE(text.size(), 127u);
  // 0 to 45 take 10 + 36 * 2 = 82 digits and 45 slashes, 127 characters, which with the NUL fill
  // the 128-byte field exactly. "/46" would not fit.
  EXPECT_EQ(text.substr(text.size() - 3), "/45");
  // The first byte after the text field, 31 + 128. The message has no release list, so a write
  // here would mean that the text overran.
  EXPECT_FALSE(flows.written(kDrb + 159));
}

TEST(NrRadioBearer, CarryingMessages) {
  NrLib lib;
  const std::string bearers = "radioBearerConfig { srb3-ToRelease true }";
  const struct {
    // 103 takes a bare RadioBearerConfig, 104 a bare RRCReconfiguration and 4 a DL-DCCH-Message. A
    // result of 1 means that a configuration was found, even if it is empty and writes nothing.
    int channel;
    Bytes bytes;
    int result;
    const char* runs;
  } cases[] = {
      // rrcSetup's mandatory, here empty, configuration.
      {3, Fixture("rrc_setup"), 1, ""},
      {4, Encode(Reconfiguration("")), 0, ""},
      {104,
       Encode("value RRCReconfiguration ::= { rrc-TransactionIdentifier 1, criticalExtensions "
              "rrcReconfiguration : { " +
              bearers + " } }"),
       1, "173+5"},
      {104,
       Encode("value RRCReconfiguration ::= { rrc-TransactionIdentifier 1, criticalExtensions "
              "rrcReconfiguration : { } }"),
       0, ""},
      {4,
       Encode("value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { "
              "rrc-TransactionIdentifier 1, criticalExtensions rrcReconfiguration : { " +
              bearers + " } } }"),
       1, "173+5"},
      {4,
       Encode("value DL-DCCH-Message ::= { message c1 : rrcResume : { rrc-TransactionIdentifier "
              "1, criticalExtensions rrcResume : { " +
              bearers + " } } }"),
       1, "173+5"},
      {5, Hex("08 40 08 80"), 0, ""},
      {103, Bytes{}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    const RecordDiff d = Bearers(lib, c.channel, c.bytes);
    EXPECT_EQ(d.result(), c.result);
    EXPECT_EQ(d.Runs(), c.runs);
  }
}

// An algorithm past the root of its extensible ENUMERATED keeps its number
// while its byte holds it. A larger one fails the call and leaves the record
// as a message that does not decode leaves it (the SRB copied before it is
// taken back), where wrapped into the byte it read as a root algorithm.
TEST(NrRadioBearer, AlgorithmsPastTheRoot) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const struct {
    // Either a name from the root or a plain number, pasted as it stands into the value notation
    // for Encode.
    const char* ciphering;
    const char* integrity;
    int result;
    int cipheringByte, integrityByte;
  } cases[] = {
      {"nea2", "nia1", 1, 2, 1},   {"8", "9", 1, 8, 9},
      {"255", "254", 1, 255, 254}, {"256", "nia1", 0, 0, 0},  // wrapped: nea0
      {"258", "nia1", 0, 0, 0},                               // wrapped: nea2
      {"65536", "nia1", 0, 0, 0},  {"2147483646", "nia1", 0, 0, 0},
      {"nea2", "257", 0, 0, 0},  // wrapped: nia1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ciphering) + " " + c.integrity);
    const RecordDiff d =
        Bearers(lib, 103,
                Encode(std::string("value RadioBearerConfig ::= { srb-ToAddModList { { "
                                   "srb-Identity 2 } }, securityConfig { securityAlgorithmConfig "
                                   "{ cipheringAlgorithm ") +
                       c.ciphering + ", integrityProtAlgorithm " + c.integrity +
                       " }, keyToUse secondary } }"));
    EXPECT_EQ(d.result(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(d.Runs(), "");
      // The byte columns of the failing rows are not compared; the empty Runs() has already shown
      // that nothing was left in the record.
      continue;
    }
    EXPECT_EQ(d.Get<int32_t>(kSrb + 0), 2);
    EXPECT_EQ(d.Get<uint8_t>(15004), c.cipheringByte);
    EXPECT_EQ(d.Get<uint8_t>(15009), c.integrityByte);
    EXPECT_EQ(d.Get<uint8_t>(15014), 1);
  }
}

}  // namespace
}  // namespace nrtest
