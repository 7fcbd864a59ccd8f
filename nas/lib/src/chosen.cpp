#include "nas/lib/chosen.h"

#include <string.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/dispatch.h"
#include "nas/lib/print_message.h"
#include "nas/message_set.h"
#include "nas/sms_layers.h"
#include "nas/value_arena.h"

namespace nas {

namespace {

void PutLe32(const ChosenOutput& out, size_t at, int32_t v) {
  if (out.identities == nullptr || at + 4 > out.identitiesSize) return;
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.identities[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutSlot(const ChosenOutput& out, int slot, int32_t v) {
  if (out.chosen != nullptr && slot >= 0 && static_cast<size_t>(slot) < out.slotCount)
    out.chosen[slot] = v;
}

// The value's class by its type's kind, as the printer dispatches: cheaper
// than a dynamic cast at every node of every tree walked.
template <class T>
const T* As(const NasValue* v) {
  const NasTypeDesc* type = v != nullptr ? v->Type() : nullptr;
  const int kind = type != nullptr ? type->Kind() : 0;
  if constexpr (std::is_same_v<T, NasStructValue>) {
    return kind == kKindStruct ? static_cast<const T*>(v) : nullptr;
  } else if constexpr (std::is_same_v<T, NasUnionValue>) {
    return kind == kKindUnion ? static_cast<const T*>(v) : nullptr;
  } else if constexpr (std::is_same_v<T, NasArrayValue>) {
    return kind == kKindArray ? static_cast<const T*>(v) : nullptr;
  } else if constexpr (std::is_same_v<T, NasBinaryValue>) {
    return kind == kKindBinary ? static_cast<const T*>(v) : nullptr;
  } else {
    static_assert(std::is_same_v<T, NasIntValue>);
    return kind == kKindInt || kind == kKindEnum ? static_cast<const T*>(v) : nullptr;
  }
}

// The text type ends the walk: nothing inside a text is an identity or a
// cause. The length the name keeps settles it for nearly every type without
// reading the name's characters.
bool IsText(const NasTypeDesc* type) {
  return type != nullptr && type->name.Size() == 5 && strcmp(type->name.Str(), "ASCII") == 0;
}

// A member whose name is the path step.
bool SameName(const NasMemberDesc* member, std::string_view step) {
  return member->NameSize() == step.size() &&
         memcmp(member->name.Str(), step.data(), step.size()) == 0;
}

// An integer, or the first 32 bits of a bit string read as a number; 0 for
// anything else.
int32_t IntegerOf(const NasValue* v) {
  if (auto* i = As<NasIntValue>(v)) return i->value;
  if (auto* b = As<NasBinaryValue>(v)) {
    const uint32_t bits = b->bitLength > 32 ? 32 : b->bitLength;
    uint32_t n = 0;
    for (uint32_t k = 0; k < bits; ++k) n = n << 1 | ((b->bytes[k / 8] >> (7 - k % 8)) & 1u);
    return static_cast<int32_t>(n);
  }
  return 0;
}

int32_t Digit(const NasValue* lai, const char* name) {
  return IntegerOf(FindMemberPath(lai, name));
}

// The octets of a LAC member (0 for those it lacks).
void LacOctets(const NasValue* lai, uint32_t* first, uint32_t* second) {
  *first = *second = 0;
  auto* b = As<NasBinaryValue>(FindMemberPath(lai, "LAC"));
  if (b == nullptr) return;
  if (b->bitLength >= 8) *first = b->bytes[0];
  if (b->bitLength >= 16) *second = b->bytes[1];
}

bool GuardHolds(const NasValue* message, const ChosenSlotRow& row) {
  if (row.guardPath == nullptr) return true;
  const NasValue* g = FindMemberPath(message, row.guardPath);
  if (g == nullptr) return false;
  return !row.guardEquals || IntegerOf(g) == row.guardValue;
}

void WriteSlot(const ChosenOutput& out, const NasValue* message, const ChosenSlotRow& row,
               const uint8_t* messageOctets) {
  const NasValue* at = row.path[0] != '\0' ? FindMemberPath(message, row.path) : nullptr;
  switch (row.form) {
    case ChosenForm::kValue:
      PutSlot(out, row.slot, IntegerOf(at));
      break;
    case ChosenForm::kConst:
      PutSlot(out, row.slot, row.constant);
      break;
    case ChosenForm::kPd:
      PutSlot(out, row.slot, messageOctets[0] >> 3);
      break;
    case ChosenForm::kLac16: {
      uint32_t first, second;
      LacOctets(at, &first, &second);
      if (out.chosen != nullptr && static_cast<size_t>(row.slot) < out.slotCount) {
        const uint32_t old = static_cast<uint32_t>(out.chosen[row.slot]);
        out.chosen[row.slot] = static_cast<int32_t>((old & 0xFFFF0000u) | second << 8 | first);
      }
      break;
    }
    case ChosenForm::kMcc:
      PutSlot(out, row.slot, Digit(at, "MCC1") * 100 + Digit(at, "MCC2") * 10 + Digit(at, "MCC3"));
      break;
    case ChosenForm::kMnc: {
      const int32_t third = Digit(at, "MNC3");
      const int32_t two = Digit(at, "MNC1") * 10 + Digit(at, "MNC2");
      PutSlot(out, row.slot, third == 0xF ? two : two * 10 + third);
      break;
    }
    case ChosenForm::kLac: {
      uint32_t first, second;
      LacOctets(at, &first, &second);
      PutSlot(out, row.slot, static_cast<int32_t>(first << 8 | second));
      break;
    }
  }
}

// The rows of each message, by set and by the message's place among its
// set's alternatives: found once, so that a call picks its rows without
// comparing names. Taken from the set table, which names the alternatives
// whether or not the set's types are built yet.
using RowsOfMessage = std::vector<const ChosenSlotRow*>;
const std::vector<RowsOfMessage>& RowsOfSet(MessageSetId set) {
  static std::vector<RowsOfMessage> index[kMessageSetCount];
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ChosenSlotRow& row : ChosenSlotRows()) {
      const MessageSetInfo& s = GetMessageSet(row.set);
      const uint32_t count = s.count > 0 ? static_cast<uint32_t>(s.count) : 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(s.messages[i].name, row.message) != 0) continue;
        std::vector<RowsOfMessage>& rows = index[row.set];
        if (rows.size() <= i) rows.resize(i + 1);
        rows[i].push_back(&row);
        break;
      }
    }
  });
  return index[set];
}

// The message code of the set the plan chose: the protocol discriminator's
// low half-octet and the message type (without the N(SD) bits where the set
// carries them); the short-header set keeps the code already written.
bool PlanCode(const DispatchPlan& plan, int16_t* code) {
  const MessageSetInfo& set = GetMessageSet(plan.set);
  switch (set.family) {
    case MessageSetFamily::kLayer3Nsd:
    case MessageSetFamily::kLayer3:
    case MessageSetFamily::kPseudoLength:
    case MessageSetFamily::kXtid: {
      MessageSetKey key;
      ReadMessageSetKey(plan.set, BitSource::FromBits(plan.data, plan.bitLength), &key);
      int32_t type = key.words[2];
      if (set.family == MessageSetFamily::kLayer3Nsd) type &= 0x3F;
      *code = static_cast<int16_t>(key.words[1] << 8 | type);
      return true;
    }
    default:
      return false;
  }
}

// The walk over one value tree: identities and causes into the identities
// record, the nested RP message and TPDU of a CP-DATA opened and walked. The
// RP kind and direction a CP user data sets live for this walk.
class Walker {
 public:
  explicit Walker(const ChosenOutput& out) : out_(out) {}

  // Each node's type and kind are asked once: the walk visits every node of
  // every tree.
  void Walk(const NasValue* v) {
    const NasTypeDesc* type = v != nullptr ? v->Type() : nullptr;
    if (type == nullptr || IsText(type)) return;
    switch (type->Kind()) {
      case kKindStruct:
        WalkStruct(static_cast<const NasStructValue*>(v));
        break;
      case kKindUnion:
        Walk(static_cast<const NasUnionValue*>(v)->chosen);
        break;
      case kKindArray: {
        auto* a = static_cast<const NasArrayValue*>(v);
        for (uint32_t i = 0; i < a->Count(); ++i) Walk(a->At(i));
        break;
      }
      default:
        break;
    }
  }

 private:
  void WalkStruct(const NasStructValue* s) {
    for (uint32_t i = 0; i < s->MemberCount(); ++i) {
      const NasValue* m = s->Member(i);
      const NasMemberDesc* desc = s->type->MemberAt(i);
      if (m == nullptr || desc == nullptr) continue;
      // Most members are none of the four: the length the name keeps
      // settles it without reading the name's characters.
      if (SameName(desc, "IdentityDigit")) {
        Identity(m);
      } else if (SameName(desc, "CPUserData")) {
        CpUserData(m);
      } else if (SameName(desc, "RP_UserData")) {
        RpUserData(m);
      } else if (SameName(desc, "Cause")) {
        Cause(m);
      } else {
        Walk(m);
      }
    }
  }

  void Identity(const NasValue* m) {
    if (out_.identities == nullptr) return;
    PutLe32(out_, kIdentityDigitFlagAt, 1);
    if (auto* a = As<NasArrayValue>(m))
      for (uint32_t i = 0; i < a->Count(); ++i)
        PutLe32(out_, kIdentityDigitsAt + 4 * size_t{i}, IntegerOf(a->At(i)));
  }

  // The cause element is a struct in every message that has one; its value
  // is the member CauseValue. An integer node stands for itself.
  void Cause(const NasValue* m) {
    if (out_.identities == nullptr) return;
    PutLe32(out_, kCauseFlagAt, 1);
    const NasValue* value = As<NasStructValue>(m) != nullptr ? FindMemberPath(m, "CauseValue") : m;
    PutLe32(out_, kCauseValueAt, IntegerOf(value));
  }

  void Nested(MessageSetId set, const NasBinaryValue* b, int32_t* kind) {
    // Built in the caller's arena: dropped with it, not node by node.
    ScopedValueTree tree(
        DecodeMessageSetToValue(set, b->bytes, static_cast<int32_t>(b->bitLength)));
    if (!tree) return;
    if (kind != nullptr) {
      auto* u = As<NasUnionValue>(tree.get());
      *kind = u != nullptr ? static_cast<int32_t>(u->chosenIndex) + 1 : 0;
    }
    if (kind != nullptr && *kind == 1 && MmsNotificationIn(tree.get())) PutSlot(out_, 1, 0);
    Walk(tree.get());
  }

  // The RP message of a CP-DATA: its kind goes to slot 0.
  void CpUserData(const NasValue* m) {
    auto* b = As<NasBinaryValue>(m);
    MessageSetId set;
    if (b == nullptr || !SmsInnerLayer("CPUserData", b->bytes, b->ByteLength(), &rp_, &set)) return;
    PutSlot(out_, 0, static_cast<int32_t>(rp_.kind));
    Nested(set, b, nullptr);
  }

  // The TPDU of an RP-DATA; a delivered one also names its kind in slot 2.
  void RpUserData(const NasValue* m) {
    auto* b = As<NasBinaryValue>(m);
    MessageSetId set;
    if (b == nullptr || rp_.kind != 0 ||
        !SmsInnerLayer("RP_UserData", b->bytes, b->ByteLength(), &rp_, &set))
      return;
    if (set == kSetSC2MS) {
      int32_t kind = 0;
      Nested(set, b, &kind);
      if (kind != 0) PutSlot(out_, 2, kind);
    } else {
      Nested(set, b, nullptr);
    }
  }

  // The first 160 characters of the TPDU's user data.
  static bool MmsNotificationIn(const NasValue* tpdu) {
    const NasValue* text = FindFirstMember(tpdu, "SMSUDMessage");
    auto* a = As<NasArrayValue>(text);
    if (a == nullptr) return false;
    int32_t chars[160];
    int32_t n = 0;
    for (uint32_t i = 0; i < a->Count() && n < 160; ++i) chars[n++] = IntegerOf(a->At(i));
    return ContainsMmsNotification(chars, n);
  }

  static const NasValue* FindFirstMember(const NasValue* v, std::string_view name) {
    if (auto* u = As<NasUnionValue>(v)) return FindFirstMember(u->chosen, name);
    auto* s = As<NasStructValue>(v);
    if (s == nullptr) return nullptr;
    for (uint32_t i = 0; i < s->MemberCount(); ++i) {
      const NasMemberDesc* desc = s->type->MemberAt(i);
      const NasValue* m = s->Member(i);
      if (m == nullptr || desc == nullptr) continue;
      if (name == desc->name.Str()) return m;
      if (const NasValue* found = FindFirstMember(m, name)) return found;
    }
    return nullptr;
  }

  const ChosenOutput& out_;
  RpLayerState rp_;
};

void Collect(const uint8_t* data, int32_t length, int32_t mode, const ChosenOutput& out) {
  const ModeWord w = SplitMode(mode);
  if (data == nullptr || w.offset < 0 || length <= w.offset) return;
  const uint8_t h = data[w.offset];
  int32_t remembered = 0;
  if (h == 0x17 || h == 0x27 || h == 0x37 || h == 0x47) remembered = 0x1700;
  if (h == 0xC7 || h == 0xD7 || h == 0xE7 || h == 0xF7) {
    remembered = 0xC700;
    if (length < 4) {
      if (out.messageCode != nullptr) *out.messageCode = static_cast<int16_t>(remembered);
      return;
    }
  }
  int16_t code = static_cast<int16_t>(h >> 2);
  ValueArenaScope arena;
  uint8_t work[kWorkBufferOctets] = {};
  DispatchPlan plan;
  // The tree is arena memory that the scope takes back: deleting it node by
  // node was a fifth of the export's time.
  ScopedValueTree tree;
  if (PlanModeDispatch(data, length, mode, work, &plan)) {
    PlanCode(plan, &code);
    tree.reset(DecodePlanToValue(plan));
  }
  if (tree) {
    auto* u = As<NasUnionValue>(tree.get());
    const std::vector<RowsOfMessage>& rows = RowsOfSet(plan.set);
    if (u != nullptr && u->chosenIndex < rows.size() && plan.bitLength >= 8) {
      for (const ChosenSlotRow* row : rows[u->chosenIndex])
        if (GuardHolds(u->chosen, *row)) WriteSlot(out, u->chosen, *row, plan.data);
    }
  }
  if (remembered != 0) code = static_cast<int16_t>(remembered);
  if (out.messageCode != nullptr) *out.messageCode = code;
  if (tree) Walker(out).Walk(tree.get());
}

}  // namespace

const NasValue* FindMemberPath(const NasValue* from, const char* path) {
  const NasValue* at = from;
  std::string_view rest = path != nullptr ? path : "";
  while (at != nullptr && !rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string_view name = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    if (auto* u = As<NasUnionValue>(at)) {
      const NasMemberDesc* m = u->ChosenMember();
      at = m != nullptr && SameName(m, name) ? u->chosen : nullptr;
      continue;
    }
    auto* s = As<NasStructValue>(at);
    at = nullptr;
    if (s == nullptr) break;
    for (uint32_t i = 0; i < s->MemberCount(); ++i) {
      const NasMemberDesc* m = s->type->MemberAt(i);
      if (m != nullptr && SameName(m, name)) {
        at = s->Member(i);
        break;
      }
    }
  }
  return at;
}

bool ContainsMmsNotification(const int32_t* characters, int32_t n) {
  static const int32_t kPush[4] = {0x00, 0x8C, 0x82, 0x98};
  if (characters == nullptr) return false;
  for (int32_t i = 0; i <= n - 5; ++i)
    if (memcmp(characters + i, kPush, sizeof kPush) == 0) return true;
  return false;
}

int32_t CollectNasDataChosen(const uint8_t* data, int32_t length, int32_t mode,
                             const ChosenOutput& out) {
  try {
    Collect(data, length, mode, out);
  } catch (...) {
    // Out of memory part-way: what was written stays, as after a walk that
    // met nothing more.
  }
  return 1;
}

}  // namespace nas
