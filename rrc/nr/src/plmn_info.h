#pragma once
// One PLMN-IdentityInfo, shared by the CGI report of a measurement result
// and SIB1's cell access information.

#include "extract.h"
#include "rrc/layout/meas_result.h"

namespace rrc::nr {

// Digits in order as one decimal number (at most 9 of them).
int32_t DigitsNumber(asn1::Ref digits);
// The identities (at most 13), tracking area code, RANAC, cell identity one
// byte per bit and cellReservedForOperatorUse; 0 in the first int32.
void CopyPlmnInfo(rrc::family::Record<rrc::layout::PlmnIdentityInfo> e, asn1::Ref info);

}  // namespace rrc::nr
