// The text export through the loaded library.

#include "asn1/lte.h"
#include "s1ap_test.h"

namespace s1aptest {
namespace {

// Checks the text export end to end, from PDU octets to the returned string. One message is
// compared whole with a golden text; the other tests search for fragments whose leading spaces
// prove the nesting level. Further cases cover cut or mistyped values, private messages and
// procedures without body text. The folder passed to S1apLib selects stub libraries, none at all,
// or the project's own NAS and LTE decoders. Failures are simulated through an environment
// variable that is set around a single call.
const char kDownlinkNasText[] = R"~(
value S1AP-PDU ::= initiatingMessage : 
  {
    procedureCode 11,
    criticality ignore,
    value '000003000000020001000800020002001A000807075D020002E0E0'H
  }
    
    value DownlinkNASTransport ::= {
      protocolIEs 
      {
        {
          id 0 (id-MME-UE-S1AP-ID),
          criticality reject,
          value '0001'H
        }                  
                  '
                  value MME-UE-S1AP-ID ::= 1
                  
                  '
 
        {
          id 8 (id-eNB-UE-S1AP-ID),
          criticality reject,
          value '0002'H
        }                  
                  '
                  value ENB-UE-S1AP-ID ::= 2
                  
                  '
 
        {
          id 26 (id-NAS-PDU),
          criticality reject,
          value '07075D020002E0E0'H
        }                  
                  value NAS-PDU ::= '075D020002E0E0'H
                            
                            '
                            Lumivor_TS_All_B40 NAS 1 of 7 octets
                            
                            '

      }
    }
)~";

TEST(S1apText, DownlinkNasTransportGolden) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const std::string text = lib.Text(Hex(kDownlinkNas));
  // Reviewed: the PDU, the annotated body at level 1, each IE's text after
  // its field's brace at level 3, the NAS text titled at level 4.
  EXPECT_EQ(text, kDownlinkNasText);
  // Octets that are no S1AP PDU: an empty text, not NULL.
  int n = -1;
  // Text also expects a non-null pointer, so this separates an empty result from a failed call.
  EXPECT_EQ(lib.Text(Bytes{0xFF}, &n), "");
  EXPECT_EQ(n, 0);
  // A Kill request: the PDU's print only.
  const std::string kill = lib.Text(Hex("002B0003000000"));
  // Procedure 43 is a known PDU without a body type here, so neither a body nor a failure block
  // may follow the outer print.
  EXPECT_EQ(kill.find("value Parsing Error"), std::string::npos);
  EXPECT_NE(kill.find("procedureCode 43,"), std::string::npos) << kill;
  EXPECT_EQ(kill.find("protocolIEs"), std::string::npos);
  // A HandoverRequired cut short: the procedure's failure block at level 1.
  const std::string cut = lib.Text(Hex("0000000300000100"));
  EXPECT_NE(cut.find("    value Parsing Error ::=\n    id 0 , id-HandoverPreparation\n"),
            std::string::npos)
      << cut;
}

// Must give the same width as the library's re-indentation: 4 spaces at level 1, 18 at level 3, 28
// at level 4 and 40 at level 5.
std::string Spaces(int level) {
  return std::string(size_t(level * (level + 3)), ' ');
}

// Resumes one character after the previous hit, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Follows one nested message through its levels: the list IE at 3, its two items at 4 and the NAS
// text of each at 5.
TEST(S1apText, InitialContextSetupLevels) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const std::string text = lib.Text(InitialContextSetupRequest());
  EXPECT_NE(text.find("\n" + Spaces(3) + "value E-RABToBeSetupListCtxtSUReq ::= {"),
            std::string::npos);
  EXPECT_EQ(Count(text, "\n" + Spaces(4) + "value E-RABToBeSetupItemCtxtSUReq ::= {"), 2u);
  EXPECT_EQ(Count(text, "\n" + Spaces(5) + "Lumivor_TS_All_B40 NAS 1 of 2 octets\n"), 2u);
  EXPECT_NE(text.find(Spaces(4) + "  transportLayerAddress 192.168.0.1\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("transportLayerAddress 10.0.0.1\n"), std::string::npos);
  // The capability text from the LTE stand-in, channel type 108 (a
  // UERadioAccessCapabilityInformation), one level deeper than its IE.
  EXPECT_NE(text.find("\n" + Spaces(4) + "Sigvane36331_RB50 Sigvane_RRCMessage 108 of 2 octets\n"),
            std::string::npos);

  // Without the outside libraries every IE still prints.
  S1apLib alone(S1AP_ALONE_DIR);
  ASSERT_TRUE(alone.ok()) << dlerror();
  const std::string bare = alone.Text(InitialContextSetupRequest());
  EXPECT_EQ(bare.find("Lumivor"), std::string::npos);
  EXPECT_EQ(bare.find("Sigvane36331_RB50"), std::string::npos);
  for (const char* v : {"value MME-UE-S1AP-ID ::= 7", "value ENB-UE-S1AP-ID ::= 8",
                        "value E-RABToBeSetupListCtxtSUReq", "value UERadioCapability ::= '1122'H"})
    EXPECT_NE(bare.find(v), std::string::npos) << v;
  EXPECT_EQ(Count(bare, "value E-RABToBeSetupItemCtxtSUReq"), 2u);
}

TEST(S1apText, NasThatDoesNotDecode) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  // Makes the stub NAS decoder fail. It is unset right after the call so that later tests see the
  // normal behaviour.
  setenv("TOVAN_OUTSIDE_MODE_Lumivor_TS_All_B40", "fail", 1);
  const std::string text = lib.Text(Hex(kDownlinkNas));
  unsetenv("TOVAN_OUTSIDE_MODE_Lumivor_TS_All_B40");
  // Level 4, not 3: the failure block takes the place of the NAS text, one level under the IE.
  EXPECT_NE(text.find(Spaces(4) + "value Parsing Error ::=\n" + Spaces(4) + "id 26 , id-NAS-PDU\n"),
            std::string::npos)
      << text;
}

TEST(S1apText, IesWithoutTextAndFixedLevels) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  // Four deliberate mismatches in one message: ids 3 and 140, which have no value text, a trace id
  // placed inside an E-RAB list, and an address sent under id 52.
  const std::string text =
      lib.Text(Pdu("initiatingMessage", 15, "ErrorIndication",
                   {Ie(3, "MME-UE-S1AP-ID", "1"), Ie(140, "MME-UE-S1AP-ID", "2"),
                    Ie(24, "E-RABToBeSetupListCtxtSUReq",
                       "{ " + Ie(86, "E-UTRAN-Trace-ID", "'0102030405060708'H") + " }"),
                    Ie(52, "TransportLayerAddress", "'101010111100'B")}));
  // The name annotation and the value text are independent: id 3 gets its name but no value, id
  // 140 gets neither.
  EXPECT_NE(text.find("id 3 (id-SourceID),"), std::string::npos) << text;
  EXPECT_NE(text.find("id 140,"), std::string::npos);
  // Both values would decode as plain integers, so the absence of this text comes from their ids
  // and not from a decoding failure.
  EXPECT_EQ(text.find("MME-UE-S1AP-ID ::="), std::string::npos);
  // 86 prints at level 3 inside a list; a value that is not its IE's type
  // gives the IE's failure block.
  EXPECT_NE(text.find("\n" + Spaces(3) + "value E-UTRAN-Trace-ID ::= '0102030405060708'H"),
            std::string::npos);
  // The block names the IE by its id, 52, not by the type that was actually sent.
  EXPECT_NE(text.find(Spaces(3) + "id 52 , id-E-RABToBeSetupItemCtxtSUReq\n"), std::string::npos);
}

TEST(S1apText, TwelveBitAddress) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const std::string text =
      lib.Text(Pdu("successfulOutcome", 5, "E-RABSetupResponse",
                   {Ie(28, "E-RABSetupListBearerSURes",
                       "{ " +
                           Ie(39, "E-RABSetupItemBearerSURes",
                              "{ e-RAB-ID 1, transportLayerAddress '101010111100'B, gTP-TEID "
                              "'00000001'H }") +
                           " }")}));
  // The bits 1010 1011 1100 fill one and a half octets. The last is padded with zeros to C0, so
  // the address has two parts: 171 and 192.
  EXPECT_NE(text.find("transportLayerAddress 171.192\n"), std::string::npos) << text;
}

TEST(S1apText, PrivateMessageAndBodiesThatDoNotDecode) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  // Encoded directly because the Pdu helper writes a protocolIEs list, while this body has
  // privateIEs.
  asn1::EncodeResult e = asn1::encodeValueText(
      asn1::s1ap::schema(),
      "value S1AP-PDU ::= initiatingMessage : { procedureCode 39, criticality ignore, value "
      "PrivateMessage : { privateIEs { { id local : 5, criticality ignore, value "
      "MME-UE-S1AP-ID : 3 } } } }");
  ASSERT_TRUE(e.ok) << e.error;
  const std::string priv = lib.Text(e.bytes);
  EXPECT_NE(priv.find("id local : 5,"), std::string::npos) << priv;
  // Local id 5 must not be looked up as a protocol IE, and the value inside must not be labelled
  // as one either.
  EXPECT_EQ(priv.find("id-MME-UE-S1AP-ID"), std::string::npos);
  // Hex strings end in 'H, so a line ending in a bare quote could only come from the frame around
  // an IE text. None may appear, since private IEs are not walked.
  EXPECT_EQ(priv.find("'\n"), std::string::npos);

  // Procedure 42 with the single body octet FF, which gives a failure block instead of a body.
  const std::string trace = lib.Text(Hex("002A0001FF"));
  EXPECT_NE(trace.find("id 42 , id-CellTrafficTrace\n"), std::string::npos) << trace;
  // Two calls in a row: the second text replaces the first.
  const std::string again = lib.Text(Hex("002B0003000000"));
  EXPECT_EQ(again.find("CellTrafficTrace"), std::string::npos);
}

// A DownlinkNASTransport whose body, or whose MME-UE-S1AP-ID value, is cut.
TEST(S1apText, CorruptedBodyAndValue) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  // The five body octets announce three IEs but end within the first, so the whole body fails and
  // no IE is printed.
  const std::string body = lib.Text(Hex("000b40050000030000"));
  EXPECT_NE(body.find("\n    value Parsing Error ::=\n    id 11 , id-downlinkNASTransport\n"),
            std::string::npos)
      << body;
  // Here the body is sound and just the first value is broken: its single octet C0 announces a
  // four-octet integer that does not follow.
  const std::string value = lib.Text(Hex("000b401500000300000001c0000800020002001a0003020741"));
  EXPECT_NE(value.find(Spaces(3) + "value Parsing Error ::=\n" + Spaces(3) +
                       "id 0 , id-MME-UE-S1AP-ID\n"),
            std::string::npos)
      << value;
  // One broken value must not stop the walk: the next IE still prints.
  EXPECT_NE(value.find("value ENB-UE-S1AP-ID ::= 2"), std::string::npos);
}

// Our own NAS decoder library bound under the outside name.
TEST(S1apText, OwnNasLibrary) {
  // This folder holds real decoders instead of stubs, so the text below comes from an actual NAS
  // decode.
  S1apLib lib(S1AP_OWN_NAS_DIR);
  ASSERT_TRUE(lib.ok()) << dlerror();
  auto nas = [](const std::string& hex) {
    return Pdu("initiatingMessage", 11, "DownlinkNASTransport",
               {Ie(0, "MME-UE-S1AP-ID", "1"), Ie(8, "ENB-UE-S1AP-ID", "2"),
                Ie(26, "NAS-PDU", "'" + hex + "'H")});
  };
  const std::string mm = lib.Text(nas("051801"));
  EXPECT_NE(mm.find("\n" + Spaces(4) + "IDENTITY_REQUEST_DN: \n"), std::string::npos) << mm;
  // A lone FF is no NAS message; the decoder reports no text, which the export turns into the
  // failure block.
  const std::string bad = lib.Text(nas("FF"));
  EXPECT_NE(bad.find(Spaces(4) + "value Parsing Error ::=\n" + Spaces(4) + "id 26 , id-NAS-PDU\n"),
            std::string::npos)
      << bad;
}

}  // namespace
// The UE radio capability through our own LTE library bound under the
// outside name: a UERadioAccessCapabilityInformation with the
// UECapabilityInformation it holds and that message's E-UTRA capability.
TEST(S1apText, OwnLteLibraryShowsTheRadioCapability) {
  S1apLib lib(S1AP_OWN_NAS_DIR);
  ASSERT_TRUE(lib.ok()) << dlerror();
  // A UE-EUTRA-Capability that tshark decodes without complaint.
  const std::string eutra =
      "c207cc6c1639d074e56ac2f9f66fe0ba27ab244b2fb58638451307c9ced3dc9ab0a201a8c808c99bd35f0007fbf5"
      "c8ae1470d4c644ba07343196eadadd77deeada86090ab675590a4263e3b5473cc6c15145d9d7ef1ff2979faa6832"
      "53c7a82bb40ec9e215ddd1d02dd6aab7e259ec2c38765ab227b2113c5d2606528aa1e9802daa2b006f0da8798bc4"
      "dc3c5a8b2002908ffea39184a5679d8058573f87af268e2d027390ad0d7280141f3ec10d4e705426f4a839c6b345"
      "62e122df493c3d9722cea3000ea0";
  // Builds three layers, each carried inside the one before: the radio access information, the
  // capability information message and the E-UTRA capability as hex octets.
  asn1::EncodeResult capability = asn1::encodeValueText(
      asn1::lte::schema(),
      "value UERadioAccessCapabilityInformation ::= { criticalExtensions c1 : "
      "ueRadioAccessCapabilityInformation-r8 : { ue-RadioAccessCapabilityInfo CONTAINING { "
      "rrc-TransactionIdentifier 0, criticalExtensions c1 : ueCapabilityInformation-r8 : { "
      "ue-CapabilityRAT-ContainerList { { rat-Type eutra, ueCapabilityRAT-Container '" +
          eutra + "'H } } } } } }");
  ASSERT_TRUE(capability.ok) << capability.error;
  // The IE value is written as value text, so the encoded octets have to be turned back into hex
  // digits first.
  std::string hex;
  for (uint8_t b : capability.bytes) {
    static const char d[] = "0123456789ABCDEF";
    hex += d[b >> 4];
    hex += d[b & 15];
  }
  const std::string text = lib.Text(Pdu("initiatingMessage", 22, "UECapabilityInfoIndication",
                                        {Ie(0, "MME-UE-S1AP-ID", "1"), Ie(8, "ENB-UE-S1AP-ID", "2"),
                                         Ie(74, "UERadioCapability", "'" + hex + "'H")}));
  // The next four checks go from the outer layer inwards, so the first one to fail shows how deep
  // the decoding got.
  EXPECT_NE(text.find("value UERadioAccessCapabilityInformation ::="), std::string::npos) << text;
  EXPECT_NE(text.find("[UECapabilityInformation]"), std::string::npos) << text;
  EXPECT_NE(text.find("[UE CAPABILITY INFORMATION]"), std::string::npos) << text;
  EXPECT_NE(text.find("value UE-EUTRA-Capability ::="), std::string::npos) << text;
  // Not an uplink DCCH message.
  EXPECT_EQ(text.find("csfbParametersRequestCDMA2000"), std::string::npos) << text;
}

}  // namespace s1aptest
