#include "nas/message_set.h"

#include <memory>

#include "nas/registry.h"

namespace nas {

// Generated from data/message_sets.tab, in MessageSetId order.
extern const MessageSetInfo kMessageSets[kMessageSetCount];
extern const int16_t kKindRowOf[kMessageSetCount][16];
extern const uint16_t kKindRows[][256];

namespace {

const NasUnionDesc* g_setTypes[kMessageSetCount] = {};

int32_t ScanKind(const MessageSetInfo& s, int32_t key) {
  for (int32_t i = 0; i < s.count; ++i)
    if (s.messages[i].key == key) return s.messages[i].kind;
  return 0;
}

// The kinds of the keys below 0x1000 (a protocol discriminator and a type
// octet) are generated beside the set table: kKindRows[kKindRowOf[set][key
// >> 8]][key & 0xFF], the row -1 where the set has no message of that
// discriminator. Built at run time, the tables of every set cost a short
// run's first message tens of kilobytes of fresh pages. Any other key is
// scanned for.
int32_t FindKind(MessageSetId id, int32_t key) {
  if (key < 0 || key >= 0x1000) return ScanKind(kMessageSets[id], key);
  const int16_t row = kKindRowOf[id][key >> 8];
  return row < 0 ? 0 : kKindRows[row][key & 0xFF];
}

}  // namespace

const MessageSetInfo& GetMessageSet(MessageSetId id) {
  return kMessageSets[id];
}

DecodeResult ReadMessageSetKey(MessageSetId id, BitSource data, MessageSetKey* key) {
  *key = MessageSetKey();
  const MessageSetInfo& s = GetMessageSet(id);
  auto has = [&](int i) { return data.Has(int64_t{8} * i, 8); };
  auto octet = [&](int i) { return static_cast<int32_t>(ReadBits(data, 8 * i, 8)); };
  int32_t k = -1;
  switch (s.family) {
    case MessageSetFamily::kLayer3Nsd:
    case MessageSetFamily::kLayer3: {
      int32_t o0 = octet(0), o1 = octet(1);
      key->words[0] = o0 >> 4;
      key->words[1] = o0 & 0x0F;
      key->words[2] = o1;
      if (!has(1)) return kDecodeTooShort;
      k = (o0 & 0x0F) << 8 | o1;
      // MM, CC and SS carry the send sequence number N(SD) in the top two
      // bits of the type; GMM uses all eight, so its key is never masked.
      if (s.family == MessageSetFamily::kLayer3Nsd) {
        const int32_t pd = o0 & 0x0F;
        if (pd == 0x3 || pd == 0x5 || pd == 0xB) k &= 0xFF3F;
      }
      break;
    }
    case MessageSetFamily::kPseudoLength: {
      int32_t o1 = octet(1), o2 = octet(2);
      key->words[0] = o1 >> 4;
      key->words[1] = o1 & 0x0F;
      key->words[2] = o2;
      if (!has(2)) return kDecodeTooShort;
      k = (o1 & 0x0F) << 8 | o2;
      break;
    }
    case MessageSetFamily::kXtid: {
      int32_t o0 = octet(0);
      key->words[0] = o0 >> 4;
      key->words[1] = o0 & 0x0F;
      int i = 1;
      if ((o0 & 0x70) == 0x70) {
        // Extended transaction identifier: its last octet has bit 8 set.
        while (has(i) && (octet(i) & 0x80) == 0) ++i;
        ++i;
      }
      if (!has(i)) return kDecodeTooShort;
      key->words[2] = octet(i);
      k = (o0 & 0x0F) << 8 | key->words[2];
      break;
    }
    case MessageSetFamily::kRp:
      // The message reference is the body's first field: a message cut
      // before it is the body's to report, so only the type octet must be
      // there. A missing reference reads as 0.
      key->words[0] = octet(1);
      if (!has(0)) return kDecodeTooShort;
      k = octet(0);
      break;
    case MessageSetFamily::kShortPd: {
      int32_t o0 = octet(0);
      key->words[0] = o0 >> 2;
      if (!has(0)) return kDecodeTooShort;
      if (o0 < 0x38) k = o0 >> 2;
      break;
    }
    case MessageSetFamily::kTpdu:
      key->words[0] = octet(0) & 3;
      if (!has(0)) return kDecodeTooShort;
      k = octet(0) & 3;
      break;
    case MessageSetFamily::kNone:
      break;
  }
  if (k >= 0) key->kind = FindKind(id, k);
  return key->kind != 0 ? 0 : kDecodeUnknownMessage;
}

NasUnionDesc* BuildMessageSetType(MessageSetId id, NasTypeDesc* (*resolve)(const char* name)) {
  const MessageSetInfo& s = GetMessageSet(id);
  // The set table's texts are static: the descriptor refers to them.
  auto* set = new NasUnionDesc(NasStaticText{s.typeName});
  RegisterType(set);
  g_setTypes[id] = set;
  if (s.count > 0) set->members.Reserve(static_cast<uint32_t>(s.count));
  for (int32_t i = 0; i < s.count; ++i) {
    const char* name = s.messages[i].name;
    NasTypeDesc* message = resolve != nullptr ? resolve(name) : FindRegisteredType(name);
    set->AddAlternative(NasStaticText{name}, NasTypeRef(message, false));
  }
  return set;
}

NasStructDesc* BuildGenericTlvType() {
  auto* tlv = new NasStructDesc(NasStaticText{"GenericTLV"});
  RegisterType(tlv);
  tlv->AddMember(NasStaticText{"TLV_Tag"},
                 NasTypeRef(new NasIntDesc(NasStaticText{"GenericTLV_TLV_Tag"}, 32), true), false);
  tlv->AddMember(
      NasStaticText{"TLV_Data"},
      NasTypeRef(new NasBinaryDesc(NasStaticText{"GenericTLV_TLV_Data"}, 64, false), true), false);
  return tlv;
}

void BuildMessageSetTypes(NasTypeDesc* (*resolve)(const char* name)) {
  BuildGenericTlvType();
  for (int id = 0; id < kMessageSetCount; ++id)
    BuildMessageSetType(static_cast<MessageSetId>(id), resolve);
}

const NasUnionDesc* MessageSetType(MessageSetId id) {
  return g_setTypes[id];
}

NasUnionValue* MessageSetToValue(const NasUnionDesc* setType, int32_t kind, const void* body,
                                 NasValue* (*convert)(int32_t kind, const void* body)) {
  if (setType == nullptr || kind < 1 || static_cast<uint32_t>(kind) > setType->MemberCount())
    return nullptr;
  auto node = std::make_unique<NasUnionValue>(setType, NasUnionValue::NoDefaults{});
  node->SetChoice(static_cast<uint32_t>(kind - 1),
                  convert != nullptr ? convert(kind, body) : nullptr);
  return node.release();
}

}  // namespace nas
