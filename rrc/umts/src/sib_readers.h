#pragma once
// Readers of decoded system information blocks that more than one export
// takes values from: the RACH parameters of a SysInfoType5 or 5bis, and the
// UE timers and constants.

#include "asn1/read.h"
#include "rrc/family/layout.h"
#include "rrc/layout/sib_values.h"

namespace rrc::umts {

// The PRACH and power offsets of a decoded SysInfoType5 or SysInfoType5bis
// (one encoding); a later PRACH entry overwrites an earlier one's values.
void ReadRachParameters(asn1::Ref sib, rrc::family::Record<rrc::layout::RachRecord>& r);

// The elements of a UE-ConnTimersAndConstants (each when present) into
// connected[0..21].
void ReadConnTimers(asn1::Ref timers, rrc::family::Record<rrc::layout::UeConnTimers>& r);
// A UE-ConnTimersAndConstants-v860ext's t-323 into connected[22]; false
// when it is absent.
bool ReadT323(asn1::Ref t323, rrc::family::Record<rrc::layout::UeConnTimers>& r);
// The elements of a UE-IdleTimersAndConstants (each when present).
void ReadIdleTimers(asn1::Ref timers, rrc::family::Record<rrc::layout::UeIdleTimers>& r);

}  // namespace rrc::umts
