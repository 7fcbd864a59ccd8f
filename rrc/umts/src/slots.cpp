// The decoder slots: each caller key maps to one of 100 slots, each slot
// owning the reassembly buffer of that caller's system-information segments.
// The tables live for the life of the library; slot 0 is bound to key 0
// before any export runs.

#include <memory>

#include "platform/export.h"
#include "umts.h"

namespace rrc::umts {
namespace {

struct DecoderSlot {
  int inUse = 0;
  std::unique_ptr<SibReassemblyBuffer> buffer;
};

struct KeyEntry {
  int key = -1;
  int slot = -1;
};

class SlotTables {
 public:
  SlotTables() { AllocateSlot(); }
  ~SlotTables() {
    ReleaseSlot(0);
    for (DecoderSlot& s : slots_) s.buffer.reset();
  }

  int Acquire(int key) {
    // -1 marks a free map entry: such a key shares slot 0 and is never looked
    // up or recorded.
    if (key == -1) return 0;
    for (const KeyEntry& e : map_)
      if (e.key == key) return e.slot;
    for (int i = 0; i < kSlotCount; ++i) {
      if (slots_[i].inUse == 0) {
        slots_[i].inUse = 1;
        Bind(key, i);
        return i;
      }
    }
    return 0;
  }

  int AllocateSlot() {
    for (int i = 0; i < kSlotCount; ++i) {
      if (slots_[i].inUse == 0) {
        slots_[i].inUse = 1;
        Bind(i, i);
        return i;
      }
    }
    return 0;
  }

  int ReleaseSlot(int key) {
    if (key == -1) return 0;
    int entry = -1;
    for (int i = 0; i < kSlotCount; ++i)
      if (map_[i].key == key) entry = i;
    if (entry < 0) return 0;
    const int slot = map_[entry].slot;
    if (slot < 0 || slot >= kSlotCount || slots_[slot].inUse == 0) return 0;
    slots_[slot].inUse = 0;
    slots_[slot].buffer.reset();
    map_[entry] = KeyEntry{};
    return 1;
  }

  SibReassemblyBuffer* Buffer(int slot) {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    // A slot shared because every slot was taken may have lost its buffer to
    // a release; a fresh one keeps the caller's reads in bounds.
    if (!slots_[slot].buffer) slots_[slot].buffer = std::make_unique<SibReassemblyBuffer>();
    return slots_[slot].buffer.get();
  }

  bool InUse(int slot) const { return slot >= 0 && slot < kSlotCount && slots_[slot].inUse != 0; }

 private:
  void Bind(int key, int slot) {
    if (!slots_[slot].buffer) slots_[slot].buffer = std::make_unique<SibReassemblyBuffer>();
    for (KeyEntry& e : map_) {
      if (e.key == -1) {
        e = KeyEntry{key, slot};
        return;
      }
    }
  }

  DecoderSlot slots_[kSlotCount];
  KeyEntry map_[kSlotCount];
};

// Built at load, torn down at unload.
SlotTables gTables;

}  // namespace

int AcquireSlotForKey(int key) {
  return gTables.Acquire(key);
}

SibReassemblyBuffer* SlotBuffer(int slot) {
  return gTables.Buffer(slot);
}

bool SlotInUse(int slot) {
  return gTables.InUse(slot);
}

}  // namespace rrc::umts

TOVAN_EXPORT int SigvaneInit() {
  return rrc::umts::gTables.AllocateSlot();
}

TOVAN_EXPORT int SigvaneTermination(int key) {
  return rrc::umts::gTables.ReleaseSlot(key);
}
