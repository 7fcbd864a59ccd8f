#include "nas/lib/print_message.h"

#include <string.h>

#include <memory>

#include "nas/catalogue/catalogue.h"
#include "nas/lib/sibling.h"
#include "nas/value_arena.h"

namespace nas {

namespace {

const NasSiblingCalls kSiblings = {CallSigvaneMap, CallSigvaneOnlyStratalink};

// The messages that members carry (RP messages, TPDUs) decode through the
// catalogue like any other.
NasValue* DecodeNested(MessageSetId set, const uint8_t* data, int32_t bitLength) {
  return DecodeMessageSetToValue(set, data, bitLength);
}

// Decoding memory lives for one call; the value tree is destroyed here too.
void PrintPlan(const DispatchPlan& plan, char* text, size_t capacity, int32_t* textLength) {
  ValueArenaScope arena;
  ScopedValueTree tree(DecodePlanToValue(plan));
  if (!tree) return;
  SetSiblingCalls(&kSiblings);
  SetNestedDecoder(DecodeNested);
  NasText out(text, capacity, textLength);
  PrintValue(tree.get(), 0, out);
}

// Runs print; on an exception the buffer and the running length return to
// what they held before.
template <class F>
void Guarded(char* text, size_t capacity, int32_t* textLength, F&& print) {
  if (text == nullptr || capacity == 0) return;
  // Nearly every text starts empty: its first octet says so without a call.
  const size_t used = text[0] == '\0' ? 0 : strnlen(text, capacity);
  const int32_t before = textLength != nullptr ? *textLength : 0;
  try {
    print();
  } catch (...) {
    if (used < capacity) text[used] = '\0';
    if (textLength != nullptr) *textLength = before;
  }
}

}  // namespace

NasValue* DecodePlanToValue(const DispatchPlan& plan) {
  return DecodeMessageSetToValue(plan.set, plan.data, plan.bitLength);
}

void PrintNasMessageInto(const uint8_t* data, int32_t length, char* text, size_t capacity,
                         int32_t* textLength, int32_t mode) {
  Guarded(text, capacity, textLength, [&] {
    // Zeroed by the dispatch when a pseudo-length message is copied into it;
    // no other plan reads it.
    uint8_t work[kWorkBufferOctets];
    DispatchPlan plan;
    if (PlanModeDispatch(data, length, mode, work, &plan))
      PrintPlan(plan, text, capacity, textLength);
  });
}

void PrintRawNasMessageInto(const uint8_t* data, int32_t length, char* text, size_t capacity,
                            int32_t* textLength, int32_t direction, int32_t protocolDiscriminator) {
  Guarded(text, capacity, textLength, [&] {
    DispatchPlan plan;
    if (PlanRawDispatch(data, length, direction, protocolDiscriminator, &plan))
      PrintPlan(plan, text, capacity, textLength);
  });
}

}  // namespace nas
