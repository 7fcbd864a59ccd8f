// The bit-string routines of the extraction exports, the two MIB exports
// and the names that take anything and do nothing.

#include "extract.h"

#include "platform/export.h"
#include "rrc/layout/mib.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {

namespace {

namespace L = rrc::layout;
using asn1::Ref;

// The MIB travels only on BCCH-BCH, so channel type 0 is the single one that both MIB exports
// take.
constexpr Accept kMibAccepts[] = {{0, N::BCCH_BCH_Message::type}};

// Gives null when the message holds messageClassExtension instead of a mib, which the exports turn
// into a result of 0.
Ref Mib(Ref message) {
  return Follow(message, {N::BCCH_BCH_Message::message, N::BCCH_BCH_MessageType::mib});
}

}  // namespace
}  // namespace rrc::nr

using rrc::nr::Ref;
namespace L = rrc::layout;
namespace N = asn1::nr::NR_RRC_Definitions;

TOVAN_EXPORT int Sigvane_5GNR_mib(int channelType, const unsigned char* data, int length,
                                  void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kMibAccepts, channelType, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        Ref mib = rrc::nr::Mib(Ref(v));
        // The record is tested only after the decode, so a null record gives 0 even for a message
        // that decodes well.
        if (!mib || record == nullptr) return false;
        rrc::family::Record<L::MibRecord> r(record);
        // The low 16 bits of the number that a value record would hold (not
        // a scratch record: a fill takes back only the caller's records).
        r.Set(L::MibRecord::systemFrameNumber,
              int16_t(rrc::nr::BitStringToUInt64(mib[N::MIB::systemFrameNumber]) & 0xFFFF));
        // Enumerations are stored as their index in the ASN.1 list, not as a physical value. For
        // cellBarred, 0 is therefore barred and 1 is notBarred.
        r.Set(L::MibRecord::subCarrierSpacingCommon,
              mib[N::MIB::subCarrierSpacingCommon].enumerated(0));
        r.Set(L::MibRecord::ssbSubcarrierOffset, mib[N::MIB::ssb_SubcarrierOffset].integer());
        r.Set(L::MibRecord::dmrsTypeAPosition, mib[N::MIB::dmrs_TypeA_Position].enumerated(0));
        r.Set(L::MibRecord::cellBarred, mib[N::MIB::cellBarred].enumerated(0));
        r.Set(L::MibRecord::intraFreqReselection, mib[N::MIB::intraFreqReselection].enumerated(0));
        Ref pdcch = mib[N::MIB::pdcch_ConfigSIB1];
        // pdcch-ConfigSIB1 is a mandatory member of the MIB, so its flag is set without a test.
        r.Set(L::MibRecord::pdcchConfigSIB1Present, 1);
        r.Set(L::MibRecord::controlResourceSetZero,
              pdcch[N::PDCCH_ConfigSIB1::controlResourceSetZero].integer());
        r.Set(L::MibRecord::searchSpaceZero, pdcch[N::PDCCH_ConfigSIB1::searchSpaceZero].integer());
        return true;
      });
}

// Differs from the export above in the frame number, which is given as one byte per bit with a
// count instead of as a number, and in having no flag for pdcch-ConfigSIB1. Use each export only
// with its own record layout.
TOVAN_EXPORT int Sigvane_5GNR_PCTEL_mib(int channelType, const unsigned char* data, int length,
                                        void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kMibAccepts, channelType, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        Ref mib = rrc::nr::Mib(Ref(v));
        if (!mib || record == nullptr) return false;
        rrc::family::Record<L::PctelMibRecord> r(record);
        uint8_t bits[L::PctelMibRecord::systemFrameNumber.kWidth];
        // The result is the bit count of the string itself, which can exceed what the buffer
        // holds. The bits 000101 give the bytes 0, 0, 0, 1, 0, 1 and a count of 6.
        const int count = rrc::nr::UnpackBitString(
            bits, sizeof bits, mib[N::MIB::systemFrameNumber], int(sizeof bits));
        r.Set(L::PctelMibRecord::systemFrameNumberBits, count);
        // The length is capped at the buffer size because count is not. Bytes past count were
        // never filled, so they must not be copied either.
        r.Set(L::PctelMibRecord::systemFrameNumber, bits,
              size_t(count) < sizeof bits ? size_t(count) : sizeof bits);
        r.Set(L::PctelMibRecord::subCarrierSpacingCommon,
              mib[N::MIB::subCarrierSpacingCommon].enumerated(0));
        r.Set(L::PctelMibRecord::ssbSubcarrierOffset, mib[N::MIB::ssb_SubcarrierOffset].integer());
        r.Set(L::PctelMibRecord::dmrsTypeAPosition, mib[N::MIB::dmrs_TypeA_Position].enumerated(0));
        r.Set(L::PctelMibRecord::cellBarred, mib[N::MIB::cellBarred].enumerated(0));
        r.Set(L::PctelMibRecord::intraFreqReselection,
              mib[N::MIB::intraFreqReselection].enumerated(0));
        Ref pdcch = mib[N::MIB::pdcch_ConfigSIB1];
        r.Set(L::PctelMibRecord::controlResourceSetZero,
              pdcch[N::PDCCH_ConfigSIB1::controlResourceSetZero].integer());
        r.Set(L::PctelMibRecord::searchSpaceZero,
              pdcch[N::PDCCH_ConfigSIB1::searchSpaceZero].integer());
        return true;
      });
}

// One entry under three names; callers may pass any arguments.
TOVAN_EXPORT int Sigvane_5GNR_mobilityFromNRCommand_Data() {
  // Reads no argument and touches no record, so 0 is the answer whatever the caller passes.
  return 0;
}
// An alias is a second symbol for the same code, not a call. The string must match the symbol name
// exactly and its target must be defined in this translation unit, so renaming the function above
// means changing both alias strings.
TOVAN_EXPORT int Sigvane_5GNR_mcgFailureInformation_r16_Data()
    __attribute__((alias("Sigvane_5GNR_mobilityFromNRCommand_Data")));
TOVAN_EXPORT int Sigvane_5GNR_measurementReport_locationInfo_r16_Data()
    __attribute__((alias("Sigvane_5GNR_mobilityFromNRCommand_Data")));
