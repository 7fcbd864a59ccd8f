// The sections the text exports add after the value print (the
// setup-complete extension and E-UTRA capability, the CDMA2000 lists), the
// extensionType SIB and the exports that forward NAS PDUs.

#include <filesystem>

#include "minimal_value.h"
#include "sib_fixture.h"

namespace umtstest {
namespace {

const asn1::Schema& S() {
  return asn1::umts::schema();
}

// The type is looked up in the schema by name, Minimal writes a value for it with the parts named
// in paths set as given, and the resulting text is encoded. A name the schema does not know is
// reported here by name.
Bytes EncodeMinimal(const char* type, const Paths& paths) {
  const uint32_t t = S().findType(type);
  EXPECT_NE(t, asn1::kNoType) << type;
  return Encode(std::string("value ") + type + " ::= " + Minimal(S(), t, paths));
}

// kComplete, kLater and kEutra are paths for EncodeMinimal, each built by appending to the one
// before. They are initialised in the order of their definitions, so a path must stay below the
// one it starts with.
const std::string kComplete = "message.rrcConnectionSetupComplete";
const std::string kLater = kComplete +
                           ".v370NonCriticalExtensions.v380NonCriticalExtensions."
                           "v3a0NonCriticalExtensions.laterNonCriticalExtensions";
const std::string kEutra =
    kLater +
    ".v3g0NonCriticalExtensions.v4b0NonCriticalExtensions.v590NonCriticalExtensions."
    "v5c0NonCriticalExtensions.v690NonCriticalExtensions.rrcConnectionSetupComplete-v690ext."
    "ueCapabilityContainer.v6b0NonCriticalExtensions.v6e0NonCriticalExtensions."
    "v770NonCriticalExtensions.v790NonCriticalExtensions.v860NonCriticalExtensions."
    "ue-RATSpecificCapability-v860ext.eutra-RadioAccessCapability.ue-EUTRA-Capability";

// A payload of the given bits, "msg-Type" 1.
std::string Cdma(const std::string& bits) {
  // The bits go in as given, without filling up to whole octets, so a test can ask for a payload
  // of seven bits.
  return "{ msg-Type '00000001'B, payload '" + bits + "'B }";
}

// The library alone in a folder of its own: no outside library beside it.
class LoneLibrary {
 public:
  LoneLibrary() {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a string literal.
    char name[] = "/tmp/umtsloneXXXXXX";
    folder_ = mkdtemp(name);
    std::filesystem::copy_file(std::string(UMTS_STUB_DIR) + "/libSigvaneRA.so",
                               folder_ + "/libSigvaneRA.so");
  }
  // Takes the copied library away with the folder. A test declares its LoneLibrary before the
  // UmtsLib opened from it: locals go in reverse order, so the UmtsLib is gone before its file is.
  ~LoneLibrary() { std::filesystem::remove_all(folder_); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

TEST(UmtsSections, UplinkCdma2000ListWithTheMobileIdentity) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Octets 0-7, then IMSI_CLASS 0, class-0 type 3, two skipped bits, MCC
  // 310, IMSI_11_12 0x12 and IMSI_S parts 0, 999, digit 10 and 123.
  const std::string identity =
      "00000110000000010000001000000011101000011011001011000011110101000"
      "11"
      "00"
      "0100110110"
      "0010010"
      "0000000000"
      "1111100111"
      "1010"
      "0001111011";
  ASSERT_EQ(identity.size(), 120u);
  // The path ending in # gives the capability list one element, and the path with [0] then fills
  // that element with two CDMA2000 messages.
  const Bytes m = EncodeMinimal(
      "UL-DCCH-Message", {{kComplete + ".ue-RATSpecificCapability#", "1"},
                          {kComplete + ".ue-RATSpecificCapability[0].cdma2000.cdma2000-MessageList",
                           "{ " + Cdma("1010101") + ", " + Cdma(identity) + " }"}});
  const std::string t = lib.Text(1, m);
  // Seven bits do not fill one octet, so no octet line is expected and the number fields are 0.
  // IMSI_S is not all zeros even so: a three-digit part of 0 prints as 111 and the single digit 0
  // as 0, which gives 111, 111, 0, 111.
  const std::string sevenBits =
      "                  CDMA2000 MessageList[0]\n"
      "                   payload :\n"
      "                    MOB_P_REV : 0\n"
      "                    SCM : 0\n"
      "                    MSID_TYPE : 0\n"
      "                    MSID_LEN : 0\n"
      "                    ESN : 0x00000000\n"
      "                    IMSI_CLASS : 0\n"
      "                    IMSI_CLASS_0_TYPE : 0\n"
      "                    MCC : 0\n"
      "                    IMSI_11_12 : 0x00\n"
      "                    IMSI_S : 1111110111\n";
  // The 120 bits make 15 octets, printed as a line of 10 and a line of 5. In the three-digit parts
  // of IMSI_S each digit prints one higher and 9 turns into 0: 0 gives 111, 999 gives 000, 123
  // gives 234. The single digit 10 prints as 0, so the whole is 111 000 0 234.
  const std::string whole =
      "                  CDMA2000 MessageList[1]\n"
      "                   payload :\n"
      "                       06 01 02 03 A1 B2 C3 D4 62 6C\n"
      "                       48 00 F9 E8 7B\n"
      "                    MOB_P_REV : 6\n"
      "                    SCM : 1\n"
      "                    MSID_TYPE : 2\n"
      "                    MSID_LEN : 3\n"
      "                    ESN : 0xA1B2C3D4\n"
      "                    IMSI_CLASS : 0\n"
      "                    IMSI_CLASS_0_TYPE : 3\n"
      "                    MCC : 310\n"
      "                    IMSI_11_12 : 0x12\n"
      "                    IMSI_S : 1110000234\n";
  // With a shorter text the subtraction below would wrap round and substr would throw, hiding the
  // text that explains the failure.
  ASSERT_GT(t.size(), sevenBits.size() + whole.size());
  EXPECT_EQ(t.substr(t.size() - sevenBits.size() - whole.size()), sevenBits + whole) << t;
}

TEST(UmtsSections, SetupCompleteR3ExtensionFollowsTheMessage) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The extension is a bit string that holds an encoding of its own. CONTAINING { } makes it an
  // empty value that decodes; the single bit used further down does not decode.
  const std::string ext = kLater + ".rrcConnectionSetupComplete-r3-add-ext";
  std::string t = lib.Text(1, EncodeMinimal("UL-DCCH-Message", {{ext, "CONTAINING { }"}}));
  const std::string head = "}\n\n,\n,\nvalue RRCConnectionSetupComplete-r3-add-ext-IEs ::= {";
  const size_t at = t.find(head);
  ASSERT_NE(at, std::string::npos) << t;
  // After the heading only line ends and closing braces may follow, so the extension is empty and
  // no other section comes behind it.
  EXPECT_EQ(t.find_first_not_of("\n}", at + head.size()), std::string::npos) << t;
  // Printed after the message only, never in place.
  EXPECT_EQ(t.find("r3-add-ext-IEs"), t.rfind("r3-add-ext-IEs"));
  // A container that does not decode leaves the separator alone.
  t = lib.Text(1, EncodeMinimal("UL-DCCH-Message", {{ext, "'1'B"}}));
  // The last seven characters are the closing brace, two line ends and the two comma lines, with
  // no heading after them.
  EXPECT_EQ(t.substr(t.size() - 7), "}\n\n,\n,\n") << t;
}

TEST(UmtsSections, ContainedValueThatStopsShowsWhatWasRead) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The r3 extension of an initial direct transfer, printed in place, holds
  // a current-cell delta whose code (5) is past DeltaRSCP's five values:
  // the comment's partial value stops before it, never shows it as 0.
  const std::string t = lib.Text(
      1, EncodeMinimal("UL-DCCH-Message", {{"message.initialDirectTransfer."
                                            "v3a0NonCriticalExtensions.laterNonCriticalExtensions."
                                            "initialDirectTransfer-r3-add-ext",
                                            "'01111101'B"}}));
  // Five values need three bits, which can hold 0 to 7. The last three bits of '01111101'B are
  // 101, the code 5 that no value has.
  const size_t at = t.find(
      "'01111101'B /* InitialDirectTransfer-r3-add-ext-IEs: invalid encoding; partial value {");
  ASSERT_NE(at, std::string::npos) << t;
  const size_t end = t.find("*/", at);
  ASSERT_NE(end, std::string::npos) << t;
  const std::string partial = t.substr(at, end - at);
  EXPECT_NE(partial.find("currentCell-DeltaRSCP"), std::string::npos) << partial;
  // The search minds upper and lower case, so "deltaRSCP" does not match inside
  // "currentCell-DeltaRSCP". The enclosing member has to be shown and the value that failed must
  // not be.
  EXPECT_EQ(partial.find("deltaRSCP"), std::string::npos) << partial;
}

TEST(UmtsSections, EutraCapabilityGoesToTheLteLibrary) {
  const Bytes m = EncodeMinimal("UL-DCCH-Message", {{kEutra, "'0102'H"}});
  const std::string returned = "Sigvane36331_RB50 Sigvane 100 of 2 octets\n";
  {
    UmtsLib lib;
    ASSERT_TRUE(lib.ok());
    Journal journal;
    const std::string t = lib.Text(1, m);
    ASSERT_GT(t.size(), returned.size());
    EXPECT_EQ(t.substr(t.size() - returned.size()), returned) << t;
    // The returned line gives just the number of octets; the journal also shows that they were 01
    // 02.
    EXPECT_EQ(journal.Read(), "Sigvane36331_RB50 Sigvane 100 2 0102\n");
    // No text from the LTE library: nothing appended.
    setenv("TOVAN_OUTSIDE_MODE_Sigvane36331_RB50", "null", 1);
    const std::string none = lib.Text(1, m);
    unsetenv("TOVAN_OUTSIDE_MODE_Sigvane36331_RB50");
    EXPECT_EQ(none, t.substr(0, t.size() - returned.size()));
  }
  // Without the library the section is skipped, and so is the DL CDMA2000
  // list's log-parser text.
  LoneLibrary lone;
  UmtsLib lib(lone.folder());
  ASSERT_TRUE(lib.ok());
  const std::string t = lib.Text(1, m);
  EXPECT_EQ(t.find("Sigvane36331_RB50"), std::string::npos);
  EXPECT_EQ(t.back(), '\n');
  // The sixteen payload bits are the octets 01 02, which appear both in the text and in the
  // journal.
  const Bytes dl = Encode(
      "value DL-DCCH-Message ::= { message handoverFromUTRANCommand-CDMA2000 : r3 : { "
      "handoverFromUTRANCommand-CDMA2000-r3 { rrc-TransactionIdentifier 0, "
      "cdma2000-MessageList { " +
      Cdma("0000000100000010") + " } } } }");
  const std::string lonely = lib.Text(3, dl);
  // The last 29 characters are 23 spaces, "01 02" and the line end: the text stops at the octets
  // of the payload.
  EXPECT_EQ(lonely.substr(lonely.size() - 29), "                       01 02\n") << lonely;
  UmtsLib withParser;
  Journal journal;
  // The same message through a library that has the parser beside it. The text has to equal the
  // lonely one plus a single line, so a missing parser costs that line and nothing else.
  const std::string parsed = withParser.Text(3, dl);
  EXPECT_EQ(parsed, lonely + "parsing GetUHDM 10 of 2 octets\n");
  EXPECT_EQ(journal.Read(), "parsing GetUHDM 10 2 0102\n");
}

TEST(UmtsSections, ExtensionTypeTriesSysInfoType19Then11bisThen20) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto fn = lib.fn<SibTypeFn>("Sigvane_DecodeSibType");
  // Runs the export for SIB-Type 31, extensionType, and keeps the text up to " ::=". If that mark
  // is missing, find gives npos and the whole text is kept, so a failed decode shows up in the
  // comparison.
  auto heading = [&](const Bytes& b) {
    int n = 0;
    std::string t = fn(b.data(), int(b.size()), 31, &n);
    return t.substr(0, t.find(" ::="));
  };
  // Decodes as every one of the three: SysInfoType19 wins.
  const Bytes sib19 = EncodeMinimal("SysInfoType19", {});
  EXPECT_EQ(heading(sib19), "value SysInfoType19");
  // A SysInfoType11bis with one of its four members.
  const Bytes sib11bis = EncodeMinimal(
      "SysInfoType11bis", {{"v7b0NonCriticalExtensions.sysInfoType11bis-v7b0ext", "{ }"}});
  // SysInfoType19 is tried first, so this result also shows that it turned these octets down.
  EXPECT_EQ(heading(sib11bis), "value SysInfoType11bis");
  // Without any of them it is not taken: SysInfoType20.
  EXPECT_EQ(heading(Bytes{0x00}), "value SysInfoType20");
}

TEST(UmtsSections, ForwardingExportsPassTheirArguments) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using QosFn = int (*)(const unsigned char*, int, int, void*);
  using ApnFn = int (*)(const unsigned char*, int, int, char*);
  using MinFn = int (*)(int, const unsigned char*, int, int*, int*, int);
  using RaiFn = int (*)(int, const unsigned char*, int, char*, char*, char*, char*);
  // The NAS octets do not start on an octet boundary here. They begin with the last bit of the
  // third octet, 04, so 0a4422 is read one bit to the right and reaches the outside library as
  // 052211. The uplink message below delivers its 0A4422 unchanged.
  const Bytes dl = Hex("1400040a4422");
  const Bytes ul = Encode(
      "value UL-DCCH-Message ::= { message uplinkDirectTransfer : { cn-DomainIdentity ps-domain, "
      "nas-Message '0a4422'H } }");
  Journal journal;
  int record[23];
  std::fill(std::begin(record), std::end(record), -7);
  EXPECT_EQ(lib.fn<QosFn>("GetNasNegotiatedQos")(dl.data(), int(dl.size()), 0, record), 1);
  // The outside function leaves the length of the PDU in the first element, so 3 shows that both
  // the PDU and the record pointer were passed through.
  EXPECT_EQ(record[0], 3);
  char apn[101] = "";
  EXPECT_EQ(lib.fn<ApnFn>("GetNasAccessPointName")(ul.data(), int(ul.size()), 0, apn), 1);
  EXPECT_STREQ(apn, "apn of 3 octets");
  // The braces set just the first element to -7 and the others to 0, so the checks look at
  // values[0].
  int values[8] = {-7}, count = -7;
  EXPECT_EQ(
      lib.fn<MinFn>("Sigvane_WCDMA_Get_MinNumber")(3, dl.data(), int(dl.size()), values, &count, 0),
      1);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(count, 1);
  char lac[2] = {}, mcc[3] = {}, mnc[3] = {}, rac[1] = {};
  EXPECT_EQ(lib.fn<RaiFn>("Sigvane_WCDMA_Get_RoutingAreaID")(3, dl.data(), int(dl.size()), lac, mcc,
                                                             mnc, rac),
            1);
  EXPECT_EQ(lac[0], 3);
  // Starting from an empty string makes each + append a character; adding the three characters
  // directly would sum their codes.
  EXPECT_EQ(std::string() + mcc[0] + mnc[0] + rac[0], "cnr");
  EXPECT_EQ(journal.Read(),
            "Lumivor_TS_Others_970 GetNasNegotiatedQos 1 3 052211\n"
            "Lumivor_TS_Others_970 GetNasAccessPointName 0 3 0A4422\n"
            "Lumivor_TS_Others_970 GetNasMinNumber 0 3 052211\n"
            "Lumivor_TS_Others_970 GetNasRoutingAreaID 0 3 052211\n");
}

// Each call lacks what its export looks for: a message with a NAS PDU, an uplink message for the
// access point name, or channel 3 for the last two. The results do not tell this apart from
// success, as the first three still return 1, so the proof is the empty journal and the untouched
// outputs.
TEST(UmtsSections, ForwardingExportsWithoutTheirMessageMakeNoCall) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  using QosFn = int (*)(const unsigned char*, int, int, void*);
  using ApnFn = int (*)(const unsigned char*, int, int, char*);
  using MinFn = int (*)(int, const unsigned char*, int, int*, int*, int);
  using RaiFn = int (*)(int, const unsigned char*, int, char*, char*, char*, char*);
  const Bytes dl = Hex("1400040a4422");
  const Bytes paging = Hex("00");
  Journal journal;
  int record[23] = {-7};
  EXPECT_EQ(lib.fn<QosFn>("GetNasNegotiatedQos")(paging.data(), 1, 0, record), 1);
  char apn[101] = "kept";
  EXPECT_EQ(lib.fn<ApnFn>("GetNasAccessPointName")(dl.data(), int(dl.size()), 0, apn), 1);
  int values[8] = {-7}, count = -7;
  EXPECT_EQ(
      lib.fn<MinFn>("Sigvane_WCDMA_Get_MinNumber")(1, dl.data(), int(dl.size()), values, &count, 0),
      1);
  char lac[2] = {}, mcc[3] = {}, mnc[3] = {}, rac[1] = {};
  EXPECT_EQ(
      lib.fn<RaiFn>("W_WCDMA_Get_RoutingAreaID")(1, dl.data(), int(dl.size()), lac, mcc, mnc, rac),
      0);
  EXPECT_EQ(record[0], -7);
  EXPECT_STREQ(apn, "kept");
  EXPECT_EQ(values[0], -7);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(lac[0], 0);
  EXPECT_EQ(journal.Read(), "");
}

}  // namespace
}  // namespace umtstest
