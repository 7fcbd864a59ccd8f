// The message exports of the WCDMA SIB families (transmit power, RACH,
// priority) over a corpus of BCCH-BCH messages, each beside decoding alone:
// the toolkit decoding each message and the complete SIBs of it that the
// family reads. Session, slot and the copy into the records should cost
// little beside the decoding.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/umts.h"
#include "minimal_value.h"
#include "ratio.h"

namespace {

// Builds SIBs from minimal values, packs them into BCCH-BCH messages either whole or in segments,
// and times three library exports over the result. Each Message keeps the octets of its complete
// SIBs beside the encoded message, because DecodeAlone needs them to repeat the inner decoding
// without unpacking the message's bit strings. RunExport is the shared loop of the export
// benchmarks and DecodeAlone that of their counterparts, and both walk the same 1024 messages. The
// library is opened once and its handle is shared.
constexpr size_t kCorpus = 1024;

using Bytes = std::vector<uint8_t>;

// One complete SIB of a message: its SIB-Type and octets.
struct CompleteSib {
  int sibType;
  Bytes octets;
};

// A segment has an empty sibs list, so the decoding benchmarks decode only its outer message.
struct Message {
  Bytes bytes;
  std::vector<CompleteSib> sibs;
};

// The length in bits is kept because an encoding need not fill its last octet, and the exact
// length goes into the message.
struct Sib {
  Bytes octets;
  size_t bits = 0;
};

// The paths set chosen fields of an otherwise minimal value. An encoding error is printed with the
// type's name and does not stop the run.
Sib MakeSib(const char* type, const umtstest::Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  asn1::EncodeResult e =
      asn1::encodeValueText(s, s.findType(type), umtstest::Minimal(s, s.findType(type), paths));
  if (!e.ok) fprintf(stderr, "%s: %s\n", type, e.error.c_str());
  return {e.bytes, e.bits};
}

Bytes Encode(const std::string& payload) {
  asn1::EncodeResult e = asn1::encodeValueText(
      asn1::umts::schema(),
      "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload " + payload + " } }");
  if (!e.ok) fprintf(stderr, "BCCH-BCH: %s\n", e.error.c_str());
  return e.bytes;
}

// Bits are taken from the highest of each octet down, and positions past the data give '0'. For
// the octet 0xA0, from 0 and count 3 give '101'B.
std::string Bits(const Bytes& octets, size_t from, size_t count) {
  std::string out = "'";
  for (size_t i = from; i < from + count; ++i) {
    const size_t o = i / 8;
    out += o < octets.size() && ((octets[o] >> (7 - i % 8)) & 1) ? '1' : '0';
  }
  return out + "'B";
}

// Type 31, which this corpus uses for SysInfoType19, has no case of its own and becomes
// extensionType.
const char* SibTypeName(int t) {
  switch (t) {
    case 5:
      return "systemInformationBlockType5";
    case 11:
      return "systemInformationBlockType11";
    case 13:
      return "systemInformationBlockType13";
    default:
      return "extensionType";
  }
}

// Packs the SIBs into one message and records the same octets in sibs in the same order. The
// variable-length field takes just sib.bits bits, so no padding is added to the SIB's own
// encoding.
Message CompleteList(const std::vector<std::pair<int, Sib>>& sibs) {
  Message m;
  std::string list;
  for (const auto& [type, sib] : sibs) {
    list += std::string(list.empty() ? "" : ", ") + "{ sib-Type " + SibTypeName(type) +
            ", sib-Data-variable " + Bits(sib.octets, 0, sib.bits) + " }";
    m.sibs.push_back({type, sib.octets});
  }
  m.bytes = Encode("completeSIB-List : { " + list + " }");
  return m;
}

// A SIB in a first segment, subsequent segments and a last segment.
std::vector<Message> Segments(const Sib& sib, int sibType) {
  const std::string t = std::string("sib-Type ") + SibTypeName(sibType);
  std::vector<Message> out;
  size_t at = 0;
  out.push_back({Encode("firstSegment : { " + t + ", seg-Count 4, sib-Data-fixed " +
                        Bits(sib.octets, 0, 222) + " }"),
                 {}});
  // Full pieces are cut while more than 222 bits remain. With 700 bits the loop makes pieces at
  // 222 and 444 and stops at 666. The strict comparison leaves a remainder of exactly 222 bits to
  // the last segment, so that one is not left without data.
  for (at = 222; at + 222 < sib.bits; at += 222)
    out.push_back({Encode("subsequentSegment : { " + t + ", segmentIndex 1, sib-Data-fixed " +
                          Bits(sib.octets, at, 222) + " }"),
                   {}});
  // Starts where the loop stopped. In the 700-bit example that is 34 bits of data, which Bits
  // fills up with 188 zeros to the fixed length.
  out.push_back({Encode("lastSegment : { " + t + ", segmentIndex 3, sib-Data-fixed " +
                        Bits(sib.octets, at, 222) + " }"),
                 {}});
  return out;
}

// Complete SysInfoType5 and SysInfoType13, complete SysInfoType19, and
// segmented SysInfoType11 and SysInfoType19.
std::vector<Message> loadCorpus() {
  const std::string prach = "prach-SystemInformationList[0].modeSpecificInfo.fdd.";
  const Sib sib5 = MakeSib("SysInfoType5", {{prach + "primaryCPICH-TX-Power", "24"},
                                            {prach + "constantValue", "-20"},
                                            {prach + "prach-PowerOffset.powerRampStep", "3"}});
  const Sib sib13 = MakeSib("SysInfoType13", {{"ue-IdleTimersAndConstants.t-300", "ms1000"}});
  const std::string l = "eutra-FrequencyAndPriorityInfoList";
  const Sib sib19 = MakeSib(
      "SysInfoType19",
      {{l + "#", "2"}, {l + "[0].earfcn", "100"}, {l + "[1].eutra-exclude-ListedCellList#", "2"}});
  // Eight list entries instead of two make this one long, for the segmented form; sib19 above is
  // sent whole.
  const Sib big19 = MakeSib("SysInfoType19", {{l + "#", "8"}});
  const std::string cells =
      "measurementControlSysInfo.use-of-HCS.hcs-not-used.cellSelectQualityMeasure.cpich-Ec-N0."
      "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.newIntraFreqCellList";
  const Sib sib11 = MakeSib(
      "SysInfoType11",
      {{cells + "#", "8"},
       {cells + "[0].cellInfo.modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode", "7"}});
  // SysInfoType5 and SysInfoType13 share one message, so a reader of the first also has to get
  // past a SIB it does not want.
  std::vector<Message> base = {CompleteList({{5, sib5}, {13, sib13}}), CompleteList({{31, sib19}})};
  // The messages can be moved out because the loop keeps the returned vector alive until it ends.
  for (Message& m : Segments(sib11, 11)) base.push_back(std::move(m));
  for (Message& m : Segments(big19, 31)) base.push_back(std::move(m));
  std::vector<Message> corpus;
  // The base has two complete lists and at least two segments of each long SIB, so the modulo
  // never divides by zero.
  for (size_t i = 0; corpus.size() < kCorpus; ++i) corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TxFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, int*, int*, int);
using RecordFn = int (*)(const unsigned char*, int, void*, int*, int);

// The first caller opens the library and the later ones get the same handle, or the same null when
// loading failed.
void* Library() {
  static void* lib = dlopen(UMTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

// Calls the given function on each message and feeds its result to DoNotOptimize, so that the call
// counts as used. The callable runs only during this function, which is why the callers' lambdas
// can capture their buffers by reference.
template <class Call>
void RunExport(benchmark::State& state, Call&& call) {
  const auto& c = corpus();
  // The callers have looked up their function before this test. Returning here keeps that pointer
  // from being called when the library did not load.
  if (Library() == nullptr) {
    state.SkipWithError("library missing");
    return;
  }
  for (auto _ : state)
    for (const Message& m : c) benchmark::DoNotOptimize(call(m));
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
}

void BM_UmtsTxPowerMessage(benchmark::State& state) {
  auto fn = reinterpret_cast<TxFn>(dlsym(Library(), "Sigvane_GetTxPower_ContantVal"));
  // Allocated once, outside the timing, and overwritten from message to message.
  std::vector<int> codes(64), powers(64);
  RunExport(state, [&](const Message& m) {
    // Set to zero for each message, so no count or status is carried over from the one before.
    int tx = 0, constant = 0, count = 0, status = 0;
    // The 4 is the number that the text benchmark's channel table gives to BCCH-BCH-Message.
    return fn(4, m.bytes.data(), int(m.bytes.size()), &tx, &constant, &count, codes.data(),
              powers.data(), &status, 0);
  });
}

void BM_UmtsRachMessage(benchmark::State& state) {
  auto fn = reinterpret_cast<RecordFn>(dlsym(Library(), "Sigvane_WCDMA_GetRachData"));
  std::vector<uint8_t> record(42);
  RunExport(state, [&](const Message& m) {
    int status = 0;
    return fn(m.bytes.data(), int(m.bytes.size()), record.data(), &status, 0);
  });
}

void BM_UmtsPriorityMessage(benchmark::State& state) {
  auto fn = reinterpret_cast<RecordFn>(dlsym(Library(), "Sigvane_Get_BCCH_BCH_PriorityInfo"));
  // The export gets this record as a bare pointer without a size, so the length here must cover
  // all that it writes.
  std::vector<uint8_t> record(1316);
  RunExport(state, [&](const Message& m) {
    int status = 0;
    return fn(m.bytes.data(), int(m.bytes.size()), record.data(), &status, 0);
  });
}

// Decoding alone: the message, then each complete SIB the family reads.
void DecodeAlone(benchmark::State& state, std::initializer_list<int> tracked) {
  const auto& c = corpus();
  const asn1::Schema& s = asn1::umts::schema();
  asn1::Tree tree(s);
  const uint32_t bch = s.findType("BCCH-BCH-Message");
  // The SIB was encoded as SysInfoType5 and is decoded with the SysInfoType5bis type, as in the
  // text benchmark's table.
  const uint32_t sib5 = s.findType("SysInfoType5bis");
  const uint32_t sib19 = s.findType("SysInfoType19");
  for (auto _ : state) {
    for (const Message& m : c) {
      tree.reset();
      asn1::DecodeResult r = tree.decode(bch, m.bytes.data(), m.bytes.size());
      benchmark::DoNotOptimize(r.value);
      for (const CompleteSib& sib : m.sibs) {
        // With {5} tracked, the message holding types 5 and 13 costs two decodes: the message
        // itself and its type 5.
        if (std::find(tracked.begin(), tracked.end(), sib.sibType) == tracked.end()) continue;
        // Whatever is not 31 is decoded as SysInfoType5bis, so tracked may name only 5 and 31.
        // Another type needs its own choice here first.
        asn1::DecodeResult d =
            tree.decode(sib.sibType == 31 ? sib19 : sib5, sib.octets.data(), sib.octets.size());
        benchmark::DoNotOptimize(d.value);
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
}

void BM_UmtsTxPowerDecodeOnly(benchmark::State& state) {
  DecodeAlone(state, {5});
}
// Does the same work as the transmit-power counterpart; under its own name it is timed next to the
// export it is compared with.
void BM_UmtsRachDecodeOnly(benchmark::State& state) {
  DecodeAlone(state, {5});
}
void BM_UmtsPriorityDecodeOnly(benchmark::State& state) {
  DecodeAlone(state, {31});
}

BENCHMARK(BM_UmtsTxPowerMessage)->UseRealTime();
BENCHMARK(BM_UmtsTxPowerDecodeOnly)->UseRealTime();
BENCHMARK(BM_UmtsRachMessage)->UseRealTime();
BENCHMARK(BM_UmtsRachDecodeOnly)->UseRealTime();
BENCHMARK(BM_UmtsPriorityMessage)->UseRealTime();
BENCHMARK(BM_UmtsPriorityDecodeOnly)->UseRealTime();

// The comma expression makes the three calls while the program's globals are initialised, then
// leaves 0 as the value. The "/real_time" endings come from UseRealTime above and must go if that
// goes.
const int kRatio =
    (bench::ReportRatio("BM_UmtsTxPowerMessage/real_time", "BM_UmtsTxPowerDecodeOnly/real_time",
                        1.3),
     bench::ReportRatio("BM_UmtsRachMessage/real_time", "BM_UmtsRachDecodeOnly/real_time", 1.3),
     bench::ReportRatio("BM_UmtsPriorityMessage/real_time", "BM_UmtsPriorityDecodeOnly/real_time",
                        1.3),
     0);

}  // namespace
