// The value exports decode into records the thread's arena hands out without
// zeroing them. Whatever that memory held before, 0xA5 everywhere or the
// record of another message read a moment earlier, each export must write
// exactly what it writes after zeroed memory: the messages of the extract
// tests, every cut of them and seeded mutations.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/lib/extract.h"
#include "nas/value_arena.h"
#include "test_util.h"
#include "testkit/hex.h"

namespace nas {
namespace {

using test::Hex;
using Octets = std::vector<uint8_t>;
using Output = std::vector<int64_t>;

// Fills the arena blocks this thread holds, in the order a call's records
// take them, with `fill` over the first `bytes` octets, making blocks where
// there are too few. The outermost scope then rewinds them, so the next
// call's records lie in that memory.
void FillArena(uint8_t fill, size_t bytes = size_t{1} << 20) {
  ValueArenaScope scope;
  const arena_detail::Cursor& c = arena_detail::t_cursor;
  for (size_t done = 0; done < bytes;) {
    // The rest of the current block, or a piece that moves on to the next.
    const size_t room = c.next == nullptr ? 0 : static_cast<size_t>(c.end - c.next);
    const size_t n = room >= arena_detail::kAlign ? room : arena_detail::kAlign;
    memset(ArenaAllocate(n), fill, n);
    done += n;
  }
}

int32_t Length(const Octets& m) {
  return static_cast<int32_t>(m.size());
}

// What `read` leaves in a buffer of N entries first filled with `fill` (the
// entries past the export's own show a write beyond them), and `tail`
// values read after it (counts) appended.
template <class T, size_t N, class F>
Output Filled(T fill, F&& read, std::initializer_list<const int32_t*> tail = {}) {
  T buffer[N];
  std::fill(std::begin(buffer), std::end(buffer), fill);
  read(buffer);
  Output out(std::begin(buffer), std::end(buffer));
  for (const int32_t* t : tail) out.push_back(*t);
  return out;
}

Output CallingNumber(const Octets& m) {
  int32_t count = -1;
  return Filled<int32_t, 40>(
      -1, [&](int32_t* d) { ReadCallingNumber(m.data(), Length(m), d, 40, &count); }, {&count});
}

Output RoutingArea(const Octets& m) {
  return Filled<uint8_t, 9>(
      0xEE, [&](uint8_t* o) { ReadRoutingArea(m.data(), Length(m), o, o + 2, o + 5, o + 8); });
}

Output MeasurementReport(const Octets& m) {
  return Filled<uint8_t, kMeasurementReportOctets + 4>(
      0xEE, [&](uint8_t* r) { ReadMeasurementReport(m.data(), Length(m), r); });
}

Output SmsText(const Octets& m) {
  return Filled<char, kSmsTextOctets + 8>(
      'x', [&](char* t) { ReadSmsText(m.data(), Length(m), t, kSmsTextOctets); });
}

Output NegotiatedQos(const Octets& m) {
  return Filled<int32_t, kQosValues + 1>(
      -5, [&](int32_t* q) { ReadNegotiatedQos(m.data(), Length(m), q); });
}

Output AccessPointName(const Octets& m) {
  return Filled<char, kAccessPointNameOctets + 1>(
      'x', [&](char* a) { ReadAccessPointName(m.data(), Length(m), a); });
}

Output HandoverTarget(const Octets& m) {
  return Filled<uint8_t, kTargetOctets + 1>(
      0xEE, [&](uint8_t* t) { ReadHandoverTarget(m.data(), Length(m), t); });
}

Output AmrConfig(const Octets& m) {
  return Filled<uint8_t, kAmrOctets + 1>(
      0xEE, [&](uint8_t* a) { ReadAmrConfig(m.data(), Length(m), a); });
}

Output CellChannelList(const Octets& m) {
  int32_t count = 0;
  return Filled<int32_t, kCellChannelEntries + 1>(
      -7,
      [&](int32_t* a) { ReadCellChannelList(m.data(), Length(m), a, kCellChannelEntries, &count); },
      {&count});
}

Output UplinkTimeslotCount(const Octets& m) {
  return Filled<uint8_t, 2>(
      0x77, [&](uint8_t* c) { ReadUplinkTimeslotCount(m.data(), Length(m), 1, c); });
}

struct Case {
  const char* name;
  Output (*read)(const Octets&);
  std::string hex;
};

const std::string kZeros(30, '0');
const std::string kEgprs = "2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B";
const std::string kHandover = "062BABA709A0642F00030428810E40";

// The messages of the extract tests, each read by the export it was written
// for and, where another export reads the same set, by that one too.
const Case kCases[] = {
    {"calling number", CallingNumber, "03055C069121436587F9"},
    {"calling number, a reject", CallingNumber, "052211"},
    {"routing area", RoutingArea, "0809004962F220123456"},
    {"measurement, one neighbour", MeasurementReport, "061520A00C4A1C3002" + std::string(18, '0')},
    {"measurement, BA used", MeasurementReport, "0615A0A00C4A1C3002" + std::string(18, '0')},
    {"measurement, no neighbour information", MeasurementReport,
     "0615202001C0" + std::string(24, '0')},
    {"SMS delivered", SmsText,
     "090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37"},
    {"SMS submitted", SmsText,
     "19012300050007917283010010F51711000B917238880900F10000A70AE8329BFD4697D9EC37"},
    {"SMS UCS2", SmsText,
     "090123010507917283010010F50017040BC87238880900F10008993092516195800400480069"},
    {"SMS RP-ACK", SmsText, "0901020302"},
    {"QoS", NegotiatedQos, "8A42030B23911F729940FF744B404001"},
    {"access point name", AccessPointName, "0A4105030323911F020121280908696E7465726E6574"},
    {"handover target", HandoverTarget, kHandover},
    {"AMR of a handover", AmrConfig, kHandover},
    {"AMR, low modes", AmrConfig, "062BABA709A0642F00030428050E40"},
    {"AMR, no configuration", AmrConfig, "062B0F7D0AE07D0500"},
    {"handover target of an assignment", HandoverTarget, "062B0F7D0AE07D0500"},
    {"cells, bit map 0", CellChannelList, "49061D09" + kZeros},
    {"cells, range 512", CellChannelList, "49061D88320280" + kZeros.substr(0, 24)},
    {"cells, range 1024", CellChannelList, "49061D8405" + kZeros.substr(0, 28)},
    {"cells, variable bit map", CellChannelList, "49061D8FFE7C" + kZeros.substr(0, 26)},
    {"cells, all", CellChannelList, "49061D0F" + std::string(30, 'F')},
    {"cells, system information 3", CellChannelList,
     "49061B002A62F220123448020A05854AB900002B2B2B2B"},
    {"timeslots, EGPRS", UplinkTimeslotCount, kEgprs},
    {"timeslots, dedicated", UplinkTimeslotCount, "2D063F0048607D230D2E01002B2B2B2B2B2B2B2B2B2B2B"},
    {"timeslots, reject", UplinkTimeslotCount, "2D063A01230D2E05240D2E06250D2E07260D2E082B2B2B"},
    {"timeslots of a cell list", UplinkTimeslotCount, "49061D0F" + std::string(30, 'F')},
};

// Each message, every cut of it and some seeded mutations.
std::vector<Octets> Variants(const Octets& msg, uint32_t seed) {
  std::vector<Octets> out;
  for (size_t n = 0; n <= msg.size(); ++n) out.emplace_back(msg.begin(), msg.begin() + long(n));
  std::mt19937 rng(seed);
  for (int k = 0; k < 40; ++k) {
    Octets m = msg;
    test::Mutate(m, rng, 2, 24);
    out.push_back(m);
  }
  return out;
}

// The dirt reaches the records: a record of each set the exports read,
// taken the way they take it, holds 0xA5 from its first octet to its last.
template <class Set>
void ExpectFilled(const char* name) {
  FillArena(0xA5);
  ValueArenaScope scope;
  ScratchRecord<Set> r{typename ScratchRecord<Set>::Unzeroed{}};
  const auto* b = reinterpret_cast<const uint8_t*>(r.get());
  for (size_t at : {size_t{0}, sizeof(Set) / 2, sizeof(Set) - 1})
    EXPECT_EQ(b[at], 0xA5) << name << " octet " << at << " of " << sizeof(Set);
}

TEST(ExtractUnzeroed, FilledArenaReachesTheRecords) {
  ExpectFilled<rec::Message_set_RRPLENDownlink>("RRPLENDownlink");
  ExpectFilled<rec::Message_set_RRDownlink>("RRDownlink");
  ExpectFilled<rec::Message_set_RRUplink>("RRUplink");
  ExpectFilled<rec::Message_set_L3Downlink>("L3Downlink");
  ExpectFilled<rec::Message_set_XTIDDownlink>("XTIDDownlink");
  ExpectFilled<rec::Message_set_XTIDUplink>("XTIDUplink");
  ExpectFilled<rec::Message_set_CM_CP>("CM_CP");
}

TEST(ExtractUnzeroed, FilledArenaReadsAsZeroed) {
  testing::internal::CaptureStderr();
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    for (const Octets& m : Variants(Hex(c.hex), seed++)) {
      FillArena(0x00);
      const Output zeroed = c.read(m);
      FillArena(0xA5);
      const Output dirty = c.read(m);
      EXPECT_EQ(dirty, zeroed) << c.name << ": " << testkit::FormatHex(m);
      if (dirty != zeroed) break;  // the first message that differs is enough
    }
  }
  testing::internal::GetCapturedStderr();
}

// The record memory a call finds still holds the message the call before
// read, of the same set or another, longer or shorter.
TEST(ExtractUnzeroed, AfterAnotherMessageReadsAsZeroed) {
  testing::internal::CaptureStderr();
  std::vector<Output> zeroed;
  for (const Case& c : kCases) {
    FillArena(0x00);
    zeroed.push_back(c.read(Hex(c.hex)));
  }
  for (const Case& before : kCases) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const Case& c = kCases[i];
      before.read(Hex(before.hex));
      EXPECT_EQ(c.read(Hex(c.hex)), zeroed[i]) << c.name << " after " << before.name;
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace nas
