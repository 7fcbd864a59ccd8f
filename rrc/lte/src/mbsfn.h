/*
 * Copies one decoded MBSFN subframe configuration into a fixed-layout record entry: the period and
 * offset directly, then the subframe bitmap as a folded number, with a flag telling which form it
 * came in.
 */
#pragma once
// The MBSFN subframe allocation entry that SystemInformationBlockType2 and
// the MCCH's area configuration share.

#include "lte.h"
#include "records.h"
#include "rrc/layout/mcch.h"

namespace rrc::lte {

inline void FillMbsfnSubframe(asn1::Ref config,
                              rrc::family::Record<rrc::layout::LteMbsfnSubframeEntry> e) {
  using M = R::MBSFN_SubframeConfig;
  using E = rrc::layout::LteMbsfnSubframeEntry;
  e.Set(E::radioframeAllocationPeriod, Number(config[M::radioframeAllocationPeriod]));
  e.Set(E::radioframeAllocationOffset, Number(config[M::radioframeAllocationOffset]));
  asn1::Ref allocation = config[M::subframeAllocation];
  // The allocation is an ASN.1 choice, so at most one of the two branches matches, and the other
  // form's flag and value are not written here.
  if (asn1::Ref one = allocation[M::subframeAllocation_::oneFrame]) {
    e.Set(E::oneFramePresent, 1);
    e.Set(E::oneFrame, FoldedBits(one));
  }
  if (asn1::Ref four = allocation[M::subframeAllocation_::fourFrames]) {
    e.Set(E::fourFramesPresent, 1);
    e.Set(E::fourFrames, FoldedBits(four));
  }
}

}  // namespace rrc::lte
