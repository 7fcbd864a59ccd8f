// The CSN.1 interpreter on typical rest octets and information elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "nas/csn1.h"
#include "nas/csn1_fields.h"
#ifdef TOVAN_BENCH_CSN1_RECORDS
#include "nas/catalogue/csn1_structures.h"
#include "ratio.h"
#endif

namespace {

// Times the CSN.1 interpreter on fixed octet strings. Run finds the structure's entry once, then
// initialises one reused context and interprets the data on each pass; a pass counts as good only
// when the run returns the full bit length, for example 136 for 17 octets. With
// TOVAN_BENCH_CSN1_RECORDS defined, Decode does the same for generated decoders that fill a
// record, and pairs of benchmarks on equal bits are compared as ratios.
void Run(benchmark::State& state, int32_t structure, const std::vector<uint8_t>& data) {
  const int32_t entry = nas::Csn1EntryOf(&nas::Csn1Program, structure);
  auto ctx = std::make_unique<nas::Csn1Context>();
  const int32_t bits = static_cast<int32_t>(data.size() * 8);
  for (auto _ : state) {
    nas::Csn1Init(ctx.get(), &nas::Csn1Program, entry, data.data(), 0, bits, 0);
    ctx->structureNumber = structure;
    if (nas::Csn1Run(ctx.get(), nullptr) != bits) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(ctx->resultCount);
  }
}

void BM_Csn1P1RestOctetsPadding(benchmark::State& state) {
  Run(state, nas::csn1::kStruct_P1RestOctets, std::vector<uint8_t>(17, 0x2B));
}

void BM_Csn1ProtocolConfigurationOptions(benchmark::State& state) {
  // Configuration protocol, an IPCP entry of 16 octets, three empty containers.
  std::vector<uint8_t> d = {0x80, 0x80, 0x21, 0x10};
  // These 16 octets fill the length 0x10 announced just before. With the three containers of 3
  // octets each, the input is 4 + 16 + 9 = 29 octets, or 232 bits.
  for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(i));
  for (uint8_t id : {0x0D, 0x0A, 0x05}) d.insert(d.end(), {0x00, id, 0x00});
  Run(state, nas::csn1::kStruct_ProtocolCfgOpt, d);
}

void BM_Csn1Si13RestOctets(benchmark::State& state) {
  // In rest octets H and L are read relative to the padding 0x2B (0010 1011). The first bit of
  // 0x90 (1001 0000) is 1 where the padding has 0, hence H.
  std::vector<uint8_t> d(20, 0x2B);
  d[0] = 0x90;  // H, change marks, no mobile allocation, cell without PBCCH
  Run(state, nas::csn1::kStruct_SI13RestOctets, d);
}

#ifdef TOVAN_BENCH_CSN1_RECORDS
// The generated structure decoders against the bare run on the same bits:
// what the pass over the result list into the record costs. The record is
// zeroed once; the same bits store the same fields again.
const std::vector<uint8_t> kIaEgprsUplink = {0x48, 0xA9, 0xAC, 0x65, 0x43, 0x99,
                                             0x4E, 0x6B, 0x2B, 0x2B, 0x2B};
const std::vector<uint8_t> kP1GroupCall = {0xD8, 0x24, 0x68, 0xAC, 0xF1, 0x3A, 0xBC,
                                           0xDE, 0xFC, 0x04, 0x08, 0x0C, 0x10, 0x14,
                                           0x18, 0x1C, 0x21, 0x2B, 0x2B, 0x2B};

// R is deduced from the decoder's signature, so the record always fits the function. The decoder
// starts at bit 0 and must return the full length, 88 for the 11 octets of kIaEgprsUplink, or the
// benchmark is marked as failed.
template <class R>
void Decode(benchmark::State& state,
            nas::DecodeResult (*decode)(nas::BitSource, int32_t, R*, int32_t),
            const std::vector<uint8_t>& data) {
  auto r = std::make_unique<R>();
  const nas::BitSource src(data.data(), data.size());
  const int32_t bits = static_cast<int32_t>(data.size() * 8);
  for (auto _ : state) {
    if (decode(src, 0, r.get(), bits) != bits) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r.get());
  }
}

void BM_Csn1RunIaRestOctets(benchmark::State& state) {
  Run(state, nas::csn1::kStruct_IARestOctets, kIaEgprsUplink);
}

void BM_Csn1DecodeIaRestOctets(benchmark::State& state) {
  Decode(state, nas::DecodeCsn1_IARestOctets, kIaEgprsUplink);
}

void BM_Csn1RunP1RestOctets(benchmark::State& state) {
  Run(state, nas::csn1::kStruct_P1RestOctets, kP1GroupCall);
}

void BM_Csn1DecodeP1RestOctets(benchmark::State& state) {
  Decode(state, nas::DecodeCsn1_P1RestOctets, kP1GroupCall);
}

// Each bare run is paired with the decoder for the same structure and data; changing the input of
// one alone would make its ratio meaningless.
BENCHMARK(BM_Csn1RunIaRestOctets);
BENCHMARK(BM_Csn1DecodeIaRestOctets);
BENCHMARK(BM_Csn1RunP1RestOctets);
BENCHMARK(BM_Csn1DecodeP1RestOctets);

// With 1.25, a bare run of 400 ns allows its decoder 500 ns, so filling the record may take 100
// ns.
const bool kRatios =
    (bench::ReportRatio("BM_Csn1DecodeIaRestOctets", "BM_Csn1RunIaRestOctets", 1.25),
     bench::ReportRatio("BM_Csn1DecodeP1RestOctets", "BM_Csn1RunP1RestOctets", 1.25), true);
#endif

}  // namespace

// Registered with or without TOVAN_BENCH_CSN1_RECORDS; these three stand alone and enter no ratio.
BENCHMARK(BM_Csn1P1RestOctetsPadding);
BENCHMARK(BM_Csn1ProtocolConfigurationOptions);
BENCHMARK(BM_Csn1Si13RestOctets);
