#pragma once
// The libraries that the decoder libraries bind at run time, with the
// signatures of the exports they call. A library "X" is loaded as lib<X>.so
// from the calling library's own folder only; a missing library or export
// makes the step that needs it a no-op. Each export is bound through the
// type its defining library declares it with (platform/sibling_exports.h).

#include <stdint.h>

#include <string>

#include "platform/sibling_exports.h"
#include "platform/sibling_library.h"

namespace rrc::family {

// ---- library file names
namespace outside {
// NAS decoder libraries outside the system.
inline constexpr const char* kNasB40 = "Lumivor_TS_All_B40";
inline constexpr const char* kNasAll = "Lumivor_TS_All";
inline constexpr const char* kNasVersions[] = {"Lumivor_TS_All_810", "Lumivor_TS_All_820",
                                               "Lumivor_TS_All_830", "Lumivor_TS_All_840",
                                               "Lumivor_TS_All_970", "Lumivor_TS_All_A50"};
inline constexpr const char* kNas5g = "Lumivor_TS_5G_F21";
inline constexpr const char* kStratalink = "Stratalink";
// The system's own NAS decoder library under the name the RRC decoders use.
inline constexpr const char* kNasOthers = "Lumivor_TS_Others_970";
// Sibling decoder libraries outside the system and the log parser.
inline constexpr const char* kLteRb50 = "Sigvane36331_RB50";
inline constexpr const char* kWcdmaR8 = "SigvaneR8";
inline constexpr const char* kWcdmaR9 = "SigvaneR9";
inline constexpr const char* kParsing = "parsing";
}  // namespace outside

// ---- NAS decoder libraries
// out: zeroed, the capacity the caller names (100,000 bytes; S1AP 20,000).
using PrintNASMessageFn = sibling_exports::nas::PrintNASMessage*;
// Outside NAS libraries only: PrintNASMessage's arguments, returning non-zero
// when the message did not decode (PrintNASMessageRetVal, and PrintNASMessage
// of Stratalink as the LTE library reads it).
using PrintNASMessageRetValFn = int (*)(const unsigned char* nas, int length, char* out,
                                        int* outLength, int mode);
// record1: the nine slots the message fills; record2: identities (may be null).
using GetNasDataChosenFn = sibling_exports::nas::GetNasDataChosen*;
// The NAS octets, their length and mode, then eight values of the caller.
using GetNasGutiInfoFn = int (*)(const unsigned char* nas, int length, int mode, void*, void*,
                                 void*, void*, void*, void*, void*, void*);
// record: 100 zeroed bytes.
using GetNasSMQoSFn = int (*)(const unsigned char* nas, int length, int direction, void* record);
// The system's own NAS library, beyond PrintNASMessage and GetNasDataChosen.
using GetNasNegotiatedQosFn = sibling_exports::nas::GetNasNegotiatedQos*;
// out: at least 101 bytes.
using GetNasAccessPointNameFn = sibling_exports::nas::GetNasAccessPointName*;
using GetNasMinNumberFn = sibling_exports::nas::GetNasMinNumber*;
using GetNasRoutingAreaIDFn = sibling_exports::nas::GetNasRoutingAreaID*;

// ---- sibling decoder libraries (the family contract)
// WCDMA (SigvaneR8, SigvaneR9): nasMode, key.
using SigvaneFn = sibling_exports::wcdma::Sigvane*;
// LTE (Sigvane36331_RB50): nasVersion.
using SigvaneLteFn = sibling_exports::lte::Sigvane*;
using Sigvane38331Fn = sibling_exports::lte_standin::Sigvane38331*;
using SigvaneRrcMessageFn = sibling_exports::lte::Sigvane_RRCMessage*;
// result: 10 ints, preset to -1.
using SigvaneMobilityControlInfoFn = sibling_exports::lte_standin::MobilityControlInfo*;
// record: 40 zeroed bytes.
using SigvaneGetChosenFn = int (*)(int channelType, const unsigned char* data, int length,
                                   short* kindCode, void* record);

// ---- log parser
using GetUHDMFn = const char* (*)(const unsigned char* payload, int count, int arg);
using GetParsedLACHeaderRecordFn = const char* (*)(const unsigned char* data, int length, int zero,
                                                   int recordType, int logCode, int revision,
                                                   int msgType, int a10, int a30);
using GetParsedPayloadFn = const char* (*)(const unsigned char* data, int length, int zero,
                                           int logCode, int revision, int msgType, int a10, int a20,
                                           void* state);

// The folder of the library this code is linked into.
std::string OwnFolder();

// Loads lib<name>.so from OwnFolder(); not loaded when it is missing there.
platform::SiblingLibrary BindOutside(const char* name);

// Copies a text returned by a bound library before that library is freed:
// at most `limit` bytes up to its NUL. Returns the bytes copied.
size_t CopyReturnedText(const char* text, size_t limit, std::string& out);

}  // namespace rrc::family
