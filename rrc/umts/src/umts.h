#pragma once
// Internals of the WCDMA decoder library shared by its exports.

#include <stddef.h>
#include <stdint.h>

#include "asn1/print.h"
#include "asn1/read.h"
#include "asn1/umts.h"
#include "rrc/family/session.h"
#include "rrc/family/text.h"

namespace rrc::umts {

namespace C = asn1::umts::Class_definitions;
namespace P = asn1::umts::PDU_definitions;
namespace I = asn1::umts::InformationElements;
namespace H = asn1::umts::Internode_definitions;

inline constexpr size_t kSignalingTextSize = 6000000;

// The library's one family object (schema, SignalingText, session pool).
rrc::family::Library& Lib();

// ---- decoder slots
inline constexpr int kSlotCount = 100;
inline constexpr size_t kAreaBytes = 4096;

// One collection of system-information segments.
struct SibReassemblyArea {
  int fillBits = 0;
  uint8_t* base = nullptr;
  int sibType = 0;
  uint8_t active = 0;
  uint8_t data[kAreaBytes] = {};
};

// The first area serves the text and system-information exports, the
// second the neighbour-list exports with constant values.
struct SibReassemblyBuffer {
  SibReassemblyArea areas[2];
};

// The slot a caller key maps to, bound on first use; slot 0 when every slot
// is taken.
int AcquireSlotForKey(int key);
// The slot's reassembly buffer; never null for a slot AcquireSlotForKey gave.
SibReassemblyBuffer* SlotBuffer(int slot);
// Slot-table state for tests: in use, key of the map entry i.
bool SlotInUse(int slot);

// The text call: value print and sections in SignalingText; nullptr when
// set-up or decoding fails. *sibStatus (when given) becomes 0 first.
const char* DecodeToText(int channelType, const uint8_t* data, int length, int* outLength,
                         int nasMode, int slot, int* sibStatus);

// ---- system information
// Decodes and prints one SIB of the given SIB-Type; true when printed.
bool DecodeSibByType(rrc::family::CodecSession& s, uint32_t bitCount, const uint8_t* bits,
                     int sibType);
// A SysInfoType11bis counts only with one of its four optional components.
bool Has11bisComponent(asn1::Ref v);
// The sib-Type and data bits of any segment or complete SIB.
struct Segment {
  int sibType = -1;
  asn1::Ref data;
};
Segment SegmentOf(asn1::Ref r);

// The SIBs and first segments of a BCCH-BCH message in the slot's first area.
void BcchBchSections(rrc::family::CodecSession& s, asn1::Ref message, int slot, int* sibStatus);

// ---- CCCH and capability values: the callers' storage, which they pass
// without a size (E-UTRA carriers, capability-update values, octets).
inline constexpr int kTargetFreqs = 32;
inline constexpr int kUpdateValues = 16;
inline constexpr size_t kCapabilityOctets = 4096;

// ---- channel types
// The PDU type of a text export's channel type; asn1::kNoType outside the
// table.
uint32_t ChannelPdu(int channelType);

// ---- NAS bridges
// Appends the NAS PDU's text (or the failure text) to the library's text.
void PrintNasPdu(const uint8_t* nas, int length, int mode, int ignored);
// The NAS library's classification of a NAS PDU into code and record.
int ChooseNasKind(const uint8_t* nas, int length, int mode, unsigned short* code, void* record);
// The NAS layer library's session-management QoS of a NAS PDU into its
// record of 25 ints (direction 0 up, 1 down); 0 without the library.
int ForwardNasSmQos(const uint8_t* nas, int length, int direction, void* record);
// The octets of an asn1 Ref as the NAS bridge takes them.
inline void PrintNasOf(asn1::Ref octets, int mode) {
  if (octets.octetCount() > 0) PrintNasPdu(octets.octets(), int(octets.octetCount()), mode, 0);
}

// ---- CDMA2000
// Ten IMSI_S digits (and the NUL) from its 34 bits.
void ImsiSToDigits(uint64_t imsiS, char out[11]);
void PrintCdma2000MobileIdentity(const uint8_t* payload, uint32_t bits,
                                 rrc::family::SignalingText& text);

}  // namespace rrc::umts
