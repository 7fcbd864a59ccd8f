// The text export through the loaded library.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "rrc/s1ap/sigvane36413.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& h) {
  Bytes out;
  std::string d;
  for (char c : h)
    if (isxdigit(uint8_t(c))) d += c;
  for (size_t i = 0; i + 1 < d.size(); i += 2)
    out.push_back(uint8_t(std::stoi(d.substr(i, 2), nullptr, 16)));
  return out;
}

class S1apLib {
 public:
  explicit S1apLib(const std::string& folder = S1AP_STUB_DIR)
      : h_(dlopen((folder + "/libSigvane36413_R860.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~S1apLib() {
    if (h_) dlclose(h_);
  }
  bool ok() const { return h_ != nullptr; }
  std::string Text(const Bytes& b, int* outLength = nullptr) {
    auto fn = reinterpret_cast<decltype(&LTERRCSignaling)>(dlsym(h_, "LTERRCSignaling"));
    int n = -1;
    const char* t = fn(b.data(), int(b.size()), &n, 1, 9);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return "";
    EXPECT_EQ(size_t(n), strlen(t));
    if (outLength) *outLength = n;
    return t;
  }

 private:
  void* h_;
};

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

const char kDownlinkNas[] = "000B401B 00000300 00000200 01000800 02000200 1A000807 075D0200 02E0E0";

TEST(S1apText, DownlinkNasTransportGolden) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const std::string text = lib.Text(Hex(kDownlinkNas));
  // Reviewed: the PDU, the annotated body at level 1, each IE's text after
  // its field's brace at level 3, the NAS text titled at level 4.
  EXPECT_EQ(text, kDownlinkNasText);
  // Octets that are no S1AP PDU: an empty text, not NULL.
  int n = -1;
  EXPECT_EQ(lib.Text(Bytes{0xFF}, &n), "");
  EXPECT_EQ(n, 0);
  // A Kill request: the PDU's print only.
  const std::string kill = lib.Text(Hex("002B0003000000"));
  EXPECT_EQ(kill.find("value Parsing Error"), std::string::npos);
  EXPECT_NE(kill.find("procedureCode 43,"), std::string::npos) << kill;
  EXPECT_EQ(kill.find("protocolIEs"), std::string::npos);
  // A HandoverRequired cut short: the procedure's failure block at level 1.
  const std::string cut = lib.Text(Hex("0000000300000100"));
  EXPECT_NE(cut.find("    value Parsing Error ::=\n    id 0 , id-HandoverPreparation\n"),
            std::string::npos)
      << cut;
}

}  // namespace
