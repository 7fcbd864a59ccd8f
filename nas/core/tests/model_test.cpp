#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nas/types.h"
#include "nas/values.h"

namespace nas {
namespace {

// Counts destructions, to see who deletes what.
int g_destroyed = 0;
class CountedInt : public NasIntDesc {
 public:
  using NasIntDesc::NasIntDesc;
  ~CountedInt() override { ++g_destroyed; }
  NasTypeDesc* Clone() const override { return new CountedInt(name.Get(), bitWidth); }
};

std::string Dump(const NasTypeDesc& t, bool expand = false) {
  std::ostringstream os;
  t.Print(os, expand, 0);
  return os.str();
}
std::string Dump(const NasValue& v) {
  std::ostringstream os;
  v.Print(os, 0);
  return os.str();
}

TEST(NasModel, KindsAnswerOnlyTheirOwnNumber) {
  NasTypeRef none;
  NasIntDesc i("I", 8);
  NasEnumDesc e("E", 4);
  NasBinaryDesc b("B", 16, false);
  NasArrayDesc a("A", NasTypeRef(&i, false), 3, false);
  NasStructDesc s("S");
  NasUnionDesc u("U");
  NasMemberDesc m("m", none, false);
  const std::pair<int, int> kinds[] = {{i.Kind(), 7},    {e.Kind(), 10}, {b.Kind(), 8},
                                       {a.Kind(), 9},    {s.Kind(), 5},  {u.Kind(), 6},
                                       {none.Kind(), 2}, {m.Kind(), 3}};
  for (auto [got, want] : kinds) EXPECT_EQ(got, want);
  EXPECT_FALSE(e.IsKind(7));
  EXPECT_TRUE(e.IsKind(10));
  EXPECT_FALSE(s.IsKind(4));
}

TEST(NasModel, PtrArrayGrowth) {
  NasPtrArray<int> p;
  int x = 0;
  for (int k = 0; k < 8; ++k) p.Push(&x);
  EXPECT_EQ(p.capacity, 8u);
  EXPECT_EQ(p.Push(&x), 9u);
  EXPECT_EQ(p.capacity, 16u);

  const std::pair<uint32_t, uint32_t> reserve[] = {{1, 8}, {7, 8}, {8, 16}, {9, 16}, {16, 24}};
  for (auto [n, want] : reserve) {
    NasPtrArray<int> r;
    EXPECT_EQ(r.Reserve(n), want) << n;
    EXPECT_EQ(r.count, 0u);
  }
  NasPtrArray<int> r;
  r.Reserve(8);
  int** slots = r.items;
  EXPECT_EQ(r.Reserve(8), 16u);  // enough room: unchanged
  EXPECT_EQ(r.items, slots);

  NasPtrArray<int> ins;
  int a = 1, b = 2, c = 3;
  ins.Push(&a);
  ins.Push(&c);
  ins.InsertAt(&b, 1);
  ins.InsertAt(&c, 99);  // past the end: appended
  ASSERT_EQ(ins.count, 4u);
  EXPECT_EQ(*ins.At(1), 2);
  EXPECT_EQ(ins.At(3), &c);
  EXPECT_EQ(ins.At(4), nullptr);
}

TEST(NasModel, StringAssign) {
  NasString s("abc");
  EXPECT_STREQ(s.Get(), "abc");
  s.Assign(s.Get());  // itself: unchanged
  EXPECT_STREQ(s.Get(), "abc");
  s.Assign(nullptr);
  EXPECT_TRUE(s.Empty());
  EXPECT_STREQ(s.Str(), "");
}

// A catalogue-like type built in bulk: a struct with an owned integer, an
// owned enumerated type, an owned array of owned integers and a borrowed
// registered-like type.
NasStructDesc* BuildSample(const NasIntDesc& shared) {
  auto* s = new NasStructDesc(NasStaticText{"Sample"});
  s->members.Reserve(4);
  s->AddMember("Flag", NasTypeRef(new NasIntDesc("Sample_Flag", 1), true), false);
  auto* e = new NasEnumDesc(NasStaticText{"Sample_Cause"}, 8);
  e->AddItem(NasStaticText{"busy"}, 17);
  e->AddItem("copied", 18);
  e->defaultText.Assign("other");
  s->AddMember(NasStaticText{"Cause"}, NasTypeRef(e, true), true);
  s->AddMember(NasStaticText{"List"},
               NasTypeRef(new NasArrayDesc(NasStaticText{"Sample_List"},
                                           NasTypeRef(new NasIntDesc("Sample_List_data", 4), true),
                                           3, false),
                          true),
               false);
  s->AddMember("Shared", NasTypeRef(const_cast<NasIntDesc*>(&shared), false), false);
  return s;
}

TEST(NasDescArena, BulkBuiltTypesLiveInTheArenaAndDeletesNeverReachTheHeap) {
  NasIntDesc shared("Shared", 16);
  auto arena = std::make_unique<NasDescArena>();
  NasStructDesc* built = nullptr;
  {
    NasDescArena::Scope scope(*arena);
    EXPECT_EQ(NasDescArena::Active(), arena.get());
    built = BuildSample(shared);
  }
  EXPECT_EQ(NasDescArena::Active(), nullptr);
  // Everything the build made, texts and slot arrays included.
  const auto* cause = static_cast<const NasEnumDesc*>(built->MemberAt(1)->Type());
  const auto* list = static_cast<const NasArrayDesc*>(built->MemberAt(2)->Type());
  for (const void* p :
       {static_cast<const void*>(built), static_cast<const void*>(built->members.items),
        static_cast<const void*>(built->MemberAt(0)), static_cast<const void*>(cause),
        static_cast<const void*>(cause->enumItems.items[1]),
        static_cast<const void*>(cause->enumItems.items[1]->text.Get()),
        static_cast<const void*>(cause->defaultText.Get()), static_cast<const void*>(list),
        static_cast<const void*>(list->ElementType()),
        static_cast<const void*>(built->MemberAt(3)->Name())})
    EXPECT_TRUE(arena->Owns(p) && NasDescArena::AnyOwns(p)) << p;
  EXPECT_FALSE(arena->Owns(&shared));
  EXPECT_EQ(built->MemberAt(3)->Type(), &shared);
  EXPECT_STREQ(cause->TextOf(17), "busy");
  EXPECT_STREQ(cause->TextOf(18), "copied");
  EXPECT_EQ(built->MemberAt(2)->NameSize(), 4u);

  // A clone made outside the build is a heap object like any other, with
  // texts of its own: it outlives the arena.
  std::unique_ptr<NasTypeDesc> clone(built->Clone());
  EXPECT_FALSE(NasDescArena::AnyOwns(clone.get()));
  const auto* clonedCause = static_cast<const NasStructDesc*>(clone.get())->MemberAt(1)->Type();
  EXPECT_FALSE(NasDescArena::AnyOwns(clonedCause));

  // Growing an arena type after the build moves its slots to the heap; its
  // destruction then frees the heap parts only (ASan reports any free of arena
  // memory, LeakSanitizer any heap part left behind).
  const uint32_t capacity = built->members.capacity;
  while (built->members.count <= capacity)
    built->AddMember("Late", NasTypeRef(new NasIntDesc("Sample_Late", 2), true), true);
  EXPECT_FALSE(arena->Owns(built->members.items));
  EXPECT_FALSE(arena->Owns(built->MemberAt(capacity)));
  delete built;
  arena.reset();
  EXPECT_FALSE(NasDescArena::AnyOwns(clonedCause));
  EXPECT_EQ(Dump(*clone),
            "struct Sample {\n  Flag:\n    Sample_Flag (int, 1 bits)\n  Cause OPTIONAL:\n"
            "    Sample_Cause (int, 8 bits) ENUMERATED\n  List:\n    Sample_List array [0..3] of:\n"
            "      Sample_List_data (int, 4 bits)\n  Shared:\n    ->Shared\n}\n");
}

TEST(NasDescArena, ScopesNestAndStringsBorrowOnlyStaticTexts) {
  NasDescArena outer;
  NasDescArena inner;
  {
    NasDescArena::Scope a(outer);
    {
      NasDescArena::Scope b(inner);
      EXPECT_EQ(NasDescArena::Active(), &inner);
    }
    EXPECT_EQ(NasDescArena::Active(), &outer);
    std::unique_ptr<NasIntDesc> t(new NasIntDesc("T", 3));
    EXPECT_TRUE(outer.Owns(t.get()));
    EXPECT_TRUE(outer.Owns(t->Name()));
  }
  EXPECT_EQ(NasDescArena::Active(), nullptr);

  char text[] = "abc";
  NasString copied(text);
  NasString borrowed;
  borrowed.Borrow("xyz");
  text[0] = 'z';
  EXPECT_STREQ(copied.Str(), "abc");
  EXPECT_STREQ(borrowed.Str(), "xyz");
  EXPECT_EQ(borrowed.Size(), 3u);
  // A copy of a borrowed text is a copy of its own; re-assigning a borrowed
  // string releases nothing it does not own.
  NasString copy(borrowed);
  EXPECT_NE(copy.Get(), borrowed.Get());
  borrowed.Assign(text);
  EXPECT_STREQ(borrowed.Str(), "zbc");
  borrowed.Borrow(nullptr);
  EXPECT_TRUE(borrowed.Empty());
  EXPECT_EQ(borrowed.Size(), 0u);
}

TEST(NasModel, OwnershipAndCopyRule) {
  // Copying an owning reference without a target.
  NasTypeRef empty(nullptr, true);
  NasTypeRef emptyCopy(empty);
  EXPECT_TRUE(emptyCopy.owns);
  EXPECT_EQ(emptyCopy.target, nullptr);

  g_destroyed = 0;
  auto registered = std::make_unique<CountedInt>("Registered", 8);
  {
    NasStructDesc s("Msg");
    {
      NasTypeRef leaf(new CountedInt("Leaf", 4), true);
      EXPECT_EQ(s.AddMember("leaf", leaf, false), 1u);
    }  // the builder's temporary goes; the member keeps its clone
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_STREQ(s.MemberAt(0)->Type()->Name(), "Leaf");
    EXPECT_EQ(s.AddMember("reg", NasTypeRef(registered.get(), false), true), 2u);
    EXPECT_EQ(s.MemberAt(1)->Type(), registered.get());

    std::unique_ptr<NasTypeDesc> clone(s.Clone());
    auto* cs = static_cast<NasStructDesc*>(clone.get());
    EXPECT_NE(cs->MemberAt(0)->Type(), s.MemberAt(0)->Type());  // own leaf copied
    EXPECT_EQ(cs->MemberAt(1)->Type(), registered.get());       // registered shared
    EXPECT_TRUE(cs->MemberAt(1)->optional);
    clone.reset();
    EXPECT_EQ(g_destroyed, 2);  // only the clone's leaf
  }
  EXPECT_EQ(g_destroyed, 3);  // the struct's own leaf; the registered type lives on
  EXPECT_STREQ(registered->Name(), "Registered");

  NasUnionDesc u("U");
  u.AddAlternative("a", NasTypeRef(registered.get(), false));
  EXPECT_TRUE(u.MemberAt(0)->optional);
  EXPECT_EQ(u.MemberAt(1), nullptr);

  NasTypeRef self(new NasIntDesc("X", 1), true);
  NasTypeDesc* before = self.target;
  self.Assign(self);
  EXPECT_EQ(self.target, before);
}

TEST(NasModel, TypeDump) {
  NasIntDesc reg("LocationAreaId", 40);
  NasStructDesc s("Msg");
  s.AddMember("Cause", NasTypeRef(new NasEnumDesc("Cause", 8), true), false);
  s.AddMember("Lai", NasTypeRef(&reg, false), true);
  s.AddMember("Raw", NasTypeRef(new NasBinaryDesc("Raw", 1040, false), true), false);
  s.AddMember(
      "Digits",
      NasTypeRef(new NasArrayDesc("Digits", NasTypeRef(new NasIntDesc("D", 4), true), 3, true),
                 true),
      false);
  s.AddMember("Nothing", NasTypeRef(), false);
  EXPECT_EQ(Dump(s),
            "struct Msg {\n"
            "  Cause:\n"
            "    Cause (int, 8 bits) ENUMERATED\n"
            "  Lai OPTIONAL:\n"
            "    ->LocationAreaId\n"
            "  Raw:\n"
            "    Raw (binary, max 1040 bits, dynamic)\n"
            "  Digits:\n"
            "    Digits array [3] of:\n"
            "      D (int, 4 bits)\n"
            "  Nothing:\n"
            "    UNDEFINED\n"
            "}\n");
  std::string expanded = Dump(s, true);
  EXPECT_NE(expanded.find("    LocationAreaId (int, 40 bits)\n"), std::string::npos);
  NasUnionDesc u("Choice");
  u.AddAlternative("x", NasTypeRef(new NasArrayDesc("L", NasTypeRef(&reg, false), 5, false), true));
  EXPECT_EQ(Dump(u),
            "union Choice {\n  x OPTIONAL:\n    L array [0..5] of:\n      ->LocationAreaId\n}\n");
}

TEST(NasModel, EnumItemsAndClone) {
  NasEnumDesc e("Cause", 8);
  for (int k = 0; k < 8; ++k) e.AddItem("x", k);
  EXPECT_EQ(e.enumItems.capacity, 8u);
  e.AddItem("dup", 3);  // ninth item
  EXPECT_EQ(e.enumItems.capacity, 16u);
  e.defaultText.Assign("reserved");
  EXPECT_STREQ(e.TextOf(3), "x");  // first added wins
  EXPECT_EQ(e.TextOf(42), nullptr);

  std::unique_ptr<NasTypeDesc> c(e.Clone());
  auto* ce = static_cast<NasEnumDesc*>(c.get());
  ASSERT_EQ(ce->enumItems.count, 9u);
  EXPECT_STREQ(ce->enumItems.At(8)->text.Get(), "dup");
  EXPECT_STREQ(ce->defaultText.Get(), "reserved");
  EXPECT_NE(ce->enumItems.At(0), e.enumItems.At(0));
  c.reset();
  EXPECT_STREQ(e.enumItems.At(8)->text.Get(), "dup");

  NasEnumDesc empty("Empty", 2);
  EXPECT_EQ(empty.TextOf(0), nullptr);
}

// The by-value index answers as the scan does: the first item of a value,
// none past the values held, the scan kept where the values do not suit an
// index, and an item added afterwards found.
TEST(NasModel, EnumItemIndexAnswersAsTheScan) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> items;
  } cases[] = {
      {"small values with a duplicate", {{"a", 0}, {"b", 2}, {"c", 2}, {"d", 5}}},
      {"the largest value indexed", {{"low", 1}, {"top", 255}}},
      {"a value past the index's reach", {{"a", 0}, {"far", 256}}},
      {"a negative value", {{"neg", -1}, {"a", 3}}},
  };
  auto text = [](const NasEnumDesc& e, int32_t v) {
    const char* t = e.TextOf(v);
    return t != nullptr ? std::string(t) : std::string("<none>");
  };
  for (const Case& c : cases) {
    NasEnumDesc scanned("Scanned", 9), indexed("Indexed", 9);
    for (const auto& [name, value] : c.items) {
      scanned.AddItem(name, value);
      indexed.AddItem(name, value);
    }
    indexed.IndexItems();
    std::unique_ptr<NasTypeDesc> clone(indexed.Clone());
    const auto& cloned = static_cast<const NasEnumDesc&>(*clone);
    for (int32_t v : {-2, -1, 0, 1, 2, 3, 4, 5, 6, 254, 255, 256, 1000, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(text(indexed, v), text(scanned, v)) << c.what << ", value " << v;
      EXPECT_EQ(text(cloned, v), text(scanned, v)) << c.what << ", clone, value " << v;
    }
    // An item added after indexing is found, the first of a value still wins.
    indexed.AddItem("late", 7);
    indexed.AddItem("again", c.items.front().second);
    EXPECT_EQ(text(indexed, 7), "late") << c.what;
    EXPECT_EQ(text(indexed, c.items.front().second), c.items.front().first) << c.what;
  }
}

TEST(NasValues, StructDefaultsAndSlots) {
  NasStructDesc inner("Inner");
  inner.AddMember("a", NasTypeRef(new NasIntDesc("a", 3), true), false);
  inner.AddMember("b", NasTypeRef(new NasIntDesc("b", 3), true), true);
  NasUnionDesc u("U");
  u.AddAlternative("first", NasTypeRef(new NasIntDesc("f", 8), true));
  u.AddAlternative("second", NasTypeRef(new NasBinaryDesc("s", 8, false), true));
  NasStructDesc s("S");
  s.AddMember("inner", NasTypeRef(&inner, false), false);
  s.AddMember("u", NasTypeRef(&u, false), false);
  s.AddMember("fixed", NasTypeRef(new NasBinaryDesc("fx", 36, true), true), false);
  s.AddMember("opt", NasTypeRef(new NasIntDesc("o", 8), true), true);
  s.AddMember(
      "arr",
      NasTypeRef(new NasArrayDesc("arr", NasTypeRef(new NasIntDesc("e", 4), true), 2, true), true),
      false);

  std::unique_ptr<NasValue> root(s.NewValue());
  auto* sv = static_cast<NasStructValue*>(root.get());
  ASSERT_NE(sv->Member(0), nullptr);
  EXPECT_NE(static_cast<const NasStructValue*>(sv->Member(0))->Member(0), nullptr);
  EXPECT_EQ(static_cast<const NasStructValue*>(sv->Member(0))->Member(1), nullptr);
  auto* uv = static_cast<const NasUnionValue*>(sv->Member(1));
  EXPECT_EQ(uv->chosenIndex, 0u);
  EXPECT_STREQ(uv->ChosenMember()->Name(), "first");
  auto* fx = static_cast<const NasBinaryValue*>(sv->Member(2));
  EXPECT_EQ(fx->byteCapacity, 5u);
  EXPECT_EQ(fx->bitLength, 36u);
  EXPECT_EQ(sv->Member(3), nullptr);
  EXPECT_EQ(static_cast<const NasArrayValue*>(sv->Member(4))->Count(), 2u);

  // A stored value replaces the default; the out-of-range index is refused.
  auto* iv = new NasIntValue(static_cast<const NasIntDesc*>(s.MemberAt(3)->Type()), 7);
  iv->location = (16u << 16) | 8u;
  sv->SetMember(3, iv);
  EXPECT_EQ(sv->Member(3), iv);
  sv->SetMember(9, new NasIntValue(nullptr, 1));

  std::unique_ptr<NasValue> clone(sv->Clone());
  EXPECT_EQ(static_cast<NasStructValue*>(clone.get())->Member(3)->location, iv->location);

  NasStructDesc allOpt("AllOpt");
  allOpt.AddMember("x", NasTypeRef(new NasIntDesc("x", 1), true), true);
  allOpt.AddMember("y", NasTypeRef(new NasIntDesc("y", 1), true), true);
  std::unique_ptr<NasValue> ao(allOpt.NewValue());
  EXPECT_EQ(Dump(*ao), "{\n  x: MISSING\n  y: MISSING\n}\n");
}

TEST(NasValues, BitStrings) {
  NasBinaryDesc fixed("F", 36, true);
  NasBinaryValue v(&fixed);
  const uint8_t src[] = {0xAB, 0xFF, 0xFF};
  EXPECT_EQ(v.SetBits(src, sizeof src, 12), 12u);
  EXPECT_EQ(v.bitLength, 12u);
  EXPECT_EQ(v.bytes[0], 0xAB);
  EXPECT_EQ(v.bytes[1], 0xF0);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(v.bytes[i], 0);
  EXPECT_EQ(Dump(v), "AB F0");

  // Held to the type's maximum and to the source's size.
  NasBinaryDesc small("S", 10, false);
  std::unique_ptr<NasBinaryValue> s(NasBinaryValue::FromBits(&small, src, sizeof src, 24));
  EXPECT_EQ(s->bitLength, 10u);
  EXPECT_EQ(s->bytes[1], 0xC0);
  std::unique_ptr<NasBinaryValue> t(NasBinaryValue::FromBits(&fixed, src, 1, 24));
  EXPECT_EQ(t->bitLength, 8u);
  std::unique_ptr<NasBinaryValue> neg(NasBinaryValue::FromBits(&fixed, src, 3, -5));
  EXPECT_EQ(neg->bitLength, 0u);
  neg->location = (3u << 16) | 0u;
  EXPECT_EQ(Dump(*neg), "LOC:[3,0] ");
  // The whole buffer is the bits kept, then zeros, whatever the arena held
  // before (a closed scope's memory is handed out again as it was left).
  {
    ValueArenaScope dirty;
    memset(ArenaAllocate(4096), 0xEE, 4096);
  }
  {
    ValueArenaScope scope;
    struct Case {
      int32_t n;
      uint8_t want[5];
    } cases[] = {{12, {0xAB, 0xF0, 0, 0, 0}}, {17, {0xAB, 0xFF, 0x80, 0, 0}}, {0, {0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
      NasBinaryValue* f = NasBinaryValue::FromBits(&fixed, src, sizeof src, c.n);
      EXPECT_EQ(f->bitLength, static_cast<uint32_t>(c.n));
      ASSERT_EQ(f->byteCapacity, 5u);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(f->bytes[i], c.want[i]) << c.n << " " << i;
      DropValueTree(f);
    }
  }
  // Every buffer size and copy length the arena takes in one piece (short
  // copies, long ones, buffers cleared whole or only past the copy) leaves
  // the same octets as the heap's way.
  {
    std::vector<uint8_t> longSrc(300);
    for (size_t i = 0; i < longSrc.size(); ++i) longSrc[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
    for (uint32_t maxBits : {7u, 24u, 128u, 200u, 1100u, 2040u}) {
      NasBinaryDesc type("T", maxBits, false);
      for (int32_t n : {0,  1,   3,   8,   12,  17,  31,  32,  33,   63,   64,
                        65, 100, 127, 128, 129, 136, 199, 200, 1099, 1100, 2039}) {
        std::unique_ptr<NasBinaryValue> heap(
            NasBinaryValue::FromBits(&type, longSrc.data(), longSrc.size(), n));
        {
          ValueArenaScope dirty;
          memset(ArenaAllocate(8192), 0xEE, 8192);
        }
        ValueArenaScope scope;
        NasBinaryValue* arena = NasBinaryValue::FromBits(&type, longSrc.data(), longSrc.size(), n);
        ASSERT_EQ(arena->bitLength, heap->bitLength) << maxBits << " " << n;
        ASSERT_EQ(arena->byteCapacity, heap->byteCapacity) << maxBits << " " << n;
        for (uint32_t i = 0; i < heap->byteCapacity; ++i)
          ASSERT_EQ(arena->bytes[i], heap->bytes[i]) << maxBits << " " << n << " octet " << i;
        for (uint32_t i = 0; i < heap->bitLength; ++i)
          ASSERT_EQ((heap->bytes[i / 8] >> (7 - i % 8)) & 1, (longSrc[i / 8] >> (7 - i % 8)) & 1)
              << maxBits << " " << n << " bit " << i;
        for (uint32_t i = heap->bitLength; i < heap->byteCapacity * 8; ++i)
          ASSERT_EQ((heap->bytes[i / 8] >> (7 - i % 8)) & 1, 0) << maxBits << " " << n;
        DropValueTree(arena);
      }
    }
  }
  std::unique_ptr<NasBinaryValue> none(NasBinaryValue::FromBits(&fixed, nullptr, 3, 12));
  EXPECT_EQ(none->bitLength, 0u);

  std::unique_ptr<NasValue> c(v.Clone());
  EXPECT_EQ(Dump(*c), "AB F0");
}

TEST(NasValues, EnumUnionAndArrayDumps) {
  NasEnumDesc e("Cause", 8);
  e.AddItem("first", 1);
  e.AddItem("second", 1);
  NasEnumValue one(&e, 1);
  EXPECT_EQ(Dump(one), "first (1)");
  NasEnumValue neg(&e, -1);
  EXPECT_EQ(Dump(neg), "4294967295");
  e.defaultText.Assign("reserved");
  EXPECT_EQ(Dump(neg), "reserved (-1)");
  NasIntDesc i("I", 8);
  NasIntValue iv(&i, -1);
  iv.location = (2u << 16) | 6u;
  EXPECT_EQ(Dump(iv), "LOC:[2,6] -1");

  NasUnionDesc u("U");
  u.AddAlternative("a", NasTypeRef(&i, false));
  u.AddAlternative("b", NasTypeRef(&i, false));
  NasUnionValue uv(&u);
  EXPECT_EQ(Dump(uv), "a: 0");
  uv.SetChoice(1, new NasIntValue(&i, 5));  // the default of alternative 0 is deleted
  EXPECT_EQ(Dump(uv), "b: 5");
  NasUnionDesc none("None");
  NasUnionValue nv(&none);
  EXPECT_EQ(Dump(nv), "NOT SET");

  NasArrayDesc a("A", NasTypeRef(&i, false), 4, false);
  NasArrayValue av(&a);
  EXPECT_EQ(Dump(av), "[\n]");
  av.Append(new NasIntValue(&i, 1));
  av.Append(new NasIntValue(&i, 3));
  av.InsertAt(new NasIntValue(&i, 2), 1);
  av.InsertAt(new NasIntValue(&i, 4), 7);
  EXPECT_EQ(Dump(av), "[\n  1,\n  2,\n  3,\n  4\n]");
}

}  // namespace
}  // namespace nas
