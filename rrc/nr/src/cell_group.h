#pragma once
// The copiers of a cell-group configuration: the dedicated downlink and
// uplink bandwidth parts, the serving-cell walker and the cell-group walker,
// with the small steps they share (SetupRelease, list texts, number lists).

#include "capability.h"
#include "common_copiers.h"
#include "rrc/layout/bwp_dedicated.h"
#include "rrc/layout/cell_group.h"

namespace rrc::nr {

// A SetupRelease element behind a flag whose parts live in an entry record
// of type Entry (release, released, setup), the set-up value copied by
// copy(value, entry).
template <class Entry, class Layout, class F, class S, class Copy>
void SetupReleaseEntry(rrc::family::Record<Layout>& r, asn1::Ref x, F flag, S slot, Copy copy) {
  if (!x) return;
  r.Set(flag, 1);
  rrc::family::Record<Entry> e = r.Entry(slot, 0);
  if (asn1::Ref s = SetupRelease(e, x, Entry::release, Entry::released, Entry::setup)) copy(s, e);
}
// A SetupRelease element behind a flag, with no setup flag in the record.
template <class Layout, class F, class RF, class RB>
void SetupReleaseFlag(rrc::family::Record<Layout>& r, asn1::Ref x, F flag, RF release,
                      RB released) {
  if (!x) return;
  r.Set(flag, 1);
  if (x.choice() == 1) {
    r.Set(release, 1);
    r.Set(released, 0);
  }
}

// What a list text holds: its entries and its characters.
struct TextCount {
  size_t entries = 0;
  size_t length = 0;
};
// The numbers of a SEQUENCE OF as text: "%d", then separator and "%d";
// entries are appended while the text is at most `limit` characters long and
// only when they fit the field whole with the NUL.
template <class Layout, size_t O, size_t W>
TextCount ListText(rrc::family::Record<Layout>& r, rrc::family::TextAt<O, W> field, asn1::Ref list,
                   size_t limit, const char* separator = "/") {
  char text[W];
  rrc::family::NumberText t(text, W, separator);
  for (size_t i = 0; i < list.size() && t.length() <= limit; ++i)
    if (!t.Add(Scalar(list[i]))) break;
  r.Set(field, text);
  return {t.count(), t.length()};
}

// The numbers of a SEQUENCE OF into int32 slots; returns how many.
template <class Layout, size_t O, size_t C>
size_t Int32List(rrc::family::Record<Layout>& r,
                 rrc::family::ListAt<O, rrc::layout::Int32Slot, C> slots, asn1::Ref list) {
  size_t i = 0;
  for (; i < list.size() && i < C; ++i)
    r.Entry(slots, i).Set(rrc::layout::Int32Slot::value, Scalar(list[i]));
  return i;
}

// A bit string one byte per bit, at most `max` bytes and the field's width;
// returns the bit count.
template <class Layout, size_t O, size_t W>
int Bits(rrc::family::Record<Layout>& r, rrc::family::BytesAt<O, W> field, asn1::Ref bits,
         int max = int(W)) {
  uint8_t out[W];
  const int count = UnpackBitString(out, W, bits, max);
  const size_t n = size_t(count) < W ? size_t(count) : W;
  r.Set(field, out, n < size_t(max) ? n : size_t(max));
  return count;
}

// The CellGroupConfig that channelType and selector name inside the decoded
// value v (contained groups decode into the session's tree); null when none,
// and then *failed is set when a carried group did not decode.
asn1::Ref FindCellGroup(rrc::family::CodecSession& s, int channelType, asn1::Ref v, int selector,
                        bool* failed);

// ---- the copiers; they read a decoded value and write into the record
void CopyDmrsDownlinkConfig(asn1::Ref dmrs, rrc::family::Record<rrc::layout::DmrsDownlinkRecord> r);
void CopyBwpDownlinkDedicated(asn1::Ref bwp,
                              rrc::family::Record<rrc::layout::BwpDownlinkDedicatedRecord> r);
void CopyDmrsUplinkConfig(asn1::Ref dmrs, rrc::family::Record<rrc::layout::DmrsUplinkRecord> r);
void CopyBwpUplinkDedicated(asn1::Ref bwp,
                            rrc::family::Record<rrc::layout::BwpUplinkDedicatedRecord> r);

void WalkServingCellConfig(asn1::Ref cell,
                           rrc::family::Record<rrc::layout::ServingCellConfigRecord> r);

// Fills each record given (null: not asked for); 1 when it filled the
// cell-group record, the spCellConfig record (spCellConfig present) or found
// entry number `index` (from 0) of sCellToAddModList for the SCell record.
int WalkCellGroupConfig(asn1::Ref group, void* cellGroup, void* spCell, void* sCell, int index);

}  // namespace rrc::nr
