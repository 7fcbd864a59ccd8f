/*
 * Loads the S1AP library from a chosen folder, calls its two exports and builds the PDUs that the
 * tests feed them. Ie and Join assemble value text, Pdu wraps it in a message and encodes it, and
 * S1apLib passes the octets on. The folder decides which outside libraries sit beside the one
 * under test.
 */
#pragma once
// The S1AP library under test, loaded from a folder through its exports, and
// PDUs written as value text, encoded by the test-only encoder.

#include <ctype.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/s1ap.h"
#include "rrc/family/test_support.h"
#include "rrc/s1ap/sigvane36413.h"

namespace s1aptest {

using rrc::testing::Bytes;
using rrc::testing::Hex;

class S1apLib : public rrc::testing::LoadedLibrary {
 public:
  explicit S1apLib(const std::string& folder = S1AP_STUB_DIR)
      : LoadedLibrary(folder + "/libSigvane36413_R860.so") {}

  std::string Text(const Bytes& b, int* outLength = nullptr, int nasMode = 1) {
    // Starts at -1 so that a length the library fails to write cannot match strlen.
    int n = -1;
    const char* t =
        fn<decltype(&LTERRCSignaling)>("LTERRCSignaling")(b.data(), int(b.size()), &n, nasMode, 9);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return "";
    EXPECT_EQ(size_t(n), strlen(t));
    if (outLength) *outLength = n;
    // Returned as a string copy, since the library reuses its buffer on the next call.
    return t;
  }
  int Chosen(const Bytes& b, unsigned short* kind, unsigned short* nasKind, int* nasRecord,
             unsigned char* record) {
    return fn<decltype(&LTERRC_GetChosen)>("LTERRC_GetChosen")(b.data(), int(b.size()), kind,
                                                               nasKind, nasRecord, 0, 0, record);
  }
};

// One ProtocolIE-Field whose value is `type : value`.
inline std::string Ie(int id, const std::string& type, const std::string& value) {
  // The type name is independent of the id, so a test can give an IE a value of the wrong type on
  // purpose.
  return "{ id " + std::to_string(id) + ", criticality reject, value " + type + " : " + value +
         " }";
}

inline std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// An S1AP-PDU: alternative, procedure code, body type and its IEs.
inline Bytes Pdu(const std::string& alternative, int code, const std::string& body,
                 const std::vector<std::string>& ies) {
  const std::string text = "value S1AP-PDU ::= " + alternative + " : { procedureCode " +
                           std::to_string(code) + ", criticality reject, value " + body +
                           " : { protocolIEs { " + Join(ies) + " } } }";
  asn1::EncodeResult e = asn1::encodeValueText(asn1::s1ap::schema(), text);
  // A failed encoding is reported with the start of its text, but the test goes on with whatever
  // bytes came back.
  EXPECT_TRUE(e.ok) << e.error << "\n" << text.substr(0, 600);
  return e.bytes;
}

// Procedure 0B with a body of 1B, or 27, octets and three IEs: 0, 8 and 1A, the last holding a
// 7-octet NAS PDU.
inline const char kDownlinkNas[] =
    "000B401B 00000300 00000200 01000800 02000200 1A000807 075D0200 02E0E0";

inline std::string ERabSetupCtxt(int id, const std::string& address, const std::string& teid,
                                 const std::string& nas) {
  // An empty nas leaves the optional nAS-PDU member out.
  return Ie(52, "E-RABToBeSetupItemCtxtSUReq",
            "{ e-RAB-ID " + std::to_string(id) +
                ", e-RABlevelQoSParameters { qCI 9, allocationRetentionPriority { priorityLevel 1, "
                "pre-emptionCapability shall-not-trigger-pre-emption, pre-emptionVulnerability "
                "not-pre-emptable } }, transportLayerAddress " +
                address + ", gTP-TEID " + teid + (nas.empty() ? "" : ", nAS-PDU " + nas) + " }");
}

inline Bytes InitialContextSetupRequest() {
  // The two E-RABs differ in id, address, tunnel id and NAS octets, so a test can tell whose value
  // it sees.
  return Pdu("initiatingMessage", 9, "InitialContextSetupRequest",
             {Ie(0, "MME-UE-S1AP-ID", "7"), Ie(8, "ENB-UE-S1AP-ID", "8"),
              Ie(24, "E-RABToBeSetupListCtxtSUReq",
                 "{ " + ERabSetupCtxt(5, "'C0A80001'H", "'01020304'H", "'0741'H") + ", " +
                     ERabSetupCtxt(6, "'0A000001'H", "'0A0B0C0D'H", "'0742'H") + " }"),
              Ie(74, "UERadioCapability", "'1122'H")});
}

}  // namespace s1aptest
