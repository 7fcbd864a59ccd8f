#include "nas/lib/json_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace nas {
namespace {

std::string Json(const std::string& hex, int32_t mode) {
  const std::vector<uint8_t> msg = test::Hex(hex);
  std::string out;
  EXPECT_TRUE(AppendNasMessageJson(msg.data(), static_cast<int32_t>(msg.size()), mode, out)) << hex;
  return out;
}

// A member has the same keys whatever its value: a program that reads
// IdentityType's "$value" for an IMSI reads it for a TMSI too, whose NRI
// lines stand in the text form alone, in mobility management (an
// enumeration) as in radio resources (a plain number).
TEST(JsonMessage, MemberFormDoesNotFollowTheValue) {
  const struct {
    const char* what;
    int32_t mode;
    const char* hex;
    const char* fragment;
  } cases[] = {
      {"MM, IMSI", 1, "051A32F4511234082943519099999999",
       R"j("IdentityType":{"$value":{"name":"IMSI","number":1},"$text":"1 (IMSI)"})j"},
      {"MM, TMSI", 1, "051A32F451123405F412345678",
       R"j("IdentityType":{"$value":{"name":"TMSI/P-TMSI/M-TMSI","number":4},)j"
       R"j("$text":"4 (TMSI/P-TMSI/M-TMSI)\n   Used NRI Range(10bit): 209\n)j"},
      {"RR, IMSI", 101, "0621000829435190999999992B2B2B2B2B2B2B2B2B",
       R"j("IdentityType":{"$value":1,"$text":"1"})j"},
      {"RR, TMSI", 101, "06210005F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B",
       R"j("IdentityType":{"$value":4,"$text":"4\n   Used NRI Range(10bit): 209\n)j"},
      // A number no item has keeps the name, as null.
      {"cause without an item", 1, "052200", R"j("RejectCauseValue":{"name":null,"number":0})j"},
      // An SMS layer without octets is still a layer.
      {"empty CP-DATA", 0, "190100", R"j("CPUserData":{"$hex":"","$error":"holds no message"})j"},
      // SMS text: whole, and one whose TP-UDL counts an octet more than the
      // message holds, with the characters there and why it is not whole.
      {"SMS text", 0,
       "090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
       R"j("$text":"hellohello\nUser Data: 68 65 6C 6C 6F 68 65 6C 6C 6F"},)j"},
      {"SMS text not whole", 0,
       "090124010507917283010010F50018040BC87238880900F1000499309251619580064142434445",
       R"j("SMSUDMessage":{"$value":[65,66,67,68,69],"$text":"ABCDE\nUser Data: 41 42 43 44 45",)j"
       R"j("$error":"not whole: the message ends before the characters TP-UDL counts"},)j"
       R"j("CharSet":{"name":"8 bit data","number":1},"UserDataNotWhole":{"name":)j"
       R"j("the message ends before the characters TP-UDL counts","number":1}})j"},
      // Command data whose TP-CDL counts two octets more than the message
      // holds: the octets there, and beside them why they are not whole.
      {"SMS command data not whole", 0, "19011600050007917283010010F50A2201000107008004AABB",
       R"j("TP_CD":[170,187],"CommandDataNotWhole":{"name":)j"
       R"j("the message ends before the octets TP-CDL counts","number":1}})j"},
      // An originating address whose length counts 11 digits in a message
      // that ends after 4: the digits there, and why they are not whole.
      {"SMS address not whole", 0, "090111010507917283010010F50005040BC87238",
       R"j("SMSAddress":{"$value":[2,7,8,3],"$text":"2783",)j"
       R"j("$error":"not whole: the message ends before the half-octets the address length )j"
       R"j(counts"},"AddressNotWhole":{"name":"the message ends before the half-octets the )j"
       R"j(address length counts","number":1}})j"},
  };
  for (const auto& c : cases)
    EXPECT_NE(Json(c.hex, c.mode).find(c.fragment), std::string::npos)
        << c.what << ": " << Json(c.hex, c.mode);
}

}  // namespace
}  // namespace nas
