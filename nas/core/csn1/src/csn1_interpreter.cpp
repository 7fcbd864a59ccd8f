// The CSN.1 bytecode interpreter. Every read of message bits is checked
// against the run's limit, and every pop, jump and table look-up against
// the program, so neither hostile data nor a confused program can make the
// run leave its buffers or spin forever.
#include <cstddef>
#include <cstring>

#include "csn1_bits.h"
#include "nas/csn1.h"

namespace nas {
namespace {

enum Csn1EntryKind : uint8_t {
  kEntryReturn = 1,
  kEntryGroup,
  kEntryPosition,
  kEntryChoice,
  kEntryEndRestore,
  kEntryLoopExit,
  kEntryLoopCount,
};

// Loop counter entry: remaining maximum in bits 28..14 (15 bits), remaining
// minimum in bits 13..0.
constexpr int32_t LoopPack(int32_t max, int32_t min) {
  return (max << 14) | (min & 0x3FFF);
}
constexpr int32_t LoopMax(int32_t v) {
  return (v >> 14) & 0x7FFF;
}
constexpr int32_t LoopMin(int32_t v) {
  return v & 0x3FFF;
}

// Operand at *offset: 7-bit groups, most significant first, bit 7 = more
// follows, the fifth octet giving 4 bits and ending it.
inline bool ReadVarint(const uint8_t* code, int32_t length, int32_t* offset, uint32_t* value) {
  uint32_t v = 0;
  int32_t o = *offset;
  for (int i = 0; i < 5; ++i) {
    if (o < 0 || o >= length) return false;
    const uint8_t b = code[o++];
    if (i == 4) {
      v = (v << 4) | (b & 0x0F);
      break;
    }
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  *offset = o;
  *value = v;
  return true;
}

// Spare padding pattern 00101011: the L value of each bit position in an octet.
inline int PaddingBit(int32_t pos) {
  return (0x2B >> (7 - (pos & 7))) & 1;
}

class Runner {
 public:
  explicit Runner(Csn1Context* c)
      : c_(c),
        code_(c->program->bytecode),
        len_(c->program->bytecodeLength),
        startCount_(c->resultCount) {}

  int32_t Run();

 private:
  bool Push(uint8_t kind, int32_t value, bool choice = false) {
    if (c_->stackDepth >= kCsn1StackCapacity) {
      c_->error = 1;
      return false;
    }
    Csn1StackEntry& e = c_->stack[c_->stackDepth++];
    e.choicePoint = choice ? 1 : 0;
    e.endRestore = kind == kEntryEndRestore ? 1 : 0;
    e.kind = kind;
    e.pad = 0;
    e.value = value;
    e.savedPosition = c_->position;
    e.savedValueCount = c_->valueCount;
    e.savedResultCount = c_->resultCount;
    e.savedLevel = c_->level;
    return true;
  }

  // Pops the top entry, which must be of `kind` (0: any). Popping restores
  // only the level.
  bool Pop(uint8_t kind, Csn1StackEntry* out) {
    if (c_->stackDepth <= 0) return Bad();
    Csn1StackEntry& e = c_->stack[c_->stackDepth - 1];
    if (kind != 0 && e.kind != kind) return Bad();
    if (out) *out = e;
    c_->level = e.savedLevel;
    c_->stackDepth--;
    return true;
  }

  bool Bad() {
    c_->error = 1;
    return false;
  }

  // Backtracks to the nearest choice point; false when there is none.
  bool Fail() {
    for (int32_t i = c_->stackDepth - 1; i >= 0; --i) {
      const Csn1StackEntry& e = c_->stack[i];
      if (e.endRestore) c_->endBit = e.value;
      if (e.choicePoint) {
        c_->position = e.savedPosition;
        c_->valueCount = e.savedValueCount;
        c_->resultCount = e.savedResultCount;
        c_->level = e.savedLevel;
        c_->pc = e.value;
        c_->stackDepth = i;
        return true;
      }
    }
    c_->stackDepth = 0;
    failed_ = stop_ = true;
    return false;
  }

  bool Operand(uint32_t* v) {
    // Nearly every operand fits one octet.
    const int32_t o = c_->pc;
    if (o >= 0 && o < len_ && code_[o] < 0x80) {
      *v = code_[o];
      c_->pc = o + 1;
      return true;
    }
    if (!ReadVarint(code_, len_, &c_->pc, v)) return Bad();
    return true;
  }

  bool Has(int32_t n) const {
    return n >= 0 && c_->position >= c_->startBit && c_->position <= c_->endBit - n &&
           c_->endBit <= c_->limitBit;
  }

  // The bit at pos, which Has(1) has placed within the run's start and
  // limit (the data holds the limit's bits).
  uint32_t BitAt(int32_t pos) const { return (c_->data[pos >> 3] >> (7 - (pos & 7))) & 1u; }

  int32_t LookupField(uint32_t f, int32_t enclosing, int32_t* fieldId);
  int32_t FindAtLevel(int32_t level) const;
  bool Enclosing(int32_t level, int32_t* id) const;
  // Inlined: a leaf is an opening and a closing, and leaves are most of
  // what a run records.
  [[gnu::always_inline]] inline bool Open(uint32_t f);
  int32_t ScanRepetition(int32_t fieldId, int32_t parent) const;
  bool Close(uint32_t f);
  // Open, n bits, Close: a field of fixed width.
  bool Leaf(uint32_t f, int32_t n);
  bool StartLoop(int32_t start, uint32_t t, int32_t min, int32_t max);
  void CheckLoop(int32_t resume);
  bool EndIteration(int32_t start, uint32_t t);
  bool SetLoopMinimum(int32_t n);
  void FinishPaddingLoop(int32_t s, uint32_t t);
  // Numeric value of the bits from `from` to the current position.
  bool SpanValue(int32_t from, uint32_t* v) const;

  // Inlined: every field opening and closing appends, most of them in a
  // leaf's two.
  [[gnu::always_inline]] inline void Append(const Csn1ResultEntry& e);

  Csn1Context* c_;
  const uint8_t* code_;
  int32_t len_;
  // The results the context held when the run began.
  int32_t startCount_;
  // Opening a field asks for the newest result of a level and the newest
  // opening of the same field; scanning the results for them made a deep
  // structure quadratic. These remember the index of the newest append of
  // each level and (direct-mapped) of each field's opening. An index is
  // trusted only while it is below the result count and its entry still
  // matches: an entry rewritten after backtracking then misses, and a miss
  // scans as before. A remembered index that matches is the newest such
  // entry: every entry above it was appended later, and a later match
  // would have replaced it here.
  // A slot is read only once its bit in the set masks says it was written
  // in this run: the tables themselves are left uninitialised, since a run
  // of a few dozen steps would otherwise spend more on clearing them than
  // on decoding.
  static constexpr int32_t kLevels = kCsn1ResultCapacity + 1;
  static constexpr int32_t kFieldSlots = 256;
  static bool IsSet(const uint64_t* mask, uint32_t i) { return (mask[i / 64] >> (i % 64)) & 1; }
  static void MarkSet(uint64_t* mask, uint32_t i) { mask[i / 64] |= uint64_t{1} << (i % 64); }
  uint64_t levelSet_[(kLevels + 63) / 64] = {};
  uint64_t openSet_[kFieldSlots / 64] = {};
  int32_t lastAtLevel_[kLevels];
  struct OpenSlot {
    int32_t fieldId;
    int32_t index;
  } lastOpen_[kFieldSlots];
  bool failed_ = false;
  bool done_ = false;
  bool stop_ = false;  // failed_ or done_: the one test of every step
  // The field and enclosing result of the latest Open, for the closing
  // entry of a leaf.
  int32_t openedField_ = 0;
  int32_t openedParent_ = -1;
  int32_t result_ = -1;
};

bool Runner::SpanValue(int32_t from, uint32_t* v) const {
  const int32_t n = c_->position - from;
  if (from < c_->startBit || n < 0 || n > 32 || c_->position > c_->limitBit) return false;
  *v = Csn1Bits(c_, from, n);
  return true;
}

inline void Runner::Append(const Csn1ResultEntry& e) {
  const int32_t i = c_->resultCount++;
  c_->results[i] = e;
  if (e.level >= 0 && e.level < kLevels) {
    lastAtLevel_[e.level] = i;
    MarkSet(levelSet_, static_cast<uint32_t>(e.level));
  }
  if (e.repetitionIndex >= 0) {
    const uint32_t slot = static_cast<uint32_t>(e.fieldId) % kFieldSlots;
    lastOpen_[slot] = {e.fieldId, i};
    MarkSet(openSet_, slot);
  }
}

int32_t Runner::FindAtLevel(int32_t level) const {
  if (level >= 0 && level < kLevels && IsSet(levelSet_, static_cast<uint32_t>(level))) {
    const int32_t k = lastAtLevel_[level];
    if (k >= 0 && k < c_->resultCount && c_->results[k].level == level) return k;
  }
  for (int32_t i = c_->resultCount - 1; i >= 0; --i)
    if (c_->results[i].level == level) return i;
  return -1;
}

bool Runner::Enclosing(int32_t level, int32_t* id) const {
  if (level == 0) {
    *id = c_->structureNumber;
    return true;
  }
  const int32_t i = FindAtLevel(level - 1);
  if (i < 0) return false;
  *id = c_->results[i].fieldId;
  return true;
}

int32_t Runner::LookupField(uint32_t f, int32_t enclosing, int32_t* fieldId) {
  const int16_t* t = c_->program->fieldRefs;
  const uint32_t n = static_cast<uint32_t>(c_->program->fieldRefCount);
  for (uint32_t i = f; i + 1 < n; i += 2) {
    if (t[i] < 0 || t[i + 1] < 0) break;  // next run's name index
    if (t[i] == enclosing) {
      *fieldId = t[i + 1];
      return 1;
    }
  }
  return Bad();
}

// The repetition number of a new opening of fieldId below parent: one past
// the newest earlier opening above parent, 0 without one.
int32_t Runner::ScanRepetition(int32_t fieldId, int32_t parent) const {
  for (int32_t i = c_->resultCount - 1; i >= 0; --i) {
    if (i == parent) break;
    const Csn1ResultEntry& r = c_->results[i];
    if (r.fieldId == fieldId && r.repetitionIndex >= 0) return r.repetitionIndex + 1;
  }
  return 0;
}

inline bool Runner::Open(uint32_t f) {
  if (c_->structureNumber == -1) return true;
  if (c_->resultCount >= kCsn1ResultCapacity) return Bad();
  int32_t enclosing = c_->structureNumber;
  int32_t fieldId = 0;
  const int32_t parent = c_->level == 0 ? -1 : FindAtLevel(c_->level - 1);
  if (c_->level != 0) {
    if (parent < 0) return Bad();
    enclosing = c_->results[parent].fieldId;
  }
  if (!LookupField(f, enclosing, &fieldId)) return false;
  int32_t rep = 0;
  const uint32_t slot = static_cast<uint32_t>(fieldId) % kFieldSlots;
  const OpenSlot& last = lastOpen_[slot];
  if (!IsSet(openSet_, slot)) {
    // Nothing of this slot was opened in this run: when the run began with
    // no results, no entry can hold the field, and the scan would find none.
    if (startCount_ != 0) rep = ScanRepetition(fieldId, parent);
  } else if (last.fieldId == fieldId && last.index >= 0 && last.index < c_->resultCount &&
             c_->results[last.index].fieldId == fieldId &&
             c_->results[last.index].repetitionIndex >= 0) {
    if (last.index > parent) rep = c_->results[last.index].repetitionIndex + 1;
  } else {
    rep = ScanRepetition(fieldId, parent);
  }
  Append({fieldId, rep, c_->position, c_->level, parent});
  c_->level++;
  openedField_ = fieldId;
  openedParent_ = parent;
  return true;
}

bool Runner::Leaf(uint32_t f, int32_t n) {
  if (!Open(f)) return false;
  c_->position += n;
  if (c_->structureNumber == -1) return true;
  // The closing entry of the field just opened: its enclosing result and
  // field are those the opening found.
  if (c_->resultCount >= kCsn1ResultCapacity) return Bad();
  Append({openedField_, -1, c_->position, c_->level, openedParent_});
  c_->level--;
  return true;
}

bool Runner::Close(uint32_t f) {
  if (c_->structureNumber == -1) return true;
  if (c_->resultCount >= kCsn1ResultCapacity || c_->level <= 0) return Bad();
  const int32_t stored = c_->level;
  const int32_t lowered = c_->level - 1;
  int32_t enclosing = 0;
  int32_t fieldId = 0;
  if (!Enclosing(lowered, &enclosing)) return Bad();
  if (!LookupField(f, enclosing, &fieldId)) return false;
  const int32_t parent = lowered == 0 ? -1 : FindAtLevel(lowered - 1);
  Append({fieldId, -1, c_->position, stored, parent});
  c_->level = lowered;
  return true;
}

void Runner::CheckLoop(int32_t resume) {
  // The caller has made sure the two loop entries are on top.
  Csn1StackEntry& count = c_->stack[c_->stackDepth - 1];
  Csn1StackEntry& exit = c_->stack[c_->stackDepth - 2];
  if (LoopMax(count.value) == 0) {
    c_->stackDepth -= 2;
    c_->level = exit.savedLevel;
    c_->pc = resume;
    return;
  }
  if (LoopMin(count.value) == 0 && !exit.choicePoint) exit.choicePoint = 1;
}

bool Runner::StartLoop(int32_t start, uint32_t t, int32_t min, int32_t max) {
  const int64_t exitWide = static_cast<int64_t>(start) + t / 2;
  if (exitWide >= len_) return Bad();
  const int32_t exitOffset = static_cast<int32_t>(exitWide);
  if (min < 0 || max < 0 || min > 0x3FFF || max > 0x3FFF) return Bad();
  if (!Push(kEntryLoopExit, exitOffset)) return false;
  if (!Push(kEntryLoopCount, LoopPack(max, min))) return false;
  c_->loopExit = exitOffset;
  CheckLoop(exitOffset);
  return true;
}

bool Runner::EndIteration(int32_t start, uint32_t t) {
  if (c_->stackDepth < 2) return Bad();
  Csn1StackEntry& count = c_->stack[c_->stackDepth - 1];
  Csn1StackEntry& exit = c_->stack[c_->stackDepth - 2];
  if (count.kind != kEntryLoopCount || exit.kind != kEntryLoopExit) return Bad();
  const int32_t next = c_->pc;
  const int32_t m = LoopMax(count.value);
  int32_t max = m;
  int32_t min = LoopMin(count.value);
  if (m != 0 && m != kCsn1NoMaximum) max--;
  if (static_cast<int64_t>(t) > start) return Bad();  // would jump before the bytecode
  if (m == 1) {
    c_->stackDepth -= 2;
    c_->level = exit.savedLevel;
    return true;  // continue after this instruction
  }
  if (min > 0) {
    min--;
    count.value = LoopPack(max, min);
    CheckLoop(next);
    // CheckLoop cannot pop here: max is at least 1.
  } else {
    count.value = LoopPack(max, min);
  }
  if (min == 0) {
    exit.savedPosition = c_->position;
    exit.savedValueCount = c_->valueCount;
    exit.savedResultCount = c_->resultCount;
    exit.savedLevel = c_->level;
  }
  c_->pc = start - static_cast<int32_t>(t);
  return true;
}

bool Runner::SetLoopMinimum(int32_t n) {
  if (c_->stackDepth < 2) return Bad();
  Csn1StackEntry& count = c_->stack[c_->stackDepth - 1];
  if (count.kind != kEntryLoopCount || c_->stack[c_->stackDepth - 2].kind != kEntryLoopExit)
    return Bad();
  count.value = LoopPack(LoopMax(count.value), n);
  CheckLoop(c_->loopExit);
  return true;
}

// An open loop whose body is one skip (spare padding, rest ignored: two
// steps per bit) is run to its end at once, with the outcome of stepping
// through it: the skips taken while the bits last, then the failing skip
// that backtracks to the loop's exit with the state after the last
// iteration; the steps are counted as taken. A loop that would reach the
// step bound is left to run step by step, which stops it at the same place.
void Runner::FinishPaddingLoop(int32_t s, uint32_t t) {
  if (t != 1 || c_->pc != s - 1 || c_->stackDepth < 2) return;
  const uint8_t body = code_[s - 1];
  if (body < 192 || (body & 0x3F) == 0) return;
  const int32_t n = body & 0x3F;
  Csn1StackEntry& count = c_->stack[c_->stackDepth - 1];
  Csn1StackEntry& exit = c_->stack[c_->stackDepth - 2];
  if (count.kind != kEntryLoopCount || exit.kind != kEntryLoopExit || !exit.choicePoint ||
      count.endRestore || exit.endRestore || count.choicePoint ||
      LoopMax(count.value) != kCsn1NoMaximum || LoopMin(count.value) != 0)
    return;
  // The iterations Has(n) allows from here.
  int64_t k = 0;
  if (c_->position >= c_->startBit && c_->endBit <= c_->limitBit && c_->position <= c_->endBit)
    k = (int64_t{c_->endBit} - c_->position) / n;
  const int64_t steps = int64_t{c_->steps} + 2 * k + 1;
  if (steps > kCsn1MaxSteps) return;
  c_->steps = static_cast<int32_t>(steps);
  c_->position += static_cast<int32_t>(k * n);
  // The failing skip's backtrack: the exit entry holds the state after the
  // last iteration, which is the state now.
  c_->level = exit.savedLevel;
  c_->pc = exit.value;
  c_->stackDepth -= 2;
}

int32_t Runner::Run() {
  c_->position = c_->startBit;
  c_->endBit = c_->startBit + c_->bitLength;
  c_->limitBit = c_->endBit;
  if (c_->mode != 0 || c_->startBit < 0 || c_->bitLength < 0 || c_->data == nullptr) return -1;
  if (len_ < 0) return -1;

  // The step count lives in a register while the run goes on and is written
  // back wherever the run ends or something else reads it; the bytecode and
  // its length are held likewise, as nothing a step does can change them.
  Csn1Context* const c = c_;
  const uint8_t* const code = code_;
  const int32_t len = len_;
  int32_t steps = c->steps;
  for (;;) {
    // Both ends of a run at once: an error (which wins) or a stop.
    if ((c->error | static_cast<int32_t>(stop_)) != 0) {
      c_->steps = steps;
      if (c_->error) return -1;
      return failed_ ? -1 : result_;
    }
    if (++steps > kCsn1MaxSteps) {
      c_->steps = steps;
      return -1;
    }
    const int32_t s = c->pc;
    if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(len)) {
      c->steps = steps;
      return -1;
    }
    const uint8_t b = code[s];
    c->pc = s + 1;

    if (b >= 192) {  // skip
      const int32_t n = b & 0x3F;
      if (Has(n))
        c_->position += n;
      else
        Fail();
      continue;
    }
    if (b >= 64) {  // jump or alternative
      if (s + 1 >= len) {
        c_->steps = steps;
        return -1;
      }
      const uint32_t op = (static_cast<uint32_t>(b & 0x3F) << 8) | code[s + 1];
      c_->pc = s + 2;
      const int32_t k = static_cast<int32_t>(op & 0xFFF);
      if (b < 128) {
        if (op & 0x2000) {
          int64_t target = static_cast<int64_t>(s) + 4096 + 8 * static_cast<int64_t>(k);
          target = (target + 7) & ~static_cast<int64_t>(7);
          if (target >= len) {
            c_->steps = steps;
            return -1;
          }
          c_->pc = static_cast<int32_t>(target);
        } else {
          c_->pc = s + k;
        }
      } else {
        Push(kEntryChoice, s + k, true);
      }
      continue;
    }

    uint32_t u = 0, v = 0, w = 0;
    switch (b) {
      case 1:
        Fail();
        break;
      case 2:
      case 3:
        if (Has(1) && BitAt(c_->position) == static_cast<uint32_t>(b - 2))
          c_->position++;
        else
          Fail();
        break;
      case 4:
      case 5: {
        const bool want = b == 5;  // L: equals padding bit
        if (Has(1) && (static_cast<int>(BitAt(c_->position)) == PaddingBit(c_->position)) == want)
          c_->position++;
        else
          Fail();
        break;
      }
      case 6:
      case 14:
        Pop(0, nullptr);
        break;
      case 7:
      case 13: {
        if (b == 7 && !Operand(&u)) break;
        if (b == 7 && u >= static_cast<uint32_t>(len_)) {
          Bad();
          break;
        }
        Csn1StackEntry p;
        if (!Pop(kEntryPosition, &p)) break;
        if (b == 7 && !Push(kEntryChoice, s + static_cast<int32_t>(u & 0x7FFFFFFF), true)) break;
        if (!Push(kEntryEndRestore, c_->endBit)) break;
        c_->endBit = c_->position;
        c_->position = p.value;
        break;
      }
      case 8: {
        Csn1StackEntry e;
        if (!Pop(kEntryEndRestore, &e)) break;
        c_->endBit = e.value;
        if (!Pop(0, nullptr)) break;
        Fail();
        break;
      }
      case 9:
      case 10: {
        if (!Operand(&u)) break;
        if (u >= static_cast<uint32_t>(kCsn1ActionSlots)) {
          Bad();
          break;
        }
        const Csn1Callback cb = c_->program->actions[u];
        if (cb == nullptr) {
          Bad();
          break;
        }
        cb(c_);
        break;
      }
      case 11:
      case 15:
        Operand(&u);
        break;
      case 12:
        if (!Operand(&u)) break;
        if (u >= static_cast<uint32_t>(len_)) {
          Bad();
          break;
        }
        if (Push(kEntryReturn, c_->pc)) c_->pc = static_cast<int32_t>(u);
        break;
      case 16:
        if (!Operand(&u) || !Operand(&v)) break;
        if (v > 0xFFFF || !Has(static_cast<int32_t>(v))) {
          Fail();
          break;
        }
        Leaf(u, static_cast<int32_t>(v));
        break;
      case 17:
        if (!Operand(&u)) break;
        if (Push(kEntryGroup, c_->position)) Open(u >> 1);
        break;
      case 18:
      case 19: {
        if (!Operand(&u)) break;
        if (b == 19 && !Operand(&v)) break;
        if (!Close(u >> 1)) break;
        Csn1StackEntry g;
        // The group entry's saved level is the level at the opening, which
        // Close has just restored.
        if (!Pop(kEntryGroup, &g)) break;
        if (b == 19) {
          const int32_t n = c_->position - g.value;
          uint32_t value = 0;
          if (g.value < c_->startBit || n < 0 || c_->position > c_->limitBit) {
            Bad();
            break;
          }
          // Longer spans keep their last 32 bits.
          const int32_t from = n > 32 ? c_->position - 32 : g.value;
          value = Csn1Bits(c_, from, c_->position - from);
          Csn1AddResult(c_, static_cast<int32_t>(v), static_cast<int32_t>(value));
        }
        break;
      }
      case 20:
      case 21:
      case 22:
      case 23:
      case 24:
      case 25:
      case 26:
      case 27:
      case 28: {
        if (!Operand(&u)) break;
        int32_t min = 0, max = kCsn1NoMaximum;
        bool ok = true;
        if (b == 20) {
          ok = Operand(&v);
          min = max = static_cast<int32_t>(v & 0x3FFF);
        } else if (b == 21) {
          ok = Operand(&v) && Operand(&w);
          if (ok) {
            const int64_t p = static_cast<int64_t>(Csn1FindResult(c_, static_cast<int32_t>(v))) +
                              static_cast<int64_t>(w);
            if (p < c_->startBit || p >= c_->limitBit) {
              Bad();
              break;
            }
            min = max = static_cast<int32_t>(Csn1Bits(c_, static_cast<int32_t>(p), 1));
          }
        } else if (b == 22) {
          ok = Operand(&v);
          if (ok) {
            const int32_t n = Csn1FindResult(c_, static_cast<int32_t>(v));
            if (n < 0 || n > 0x3FFF) {
              Bad();
              break;
            }
            min = max = n;
          }
        } else if (b == 24) {
          min = 1;
        } else if (b == 25) {
          ok = Operand(&v) && Operand(&w);
          if (ok && (v > 0x3FFF || w > 0x3FFF)) {
            Bad();
            break;
          }
          min = static_cast<int32_t>(v);
          max = static_cast<int32_t>(w);
        } else if (b == 26 || b == 27) {
          ok = Operand(&v) && (b == 26 || Operand(&w));
          if (ok) {
            const uint32_t slot = b == 26 ? v : w;
            int32_t n = 0;
            if (slot >= static_cast<uint32_t>(kCsn1CallbackSlots)) {
              Bad();
              break;
            }
            if (!Csn1InvokeCallback(c_, static_cast<int32_t>(slot), &n)) {
              if (!c_->error) Fail();
              break;
            }
            min = max = n;
          }
        } else if (b == 28) {
          ok = Operand(&v);
        }
        if (!ok) break;
        StartLoop(s, u, min, max);
        break;
      }
      case 29:
        if (!Operand(&u)) break;
        if (EndIteration(s, u)) {
          c_->steps = steps;
          FinishPaddingLoop(s, u);
          steps = c_->steps;
        }
        break;
      case 30:
      case 31: {
        if (!Operand(&u)) break;
        if (b == 31 && !Operand(&v)) break;
        const uint32_t slot = b == 30 ? u : v;
        int32_t n = 0;
        if (slot >= static_cast<uint32_t>(kCsn1CallbackSlots)) {
          Bad();
          break;
        }
        if (!Csn1InvokeCallback(c_, static_cast<int32_t>(slot), &n)) {
          if (!c_->error) Fail();
          break;
        }
        SetLoopMinimum(n);
        break;
      }
      case 32:
        if (!Operand(&u)) break;
        SetLoopMinimum(static_cast<int32_t>(u & 0x3FFF));
        break;
      case 34:
        Push(kEntryPosition, c_->position);
        break;
      case 35:
      case 45: {
        if (c_->stackDepth == 0) {
          done_ = stop_ = true;
          result_ = c_->position - c_->startBit;
          break;
        }
        const Csn1StackEntry& top = c_->stack[c_->stackDepth - 1];
        if (b == 45) c_->valueCount = top.savedValueCount;
        Csn1StackEntry r;
        if (Pop(kEntryReturn, &r)) c_->pc = r.value;
        break;
      }
      case 36:
        if (!Operand(&u)) break;
        Csn1AddResult(c_, static_cast<int32_t>(u), c_->position);
        break;
      case 37: {
        int32_t i = c_->stackDepth - 1;
        while (i >= 0 && !c_->stack[i].choicePoint) --i;
        if (i < 0) {
          failed_ = stop_ = true;
          break;
        }
        Csn1StackEntry& e = c_->stack[i];
        e.savedPosition = c_->position;
        e.savedValueCount = c_->valueCount;
        e.savedResultCount = c_->resultCount;
        e.savedLevel = c_->level;
        break;
      }
      case 38:
      case 43: {
        if (b == 43 && !Operand(&u)) break;
        if (!Operand(&v)) break;
        const int32_t n = static_cast<int32_t>(v & 0xF) + 1;
        if (!Has(n) || Csn1Bits(c_, c_->position, n) != ((v >> 4) & ((1u << n) - 1u)) ||
            (v >> 4) >> n != 0) {
          Fail();
          break;
        }
        if (b == 43)
          Leaf(u, n);
        else
          c_->position += n;
        break;
      }
      case 39:
      case 40:
      case 41:
      case 42: {
        if (!Operand(&u) || !Operand(&v)) break;
        if (b >= 40 && b != 41 && !Operand(&w)) break;
        uint32_t lo = 0, hi = 0;
        if (b == 39) {
          lo = hi = v;
        } else if (b == 40) {
          lo = v;
          hi = w;
        } else {
          int32_t a = 0, z = 0;
          const uint32_t sa = v, sz = b == 41 ? v : w;
          if (sa >= static_cast<uint32_t>(kCsn1CallbackSlots) ||
              sz >= static_cast<uint32_t>(kCsn1CallbackSlots) || !c_->program->callbacks[sa] ||
              !c_->program->callbacks[sz]) {
            Bad();
            break;
          }
          a = c_->program->callbacks[sa](c_);
          z = c_->program->callbacks[sz](c_);
          lo = static_cast<uint32_t>(a);
          hi = static_cast<uint32_t>(z);
        }
        uint32_t value = 0;
        if (!SpanValue(Csn1FindResult(c_, static_cast<int32_t>(u)), &value) || value < lo ||
            value > hi)
          Fail();
        break;
      }
      case 44:
        if (c_->position < c_->endBit) Fail();
        break;
      default:  // 0, 33, 46..63: nothing
        break;
    }
  }
}

}  // namespace

bool Csn1ReadOperand(const uint8_t* code, int32_t length, int32_t* offset, uint32_t* value) {
  return ReadVarint(code, length, offset, value);
}

void Csn1Init(Csn1Context* ctx, const Csn1ProgramTables* program, int32_t entryOffset,
              const uint8_t* data, int32_t startBit, int32_t bitLength, int32_t mode) {
  // The stack, values and results are read only below their counts, so only
  // the fields before them are cleared: the arrays are some 11 KB, written
  // again for every structure a message holds.
  std::memset(static_cast<void*>(ctx), 0, offsetof(Csn1Context, stack));
  ctx->program = program;
  ctx->pc = entryOffset;
  ctx->data = data;
  ctx->startBit = startBit;
  ctx->position = startBit;
  ctx->bitLength = bitLength;
  ctx->mode = mode;
  ctx->structureNumber = -1;
}

int32_t Csn1Run(Csn1Context* ctx, Csn1FieldHook /*hook*/) {
  if (ctx == nullptr || ctx->program == nullptr || ctx->program->bytecode == nullptr) return -1;
  if (static_cast<int64_t>(ctx->startBit) + ctx->bitLength > 0x7FFFFFFF) return -1;
  Runner r(ctx);
  return r.Run();
}

void Csn1AddResult(Csn1Context* ctx, int32_t key, int32_t value) {
  if (ctx->valueCount >= kCsn1ValueCapacity) {
    ctx->error = 1;
    return;
  }
  ctx->values[ctx->valueCount++] = {key, value};
}

int32_t Csn1FindResult(const Csn1Context* ctx, int32_t key) {
  for (int32_t i = ctx->valueCount - 1; i >= 0; --i)
    if (ctx->values[i].key == key) return ctx->values[i].value;
  return -1;
}

int32_t Csn1InvokeCallback(Csn1Context* ctx, int32_t slot, int32_t* value) {
  *value = 0;
  if (slot < 0 || slot >= kCsn1CallbackSlots || ctx->program->callbacks == nullptr ||
      ctx->program->callbacks[slot] == nullptr) {
    ctx->error = 1;
    return 0;
  }
  const int32_t v = ctx->program->callbacks[slot](ctx);
  if (v >= 0 && v <= 0x3FFF) {
    *value = v;
    return 1;
  }
  if (v != kCsn1CountFail) ctx->error = 1;
  return 0;
}

int32_t Csn1EntryOf(const Csn1ProgramTables* program, int32_t structureNumber) {
  int32_t lo = 0, hi = program->entryCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const Csn1Entry& e = program->entries[mid];
    if (e.structureNumber == structureNumber) return e.offset;
    if (e.structureNumber < structureNumber)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

}  // namespace nas
