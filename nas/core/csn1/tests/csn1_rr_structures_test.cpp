// Hand-made bit vectors through the grammars of the SI 10ter and measurement
// information bodies, the cell selection indicator, the IA rest octets, the
// RR packet uplink assignment and the SI 2quater rest octets: the fields each
// branch reports, their values and where they sit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nas/bits.h"
#include "nas/csn1.h"
#include "nas/csn1_fields.h"

namespace nas {
namespace {

using namespace csn1;

// Builds a test vector bit by bit, in the order the interpreter reads it. The methods that write
// return the object itself, so one chained statement can spell out a run of fields in grammar
// order. Each writer works from the current length, so the order of the calls is the layout of the
// vector.
struct Bits {
  std::vector<uint8_t> data;
  // Bits written so far, and so the position of the next one. Lh and PadTo depend on it, since the
  // pad pattern is tied to the place within the octet.
  int32_t n = 0;
  // Appends the low width bits of v, highest first; bits of v above width are dropped, and a width
  // of 0 or less writes nothing. The width may not exceed 64, the size of v. Put(5, 3) at n = 6
  // sets bit 6, leaves bit 7 clear, then opens a second octet and sets its top bit.
  Bits& Put(uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
      // A new octet starts as zero, so only the ones need to be set below. It is added when its
      // first bit is written, which keeps data at just the octets that n reaches into.
      if (n / 8 >= static_cast<int32_t>(data.size())) data.push_back(0);
      if ((v >> i) & 1) data[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
      ++n;
    }
    return *this;
  }
  // An L or H bit at the current position.
  Bits& Lh(bool h) {
    // The pad octet 0x2B is 00101011, so the pad bit depends on n % 8. L is the bit equal to the
    // pad bit and H is its inverse: at n = 0 the pad bit is 0 and H is written as 1, while at n =
    // 2 it is 1 and H is written as 0. A plain Put(1, 1) would therefore mean H at some positions
    // and L at others.
    const int pad = (0x2B >> (7 - n % 8)) & 1;
    return Put(h ? !pad : pad, 1);
  }
  // Fills with pad bits up to, but not including, position end. An L/H choice that falls in this
  // stretch reads as L. If n has already reached end nothing is written and nothing is cut off,
  // which is why long vectors check their length first.
  Bits& PadTo(int32_t end) {
    while (n < end) Put((0x2B >> (7 - n % 8)) & 1, 1);
    return *this;
  }
};

// One reported field: its opening entry, its length up to the next entry and
// the value of its bits.
struct Field {
  // The defaults make an empty field easy to tell from a decoded one, with one exception: value is
  // 0 in both cases. A test that expects the value 0 has to look at Count or id as well.
  int32_t id = -1;
  int32_t rep = -1;
  // Position of the first bit, counted from the start of the vector, since Decode starts its runs
  // at bit 0.
  int32_t pos = -1;
  // Distance to the next result entry, whichever that is. For a plain field this is its own
  // closing entry, so len is the true width. For a group it may be the opening entry of its first
  // member, so len is not the size of the group.
  int32_t len = -1;
  // The bits read as an unsigned number, first bit highest. A field longer than 64 bits gives its
  // first 64.
  uint64_t value = 0;
  int32_t parent = -1;  // index into the field list, -1 at the top level
};

// The outcome of one run in a form that tests can query. The fields stand in the order the
// interpreter opened them, and their parent indices point into this same list, so a Field is only
// meaningful together with the Decoded it came from.
struct Decoded {
  int32_t result = 0;
  std::vector<Field> fields;

  // The k-th field with this id, or an empty field.
  Field Get(int32_t id, int k = 0) const {
    // k counts the matches over the whole list, whatever their parents, so it is not the
    // repetition index. It goes down only when the id matches, because the && skips the right side
    // otherwise; k = 1 thus passes over the first match and returns the second.
    for (const Field& f : fields)
      if (f.id == id && k-- == 0) return f;
    return Field{};
  }
  // Counts openings only, as Decode leaves out the closing entries. This is how the tests show
  // that an optional branch was not taken, since Get on a missing field would still return
  // something.
  int Count(int32_t id) const {
    int c = 0;
    for (const Field& f : fields) c += f.id == id;
    return c;
  }
  // The repetition index of the entry n levels above the field.
  int32_t RepUp(const Field& f, int n) const {
    // Walks up a copy through the parent indices. With n = 0 the field's own repetition comes
    // back; n = 1 gives that of the group around it, n = 2 that of the next group out.
    Field g = f;
    for (int i = 0; i < n; ++i) {
      // The walk has left the top level. The value -2 differs from the -1 that an empty field
      // carries as its repetition.
      if (g.parent < 0) return -2;
      g = fields[static_cast<size_t>(g.parent)];
    }
    return g.rep;
  }
};

// Runs the grammar of one structure over the first bits of b and turns the flat result list into
// fields. The result is the number of bits taken, or -1 when the structure does not match. The
// argument bits may be smaller than b.n, which lets a test cut a vector short, but it may not go
// past the octets that b holds.
Decoded Decode(int32_t number, const Bits& b, int32_t bits) {
  auto ctx = std::make_unique<Csn1Context>();
  const int32_t entry = Csn1EntryOf(&Csn1Program, number);
  EXPECT_GE(entry, 0) << number;
  Decoded d;
  // EXPECT_GE reports the failure but does not stop the function, so the negative entry has to be
  // kept away from Csn1Init here.
  if (entry < 0) return d;
  Csn1Init(ctx.get(), &Csn1Program, entry, b.data.data(), 0, bits, 0);
  // Without a structure number the run still counts its bits but records no results, so it has to
  // be set before Csn1Run.
  ctx->structureNumber = static_cast<int16_t>(number);
  d.result = Csn1Run(ctx.get(), nullptr);
  // Maps a position in the interpreter's result list to a position in d.fields. The two drift
  // apart as soon as a closing entry is skipped; entries with no field of their own keep -1.
  std::vector<int32_t> index(static_cast<size_t>(ctx->resultCount), -1);
  for (int32_t i = 0; i < ctx->resultCount; ++i) {
    const Csn1ResultEntry& e = ctx->results[i];
    // A negative repetition index marks the closing entry of a field. It is dropped here, but its
    // position still serves as the end of the field opened before it.
    if (e.repetitionIndex < 0) continue;
    Field f;
    f.id = e.fieldId;
    f.rep = e.repetitionIndex;
    f.pos = e.bitPosition;
    // The very last entry has nothing after it to measure against and gets length 0.
    f.len = i + 1 < ctx->resultCount ? ctx->results[i + 1].bitPosition - e.bitPosition : 0;
    // Reads the value straight from the input octets, not from the interpreter, so a wrong
    // position or length shows up as a wrong value.
    for (int32_t k = 0; k < f.len && k < 64; ++k) {
      const int32_t p = f.pos + k;
      f.value = (f.value << 1) | ((b.data[static_cast<size_t>(p / 8)] >> (7 - p % 8)) & 1);
    }
    // Parents come before their members in the result list, so the index of the parent is already
    // filled in. It has to be translated, because e.parent counts closing entries too.
    f.parent = e.parent >= 0 ? index[static_cast<size_t>(e.parent)] : -1;
    index[static_cast<size_t>(i)] = static_cast<int32_t>(d.fields.size());
    d.fields.push_back(f);
  }
  return d;
}

// Covers both sides of the choice after the sequence number: a 0 leads to a 5-bit list position, a
// 1 to a 10-bit ARFCN. A presence bit ahead of the BSIC is then set in one vector and clear in the
// other.
TEST(Csn1RrStructuresTest, Si10terBodyEitherPositionOrArfcn) {
  // The 128 bits of the cell channel description after the header are
  // passed over.
  Bits a;  // position in the SI 5 list, with a BSIC
  a.Put(1, 2).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32);
  // The header and the skipped bits end at 130. Then 2 bits of sequence, the choice bit, 5 bits of
  // position, the presence bit and 6 bits of BSIC lead to 145, where the NCH position is expected.
  a.Put(2, 2).Put(0, 1).Put(17, 5).Put(1, 1).Put(33, 6).Put(5, 5).PadTo(168);
  Decoded d = Decode(kStruct_SYSTEM_INFORMATION_TYPE_10ter_BODY, a, 168);
  EXPECT_EQ(d.result, 168);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_short_layer_2_header).value, 1u);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_SI10bis_Sequence).value, 2u);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_Position_in_SI5_list).value, 17u);
  EXPECT_EQ(d.Count(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_BCCH_ARFCN), 0);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_BSIC).value, 33u);
  const Field nch = d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_NCH_Position);
  EXPECT_EQ(nch.value, 5u);
  EXPECT_EQ(nch.pos, 145);

  Bits b;  // an ARFCN, no BSIC
  b.Put(0, 2).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32);
  // With the longer ARFCN and no BSIC the NCH position takes bits 144 to 148. The last run of this
  // test is given 146 bits, so its input ends inside that field.
  b.Put(3, 2).Put(1, 1).Put(1000, 10).Put(0, 1).Put(31, 5).PadTo(160);
  d = Decode(kStruct_SYSTEM_INFORMATION_TYPE_10ter_BODY, b, 160);
  EXPECT_EQ(d.result, 160);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_BCCH_ARFCN).value, 1000u);
  EXPECT_EQ(d.Count(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_Position_in_SI5_list), 0);
  EXPECT_EQ(d.Count(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_BSIC), 0);
  EXPECT_EQ(d.Get(kField_SYSTEM_INFORMATION_TYPE_10ter_BODY_NCH_Position).value, 31u);

  // The NCH position must be there.
  EXPECT_EQ(Decode(kStruct_SYSTEM_INFORMATION_TYPE_10ter_BODY, b, 146).result, -1);
}

// The first three bits select the kind of description: 0 for GSM, 1 for UTRAN FDD here. The
// elements follow as a list in which a 1 announces one more element and a 0 ends it.
TEST(Csn1RrStructuresTest, CellSelectionIndicatorGsmAndUtranFdd) {
  Bits g;
  g.Put(0, 3);
  g.Put(1, 1).Put(1, 1).Put(512, 10).Put(40, 6);
  g.Put(1, 1).Put(0, 1).Put(3, 10).Put(7, 6);
  g.Put(0, 1).Put(0, 4);
  Decoded d = Decode(kStruct_CellSelIndAfterReleaseTCHandSDCCH, g, g.n);
  EXPECT_EQ(d.result, g.n);
  EXPECT_EQ(d.Count(kField_CellSelIndAfterReleaseTCHandSDCCH_GSM_Description), 2);
  const Field arfcn = d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_GSM_Description_ARFCN, 1);
  EXPECT_EQ(arfcn.value, 3u);
  // The ARFCN is the second one found, and its parent is the second GSM description, hence
  // repetition 1.
  EXPECT_EQ(d.RepUp(arfcn, 1), 1);
  EXPECT_EQ(d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_GSM_Description_BSIC).value, 40u);

  // Two FDD frequencies: one cell read as diversity and scrambling code, then
  // a list of two cells in its range-coded form.
  Bits f;
  f.Put(1, 3);
  // Elements for the two frequencies differ on purpose: this one has no bandwidth and goes to
  // Diversity and Scrambling_code, the next has a bandwidth and goes to the range-coded cell
  // information.
  f.Put(1, 1).Put(0, 1).Put(10700, 14).Put(1, 1).Put(1, 1).Put(1, 5).Put(1, 1).Put(300, 9);
  f.Put(1, 1).Put(1, 1).Put(5, 3).Put(10563, 14).Put(1, 1).Put(0, 1).Put(2, 5);
  // The width of the cell information follows from the number of cells, so the test asks
  // Range1024BitEnd for it in place of a fixed number.
  const int info = Range1024BitEnd(2);
  // A width of 0 or less would make the Put below write nothing, and the length check at the end
  // would no longer say anything about the list.
  ASSERT_GT(info, 0);
  f.Put(0x15555, info);
  f.Put(0, 1);
  const int32_t end = f.n;
  // Rounds the length up to a whole octet. The run is expected to take these pad bits too, so its
  // result is f.n and not end.
  f.PadTo(((end + 7) / 8) * 8);
  d = Decode(kStruct_CellSelIndAfterReleaseTCHandSDCCH, f, f.n);
  EXPECT_EQ(d.result, f.n);
  EXPECT_EQ(d.Count(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description), 2);
  EXPECT_EQ(d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_FDD_ARFCN).value,
            10700u);
  const Field div = d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_Diversity);
  EXPECT_EQ(div.value, 1u);
  EXPECT_EQ(d.RepUp(div, 1), 0);
  const Field sc =
      d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_Scrambling_code);
  EXPECT_EQ(sc.value, 300u);
  EXPECT_EQ(sc.len, 9);
  const Field bw =
      d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_Bandwidth_FDD);
  EXPECT_EQ(bw.value, 5u);
  EXPECT_EQ(d.RepUp(bw, 1), 1);
  const Field cells = d.Get(
      kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_FDD_CELL_INFORMATION_Field);
  EXPECT_EQ(cells.len, info);
  EXPECT_EQ(d.RepUp(cells, 1), 1);
  // The second frequency took the other branch, so the one Diversity belongs to the first.
  EXPECT_EQ(d.Count(kField_CellSelIndAfterReleaseTCHandSDCCH_UTRAN_FDD_Description_Diversity), 1);
}

// Follows one description with every optional part filled in, then a second with just an EARFCN,
// to show that the lists inside the first do not swallow the start of the second.
TEST(Csn1RrStructuresTest, CellSelectionIndicatorEutranWithNotAllowedCells) {
  Bits b;
  b.Put(3, 3);
  b.Put(1, 1).Put(6300, 16).Put(1, 1).Put(3, 3);
  b.Put(1, 1);                                              // not allowed cells
  b.Put(1, 1).Put(100, 9).Put(1, 1).Put(200, 9).Put(0, 1);  // two PCIDs
  b.Put(1, 1).Put(5, 6);                                    // bitmap group
  // The 3-bit length holds one less than the number of pattern bits: 2 stands for three bits, here
  // 101. The 1 after them is the sense, and the 0 ends the list of patterns.
  b.Put(1, 1).Put(2, 3).Put(5, 3).Put(1, 1).Put(0, 1);      // a pattern of 2 + 1 bits
  b.Put(1, 1).Put(77, 9);                                   // target PCID
  // The second element: its EARFCN is followed by three zeros, one for each optional part it
  // leaves out.
  b.Put(1, 1).Put(65535, 16).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Put(0, 1);
  b.PadTo(((b.n + 7) / 8) * 8);
  Decoded d = Decode(kStruct_CellSelIndAfterReleaseTCHandSDCCH, b, b.n);
  EXPECT_EQ(d.result, b.n);
  EXPECT_EQ(d.Count(kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description), 2);
  EXPECT_EQ(d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_EARFCN, 1).value,
            65535u);
  const Field pcid =
      d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_Not_Allowed_Cells_PCID, 1);
  EXPECT_EQ(pcid.value, 200u);
  EXPECT_EQ(pcid.rep, 1);
  EXPECT_EQ(d.RepUp(pcid, 2), 0);  // the element two levels up
  EXPECT_EQ(
      d.Get(
           kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_Not_Allowed_Cells_PCID_BITMAP_GROUP)
          .value,
      5u);
  const Field pattern = d.Get(
      kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_Not_Allowed_Cells_PCID_Pattern);
  EXPECT_EQ(pattern.len, 3);
  EXPECT_EQ(pattern.value, 5u);
  EXPECT_EQ(
      d.Get(
           kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_Not_Allowed_Cells_PCID_pattern_sense)
          .value,
      1u);
  EXPECT_EQ(d.Get(kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_TARGET_PCID).value,
            77u);
  // The clear presence bit of the second element must not yield a field.
  EXPECT_EQ(d.Count(kField_CellSelIndAfterReleaseTCHandSDCCH_E_UTRAN_Description_TARGET_PCID), 1);

  // A technology selector of 1xx names no description.
  Bits bad;
  bad.Put(4, 3).Put(0, 5);
  EXPECT_EQ(Decode(kStruct_CellSelIndAfterReleaseTCHandSDCCH, bad, 8).result, -1);
}

// The first two L/H bits pick the branch, and each vector here takes a different one. Their
// meaning depends on the position, so these vectors use Lh for them and Put for plain bits.
TEST(Csn1RrStructuresTest, IaRestOctetsBranches) {
  // LL, compressed inter-RAT handover info indicated.
  Bits ll;
  // The H at bit 2 falls on a pad bit of 1 and is written as 0, so the first four bits are all 0.
  // The indicator is reported at the position of that H.
  ll.Lh(false).Lh(false).Lh(true).Lh(false).PadTo(16);
  Decoded d = Decode(kStruct_IARestOctets, ll, 16);
  EXPECT_EQ(d.result, 16);
  EXPECT_EQ(d.Count(kField_IARestOctets_LL_detected), 1);
  EXPECT_EQ(d.Count(kField_IARestOctets_Compressed_Inter_RAT_HO_INFO_IND), 1);
  EXPECT_EQ(d.Get(kField_IARestOctets_Compressed_Inter_RAT_HO_INFO_IND).pos, 2);

  // HL: frequency parameters of two octets, MAIO and one octet of allocation.
  Bits hl;
  // The length counts octets and covers everything up to the end of the allocation: 2 octets are
  // 16 bits, of which 2 leading bits and 6 bits of MAIO leave 8 for Mobile_Allocation.
  hl.Lh(true).Lh(false).Put(2, 6).Put(0, 2).Put(5, 6).Put(0xA5, 8).Lh(false).Lh(false).PadTo(32);
  d = Decode(kStruct_IARestOctets, hl, 32);
  EXPECT_EQ(d.result, 32);
  EXPECT_EQ(d.Get(kField_IARestOctets_Length_of_frequency_parameters).value, 2u);
  EXPECT_EQ(d.Get(kField_IARestOctets_MAIO).value, 5u);
  const Field ma = d.Get(kField_IARestOctets_Mobile_Allocation);
  EXPECT_EQ(ma.len, 8);
  EXPECT_EQ(ma.value, 0xA5u);
  EXPECT_EQ(d.Count(kField_IARestOctets_Compressed_Inter_RAT_HO_INFO_IND), 0);
  // A length of 0 carries no frequency parameters.
  Bits hl0;
  hl0.Lh(true).Lh(false).Put(0, 6).Lh(false).PadTo(16);
  d = Decode(kStruct_IARestOctets, hl0, 16);
  EXPECT_EQ(d.result, 16);
  // The length itself is still reported when it is 0; only what it would cover is missing.
  EXPECT_EQ(d.Count(kField_IARestOctets_Length_of_frequency_parameters), 1);
  EXPECT_EQ(d.Count(kField_IARestOctets_MAIO), 0);

  // HH: packet downlink assignment.
  Bits hh;
  hh.Lh(true).Lh(true).Put(1, 2).Put(0xDEADBEEF, 32);
  hh.Put(1, 1).Put(7, 5).Put(1, 1).Put(0, 1).Put(9, 5).Put(0, 1).Put(1, 1);
  hh.Put(0, 1).Put(1, 1).Put(0x1234, 16).Put(1, 1).Put(6, 4).Put(0, 1).Put(1, 1);
  // This H stands at bit 76, the fifth bit of its octet, where the pad bit is 1, so it is written
  // as 0. The bits added above it decide this, and Lh works it out again if they change.
  hh.Lh(true).Put(20, 5).Put(2, 2).Put(0, 1);  // R99: window size, LQ mode
  hh.Lh(false).Lh(false).Lh(false).Lh(false);
  hh.PadTo(96);
  d = Decode(kStruct_IARestOctets, hh, 96);
  EXPECT_EQ(d.result, 96);
  EXPECT_EQ(d.Count(kField_IARestOctets_HH_detected), 1);
  EXPECT_EQ(d.Count(kField_IARestOctets_Packet_Downlink_Assignment), 1);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_TLLI).value, 0xDEADBEEFu);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_TFI_ASSIGNMENT).value, 7u);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_GAMMA).value, 9u);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_TA_VALID).value, 1u);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_TBF_STARTING_TIME).value, 0x1234u);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_P0).value, 6u);
  EXPECT_EQ(d.Get(kField_IARestOctets_Packet_Downlink_Assignment_PR_MODE).value, 1u);
  EXPECT_EQ(
      d.Get(kField_IARestOctets_Packet_Downlink_Assignment_EGPRS_Window_Size_EGPRS_Window_Size)
          .value,
      20u);
  EXPECT_EQ(
      d.Get(kField_IARestOctets_Packet_Downlink_Assignment_LINK_QUALITY_MEASUREMENT_MODE).value,
      2u);
  EXPECT_EQ(d.Count(kField_IARestOctets_Packet_Downlink_Assignment_PFI), 0);
}

// The L H branch, with an access technology list and the additions for RTTI. The first vector uses
// USF mode 0, which carries extra USFs, and the second uses mode 1, which does not.
TEST(Csn1RrStructuresTest, IaRestOctetsEgprsUplinkWithRttiAdditions) {
  Bits b;
  b.Lh(false).Lh(true).Put(0, 2).Put(21, 5);
  b.Put(1, 1).Put(3, 4).Put(1, 1).Put(5, 4).Put(0, 1);  // two access technologies
  b.Put(1, 1).Put(10, 5).Put(1, 1).Put(0, 1).Put(4, 3).Put(1, 1).Put(0, 1);
  b.Put(9, 4).Put(1, 1).Put(0, 1).Put(1, 1).Put(17,
                                                5);  // MCS, TLLI coding, no BEP, resegment, window
  b.Put(0, 1).Put(12, 5).Put(0, 1).Put(0, 1);        // gamma
  // The mode bit 0 makes the assignment carry a further USF after the first. With mode 1 in the
  // second vector, the bits after the pair go straight on to the next optional part.
  b.Lh(true).Put(1, 1).Put(0, 1).Put(6, 3).Put(2, 3);  // RTTI, USF mode 0, pair 6, one extra USF
  b.Put(1, 1).Put(3, 3).Put(5, 3);                     // USF2 and its extra USF
  b.Put(1, 1).Put(0x5A, 8).Put(2, 2);                  // time-based reporting
  b.Lh(false).PadTo(104);
  Decoded d = Decode(kStruct_IARestOctets, b, 104);
  EXPECT_EQ(d.result, 104);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_Extended_RA).value, 21u);
  const Field tech = d.Get(
      kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_Access_Technologies_Request_Access_Technology_Type,
      1);
  EXPECT_EQ(tech.value, 5u);
  // Repetition counts from 0, so the second technology in the list has index 1.
  EXPECT_EQ(tech.rep, 1);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_USF).value, 4u);
  EXPECT_EQ(
      d.Get(
           kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_EGPRS_CHANNEL_CODING_COMMAND_EGPRS_MCS)
          .value,
      9u);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_GAMMA).value, 12u);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_PDCH_PAIR_INDICATION).value,
            6u);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_Additional_USF).value, 2u);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_USF2).value, 3u);
  const Field usf2 = d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_Additional_USF2);
  EXPECT_EQ(usf2.len, 3);
  EXPECT_EQ(usf2.value, 5u);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_REPORTED_TIMESLOTS).value,
            0x5Au);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_TSH).value, 2u);
  // This looks at the id constant, not at decoded data. The other checks here use ids by name and
  // would still pass if the fields were renumbered; this one would not.
  EXPECT_EQ(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_TSH, 1375);

  // RTTI USF mode 1: no extra USFs.
  Bits c;
  // The list of access technologies is empty here: the 0 that ends it comes right after the
  // Extended_RA.
  c.Lh(false).Lh(true).Put(0, 2).Put(21, 5).Put(0, 1);
  c.Put(1, 1).Put(10, 5).Put(1, 1).Put(0, 1).Put(4, 3).Put(1, 1).Put(0, 1);
  c.Put(9, 4).Put(1, 1).Put(0, 1).Put(1, 1).Put(17, 5).Put(0, 1).Put(12, 5).Put(0, 1).Put(0, 1);
  c.Lh(true).Put(1, 1).Put(1, 1).Put(6, 3).Put(0, 1).Put(0, 1);
  c.Lh(false).PadTo(72);
  d = Decode(kStruct_IARestOctets, c, 72);
  EXPECT_EQ(d.result, 72);
  EXPECT_EQ(d.Get(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_RTTI_USF_MODE).value, 1u);
  EXPECT_EQ(d.Count(kField_IARestOctets_EGPRS_Packet_Uplink_Assignment_Additional_USF), 0);
}

// Covers the allocation with USF and gamma for each timeslot, and then the one with a bitmap. The
// two bits after the timing advance choose between them: 1 for dynamic, 3 for fixed.
TEST(Csn1RrStructuresTest, PacketUplinkDynamicAllocationWithPowerControl) {
  Bits b;
  b.Put(2, 2).Put(1, 1).Put(1, 1).Put(33, 6).Put(0, 1);
  b.Put(1, 2).Put(0, 1).Put(1, 1).Put(3, 4).Put(1, 1).Put(1, 1).Put(1, 1).Put(17, 5).Put(0, 1);
  b.Put(1, 1).Put(10, 4).Put(1, 1).Put(5, 3).Put(20, 5);
  // Timeslots 1 to 6 are left out with a single 0 each. All eight need their presence bit, or the
  // values for timeslot 7 would be taken for an earlier one.
  for (int t = 1; t < 7; ++t) b.Put(0, 1);
  b.Put(1, 1).Put(2, 3).Put(31, 5);
  b.Put(0, 1).Put(0, 1).Put(0, 1);  // no R99 fields, no later additions
  b.PadTo(64);
  Decoded d = Decode(kStruct_RRPacketUplinkAssignment, b, 64);
  EXPECT_EQ(d.result, 64);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_CHANNEL_CODING_COMMAND).value, 2u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Packet_Timing_Advance_TIMING_ADVANCE_VALUE).value,
            33u);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_Dynamic_Allocation), 1);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_P0).value, 3u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_UPLINK_TFI_ASSIGNMENT).value,
            17u);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_Dynamic_Allocation_RLC_DATA_BLOCKS_GRANTED), 0);
  const Field alpha = d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_ALPHA);
  EXPECT_EQ(alpha.value, 10u);
  EXPECT_EQ(alpha.len, 4);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_USF_TN0).value, 5u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_GAMMA_TN0).value, 20u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_USF_TN7).value, 2u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Dynamic_Allocation_GAMMA_TN7).value, 31u);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_Dynamic_Allocation_USF_TN3), 0);
  // The field lies behind the first of the three closing zeros, so it must not be reported.
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_EGPRS_MCS_MODE), 0);

  // A fixed allocation of an earlier release, with its bitmap.
  Bits f;
  f.Put(0, 2).Put(0, 1).Put(0, 1).Put(0, 1).Put(3, 2);
  f.Put(1, 1).Put(9, 5).Put(1, 1).Put(4, 3).Put(0, 1).Put(0, 1).Put(0x81, 8).Put(1, 1);
  // The 7-bit number 5 is the exact length of the bitmap, without the offset of one that the
  // pattern lengths have: five bits follow, 11011.
  f.Put(0, 1).Put(1, 1).Put(5, 7).Put(0x1B, 5);
  f.Put(0, 1).Put(0, 1).Put(0, 1).PadTo(48);
  d = Decode(kStruct_RRPacketUplinkAssignment, f, 48);
  EXPECT_EQ(d.result, 48);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Fixed_Allocation_TIMESLOT_ALLOCATION).value,
            0x81u);
  const Field bitmap = d.Get(kField_RRPacketUplinkAssignment_Fixed_Allocation_ALLOCATION_BITMAP);
  EXPECT_EQ(bitmap.len, 5);
  EXPECT_EQ(bitmap.value, 0x1Bu);
}

// Checks the deepest nesting in this structure, USF assignments inside TBF assignments inside the
// allocation, and that the fields of later releases are still found in place after it.
TEST(Csn1RrStructuresTest, PacketUplinkMultipleTbfAndLaterReleases) {
  Bits b;
  b.Put(1, 2).Put(0, 1).Put(0, 1).Put(1, 1).Put(2, 4).Put(3, 3);
  b.Put(0, 2).Put(0, 1);            // multiple TBF allocation
  b.Put(1, 1).Put(0, 1).Put(1, 1);  // timeslot description follows
  b.Put(0, 1);                      // without power control
  const int gran[8] = {1, 0, 1, 1, 0, 0, 0, 1};
  // An absent timeslot costs one bit, a present one two: its flag and its granularity. With four
  // of the eight present this part takes 12 bits and must yield four granularity fields.
  for (int t = 0; t < 8; ++t) {
    b.Put(gran[t] ? 1 : 0, 1);
    if (gran[t]) b.Put(t & 1, 1);
  }
  // TBF 0: one USF; TBF 1: two USF assignments; TBF 2: an EGPRS window size.
  b.Put(1, 1).Put(10, 7).Put(1, 1).Put(4, 5).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(6, 3);
  b.Put(1, 1).Put(11, 7).Put(0, 1).Put(5, 5).Put(1, 1).Put(2, 2).Put(1, 1).Put(7, 4).Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(3, 3).Put(0, 1);
  b.Put(1, 1).Put(12, 7).Put(1, 1).Put(6, 5).Put(0, 1).Put(0, 1).Put(1, 1).Put(9, 5).Put(0, 1).Put(
      2, 3);
  b.Put(0, 1);
  b.Put(1, 1).Put(8, 4).Put(1, 1).Put(15, 5);  // EGPRS MCS mode, resegment, window size
  b.Put(0, 1);
  b.Put(1, 1);                                                    // Rel-7
  b.Put(1, 1).Put(1, 1);                                          // RLC mode
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(9, 5).Put(0, 1);  // NPM items
  b.Put(2, 2).Put(0, 1).Put(1, 1).Put(1, 1).Put(0xAA, 8).Put(3, 2);
  b.Put(0, 1);  // no Rel-8
  b.PadTo(((b.n + 7) / 8) * 8);
  Decoded d = Decode(kStruct_RRPacketUplinkAssignment, b, b.n);
  EXPECT_EQ(d.result, b.n);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation), 1);
  EXPECT_EQ(
      d.Count(
          kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Timeslot_description_USF_GRANULARITY),
      4);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment),
            3);
  const Field pfi =
      d.Get(kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment_PFI, 2);
  EXPECT_EQ(pfi.value, 12u);
  EXPECT_EQ(d.RepUp(pfi, 1), 2);
  // This is the first USF_ALLOCATION in the list, and yet it belongs to the second assignment,
  // because the first assignment carries none.
  const Field usf = d.Get(
      kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment_USF_Assignment_USF_ALLOCATION);
  EXPECT_EQ(usf.value, 3u);
  EXPECT_EQ(d.RepUp(usf, 1), 1);  // the second USF assignment
  EXPECT_EQ(d.RepUp(usf, 2), 1);  // of the second TBF
  EXPECT_EQ(
      d.Count(
          kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment_USF_Assignment),
      2);
  // Each assignment may have its own coding command and window size; these are separate fields
  // from those of the whole message, which are checked further down with the values 8 and 15.
  EXPECT_EQ(
      d.Get(
           kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment_EGPRS_Channel_Coding_Command_EGPRS_Modulation_and_Coding_Scheme)
          .value,
      7u);
  EXPECT_EQ(
      d.Get(
           kField_RRPacketUplinkAssignment_Multiple_TBF_Allocation_Uplink_TBF_Assignment_EGPRS_Window_Size_EGPRS_Window_Size)
          .value,
      9u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_EGPRS_MCS_MODE).value, 8u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_EGPRS_Window_Size_EGPRS_Window_Size).value, 15u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_RLC_MODE).value, 1u);
  EXPECT_EQ(d.Count(kField_RRPacketUplinkAssignment_NPM_Transfer_Time), 1);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_NPM_Transfer_Time).value, 9u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_Uplink_EGPRS_Level_EGPRS_Level).value, 2u);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_REPORTED_TIMESLOTS).value, 0xAAu);
  EXPECT_EQ(d.Get(kField_RRPacketUplinkAssignment_TSH).value, 3u);
}

// Strings together nearly every optional part of the body in one vector, so an error in the length
// of any part shifts the ones behind it and shows up in their values.
TEST(Csn1RrStructuresTest, MeasurementInformationBody) {
  Bits b;
  b.Put(0, 2).Put(1, 1).Put(0, 1).Put(1, 1).Put(3, 4).Put(7, 4).Put(1, 1).Put(1, 1).Put(0, 1).Put(
      1, 1);
  // Real time differences: a 6-bit section with two RTD structs, a 12-bit one.
  b.Put(1, 1);
  // The lists in this part work the other way round: a 0 announces one more item and a 1 ends the
  // list. The values 11 and 12 are closed by a 1, and the 0 that starts the next line opens a
  // second struct with 13.
  b.Put(1, 1).Put(1, 1).Put(4, 5).Put(0, 1).Put(11, 6).Put(0, 1).Put(12, 6).Put(1, 1);
  b.Put(0, 1).Put(0, 1).Put(13, 6).Put(1, 1).Put(1, 1);
  b.Put(1, 1).Put(1, 1).Put(9, 5).Put(0, 1).Put(0xABC, 12).Put(1, 1).Put(1, 1);
  // BSIC description with two more BSICs.
  b.Put(1, 1).Put(0, 1).Put(21, 6).Put(2, 7).Put(1, 1).Put(22, 6).Put(0, 1).Put(23, 6);
  b.Put(0, 1).Put(0, 1);
  // The extension length is stored as one less than the number of bits, so 2 covers the three bits
  // written after it.
  b.Put(1, 1).Put(2, 8).Put(5, 3);  // extension of 3 bits
  // 3G neighbour cells: one FDD frequency with one cell, one CDMA2000 cell.
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(9, 7).Put(0, 1);
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(10600, 14).Put(0, 1).Put(1, 5).Put(
      0x155, Range1024BitEnd(1));
  b.Put(0, 1).Put(0, 1);
  b.Put(1, 1)
      .Put(4, 5)
      .Put(600, 11)
      .Put(1, 5)
      .Put(300, 9)
      .Put(1, 1)
      .Put(1, 3)
      .Put(2, 2)
      .Put(2, 3)
      .Put(0xFF, 8);
  b.Put(0, 1);
  b.Lh(true).Put(1, 1).Put(1, 1).Put(40, 6).Lh(true).Put(1, 1).Put(3, 3).Put(4, 3).Put(0, 1).Lh(
      false);
  b.PadTo(((b.n + 7) / 8) * 8);
  Decoded d = Decode(kStruct_Measurement_information_BODY, b, b.n);
  EXPECT_EQ(d.result, b.n);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY_MI_COUNT).value, 7u);
  const Field start2 = d.Get(
      kField_Measurement_information_BODY_Real_Time_Difference_Description_BA_Index_Start_RTD, 1);
  EXPECT_EQ(start2.value, 9u);
  EXPECT_EQ(start2.rep, 1);
  EXPECT_EQ(
      d.Count(kField_Measurement_information_BODY_Real_Time_Difference_Description_RTD_Struct), 3);
  const Field rtd12 =
      d.Get(kField_Measurement_information_BODY_Real_Time_Difference_Description_RTD_Struct_RTD, 3);
  // The 12-bit section reports under the same ids as the 6-bit one and goes on with their
  // numbering: its struct is the third, with index 2, and its value is the fourth RTD of the whole
  // body.
  EXPECT_EQ(rtd12.len, 12);
  EXPECT_EQ(rtd12.value, 0xABCu);
  EXPECT_EQ(d.RepUp(rtd12, 1), 2);
  const Field rtd =
      d.Get(kField_Measurement_information_BODY_Real_Time_Difference_Description_RTD_Struct_RTD, 1);
  EXPECT_EQ(rtd.value, 12u);
  EXPECT_EQ(rtd.rep, 1);
  EXPECT_EQ(d.Count(kField_Measurement_information_BODY_BSIC_Description_BSIC), 3);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY_BSIC_Description_BSIC, 2).value, 23u);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY_BSIC_Description_BSIC, 2).rep, 2);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY_extension_length).value, 2u);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY_p3G_Neighbour_Cell_Description_Index_Start_3G)
                .value,
            9u);
  EXPECT_EQ(
      d.Get(
           kField_Measurement_information_BODY_p3G_Neighbour_Cell_Description_UTRAN_FDD_Description_Repeated_UTRAN_FDD_Neighbour_Cells_FDD_ARFCN)
          .value,
      10600u);
  EXPECT_EQ(
      d.Get(
           kField_Measurement_information_BODY_p3G_Neighbour_Cell_Description_UTRAN_FDD_Description_Repeated_UTRAN_FDD_Neighbour_Cells_FDD_CELL_INFORMATION_Field)
          .len,
      Range1024BitEnd(1));
  EXPECT_EQ(
      d.Get(
           kField_Measurement_information_BODY_p3G_Neighbour_Cell_Description_CDMA2000_Description_Pilot_PN_offset)
          .value,
      300u);
  const Field walsh = d.Get(
      kField_Measurement_information_BODY_p3G_Neighbour_Cell_Description_CDMA2000_Description_AUX_PILOT_WALSH);
  EXPECT_EQ(walsh.len, 8);
  EXPECT_EQ(walsh.value, 0xFFu);
  EXPECT_EQ(
      d.Get(
           kField_Measurement_information_BODY__3G_ADDITIONAL_MEASUREMENT_Parameters_Description_2_FDD_REPORTING_THRESHOLD_2)
          .value,
      40u);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY__700_REPORTING_OFFSET).value, 3u);
  EXPECT_EQ(d.Get(kField_Measurement_information_BODY__700_REPORTING_THRESHOLD).value, 4u);
  // The 0 after the two values for 700 leaves out the part for 810.
  EXPECT_EQ(d.Count(kField_Measurement_information_BODY__810_REPORTING_OFFSET), 0);
}

// The leading fields and the extension with the CCN support description.
Bits Si2quaterHead(int ccnCells) {
  Bits b;
  b.Put(1, 1).Put(0, 1).Put(1, 1).Put(15, 4).Put(15, 4);
  b.Put(0, 6);
  // The length has to count everything in the extension: one presence bit, 7 bits of count, one
  // bit for each cell and the four trailing bits. Three cells make 15, which is stored as 14.
  const int ext = 1 + 7 + ccnCells + 4;  // four bits of later releases
  b.Put(1, 1).Put(ext - 1, 8).Put(1, 1).Put(ccnCells, 7);
  for (int i = 0; i < ccnCells; ++i) b.Put(i & 1, 1);
  // These bits have no field in the tests but are inside the announced length. The run has to skip
  // them; as ones they would be read as presence bits if it stopped too early.
  b.Put(0xF, 4);
  return b;
}

// Puts the extension, a 3G frequency, the E-UTRAN neighbours and the not allowed cells into one
// message of 160 bits. Many flags between them are zeros for parts left out, so the number of
// those zeros matters as much as the values.
TEST(Csn1RrStructuresTest, Si2quaterExtensionNeighboursAndPriorities) {
  Bits b = Si2quaterHead(3);
  b.Put(1, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(0, 1);  // 3G neighbour cells, FDD
  // The number of cells is 0, so the cell information is reported with no bits. Its expected
  // length of 0 still proves that it was found, as an empty Field has -1.
  b.Put(1, 1).Put(0, 1).Put(16383, 14).Put(1, 1).Put(0, 5).Put(0, 1).Put(0, 1);
  b.Put(0, 1).Put(0, 1);
  b.Lh(true).Put(0, 1).Put(0, 1).Lh(true).Put(1, 1).Lh(true).Put(0, 1).Put(0, 1).Lh(true);
  b.Put(1, 1);  // priority and E-UTRAN parameters
  b.Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(65535, 16).Put(1, 1).Put(5, 3).Put(0, 1);
  b.Put(1, 1).Put(4, 3).Put(10, 5).Put(0, 1).Put(0, 1);
  b.Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(511, 9).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(3, 3).Put(0, 1);
  b.Put(0, 1);
  b.Put(0, 1);
  b.Put(0, 1).Put(0, 1);
  b.Lh(false);
  const int32_t used = b.n;
  // The vector ends at bit 149. Had it grown beyond 160, PadTo would do nothing and the run would
  // cut off its end.
  ASSERT_LE(used, 160);
  b.PadTo(160);
  Decoded d = Decode(kStruct_SI2quaterRestOctets, b, 160);
  EXPECT_EQ(d.result, 160);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets_SI2quater_INDEX).value, 15u);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets_extension_length).value, 14u);
  EXPECT_EQ(d.Count(kField_SI2quaterRestOctets_CCN_Support_Description_CCN_SUPPORTED), 3);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets_CCN_Support_Description_CCN_SUPPORTED, 1).value, 1u);
  const Field arfcn = d.Get(
      kField_SI2quaterRestOctets_p3G_Neighbour_Cell_Description_UTRAN_FDD_Description_Repeated_UTRAN_FDD_Neighbour_Cells_FDD_ARFCN);
  EXPECT_EQ(arfcn.value, 16383u);
  EXPECT_EQ(
      d.Get(
           kField_SI2quaterRestOctets_p3G_Neighbour_Cell_Description_UTRAN_FDD_Description_Repeated_UTRAN_FDD_Neighbour_Cells_FDD_CELL_INFORMATION_Field)
          .len,
      0);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets__3G_CCN_ACTIVE).value, 1u);
  EXPECT_EQ(
      d.Count(
          kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_Serving_Cell_Priority_Parameters_Description),
      0);
  const Field earfcn = d.Get(
      kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_Neighbour_Cells_EARFCN);
  EXPECT_EQ(earfcn.value, 65535u);
  EXPECT_EQ(
      d.Get(
           kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_Neighbour_Cells_Measurement_Bandwidth)
          .value,
      5u);
  EXPECT_EQ(
      d.Get(
           kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_Neighbour_Cells_THRESH_E_UTRAN_high)
          .value,
      10u);
  const Field pcid = d.Get(
      kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_Not_Allowed_Cells_Not_Allowed_Cells_PCID);
  EXPECT_EQ(pcid.value, 511u);
  // One level up is the group of not allowed cells, two levels up the list element that holds it.
  EXPECT_EQ(d.RepUp(pcid, 2), 0);
  EXPECT_EQ(
      d.Get(
           kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_Not_Allowed_Cells_E_UTRAN_FREQUENCY_INDEX)
          .value,
      3u);
  EXPECT_EQ(d.Count(kField_SI2quaterRestOctets__3G_CSG_Description), 0);
}

// Checks the repetition indices when lists are nested three deep, and then the two CSG
// descriptions that follow them in the same message.
TEST(Csn1RrStructuresTest, Si2quaterPcidToTaMappingAndCsgGroups) {
  Bits b;
  b.Put(0, 3).Put(1, 4).Put(2, 4).Put(0, 6).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Lh(true).Put(0, 1).Put(0, 1).Lh(true).Put(0, 1).Lh(true).Put(0, 1).Put(0, 1).Lh(true);
  b.Put(1, 1).Put(0, 1).Put(0, 1).Put(1, 1);
  b.Put(0, 3).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  // Two PCID to TA elements; the second holds two groups, the second of
  // them with two PCIDs.
  b.Put(1, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  // Every group closes its PCID list, its bitmap and its pattern list with a 0 each, which gives
  // the three zeros at the end of this line and the next.
  b.Put(1, 1).Put(1, 1).Put(1, 1).Put(1, 9).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(7, 9).Put(1, 1).Put(8, 9).Put(0, 1).Put(0, 1).Put(0, 1);
  // The 0 ends the groups of the second element; the frequency index 2 that follows belongs to the
  // element and not to a group.
  b.Put(0, 1).Put(1, 1).Put(2, 3).Put(0, 1);
  b.Put(0, 1);
  // 3G CSG: one split with a pattern, then an FDD UARFCN.
  b.Put(1, 1)
      .Put(1, 1)
      .Put(0, 1)
      .Put(1, 1)
      .Put(1, 3)
      .Put(2, 2)
      .Put(1, 1)
      .Put(0, 1)
      .Put(1, 1)
      .Put(4, 5)
      .Put(0, 1);
  b.Put(0, 1).Put(1, 1).Put(0, 1).Put(10, 14).Put(0, 1);
  // E-UTRAN CSG: one split, no dedicated frequency.
  b.Put(1, 1).Put(1, 1).Put(1, 1).Put(300, 9).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1);
  b.Put(0, 1).Put(0, 1);
  b.Lh(false);
  ASSERT_LE(b.n, 160);
  b.PadTo(160);
  Decoded d = Decode(kStruct_SI2quaterRestOctets, b, 160);
  EXPECT_EQ(d.result, 160);
  constexpr int32_t kMapping =
      kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_PCID_to_TA_mapping;
  EXPECT_EQ(d.Count(kMapping), 2);
  constexpr int32_t kPcid =
      kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_PCID_to_TA_mapping_PCID_to_TA_mapping_PCID;
  // The three PCIDs all come from the second element: 1 in its first group, 7 and 8 in its second.
  // The first element has one group with no PCID.
  ASSERT_EQ(d.Count(kPcid), 3);
  const Field p = d.Get(kPcid, 2);
  EXPECT_EQ(p.value, 8u);
  EXPECT_EQ(p.rep, 1);
  EXPECT_EQ(d.RepUp(p, 1), 1);                // second group
  EXPECT_EQ(d.RepUp(p, 2), 1);                // of the second element
  // The first element already used group index 0, so finding 0 again here shows that the numbering
  // starts anew in each element and does not run on.
  EXPECT_EQ(d.RepUp(d.Get(kPcid, 0), 1), 0);  // inner index restarts
  EXPECT_EQ(
      d.Get(
           kField_SI2quaterRestOctets_Priority_and_E_UTRAN_Parameters_Description_E_UTRAN_Parameters_Description_Repeated_E_UTRAN_PCID_to_TA_mapping_E_UTRAN_FREQUENCY_INDEX)
          .value,
      2u);
  const Field psc = d.Get(kField_SI2quaterRestOctets__3G_CSG_Description_CSG_PSC_SPLIT_PSC_Pattern);
  // The 3-bit length 1 stands for two pattern bits, the same offset of one as in the E-UTRAN
  // patterns.
  EXPECT_EQ(psc.len, 2);
  EXPECT_EQ(psc.value, 2u);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets__3G_CSG_Description_UTRAN_FREQUENCY_INDEX).value, 4u);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets__3G_CSG_Description_CSG_FDD_UARFCN).value, 10u);
  EXPECT_EQ(d.Count(kField_SI2quaterRestOctets__3G_CSG_Description_CSG_TDD_UARFCN), 0);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets_E_UTRAN_CSG_Description_CSG_PCI_SPLIT_PCID).value,
            300u);
  EXPECT_EQ(d.Count(kField_SI2quaterRestOctets_E_UTRAN_CSG_Description_CSG_EARFCN), 0);
}

// The shortest useful message: the leading fields, zeros for the optional parts and padding up to
// the full 160 bits.
TEST(Csn1RrStructuresTest, Si2quaterWithNothingOptional) {
  Bits c;
  // The leading fields are three single bits and two of four bits, 11 in all, so the last run,
  // over 10 bits, ends one bit too early. The ten zeros leave out the optional parts.
  c.Put(0, 3).Put(2, 4).Put(3, 4).Put(0, 10).Lh(false).PadTo(160);
  Decoded d = Decode(kStruct_SI2quaterRestOctets, c, 160);
  EXPECT_EQ(d.result, 160);
  // Only the five leading fields are reported; parts that are absent leave no entry behind.
  EXPECT_EQ(d.fields.size(), 5u);
  EXPECT_EQ(d.Get(kField_SI2quaterRestOctets_SI2quater_COUNT).value, 3u);
  // Fewer bits than the leading fields.
  EXPECT_EQ(Decode(kStruct_SI2quaterRestOctets, c, 10).result, -1);
}

}  // namespace
}  // namespace nas
