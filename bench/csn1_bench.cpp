// The CSN.1 interpreter on typical rest octets and information elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "nas/csn1.h"
#include "nas/csn1_fields.h"

namespace {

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
  for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(i));
  for (uint8_t id : {0x0D, 0x0A, 0x05}) d.insert(d.end(), {0x00, id, 0x00});
  Run(state, nas::csn1::kStruct_ProtocolCfgOpt, d);
}

void BM_Csn1Si13RestOctets(benchmark::State& state) {
  std::vector<uint8_t> d(20, 0x2B);
  d[0] = 0x90;  // H, change marks, no mobile allocation, cell without PBCCH
  Run(state, nas::csn1::kStruct_SI13RestOctets, d);
}

}  // namespace

BENCHMARK(BM_Csn1P1RestOctetsPadding);
BENCHMARK(BM_Csn1ProtocolConfigurationOptions);
BENCHMARK(BM_Csn1Si13RestOctets);
