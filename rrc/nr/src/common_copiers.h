#pragma once
// The copiers of the common cell configuration: each turns one decoded
// element into its packed record. They never decode or fail; they write only
// inside the record they are given, and only what is present. The caller
// writes the flag that precedes a nested record.

#include <stddef.h>
#include <stdint.h>

#include "extract.h"
#include "rrc/layout/common_copiers.h"

namespace rrc::nr {

// rach-ConfigCommon, the SetupRelease element itself: its release or setup
// part.
void CopyRachConfigCommon(asn1::Ref rachConfigCommon,
                          rrc::family::Record<rrc::layout::RachConfigCommonRecord> out);
void CopyBwpUplinkCommon(asn1::Ref bwpUplinkCommon,
                         rrc::family::Record<rrc::layout::BwpUplinkCommonRecord> out);
// Stores 255 in the last byte whatever is present.
void CopyUplinkConfigCommon(asn1::Ref uplinkConfigCommon,
                            rrc::family::Record<rrc::layout::UplinkConfigCommonRecord> out);
void CopySearchSpace(asn1::Ref searchSpace,
                     rrc::family::Record<rrc::layout::SearchSpaceRecord> out);
void CopyBwpDownlinkCommon(asn1::Ref bwpDownlinkCommon,
                           rrc::family::Record<rrc::layout::BwpDownlinkCommonRecord> out);
void CopyServingCellConfigCommon(
    asn1::Ref servingCellConfigCommon,
    rrc::family::Record<rrc::layout::ServingCellConfigCommonRecord> out);
void CopyRachConfigDedicated(asn1::Ref rachConfigDedicated,
                             rrc::family::Record<rrc::layout::RachConfigDedicatedRecord> out);

// ---- the blocks that other records repeat
void CopyRachConfigGeneric(asn1::Ref rachConfigGeneric,
                           rrc::family::Record<rrc::layout::RachConfigGenericBlock> out);
void CopyTddPattern(asn1::Ref pattern, rrc::family::Record<rrc::layout::TddPatternBlock> out);

// A SetupRelease element: release writes its flag and the byte 0 behind it,
// setup its flag. Returns the setup value; null when released or absent.
template <class Layout, class RP, class RV, class SP>
asn1::Ref SetupRelease(rrc::family::Record<Layout>& r, asn1::Ref element, RP releasePresent,
                       RV release, SP setupPresent) {
  switch (element.choice()) {
    case 1:
      r.Set(releasePresent, 1);
      r.Set(release, 0);
      return asn1::Ref();
    case 2:
      r.Set(setupPresent, 1);
      return element.chosen();
    default:
      return asn1::Ref();
  }
}

// A SetupRelease element behind a flag of its own: the flag, then the
// element as above.
template <class Layout, class F, class RF, class RB, class SF>
asn1::Ref SetupRelease(rrc::family::Record<Layout>& r, asn1::Ref x, F flag, RF release, RB released,
                       SF setup) {
  if (!x) return asn1::Ref();
  r.Set(flag, 1);
  return SetupRelease(r, x, release, released, setup);
}

// What a list text holds: the values written and its characters.
struct ListTextWritten {
  size_t count = 0;
  size_t length = 0;
};

// Numbers as a list text: the first "%d", each further one "/%d". A value is
// added only while the text holds at most `limit` characters, and only when
// it fits the field whole with the terminating zero.
template <class Layout, size_t O, size_t W>
ListTextWritten SetListText(rrc::family::Record<Layout>& record, rrc::family::TextAt<O, W> field,
                            const int64_t* values, size_t count, size_t limit) {
  char text[W];
  rrc::family::NumberText list(text, W, "/");
  for (size_t i = 0; i < count && list.length() <= limit; ++i)
    if (!list.Add(values[i])) break;
  record.Set(field, text);
  return {list.count(), list.length()};
}

// The INTEGER items of a SEQUENCE OF as a list text.
template <class Layout, size_t O, size_t W>
ListTextWritten SetIntegerListText(rrc::family::Record<Layout>& record,
                                   rrc::family::TextAt<O, W> field, asn1::Ref list, size_t limit) {
  // Each value takes at least one character and each further one a '/', so
  // no more than W values can ever fit.
  int64_t values[W];
  size_t n = 0;
  for (; n < list.size() && n < W; ++n) values[n] = list[n].integer();
  return SetListText(record, field, values, n, limit);
}

}  // namespace rrc::nr
