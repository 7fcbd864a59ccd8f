// Walks the message tables of the catalogue and, for every ERRID number a
// field lists, builds a message that makes the body decoder write that line:
// the field cut short, its length octet out of bounds, or a value its element
// decoder refuses. A number that no message can reach is on the reviewed
// list below with its reason, and must stay unreachable.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_table_reader.h"
#include "mm_test_util.h"

namespace nas {
namespace {

using test::DecodeMode;
using test::Hex;

using Field = test::TableField;
using Message = test::TableMessage;

// The message blocks of the layer-3 tables. A field of every remaining bit
// is sized as the largest body.
std::vector<Message> ReadMessages() {
  std::vector<Message> out = test::ReadTableMessages(
      {"mm_uplink.cat", "mm_downlink.cat", "ss_messages.cat", "cc_establishment.cat",
       "cc_answer.cat", "cc_clearing.cat", "cc_call_info.cat", "cc_misc.cat"},
      {{"L3Uplink", 0}, {"L3Downlink", 1}});
  for (Message& m : out)
    for (Field& f : m.fields)
      if (f.rest) f.lo = 0, f.hi = 2040;
  return out;
}

// Contents an element decoder accepts, and contents it refuses.
const std::map<std::string, std::string> kGood = {
    {"DecodeIE_MobileId", "29 43 51 90 99 99 99 99"},
    {"DecodeIE_MobileStationClassmark2", "57 58 A6"},
    {"DecodeIE_PlmnList", "32 F4 51"},
    {"DecodeIE_EmergencyNumberList", "03 01 11 F2"},
    {"DecodeIE_NetwkName", "80 41"},
    {"DecodeIE_BearerCpblty", "A0"},
    {"DecodeIE_CalledPartyBcdNum", "81"},
    {"DecodeIE_Cause", "E0 90"},
    {"Decode_SETUP_UP", "04 01 A0 5E 01 81"},
};
const std::map<std::string, std::string> kRefused = {
    {"DecodeIE_MobileId", "35 00"},  // a temporary group identity of 2 octets
    {"DecodeIE_PlmnList", "32 F4 51 00"},
    {"DecodeIE_EmergencyNumberList", "04 01 11 F2"},
    {"DecodeIE_Cause", "60 00"},      // octets 3 and 3a announce an octet 4 that is missing
    {"DecodeIE_BearerCpblty", "60"},  // octet 3a announced, none follows
    {"DecodeIE_CallingPartyBcdNum", "01"},
    {"DecodeIE_RedirPartyBcdNum", "01"},
    {"DecodeIE_ConnNum", "01"},
    {"DecodeIE_CallingPartySubaddr", ""},  // no type octet
    {"DecodeIE_CalledPartySubaddr", ""},
    {"DecodeIE_RedirPartySubaddr", ""},
    {"DecodeIE_ConnSubaddres", ""},
    {"DecodeIE_OctetValue", ""},                 // the one octet missing
    {"DecodeIE_HighLayerCpbility", "91 81 00"},  // octet 4 closes the element, one octet early
    {"DecodeIE_SupportedCodecList", "04 05 1F"},
    {"Decode_SETUP_UP", "7F 00"},  // no bearer capability
};

// A length octet and contents whose first octets an element decoder
// accepts, the rest missing: the decoder cannot fail on what it reads past
// the data, so the field ends past the message.
const std::map<std::string, std::string> kCut = {
    {"DecodeIE_BearerCpblty", "02 A0"},
    {"DecodeIE_Cause", "03 E0 90"},
    {"Decode_SETUP_UP", "07 04 01 A0 5E 01 81"},
};

using Octets = std::vector<uint8_t>;

Octets Contents(const Field& f) {
  auto g = kGood.find(f.by);
  if (g != kGood.end()) return Hex(g->second);
  return Octets(static_cast<size_t>((f.lo > 0 ? f.lo : 8) + 7) / 8, 0);
}

bool HasLength(const Field& f) {
  return f.kind == "LV" || f.kind == "TLV";
}

// The field whole and well-formed, IEI and length octet included. The second
// half of a shared octet adds nothing: the first half brought the octet.
Octets Whole(const Field& f) {
  Octets o;
  if (f.kind == "V2") return o;
  if (f.kind == "V1" || f.kind == "TV1") return {static_cast<uint8_t>(f.iei << 4)};
  if (f.kind == "TV" || f.kind == "TLV" || f.kind == "T") o.push_back(static_cast<uint8_t>(f.iei));
  if (f.kind == "T") return o;
  Octets c = HasLength(f) ? Contents(f) : Octets(static_cast<size_t>(f.hi + 7) / 8, 0);
  if (HasLength(f)) o.push_back(static_cast<uint8_t>(c.size()));
  o.insert(o.end(), c.begin(), c.end());
  return o;
}

// Every number that no message reaches, with the reason.
const std::map<int, const char*> kReviewed = {
    {66, "second half of a shared octet: a message of whole octets never ends between them"},
    {95, "second half of a shared octet"},
    {142, "second half of a shared octet"},
    {937, "second half of a shared octet"},
    {1111, "second half of a shared octet"},
    {973, "second half of a shared octet"},
    {78, "half-octet IEI and value share their octet"},
    {104, "half-octet IEI and value share their octet"},
    {107, "half-octet IEI and value share their octet"},
    {110, "half-octet IEI and value share their octet"},
    {156, "half-octet IEI and value share their octet"},
    {159, "half-octet IEI and value share their octet"},
    {202, "half-octet IEI and value share their octet"},
    {398, "half-octet IEI and value share their octet"},
    {494, "half-octet IEI and value share their octet"},
    {521, "half-octet IEI and value share their octet"},
    {532, "half-octet IEI and value share their octet"},
    {1078, "half-octet IEI and value share their octet"},
    {1097, "half-octet IEI and value share their octet"},
    {1297, "half-octet IEI and value share their octet"},
    {1343, "half-octet IEI and value share their octet"},
    {1354, "half-octet IEI and value share their octet"},
    {1369, "half-octet IEI and value share their octet"},
    {513, "the called-number decoder takes every length the size test lets through"},
    {1327, "the called-number decoder takes every length the size test lets through"},
    // The element walker below takes an element that ends early; no refused
    // contents were found for it.
    {1384, "the backup bearer capability decoder refuses no contents found"},
};

TEST(ErridWalker, EveryListedNumberIsReachedOrReviewed) {
  const std::vector<Message> messages = ReadMessages();
  ASSERT_FALSE(messages.empty());
  std::set<int> listed, reached;
  for (const Message& msg : messages) {
    SCOPED_TRACE(msg.name);
    ASSERT_GE(msg.key, 0) << "in no layer-3 set";
    const Octets header = {static_cast<uint8_t>(msg.key >> 8), static_cast<uint8_t>(msg.key)};
    Octets prefix = header;  // the mandatory fields before the current one
    const Field* prev = nullptr;
    for (const Field& f : msg.fields) {
      SCOPED_TRACE(f.member);
      static const char* const kTexts[3] = {"Size error decoding IE ", "Error decoding subfield ",
                                            "Message too short decoding subfield "};
      for (int which = 0; which < 3; ++which) {
        const int n = f.errid[which];
        if (n < 0) continue;
        listed.insert(n);
        if (kReviewed.count(n)) continue;
        Octets m = prefix;
        // the second of two optional elements with one IEI: the first in front
        if (prev != nullptr && prev->opt && f.opt && prev->kind == f.kind && prev->iei == f.iei) {
          const Octets first = Whole(*prev);
          m.insert(m.end(), first.begin(), first.end());
        }
        const Octets whole = Whole(f);
        const size_t intro = (f.kind == "TV" || f.kind == "TLV") ? 1 : 0;  // the IEI octet
        if (which == 0) {  // a length octet out of bounds
          m.insert(m.end(), whole.begin(), whole.begin() + static_cast<long>(intro));
          const int octets = f.lo > 0 ? f.lo / 8 - 1 : f.hi / 8 + 1;
          m.push_back(static_cast<uint8_t>(octets));
          m.resize(m.size() + static_cast<size_t>(octets), 0);
        } else if (which == 1) {  // contents the element decoder refuses
          ASSERT_TRUE(kRefused.count(f.by)) << "no refused contents for " << f.by;
          const Octets bad = Hex(kRefused.at(f.by));
          m.insert(m.end(), whole.begin(), whole.begin() + static_cast<long>(intro));
          m.push_back(static_cast<uint8_t>(bad.size()));
          m.insert(m.end(), bad.begin(), bad.end());
        } else if (kCut.count(f.by) && HasLength(f)) {  // contents that end early
          const Octets part = Hex(kCut.at(f.by));
          m.insert(m.end(), whole.begin(), whole.begin() + static_cast<long>(intro));
          m.insert(m.end(), part.begin(), part.end());
        } else {  // cut inside the field (or just before it)
          m.insert(m.end(), whole.begin(), whole.end() - (whole.empty() ? 0 : 1));
        }
        const std::string line =
            "<ERRID:" + std::to_string(n) + "> " + kTexts[which] + f.member + "\n";
        const test::Decoded d = DecodeMode(m, msg.mode);
        if (d.err.find(line) != std::string::npos) {
          reached.insert(n);
        } else {
          ADD_FAILURE() << "not reached: " << line << "got: " << d.err;
        }
      }
      if (!f.opt) {
        const Octets whole = Whole(f);
        prefix.insert(prefix.end(), whole.begin(), whole.end());
      }
      prev = &f;
    }
    // The well-formed message of all mandatory fields decodes without a line.
    const test::Decoded d = DecodeMode(prefix, msg.mode);
    EXPECT_EQ(d.result, static_cast<DecodeResult>(prefix.size() * 8));
    EXPECT_EQ(d.err, "");
  }
  for (const auto& [n, why] : kReviewed) {
    EXPECT_TRUE(listed.count(n)) << n << " is on the reviewed list but no field lists it";
    EXPECT_FALSE(reached.count(n)) << n << " is reached after all: " << why;
  }
  // Every number the mobility-management (79), supplementary-service (10)
  // and call-control (306) tables give.
  EXPECT_EQ(listed.size(), 395u);
  EXPECT_EQ(reached.size() + kReviewed.size(), listed.size());
}

}  // namespace
}  // namespace nas
