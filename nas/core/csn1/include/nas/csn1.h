// Backtracking interpreter for the compiled CSN.1 program, and the callback
// table that the program reaches for length-dependent counts and actions.
//
// The program (bytecode, field-reference table, structure entry table) is
// produced at build time by nas/csn1gen from our grammar files; a structure
// decoder looks up its entry by structure number, runs the interpreter over
// a bit range and walks the flat result list.
#pragma once

#include <cstdint>

namespace nas {

struct Csn1Context;

// A callback takes the context and returns a count (0..0x3FFF valid,
// 0x4000 "does not fit", anything else invalid) or, for actions, a value
// that nobody reads.
using Csn1Callback = int32_t (*)(Csn1Context*);

// Per-field hook of the run; decoding never uses one.
using Csn1FieldHook = void (*)(Csn1Context*, int32_t fieldId);

inline constexpr int kCsn1CallbackSlots = 43;
inline constexpr int kCsn1FirstActionSlot = 27;
inline constexpr int kCsn1ActionSlots = kCsn1CallbackSlots - kCsn1FirstActionSlot;  // 16
inline constexpr int kCsn1StackCapacity = 256;
inline constexpr int kCsn1ValueCapacity = 32;
inline constexpr int kCsn1ResultCapacity = 256;
// Upper bound on instructions executed by one run, so that a pathological
// input (deep backtracking) or a loop that consumes nothing cannot hang.
inline constexpr int32_t kCsn1MaxSteps = 1 << 21;
// A count callback's answer meaning "the data does not fit here".
inline constexpr int32_t kCsn1CountFail = 0x4000;
inline constexpr int32_t kCsn1NoMaximum = 0x3FFF;

// Where each structure starts in the bytecode.
struct Csn1Entry {
  int32_t structureNumber;
  int32_t offset;
};

struct Csn1ProgramTables {
  const uint8_t* bytecode;
  int32_t bytecodeLength;
  // Runs of (name index, then pairs of enclosing id and field id). Name
  // indexes are negative, which also marks where a run ends.
  const int16_t* fieldRefs;
  int32_t fieldRefCount;
  const Csn1Callback* actions;    // kCsn1ActionSlots entries: slots 27..42
  const Csn1Callback* callbacks;  // kCsn1CallbackSlots entries: slots 0..42
  const Csn1Entry* entries;       // sorted by structure number
  int32_t entryCount;
};

struct Csn1StackEntry {
  uint8_t choicePoint;
  uint8_t endRestore;
  uint8_t kind;  // what pushed it (Csn1EntryKind); guards pops against a confused program
  uint8_t pad;
  int32_t value;  // bytecode offset, bit position, end bit or loop counters
  int32_t savedPosition;
  int32_t savedValueCount;
  int32_t savedResultCount;
  int32_t savedLevel;
};

struct Csn1ValuePair {
  int32_t key;
  int32_t value;
};

// One result of a run: an opening result where a field or group begins
// (repetitionIndex >= 0) and a closing one where it ends (-1).
struct Csn1ResultEntry {
  int32_t fieldId;
  int32_t repetitionIndex;
  int32_t bitPosition;
  int32_t level;
  int32_t parent;  // index of the enclosing group's opening result, -1 at the top level
};
static_assert(sizeof(Csn1ResultEntry) == 20);

struct Csn1Context {
  const Csn1ProgramTables* program;
  int32_t pc;
  int32_t position;
  int32_t startBit;
  int32_t endBit;
  int32_t bitLength;
  int32_t limitBit;  // start + length: nothing ever moves the end past it
  const uint8_t* data;
  int32_t mode;
  int32_t error;
  int32_t structureNumber;  // -1: record no results
  int32_t loopExit;
  int32_t steps;
  int32_t level;
  int32_t stackDepth;
  int32_t valueCount;
  int32_t resultCount;
  Csn1StackEntry stack[kCsn1StackCapacity];
  Csn1ValuePair values[kCsn1ValueCapacity];
  Csn1ResultEntry results[kCsn1ResultCapacity];
};

// Zeroes the context's fields (its arrays count as empty) and prepares a run from `entryOffset` over `bitLength`
// bits of `data` starting at `startBit`. Mode 0 (decode) is the only mode.
void Csn1Init(Csn1Context* ctx, const Csn1ProgramTables* program, int32_t entryOffset,
              const uint8_t* data, int32_t startBit, int32_t bitLength, int32_t mode);

// Runs the program. Returns the bits consumed (final position minus start
// bit) or -1 when the data does not fit or a limit was exceeded.
int32_t Csn1Run(Csn1Context* ctx, Csn1FieldHook hook);

// Value list: appending beyond its capacity sets the error flag.
void Csn1AddResult(Csn1Context* ctx, int32_t key, int32_t value);
// The most recently appended value under `key`, -1 when there is none.
int32_t Csn1FindResult(const Csn1Context* ctx, int32_t key);

// Reads an operand at *offset (7-bit groups, most significant first, bit 7
// = more follows, at most 32 bits) and advances *offset. Returns false when
// the operand runs past `length`.
bool Csn1ReadOperand(const uint8_t* code, int32_t length, int32_t* offset, uint32_t* value);

// Calls count slot `slot`. Returns 1 and *value for 0..0x3FFF; for 0x4000
// returns 0 (the caller backtracks); for anything else sets the error flag
// and returns 0.
int32_t Csn1InvokeCallback(Csn1Context* ctx, int32_t slot, int32_t* value);

// The callback table of the program (slots 0..42) and its action part
// (slots 27..42).
extern const Csn1Callback kCsn1Callbacks[kCsn1CallbackSlots];
extern const Csn1Callback kCsn1Actions[kCsn1ActionSlots];

// The compiled program of all our grammars (generated at build time).
extern const Csn1ProgramTables Csn1Program;
// Entry offset of a structure, -1 when the program has no such structure.
int32_t Csn1EntryOf(const Csn1ProgramTables* program, int32_t structureNumber);

}  // namespace nas
