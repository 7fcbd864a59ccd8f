// The paging rest octets (P1, P2) and the notification on NCH over the real
// program: descriptor trees, decoded bits, and the result pass over
// hand-made result lists for what the program alone cannot reach.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csn1_test_util.h"
#include "nas/csn1_fields.h"

namespace nas {
namespace {

using namespace csn1test;
using namespace csn1;

// Whether the tree below root holds a type of this name.
bool InTree(const NasTypeDesc* t, const char* name) {
  // Names are compared by content, so the caller's literal need not share storage with the
  // descriptor. The node itself is checked before its children.
  if (strcmp(t->Name(), name) == 0) return true;
  if (t->Kind() == kKindStruct) {
    const auto* s = static_cast<const NasStructDesc*>(t);
    // The search goes depth first and stops at the first match. It keeps no list of visited nodes,
    // so it relies on a type not containing itself.
    for (uint32_t i = 0; i < s->MemberCount(); ++i)
      if (InTree(s->MemberAt(i)->Type(), name)) return true;
  } else if (t->Kind() == kKindArray) {
    return InTree(static_cast<const NasArrayDesc*>(t)->ElementType(), name);
  }
  return false;
}

TEST(Csn1Paging, Descriptors) {
  // The table below copies the root pointers when it is initialised, so the types have to be built
  // before it. Built afterwards, the rows would keep the old pointers.
  EnsureTypesBuilt(BuildAllTypes);
  struct Want {
    const NasStructDesc* root;
    const char* name;
    int types, members, optional, arrays;
    std::vector<const char*> names;
  };
  const Want wants[] = {
      {TypeDesc_P1RestOctets,
       "P1RestOctets",
       269,
       234,
       121,
       34,
       {"P1RestOctets_MBMS_Notification_1_MBMS_p_t_m_channel_description_Frequency_Parameters_TSC",
        "P1RestOctets_MBMS_Sessions_List_data_TMGI_data_MCC",
        "P1RestOctets_MBMS_Channel_Parameters_data_MPRACH_description_MPRACH_Control_Parameters_"
        "TX_INT"}},
      {TypeDesc_P2RestOctets,
       "P2RestOctets",
       177,
       152,
       76,
       24,
       {"P2RestOctets_MBMS_Notification_3_MPRACH_description_USF",
        "P2RestOctets_MBMS_Sessions_List_data",
        "P2RestOctets_MBMS_Sessions_List_data_TMGI_data_MCC",
        "P2RestOctets_MBMS_Channel_Parameters_data_MBMS_p_t_m_channel_description",
        "P2RestOctets_MBMS_Notification_3_MBMS_p_t_m_channel_description"}},
  };
  for (const Want& w : wants) {
    ASSERT_NE(w.root, nullptr) << w.name;
    EXPECT_EQ(FindRegisteredType(w.name), w.root);
    const TreeCounts c = CountTree(w.root);
    EXPECT_EQ(c.types, w.types) << w.name;
    EXPECT_EQ(c.members, w.members) << w.name;
    EXPECT_EQ(c.optional, w.optional) << w.name;
    EXPECT_EQ(c.arrays, w.arrays) << w.name;
    // A nested type is named by its path from the root, so finding the name also shows that the
    // nesting reaches it.
    for (const char* n : w.names) EXPECT_TRUE(InTree(w.root, n)) << n;
  }
  // P2: the root's mandatory members and the three kinds of its leaves.
  const NasStructDesc* p2 = TypeDesc_P2RestOctets;
  ASSERT_EQ(p2->MemberCount(), 10u);
  // Members 6, 8 and 9 are mandatory: the page indication is a bit that is sent either way, and
  // the two MBMS lists show absence by a count of 0. The other seven are optional.
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_EQ(p2->MemberAt(i)->optional, i != 6 && i != 8 && i != 9) << i;
  EXPECT_EQ(p2->MemberAt(3)->Type()->Kind(), kKindInt) << "Priority1 is a plain value in P2";
  EXPECT_EQ(TypeDesc_P1RestOctets->MemberAt(2)->Type()->Kind(), kKindEnum);
}

// Two sessions, the second with three TMGIs; MBMS_Notification_3 and two
// channel-parameter elements, each with its own frequency parameters.
Bits P2WithSessions() {
  // H and L write a bit relative to the 2B padding pattern at the current position, while Put
  // writes its value as it is. Inserting or removing bits can therefore change what a later H or L
  // writes, and it moves the locations that P2Sessions checks.
  Bits b;
  b.H().Put(2, 2);                                              // CN3
  b.L();                                                        // no NLN
  // The H and CN3 fill bits 0 to 2, the L is bit 3, this H is bit 4 and Priority1 fills 5 to 7.
  // The next two L bits are 8 and 9, which puts the page indication at bit 10.
  b.H().Put(5, 3);                                              // Priority1
  b.L().L();                                                    // no Priority2, Priority3
  b.H();                                                        // Packet_Page_Indication_3
  b.H().Put(1, 1);                                              // MBMS information
  b.Put(1, 1).Put(0, 1);                                        // MBMS_Notification_3: p-t-m branch
  b.Put(1, 1);                                                  //   channel description
  b.Put(1, 1).Put(5, 3);                                        //   frequency parameters, TSC 5
  b.Put(0, 2).Put(100, 10);                                     //   ARFCN 100
  b.Put(0xA5, 8);                                               //   DL_TIMESLOT_ALLOCATION
  b.Put(0, 1);                                                  //   no session parameters
  b.Put(1, 1);                                                  // the sessions
  b.Put(1, 1).Put(0, 1).Put(0x111111, 24).Put(0, 1).Put(0, 1);  // session 0: one TMGI
  b.Put(1, 1);                                                  // session 1
  // The second bit of this TMGI is 1, so MCC and MNC follow the 24-bit service identity. The other
  // TMGIs here have 0 there and carry neither.
  b.Put(1, 1).Put(1, 1).Put(0x222222, 24).Put(0x123, 12).Put(0x456, 12);
  b.Put(1, 1).Put(0, 1).Put(0x333333, 24);  // its session identity
  b.Put(1, 1).Put(0, 1).Put(0x444444, 24).Put(0, 1);
  b.Put(1, 1).Put(0, 1).Put(0x555555, 24).Put(0, 1).Put(0, 1);
  // Channel parameters 0: p-t-m, frequency parameters TSC 2, ARFCN 200;
  // then an empty session list.
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(2, 3).Put(0, 2).Put(200, 10).Put(0x5A, 8);
  b.Put(0, 1).Put(0, 1);
  // Channel parameters 1: MPRACH without frequency parameters; then a
  // session of one TMGI.
  b.Put(1, 1).Put(1, 1).Put(1, 1).Put(0, 1).Put(3, 3).Put(4, 3).Put(0, 1);
  b.Put(1, 1).Put(0, 1).Put(0x666666, 24).Put(0, 1).Put(0, 1);
  b.Put(0, 1);
  return b.Pad();
}

TEST(Csn1Paging, P2Sessions) {
  auto r = std::make_unique<rec::P2RestOctets>();
  const Bits b = P2WithSessions();
  // The return value is the number of bits consumed, so a decoder that stops early fails here,
  // before the fields are looked at.
  ASSERT_EQ(Decode(DecodeCsn1_P2RestOctets, b, r.get()), b.n);
  EXPECT_EQ(r->CN3, 2);
  EXPECT_EQ(r->CN3_present, 1);
  EXPECT_EQ(r->NLN_present + r->NLN_status_present, 0);
  EXPECT_EQ(r->Priority1, 5);
  EXPECT_EQ(r->Priority2_present + r->Priority3_present, 0);
  // The bit as sent: H at bit 10, where the padding has 1, is 0.
  EXPECT_EQ(r->Packet_Page_Indication_3, 0);
  // loc is indexed like the struct's members, and Loc takes the first bit and the length. Index 6
  // is also the page indication's place in the converted value.
  EXPECT_EQ(r->loc[6], Loc(10, 1));

  ASSERT_EQ(r->MBMS_Notification_3_present, 1);
  const auto& n3 = r->MBMS_Notification_3;
  ASSERT_EQ(n3.MBMS_p_t_m_channel_description_present, 1);
  // Set because the p-t-m branch was decoded, although the session parameters were sent as a
  // single 0 bit. The flag does not show that the list holds an entry.
  EXPECT_EQ(n3.MBMS_Session_Parameters_List_present, 1);
  EXPECT_EQ(n3.MPRACH_description_present, 0);
  const auto& f3 = n3.MBMS_p_t_m_channel_description.Frequency_Parameters;
  EXPECT_EQ(f3.TSC, 5);
  EXPECT_EQ(f3.ARFCN, 100);
  EXPECT_EQ(n3.MBMS_p_t_m_channel_description.DL_TIMESLOT_ALLOCATION, 0xA5);

  // The empty session list after channel parameters 0 is a session too.
  const auto& s = r->MBMS_Sessions_List;
  // Sessions from different places in the message go into one list in the order sent: two after
  // the notification, the empty one, and one after channel parameters 1, so 2 + 1 + 1 = 4.
  ASSERT_EQ(s.list.count, 4);
  ASSERT_EQ(s.list.item[0].TMGI.list.count, 1);
  EXPECT_EQ(s.list.item[0].TMGI.list.item[0].MBMS_SERVICE_ID, 0x111111u);
  EXPECT_EQ(s.list.item[0].TMGI.list.item[0].MCC_present, 0);
  const auto& s1 = s.list.item[1];
  ASSERT_EQ(s1.TMGI.list.count, 3);
  EXPECT_EQ(s1.TMGI.list.item[0].MCC, 0x123);
  EXPECT_EQ(s1.TMGI.list.item[0].MNC, 0x456);
  EXPECT_EQ(s1.TMGI.list.item[2].MBMS_SERVICE_ID, 0x555555u);
  // Identities have a list of their own. One of the three TMGIs was sent with an identity, so the
  // counts are 3 and 1.
  ASSERT_EQ(s1.MBMS_Session_Identity.list.count, 1);
  EXPECT_EQ(s1.MBMS_Session_Identity.list.item[0].MBMS_SERVICE_ID, 0x333333u);
  // The empty session takes up a place, which moves the session after it to index 3.
  EXPECT_EQ(s.list.item[2].TMGI.list.count, 0);
  ASSERT_EQ(s.list.item[3].TMGI.list.count, 1);
  EXPECT_EQ(s.list.item[3].TMGI.list.item[0].MBMS_SERVICE_ID, 0x666666u);

  const auto& cp = r->MBMS_Channel_Parameters;
  ASSERT_EQ(cp.list.count, 2);
  const auto& f0 = cp.list.item[0].MBMS_p_t_m_channel_description.Frequency_Parameters;
  EXPECT_EQ(cp.list.item[0].MBMS_p_t_m_channel_description_present, 1);
  EXPECT_EQ(f0.TSC, 2);
  EXPECT_EQ(f0.ARFCN, 200);
  EXPECT_EQ(cp.list.item[0].MPRACH_description_present, 0);
  EXPECT_EQ(cp.list.item[1].MBMS_p_t_m_channel_description_present, 0);
  ASSERT_EQ(cp.list.item[1].MPRACH_description_present, 1);
  EXPECT_EQ(cp.list.item[1].MPRACH_description.Frequency_Parameters_present, 0);
  EXPECT_EQ(cp.list.item[1].MPRACH_description.MPRACH_TIMESLOT_NUMBER, 3);
  EXPECT_EQ(cp.list.item[1].MPRACH_description.USF, 4);

  // The caller owns the tree that ToValue returns, hence the unique_ptr. Pointers taken out of the
  // tree are good only as long as v holds it.
  std::unique_ptr<NasStructValue> v(ToValue_P2RestOctets(r.get()));
  const auto* sessions = ArrayAt(v->Member(8));
  ASSERT_EQ(sessions->Count(), 4u);
  EXPECT_EQ(ArrayAt(StructAt(sessions->At(1))->Member(0))->Count(), 3u);
  const auto* channels = ArrayAt(v->Member(9));
  ASSERT_EQ(channels->Count(), 2u);
  // An absent optional member is a null pointer in the value. Element 1 took the MPRACH branch, so
  // its member 0 is null and its member 2 is not.
  EXPECT_EQ(StructAt(channels->At(1))->Member(0), nullptr);
  EXPECT_NE(StructAt(channels->At(1))->Member(2), nullptr);
  EXPECT_NE(Print(v.get()).find("MPRACH_TIMESLOT_NUMBER: 3"), std::string::npos);
}

TEST(Csn1Paging, P2PaddingOnly) {
  auto r = std::make_unique<rec::P2RestOctets>();
  const Bits b = FromHex("2B 2B 2B");
  ASSERT_EQ(Decode(DecodeCsn1_P2RestOctets, b, r.get()), 24);
  EXPECT_EQ(r->CN3_present + r->NLN_present + r->Priority1_present + r->MBMS_Notification_3_present,
            0);
  // The padding's own bit at position 5.
  EXPECT_EQ(r->Packet_Page_Indication_3, 0);
  // Five optional fields come first and each costs one L, bits 0 to 4, so the indication is bit 5.
  // Its value is the raw bit: the L here reads 0, and so does the H at bit 10 in P2Sessions.
  EXPECT_EQ(r->loc[6], Loc(5, 1));
  std::unique_ptr<NasStructValue> v(ToValue_P2RestOctets(r.get()));
  // One equality covers both directions: it fails for a missing mandatory member and for an
  // optional one that should be null.
  for (uint32_t i = 0; i < v->MemberCount(); ++i)
    EXPECT_EQ(v->Member(i) != nullptr, i >= 6 && i != 7) << i;

  // A zeroed record converts to the three mandatory members alone.
  *r = rec::P2RestOctets{};
  v.reset(ToValue_P2RestOctets(r.get()));
  EXPECT_EQ(IntAt(v->Member(6)), 0);
  // A location of 0 stands for no location, as this record did not come from a decoder.
  EXPECT_EQ(v->Member(6)->location, 0u);
  EXPECT_EQ(ArrayAt(v->Member(8))->Count() + ArrayAt(v->Member(9))->Count(), 0u);
}

TEST(Csn1Paging, P1PriorityAndPadding) {
  auto r = std::make_unique<rec::P1RestOctets>();
  const Bits padding = FromHex("2B 2B 2B 2B");
  ASSERT_EQ(Decode(DecodeCsn1_P1RestOctets, padding, r.get()), 32);
  std::unique_ptr<NasStructValue> v(ToValue_P1RestOctets(r.get()));
  for (uint32_t i = 0; i < v->MemberCount(); ++i) {
    const std::string_view name = v->Type()->MemberAt(i)->Name();
    const bool array = name == "MBMS_Sessions_List" || name == "MBMS_Channel_Parameters";
    // The packet page indications are sent as L or H in every P1.
    const bool page = name.starts_with("Packet_Page_Indication");
    // Any member outside these two groups has to be null, so padding alone must not produce an
    // optional field.
    EXPECT_EQ(v->Member(i) != nullptr, array || page) << name;
  }

  Bits b;
  // The L leaves out the field before Priority1. The H and three zero bits then make 1 + 1 + 3 = 5
  // bits before the padding.
  b.L().H().Put(0, 3);
  b.Pad();
  // The padding up to the end of the octet is consumed too: 5 bits written, 8 returned.
  ASSERT_EQ(Decode(DecodeCsn1_P1RestOctets, b, r.get()), 8);
  // A priority of 0 looks the same as an unset field, so the flag is what proves that it was sent.
  ASSERT_EQ(r->Priority1_present, 1);
  EXPECT_EQ(r->Priority1, 0);
  v.reset(ToValue_P1RestOctets(r.get()));
  EXPECT_NE(Print(v.get()).find("Priority1: 0 (no priority applied)"), std::string::npos)
      << Print(v.get());
}

// Twenty-five emergency marks: all counted and converted, past the array's
// maximum of 20, since the items hold nothing to store.
TEST(Csn1Paging, NtnEmergencyMarksPastTwenty) {
  auto r = std::make_unique<rec::NTNRestOctets>();
  Bits b;
  b.Put(0, 1).Put(0, 1).L().H();
  // The marks start at bit 4 and take two bits each, a 1 and then L or H, so 25 of them fill bits
  // 4 to 53.
  for (int k = 0; k < 25; ++k) {
    b.Put(1, 1);
    if (k % 2)
      b.H();
    else
      b.L();
  }
  b.Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Pad();
  ASSERT_EQ(Decode(DecodeCsn1_NTNRestOctets, b, r.get()), b.n);
  // The count is not cut at 20 here, unlike the lists with stored items in P2ResultPass, where a
  // 21st element ends in kDecodeTooMany.
  EXPECT_EQ(r->Emergency_Ind.count, 25);
  std::unique_ptr<NasStructValue> v(ToValue_NTNRestOctets(r.get()));
  const auto* marks = ArrayAt(v->Member(9));
  ASSERT_EQ(marks->Count(), 25u);
  EXPECT_EQ(IntAt(marks->At(24)), 0);
  EXPECT_EQ(marks->At(24)->location, 0u);
}

// Short names for the field ids in P2ResultPass. Some ids there are written as a distance from one
// of these, so they depend on how the ids are numbered and must be counted again if fields are
// added in between.
constexpr int32_t kN3 = kField_P2RestOctets_MBMS_Notification_3;
constexpr int32_t kN3Ptm = kField_P2RestOctets_MBMS_Notification_3_MBMS_p_t_m_channel_description;
constexpr int32_t kN3Ptmf =
    kField_P2RestOctets_MBMS_Notification_3_MBMS_p_t_m_channel_description_Frequency_Parameters;
constexpr int32_t kN3Spl = kField_P2RestOctets_MBMS_Notification_3_MBMS_Session_Parameters_List;
constexpr int32_t kCp = kField_P2RestOctets_MBMS_Channel_Parameters;
constexpr int32_t kSessions = kField_P2RestOctets_MBMS_Sessions_List;
constexpr int32_t kTmgi = kField_P2RestOctets_MBMS_Sessions_List_TMGI;

TEST(Csn1Paging, P2ResultPass) {
  using R = rec::P2RestOctets;
  // A case has a name, a function that fills the result list, the code expected from the store
  // function, and checks on the record. PatternBits gives the bits expected at a position, so a
  // value taken from a wrong offset shows up.
  RunPass<R>(
      StoreCsn1_P2RestOctets,
      {
          {"a bearer identity of 80 bits keeps 64 and locates 80",
           [](Results& r) {
             // Open returns a handle that inner results name as their parent, so groups are opened
             // from the outside in and closed in reverse order.
             const int n3 = r.Open(kN3, 0, 0);
             const int spl = r.Open(kN3Spl, 0, 0, n3);
             r.Leaf(kN3Spl + 28, 0, 10, 80, spl);  // MBMS_Bearer_Identity
             r.Close(kN3Spl, 90);
             r.Close(kN3, 90);
           },
           0,
           [](const R& r) {
             const auto& ids =
                 r.MBMS_Notification_3.MBMS_Session_Parameters_List.MBMS_Bearer_Identity;
             ASSERT_EQ(ids.list.count, 1);
             EXPECT_EQ(ids.list.item[0].count, 64);
             // The location keeps the length that was sent, so a reader can see that 80 - 64 = 16
             // bits were dropped.
             EXPECT_EQ(ids.loc[0], Loc(10, 80));
             // The bits kept are the first 64, in 8 bytes: byte 0 holds bits 10 to 17 and byte 7
             // holds bits 66 to 73.
             for (int k = 0; k < 8; ++k)
               EXPECT_EQ(ids.list.item[0].bits[k], PatternBits(10 + 8 * k, 8)) << k;
           }},
          {"one frequency description, in the notification and in channel parameters 2",
           [](Results& r) {
             int g = r.Open(kN3, 0, 0);
             int p = r.Open(kN3Ptm, 0, 0, g);
             int f = r.Open(kN3Ptmf, 0, 0, p);
             r.Leaf(kN3Ptmf + 2, 0, 0, 3, f);  // TSC
             r.Close(kN3Ptmf, 3);
             r.Close(kN3Ptm, 3);
             r.Close(kN3, 3);
             g = r.Open(kCp, 2, 20);
             p = r.Open(kCp + 76, 0, 20, g);  // its p-t-m channel description
             f = r.Open(kCp + 79, 0, 20, p);  // its frequency parameters
             // TSC lies 2 ids after its frequency parameters, 79 + 2 = 81, the same distance as in
             // kN3Ptmf + 2 above.
             r.Leaf(kCp + 81, 0, 21, 3, f);   // TSC
             r.Close(kCp + 79, 24);
             r.Close(kCp + 76, 24);
             r.Close(kCp, 24);
           },
           0,
           [](const R& r) {
             const auto& n3f =
                 r.MBMS_Notification_3.MBMS_p_t_m_channel_description.Frequency_Parameters;
             EXPECT_EQ(n3f.TSC, PatternBits(0, 3));
             EXPECT_EQ(n3f.loc[0], Loc(0, 3));
             // The count follows the highest index, 2 + 1 = 3. Elements 0 and 1 were not in the
             // results and stay empty, as the loop below checks.
             ASSERT_EQ(r.MBMS_Channel_Parameters.list.count, 3);
             const auto& e2 = r.MBMS_Channel_Parameters.list.item[2];
             EXPECT_EQ(e2.MBMS_p_t_m_channel_description_present, 1);
             EXPECT_EQ(e2.MBMS_p_t_m_channel_description.Frequency_Parameters_present, 1);
             EXPECT_EQ(e2.MBMS_p_t_m_channel_description.Frequency_Parameters.TSC,
                       PatternBits(21, 3));
             EXPECT_EQ(e2.MBMS_p_t_m_channel_description.Frequency_Parameters.loc[0], Loc(21, 3));
             for (int k = 0; k < 2; ++k)
               EXPECT_EQ(
                   r.MBMS_Channel_Parameters.list.item[k].MBMS_p_t_m_channel_description_present,
                   0);
             EXPECT_EQ(r.MBMS_Notification_3.MPRACH_description_present, 0);
           }},
          {"a 21st TMGI stops the pass with 20 kept",
           [](Results& r) {
             const int s = r.Open(kSessions, 0, 0);
             // The store pass works from the offsets in the list, so the TMGIs may overlap. Number
             // k starts at bit k, which gives each its own expected bits.
             for (int k = 0; k < 21; ++k) {
               const int t = r.Open(kTmgi, k, k, s);
               r.Leaf(kTmgi + 2, 0, k, 24, t);  // MBMS_SERVICE_ID
               r.Close(kTmgi, k + 24);
             }
             r.Close(kSessions, 50);
             // Placed after the TMGI that is one too many, to show whether the pass went on.
             // CN3_present has to stay 0.
             r.Leaf(kField_P2RestOctets_CN3, 0, 60, 2);
           },
           kDecodeTooMany,
           [](const R& r) {
             ASSERT_EQ(r.MBMS_Sessions_List.list.count, 1);
             EXPECT_EQ(r.MBMS_Sessions_List.list.item[0].TMGI.list.count, 20);
             EXPECT_EQ(r.MBMS_Sessions_List.list.item[0].TMGI.list.item[19].MBMS_SERVICE_ID,
                       PatternBits(19, 24));
             EXPECT_EQ(r.CN3_present, 0);
           }},
          {"a 21st channel-parameters element",
           [](Results& r) {
             // The leaves carry the list's own id, with k as the index and no children. Index 20
             // is the one refused.
             for (int k = 0; k < 21; ++k) r.Leaf(kCp, k, k, 1);
           },
           kDecodeTooMany, [](const R& r) { EXPECT_EQ(r.MBMS_Channel_Parameters.list.count, 20); }},
      });
}

TEST(Csn1Paging, P1ResultPass) {
  using R = rec::P1RestOctets;
  RunPass<R>(
      StoreCsn1_P1RestOctets,
      {
          {"a mobile allocation of 100 bits keeps 64 and locates 100",
           [](Results& r) { r.Leaf(kField_P1RestOctets_Mobile_Allocation, 0, 7, 100); }, 0,
           [](const R& r) {
             EXPECT_EQ(r.Mobile_Allocation_present, 1);
             EXPECT_EQ(r.Mobile_Allocation_bits, 64);
             // Byte 7 is the last one kept and starts at bit 7 + 7 * 8 = 63.
             EXPECT_EQ(r.Mobile_Allocation[7], PatternBits(7 + 56, 8));
             EXPECT_EQ(r.loc[6], Loc(7, 100));
             std::unique_ptr<NasStructValue> v(ToValue_P1RestOctets(&r));
             const auto* ma = BinaryAt(v->Member(6));
             EXPECT_EQ(ma->bitLength, 64u);
             EXPECT_EQ(ma->location, Loc(7, 100));
           }},
          {"an ETWS segment of 100 data bits",
           [](Results& r) {
             const int g = r.Open(kField_P1RestOctets_ETWS_Primary_Notification, 0, 0);
             r.Leaf(kField_P1RestOctets_ETWS_Primary_Notification_PNI, 0, 4, 1, g);
             r.Leaf(kField_P1RestOctets_ETWS_Primary_Notification_ETWS_Primary_Notification_Data, 0,
                    12, 100, g);
             r.Close(kField_P1RestOctets_ETWS_Primary_Notification, 112);
           },
           0,
           [](const R& r) {
             const auto& e = r.ETWS_Primary_Notification;
             EXPECT_EQ(r.ETWS_Primary_Notification_present, 1);
             EXPECT_EQ(e.ETWS_Primary_Notification_Data_bits, 64);
             EXPECT_EQ(e.loc[4], Loc(12, 100));
             EXPECT_EQ(e.Segment_Number_present, 0);
           }},
          {"two sessions, the second with two TMGIs",
           [](Results& r) {
             for (int s = 0; s < 2; ++s) {
               const int g = r.Open(kField_P1RestOctets_MBMS_Sessions_List, s, 40 * s);
               // The limit t <= s gives session 0 one TMGI and session 1 two.
               for (int t = 0; t <= s; ++t) {
                 const int i =
                     r.Open(kField_P1RestOctets_MBMS_Sessions_List_TMGI, t, 40 * s + 25 * t, g);
                 r.Leaf(kField_P1RestOctets_MBMS_Sessions_List_TMGI_MBMS_SERVICE_ID, 0,
                        40 * s + 25 * t + 1, 24, i);
                 r.Close(kField_P1RestOctets_MBMS_Sessions_List_TMGI, 40 * s + 25 * t + 25);
               }
               r.Close(kField_P1RestOctets_MBMS_Sessions_List, 40 * s + 30);
             }
           },
           0,
           [](const R& r) {
             ASSERT_EQ(r.MBMS_Sessions_List.list.count, 2);
             EXPECT_EQ(r.MBMS_Sessions_List.list.item[0].TMGI.list.count, 1);
             const auto& t = r.MBMS_Sessions_List.list.item[1].TMGI;
             ASSERT_EQ(t.list.count, 2);
             // Session 1 starts at bit 40, its second TMGI 25 bits later, and the service identity
             // one bit after that: 40 + 25 + 1 = 66.
             EXPECT_EQ(t.list.item[1].MBMS_SERVICE_ID, PatternBits(66, 24));
             EXPECT_EQ(t.list.item[1].loc[0], Loc(66, 24));
           }},
      });
}

TEST(Csn1Paging, ScramblingCodeOfTwelveBits) {
  using R = rec::CellSelIndAfterReleaseTCHandSDCCH;
  RunPass<R>(
      StoreCsn1_CellSelIndAfterReleaseTCHandSDCCH,
      {
          {"a scrambling code of 12 bits keeps 9 and locates 12",
           [](Results& r) {
             const int g =
                 r.Open(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description, 0, 0);
             r.Leaf(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_Scrambling_code,
                    0, 5, 12, g);
             r.Close(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description, 17);
           },
           0,
           [](const R& r) {
             ASSERT_EQ(r.UTRAN_FDD_Description.list.count, 1);
             const auto& d = r.UTRAN_FDD_Description.list.item[0];
             EXPECT_EQ(d.Scrambling_code_present, 1);
             EXPECT_EQ(d.Scrambling_code_bits, 9);
             EXPECT_EQ(d.Scrambling_code[0], PatternBits(5, 8));
             // Bits are packed from the high end of a byte, so the ninth bit, bit 13, is the top
             // bit of the second byte. The shift by 7 puts the expected bit there.
             EXPECT_EQ(d.Scrambling_code[1], PatternBits(13, 1) << 7);
             EXPECT_EQ(d.loc[5], Loc(5, 12));
           }},
      });
}

TEST(Csn1Paging, RandomAndCutInputs) {
  // Hammer gets a decoder, its converter and inputs to start from. For P2 that is the message
  // whose exact result P2Sessions checks.
  Hammer<rec::P1RestOctets>(
      DecodeCsn1_P1RestOctets, ToValue_P1RestOctets,
      {FromHex("D8 24 68 AC F1 3A BC DE FC 04 08 0C 10 14 18 1C 21 2B 2B 2B")});
  Hammer<rec::P2RestOctets>(DecodeCsn1_P2RestOctets, ToValue_P2RestOctets, {P2WithSessions()});
}

}  // namespace
}  // namespace nas
