// The multi-decode interface: one tree held for the caller, walked through
// the exports, and nothing readable once it is freed or replaced.

#include <string.h>

#include "fixtures.h"

namespace nrtest {
namespace {

class NrMulti : public ::testing::Test {
 protected:
  NrLib lib;
  decltype(&Sigvane_Multi) multi = nullptr;
  decltype(&Sigvane_free_Multi) freeMulti = nullptr;
  decltype(&Sigvane_Multi_Root) root = nullptr;
  decltype(&Sigvane_Multi_Member) member = nullptr;
  decltype(&Sigvane_Multi_Chosen) chosen = nullptr;
  decltype(&Sigvane_Multi_Value) value = nullptr;
  decltype(&Sigvane_Multi_Bits) bits = nullptr;
  decltype(&Sigvane_Multi_Octets) octets = nullptr;
  decltype(&Sigvane_Multi_Count) count = nullptr;
  decltype(&Sigvane_Multi_Item) item = nullptr;
  decltype(&Sigvane_Multi_Print) print = nullptr;
  unsigned char object[SIGVANE_MULTI_OBJECT_SIZE] = {};

  void SetUp() override {
    ASSERT_TRUE(lib.ok()) << dlerror();
    multi = lib.fn<decltype(multi)>("Sigvane_Multi");
    freeMulti = lib.fn<decltype(freeMulti)>("Sigvane_free_Multi");
    root = lib.fn<decltype(root)>("Sigvane_Multi_Root");
    member = lib.fn<decltype(member)>("Sigvane_Multi_Member");
    chosen = lib.fn<decltype(chosen)>("Sigvane_Multi_Chosen");
    value = lib.fn<decltype(value)>("Sigvane_Multi_Value");
    bits = lib.fn<decltype(bits)>("Sigvane_Multi_Bits");
    octets = lib.fn<decltype(octets)>("Sigvane_Multi_Octets");
    count = lib.fn<decltype(count)>("Sigvane_Multi_Count");
    item = lib.fn<decltype(item)>("Sigvane_Multi_Item");
    print = lib.fn<decltype(print)>("Sigvane_Multi_Print");
    ASSERT_NE(print, nullptr);
  }

  std::string Decode(unsigned channel, const Bytes& b, int mode, size_t size = 1 << 20,
                     int* outLength = nullptr) {
    std::vector<char> text(size, 0);
    int n = -1;
    EXPECT_EQ(multi(channel, b.data(), int(b.size()), text.data(), &n, int(size), mode, object), 0);
    EXPECT_EQ(size_t(n), strnlen(text.data(), size));
    if (outLength) *outLength = n;
    return std::string(text.data(), strnlen(text.data(), size));
  }

  SigvaneNode Path(SigvaneNode n, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      SigvaneNode next{};
      EXPECT_EQ(member(n, name, &next), 1) << name;
      n = next;
    }
    return n;
  }
};

TEST_F(NrMulti, TextModes) {
  // Mode 0: the length of what the buffer holds already.
  std::vector<char> text(64, 0);
  strcpy(text.data(), "kept");
  int n = -1;
  const Bytes mib = Fixture("mib");
  multi(0, mib.data(), int(mib.size()), text.data(), &n, 64, 0, object);
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(text.data(), "kept");
  // A buffer without its terminator is measured within its size.
  memset(text.data(), 'x', 64);
  multi(0, mib.data(), int(mib.size()), text.data(), &n, 64, 1, object);
  EXPECT_EQ(n, 64);
  freeMulti(0, object);

  EXPECT_EQ(Decode(103, Fixture("radio_bearer_config"), 1),
            "[OBJ Data] : \nRadioBearerConfig_2 {\n   srb3_ToRelease = true\n}\n");
  freeMulti(103, object);
  EXPECT_EQ(Decode(105, Fixture("meas_result_scg_failure"), 1)
                .rfind("[OBJ Data] : \nMeasResultSCG_Failure {\n", 0),
            0u);
  freeMulti(105, object);
  // Codes past the table: the header only.
  EXPECT_EQ(Decode(106, Fixture("mib"), 1), "[OBJ Data] : \n");
  freeMulti(106, object);
  // A small buffer: the print stops below its size.
  const std::string small = Decode(4, Encode(Reconfiguration("", LargeMeasConfig())), 1, 1000);
  EXPECT_LT(small.size(), 1000u);
  EXPECT_GT(small.size(), 900u);
  freeMulti(104, object);
}

TEST_F(NrMulti, WalkTheMib) {
  Decode(0, Fixture("mib"), 0);
  SigvaneNode top{};
  ASSERT_EQ(root(object, &top), 1);
  SigvaneNode message = Path(top, {"message"});
  SigvaneNode mib{};
  const char* name = nullptr;
  EXPECT_EQ(chosen(message, &mib, &name), 1);
  EXPECT_STREQ(name, "mib");
  unsigned char sfn[4] = {};
  EXPECT_EQ(bits(Path(mib, {"systemFrameNumber"}), sfn, sizeof sfn), 6);
  EXPECT_EQ(sfn[0], 0x80);
  long long v = -1;
  EXPECT_EQ(value(Path(mib, {"ssb-SubcarrierOffset"}), &v), 1);
  EXPECT_EQ(v, 11);
  EXPECT_EQ(value(Path(mib, {"pdcch-ConfigSIB1", "searchSpaceZero"}), &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(value(Path(mib, {"cellBarred"}), &v), 1);
  EXPECT_EQ(v, 1);  // notBarred
  // An unknown name is told from an absent member.
  SigvaneNode none{};
  EXPECT_EQ(member(mib, "noSuchMember", &none), -1);
  EXPECT_EQ(member(message, "messageClassExtension", &none), 0);
  char text[128];
  EXPECT_EQ(print(Path(mib, {"pdcch-ConfigSIB1"}), "pdcch", text, sizeof text), 64);
  EXPECT_STREQ(text, "pdcch {\n   controlResourceSetZero = 12\n   searchSpaceZero = 7\n}\n");

  // Freed: every walk answers empty, the nodes are never followed.
  EXPECT_EQ(freeMulti(0, object), 0);
  EXPECT_EQ(root(object, &top), 0);
  EXPECT_EQ(member(message, "mib", &none), -1);
  EXPECT_EQ(bits(mib, sfn, sizeof sfn), -1);
  EXPECT_EQ(value(mib, &v), 0);
  EXPECT_EQ(print(mib, "mib", text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(NrMulti, NewerCallReplacesTheTree) {
  Decode(6, Fixture("nr_and_en_dc_capability"), 0);
  SigvaneNode top{};
  ASSERT_EQ(root(object, &top), 1);
  SigvaneNode list = Path(top, {"message", "c1", "ueCapabilityInformation", "criticalExtensions",
                                "ueCapabilityInformation", "ue-CapabilityRAT-ContainerList"});
  EXPECT_EQ(count(list), 2);
  SigvaneNode second{};
  ASSERT_EQ(item(list, 1, &second), 1);
  EXPECT_EQ(item(list, 2, &second), 0);
  ASSERT_EQ(item(list, 1, &second), 1);
  unsigned char container[8] = {};
  EXPECT_EQ(octets(Path(second, {"ue-CapabilityRAT-Container"}), container, 1), 2);
  EXPECT_EQ(container[0], 0x03);
  EXPECT_EQ(container[1], 0x00);  // past the capacity given

  unsigned char other[SIGVANE_MULTI_OBJECT_SIZE] = {};
  const Bytes mib = Fixture("mib");
  char text[16] = {};
  multi(0, mib.data(), int(mib.size()), text, nullptr, sizeof text, 0, other);
  EXPECT_EQ(count(list), -1);
  EXPECT_EQ(root(object, &top), 0);
  // Freeing the replaced object leaves the newer one alone.
  freeMulti(6, object);
  EXPECT_EQ(root(other, &top), 1);
  freeMulti(0, other);
  EXPECT_EQ(root(other, &top), 0);
}

TEST_F(NrMulti, DefaultsAndFailedDecodes) {
  // A member filled from its DEFAULT reads its value but is not encoded.
  Decode(4,
         Encode(Reconfiguration("",
                                "{ measObjectToAddModList { { measObjectId 1, measObject "
                                "measObjectNR : { referenceSignalConfig { }, "
                                "quantityConfigIndex 1, offsetMO { } } } } }")),
         0);
  SigvaneNode top{};
  ASSERT_EQ(root(object, &top), 1);
  SigvaneNode list = Path(top, {"message", "c1", "rrcReconfiguration", "criticalExtensions",
                                "rrcReconfiguration", "measConfig", "measObjectToAddModList"});
  SigvaneNode first{};
  ASSERT_EQ(item(list, 0, &first), 1);
  SigvaneNode offsets = Path(first, {"measObject", "measObjectNR", "offsetMO"});
  SigvaneNode ssb{};
  EXPECT_EQ(member(offsets, "rsrpOffsetSSB", &ssb), 2);
  long long v = -1;
  EXPECT_EQ(value(ssb, &v), 1);
  EXPECT_EQ(v, 15);  // dB0
  freeMulti(4, object);

  // 358 is RRCReconfigurationComplete by its low byte; its tree is released.
  Decode(358,
         Encode("value RRCReconfigurationComplete ::= { rrc-TransactionIdentifier 1, "
                "criticalExtensions rrcReconfigurationComplete : { } }"),
         0);
  ASSERT_EQ(root(object, &top), 1);
  EXPECT_EQ(freeMulti(358, object), 0);
  EXPECT_EQ(root(object, &top), 0);

  // A failed decode keeps what it decoded until it is freed.
  Decode(4, Bytes{0x06}, 1);
  EXPECT_EQ(root(object, &top), 1);
  freeMulti(4, object);

  // What it decoded only: an rrcRelease cut inside deprioritisationTimer
  // keeps the type read before it, and the timer is absent, not min5.
  EXPECT_EQ(Decode(4, Bytes{0x12, 0x13}, 1), "[OBJ Data] : \n");
  ASSERT_EQ(root(object, &top), 1);
  SigvaneNode req = Path(top, {"message", "c1", "rrcRelease", "criticalExtensions", "rrcRelease",
                               "deprioritisationReq"});
  SigvaneNode got{};
  ASSERT_EQ(member(req, "deprioritisationType", &got), 1);
  EXPECT_EQ(value(got, &v), 1);
  EXPECT_EQ(v, 1);  // nr
  EXPECT_EQ(member(req, "deprioritisationTimer", &got), 0);
  char text[256];
  EXPECT_GT(print(req, "req", text, sizeof text), 0);
  EXPECT_STREQ(text, "req {\n   deprioritisationType = nr\n}\n");
  freeMulti(4, object);
}

}  // namespace
}  // namespace nrtest
