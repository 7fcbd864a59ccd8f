// The interpreter on small hand-assembled programs: backtracking, loops,
// commit, look-ahead, limits, and the callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "nas/csn1.h"

namespace nas {
namespace {

using Triple = std::tuple<int32_t, int32_t, int32_t>;

// Two fields for the hand programs: operand 1 is field 900 and operand 4
// field 901, both under structure 7.
const int16_t kRefs[] = {-1, 7, 900, -2, 7, 901};
constexpr int32_t kStruct = 7;

int32_t Count4000(Csn1Context*) {
  return kCsn1CountFail;
}
int32_t CountTwo(Csn1Context*) {
  return 2;
}

struct Program {
  std::vector<uint8_t> code;
  Csn1Callback callbacks[kCsn1CallbackSlots];
  Csn1ProgramTables tables;

  explicit Program(std::vector<uint8_t> c) : code(std::move(c)) {
    for (int i = 0; i < kCsn1CallbackSlots; ++i) callbacks[i] = kCsn1Callbacks[i];
    callbacks[1] = Count4000;  // unused by the real program; a "does not fit" count here
    callbacks[27] = CountTwo;
    tables = {code.data(),  static_cast<int32_t>(code.size()),
              kRefs,        6,
              kCsn1Actions, callbacks,
              nullptr,      0};
  }
};

struct Outcome {
  int32_t result;
  std::vector<Triple> results;
  std::unique_ptr<Csn1Context> ctx;
};

Outcome RunProgram(const Program& p, const std::vector<uint8_t>& data, int32_t start, int32_t bits,
                   int32_t structure = kStruct) {
  Outcome o;
  o.ctx = std::make_unique<Csn1Context>();
  Csn1Init(o.ctx.get(), &p.tables, 0, data.data(), start, bits, 0);
  o.ctx->structureNumber = structure;
  o.result = Csn1Run(o.ctx.get(), nullptr);
  for (int32_t i = 0; i < o.ctx->resultCount; ++i) {
    const Csn1ResultEntry& e = o.ctx->results[i];
    o.results.emplace_back(e.fieldId, e.repetitionIndex, e.bitPosition);
  }
  return o;
}

TEST(Csn1InterpreterTest, ReadOperand) {
  const uint8_t loop[] = {0x17, 0x80, 0x80, 0x66};
  int32_t off = 1;
  uint32_t v = 0;
  ASSERT_TRUE(Csn1ReadOperand(loop, 4, &off, &v));
  EXPECT_EQ(v, 102u);
  EXPECT_EQ(off, 4);
  const uint8_t field[] = {0x10, 0x8B, 0x07, 0x01};
  off = 1;
  ASSERT_TRUE(Csn1ReadOperand(field, 4, &off, &v));
  EXPECT_EQ(v, 1415u);
  ASSERT_TRUE(Csn1ReadOperand(field, 4, &off, &v));
  EXPECT_EQ(v, 1u);
  // The fifth octet gives 4 bits and ends the operand.
  const uint8_t wide[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  off = 0;
  ASSERT_TRUE(Csn1ReadOperand(wide, 6, &off, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(off, 5);
  // An operand cut off by the end of the bytecode.
  off = 0;
  EXPECT_FALSE(Csn1ReadOperand(wide, 3, &off, &v));
}

TEST(Csn1InterpreterTest, LowAndHighAgainstSparePadding) {
  const int lAccepts[8] = {0, 0, 1, 0, 1, 0, 1, 1};
  const Program low({5, 45});
  const Program high({4, 45});
  for (int p = 0; p < 8; ++p) {
    for (int v = 0; v < 2; ++v) {
      const std::vector<uint8_t> data = {static_cast<uint8_t>(v ? 0x80 >> p : 0xFF ^ (0x80 >> p))};
      EXPECT_EQ(RunProgram(low, data, p, 1).result, v == lAccepts[p] ? 1 : -1) << p << " " << v;
      EXPECT_EQ(RunProgram(high, data, p, 1).result, v != lAccepts[p] ? 1 : -1) << p << " " << v;
    }
  }
  // Judged by the position within the octet, also past the first octet.
  EXPECT_EQ(RunProgram(low, {0x00, 0x20}, 10, 1).result, 1);
}

TEST(Csn1InterpreterTest, BacktrackingDropsTheFailedBranch) {
  // { A:2 1 | B:3 | fail }
  const Program p({0x80, 8, 16, 1, 2, 3, 0x40, 10, 0x80, 7, 16, 4, 3, 0x40, 3, 1, 6, 45});
  auto o = RunProgram(p, {0x40}, 0, 4);  // 0100: A reads 01, then 0 fails
  EXPECT_EQ(o.result, 3);
  EXPECT_EQ(o.results, (std::vector<Triple>{{901, 0, 0}, {901, -1, 3}}));
  EXPECT_EQ(o.ctx->stackDepth, 0);
  o = RunProgram(p, {0x60}, 0, 4);
  EXPECT_EQ(o.result, 3);
  EXPECT_EQ(o.results, (std::vector<Triple>{{900, 0, 0}, {900, -1, 2}}));
  o = RunProgram(p, {0x40}, 0, 2);  // neither fits
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(o.results.empty());
}

TEST(Csn1InterpreterTest, LoopOfExactlyThreeDoesNotAbsorbAFailure) {
  // loop 3 { A:2 } return
  const Program alone({20, 0x80, 0x80, 24, 3, 16, 1, 2, 29, 0x80, 0x80, 3, 45});
  auto o = RunProgram(alone, {0xFF}, 0, 6);
  EXPECT_EQ(o.result, 6);
  EXPECT_EQ(o.results,
            (std::vector<Triple>{
                {900, 0, 0}, {900, -1, 2}, {900, 1, 2}, {900, -1, 4}, {900, 2, 4}, {900, -1, 6}}));
  EXPECT_EQ(RunProgram(alone, {0xFF}, 0, 8).result, 6);
  EXPECT_EQ(RunProgram(alone, {0xFF}, 0, 5).result, -1);

  // { loop 3 { A:2 } | B:1 | fail }: the third iteration's failure goes to B.
  const Program outer({0x80, 16,   20, 0x80, 0x80, 24, 3, 16, 1,    2, 29, 0x80, 0x80,
                       3,    0x40, 10, 0x80, 7,    16, 4, 1,  0x40, 3, 1,  6,    45});
  o = RunProgram(outer, {0xFF}, 0, 5);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.results, (std::vector<Triple>{{901, 0, 0}, {901, -1, 1}}));
  o = RunProgram(outer, {0xFF}, 0, 6);
  EXPECT_EQ(o.result, 6);
}

TEST(Csn1InterpreterTest, OpenLoopsEndAfterTheLastCompleteIteration) {
  // loop 0.. { A:2 } return
  const Program any({23, 0x80, 0x80, 22, 16, 1, 2, 29, 0x80, 0x80, 3, 45});
  auto o = RunProgram(any, {0xFF}, 0, 5);
  EXPECT_EQ(o.result, 4);
  EXPECT_EQ(o.results.size(), 4u);
  EXPECT_EQ(o.ctx->stackDepth, 0);
  EXPECT_EQ(RunProgram(any, {0xFF}, 0, 1).result, 0);
  // loop 1.. needs one iteration.
  const Program some({24, 0x80, 0x80, 22, 16, 1, 2, 29, 0x80, 0x80, 3, 45});
  EXPECT_EQ(RunProgram(some, {0xFF}, 0, 1).result, -1);
  EXPECT_EQ(RunProgram(some, {0xFF}, 0, 7).result, 6);
  // loop 2..3 { A:2 }
  const Program range({25, 0x80, 0x80, 26, 2, 3, 16, 1, 2, 29, 0x80, 0x80, 3, 45});
  EXPECT_EQ(RunProgram(range, {0xFF}, 0, 3).result, -1);
  EXPECT_EQ(RunProgram(range, {0xFF}, 0, 4).result, 4);
  EXPECT_EQ(RunProgram(range, {0xFF}, 0, 7).result, 6);
  EXPECT_EQ(RunProgram(range, {0xFF}, 0, 8).result, 6);
  // loop of 0 iterations goes straight to the exit.
  const Program none({20, 0x80, 0x80, 24, 0, 16, 1, 2, 29, 0x80, 0x80, 3, 45});
  EXPECT_EQ(RunProgram(none, {0xFF}, 0, 8).result, 0);
}

// An open loop of one skip (spare padding) ends where stepping through it
// would: after the last whole skip that fits, with the steps it would take
// (2 per iteration, the failing skip, loop and return), so that the step
// bound stops it exactly as before.
TEST(Csn1InterpreterTest, PaddingLoopEndsAfterTheLastWholeSkip) {
  const std::vector<uint8_t> data(8, 0x2B);
  for (int n : {1, 3, 63}) {
    // loop 0.. { skip n } return
    const Program pad({23, 0x80, 0x80, 18, static_cast<uint8_t>(0xC0 | n), 29, 0x80, 0x80, 1, 45});
    for (const auto& [start, bits] : {std::pair{0, 0}, {0, 64}, {5, 59}, {7, 2}, {3, 50}}) {
      const int32_t k = bits / n;
      Outcome o = RunProgram(pad, data, start, bits);
      EXPECT_EQ(o.result, k * n) << n << " " << start << " " << bits;
      EXPECT_EQ(o.ctx->stackDepth, 0);
      EXPECT_EQ(o.ctx->steps, 2 * k + 3);
      for (int spare : {0, -1}) {
        auto ctx = std::make_unique<Csn1Context>();
        Csn1Init(ctx.get(), &pad.tables, 0, data.data(), start, bits, 0);
        ctx->steps = kCsn1MaxSteps - (2 * k + 3) - spare;
        EXPECT_EQ(Csn1Run(ctx.get(), nullptr), spare == 0 ? k * n : -1) << n << " " << bits;
      }
    }
  }
  // Only a loop of one skip is run to its end: two skips, and a bounded loop.
  const Program two({23, 0x80, 0x80, 20, 0xC1, 0xC1, 29, 0x80, 0x80, 2, 45});
  EXPECT_EQ(RunProgram(two, data, 0, 7).result, 6);
  const Program bounded({25, 0x80, 0x80, 22, 0, 5, 0xC1, 29, 0x80, 0x80, 1, 45});
  EXPECT_EQ(RunProgram(bounded, data, 0, 7).result, 5);
  EXPECT_EQ(RunProgram(bounded, data, 0, 3).result, 3);
}

TEST(Csn1InterpreterTest, CommitKeepsWhatCameBefore) {
  // alt(end) A:2 commit B:2 pop end: return
  const Program with({0x80, 10, 16, 1, 2, 37, 16, 4, 2, 6, 45});
  auto o = RunProgram(with, {0xFF}, 0, 3);
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.results, (std::vector<Triple>{{900, 0, 0}, {900, -1, 2}}));
  EXPECT_EQ(RunProgram(with, {0xFF}, 0, 4).result, 4);
  // The same without the commit falls back to the start.
  const Program without({0x80, 10, 16, 1, 2, 0, 16, 4, 2, 6, 45});
  o = RunProgram(without, {0xFF}, 0, 3);
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(o.results.empty());
  // A commit with no choice point ends the run.
  EXPECT_EQ(RunProgram(Program({37, 45}), {0xFF}, 0, 8).result, -1);
}

TEST(Csn1InterpreterTest, NegativeLookAhead) {
  // push; skip 5; look-ahead else 9; match 00001; reject; 9: skip 3; return
  const Program p({34, 0xC5, 7, 0x80, 0x80, 7, 38, 0x14, 8, 0xC3, 45});
  EXPECT_EQ(RunProgram(p, {0x08}, 0, 8).result, -1);  // 00001 000
  // Anything else passes, and the end is the full range again afterwards.
  EXPECT_EQ(RunProgram(p, {0x10}, 0, 8).result, 8);
  EXPECT_EQ(RunProgram(p, {0x00}, 0, 8).result, 8);
  EXPECT_EQ(RunProgram(p, {0x10}, 0, 4).result, -1);  // not 5 bits to look at
}

TEST(Csn1InterpreterTest, ValueListOverflowEndsTheRun) {
  // loop n { mark 5 } return
  auto program = [](uint8_t n) {
    return Program({20, 0x80, 0x80, 22, n, 36, 5, 29, 0x80, 0x80, 2, 45});
  };
  auto o = RunProgram(program(32), {0}, 0, 0);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.ctx->valueCount, 32);
  o = RunProgram(program(33), {0}, 0, 0);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.ctx->valueCount, kCsn1ValueCapacity);
  EXPECT_EQ(Csn1FindResult(o.ctx.get(), 5), 0);
  EXPECT_EQ(Csn1FindResult(o.ctx.get(), 6), -1);
}

TEST(Csn1InterpreterTest, ResultAndStackLimits) {
  std::vector<uint8_t> data(40, 0xFF);
  // loop n { A:1 }: two results per iteration (the count takes two octets).
  auto program = [](uint8_t n) {
    return Program({20, 0x80, 0x80, 26, static_cast<uint8_t>(0x80 | (n >> 7)),
                    static_cast<uint8_t>(n & 0x7F), 16, 1, 1, 29, 0x80, 0x80, 3, 45});
  };
  auto o = RunProgram(program(128), data, 0, 320);
  EXPECT_EQ(o.result, 128);
  EXPECT_EQ(o.ctx->resultCount, 256);
  o = RunProgram(program(129), data, 0, 320);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.ctx->resultCount, 256);
  // Unbounded recursion fills the stack.
  o = RunProgram(Program({12, 0x80, 0x80, 0, 45}), data, 0, 8);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.ctx->stackDepth, kCsn1StackCapacity);
}

TEST(Csn1InterpreterTest, ConfusedProgramsEndWithMinusOne) {
  const std::vector<uint8_t> data(8, 0xA5);
  // Jumps and calls out of the bytecode, running off its end.
  EXPECT_EQ(RunProgram(Program({0x40, 0x50}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({12, 0x80, 0x80, 0x7F, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({0xC1}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({16}), data, 0, 64).result, -1);  // operand missing
  // Pops and returns on entries of the wrong kind or on an empty stack.
  EXPECT_EQ(RunProgram(Program({6, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({18, 2, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({0x80, 2, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({29, 0, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({8, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({7, 1, 45}), data, 0, 64).result, -1);
  // A field whose run has no pair for the enclosing id, and a field operand
  // off the table; without a structure number nothing is looked up.
  EXPECT_EQ(RunProgram(Program({16, 1, 2, 45}), data, 0, 64, 8).result, -1);
  EXPECT_EQ(RunProgram(Program({16, 40, 2, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({16, 1, 2, 45}), data, 0, 64, -1).result, 2);
  // Action and callback slots outside their tables.
  EXPECT_EQ(RunProgram(Program({9, 16, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(RunProgram(Program({26, 0x80, 0x80, 6, 43, 45}), data, 0, 64).result, -1);
  // Loop operands that reach outside the bytecode, or overflow.
  EXPECT_EQ(RunProgram(Program({23, 0x8F, 0xFF, 0xFF, 0x7F, 45}), data, 0, 64).result, -1);
  EXPECT_EQ(
      RunProgram(Program({23, 0x80, 0x80, 18, 29, 0x8F, 0xFF, 0xFF, 0x7F, 45}), data, 0, 64).result,
      -1);
  // A loop that consumes nothing is stopped by the step bound.
  EXPECT_EQ(RunProgram(Program({23, 0x80, 0x80, 16, 29, 0x80, 0x80, 0, 45}), data, 0, 64).result,
            -1);
}

TEST(Csn1InterpreterTest, LongJumpLandsOnAMultipleOfEight) {
  std::vector<uint8_t> code(4112, 1);  // fail everywhere
  code[0] = 0xC1;                      // skip 1
  code[1] = 0x40 | 0x20;               // jump, bit 13 set, k = 0: 1 + 4096 -> 4104
  code[2] = 0x00;
  code[4104] = 45;
  EXPECT_EQ(RunProgram(Program(code), {0xFF}, 0, 8).result, 1);
}

TEST(Csn1InterpreterTest, RandomProgramsStayInBounds) {
  std::mt19937 rng(777);
  std::vector<uint8_t> data(16);
  for (int iter = 0; iter < 20000; ++iter) {
    std::vector<uint8_t> code(1 + rng() % 48);
    for (auto& b : code) {
      // Mostly opcodes and short forms that stay near.
      const uint32_t k = rng() % 8;
      b = static_cast<uint8_t>(k < 4 ? rng() % 46 : k < 6 ? 0xC0 | (rng() % 8) : rng());
    }
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const Program p(code);
    const int32_t start = static_cast<int32_t>(rng() % 64);
    const int32_t len = static_cast<int32_t>(rng() % (128 - start + 1));
    auto ctx = std::make_unique<Csn1Context>();
    Csn1Init(ctx.get(), &p.tables, 0, data.data(), start, len, 0);
    ctx->structureNumber = (rng() & 1) ? kStruct : -1;
    const int32_t r = Csn1Run(ctx.get(), nullptr);
    ASSERT_GE(r, -1);
    ASSERT_LE(ctx->stackDepth, kCsn1StackCapacity);
    ASSERT_LE(ctx->valueCount, kCsn1ValueCapacity);
    ASSERT_LE(ctx->resultCount, kCsn1ResultCapacity);
  }
}

TEST(Csn1InterpreterTest, CountCallbackOutcomes) {
  // loop cb(slot) { A:1 }
  auto program = [](uint8_t slot) {
    return Program({26, 0x80, 0x80, 24, slot, 16, 1, 1, 29, 0x80, 0x80, 3, 45});
  };
  // Slot 0 with nothing under key 101 gives -8: invalid, the run ends.
  auto o = RunProgram(program(0), {0xFF}, 0, 8);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.ctx->error, 1);
  // 0x4000 fails like a mismatch: with no choice point, -1 without error.
  o = RunProgram(program(1), {0xFF}, 0, 8);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.ctx->error, 0);
  // { loop cb(1) {...} | A:1 }: the failure is absorbed by the alternative.
  const Program alt({0x80, 16,   26, 0x80, 0x80, 24, 1, 16, 1,    1, 29, 0x80, 0x80,
                     3,    0x40, 10, 0x80, 7,    16, 4, 1,  0x40, 3, 1,  6,    45});
  EXPECT_EQ(RunProgram(alt, {0xFF}, 0, 8).result, 1);
}

// The callbacks on a context set up by hand.
struct CallbackFixture : ::testing::Test {
  std::unique_ptr<Csn1Context> ctx = std::make_unique<Csn1Context>();
  std::vector<uint8_t> data = std::vector<uint8_t>(8, 0);
  Csn1ProgramTables tables{nullptr, 0, kRefs, 6, kCsn1Actions, kCsn1Callbacks, nullptr, 0};

  void SetUp() override {
    Csn1Init(ctx.get(), &tables, 0, data.data(), 0, 64, 0);
    ctx->limitBit = 64;
    ctx->endBit = 64;
  }
  int32_t Count(int slot) { return kCsn1Callbacks[slot](ctx.get()); }
};

TEST_F(CallbackFixture, CountSlots) {
  EXPECT_EQ(Count(0), -8);  // nothing under 101
  int32_t n = 0;
  EXPECT_EQ(Csn1InvokeCallback(ctx.get(), 0, &n), 0);
  EXPECT_EQ(ctx->error, 1);
  ctx->error = 0;
  Csn1AddResult(ctx.get(), 101, 3);
  EXPECT_EQ(Count(0), 24);
  EXPECT_EQ(Csn1InvokeCallback(ctx.get(), 0, &n), 1);
  EXPECT_EQ(n, 24);

  // Slots 7 and 13 from a mark more than 24 bits back.
  Csn1AddResult(ctx.get(), 1, 2);
  ctx->position = 30;
  EXPECT_EQ(Count(13), 0);
  EXPECT_LT(Count(7), 0);
  ctx->position = 10;
  EXPECT_EQ(Count(13), 16);
  EXPECT_EQ(Count(7), 16);

  // Range tables: 0 and counts past the table give 0.
  Csn1AddResult(ctx.get(), 7, 0);
  EXPECT_EQ(Count(14), 0);
  Csn1AddResult(ctx.get(), 7, 17);
  EXPECT_EQ(Count(14), 0);
  Csn1AddResult(ctx.get(), 7, 16);
  EXPECT_EQ(Count(14), 122);
  Csn1AddResult(ctx.get(), 6, 20);
  EXPECT_EQ(Count(15), 126);
  Csn1AddResult(ctx.get(), 123, 1);
  EXPECT_EQ(Count(19), 0);
  Csn1AddResult(ctx.get(), 139, 4);
  EXPECT_EQ(Count(26), 5);
  EXPECT_EQ(Count(1), -1);  // reserved
  // Stored values come from the data: a huge one gives an invalid count.
  Csn1AddResult(ctx.get(), 101, 0x7FFFFFFF);
  EXPECT_EQ(Count(0), -1);
  Csn1AddResult(ctx.get(), 1, INT32_MIN);
  EXPECT_LT(Count(7), 0);
  EXPECT_EQ(Count(13), 0);
}

TEST_F(CallbackFixture, ActionsNarrowAndRestoreTheEnd) {
  data[0] = 0x30;  // 0011 0000: a 4-bit length of 3
  ctx->position = 4;
  kCsn1Callbacks[28](ctx.get());
  EXPECT_EQ(ctx->endBit, 7);
  EXPECT_EQ(Csn1FindResult(ctx.get(), 1), 64);
  kCsn1Callbacks[30](ctx.get());
  EXPECT_EQ(ctx->endBit, 64);
  EXPECT_EQ(ctx->error, 0);

  // A length reaching past the data stops at the run's limit.
  data[1] = 0xF0;
  ctx->position = 12;
  ctx->limitBit = ctx->endBit = 20;
  kCsn1Callbacks[28](ctx.get());
  EXPECT_EQ(ctx->endBit, 20);
  ctx->limitBit = ctx->endBit = 64;

  // Marks, the 5-bit counts and the position jumps.
  ctx->position = 16;
  kCsn1Callbacks[31](ctx.get());
  EXPECT_EQ(Csn1FindResult(ctx.get(), 1), 16);
  ctx->position = 45;
  kCsn1Callbacks[32](ctx.get());
  EXPECT_EQ(ctx->position, 40);
  data[2] = 0x48;  // 01001 000 at 16
  ctx->position = 21;
  kCsn1Callbacks[33](ctx.get());
  EXPECT_EQ(Csn1FindResult(ctx.get(), 7), 9);
  kCsn1Callbacks[34](ctx.get());
  EXPECT_EQ(Csn1FindResult(ctx.get(), 6), 9);
  kCsn1Callbacks[37](ctx.get());  // 16 + 7 + (010010 = 18)
  EXPECT_EQ(ctx->position, 41);
  kCsn1Callbacks[42](ctx.get());  // 16 + 9 + 0x48
  EXPECT_EQ(ctx->position, 16 + 9 + 0x48);
  kCsn1Callbacks[40](ctx.get());
  EXPECT_EQ(Csn1FindResult(ctx.get(), 5), 16 + 9 + 0x48);
  EXPECT_EQ(ctx->error, 0);
}

TEST_F(CallbackFixture, ActionsRefuseMarksOutsideTheRange) {
  // No mark under key 1: nothing is read before the data.
  kCsn1Callbacks[37](ctx.get());
  EXPECT_EQ(ctx->error, 1);
  ctx->error = 0;
  kCsn1Callbacks[30](ctx.get());
  EXPECT_EQ(ctx->error, 1);
  ctx->error = 0;
  Csn1AddResult(ctx.get(), 1, 60);  // 8 bits at 60 would pass the end
  kCsn1Callbacks[42](ctx.get());
  EXPECT_EQ(ctx->error, 1);
  ctx->error = 0;
  ctx->position = 2;  // 4 bits before the start
  kCsn1Callbacks[28](ctx.get());
  EXPECT_EQ(ctx->error, 1);
  ctx->error = 0;
  kCsn1Callbacks[27](ctx.get());  // reserved
  EXPECT_EQ(ctx->error, 1);
}

}  // namespace
}  // namespace nas
