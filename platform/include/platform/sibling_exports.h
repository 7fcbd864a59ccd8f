#pragma once
// The one declaration of each export that the suite's decoder libraries bind
// in one another at run time: the function's type. The library that defines
// an export declares it through this type, so a definition that differs stops
// its build, and every caller binds the export through the same type. Several
// libraries export the same name (Sigvane) with different parameters, so the
// types stand in one namespace per library. The NAS library declares its
// exports in its own header (nas/lib/exports.h); the decoders' family frame
// checks at build time that the types here are those.

#include <stdint.h>

namespace sibling_exports {

// The NAS library (Lumivor_TS_Others) and the outside NAS libraries that
// take its contract for these exports.
namespace nas {
using PrintNASMessage = char*(const uint8_t* data, int32_t length, char* text, int32_t* textLength,
                              int32_t mode);
// chosen: the slots 0 .. 8; identities: a record of 422 octets or null.
using GetNasDataChosen = int32_t(const uint8_t* data, int32_t length, int32_t mode,
                                 int16_t* messageCode, int32_t* chosen, char* identities);
using GetNasNegotiatedQos = int32_t(const uint8_t* data, int32_t length, int32_t spare,
                                    int32_t* qos);
using GetNasAccessPointName = int32_t(const uint8_t* data, int32_t length, char* apn);
using GetNasMinNumber = int32_t(const uint8_t* data, int32_t length, int32_t* digits,
                                int32_t* count);
using GetNasRoutingAreaID = int32_t(const uint8_t* data, int32_t length, uint8_t* lac, uint8_t* mcc,
                                    uint8_t* mnc, uint8_t* rac);
}  // namespace nas

// The WCDMA library (SigvaneRA) and the outside WCDMA decoders SigvaneR8 and
// SigvaneR9 that take its contract.
namespace wcdma {
using Sigvane = const char*(int channelType, const unsigned char* data, int length, int* outLength,
                            int nasMode, int key);
using SigvaneOnlyStratalink = int(const unsigned char* data, int length, char* out, int* outLength,
                                  int kind);
}  // namespace wcdma

// The LTE library (Sigvane36331_RA90); its stand-in for the outside LTE
// decoder (Sigvane36331_RB50) has these and the two below.
namespace lte {
using Sigvane = const char*(int channelType, const unsigned char* data, int length, int* outLength,
                            int nasVersion);
using Sigvane_RRCMessage = const char*(int channelType, const unsigned char* data, int length,
                                       int nasVersion);
}  // namespace lte

namespace lte_standin {
using Sigvane38331 = const char*(int channelType, const unsigned char* data, int length,
                                 int* outLength, int flags);
// result: 10 ints, preset to -1 by the caller.
using MobilityControlInfo = int(int channelType, const unsigned char* data, int length,
                                int* result);
}  // namespace lte_standin

// The NR library (Sigvane38331_F90): Sigvane and Sigvane38331 are one entry.
namespace nr {
using Sigvane38331 = const char*(int channelType, const unsigned char* data, int length,
                                 int* outLength, int flags);
using Sigvane = Sigvane38331;
}  // namespace nr

}  // namespace sibling_exports
