#pragma once

// Message sets: the group of messages that one decoder recognises by its
// header. A decoded set is one record, a header (the kind of the message
// found and the header fields of the set's family) followed by the union of
// the body records of the set's messages. Each set also has a union type
// whose alternative kind - 1 is the message of that kind.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "nas/bits.h"
#include "nas/result.h"
#include "nas/types.h"
#include "nas/values.h"

namespace nas {

// In the order in which the set types are built.
enum MessageSetId : int {
  kSetL3Uplink,
  kSetL3Downlink,
  kSetDummyDownlink,
  kSetRRDownlink,
  kSetRRUplink,
  kSetCM_CP,
  kSetRRPLENDownlink,
  kSetRRPLENUplink,
  kSetXTIDUplink,
  kSetXTIDDownlink,
  kSetRRXTIDDownlink,
  kSetRRXTIDUplink,
  kSetMSC2MS,
  kSetMS2MSC,
  kSetRRShortPD,
  kSetSC2MS,
  kSetSC2MS_ERR,
  kSetSC2MS_ACK,
  kSetMS2SC,
  kSetMS2SC_ERR,
  kSetMS2SC_ACK,
};
inline constexpr int kMessageSetCount = 21;

enum class MessageSetFamily {
  kLayer3Nsd,     // (pd << 8) | type, N(SD) bits of the type tried cleared first
  kLayer3,        // (pd << 8) | type
  kPseudoLength,  // the same from octets 1 and 2; octet 0 is the L2 pseudo length
  kXtid,          // type after a possibly extended transaction identifier
  kRp,            // RP-MTI octet
  kShortPd,       // octet 0 >> 2 for octet 0 below 0x38
  kTpdu,          // TP-MTI
  kNone,          // a type without a decoder
};

struct MessageSetMessage {
  int32_t kind;  // 1 .. count
  int32_t key;   // -1 for a set without a decoder
  const char* name;
};

struct MessageSetInfo {
  const char* name;      // "L3Uplink"
  const char* typeName;  // "Message_set_L3Uplink"
  MessageSetFamily family;
  const MessageSetMessage* messages;
  int32_t count;
};

// The set's table entry; id must be one of MessageSetId.
const MessageSetInfo& GetMessageSet(MessageSetId id);

// The header fields of a decoded set record, by family.
struct L3SetHeader {  // layer 3, pseudo length, XTID
  int32_t kind;
  int32_t highNibble;  // skip indicator or transaction identifier
  int32_t protocolDiscriminator;
  int32_t messageType;
};
struct ShortPdSetHeader {
  int32_t kind;
  int32_t shortType;
};
struct RpSetHeader {
  int32_t kind;
  int32_t messageReference;
};
struct TpduSetHeader {
  int32_t kind;
  int32_t tpMti;
};

// A decoded set: the header, then the union of the set's body records.
template <class Header, class Body>
struct MessageSetUnion : Header {
  Body message;
};

// The header read from the first octets: the header words in the order of
// the family's header struct (up to three) and the kind of the message.
struct MessageSetKey {
  int32_t kind = 0;
  int32_t words[3] = {0, 0, 0};
};

// Reads the header of a message of the set from data (never beyond its end)
// and looks the key up. Returns 0 with key->kind set; kDecodeUnknownMessage
// (kind 0, header words filled) when the key is not in the set; or
// kDecodeTooShort (kind 0) when the header octets are not all there.
DecodeResult ReadMessageSetKey(MessageSetId id, BitSource data, MessageSetKey* key);

// Header stores, one per family header.
inline void StoreSetHeader(L3SetHeader& h, const MessageSetKey& k) {
  h.highNibble = k.words[0];
  h.protocolDiscriminator = k.words[1];
  h.messageType = k.words[2];
}
inline void StoreSetHeader(ShortPdSetHeader& h, const MessageSetKey& k) {
  h.shortType = k.words[0];
}
inline void StoreSetHeader(RpSetHeader& h, const MessageSetKey& k) {
  h.messageReference = k.words[0];
}
inline void StoreSetHeader(TpduSetHeader& h, const MessageSetKey& k) {
  h.tpMti = k.words[0];
}

// Sets `kind` to 0.
template <class Record>
void ClearMessageSetKind(Record* record) {
  record->kind = 0;
}

// The one rule for a record that takes a kind: only the record of that
// kind is zeroed, the first bodyBytes octets of the body union (every member
// of the union begins with its own record; never more than the union). A
// set's union is as large as its largest message (hundreds of KB with the
// system information records) while most messages need a few hundred bytes;
// the rest of the union is left as it was, so the record may come from
// uninitialised memory.
template <class Record>
void ZeroKindRecord(Record* record, size_t bodyBytes) {
  if (bodyBytes > sizeof record->message) bodyBytes = sizeof record->message;
  memset(&record->message, 0, bodyBytes);
}

// Switches the record to another kind: nothing when it already holds that
// kind; otherwise the kind changes and, for a kind of the set, the record of
// that kind (bodyBytes octets, the whole union by default) is zeroed.
template <class Record>
void SelectMessageKind(Record* record, int32_t kind, int32_t setCount,
                       size_t bodyBytes = sizeof(Record::message)) {
  if (record->kind == kind) return;
  ClearMessageSetKind(record);
  record->kind = kind;
  if (kind >= 1 && kind <= setCount) ZeroKindRecord(record, bodyBytes);
}

// The set decoder: reads the header into the record, chooses the kind,
// zeroes the record of that kind (bodyBytes(kind) octets, as
// SelectMessageKind does) and returns decodeBody(kind, data,
// &record->message), the body decoder's result for the message of that kind.
template <class Record, class BodyBytes, class BodyDecoder>
DecodeResult DecodeMessageSetRecord(MessageSetId id, BitSource data, Record* record,
                                    BodyBytes&& bodyBytes, BodyDecoder&& decodeBody) {
  MessageSetKey key;
  DecodeResult r = ReadMessageSetKey(id, data, &key);
  StoreSetHeader(*record, key);
  if (r < 0) {
    record->kind = 0;
    return r;
  }
  record->kind = key.kind;
  ZeroKindRecord(record, bodyBytes(key.kind));
  return decodeBody(key.kind, data, &record->message);
}

// The same with the whole body union zeroed, for sets whose records are
// small.
template <class Record, class BodyDecoder>
DecodeResult DecodeMessageSet(MessageSetId id, BitSource data, Record* record,
                              BodyDecoder&& decodeBody) {
  return DecodeMessageSetRecord(
      id, data, record, [](int32_t) { return sizeof(Record::message); }, decodeBody);
}

// Builds the set's union type "Message_set_<name>": registers the empty
// union first, then adds one borrowed alternative per message, in kind
// order, referring to resolve(message name), or with resolve nullptr to the
// most recently registered type of that name. The set type is remembered
// for MessageSetType().
NasUnionDesc* BuildMessageSetType(MessageSetId id,
                                  NasTypeDesc* (*resolve)(const char* name) = nullptr);

// Builds and registers "GenericTLV" (a 32-bit tag and at most 64 bits of
// data).
NasStructDesc* BuildGenericTlvType();

// Builds GenericTLV, then every set type in MessageSetId order.
void BuildMessageSetTypes(NasTypeDesc* (*resolve)(const char* name) = nullptr);

// The built set type, or nullptr before it is built.
const NasUnionDesc* MessageSetType(MessageSetId id);

// The set converter: a union node of setType holding, as alternative
// kind - 1, what convert(kind, body) makes of the body. A kind outside the
// type's alternatives (0 included) gives nullptr.
NasUnionValue* MessageSetToValue(const NasUnionDesc* setType, int32_t kind, const void* body,
                                 NasValue* (*convert)(int32_t kind, const void* body));

}  // namespace nas
