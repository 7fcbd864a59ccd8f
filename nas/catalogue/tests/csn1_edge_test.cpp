// The result pass and the converter of the CSN.1 structure family over one
// structure of every member form (tests/data/csn1), fed hand-made result
// lists and records.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/csn1_structures.h"
#include "nas/csn1_edge_fields.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas {
namespace {

using namespace csn1;
using Rec = rec::SI2quaterRestOctets;

// Packs a location as the position in the high 16 bits and the length in the low 16. Loc(4, 3) is
// 0x00040003. Both numbers must stay below 65536: a longer length would run into the position.
LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// 48 octets of a known pattern: bit p is 1 when p % 3 == 0.
std::vector<uint8_t> Pattern() {
  // 48 octets hold 384 bits, the bound of the loop below. The cases read no further than bit 95,
  // so there is room to spare.
  std::vector<uint8_t> d(48, 0);
  // Bits count from the most significant end of each octet. Positions 0, 3 and 6 set 0x80, 0x10
  // and 0x02, so the first octet is 0x92; the next two are 0x49 and 0x24, and the three then
  // repeat.
  for (int p = 0; p < 384; ++p)
    if (p % 3 == 0) d[p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
  return d;
}

// Works out the value of n pattern bits from the rule p % 3 == 0, without reading the octets, so
// the expected values do not depend on any bit reader. The first bit ends up most significant:
// PatternBits(4, 3) covers positions 4, 5 and 6, which are 0, 0, 1, and gives 1. n may be at most
// 32.
uint32_t PatternBits(int32_t pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 1 | ((pos + i) % 3 == 0 ? 1u : 0u);
  return v;
}

// A result list as the interpreter leaves it: each opening entry followed,
// after its members, by its closing entry.
struct Results {
  std::vector<Csn1ResultEntry> e;
  // Returns the new entry's index, which the members then pass as their parent. It is an index and
  // not a pointer because a later push_back may move the entries. A parent of -1 means the member
  // stands at the top of the structure.
  int Open(int32_t id, int32_t rep, int32_t pos, int parent = -1) {
    e.push_back({id, rep, pos, 0, parent});
    return static_cast<int>(e.size()) - 1;
  }
  // A repetition index of -1 marks a closing entry. Its position is where the member ended, so a
  // length is the closing position less the opening one.
  void Close(int32_t id, int32_t pos) { e.push_back({id, -1, pos, 0, -1}); }
  // A member without members of its own: the closing entry follows the opening one directly.
  // Leaf(id, 0, 4, 3) opens at 4 and closes at 7, which the pass turns into a length of 3.
  int Leaf(int32_t id, int32_t rep, int32_t pos, int32_t len, int parent = -1) {
    const int i = Open(id, rep, pos, parent);
    Close(id, pos + len);
    return i;
  }
};

// One row of the table: build fills the result list, want is the return value of the pass, and
// check looks at the record. check also runs when want is an error, so it can show what was stored
// before the pass stopped.
struct Case {
  const char* what;
  std::function<void(Results&)> build;
  DecodeResult want;
  std::function<void(const Rec&)> check;
};

TEST(Csn1Edge, ResultPass) {
  const std::vector<uint8_t> data = Pattern();
  const BitSource src(data.data(), data.size());
  const Case cases[] = {
      {"a value: its bits, presence flag and location",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Flag, 0, 4, 3); }, 0,
       [](const Rec& r) {
         // Positions 4, 5 and 6 hold 0, 0, 1, so the value is 1.
         EXPECT_EQ(r.Flag, PatternBits(4, 3));
         EXPECT_EQ(r.Flag_present, 1);
         EXPECT_EQ(r.loc[0], Loc(4, 3));
       }},
      {"a present-only member sets its flag alone",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Mark, 0, 3, 1); }, 0,
       [](const Rec& r) { EXPECT_EQ(r.Mark_present, 1); }},
      {"a bit string of 0 bits",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Dyn, 0, 10, 0); }, 0,
       [](const Rec& r) {
         EXPECT_EQ(r.Dyn_present, 1);
         // The location index skips Mark, which stands between Flag and Dyn but has no location
         // word. An empty string still gets its position: Loc(10, 0) is 0x000A0000, which differs
         // from the 0 of a member without a location.
         EXPECT_EQ(r.loc[1], Loc(10, 0));
         EXPECT_EQ(r.Dyn_bits, 0);
         for (uint8_t b : r.Dyn) EXPECT_EQ(b, 0);
       }},
      {"a bit string of 70 bits keeps 64 and locates 70",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Dyn, 0, 10, 70); }, 0,
       [](const Rec& r) {
         // The buffer holds 8 octets, so the count is held to 64 while the location keeps the
         // length that was found. The string covers positions 10 to 79; the last stored octet
         // starts at 66, and bits 74 to 79 are left out.
         EXPECT_EQ(r.Dyn_bits, 64);
         EXPECT_EQ(r.loc[1], Loc(10, 70));
         for (int k = 0; k < 8; ++k) EXPECT_EQ(r.Dyn[k], PatternBits(10 + 8 * k, 8)) << k;
       }},
      {"a fixed bit string takes its own length, whatever the next entry says",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Fix, 0, 5, 2); }, 0,
       [](const Rec& r) {
         // The closing entry stands at 7, which would make 2 bits. The declared length of 36 wins,
         // both in the location and in the number of bits copied.
         EXPECT_EQ(r.loc[2], Loc(5, 36));
         EXPECT_EQ(r.Fix[0], PatternBits(5, 8));
         // 36 bits fill four octets and half of a fifth. Positions 37 to 40 are 0, 0, 1, 0 and sit
         // in the high half, so the octet is 0x20 with its low four bits zero.
         EXPECT_EQ(r.Fix[4], PatternBits(37, 4) << 4);
       }},
      {"the index restarts in every outer element",
       [](Results& r) {
         // The members below name this entry as parent, and that link tells the pass which outer
         // element they belong to. The inner repetition index alone could not, since it starts at
         // 0 in both elements.
         int o = r.Open(kField_SI2quaterRestOctets_Outer, 0, 0);
         r.Leaf(kField_SI2quaterRestOctets_Outer_Tag, 0, 0, 2, o);
         r.Leaf(kField_SI2quaterRestOctets_Outer_Inner, 0, 3, 4, o);
         r.Leaf(kField_SI2quaterRestOctets_Outer_Inner, 1, 8, 4, o);
         r.Close(kField_SI2quaterRestOctets_Outer, 13);
         // The second element's opening entry has a new index, so o has to be taken again before
         // its members are added. With the old value they would land in the first element.
         o = r.Open(kField_SI2quaterRestOctets_Outer, 1, 14);
         r.Leaf(kField_SI2quaterRestOctets_Outer_Tag, 0, 14, 2, o);
         for (int k = 0; k < 3; ++k)
           r.Leaf(kField_SI2quaterRestOctets_Outer_Inner, k, 17 + 5 * k, 4, o);
         r.Close(kField_SI2quaterRestOctets_Outer, 33);
       },
       0,
       [](const Rec& r) {
         // Two and three inner items, not five in one list: the counts belong to the element that
         // the parent link names.
         ASSERT_EQ(r.Outer.list.count, 2);
         EXPECT_EQ(r.Outer.list.item[0].Inner.list.count, 2);
         EXPECT_EQ(r.Outer.list.item[1].Inner.list.count, 3);
         EXPECT_EQ(r.Outer.list.item[1].Tag, PatternBits(14, 2));
         EXPECT_EQ(r.Outer.list.item[1].loc[0], Loc(14, 2));
         // The third inner item starts at 17 + 5 * 2 = 27. Positions 27 to 30 are 1, 0, 0, 1, so
         // it is 9.
         EXPECT_EQ(r.Outer.list.item[1].Inner.list.item[2], PatternBits(27, 4));
         EXPECT_EQ(r.Outer.list.item[1].Inner.loc[2], Loc(27, 4));
         // Elements that are structures carry no location of their own; their members do, as the
         // Tag and Inner checks above show.
         EXPECT_EQ(r.Outer.loc[1], 0u);
       }},
      {"a 21st item stops the pass at once",
       [](Results& r) {
         // Indices 0 to 19 fill the inner list and index 20 is one too many. The Flag entry comes
         // after it in the list, so Flag staying absent shows that the pass returned there and did
         // not merely skip the item.
         const int o = r.Open(kField_SI2quaterRestOctets_Outer, 0, 0);
         for (int k = 0; k < 21; ++k)
           r.Leaf(kField_SI2quaterRestOctets_Outer_Inner, k, 4 * k, 4, o);
         r.Close(kField_SI2quaterRestOctets_Outer, 84);
         r.Leaf(kField_SI2quaterRestOctets_Flag, 0, 90, 3);
       },
       kDecodeTooMany,
       [](const Rec& r) {
         // What was stored before the stop stays in the record. Item 19 starts at 4 * 19 = 76,
         // where the bits are 0, 0, 1, 0, so it is 2.
         EXPECT_EQ(r.Outer.list.item[0].Inner.list.count, 20);
         EXPECT_EQ(r.Outer.list.item[0].Inner.list.item[19], PatternBits(76, 4));
         EXPECT_EQ(r.Flag_present, 0);
       }},
      {"present-only items count",
       [](Results& r) {
         for (int k = 0; k < 3; ++k) r.Leaf(kField_SI2quaterRestOctets_Seen, k, k, 1);
       },
       0, [](const Rec& r) { EXPECT_EQ(r.Seen.count, 3); }},
      {"present-only items count past the array's maximum",
       [](Results& r) {
         for (int k = 0; k < 30; ++k) r.Leaf(kField_SI2quaterRestOctets_Seen, k, k, 1);
       },
       0,
       [](const Rec& r) {
         // These items have no value to store, so the count may pass the size of the location
         // array. The location words stay 0, so nothing is written beyond that array.
         EXPECT_EQ(r.Seen.count, 30);
         for (LocationWord w : r.Seen.loc) EXPECT_EQ(w, 0u);
       }},
      {"no more present-only items than a run can report",
       [](Results& r) { r.Leaf(kField_SI2quaterRestOctets_Seen, kCsn1ResultCapacity, 0, 1); },
       kDecodeTooMany, [](const Rec& r) { EXPECT_EQ(r.Seen.count, 0); }},
      {"bit-string items, each with its own count and location",
       [](Results& r) {
         // The strings cover 70 bits from 20, none at 90 and 5 from 91. The empty one in the
         // middle still takes a place in the list, so the third keeps index 2.
         r.Leaf(kField_SI2quaterRestOctets_Strings, 0, 20, 70);
         r.Leaf(kField_SI2quaterRestOctets_Strings, 1, 90, 0);
         r.Leaf(kField_SI2quaterRestOctets_Strings, 2, 91, 5);
       },
       0,
       [](const Rec& r) {
         ASSERT_EQ(r.Strings.list.count, 3);
         EXPECT_EQ(r.Strings.list.item[0].count, 64);
         EXPECT_EQ(r.Strings.loc[0], Loc(20, 70));
         EXPECT_EQ(r.Strings.list.item[1].count, 0);
         EXPECT_EQ(r.Strings.loc[1], Loc(90, 0));
         EXPECT_EQ(r.Strings.list.item[2].count, 5);
         // Bits are stored from the top of the octet. Positions 91 to 95 are 0, 0, 1, 0, 0, which
         // is 4, and shifting by 3 gives 0x20.
         EXPECT_EQ(r.Strings.list.item[2].bits[0], PatternBits(91, 5) << 3);
       }},
      {"a group flag, and enum items inside the group",
       [](Results& r) {
         // The group's own entry sets its presence flag. The two items inside link to it and are
         // told apart by their repetition index.
         const int g = r.Open(kField_SI2quaterRestOctets_CCN_Support_Description, 0, 0);
         r.Leaf(kField_SI2quaterRestOctets_CCN_Support_Description_CCN_SUPPORTED, 0, 0, 1, g);
         r.Leaf(kField_SI2quaterRestOctets_CCN_Support_Description_CCN_SUPPORTED, 1, 1, 1, g);
         r.Close(kField_SI2quaterRestOctets_CCN_Support_Description, 2);
       },
       0,
       [](const Rec& r) {
         EXPECT_EQ(r.CCN_Support_Description_present, 1);
         ASSERT_EQ(r.CCN_Support_Description.CCN_SUPPORTED.list.count, 2);
         // The items are the pattern's bits 0 and 1, which are 1 and 0.
         EXPECT_EQ(r.CCN_Support_Description.CCN_SUPPORTED.list.item[0], 1);
         EXPECT_EQ(r.CCN_Support_Description.CCN_SUPPORTED.list.item[1], 0);
       }},
      {"a pasted list fills each place under its own ids",
       [](Results& r) {
         // Both places use the same list of members, but the ids differ by place, so the id
         // decides which record is filled. First gets A without B, and Second gets both.
         int g = r.Open(kField_SI2quaterRestOctets_First, 0, 0);
         r.Leaf(kField_SI2quaterRestOctets_First_A, 0, 0, 3, g);
         r.Close(kField_SI2quaterRestOctets_First, 3);
         g = r.Open(kField_SI2quaterRestOctets_Second, 0, 3);
         r.Leaf(kField_SI2quaterRestOctets_Second_A, 0, 3, 3, g);
         r.Leaf(kField_SI2quaterRestOctets_Second_B, 0, 6, 5, g);
         r.Close(kField_SI2quaterRestOctets_Second, 11);
       },
       0,
       [](const Rec& r) {
         EXPECT_EQ(r.First.A, PatternBits(0, 3));
         // A is 4 in both places, because bits 0 to 2 and 3 to 5 are each 1, 0, 0. B is what tells
         // the places apart: absent here, and 18 in Second.
         EXPECT_EQ(r.First.B_present, 0);
         EXPECT_EQ(r.Second_present, 1);
         EXPECT_EQ(r.Second.A, PatternBits(3, 3));
         EXPECT_EQ(r.Second.B, PatternBits(6, 5));
         EXPECT_EQ(r.Second.B_present, 1);
         EXPECT_EQ(r.Second.loc[1], Loc(6, 5));
       }},
      {"entries whose links lead nowhere are passed over",
       [](Results& r) {
         const int o = r.Open(kField_SI2quaterRestOctets_Outer, 0, 0);
         // Tag lives inside an Outer element. A parent of -1 names no element, so there is no
         // record to put it in.
         r.Leaf(kField_SI2quaterRestOctets_Outer_Tag, 0, 0, 2, -1);
         // Entry 7 comes later in the list and is itself the opening of a Tag, not of an Outer, so
         // this link gives no element either.
         r.Leaf(kField_SI2quaterRestOctets_Outer_Tag, 0, 0, 2, 7);
         r.Close(kField_SI2quaterRestOctets_Outer, 2);
         // an element index the count never reached
         r.e[static_cast<size_t>(o)].repetitionIndex = 0;
         // This entry takes index 6. Its id and repetition index are overwritten below, so the Tag
         // that links to it has a parent that exists but is not an Outer.
         const int bad = r.Open(kField_SI2quaterRestOctets_Outer, 0, 4);
         r.e[static_cast<size_t>(bad)].fieldId = 4242;  // an id the structure does not know
         r.e[static_cast<size_t>(bad)].repetitionIndex = 5;
         r.Leaf(kField_SI2quaterRestOctets_Outer_Tag, 0, 4, 2, bad);
         r.Close(4242, 6);
       },
       0,
       [](const Rec& r) {
         // One element is counted, from the first entry. Its Tag stays zero, as the three Tags
         // with broken links are dropped without making the pass fail.
         EXPECT_EQ(r.Outer.list.count, 1);
         EXPECT_EQ(r.Outer.list.item[0].Tag, 0);
         EXPECT_EQ(r.Outer.list.item[0].loc[0], 0u);
       }},
  };
  for (const Case& c : cases) {
    // The lambdas add no case name to their checks; the trace puts it into the message of a
    // failure inside them.
    SCOPED_TRACE(c.what);
    Results res;
    c.build(res);
    auto r = std::make_unique<Rec>();
    // The record starts zeroed and is new for each case, so a field that a check finds at 0 was
    // not left over from an earlier row.
    EXPECT_EQ(StoreCsn1_SI2quaterRestOctets(src, res.e.data(), static_cast<int32_t>(res.e.size()),
                                            r.get()),
              c.want);
    c.check(*r);
    // whatever was stored converts and prints
    std::unique_ptr<NasStructValue> v(ToValue_SI2quaterRestOctets(r.get()));
    std::vector<char> buf(1 << 16, '\0');
    int32_t len = 0;
    NasText text(buf.data(), buf.size(), &len);
    // The text is not compared. The step runs conversion and printing over the records of failed
    // passes too, such as the one that stopped at 20 items.
    PrintValue(v.get(), 0, text);
  }
}

// The decoder runs the program: a structure the program does not hold gives
// -1 and stores nothing.
TEST(Csn1Edge, StructureOutsideTheProgram) {
  const uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  auto r = std::make_unique<Rec>();
  EXPECT_EQ(DecodeCsn1_SI2quaterRestOctets(BitSource(data, 4), 0, r.get(), 32), -1);
  EXPECT_EQ(r->Flag_present, 0);
}

// The returned string copies the text out of the local buffer, so it can be kept and compared
// after the buffer is gone.
std::string Text(const NasValue* v) {
  std::vector<char> buf(1 << 16, '\0');
  int32_t len = 0;
  NasText text(buf.data(), buf.size(), &len);
  PrintValue(v, 0, text);
  return std::string(text.Data(), text.Size());
}

TEST(Csn1Edge, Converter) {
  // The descriptor pointer is null until something has built the types. Whether that has happened
  // depends on the tests run earlier in the process, so the exact counts are checked just when
  // this conversion is the first.
  const bool fresh = TypeDesc_SI2quaterRestOctets == nullptr;
  const uint32_t before = NasTypeRegistry().count;
  auto r = std::make_unique<Rec>();
  std::unique_ptr<NasStructValue> zero(ToValue_SI2quaterRestOctets(r.get()));
  const uint32_t built = NasTypeRegistry().count;
  if (fresh) {
    // The first conversion builds every type of the build order: the element
    // type, the two registered types, the structure, the type that holds it,
    // the structure of registered members and the two messages.
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(built, 8u);
  }
  EXPECT_EQ(FindRegisteredType("SI2quaterRestOctets"), TypeDesc_SI2quaterRestOctets);
  // A zeroed record: optional members absent, arrays present and empty, a
  // fixed bit string at its full length, the mandatory group with its value.
  const char* present[] = {"Fix", "Outer", "Seen", "Strings", "First"};
  // An absent optional member leaves a null slot in its usual place, so member indices do not
  // shift with what is present.
  for (uint32_t i = 0; i < zero->MemberCount(); ++i) {
    const char* name = zero->Type()->MemberAt(i)->Name();
    bool want = false;
    for (const char* p : present) want = want || strcmp(p, name) == 0;
    EXPECT_EQ(zero->Member(i) != nullptr, want) << name;
  }
  EXPECT_EQ(static_cast<const NasBinaryValue*>(zero->Member(3))->bitLength, 36u);
  EXPECT_EQ(zero->location, 0u);
  EXPECT_EQ(zero->Member(8)->location, 0u) << "groups carry no location";
  EXPECT_EQ(static_cast<const NasArrayValue*>(zero->Member(4))->Count(), 0u);

  // Presence byte 2 counts as present; the present-only member is 0 without
  // a location; counts and bit counts outside their maxima are held to them.
  r->Flag_present = 2;
  r->Flag = 5;
  // The location is set by hand and must come back as it is; the converter does not work it out
  // from the value.
  r->loc[0] = Loc(1, 3);
  r->Mark_present = 1;
  r->Dyn_present = 1;
  // The out-of-range numbers and what they become: 1000 bits give 64, 1000 elements give 20, a
  // count of -5 gives 0, and 70 bits in a string item give 64.
  r->Dyn_bits = 1000;
  r->Outer.list.count = 1000;
  r->Seen.count = -5;
  r->Strings.list.count = 2;
  r->Strings.list.item[1].count = 70;
  r->CCN_Support_Description_present = 1;
  r->CCN_Support_Description.CCN_SUPPORTED.list.count = 1;
  r->CCN_Support_Description.CCN_SUPPORTED.list.item[0] = 1;
  r->CCN_Support_Description.CCN_SUPPORTED.loc[0] = Loc(9, 1);
  std::unique_ptr<NasStructValue> v(ToValue_SI2quaterRestOctets(r.get()));
  std::unique_ptr<NasStructValue> again(ToValue_SI2quaterRestOctets(r.get()));
  EXPECT_EQ(NasTypeRegistry().count, built) << "only the first conversion builds";
  EXPECT_NE(v.get(), again.get());
  EXPECT_EQ(Text(v.get()), Text(again.get()));

  const auto* flag = static_cast<const NasIntValue*>(v->Member(0));
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->value, 5);
  EXPECT_EQ(flag->location, Loc(1, 3));
  const auto* mark = static_cast<const NasIntValue*>(v->Member(1));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->value, 0);
  EXPECT_EQ(mark->location, 0u);
  // The type has a width of 0, as there are no value bits behind this member: its being non-null
  // carries the whole meaning.
  EXPECT_EQ(mark->Type()->bitWidth, 0u);
  EXPECT_EQ(static_cast<const NasBinaryValue*>(v->Member(2))->bitLength, 64u);
  const auto* outer = static_cast<const NasArrayValue*>(v->Member(4));
  EXPECT_EQ(outer->Count(), 20u);
  EXPECT_EQ(outer->location, 0u);
  EXPECT_EQ(outer->At(0)->location, 0u);
  EXPECT_EQ(static_cast<const NasArrayValue*>(v->Member(5))->Count(), 0u);
  const auto* strings = static_cast<const NasArrayValue*>(v->Member(6));
  EXPECT_EQ(static_cast<const NasBinaryValue*>(strings->At(1))->bitLength, 64u);
  const auto* ccn = static_cast<const NasStructValue*>(v->Member(7));
  ASSERT_NE(ccn, nullptr);
  const auto* item = static_cast<const NasArrayValue*>(ccn->Member(0))->At(0);
  EXPECT_EQ(item->Type()->Kind(), kKindEnum);
  EXPECT_EQ(item->location, Loc(9, 1));
  // A converted record is untouched.
  EXPECT_EQ(r->Outer.list.count, 1000);
}

// A catalogue type holds a CSN.1 structure like any registered type: its
// record embeds the structure's, its converter calls the structure's.
TEST(Csn1Edge, HeldByACatalogueType) {
  auto h = std::make_unique<rec::Holder>();
  h->Rest_present = 1;
  h->Rest.Flag_present = 1;
  h->Rest.Flag = 6;
  std::unique_ptr<NasStructValue> v(ToValue_Holder(h.get()));
  const auto* rest = static_cast<const NasStructValue*>(v->Member(0));
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->Type(), TypeDesc_SI2quaterRestOctets) << "borrowed, not copied";
  EXPECT_EQ(static_cast<const NasIntValue*>(rest->Member(0))->value, 6);
}

// Members of registered types: the reader fills each item's one value and
// no location word; the decoder fills the lone member's record over the
// group's bits; the converter hands each record to the type's own converter.
TEST(Csn1Edge, RegisteredTypes) {
  const std::vector<uint8_t> data = Pattern();
  const BitSource src(data.data(), data.size());
  Results res;
  for (int k = 0; k < 3; ++k) res.Leaf(kField_RegisteredForms_Steps, k, k, 1);
  // flags at 10 and 11 unset, at 12 set with the six bits 13..18 (001001)
  res.Leaf(kField_RegisteredForms_Report, 0, 10, 9);
  auto r = std::make_unique<rec::RegisteredForms>();
  ASSERT_EQ(
      StoreCsn1_RegisteredForms(src, res.e.data(), static_cast<int32_t>(res.e.size()), r.get()), 0);
  ASSERT_EQ(r->Steps.list.count, 3);
  // H where the bit differs from the padding pattern's (0x2B: 0, 0, 1, ...)
  EXPECT_EQ(r->Steps.list.item[0].LHValue, 1);
  // Data bits 0, 1 and 2 are 1, 0, 0 against the padding's 0, 0, 1. They differ, agree and differ,
  // which gives 1, 0, 1.
  EXPECT_EQ(r->Steps.list.item[1].LHValue, 0);
  EXPECT_EQ(r->Steps.list.item[2].LHValue, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r->Steps.list.item[k].loc[0], 0u) << k;
    EXPECT_EQ(r->Steps.loc[k], 0u) << k;
  }
  EXPECT_EQ(r->Report_present, 1);
  // Three flags were read up to and including the one that is set, and its six bits 001001 are the
  // 9 below. Together they use the 9 bits given to the entry.
  EXPECT_EQ(r->Report.bitmapLength, 3u);
  ASSERT_EQ(r->Report.entries.count, 1);
  EXPECT_EQ(r->Report.entries.item[0].value, 9u);

  std::unique_ptr<NasStructValue> v(ToValue_RegisteredForms(r.get()));
  const auto* steps = static_cast<const NasArrayValue*>(v->Member(0));
  ASSERT_EQ(steps->Count(), 3u);
  EXPECT_EQ(steps->At(0)->Type(), TypeDesc_LHBit) << "the registered type, shared";
  EXPECT_EQ(steps->At(0)->location, 0u);
  const auto* report = v->Member(1);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Type(), TypeDesc_BitmapTypeReporting);
  EXPECT_EQ(report->location, 0u);
  EXPECT_EQ(Text(v.get()),
            Text(std::unique_ptr<NasStructValue>(ToValue_RegisteredForms(r.get())).get()));

  // A 21st item stops the pass; an absent report leaves its slot empty.
  Results many;
  for (int k = 0; k < 21; ++k) many.Leaf(kField_RegisteredForms_Steps, k, k, 1);
  auto r2 = std::make_unique<rec::RegisteredForms>();
  EXPECT_EQ(
      StoreCsn1_RegisteredForms(src, many.e.data(), static_cast<int32_t>(many.e.size()), r2.get()),
      kDecodeTooMany);
  EXPECT_EQ(r2->Steps.list.count, 20);
  // The reset destroys the tree built above, so steps and report must not be used from here on.
  v.reset(ToValue_RegisteredForms(r2.get()));
  EXPECT_EQ(static_cast<const NasArrayValue*>(v->Member(0))->Count(), 20u);
  EXPECT_EQ(v->Member(1), nullptr);

  // The descriptor holds the registered types by shared reference.
  const NasStructDesc* d = TypeDesc_RegisteredForms;
  const auto* arr = static_cast<const NasArrayDesc*>(d->MemberAt(0)->Type());
  EXPECT_STREQ(arr->Name(), "RegisteredForms_Steps");
  EXPECT_EQ(arr->ElementType(), TypeDesc_LHBit);
  EXPECT_EQ(d->MemberAt(1)->Type(), TypeDesc_BitmapTypeReporting);
  EXPECT_TRUE(d->MemberAt(1)->optional);
}

TEST(Csn1Edge, Descriptor) {
  // No conversion runs in this test, so the types have to be built before the descriptor pointer
  // is read; otherwise it could still be null when the test runs alone.
  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* d = TypeDesc_SI2quaterRestOctets;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->MemberCount(), 10u);
  const char* names[] = {"Flag",  "Mark",  "Dyn",     "Fix",
                         "Outer", "Seen",  "Strings", "CCN_Support_Description",
                         "First", "Second"};
  // Parallel to names. The repeated members Outer, Seen and Strings are not optional: with no
  // items they are empty arrays, not null slots.
  const bool optional[] = {true, true, true, false, false, false, false, true, false, true};
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_STREQ(d->MemberAt(i)->Name(), names[i]);
    EXPECT_EQ(d->MemberAt(i)->optional, optional[i]) << names[i];
  }
  const auto* outer = static_cast<const NasArrayDesc*>(d->MemberAt(4)->Type());
  EXPECT_STREQ(outer->Name(), "SI2quaterRestOctets_Outer");
  // This is the maximum that the Converter test sees applied when a count of 1000 becomes 20.
  EXPECT_EQ(outer->maxCount, 20u);
  EXPECT_FALSE(outer->fixed);
  const auto* element = static_cast<const NasStructDesc*>(outer->ElementType());
  // An element type is named after its array with _data added, and the types inside it continue
  // from that longer name.
  EXPECT_STREQ(element->Name(), "SI2quaterRestOctets_Outer_data");
  EXPECT_STREQ(element->MemberAt(1)->Type()->Name(), "SI2quaterRestOctets_Outer_data_Inner");
  const auto* fix = static_cast<const NasBinaryDesc*>(d->MemberAt(3)->Type());
  EXPECT_TRUE(fix->fixed);
  EXPECT_EQ(fix->maxBits, 36u);
  // Each paste builds its own types under its own path.
  const auto* first = static_cast<const NasStructDesc*>(d->MemberAt(8)->Type());
  const auto* second = static_cast<const NasStructDesc*>(d->MemberAt(9)->Type());
  EXPECT_STREQ(first->MemberAt(0)->Type()->Name(), "SI2quaterRestOctets_First_A");
  EXPECT_STREQ(second->MemberAt(0)->Type()->Name(), "SI2quaterRestOctets_Second_A");
  // First and Second come from one list of members, yet their A types are separate objects.
  // Comparing descriptor pointers therefore tells the two places apart.
  EXPECT_NE(first->MemberAt(0)->Type(), second->MemberAt(0)->Type());
  EXPECT_TRUE(second->MemberAt(1)->optional);
}

}  // namespace
}  // namespace nas
