/*
 * Pins down, character by character, the text that PrintValue writes for a tree of values,
 * together with the bounded NasText output under it and the text conversions beside it. Trees are
 * built by hand on the descriptors in Types, printed into a plain buffer through a NasText that
 * also keeps a running length, and compared with literal text. Two tests print one tree again at
 * each capacity up to the full text and check that the result is a prefix of it. A buffer has to
 * hold a terminator before a NasText is put on it.
 */
#include "nas/print.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace nas {
namespace {

// Descriptors for the hand-built trees; they outlive every value.
struct Types {
  NasIntDesc int8{"Octet", 8};
  NasIntDesc int3{"TI_Value", 3};
  NasIntDesc int1{"TI_Flag", 1};
  // Members of width 0 leave no line in the golden text, neither as an integer nor as an
  // enumeration.
  NasIntDesc spare{"Spare", 0};
  NasEnumDesc cause{"Cause", 8};
  NasEnumDesc spareEnum{"SpareEnum", 0};
  NasBinaryDesc raw{"Raw", 64, false};
  NasBinaryDesc apnText{"text", 800, false};
  NasStructDesc ascii{"ASCII"};
  NasStructDesc inner{"Inner"};
  NasArrayDesc digits{"Digits", NasTypeRef(&int8, false), 10, false};
  NasArrayDesc bitmap0{"CellChannel_BitMap0", NasTypeRef(&int1, false), 124, false};
  NasUnionDesc choice{"Choice"};
  NasStructDesc alerting{"ALERTING_UP"};
  NasUnionDesc set{"Message_set_L3Uplink"};

  Types() {
    // Both items carry the value 17 and the tests expect "User busy", so the item added first
    // gives the label. Swapping these two calls would change the expected texts.
    cause.AddItem("User busy", 17);
    cause.AddItem("Duplicate", 17);
    ascii.AddMember("text", NasTypeRef(&apnText, false), false);
    inner.AddMember("a", NasTypeRef(&int8, false), false);
    inner.AddMember("Cause", NasTypeRef(&cause, false), false);
    choice.AddAlternative("first", NasTypeRef(&int8, false));
    choice.AddAlternative("second", NasTypeRef(&int8, false));
    // The position in this table is the index the golden test hands to SetMember: Facility is 5,
    // Raw is 8, Choice is 13. Inserting an entry anywhere but at the end shifts those indices.
    const struct {
      const char* name;
      NasTypeDesc* type;
      bool optional;
    } members[] = {
        {"TI_Value", &int3, false},       {"TI_Flag", &int1, false},  {"Spare", &spare, false},
        {"SpareEnum", &spareEnum, false}, {"Opt", &int8, true},       {"Facility", &inner, false},
        {"Cause2", &cause, false},        {"Big", &int8, false},      {"Raw", &raw, false},
        {"Empty", &raw, false},           {"Digits", &digits, false}, {"NoDigits", &digits, false},
        {"BitMap0", &bitmap0, false},     {"Choice", &choice, false}, {"Apn", &ascii, true},
    };
    for (const auto& m : members) alerting.AddMember(m.name, NasTypeRef(m.type, false), m.optional);
    set.AddAlternative("ALERTING_DN", NasTypeRef(&inner, false));
    set.AddAlternative("ALERTING_UP", NasTypeRef(&alerting, false));
  }
};

// Prints into a zero-filled buffer, so the output starts from an empty string, and checks on each
// call that the counted length equals the real one. Text of 4096 characters or more would be cut
// here; a test with longer text needs its own buffer.
std::string Print(const NasValue* v, int indent = 0) {
  std::vector<char> buf(4096, '\0');
  int32_t len = 0;
  NasText out(buf.data(), buf.size(), &len);
  PrintValue(v, indent, out);
  EXPECT_EQ(static_cast<size_t>(len), strlen(buf.data()));
  return buf.data();
}

// Builds an array holding one new integer per value, in order. The caller must pass the result on
// to a parent value or hold it in a smart pointer.
NasArrayValue* Ints(const NasArrayDesc* t, const NasIntDesc* e, std::vector<int> values) {
  auto* a = new NasArrayValue(t);
  for (int v : values) a->Append(new NasIntValue(e, v));
  return a;
}

// Members that are not set matter as much as the others: the optional Opt and Apn leave no line,
// while Empty and NoDigits, which are not optional, print their name with nothing after it.
TEST(Printer, MessageTreeGolden) {
  Types t;
  auto* msg = new NasStructValue(&t.alerting);
  msg->SetMember(0, new NasIntValue(&t.int3, 5));
  msg->SetMember(1, new NasIntValue(&t.int1, 1));
  auto* facility = new NasStructValue(&t.inner);
  facility->SetMember(0, new NasIntValue(&t.int8, 7));
  facility->SetMember(1, new NasEnumValue(&t.cause, 17));
  facility->location = (8u << 16) | 16u;  // never printed
  msg->SetMember(5, facility);
  // No item of Cause has the value 99, so the number stands without a label in brackets.
  msg->SetMember(6, new NasEnumValue(&t.cause, 99));
  // Integers print as unsigned 32-bit numbers, so -1 becomes 4294967295.
  msg->SetMember(7, new NasIntValue(&t.int8, -1));
  const uint8_t raw[] = {0xAB, 0xCD};
  // Only 12 of the 16 bits are taken: the low half of 0xCD is dropped and prints as zero, giving
  // 0xABC0.
  msg->SetMember(8, NasBinaryValue::FromBits(&t.raw, raw, 2, 12));
  msg->SetMember(10, Ints(&t.digits, &t.int8, {1, 2, 3}));
  // This array is numbered downwards, its first element as 03 and its last as 01, with a blank
  // line between elements and the first one on the same line as the name.
  msg->SetMember(12, Ints(&t.bitmap0, &t.int1, {1, 0, 1}));
  auto* choice = new NasUnionValue(&t.choice);
  // Both alternatives have the same type, so only the index 1 can make the printer write "second".
  choice->SetChoice(1, new NasIntValue(&t.int8, 2));
  msg->SetMember(13, choice);
  NasUnionValue root(&t.set);
  root.SetChoice(1, msg);

  // The chosen alternative's name comes first on a line of its own. Its members are indented by 1
  // and whatever lies inside them by 3 more, hence the 4 blanks.
  EXPECT_EQ(Print(&root),
            "\n"
            "ALERTING_UP: \n"
            " TI_Value: 5\n"
            " TI_Flag: 1\n"
            " Facility: \n"
            "    a: 7\n"
            "    Cause: 17 (User busy)\n"
            " Cause2: 99\n"
            " Big: 4294967295\n"
            " Raw: 0xABC0\n"
            " Empty: \n"
            " Digits: \n"
            "    01: 1\n"
            "    02: 2\n"
            "    03: 3\n"
            " NoDigits: \n"
            " BitMap0:     03: 1\n"
            "\n"
            "    02: 0\n"
            "\n"
            "    01: 1\n"
            " Choice: \n"
            "    second: 2\n");
}

TEST(Printer, LeafFormats) {
  Types t;
  NasIntValue minus1(&t.int8, -1);
  EXPECT_EQ(Print(&minus1), "4294967295\n");
  NasEnumValue named(&t.cause, 17);
  EXPECT_EQ(Print(&named), "17 (User busy)\n");
  t.cause.defaultText.Assign("reserved");  // never printed
  // Enumerated values keep their sign, unlike the integer -1 above.
  NasEnumValue bare(&t.cause, -3);
  EXPECT_EQ(Print(&bare), "-3\n");
  NasBinaryValue empty(&t.raw);
  EXPECT_EQ(Print(&empty), "\n");
  NasArrayValue none(&t.digits);
  EXPECT_EQ(Print(&none), "\n");
  // Ten elements bring the numbering to 10, which shows that numbers are padded to two digits: 01
  // at the start, 10 at the end.
  std::unique_ptr<NasArrayValue> twelve(Ints(&t.digits, &t.int8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
  EXPECT_EQ(Print(twelve.get(), 2).substr(0, 12), "\n  01: 0\n  0");
  EXPECT_NE(Print(twelve.get(), 2).find("  10: 9\n"), std::string::npos);
  NasUnionDesc noAlternatives("Nothing");
  NasUnionValue unset(&noAlternatives);
  EXPECT_EQ(Print(&unset), "");
}

// A member of width 0 prints nothing, unless it is present-only: then its
// name and 0, like any integer member.
TEST(Printer, WidthZeroMembers) {
  NasStructDesc s("Rest");
  s.AddMember("spare", NasTypeRef(new NasIntDesc("Rest_spare", 0), true), false);
  s.AddMember("FollowOn", NasTypeRef(new NasIntDesc("Rest_FollowOn", 0), true), true);
  s.AddPresentOnlyMember("marker", NasTypeRef(new NasIntDesc("Rest_marker", 0), true));
  // Adding a present-only member also makes it optional; the clone below must carry the
  // present-only mark without giving it to the merely optional FollowOn.
  EXPECT_TRUE(s.MemberAt(2)->optional);
  std::unique_ptr<NasStructDesc> copy(static_cast<NasStructDesc*>(s.Clone()));
  EXPECT_TRUE(copy->MemberAt(2)->presentOnly);
  EXPECT_FALSE(copy->MemberAt(1)->presentOnly);
  NasStructValue v(&s, NasStructValue::NoDefaults{});
  for (uint32_t i = 0; i < 3; ++i)
    v.SetMember(i, new NasIntValue(static_cast<const NasIntDesc*>(s.MemberAt(i)->Type()), 0));
  EXPECT_EQ(Print(&v), "\nmarker: 0\n");
}

TEST(Printer, AsciiText) {
  Types t;
  NasStructValue apn(&t.ascii);
  // The first octet is a count: 4 takes in a, b, 0x01 and 0x7F and leaves z out. The unprintable
  // 0x01 comes out as the two digits 01.
  const uint8_t text[] = {4, 'a', 'b', 0x01, 0x7F, 'z'};
  apn.SetMember(0, NasBinaryValue::FromBits(&t.apnText, text, sizeof text, 48));
  EXPECT_EQ(Print(&apn), "ab01\x7F\n");  // 0x7F counts as a character
  // A count beyond the octets held stops at the last one; 0xFF counts none.
  const uint8_t longer[] = {200, 'x', 'y'};
  apn.SetMember(0, NasBinaryValue::FromBits(&t.apnText, longer, sizeof longer, 24));
  EXPECT_EQ(Print(&apn), "xy\n");
  const uint8_t none[] = {0xFF, 'x'};
  apn.SetMember(0, NasBinaryValue::FromBits(&t.apnText, none, sizeof none, 16));
  EXPECT_EQ(Print(&apn), "\n");
  apn.SetMember(0, nullptr);
  EXPECT_EQ(Print(&apn), "\n");
  EXPECT_EQ(FindMemberIndex(&t.ascii, "text"), 0u);
  // The lookup is case-sensitive, and a miss gives 1, which is the number of members here, so a
  // result must be compared with the count before it is used as an index.
  EXPECT_EQ(FindMemberIndex(&t.ascii, "Text"), 1u);
}

// The descriptor's type name picks the unit and the scale, and the label follows in brackets. The
// scales are stepped: a transfer delay of 16 is 200 ms, and from 32 on each step adds 100 ms to
// 1000, so 62 gives 1000 + 30 * 100 = 4000.
TEST(Printer, EnumUnitForms) {
  struct Case {
    const char* type;
    int value;
    const char* want;
  } cases[] = {
      {"QualityOfServ_MaximumBitRateForUplink", 63, "63 kbps (item)\n"},
      {"QualityOfServ_MaximumBitRateForUplink", 64, "64 kbps (item)\n"},
      {"QualityOfServ_MaximumBitRateForDownlink", 254, "8640 kbps (item)\n"},
      {"QualityOfServ_MaximumBitRateForUplink", 255, "undefined(255) (item)\n"},
      {"QualityOfServ_MaximumBitRateForUplink", 0, "undefined(0) (item)\n"},
      {"QualityOfServ_MaximumSDUSize", 150, "1500 octets (item)\n"},
      {"QualityOfServ_TransferDelay", 16, "200 ms (item)\n"},
      {"QualityOfServ_TransferDelay", 62, "4000 ms (item)\n"},
      {"QualityOfServ_GuaranteedBitRateForUplinkExt", 74, "16000 kbps (item)\n"},
      {"QualityOfServ_MaximumBitRateForDownlinkExt", 75, "17 Mbps (item)\n"},
      {"QualityOfServ_MaximumBitRateForUplinkExt", 250, "256 Mbps (item)\n"},
      {"ChannelRequest_EstablishmentCause", 3, "item\n"},
  };
  for (const Case& c : cases) {
    NasEnumDesc e(c.type, 8);
    e.AddItem("item", c.value);
    NasEnumValue v(&e, c.value);
    EXPECT_EQ(Print(&v), c.want) << c.type << " " << c.value;
  }
  NasEnumDesc cause("ChannelRequest_EstablishmentCause", 8);
  // For this type the number is not printed at all, so a value without an item leaves just the
  // line end, where Cause would show the number.
  NasEnumValue unnamed(&cause, 1);
  EXPECT_EQ(Print(&unnamed), "\n");
}

// A long array (numbers past 99, runs of plain numbers broken by an absent
// element and an enumerated one) inside a struct, cut at every capacity: the
// text is always the head of the whole text, its length is counted, and
// nothing lands past the capacity.
TEST(Printer, CutAtEveryCapacity) {
  Types t;
  NasArrayDesc flags("Flags", NasTypeRef(&t.int8, false), 200, false);
  NasStructDesc holder("Holder");
  holder.AddMember("Flags", NasTypeRef(&flags, false), false);
  holder.AddMember("Cause", NasTypeRef(&t.cause, false), false);
  holder.AddMember("Count", NasTypeRef(&t.int8, false), false);
  NasStructValue v(&holder, NasStructValue::NoDefaults{});
  auto* a = new NasArrayValue(&flags);
  // Element i is numbered i + 1, so i = 71 prints as 72 with 71 * 37 % 1000 = 627. The null at i =
  // 3 prints its number but no line end, so 05 follows on the same line.
  for (int i = 0; i < 130; ++i) {
    if (i == 3)
      a->Append(nullptr);
    else if (i == 70)
      a->Append(new NasEnumValue(&t.cause, 17));
    else
      a->Append(new NasIntValue(&t.int8, i * 37 % 1000));
  }
  v.SetMember(0, a);
  v.SetMember(1, new NasEnumValue(&t.cause, -12));
  v.SetMember(2, new NasIntValue(&t.int8, 123456));
  const std::string whole = Print(&v, 2);
  for (const char* line : {"\n  Flags: \n     01: 0\n", "\n     04:      05: 148\n",
                           "\n     71: 17 (User busy)\n     72: 627\n", "\n     130: 773\n",
                           "\n  Cause: -12\n  Count: 123456\n"})
    EXPECT_NE(whole.find(line), std::string::npos) << line;
  // Capacity 1 has room for the terminator alone, and whole.size() + 1 is the first that holds
  // everything, so Truncated must turn false exactly there.
  for (size_t capacity = 1; capacity <= whole.size() + 1; ++capacity) {
    // The 16 extra bytes lie beyond the capacity given to NasText; any '#' that changes there is a
    // write out of bounds.
    std::vector<char> buf(capacity + 16, '#');
    buf[0] = '\0';
    int32_t len = 0;
    NasText out(buf.data(), capacity, &len);
    PrintValue(&v, 2, out);
    const std::string got(buf.data());
    ASSERT_EQ(got, whole.substr(0, capacity - 1)) << capacity;
    ASSERT_EQ(static_cast<size_t>(len), got.size());
    ASSERT_EQ(out.Truncated(), capacity <= whole.size()) << capacity;
    for (size_t k = capacity; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#') << capacity;
  }
}

// Flag arrays counted up and down and named numbers and items, whose lines
// are written with moves wider than the line, at indents around the widest
// such move, cut at every capacity: the text is the head of the whole text
// and nothing lands past the capacity.
TEST(Printer, WideLinesCutAtEveryCapacity) {
  Types t;
  NasArrayDesc flags("Flags", NasTypeRef(&t.int1, false), 200, false);
  NasStructDesc holder("Holder");
  holder.AddMember("N", NasTypeRef(&t.int8, false), false);
  holder.AddMember("Flags", NasTypeRef(&flags, false), false);
  holder.AddMember("BitMap0", NasTypeRef(&t.bitmap0, false), false);
  holder.AddMember("Count", NasTypeRef(&t.int8, false), false);
  holder.AddMember("Cause", NasTypeRef(&t.cause, false), false);
  holder.AddMember("Negative", NasTypeRef(&t.cause, false), false);
  NasStructValue v(&holder, NasStructValue::NoDefaults{});
  auto* up = new NasArrayValue(&flags);
  for (int i = 0; i < 131; ++i) up->Append(new NasIntValue(&t.int1, i % 3 == 0 ? 1 : 0));
  auto* down = new NasArrayValue(&t.bitmap0);
  // Numbering runs down from 105, so i = 50 appears as 55. Its value 12 shows that a one-bit
  // element is printed as stored, with two digits.
  for (int i = 0; i < 105; ++i) down->Append(new NasIntValue(&t.int1, i == 50 ? 12 : i % 7 == 0));
  v.SetMember(0, new NasIntValue(&t.int8, 5));
  v.SetMember(1, up);
  v.SetMember(2, down);
  v.SetMember(3, new NasIntValue(&t.int8, 7));
  v.SetMember(4, new NasEnumValue(&t.cause, 17));
  v.SetMember(5, new NasEnumValue(&t.cause, -3));
  for (const int indent : {0, 14, 15, 16, 20}) {
    // At the deeper indents this text is longer than the 4096 bytes that Print offers, so the
    // reference copy gets a larger buffer.
    std::vector<char> big(1 << 16, '\0');
    int32_t bigLength = 0;
    NasText all(big.data(), big.size(), &bigLength);
    PrintValue(&v, indent, all);
    const std::string whole(big.data());
    const std::string in(indent, ' '), deeper(indent + 3, ' ');
    for (const std::string& line :
         {"\n" + deeper + "01: 1\n" + deeper + "02: 0\n",
          deeper + "127: 1\n" + deeper + "128: 0\n" + deeper + "129: 0\n" + deeper + "130: 1\n",
          in + "BitMap0: " + deeper + "105: 1\n\n", "\n" + deeper + "55: 12\n\n",
          "\n" + deeper + "01: 0\n" + in + "Count: 7\n",
          in + "Cause: 17 (User busy)\n" + in + "Negative: -3\n",
          "\n" + in + "N: 5\n" + in + "Flags: \n"})
      EXPECT_NE(whole.find(line), std::string::npos) << indent << line;
    for (size_t capacity = 1; capacity <= whole.size() + 1; ++capacity) {
      std::vector<char> buf(capacity + 40, '#');
      buf[0] = '\0';
      int32_t len = 0;
      NasText out(buf.data(), capacity, &len);
      PrintValue(&v, indent, out);
      const std::string got(buf.data());
      ASSERT_EQ(got, whole.substr(0, capacity - 1)) << indent << " " << capacity;
      ASSERT_EQ(static_cast<size_t>(len), got.size());
      for (size_t k = capacity; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#') << capacity;
    }
  }
}

TEST(NasText, BoundedAppend) {
  char buf[8] = "ab";
  // The length has to match the text already in the buffer, since output continues after it.
  int32_t len = 2;
  NasText out(buf, sizeof buf, &len);
  out.Append("cd");
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(len, 4);
  EXPECT_FALSE(out.Truncated());
  // Of the 8 bytes, 4 are used and one is kept for the terminator, so 12345 is cut to 123. Once
  // full, the later AppendBlanks adds nothing.
  out.Appendf("%d", 12345);  // only three fit
  EXPECT_STREQ(buf, "abcd123");
  EXPECT_EQ(len, 7);
  EXPECT_TRUE(out.Truncated());
  out.AppendBlanks(3);
  EXPECT_EQ(len, 7);

  // Two outputs into one buffer follow each other.
  char two[64] = "";
  // Both outputs share this counter: the second carries on where the first ended, and the total
  // covers both.
  int32_t total = 0;
  NasIntDesc i("I", 8);
  NasIntValue v(&i, 3);
  {
    NasText a(two, sizeof two, &total);
    PrintValue(&v, 0, a);
  }
  {
    NasText b(two, sizeof two, &total);
    PrintValue(&v, 0, b);
  }
  EXPECT_STREQ(two, "3\n3\n");
  EXPECT_EQ(total, 4);

  // A buffer without a terminator takes nothing.
  char full[4] = {'x', 'x', 'x', 'x'};
  int32_t n = 0;
  NasText f(full, sizeof full, &n);
  f.Append("y");
  EXPECT_EQ(n, 0);
  // Not even a terminator is forced into such a buffer.
  EXPECT_EQ(full[3], 'x');
}

TEST(TextConversions, Ucs2ToUtf8) {
  char out[1100];
  const uint8_t hi[] = {0x00, 0x48, 0x00, 0x69};
  // The returned size includes the terminator, so "Hi" gives 3.
  EXPECT_EQ(Ucs2BeToAnsi(hi, 4, out, sizeof out), 3);
  EXPECT_STREQ(out, "Hi");
  const uint8_t korean[] = {0xAC, 0x00, 0x00, 0xE9, 0x00};  // odd last octet ignored
  // Three bytes for U+AC00, two for U+00E9 and the terminator make 6. The lone 0x00 adds nothing;
  // a last octet other than zero does become a character, as ucs2_odd_test.cpp shows.
  EXPECT_EQ(Ucs2BeToAnsi(korean, 5, out, sizeof out), 6);
  EXPECT_STREQ(out, "\xEA\xB0\x80\xC3\xA9");
  const uint8_t stop[] = {0x00, 0x41, 0x00, 0x00, 0x00, 0x42};
  EXPECT_EQ(Ucs2BeToAnsi(stop, 6, out, sizeof out), 2);
  EXPECT_STREQ(out, "A");
  // The surrogates D83D and DE00 join into U+1F600, four bytes in UTF-8, while the D800 without a
  // partner becomes a question mark.
  const uint8_t pair[] = {0xD8, 0x3D, 0xDE, 0x00, 0xD8, 0x00};
  Ucs2BeToAnsi(pair, 6, out, sizeof out);
  EXPECT_STREQ(out, "\xF0\x9F\x98\x80?");
  // Whole characters only, never past the capacity.
  char small[3];
  EXPECT_EQ(Ucs2BeToAnsi(korean, 4, small, sizeof small), 1);
  EXPECT_STREQ(small, "");
  // At most 511 characters and 1024 bytes.
  std::vector<uint8_t> many(2000, 0x41);
  // The 2000 octets are 1000 characters of three bytes each, so the byte limit is met first: 341
  // characters fill 1023 bytes, and the terminator makes 1024.
  EXPECT_EQ(Ucs2BeToAnsi(many.data(), 2000, out, sizeof out), 1024);
  EXPECT_EQ(strlen(out), 1023u);
}

TEST(TextConversions, PrintableText) {
  char out[64];
  const uint8_t kept[] = {0xB0, 0xA1};
  // Unlike Ucs2BeToAnsi, the count returned here leaves the terminator out.
  EXPECT_EQ(CopyPrintableText(kept, 2, out, sizeof out), 2);
  EXPECT_STREQ(out, "\xB0\xA1");
  const uint8_t lone[] = {'a', 0xB0};
  CopyPrintableText(lone, 2, out, sizeof out);
  EXPECT_STREQ(out, "a.");
  const uint8_t outside[] = {0xA1, 0x7F, 0xC9, 0x00};  // pairs outside the range
  CopyPrintableText(outside, 4, out, sizeof out);
  EXPECT_STREQ(out, "... ");
  const uint8_t mixed[] = {0x00, ' ', 'A', 0x7F, '\n'};
  // The first four octets give one character each, with 0x00 as a blank and 0x7F as a dot; the
  // line feed is followed by 33 blanks, which adds 34.
  EXPECT_EQ(CopyPrintableText(mixed, 5, out, sizeof out), 4 + 34);
  EXPECT_EQ(std::string(out), "  A.\n" + std::string(33, ' '));
  char tiny[3];
  EXPECT_EQ(CopyPrintableText(kept, 2, tiny, 2), 0);  // a pair does not split
  EXPECT_EQ(CopyPrintableText(mixed, 5, tiny, sizeof tiny), 2);
}

TEST(TextConversions, IndentedBlock) {
  char out[32];
  // The length works both ways: it goes in as the size of the text and comes back as the size
  // written, here 6 and then 10. It must be set again before the next call.
  int32_t len = 6;
  AppendIndentedBlock("ab\ncd\n", out, sizeof out, 2, &len);
  EXPECT_STREQ(out, "  ab\n  cd\n");
  EXPECT_EQ(len, 10);
  // The first line grows to 5 characters and fills these 6 bytes with its terminator, so nothing
  // of the second line appears.
  char small[6];
  len = 6;
  AppendIndentedBlock("ab\ncd\n", small, sizeof small, 2, &len);
  EXPECT_STREQ(small, "  ab\n");
  EXPECT_EQ(len, 5);
}

}  // namespace
}  // namespace nas
