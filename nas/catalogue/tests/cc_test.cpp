// The call-control element types and the supplementary-service messages:
// element octets through the core decoders and the converters, converters
// over hand-filled records, and the four SS messages end to end.

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/print.h"

namespace nas {
namespace {

using test::Decoded;
using test::DecodeMode;
using test::Hex;
using test::Member;
using test::Path;
using test::PrintMode;

// Prints a value tree into a buffer of 16384 zero bytes and returns it as a string. The return
// statement converts from a char pointer, so the string ends at the first zero byte, and a value
// that writes nothing gives an empty string.
std::string Text(const NasValue* v) {
  std::vector<char> text(16384, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(v, 0, out);
  return text.data();
}

// An element's value octets (no IEI, no length octet) through its decoder
// and converter: the decoder's result, the lines it wrote and the text.
struct ElementRun {
  // Whatever the decoder returned. A negative number is a failure, and then text below stays empty
  // because the converter is not run.
  int result = 0;
  std::string err;
  std::string text;
};

// Rec and Value are deduced from the two function pointers, so one template serves every element
// type as long as the decoder fills the same record the converter reads.
template <typename Rec, typename Value>
ElementRun RunElement(int (*decode)(BitSource, int32_t, Rec*, int32_t),
                      Value* (*convert)(const Rec*), const std::vector<uint8_t>& octets) {
  // The octets are copied into a heap block of exactly their own size, so a read past the last
  // octet leaves the allocation and a sanitizer can see it. An empty input still gets a block of
  // one octet but is announced as 0 bits.
  auto exact = std::make_unique<uint8_t[]>(octets.empty() ? 1 : octets.size());
  if (!octets.empty()) memcpy(exact.get(), octets.data(), octets.size());
  const int32_t bits = static_cast<int32_t>(octets.size() * 8);
  auto r = std::make_unique<Rec>();
  memset(r.get(), 0, sizeof(Rec));
  ElementRun run;
  // Only the decoder runs between the capture and its end, so err holds the decoder's lines and
  // nothing the converter or the printer might write.
  testing::internal::CaptureStderr();
  // The length in bits goes in twice, as the limit of the bit source and as the decoder's own
  // length argument: three octets give 24 for both. Decoding starts at bit 0.
  run.result = decode(BitSource::FromBits(exact.get(), bits), 0, r.get(), bits);
  run.err = testing::internal::GetCapturedStderr();
  if (run.result >= 0) {
    std::unique_ptr<NasValue> v(convert(r.get()));
    run.text = Text(v.get());
  }
  return run;
}

// One row of the element table: the octets to run and the three things the run must give back.
struct ElementCase {
  const char* what;
  const char* hex;
  // The std::function hides the record and value types, which differ from row to row, so that all
  // rows fit in one array.
  std::function<ElementRun(const std::vector<uint8_t>&)> run;
  int result;
  const char* err;
  const char* text;
};

// Builds the run member of a row. The converter's name is pasted together from ToValue_ and Type,
// so Type must be the suffix of an existing converter whose record type is the one Decoder fills.
#define ELEMENT(Decoder, Type) \
  [](const std::vector<uint8_t>& o) { return RunElement(Decoder, ToValue_##Type, o); }

// The rows come from the included file, which has to expand to initialisers in the member order of
// ElementCase. Both the exact comparison and the cut and mutated runs walk this table.
const ElementCase kElementCases[] = {
#include "cc_elements.inc"
};

// The nodes a struct value holds (absent optional members hold none).
uint32_t Nodes(const NasValue* v) {
  // A value that is not a struct records a failure and counts as 0 nodes. The loop tests the
  // pointer again because EXPECT_NE does not leave the function.
  auto* s = dynamic_cast<const NasStructValue*>(v);
  EXPECT_NE(s, nullptr);
  uint32_t n = 0;
  for (uint32_t i = 0; s != nullptr && i < s->MemberCount(); ++i) n += s->Member(i) != nullptr;
  return n;
}

// Reads an integer member by name. A member that is absent or of another kind records a failure
// and yields -1, so the caller goes on with its other checks instead of dereferencing null.
int32_t Int(const NasValue* v, const char* name) {
  auto* n = dynamic_cast<const NasIntValue*>(Member(v, name));
  EXPECT_NE(n, nullptr) << name;
  return n != nullptr ? n->value : -1;
}

// Gives the packed location of a member, bit position in the upper 16 bits and bit length in the
// lower 16. An absent member fails and yields all ones.
uint32_t Loc(const NasValue* v, const char* name) {
  const NasValue* m = Member(v, name);
  EXPECT_NE(m, nullptr) << name;
  return m != nullptr ? m->location : ~0u;
}

// Gives the length in bits, not octets, of a bit string member, with the same failure handling as
// the helpers above.
uint32_t BitLength(const NasValue* v, const char* name) {
  auto* n = dynamic_cast<const NasBinaryValue*>(Member(v, name));
  EXPECT_NE(n, nullptr) << name;
  return n != nullptr ? n->bitLength : ~0u;
}

// Gives a record in which every flag, count, value and location is 0, the starting point from
// which the converter tests switch on single fields. The memset also clears padding bytes.
template <typename Rec>
std::unique_ptr<Rec> Zeroed() {
  auto r = std::make_unique<Rec>();
  memset(r.get(), 0, sizeof(Rec));
  return r;
}

// Fills the record by hand in three stages and counts the nodes after each, to show which present
// flag brings which members. The record carries over from stage to stage, so each stage has to
// undo what it does not want.
TEST(CcElements, BearerCapabilityOctetGroups) {
  auto r = Zeroed<rec::BearerCpblty>();
  r->value[BearerCpblty::kRadioChannelRequirement] = 1;
  SetLocation(&r->loc[BearerCpblty::kRadioChannelRequirement], 17, 2);
  std::unique_ptr<NasValue> v(ToValue_BearerCpblty(r.get()));
  // Octet 3 only: the members of the octets the element does not hold are
  // absent, the mandatory ones as well as those that carry the flags.
  EXPECT_EQ(static_cast<const NasStructDesc*>(v->Type())->MemberCount(), 65u);
  // The description lists 65 members, yet with no flag set only the 4 of octet 3 become nodes.
  EXPECT_EQ(Nodes(v.get()), 4u);
  EXPECT_EQ(Int(v.get(), "RadioChannelRequirement"), 1);
  // The location set above as position 17, length 2 comes back packed: 17 * 65536 + 2 = 1114114.
  EXPECT_EQ(Loc(v.get(), "RadioChannelRequirement"), (17u << 16) | 2u);
  for (const char* absent : {"CTM", "SpeechVersionIndicator1", "Structure", "RateAdaption",
                             "UserInfoLayer1Protocol", "UserInfoLayer2Protocol", "spare6g"})
    EXPECT_EQ(Member(v.get(), absent), nullptr) << absent;

  // Octet 3a alone: its flag brings the four members of that octet.
  r->present[BearerCpblty::kCoding3a] = 1;
  r->value[BearerCpblty::kCoding3a] = 1;
  r->value[BearerCpblty::kSpeechVersion3a] = 4;
  v.reset(ToValue_BearerCpblty(r.get()));
  // The 4 nodes of octet 3 plus the 4 of octet 3a.
  EXPECT_EQ(Nodes(v.get()), 8u);
  EXPECT_EQ(Int(v.get(), "Coding1"), 1);
  // CTM was never given a value. It is still a node, holding 0, because the one flag covers its
  // whole octet; absent and zero are different results here.
  EXPECT_EQ(Int(v.get(), "CTM"), 0);
  EXPECT_EQ(Int(v.get(), "spare3a"), 0);
  EXPECT_EQ(Int(v.get(), "SpeechVersionIndicator1"), 4);
  for (const char* absent : {"Coding2", "Coding3", "Coding4", "SpeechVersionIndicator2",
                             "SpeechVersionIndicator3", "SpeechVersionIndicator4"})
    EXPECT_EQ(Member(v.get(), absent), nullptr) << absent;

  // Octet 7 alone after octet 3: its two members.
  r->present[BearerCpblty::kCoding3a] = 0;
  r->present[BearerCpblty::kLayer2Identity] = 1;
  r->value[BearerCpblty::kUserInfoLayer2Protocol] = 6;
  v.reset(ToValue_BearerCpblty(r.get()));
  // 4 nodes of octet 3 plus 2 of octet 7. The values of octet 3a are still in the record, but with
  // its flag cleared they produce no nodes.
  EXPECT_EQ(Nodes(v.get()), 6u);
  EXPECT_EQ(Int(v.get(), "UserInfoLayer2Protocol"), 6);
}

// This record is addressed with the index constants of BearerCpblty, so both converters depend on
// the same numbering of fields.
TEST(CcElements, BackupBearerCapabilityLayer2Flag) {
  auto r = Zeroed<rec::BackupBearerCapability>();
  std::unique_ptr<NasValue> v(ToValue_BackupBearerCapability(r.get()));
  EXPECT_EQ(static_cast<const NasStructDesc*>(v->Type())->MemberCount(), 40u);
  EXPECT_EQ(Nodes(v.get()), 4u);  // octet 3 alone
  EXPECT_EQ(Member(v.get(), "Layer2id"), nullptr);
  EXPECT_EQ(Member(v.get(), "USerInfoLayer2Protocol"), nullptr);

  // This one flag brings both layer 2 members, the identity and the protocol.
  r->present[BearerCpblty::kLayer2Identity] = 1;
  r->value[BearerCpblty::kLayer2Identity] = 2;  // not kept: prints 0
  r->value[BearerCpblty::kUserInfoLayer2Protocol] = 6;
  SetLocation(&r->loc[BearerCpblty::kLayer2Identity], 40, 2);
  SetLocation(&r->loc[BearerCpblty::kUserInfoLayer2Protocol], 42, 5);
  v.reset(ToValue_BackupBearerCapability(r.get()));
  EXPECT_EQ(Int(v.get(), "Layer2id"), 0);
  // The location set for the identity, position 40 and length 2, is dropped together with its
  // value, while the protocol's location is passed through.
  EXPECT_EQ(Loc(v.get(), "Layer2id"), 0u);
  EXPECT_EQ(Int(v.get(), "USerInfoLayer2Protocol"), 6);
  EXPECT_EQ(Loc(v.get(), "USerInfoLayer2Protocol"), (42u << 16) | 5u);
}

TEST(CcElements, OptionalMembersAndCounts) {
  auto cause = Zeroed<rec::Cause>();
  std::unique_ptr<NasValue> v(ToValue_Cause(cause.get()));
  // The empty diagnostic is one of the 5 nodes: it exists with length 0, unlike the
  // recommendation, which has a flag and is absent without it.
  EXPECT_EQ(Nodes(v.get()), 5u);
  EXPECT_EQ(Member(v.get(), "Recommendation"), nullptr);
  EXPECT_EQ(BitLength(v.get(), "diagnostic"), 0u);
  cause->present[Cause::kRecommendation] = 1;
  // The count is in bits and need not be a multiple of 8; 239 must come out as a bit length of
  // 239, not rounded to octets.
  cause->diagnostics.count = 239;
  v.reset(ToValue_Cause(cause.get()));
  EXPECT_EQ(Nodes(v.get()), 6u);
  EXPECT_EQ(BitLength(v.get(), "diagnostic"), 239u);

  // An empty high layer compatibility: octet 3 is not there, so neither its
  // interpretation nor its presentation method.
  auto hlc = Zeroed<rec::HighLayerCpbility>();
  v.reset(ToValue_HighLayerCpbility(hlc.get()));
  EXPECT_EQ(Nodes(v.get()), 0u);
  hlc->present[HighLayerCpbility::kCodingStandard] = 1;
  v.reset(ToValue_HighLayerCpbility(hlc.get()));
  // The coding standard's flag alone brings all 3 nodes. The two bit strings have the fixed widths
  // 3 and 2, whatever the record holds.
  EXPECT_EQ(Nodes(v.get()), 3u);
  EXPECT_EQ(BitLength(v.get(), "Interpretation"), 3u);
  EXPECT_EQ(BitLength(v.get(), "PresentationMethod"), 2u);

  auto cc = Zeroed<rec::CallControlCapabil>();
  v.reset(ToValue_CallControlCapabil(cc.get()));
  EXPECT_EQ(BitLength(v.get(), "MaximumNumOfBearers"), 4u);

  auto fac = Zeroed<rec::Facility>();
  v.reset(ToValue_Facility(fac.get()));
  EXPECT_EQ(BitLength(v.get(), "FacilityBody"), 0u);
  auto uu = Zeroed<rec::UserUser>();
  v.reset(ToValue_UserUser(uu.get()));
  EXPECT_EQ(BitLength(v.get(), "UserUserInformation"), 0u);

  auto list = Zeroed<rec::SupportedCodecList>();
  std::unique_ptr<NasValue> a(ToValue_SupportedCodecList(list.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(a.get())->Count(), 0u);
  list->entries.count = 6;
  // Each entry gets its own index as identification, so the loop below notices entries that are
  // lost, repeated or out of order.
  for (int i = 0; i < 6; ++i) list->entries.item[i].systemIdentification = static_cast<uint32_t>(i);
  a.reset(ToValue_SupportedCodecList(list.get()));
  auto* arr = static_cast<const NasArrayValue*>(a.get());
  ASSERT_EQ(arr->Count(), 6u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Int(arr->At(i), "SysId"), static_cast<int32_t>(i));
}

// One hand-filled record goes through four number converters, and one subaddress record through
// two, so these element types must go on sharing their record layouts.
TEST(CcElements, NumbersAndSubaddresses) {
  auto num = Zeroed<rec::CallingPartyBcdNum>();
  num->value[BcdNumber::kTypeOfNumber] = 1;
  std::unique_ptr<NasValue> v(ToValue_CallingPartyBcdNum(num.get()));
  // Without the indicator octet neither indicator is there.
  EXPECT_EQ(Member(v.get(), "PresentationIndicator"), nullptr);
  EXPECT_EQ(Member(v.get(), "spare"), nullptr);
  EXPECT_EQ(Member(v.get(), "ScreeningIndicator"), nullptr);
  EXPECT_EQ(static_cast<const NasArrayValue*>(Member(v.get(), "Number"))->Count(), 0u);

  num->digits.count = 32;
  // The digits run 0 to 9 and start again, so the last one, at index 31, is 31 % 10 = 1.
  for (int i = 0; i < 32; ++i) num->digits.item[i] = static_cast<uint32_t>(i % 10);
  for (int redirecting = 0; redirecting < 2; ++redirecting) {
    // The two converters return different pointer types. The cast gives both arms of the
    // conditional the common type NasValue*.
    v.reset(redirecting ? static_cast<NasValue*>(ToValue_RedirPartyBcdNum(num.get()))
                        : ToValue_CallingPartyBcdNum(num.get()));
    auto* digits = static_cast<const NasArrayValue*>(Member(v.get(), "Number"));
    ASSERT_NE(digits, nullptr);
    ASSERT_EQ(digits->Count(), 32u);
    EXPECT_EQ(static_cast<const NasIntValue*>(digits->At(31))->value, 1);
  }
  // The digit array is named differently in each element: Number, NumberDigit and Numberdigit. The
  // lookup is by name, so the spelling matters.
  v.reset(ToValue_ConnNum(num.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(Member(v.get(), "NumberDigit"))->Count(), 32u);
  v.reset(ToValue_CalledPartyBcdNum(num.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(Member(v.get(), "Numberdigit"))->Count(), 32u);
  EXPECT_EQ(Nodes(v.get()), 3u);

  auto sub = Zeroed<rec::CalledPartySubaddr>();
  // The count is in bits: 160 bits are 20 octets.
  sub->information.count = 160;
  memset(sub->information.bits, 0xA5, sizeof sub->information.bits);
  v.reset(ToValue_ConnSubaddres(sub.get()));
  EXPECT_EQ(BitLength(v.get(), "SubaddressInformation"), 160u);
  EXPECT_EQ(Int(v.get(), "ext"), 0);
  EXPECT_EQ(Int(v.get(), "spare"), 0);
  sub->information.count = 0;
  v.reset(ToValue_RedirPartySubaddr(sub.get()));
  EXPECT_EQ(BitLength(v.get(), "SubaddressInformation"), 0u);
}

// Runs each row of the table once and compares result, error lines and text exactly. A row that
// expects a negative result must expect an empty text.
TEST(CcElements, DecodedAndPrinted) {
  for (const ElementCase& c : kElementCases) {
    SCOPED_TRACE(c.what);
    const ElementRun run = c.run(Hex(c.hex));
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.text, c.text);
  }
}

// --- supplementary-service messages ------------------------------------------

struct Expect {
  // Names of nested members are joined by a slash, as in SsVer/SSVersion.
  const char* path;
  // When false, the path must lead to no node at all.
  bool present;
  int32_t value = -1;  // checked when not -1 (integers)
};

struct SsCase {
  const char* what;
  std::string hex;
  // The directions to decode in, 0 uplink and 1 downlink. The case is run once for each, with the
  // same expectations.
  std::vector<int32_t> modes;
  // The length of the whole message in bits on success, otherwise a negative error code.
  DecodeResult result;
  const char* err;
  // Null marks a case that must fail and leave no tree.
  const char* message;  // the message the set chose
  std::vector<Expect> expect;
};

// Each repeat starts with a space, so the result can be appended straight to a hex string: two
// times 5A gives " 5A 5A".
std::string Repeat(int n, const char* octet) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(" ") + octet;
  return s;
}

// In the first octet the top bit is the transaction flag and the next three bits its value: BB is
// 1011 1011, so flag 1 and value 3, while 0B gives 0 and 0. A successful result counts all octets,
// so the first case with 6 octets gives 48.
TEST(SsMessages, Cases) {
  const SsCase cases[] = {
      {"facility with a transaction identifier",
       "BB 3A 03 A1 01 00",
       {0, 1},
       48,
       "",
       "FACILITY",
       {{"TI_Flag", true, 1}, {"TI_Value", true, 3}, {"Facility", true}}},
      {"facility without one",
       "0B 3A 03 A1 01 00",
       {0, 1},
       48,
       "",
       "FACILITY",
       {{"TI_Flag", true, 0}, {"TI_Value", true, 0}}},
      {"facility of length 0",
       "BB 3A 00",
       {0, 1},
       -12,
       "<ERRID:3> Size error decoding IE Facility\n",
       nullptr,
       {}},
      {"facility cut short",
       "0B 3A 05 A1 02 03",
       {0, 1},
       -7,
       "<ERRID:5> Message too short decoding subfield Facility\n",
       nullptr,
       {}},
      {"register with an empty facility",
       "0B 3B 1C 00",
       {0},
       32,
       "",
       "REGISTER_UP",
       {{"Facility", true}, {"SsVer", false}}},
      {"register: the SS version in front is passed over",
       "0B 3B 7F 01 00 1C 02 A1 00",
       {0},
       72,
       "",
       "REGISTER_UP",
       {{"Facility", true}, {"SsVer", false}}},
      {"register: SS version and facility",
       "0B 3B 1C 02 A1 00 7F 01 01",
       {0},
       72,
       "",
       "REGISTER_UP",
       {{"Facility", true}, {"SsVer", true}, {"SsVer/SSVersion", true, 1}}},
      {"register without a facility", "0B 3B 7F 01 00", {0}, -4, "", nullptr, {}},
      {"register: an unknown element first", "0B 3B 06", {0}, -3, "", nullptr, {}},
      {"register: SS version of two octets",
       "0B 3B 1C 00 7F 02 00 00",
       {0},
       -12,
       "<ERRID:16> Size error decoding IE SsVer\n",
       nullptr,
       {}},
      {"register from the network",
       "8B 3B 1C 01 A1",
       {1},
       40,
       "",
       "REGISTER_DOWN",
       {{"Facility", true}, {"TI_Flag", true, 1}}},
      {"release complete with a facility only",
       "0B 2A 1C 00",
       {0, 1},
       32,
       "",
       "RELEASE_COMPLETE_SS",
       {{"Cause", false}, {"Facility", true}}},
      {"release complete: a cause behind the facility is padding",
       "0B 2A 1C 00 08 02 E0 90",
       {0, 1},
       64,
       "",
       "RELEASE_COMPLETE_SS",
       {{"Cause", false}, {"Facility", true}}},
      {"release complete with cause and facility",
       "0B 2A 08 02 E0 90 1C 00",
       {0, 1},
       64,
       "",
       "RELEASE_COMPLETE_SS",
       {{"Cause/CauseValue", true, 16}, {"Cause/CodingStandard", true, 3}, {"Facility", true}}},
      {"release complete: a cause of one octet",
       "0B 2A 08 01 E0",
       {0, 1},
       -12,
       "<ERRID:25> Size error decoding IE Cause\n",
       nullptr,
       {}},
  };
  for (const SsCase& c : cases) {
    for (int32_t mode : c.modes) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      Decoded d = DecodeMode(Hex(c.hex), mode);
      EXPECT_EQ(d.result, c.result);
      EXPECT_EQ(d.err, c.err);
      // A failed case ends here for this mode, as there is no tree to walk.
      if (c.message == nullptr) {
        EXPECT_EQ(d.tree, nullptr);
        continue;
      }
      ASSERT_NE(d.tree, nullptr);
      // The message is decoded a second time for printing, and its name followed by a colon must
      // appear in the text.
      EXPECT_NE(PrintMode(Hex(c.hex), mode).find(std::string(c.message) + ": "), std::string::npos);
      for (const Expect& e : c.expect) {
        SCOPED_TRACE(e.path);
        const NasValue* v = Path(d.tree.get(), e.path);
        EXPECT_EQ(v != nullptr, e.present);
        // The default of -1 leaves a node's value unchecked; an expected 0 is still compared.
        if (v != nullptr && e.value != -1) {
          auto* n = dynamic_cast<const NasIntValue*>(v);
          ASSERT_NE(n, nullptr);
          EXPECT_EQ(n->value, e.value);
        }
      }
      // This extra check finds its case by the description, so the string has to stay identical to
      // the one in the table.
      if (std::string(c.what) == "release complete: a cause behind the facility is padding") {
        auto* pad = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "spare_padding"));
        ASSERT_NE(pad, nullptr);
        // The four octets 08 02 E0 90 behind the facility make 32 bits of padding.
        EXPECT_EQ(pad->bitLength, 32u);
      }
    }
  }
}

// A facility longer than the record holds: the message decodes, the record
// keeps the first 130 octets and the location the whole contents.
TEST(SsMessages, LongFacility) {
  // C8 is the length octet, 200, followed by as many octets: 203 octets or 1624 bits in all.
  const std::vector<uint8_t> msg = Hex("0B 3A C8" + Repeat(200, "5A"));
  Decoded d = DecodeMode(msg, 0);
  EXPECT_EQ(d.result, static_cast<DecodeResult>(msg.size() * 8));
  ASSERT_NE(d.tree, nullptr);
  auto* body = dynamic_cast<const NasBinaryValue*>(Path(d.tree.get(), "Facility/FacilityBody"));
  ASSERT_NE(body, nullptr);
  // 130 octets kept, times 8.
  EXPECT_EQ(body->bitLength, 1040u);
  // The contents start after three octets, at bit 24, and the location covers all 200 octets, 1600
  // bits, although the record keeps fewer.
  EXPECT_EQ(body->location, (24u << 16) | 1600u);
}

struct Golden {
  const char* hex;
  int32_t mode;
  const char* text;
};

// These rows serve twice, for exact comparison and as seeds for the cut and mutated runs.
const Golden kSsGoldens[] = {
#include "ss_goldens.inc"
};

// The facility text comes from the sibling library; a stand-in names what it
// was given.
bool StandInFacility(const uint8_t* octets, int32_t count, NasText& out) {
  // The first octet is read only when the count is above 0, so an empty facility prints 00.
  out.Appendf("facility of %d octets, first %02X\n", count, count > 0 ? octets[0] : 0);
  return true;
}

TEST(SsMessages, Goldens) {
  for (const Golden& g : kSsGoldens) EXPECT_EQ(PrintMode(Hex(g.hex), g.mode), g.text) << g.hex;
}

// The messages are printed with a facility function installed, so the expected texts come from a
// separate table.
TEST(SsMessages, GoldensWithFacilityText) {
  const NasSiblingCalls calls = {StandInFacility, nullptr};
  // The table of calls is a local variable and its address is handed over here. It has to be taken
  // back at the end of the test, before the variable goes out of scope and before other tests
  // print without it.
  SetSiblingCalls(&calls);
  const Golden goldens[] = {
#include "ss_goldens_facility.inc"
  };
  for (const Golden& g : goldens) EXPECT_EQ(PrintMode(Hex(g.hex), g.mode), g.text) << g.hex;
  SetSiblingCalls(nullptr);
}

// Every golden cut at every octet and with every octet mutated decodes or
// fails cleanly (the sanitizers watch the reads and writes).
TEST(SsMessages, CutAndMutatedGoldens) {
  for (const Golden& g : kSsGoldens) {
    const std::vector<uint8_t> msg = Hex(g.hex);
    // Runs from the empty message up to and including the whole one.
    for (size_t n = 0; n <= msg.size(); ++n) {
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      for (int32_t mode : {0, 1}) PrintMode(cut, mode);
    }
    // The first two octets, transaction and message type, stay as they are, so the mutations reach
    // the body of the same message. The results are not compared; the test passes if each run
    // returns.
    for (size_t i = 2; i < msg.size(); ++i) {
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
        std::vector<uint8_t> m = msg;
        m[i] = v;
        PrintMode(m, g.mode);
        m[i] = static_cast<uint8_t>(msg[i] ^ 0x55);
        PrintMode(m, g.mode);
      }
    }
  }
}

// Every element case cut at every octet and mutated through its decoder and
// converter.
TEST(CcElements, CutAndMutated) {
  for (const ElementCase& c : kElementCases) {
    const std::vector<uint8_t> octets = Hex(c.hex);
    for (size_t n = 0; n <= octets.size(); ++n)
      c.run(std::vector<uint8_t>(octets.begin(), octets.begin() + static_cast<long>(n)));
    // Unlike the messages, an element has no header to preserve, so mutation begins at octet 0.
    for (size_t i = 0; i < octets.size(); ++i) {
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
        std::vector<uint8_t> m = octets;
        m[i] = v;
        c.run(m);
        m[i] = static_cast<uint8_t>(octets[i] ^ 0x55);
        c.run(m);
      }
    }
    // longer than the records hold
    std::vector<uint8_t> longer = octets;
    // The case's own octets stay in front and the tail is filled with 81 up to 300 octets, 2400
    // bits.
    longer.resize(300, 0x81);
    c.run(longer);
  }
}

}  // namespace
}  // namespace nas
