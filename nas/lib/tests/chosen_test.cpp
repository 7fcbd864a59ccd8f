// The chosen-data export: message codes, the slots of each message, the walk
// that fills the identities record, and bounded writes under hostile input.

#include "nas/lib/chosen.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/registry.h"
#include "test_util.h"

namespace nas {
namespace {

using test::Hex;

constexpr int32_t kKept = 0x55555555;

struct Outcome {
  int16_t code = 0x7777;
  int32_t slots[kChosenSlots];
  uint8_t identities[kIdentitiesOctets];
  Outcome() {
    for (int32_t& s : slots) s = kKept;
    memset(identities, 0xAA, sizeof identities);
  }
  int32_t At(size_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | identities[offset + i];
    return static_cast<int32_t>(v);
  }
};

Outcome Collect(const std::string& hex, int32_t mode, bool withIdentities = true) {
  Outcome o;
  const std::vector<uint8_t> msg = Hex(hex);
  ChosenOutput out;
  out.messageCode = &o.code;
  out.chosen = o.slots;
  out.slotCount = kChosenSlots;
  out.identities = withIdentities ? o.identities : nullptr;
  out.identitiesSize = withIdentities ? kIdentitiesOctets : 0;
  EXPECT_EQ(CollectNasDataChosen(msg.data(), static_cast<int32_t>(msg.size()), mode, out), 1);
  return o;
}

std::string Strip(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

const std::string kAttachRequest =
    Strip("08 01 02 E5 E0 71 0A 00 05 F4 12 34 56 78 62 F2 20 12 34 56 07 15 93 03 2A 80 62 00");

// CP-DATA, RP-DATA from the network, SMS-DELIVER of "hellohello".
const std::string kDeliver =
    "090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
// The same layers around an 8-bit SMS-DELIVER to WAP push port 2948 whose
// payload holds an MMS notification (00 8C 82 98).
const std::string kMmsPush =
    "090131010507917283010010F50025"
    "440BC87238880900F1000499309251619580120605040B8423F0250601AE008C8298414243";

// The same layers, shaped as 47 octets: a 32-octet TPDU whose six characters
// after the port header hold the push as late as it may stand (n - 5).
const std::string kMmsPushShort =
    "09012C010507917283010010F50020"
    "440BC87238880900F10004993092516195800D0605040B8423F006008C829841";

// Radio-resource messages with the L2 pseudo length, given with it (mode
// 111): system information type 3 (cell 42, LAI 262/02/0x1234).
const std::string kSi3 = "49061B002A62F220123448020A05854AB900002B2B2B2B";
// An immediate assignment of a hopping SDCCH (page mode 2, MAIO 5, HSN 42),
// and one of a packet channel whose rest octets hold an EGPRS uplink
// assignment.
const std::string kIaHopping = "2D063F0248716A230D2E01002B2B2B2B2B2B2B2B2B2B2B";
const std::string kIaEgprs = "2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B";

TEST(Chosen, MessageCodesAndSlots) {
  struct Case {
    const char* name;
    std::string hex;
    int32_t mode;
    int32_t code;
    std::map<int, int32_t> slots;  // every other slot keeps its value
  } cases[] = {
      {"MM CM SERVICE REJECT", "052211", 1, 0x522, {{3, 17}}},
      {"CC DISCONNECT with N(SD) bits", "036502E090", 1, 0x325, {{3, 16}}},
      {"direction 2 decodes nothing", "052211", 2, 0x1, {}},
      {"EPS with security protection", "1700000000074100", 1, 0x1700, {}},
      {"attach request", kAttachRequest, 0, 0x801, {{0, 1}}},
      {"routing area update accept", "0809004962F220123456", 1, 0x809, {{3, 0}, {4, 0x56}}},
      {"detach request up writes its constant", "0805 01", 0, 0x805, {{0, 1}, {1, 20}}},
      {"location updating accept",
       "0502 62F220 0019",
       1,
       0x502,
       {{0, 0x55551900}, {1, 2}, {2, 6}, {3, 2}, {4, 0}, {5, 2}, {6, 15}}},
      {"CP-DATA carrying an SMS-DELIVER", kDeliver, 1, 0x901, {{0, 0}, {2, 1}}},
      {"the same with an MMS notification push", kMmsPush, 1, 0x901, {{0, 0}, {1, 0}, {2, 1}}},
      {"the MMS push of 47 octets", kMmsPushShort, 1, 0x901, {{0, 0}, {1, 0}, {2, 1}}},
      {"SM deactivate request", "8A4624", 1, 0xA46, {{0, 36}, {3, 36}}},
      {"system information 3",
       kSi3,
       111,
       0x61B,
       {{0, 262}, {1, 2}, {2, 4660}, {3, 42}, {4, 5}, {5, 10}, {6, 10}, {7, 4}, {8, 2}}},
      {"system information 3 without its pseudo length",
       kSi3.substr(2),
       101,
       0x61B,
       {{0, 262}, {1, 2}, {2, 4660}, {3, 42}, {4, 5}, {5, 10}, {6, 10}, {7, 4}, {8, 2}}},
      // Mode 101 reads the pseudo length 0x49 as the protocol discriminator
      // octet: a CP message type 6, which no set holds.
      {"a pseudo length where mode 101 wants none", kSi3, 101, 0x906, {}},
      {"system information 4 with a CBCH",
       "31061C62F220001900009528006420E07D2B2B2B2B2B2B",
       111,
       0x61C,
       {{0, 262}, {1, 2}, {2, 25}, {3, 0}, {7, 0}, {8, 2}}},
      {"system information 4 without",
       "31061C62F22000190000952800 2B2B2B2B2B2B2B2B2B2B2B",
       111,
       0x61C,
       {{0, 262}, {1, 2}, {2, 25}, {7, 0}, {8, 2}}},
      {"system information 6, three-digit MNC 015",
       "49061E3D3C625210FFFE09FF2B2B2B2B2B2B2B2B",
       111,
       0x61E,
       {{0, 262}, {1, 15}, {2, 65534}, {3, 15676}, {4, 9}}},
      {"system information 13 with its RAC",
       "0106009015985A6FC9E08410AB2B2B2B2B2B2B2B2B2B2B",
       111,
       0x600,
       {{0, 86}}},
      {"immediate assignment, hopping", kIaHopping, 111, 0x63F, {{0, 2}, {1, 1}, {2, 5}, {3, 42}}},
      {"immediate assignment, single channel",
       "2D063F0048607D230D2E01002B2B2B2B2B2B2B2B2B2B2B",
       111,
       0x63F,
       {{0, 0}, {1, 0}}},
      {"immediate assignment of a packet channel", kIaEgprs, 111, 0x63F, {{0, 0}}},
      {"immediate assignment extended",
       "2D063903 48716A230D2E01 48607D240D2E02 00 2B2B2B2B",
       111,
       0x639,
       {{0, 3}, {1, 1}, {2, 5}, {3, 42}}},
      {"immediate assignment reject",
       "2D063A01230D2E05240D2E06250D2E07260D2E082B2B2B",
       111,
       0x63A,
       {{0, 1}}},
      {"paging request type 1",
       "2506210105F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B",
       111,
       0x621,
       {{0, 1}}},
      {"paging request type 2",
       "49062202 1122334455667788 2B2B2B2B2B2B2B2B2B2B2B",
       111,
       0x622,
       {{0, 2}}},
      {"paging request type 3",
       "49062403 112233445566778899AABBCCDDEEFF00 2B2B2B",
       111,
       0x624,
       {{0, 3}}},
      {"a type without a message keeps the first code", "49060B00", 111, 0x1, {}},
      {"an unknown type keeps the slots", "05FF", 1, 0x53F, {}},
      {"a message that does not decode", "0522", 1, 0x522, {}},
  };
  for (Case& c : cases) {
    c.hex = Strip(c.hex);
    const Outcome o = Collect(c.hex, c.mode);
    EXPECT_EQ(o.code, static_cast<int16_t>(c.code)) << c.name;
    for (size_t s = 0; s < kChosenSlots; ++s) {
      const auto it = c.slots.find(static_cast<int>(s));
      EXPECT_EQ(o.slots[s], it != c.slots.end() ? it->second : kKept) << c.name << " slot " << s;
    }
  }
}

// The first message builds only its own set's types: a message of another
// set that comes later still finds its slots.
TEST(Chosen, SlotsOfASetFirstSeenAfterAnother) {
  if (MessageSetType(kSetRRPLENDownlink) != nullptr) GTEST_SKIP() << "types already built";
  EXPECT_EQ(Collect("052211", 1).slots[3], 17);
  const Outcome si3 = Collect(kSi3, 111);
  EXPECT_EQ(si3.code, 0x61B);
  EXPECT_EQ(si3.slots[0], 262);
  EXPECT_EQ(si3.slots[3], 42);
}

TEST(Chosen, ShortEpsMessageStopsAtTheCode) {
  const Outcome o = Collect("C70102", 1);
  EXPECT_EQ(o.code, static_cast<int16_t>(0xC700));
  for (int32_t s : o.slots) EXPECT_EQ(s, kKept);
}

TEST(Chosen, WalkWritesIdentitiesAndCauses) {
  const Outcome disconnect = Collect("036502E090", 1);
  EXPECT_EQ(disconnect.At(kCauseFlagAt), 1);
  EXPECT_EQ(disconnect.At(kCauseValueAt), 16);
  EXPECT_EQ(disconnect.identities[kIdentityDigitFlagAt], 0xAA);

  const Outcome attach = Collect(kAttachRequest, 0);
  EXPECT_EQ(attach.At(kIdentityDigitFlagAt), 1);
  const int32_t tmsi[] = {0x12, 0x34, 0x56, 0x78};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(attach.At(kIdentityDigitsAt + 4 * i), tmsi[i]) << i;

  // Without an identities record the same walk writes nothing for them.
  const Outcome none = Collect(kAttachRequest, 0, false);
  EXPECT_EQ(none.slots[0], 1);
  for (uint8_t b : none.identities) ASSERT_EQ(b, 0xAA);
}

TEST(Chosen, MmsNotificationPositions) {
  const int32_t push[] = {0x00, 0x8C, 0x82, 0x98};
  for (int32_t n = 4; n <= 12; ++n) {
    for (int32_t at = 0; at + 4 <= n; ++at) {
      std::vector<int32_t> chars(static_cast<size_t>(n), 0x41);
      memcpy(chars.data() + at, push, sizeof push);
      EXPECT_EQ(ContainsMmsNotification(chars.data(), n), at <= n - 5) << n << " at " << at;
    }
  }
  EXPECT_FALSE(ContainsMmsNotification(nullptr, 10));
}

// Every member path of the table names members of the message's descriptor,
// and every message of the table has its body described.
const NasTypeDesc* MemberType(const NasTypeDesc* type, std::string_view name) {
  auto* composite = dynamic_cast<const NasCompositeDesc*>(type);
  if (composite == nullptr) return nullptr;
  for (uint32_t i = 0; i < composite->MemberCount(); ++i) {
    const NasMemberDesc* m = composite->MemberAt(i);
    if (m != nullptr && name == m->name.Str()) return m->type.target;
  }
  return nullptr;
}

bool PathResolves(const NasTypeDesc* type, std::string_view path) {
  while (type != nullptr && !path.empty()) {
    const size_t dot = path.find('.');
    type = MemberType(type, path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (type == nullptr) return false;
  }
  return type != nullptr;
}

TEST(Chosen, EveryTablePathNamesMembers) {
  EnsureTypesBuilt(BuildAllTypes);
  size_t checked = 0;
  for (const ChosenSlotRow& row : ChosenSlotRows()) {
    const NasTypeDesc* message = MemberType(MessageSetType(row.set), row.message);
    auto* body = dynamic_cast<const NasCompositeDesc*>(message);
    ASSERT_TRUE(body != nullptr && body->MemberCount() > 0) << row.message;
    ++checked;
    if (row.path[0] != '\0') {
      EXPECT_TRUE(PathResolves(message, row.path)) << row.message << " " << row.path;
    }
    if (row.guardPath != nullptr) {
      EXPECT_TRUE(PathResolves(message, row.guardPath)) << row.message << " " << row.guardPath;
    }
  }
  EXPECT_GE(checked, 132u);
}

// Cut and mutated messages: the slots beyond slot 8 and the octets beyond
// the identities record are never written.
TEST(Chosen, HostileInputStaysInBounds) {
  const std::vector<std::pair<std::string, int32_t>> seeds = {
      {"052211", 1},
      {"036502E090", 1},
      {kAttachRequest, 0},
      {"0809004962F220123456", 1},
      {"05026 2F2200019", 1},
      {"C7010203040506", 1},
      // radio-resource messages with their pseudo length (framing 1 in a
      // third of the rounds) and without it
      {kSi3, 11},
      {kSi3.substr(2), 1},
      {kIaHopping, 11},
      {kIaEgprs, 11},
      {"2D063903 48716A230D2E01 48607D240D2E02 00 2B2B2B2B", 11},
      {"2506210105F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B", 11},
      {"0106009015985A6FC9E08410AB2B2B2B2B2B2B2B2B2B2B", 11},
      {"49061E3D3C625210FFFE09FF2B2B2B2B2B2B2B2B", 11}};
  std::mt19937 rng(7);
  for (auto [hex, mode] : seeds) {
    const std::vector<uint8_t> full = Hex(Strip(hex));
    for (int round = 0; round < 1200; ++round) {
      std::vector<uint8_t> msg = full;
      if (round < static_cast<int>(full.size())) {
        msg.resize(static_cast<size_t>(round));
      } else {
        for (int k = 0; k < 3; ++k) msg[rng() % msg.size()] ^= static_cast<uint8_t>(rng());
      }
      std::vector<uint8_t> exact(msg.begin(), msg.end());
      int32_t slots[kChosenSlots + 4];
      for (int32_t& s : slots) s = kKept;
      std::vector<uint8_t> ids(kIdentitiesOctets + 16, 0xAA);
      int16_t code = 0;
      ChosenOutput out;
      out.messageCode = &code;
      out.chosen = slots;
      out.slotCount = kChosenSlots;
      out.identities = ids.data();
      out.identitiesSize = kIdentitiesOctets;
      EXPECT_EQ(
          CollectNasDataChosen(exact.empty() ? nullptr : exact.data(),
                               static_cast<int32_t>(exact.size()), mode + round % 3 * 100, out),
          1);
      for (size_t s = kChosenSlots; s < kChosenSlots + 4; ++s) ASSERT_EQ(slots[s], kKept);
      for (size_t b = kIdentitiesOctets; b < ids.size(); ++b) ASSERT_EQ(ids[b], 0xAA);
    }
  }
}

}  // namespace
}  // namespace nas
