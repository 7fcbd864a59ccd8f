// Enumerated values printed through the value printer, with types built by
// the catalogue's factories.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "nas/enums/catalogue.h"
#include "nas/enums/channel_request.h"
#include "nas/enums/make_enum.h"
#include "nas/print.h"
#include "nas/values.h"

namespace {

struct PrintCase {
  const char* type;
  std::int32_t value;
  const char* text;
};

const PrintCase kCases[] = {
#include "printer_cases.inc"
};

std::unique_ptr<nas::NasEnumDesc> Make(const char* name) {
  const auto* record = nas::enums::FindEnumType(name);
  auto factory = nas::enums::FindEnumFactory(name);
  if (record == nullptr || factory == nullptr) return nullptr;
  return std::unique_ptr<nas::NasEnumDesc>(factory(record->width));
}

std::string Printed(const nas::NasValue& value, int indent = 0) {
  std::string buffer(4096, '\0');
  std::int32_t length = 0;
  nas::NasText out(buffer.data(), buffer.size(), &length);
  nas::PrintValue(&value, indent, out);
  EXPECT_FALSE(out.Truncated());
  EXPECT_EQ(static_cast<std::size_t>(length), out.Size());
  return std::string(out.Data(), out.Size());
}

TEST(EnumPrinting, Cases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.value));
    auto type = Make(c.type);
    ASSERT_NE(type, nullptr);
    nas::NasEnumValue value(type.get(), c.value);
    EXPECT_EQ(Printed(value), c.text);
  }
}

// The cases reach into every data file of the catalogue.
TEST(EnumPrinting, CasesCoverEveryGroup) {
  std::set<std::uint32_t> groups;
  for (const auto& c : kCases) {
    const auto* record = nas::enums::FindEnumType(c.type);
    ASSERT_NE(record, nullptr) << c.type;
    groups.insert(record->group);
  }
  EXPECT_EQ(groups.size(), nas::enums::EnumGroups().size());
}

// Every value of a 5-bit field has a label; the shared one keeps its tab.
TEST(EnumPrinting, EveryValueOfAFullType) {
  auto type = Make("TP_PID_TelematicDevices0");
  ASSERT_NE(type, nullptr);
  for (std::int32_t v = 0; v < 32; ++v) {
    nas::NasEnumValue value(type.get(), v);
    const std::string text = Printed(value);
    EXPECT_EQ(text.rfind(std::to_string(v) + " (", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), ")\n") << text;
  }
  nas::NasEnumValue outside(type.get(), 32);
  EXPECT_EQ(Printed(outside), "32\n");
}

// Every random-access octet, classified and printed: the label alone, which
// starts with the bit pattern of the octet's cause.
TEST(EnumPrinting, ChannelRequestOverEveryOctet) {
  auto type = Make("ChannelRequest_EstablishmentCause");
  ASSERT_NE(type, nullptr);
  for (int octet = 0; octet < 256; ++octet) {
    const int cause =
        nas::enums::ChannelRequestEstablishmentCause(static_cast<std::uint8_t>(octet));
    nas::NasEnumValue value(type.get(), cause);
    const std::string text = Printed(value);
    ASSERT_NE(type->TextOf(cause), nullptr) << octet;
    EXPECT_EQ(text, std::string(type->TextOf(cause)) + "\n") << octet;
    EXPECT_TRUE(text[0] == '0' || text[0] == '1') << text;
  }
}

// The default text shows only in the debug dump of a value that no item
// names; the printer never uses it.
TEST(EnumPrinting, DefaultTextOnlyInTheDump) {
  struct DumpCase {
    const char* type;
    std::int32_t value;
    const char* dump;
    const char* printed;
  };
  const DumpCase cases[] = {
      {"IDENTITY_REQUEST_DN_IdType", 5, "Reserved (5)", "5\n"},
      {"IDENTITY_REQUEST_DN_IdType", 1, "IMSI (1)", "1 (IMSI)\n"},
      {"TRPCause_Cause", 12, "Reseved (12)", "12\n"},
      {"SI13RestOctets_SI_CHANGE_FIELD", 7, "update of unknown SI message type (7)", "7\n"},
      {"RadioPriority_RadioPriority", 0,
       "interpreted as priority level 4 by this version of the protocol (0)", "0\n"},
      {"QualityOfServ_MaximumBitRateForDownlinkExt", 251, "kbps (251)", "undefined(251)\n"},
      {"CM_SERVICE_REQUEST_UP_CmServType", 0, "0", "0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto type = Make(c.type);
    ASSERT_NE(type, nullptr);
    nas::NasEnumValue value(type.get(), c.value);
    std::ostringstream os;
    value.Print(os, 0);
    EXPECT_EQ(os.str(), c.dump);
    EXPECT_EQ(Printed(value), c.printed);
  }
}

// As a member of a decoded record: label, then the value with its label.
TEST(EnumPrinting, AsAStructMember) {
  auto type = Make("IDENTITY_REQUEST_DN_IdType");
  ASSERT_NE(type, nullptr);
  nas::NasStructDesc record("IDENTITY_REQUEST_DN");
  record.AddMember("IdType", nas::NasTypeRef(type.release(), true), false);
  nas::NasStructValue value(&record);
  const auto* memberType = dynamic_cast<const nas::NasEnumDesc*>(record.MemberAt(0)->Type());
  ASSERT_NE(memberType, nullptr);
  value.SetMember(0, new nas::NasEnumValue(memberType, 3));
  EXPECT_EQ(Printed(value, 1), "\n IdType: 3 (IMEISV)\n");
}

}  // namespace
