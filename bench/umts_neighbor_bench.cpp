// The WCDMA neighbour-list message export over a BCCH-BCH corpus (complete
// SysInfoType11s, the segments of a longer one and other system
// information), beside decoding the same messages and the SysInfoType11s
// they carry whole.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/umts.h"
#include "ratio.h"

namespace {

// Encodes five BCCH-BCH messages from value notation and a fixture file, repeats them to 1024 and
// times the library's neighbour-list call against plain toolkit decoding. Load builds the texts
// with Bits and Bch and marks which messages hold a whole SysInfoType11. The decoding benchmark
// uses that mark to decode the inner SIB as well, so that its work resembles what the export has
// to read. A failed encoding travels as an empty octet string and ends in an empty corpus, which
// both benchmarks report as an error.
constexpr size_t kCorpus = 1024;

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes a bit range as an ASN.1 bit string, highest bit of each octet first. Positions past the
// last octet read as 0, which pads short data to a fixed length: for the single octet 0x05, from 5
// and count 5 give '10100'B.
std::string Bits(const Bytes& octets, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count; ++i) {
    const size_t octet = i / 8;
    out += octet < octets.size() && ((octets[octet] >> (7 - i % 8)) & 1) ? '1' : '0';
  }
  return "'" + out + "'B";
}

Bytes Bch(const std::string& payload) {
  asn1::EncodeResult e = asn1::encodeValueText(
      asn1::umts::schema(),
      "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload " + payload + " } }");
  return e.ok ? e.bytes : Bytes{};
}

// A SysInfoType11 with four intra-frequency cells, small enough to travel
// whole.
Bytes SmallSib11() {
  // The cells get the IDs 0 to 3 and the scrambling codes 100 to 103.
  std::string cells;
  for (int i = 0; i < 4; ++i)
    cells += std::string(i ? ", " : "") + "{ intraFreqCellID " + std::to_string(i) +
             ", cellInfo { modeSpecificInfo fdd : { primaryCPICH-Info { primaryScramblingCode " +
             std::to_string(100 + i) +
             " }, readSFN-Indicator FALSE, tx-DiversityIndicator FALSE "
             "} } }";
  asn1::EncodeResult e = asn1::encodeValueText(
      asn1::umts::schema(),
      "value SysInfoType11 ::= { sib12indicator FALSE, measurementControlSysInfo { use-of-HCS "
      "hcs-not-used : { cellSelectQualityMeasure cpich-Ec-N0 : { intraFreqMeasurementSysInfo { "
      "intraFreqCellInfoSI-List { newIntraFreqCellList { " +
          cells + " } } } } } } }");
  return e.ok ? e.bytes : Bytes{};
}

// The two vectors run in parallel: index i in both is the same message, so they must grow
// together.
struct Corpus {
  std::vector<Bytes> messages;
  std::vector<bool> carriesSib11;  // a completeSIB of SIB-Type 11
};

Corpus Load() {
  Bytes sib11, bch;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line.substr(0, line.find('#')));
    std::string set, type, dissector, hex;
    if (!(ss >> set >> type >> dissector >> hex) || set != "rrc") continue;
    // When the fixtures hold several messages of a type, the last one wins.
    if (type == "SysInfoType11") sib11 = FromHex(hex);
    if (type == "BCCH-BCH-Message") bch = FromHex(hex);
  }
  std::vector<std::pair<Bytes, bool>> base;
  const Bytes small = SmallSib11();
  // The fixed-length field takes exactly 226 bits, so Bits fills up a shorter SIB with zeros.
  base.push_back({Bch("completeSIB : { sib-Type systemInformationBlockType11, sib-Data-fixed " +
                      Bits(small, 0, 226) + " }"),
                  true});
  base.push_back({bch, false});
  const size_t bits = sib11.size() * 8;
  // The long SIB is cut at bits 222 and 444. One of 60 octets, 480 bits, gives pieces of 222, 222
  // and 36 bits, and the last goes into the variable-length field. None of the three is marked as
  // whole, since no single message can be decoded to the SIB.
  base.push_back({Bch("firstSegment : { sib-Type systemInformationBlockType11, seg-Count 3, "
                      "sib-Data-fixed " +
                      Bits(sib11, 0, 222) + " }"),
                  false});
  base.push_back({Bch("subsequentSegment : { sib-Type systemInformationBlockType11, segmentIndex "
                      "1, sib-Data-fixed " +
                      Bits(sib11, 222, 222) + " }"),
                  false});
  base.push_back({Bch("lastSegmentShort : { sib-Type systemInformationBlockType11, segmentIndex 2, "
                      "sib-Data-variable " +
                      Bits(sib11, 444, bits - 444) + " }"),
                  false});
  Corpus c;
  // One failed encoding, or a missing BCCH-BCH fixture, gives up the whole corpus instead of
  // timing a different mix.
  for (const auto& [m, whole] : base)
    if (m.empty()) return c;
  // The order of the base is kept, so the three segments follow one another. With five messages
  // the whole SIB comes up at 0, 5 and so on to 1020, 205 times in all.
  for (size_t i = 0; c.messages.size() < kCorpus; ++i) {
    c.messages.push_back(base[i % base.size()].first);
    c.carriesSib11.push_back(base[i % base.size()].second);
  }
  return c;
}

const Corpus& corpus() {
  static Corpus c = Load();
  return c;
}

using FamilyFn = int (*)(int, const unsigned char*, int, void*, void*, int*, int);

void BM_UmtsNeighborList(benchmark::State& state) {
  const Corpus& c = corpus();
  // RTLD_NOW binds the library's functions at load time, which keeps lazy binding out of the timed
  // loop.
  void* lib = dlopen(UMTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // The null test matters because glibc's RTLD_DEFAULT is itself null: dlsym on a failed handle
  // would search the whole program.
  auto family =
      lib ? reinterpret_cast<FamilyFn>(dlsym(lib, "Sigvane_GetNeighborList_ContantVal")) : nullptr;
  if (c.messages.size() < kCorpus || family == nullptr) {
    state.SkipWithError("library or corpus missing");
    return;
  }
  // Output space for the export, counted in 32-bit integers and reused by all calls. The call
  // passes only the pointers, so a change of these sizes has to be checked against what the export
  // writes.
  std::vector<int32_t> cells(3589), gsm(2563);
  for (auto _ : state) {
    for (const Bytes& m : c.messages) {
      int status = 0;
      family(120, m.data(), int(m.size()), cells.data(), gsm.data(), &status, 7);
      benchmark::DoNotOptimize(status);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.messages.size()));
}

// The messages decoded, and the SysInfoType11s they carry whole decoded too.
void BM_UmtsNeighborDecodeOnly(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.messages.size() < kCorpus) state.SkipWithError("corpus missing");
  const asn1::Schema& s = asn1::umts::schema();
  const uint32_t bchType = s.findType("BCCH-BCH-Message");
  const uint32_t sib11Type = s.findType("SysInfoType11");
  asn1::Tree tree(s);
  const Bytes small = SmallSib11();
  // Rebuilds the octets that the message carries: (226 + 7) / 8 = 29 octets, with zeros after the
  // end of the small SIB, just as Bits padded it.
  Bytes whole(small);
  whole.resize((226 + 7) / 8);
  for (auto _ : state) {
    for (size_t i = 0; i < c.messages.size(); ++i) {
      // One reset per message, not per decode: the inner SIB is decoded into the same tree after
      // its message.
      tree.reset();
      asn1::DecodeResult r = tree.decode(bchType, c.messages[i].data(), c.messages[i].size());
      benchmark::DoNotOptimize(r.value);
      if (c.carriesSib11[i]) {
        asn1::DecodeResult sib = tree.decode(sib11Type, whole.data(), whole.size());
        benchmark::DoNotOptimize(sib.value);
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.messages.size()));
}

BENCHMARK(BM_UmtsNeighborList)->UseRealTime();
BENCHMARK(BM_UmtsNeighborDecodeOnly)->UseRealTime();

const int kRatio = (bench::ReportRatio("BM_UmtsNeighborList/real_time",
                                       "BM_UmtsNeighborDecodeOnly/real_time", 1.3),
                    0);

}  // namespace
