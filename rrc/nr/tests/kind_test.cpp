// The message-kind export and the NAS kind bridge.

#include "fixtures.h"

namespace nrtest {
namespace {

// Marks a slot that was not written. No expected slot value in these tests equals it, so a written
// slot cannot be mistaken for an untouched one.
constexpr int kUntouched = 0x5A5A5A5A;

// The caller's slots, all set to the marker on construction. Tests make a new one wherever values
// left by an earlier call would hide a missing write.
struct Record {
  int slots[16];
  Record() {
    for (int& s : slots) s = kUntouched;
  }
};

TEST(NrKind, CodesAndSlots) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const struct {
    const char* what;
    int channel;
    Bytes bytes;
    // In the cases with a kind, the high byte is the channel and the low byte the message's
    // position in its choice: ulInformationTransfer on channel 6 gives 0x607. The bare
    // reconfiguration on 104 gives the same 0x400 as one on channel 4.
    int kind;
    std::vector<std::pair<int, int>> slots;  // everything else untouched
  } cases[] = {
      {"reestablishment request", 5, Hex("46 07 2F A0 00 04"), 0x502, {{11, 2}, {12, 500}}},
      {"reconfiguration", 4, Hex("06 00"), 0x400, {{11, 3}}},
      {"reconfiguration complete", 6, Hex("0E 00"), 0x601, {{11, 3}}},
      {"bare reconfiguration",
       104,
       Encode("value RRCReconfiguration ::= { "
              "rrc-TransactionIdentifier 2, criticalExtensions "
              "rrcReconfiguration : { } }"),
       0x400,
       {{11, 2}}},
      {"SIB2 and SIB3", 1, Fixture("sib2_sib3"), 0x100, {{10, 6}}},
      {"nr and eutra-nr containers", 6, Fixture("nr_and_en_dc_capability"), 0x609, {{10, 3}}},
      {"MIB", 0, Fixture("mib"), 0x000, {}},
      {"mobility", 4, Fixture("mobility_to_eutra"), 0x408, {{11, 0}}},
      {"extension",
       4,
       Encode("value DL-DCCH-Message ::= { message messageClassExtension : { } }"),
       -1,
       {}},
      {"UL extension",
       6,
       Encode("value UL-DCCH-Message ::= { message messageClassExtension : c2 : "
              "ulDedicatedMessageSegment-r16 : { criticalExtensions "
              "criticalExtensionsFuture : { } } }"),
       -1,
       {}},
      {"release with suspension",
       4,
       Encode("value DL-DCCH-Message ::= { message c1 : rrcRelease : { rrc-TransactionIdentifier "
              "0, criticalExtensions rrcRelease : { suspendConfig { fullI-RNTI '" +
              std::string(40, '0') + "'B, shortI-RNTI '" + std::string(24, '0') +
              "'B, ran-PagingCycle rf32, t380 min5, nextHopChainingCount 0 } } } }"),
       0x402,
       {{10, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    // A start value other than -1 shows that the extension cases really write -1 and do not just
    // leave the variable alone.
    short kind = 0x7777;
    // The result is 0 here and also in NothingWritten, so it does not tell the outcomes apart;
    // kind and the slots do.
    EXPECT_EQ(lib.Chosen(c.channel, c.bytes, &kind, r.slots), 0);
    EXPECT_EQ(kind, short(c.kind));
    // All sixteen slots are compared, so a stray write to a slot the case does not list fails too.
    for (int i = 0; i < 16; ++i) {
      int want = kUntouched;
      for (auto [slot, v] : c.slots)
        if (slot == i) want = v;
      EXPECT_EQ(r.slots[i], want) << "slot " << i;
    }
  }
}

// Covers input for which both kind and the slots must keep their start values, in contrast to the
// extension cases above, which do write a kind.
TEST(NrKind, NothingWritten) {
  NrLib lib;
  const struct {
    int channel;
    Bytes bytes;
  } cases[] = {
      {256, Fixture("mib")},               // the whole value selects
      {100, Fixture("ue_nr_capability")},  // decoded and discarded
      {111, Fixture("meas_result_scg_failure")},
      {8, Fixture("mib")},
      {117, Bytes{}},
      {4, Bytes{0x06}},  // does not decode
  };
  for (const auto& c : cases) {
    Record r;
    short kind = 0x7777;
    EXPECT_EQ(lib.Chosen(c.channel, c.bytes, &kind, r.slots), 0);
    EXPECT_EQ(kind, 0x7777) << c.channel;
    for (int s : r.slots) EXPECT_EQ(s, kUntouched) << c.channel;
  }
}

TEST(NrKind, NasKindBridge) {
  NrLib lib;
  Journal journal;
  const struct {
    std::string nas;
    int slot9;  // the stand-ins answer the first two octets
    const char* library;
  } cases[] = {
      {"7E0041", 0x7E00, "Lumivor_TS_All_B40 GetNasDataChosen 1 3 7E0041"},
      {"0941", 0x0941, "Stratalink GetNasDataChosen 1 2 0941"},
      {"0001", kUntouched, nullptr},  // first octet 0: not classified
      {"", kUntouched, nullptr},
  };
  for (const auto& c : cases) {
    Record r;
    short kind = 0;
    EXPECT_EQ(lib.Chosen(6, Encode(UlInformationTransfer(c.nas)), &kind, r.slots), 0);
    EXPECT_EQ(kind, 0x607);
    EXPECT_EQ(r.slots[9], c.slot9) << c.nas;
    // Slot 0 is the stand-in's record: the PDU's length.
    EXPECT_EQ(r.slots[0], c.library ? int(c.nas.size() / 2) : kUntouched);
    // Without a library there is no journal line to look for, and the untouched slots are the
    // whole check.
    if (c.library) {
      EXPECT_NE(journal.Read().find(c.library), std::string::npos) << c.nas;
    }
  }
  // The last PDU of a list leaves its values.
  Record r;
  short kind = 0;
  lib.Chosen(4, Encode(NasList("'0941'H, '7E0042AA'H")), &kind, r.slots);
  EXPECT_EQ(r.slots[9], 0x7E00);
  // The last PDU has four octets, so the length 2 of the first one has been replaced. Slot 11
  // holds 1, the transaction identifier Reconfiguration uses by default.
  EXPECT_EQ(r.slots[0], 4);
  EXPECT_EQ(r.slots[11], 1);
}

TEST(NrKind, MissingNasLibraryIsSkipped) {
  // Only the EPS NAS library beside this copy: a 5GMM PDU is left alone.
  NrLib lib(NR_PARTIAL_DIR);
  ASSERT_TRUE(lib.ok()) << dlerror();
  Record r;
  short kind = 0;
  // With this directory the PDU starting with 09 finds no library and leaves slot 9 alone, while
  // the one starting with 7E is still classified. The first check must come before the second
  // call, because both use the same record.
  lib.Chosen(6, Encode(UlInformationTransfer("0941")), &kind, r.slots);
  EXPECT_EQ(r.slots[9], kUntouched);
  lib.Chosen(6, Encode(UlInformationTransfer("7E0041")), &kind, r.slots);
  EXPECT_EQ(r.slots[9], 0x7E00);
  NrLib alone(NR_ALONE_DIR);
  Record none;
  alone.Chosen(6, Encode(UlInformationTransfer("7E0041")), &kind, none.slots);
  // With no NAS library at all, slots 0 and 9 stay untouched like the rest. An uplink transfer has
  // no transaction identifier either, so no slot is written.
  for (int s : none.slots) EXPECT_EQ(s, kUntouched);
}

}  // namespace
}  // namespace nrtest
