// The capability elements through our decoder and through tshark: random
// valid MS radio access capability values (in an ATTACH REQUEST) and
// classmark 3 values (in a CLASSMARK CHANGE), built from their grammars with
// a seeded generator, and every field both decoders show compared by name
// and value, in message order.
//
// CI runs a fixed seed and a few hundred messages; NAS_CAP_ORACLE_SEED and
// NAS_CAP_ORACLE_COUNT choose others. Our framing of each radio access
// capability (types, lengths, further technologies) is checked against the
// built value, with or without tshark. Where tshark departs from the
// grammar, the fields it reads out of step are left out by Departure() and
// Compare(), which name the reason; the last test pins our value for a
// small case of each.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nas/lib/print_message.h"
#include "oracle_support.h"
#include "testkit/hex.h"
#include "tshark_peer.h"

namespace {

using nas::test::ErrorTap;
using nas::test::Number;
using nas::test::OracleOutcome;
using nas::test::OurText;
using nas::test::PeerField;
using nas::test::PeerInput;
using nas::test::PeerMessage;
using Octets = std::vector<uint8_t>;

// ---- building values ----

class BitWriter {
 public:
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back(((v >> i) & 1) != 0);
  }
  void Append(const BitWriter& o) { bits_.insert(bits_.end(), o.bits_.begin(), o.bits_.end()); }
  size_t Size() const { return bits_.size(); }
  void Truncate(size_t n) { bits_.resize(n); }
  // The bits, padded with zeros to whole octets.
  Octets ToOctets() const {
    Octets out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}
  uint32_t Bits(int n) { return static_cast<uint32_t>(rng_() & ((1ull << n) - 1)); }
  bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  // { 0 | 1 <n bits> } with the bits at random.
  void Optional(BitWriter& w, int n, int percent = 60) {
    if (Chance(percent)) {
      w.Put(1, 1);
      w.Put(Bits(n), n);
    } else {
      w.Put(0, 1);
    }
  }

 private:
  std::mt19937_64 rng_;
};

// The content of one access capabilities entry, and the points where a
// sender of an earlier release ends it.
struct Content {
  BitWriter bits;
  std::vector<size_t> ends;
};

Content RaCapabilityContent(Gen& g) {
  Content c;
  BitWriter& w = c.bits;
  w.Put(g.Bits(3), 3);  // RF power capability
  g.Optional(w, 7);     // A5 bits
  w.Put(g.Bits(4), 4);  // ES IND, PS, VGCS, VBS
  if (g.Chance(70)) {
    w.Put(1, 1);
    g.Optional(w, 5);  // HSCSD multislot class
    g.Optional(w, 6);  // GPRS multislot class, extended dynamic allocation
    g.Optional(w, 8);  // SMS_VALUE, SM_VALUE
    g.Optional(w, 5);  // ECSD multislot class
    g.Optional(w, 6);  // EGPRS multislot class, extended dynamic allocation
    if (g.Chance(60)) {
      w.Put(1, 1);
      w.Put(g.Bits(3), 3);  // DTM GPRS multislot class, single slot DTM
      g.Optional(w, 2);     // DTM EGPRS multislot class
    } else {
      w.Put(0, 1);
    }
  } else {
    w.Put(0, 1);
  }
  c.ends.push_back(w.Size());
  g.Optional(w, 2);     // 8PSK power capability
  w.Put(g.Bits(5), 5);  // COMPACT, revision level, UMTS FDD, 3.84 TDD, CDMA 2000
  c.ends.push_back(w.Size());
  w.Put(g.Bits(2), 2);  // UMTS 1.28 TDD, GERAN feature package 1
  g.Optional(w, 4);     // extended DTM GPRS and EGPRS multislot classes
  w.Put(g.Bits(1), 1);  // modulation based multislot class support
  c.ends.push_back(w.Size());
  g.Optional(w, 2);  // high multislot capability
  w.Put(0, 1);       // GERAN Iu mode capabilities: no longer sent
  w.Put(g.Bits(4), 4);
  c.ends.push_back(w.Size());
  w.Put(g.Bits(5), 5);  // multiple TBF, downlink advanced receiver, RLC/MAC segmentation, DTM enh.
  if (g.Chance(50)) {
    w.Put(1, 1);
    w.Put(g.Bits(3), 3);  // DTM GPRS high multislot class
    g.Optional(w, 3);     // DTM EGPRS high multislot class
  } else {
    w.Put(0, 1);
  }
  w.Put(g.Bits(1), 1);  // PS handover
  c.ends.push_back(w.Size());
  w.Put(g.Bits(1), 1);  // DTM handover
  g.Optional(w, 4);     // dual carrier reduction, dual carrier for DTM
  w.Put(g.Bits(8), 8);  // flexible TS, GAN PS HO, non-persistent, reduced latency, EGPRS2 x2
  c.ends.push_back(w.Size());
  w.Put(g.Bits(5), 5);  // E-UTRA FDD, TDD, to E-UTRA in packet transfer, priority reselection
  c.ends.push_back(w.Size());
  g.Optional(w, 7);     // enhanced flexible timeslot assignment
  w.Put(g.Bits(5), 5);  // PDU start, EMST, MTTI, UTRA CSG, E-UTRA CSG
  w.Put(g.Bits(5), 5);  // DTR, EMSR, fast frequency switching, TIGHTER
  w.Put(g.Bits(4), 4);  // FANR, IPA, network sharing, wideband RSRQ
  w.Put(g.Bits(2), 2);  // multiple frequency band indicators
  if (g.Chance(30)) {
    w.Put(1, 1);
    g.Optional(w, 3);
    w.Put(g.Bits(11), 11);
  } else {
    w.Put(0, 1);
  }
  w.Put(g.Bits(2), 2);  // extended TSC set, extended EARFCN
  w.Put(g.Bits(2), 2);  // PCH monitoring
  c.ends.push_back(w.Size());
  return c;
}

// An MS radio access capability value, and its framing as built: the
// type of each technology and list (entry 0 of the shape read below) and
// the length of each technology with its own capabilities.
struct RaValue {
  Octets octets;
  std::vector<std::string> types;
  std::vector<std::string> listLengths;  // of the type 1111 lists
  std::vector<std::string> further;      // each further technology's three fields
  std::vector<std::string> lengths;
};

// One to three technologies, the first with its own capabilities, the
// others with theirs or (type 1111) sharing the ones before them.
RaValue RaCapabilityValue(Gen& g) {
  for (;;) {
    RaValue v;
    BitWriter w;
    const int entries = 1 + static_cast<int>(g.Below(3));
    for (int e = 0; e < entries; ++e) {
      if (e > 0) w.Put(1, 1);
      if (e > 0 && g.Chance(30)) {
        w.Put(0xF, 4);
        v.types.push_back("15");
        BitWriter list;
        for (int k = 0, n = 1 + static_cast<int>(g.Below(3)); k < n; ++k) {
          const uint32_t fields[] = {g.Below(14), g.Bits(3), g.Bits(2)};
          list.Put(1, 1);
          list.Put(fields[0], 4);
          list.Put(fields[1], 3);
          list.Put(fields[2], 2);
          for (uint32_t f : fields) v.further.push_back(std::to_string(f));
        }
        list.Put(0, 1);
        list.Put(0, static_cast<int>(g.Below(4)));
        w.Put(static_cast<uint32_t>(list.Size()), 7);
        v.listLengths.push_back(std::to_string(list.Size()));
        w.Append(list);
        continue;
      }
      const uint32_t type = g.Below(14);
      w.Put(type, 4);
      v.types.push_back(std::to_string(type));
      Content c = RaCapabilityContent(g);
      // An earlier release's sender ends at one of the release ends; a few
      // spare bits may follow (zero: a later field they would be is absent).
      size_t end = c.ends[g.Below(static_cast<uint32_t>(c.ends.size()))];
      while (end > 120) end = c.ends[g.Below(static_cast<uint32_t>(c.ends.size()))];
      c.bits.Truncate(end);
      c.bits.Put(0, static_cast<int>(std::min<size_t>(g.Below(6), 127 - end)));
      w.Put(static_cast<uint32_t>(c.bits.Size()), 7);
      v.lengths.push_back(std::to_string(c.bits.Size()));
      w.Append(c.bits);
    }
    w.Put(0, 1);
    v.octets = w.ToOctets();
    if (v.octets.size() >= 5 && v.octets.size() <= 51) return v;
  }
}

// A classmark 3 value, ended at one of the release ends and padded to
// octets.
Octets Classmark3Value(Gen& g) {
  BitWriter w;
  std::vector<size_t> ends;
  w.Put(0, 1);
  const uint32_t bands[] = {0, 5, 6, 1, 2, 4};
  const uint32_t mb = bands[g.Below(6)];
  w.Put(mb, 3);
  w.Put(g.Bits(4), 4);  // A5/7 .. A5/4
  if (mb == 5 || mb == 6) w.Put(g.Bits(8), 8);
  if (mb == 1 || mb == 2 || mb == 4) w.Put(g.Bits(4), 8);
  g.Optional(w, 3);     // R support
  g.Optional(w, 5);     // HSCSD multislot class
  w.Put(g.Bits(2), 2);  // UCS2 treatment, extended measurement
  g.Optional(w, 8);     // SMS_VALUE, SM_VALUE
  g.Optional(w, 5);     // positioning method
  ends.push_back(w.Size());
  g.Optional(w, 5);  // ECSD multislot class
  if (g.Chance(60)) {
    w.Put(1, 1);
    w.Put(g.Bits(1), 1);
    g.Optional(w, 2);
    g.Optional(w, 2);
  } else {
    w.Put(0, 1);
  }
  // GSM 400 and T-GSM 400: present, bands 01, 10 or 11, radio capability.
  const auto bands400 = [&g, &w] {
    if (g.Chance(50)) {
      w.Put(1, 1);
      w.Put(1 + g.Below(3), 2);
      w.Put(g.Bits(4), 4);
    } else {
      w.Put(0, 1);
    }
  };
  bands400();
  g.Optional(w, 4);     // GSM 850
  g.Optional(w, 4);     // GSM 1900
  w.Put(g.Bits(3), 3);  // UMTS FDD, 3.84 TDD, CDMA 2000
  if (g.Chance(60)) {
    w.Put(1, 1);
    w.Put(g.Bits(3), 3);
    g.Optional(w, 2);
  } else {
    w.Put(0, 1);
  }
  ends.push_back(w.Size());
  g.Optional(w, 4);     // single band support
  g.Optional(w, 4);     // GSM 750
  w.Put(g.Bits(2), 2);  // UMTS 1.28 TDD, GERAN feature package 1
  g.Optional(w, 4);     // extended DTM classes
  ends.push_back(w.Size());
  g.Optional(w, 2);  // high multislot capability
  w.Put(0, 1);
  w.Put(g.Bits(5), 5);  // GERAN feature package 2, multislot power profiles
  ends.push_back(w.Size());
  bands400();
  w.Put(0, 1);
  w.Put(g.Bits(3), 3);  // downlink advanced receiver, DTM enhancements
  if (g.Chance(50)) {
    w.Put(1, 1);
    w.Put(g.Bits(4), 4);
    g.Optional(w, 3);
  } else {
    w.Put(0, 1);
  }
  w.Put(g.Bits(1), 1);  // repeated ACCH
  ends.push_back(w.Size());
  g.Optional(w, 4);     // GSM 710
  g.Optional(w, 4);     // T-GSM 810
  w.Put(g.Bits(2), 2);  // ciphering mode setting, additional positioning
  ends.push_back(w.Size());
  w.Put(g.Bits(4), 4);
  ends.push_back(w.Size());
  w.Put(g.Bits(3), 3);
  w.Put(g.Bits(3), 3);
  w.Put(g.Bits(6), 6);
  w.Put(g.Bits(5), 5);
  ends.push_back(w.Size());
  w.Truncate(ends[g.Below(static_cast<uint32_t>(ends.size()))]);
  return w.ToOctets();
}

// ATTACH REQUEST up to the radio access capability: network capability,
// attach type, DRX, a P-TMSI and the old routing area.
const Octets kAttachHead = {0x08, 0x01, 0x02, 0xE5, 0xE0, 0x71, 0x0A, 0x00, 0x05, 0xF4,
                            0x12, 0x34, 0x56, 0x78, 0x62, 0xF2, 0x20, 0x12, 0x34, 0x56};
// CLASSMARK CHANGE with its classmark 2 (classmark 3 announced).
const Octets kClassmarkHead = {0x06, 0x16, 0x03, 0x33, 0x19, 0xA2, 0x20};
// ATTACH REQUEST with a radio access capability of one technology (R99
// fields), then the classmark 3 element identifier.
const Octets kAttachClassmarkHead = [] {
  Octets m = kAttachHead;
  for (uint8_t o : {0x05, 0x11, 0xE9, 0x02, 0x00, 0x00, 0x20}) m.push_back(o);
  return m;
}();

Octets Wrap(const Octets& head, const Octets& value) {
  Octets m = head;
  m.push_back(static_cast<uint8_t>(value.size()));
  m.insert(m.end(), value.begin(), value.end());
  return m;
}

// ---- reading both sides ----

struct Field {
  std::string key;  // tshark's name for it
  std::string value;
  bool operator==(const Field&) const = default;
};
// One access technology's fields (the whole element for classmark 3).
using Entry = std::vector<Field>;

// Classmark 3 comes in a CLASSMARK CHANGE (our grammar of an earlier
// release there) and in an ATTACH REQUEST (the grammar up to E-UTRA).
enum class Element { kRaCapability, kClassmark3, kGmmClassmark3 };

// Our field names and tshark's, for the fields both decode.
const std::map<std::string, std::string>& RaKeys() {
  static const std::map<std::string, std::string> keys = {
      {"Access_Technology_Type", "gsm_a.gm.gmm.acc_tech_type"},
      {"RF_Power_Capability", "gsm_a.gm.rf_power_capability"},
      {"A5_1", "A5/1"},
      {"A5_2", "A5/2"},
      {"A5_3", "A5/3"},
      {"A5_4", "A5/4"},
      {"A5_5", "A5/5"},
      {"A5_6", "A5/6"},
      {"A5_7", "A5/7"},
      {"ES_IND", "gsm_a.gm.gmm.rac.ctrled_early_cm_sending"},
      {"PS", "gsm_a.gm.gmm.rac.pseudo_sync"},
      {"VGCS", "gsm_a.gm.gmm.rac.vgcs"},
      {"VBS", "gsm_a.gm.gmm.rac.vbs"},
      {"HSCSD_multislot_class", "gsm_a.gm.gmm.rac.hscsd_multi_slot_class"},
      {"GPRS_multislot_class", "gsm_a.gm.gmm.rac.gprs_multi_slot_class"},
      {"GPRS_Extended_Dynamic_Allocation_Capability", "gsm_a.gm.gmm.rac.gprs_ext_dyn_alloc_cap"},
      {"SMS_VALUE", "SMS_VALUE"},
      {"SM_VALUE", "SM_VALUE"},
      {"ECSD_multislot_class", "gsm_a.gm.gmm.rac.ecsd_multi_slot_class"},
      {"EGPRS_multislot_class", "gsm_a.gm.gmm.rac.egprs_multi_slot_class"},
      {"EGPRS_Extended_Dynamic_Allocation_Capability", "gsm_a.gm.gmm.rac.egprs_ext_dyn_alloc_cap"},
      {"DTM_GPRS_Multi_Slot_Class", "gsm_a.gm.gmm.rac.dtm_gprs_multi_slot_class"},
      {"Single_Slot_DTM", "gsm_a.gm.gmm.rac.single_slt_dtm"},
      {"DTM_EGPRS_Multi_Slot_Class", "gsm_a.gm.gmm.rac.dtm_egprs_multi_slot_class"},
      {"_8PSK_Power_Capability", "gsm_a.gm.8psk_power_capability"},
      {"COMPACT_Interference_Measurement_Capability", "gsm_a.gm.gmm.rac.comp_int_meas_cap"},
      {"Revision_Level_Indicator", "gsm_a.gm.gmm.rel_lev_ind"},
      {"UMTS_FDD_Radio_Access_Technology_Capability", "gsm_a.gm.gmm.rac.umts_fdd_cap"},
      {"UMTS_3_84_Mcps_TDD_Radio_Access_Technology_Capability",
       "gsm_a.gm.gmm.rac.umts_384_tdd_ra_cap"},
      {"CDMA_2000_Radio_Access_Technology_Capability", "gsm_a.gm.gmm.rac.cdma2000_cap"},
      {"UMTS_1_28_Mcps_TDD_Radio_Access_Technology_Capability",
       "gsm_a.gm.gmm.rac.umts_128_tdd_ra_cap"},
      {"GERAN_Feature_Package_1", "gsm_a.gm.gmm.rac.geran_feat_pkg"},
      {"Extended_DTM_GPRS_Multi_Slot_Class", "gsm_a.gm.extended_dtm_gprs_multi_slot_class"},
      {"Extended_DTM_EGPRS_Multi_Slot_Class", "gsm_a.gm.extended_dtm_egprs_multi_slot_class"},
      {"Modulation_based_multislot_class_support",
       "gsm_a.gm.gmm.rac.mod_based_multi_slot_class_support"},
      {"High_Multislot_Capability", "gsm_a.gm.high_multislot_capability"},
      {"FLO_Iu_Capability", "gsm_a.gm.gmm.rac.flo_iu_cap"},
      {"GMSK_Multislot_Power_Profile", "gsm_a.gm.gmsk_multislot_power_profile"},
      {"_8_PSK_Multislot_Power_Profile", "gsm_a.gm.8psk_multislot_power_profile"},
      {"Multiple_TBF_Capability", "gsm_a.gm.gmm.rac.mult_tbf_cap"},
      {"Downlink_Advanced_Receiver_Performance", "gsm_a.gm.gmm.rac.down_adv_rec_perf"},
      {"Extended_RLC_MAC_Control_Message_Segmentation_Capability",
       "gsm_a.gm.gmm.rac.ext_rlc_mac_ctrl_msg_seg_cap"},
      {"DTM_Enhancements_Capability", "gsm_a.gm.gmm.rac.dtm_enh_cap"},
      {"DTM_GPRS_High_Multi_Slot_Class", "gsm_a.gm.gmm.rac.dtm_gprs_high_multi_slot_class"},
      {"DTM_EGPRS_High_Multi_Slot_Class", "gsm_a.gm.gmm.rac.dtm_egprs_high_multi_slot_class"},
      {"PS_Handover_Capability", "gsm_a.gm.gmm.rac.ps_ho_cap"},
      {"DTM_Handover_Capability", "gsm_a.gm.gmm.rac.dtm_ho_cap"},
      {"Multislot_Capability_Reduction_for_Downlink_Dual_Carrier",
       "gsm_a.gm.gmm.rac.multi_slot_cap_red_down_dual_carrier"},
      {"Downlink_Dual_Carrier_for_DTM_Capability", "gsm_a.gm.gmm.rac.down_dual_carrier_dtm_cap"},
      {"Flexible_Timeslot_Assignment", "gsm_a.gm.gmm.rac.flex_ts_assign"},
      {"GAN_PS_Handover_Capability", "gsm_a.gm.gmm.rac.gan_ps_ho_cap"},
      {"RLC_Non_persistent_Mode", "gsm_a.gm.gmm.rac.rlc_non_pers_mode"},
      {"Reduced_Latency_Capability", "gsm_a.gm.gmm.rac.reduced_lat_cap"},
      {"Uplink_EGPRS2", "gsm_a.gm.gmm.rac.ul_egprs2"},
      {"Downlink_EGPRS2", "gsm_a.gm.gmm.rac.dl_egprs2"},
      {"E_UTRA_FDD_support", "gsm_a.gm.gmm.rac.eutra_fdd_support"},
      {"E_UTRA_TDD_support", "gsm_a.gm.gmm.rac.eutra_tdd_support"},
      {"GMSK_Power_Class", "gsm_a.gm.rf_power_capability"},
      {"_8PSK_Power_Class", "gsm_a.gm.8psk_power_class"},
  };
  return keys;
}

const std::map<std::string, std::string>& Cm3Keys() {
  static const std::map<std::string, std::string> keys = {
      {"A5_7", "A5/7"},
      {"A5_6", "A5/6"},
      {"A5_5", "A5/5"},
      {"A5_4", "A5/4"},
      {"Associated_Radio_Capability_2", "gsm_a.classmark3.ass_radio_cap2"},
      {"Associated_Radio_Capability_1", "gsm_a.classmark3.ass_radio_cap1"},
      {"R_GSM_band_Associated_Radio_Capability", "gsm_a.classmark3.r_capabilities"},
      {"Multi_Slot_Class", "gsm_a.classmark3.multislot_cap"},
      {"UCS2_treatment", "gsm_a.UCS2_treatment"},
      {"Extended_Measurement_Capability", "gsm_a.classmark3.ext_meas_cap"},
      {"SMS_VALUE", "gsm_a.classmark3.sms_value"},
      {"SM_VALUE", "gsm_a.classmark3.sm_value"},
      {"MS_Positioning_Method", "gsm_a.classmark3.ms_pos_method"},
      {"EDGE_Multi_Slot_Class", "gsm_a.classmark3.ecsd_multi_slot_class"},
      {"Modulation_Capability", "gsm_a.classmark3.modulation_capability"},
      {"EDGE_RF_Power_Capability_1", "gsm_a.classmark3.8_psk_rf_power_capability_1"},
      {"EDGE_RF_Power_Capability_2", "gsm_a.classmark3.8_psk_rf_power_capability_2"},
      {"GSM_400_Bands_Supported", "gsm_a.classmark3.gsm_400_bands_supported"},
      {"GSM_400_Associated_Radio_Capability", "gsm_a.classmark3.gsm_400_assoc_radio_cap"},
      {"GSM_850_Associated_Radio_Capability", "gsm_a.classmark3.gsm_850_assoc_radio_cap"},
      {"PCS_1900_Associated_Radio_Capability", "gsm_a.classmark3.gsm_1900_assoc_radio_cap"},
      {"UMTS_FDD_Radio_Access_Technology_Capability", "gsm_a.classmark3.umts_fdd_rat_cap"},
      {"UMTS_3_84_Mcps_TDD_Radio_Access_Technology_Capability",
       "gsm_a.classmark3.umts_384_mcps_tdd_rat_cap"},
      {"CDMA_2000_Radio_Access_Technology_Capability", "gsm_a.classmark3.cdma_2000_rat_cap"},
      {"DTM_GPRS_Multi_Slot_Sub_Class", "gsm_a.classmark3.dtm_gprs_multi_slot_class"},
      {"MAC_Mode_Support", "gsm_a.classmark3.single_slot_dtm_supported"},
      {"DTM_EGPRS_Multi_Slot_Sub_Class", "gsm_a.classmark3.dtm_egprs_multi_slot_class"},
      {"GSM_Band", "gsm_a.classmark3.gsm_band"},
      {"GSM_700_Associated_Radio_Capability", "gsm_a.classmark3.gsm_750_assoc_radio_cap"},
      {"UMTS_1_28_Mcps_TDD_Radio_Access_Technology_Capability",
       "gsm_a.classmark3.umts_128_mcps_tdd_rat_cap"},
  };
  return keys;
}

// The fields of a radio access capability, in a shape both sides can be
// brought to: entry 0 holds the technology types and the lengths of the
// lists of further technologies, entry 1 those technologies, one after the
// other, and each technology with its own capabilities an entry of its own
// after them. (Our text gathers each field of the list in one array; tshark
// shows the technologies in message order.)
constexpr size_t kTypes = 0;
constexpr size_t kFurther = 1;
const std::string kTypeKey = "gsm_a.gm.gmm.acc_tech_type";
const std::string kLengthKey = "gsm_a.gm.gmm.acc_cap_struct_len";
// tshark's last field of a technology (PCH monitoring, the newest): a
// value that stops before it has ended early.
const std::string kLastKey = "gsm_a.gm.gmm.rac.ec_pch_mon_support";

const std::string kMultibandKey = "multiband";
const std::string kCm3A5Key = "gsm_a.classmark3.a5_bits";

const std::map<std::string, std::string>& GmmCm3Keys() {
  static const std::map<std::string, std::string> keys = [] {
    const std::string c = "gsm_a.classmark3.";
    std::map<std::string, std::string> k = {
        {"HSCSD_Multi_Slot_Class", c + "multislot_cap"},
        {"ECSD_Multi_Slot_Class", c + "ecsd_multi_slot_class"},
        {"_8_PSK_RF_Power_Capability_1", c + "8_psk_rf_power_capability_1"},
        {"_8_PSK_RF_Power_Capability_2", c + "8_psk_rf_power_capability_2"},
        {"GSM_1900_Associated_Radio_Capability", c + "gsm_1900_assoc_radio_cap"},
        {"DTM_GPRS_Multi_Slot_Class", c + "dtm_gprs_multi_slot_class"},
        {"Single_Slot_DTM", c + "single_slot_dtm_supported"},
        {"DTM_EGPRS_Multi_Slot_Class", c + "dtm_egprs_multi_slot_class"},
        {"GSM_750_Associated_Radio_Capability", c + "gsm_750_assoc_radio_cap"},
        {"GERAN_Feature_Package_1", c + "geran_feature_package_1"},
        {"Extended_DTM_GPRS_Multi_Slot_Class", c + "ext_dtm_gprs_multi_slot_class"},
        {"Extended_DTM_EGPRS_Multi_Slot_Class", c + "ext_dtm_egprs_multi_slot_class"},
        {"High_Multislot_Capability", c + "high_multislot_cap"},
        {"GERAN_Feature_Package_2", c + "geran_feature_package_2"},
        {"GMSK_Multislot_Power_Profile", c + "gmsk_multislot_power_prof"},
        {"_8_PSK_Multislot_Power_Profile", c + "8_psk_multislot_power_prof"},
        {"T_GSM_400_Bands_Supported", c + "t_gsm_400_bands_supported"},
        {"T_GSM_400_Associated_Radio_Capability", c + "t_gsm_400_assoc_radio_cap"},
        {"Downlink_Advanced_Receiver_Performance", c + "downlink_adv_receiver_perf"},
        {"DTM_Enhancements_Capability", c + "dtm_enhancements_capability"},
        // tshark names the high class as the DTM GPRS class.
        {"DTM_GPRS_High_Multi_Slot_Class", c + "dtm_gprs_multi_slot_class"},
        {"Offset_required", c + "offset_required"},
        {"DTM_EGPRS_High_Multi_Slot_Class", c + "dtm_egprs_high_multi_slot_class"},
        {"Repeated_ACCH_Capability", c + "repeated_acch_cap"},
        {"GSM_710_Associated_Radio_Capability", c + "gsm_710_assoc_radio_cap"},
        {"T_GSM_810_Associated_Radio_Capability", c + "t_gsm_810_assoc_radio_cap"},
        {"Ciphering_Mode_Setting_Capability", c + "ciphering_mode_setting_cap"},
        {"Additional_Positioning_Capabilities", c + "additional_positioning_caps"},
        {"E_UTRA_FDD_support", c + "e_utra_fdd_support"},
        {"E_UTRA_TDD_support", c + "e_utra_tdd_support"},
    };
    // The fields both grammars name alike.
    for (const char* same :
         {"Associated_Radio_Capability_2", "Associated_Radio_Capability_1",
          "R_GSM_band_Associated_Radio_Capability", "UCS2_treatment",
          "Extended_Measurement_Capability", "SMS_VALUE", "SM_VALUE", "MS_Positioning_Method",
          "Modulation_Capability", "GSM_400_Bands_Supported", "GSM_400_Associated_Radio_Capability",
          "GSM_850_Associated_Radio_Capability", "UMTS_FDD_Radio_Access_Technology_Capability",
          "UMTS_3_84_Mcps_TDD_Radio_Access_Technology_Capability",
          "CDMA_2000_Radio_Access_Technology_Capability", "GSM_Band",
          "UMTS_1_28_Mcps_TDD_Radio_Access_Technology_Capability"})
      k[same] = Cm3Keys().at(same);
    return k;
  }();
  return keys;
}

const std::map<std::string, std::string>& KeysOf(Element element) {
  return element == Element::kRaCapability ? RaKeys()
         : element == Element::kClassmark3 ? Cm3Keys()
                                           : GmmCm3Keys();
}

// Our fields of the element.
std::vector<Entry> ReadOurs(const std::string& text, Element element) {
  const bool ra = element == Element::kRaCapability;
  const std::string head = ra ? "MsRadioAccessCpblty:"
                           : element == Element::kClassmark3
                               ? "AdditionalMobileStationClassmarkInfo:"
                               : "MobileStationClassmark3:";
  const auto& keys = KeysOf(element);
  std::vector<Entry> out(ra ? 2 : 1);
  std::istringstream s(text);
  size_t indent = std::string::npos;
  // The names of the enclosing lines, by indentation.
  std::vector<std::pair<size_t, std::string>> path;
  int a5 = 0;
  for (std::string l; std::getline(s, l);) {
    const size_t ind = l.find_first_not_of(' ');
    if (ind == std::string::npos) continue;
    if (indent == std::string::npos) {
      if (l.compare(ind, head.size(), head) == 0) indent = ind;
      continue;
    }
    if (ind <= indent) break;
    const size_t colon = l.find(':', ind);
    if (colon == std::string::npos) continue;
    const std::string name = l.substr(ind, colon - ind);
    const std::string rest = colon + 2 <= l.size() ? l.substr(colon + 2) : "";
    while (!path.empty() && path.back().first >= ind) path.pop_back();
    const std::string parent = path.empty() ? "" : path.back().second;
    bool further = false;
    for (const auto& [i, n] : path) further = further || n == "Additional_access_technologies";
    if (rest.empty()) {
      // An element of the capabilities array starts a technology.
      if (ra && parent == "Access_capabilities" && isdigit(static_cast<unsigned char>(name[0])))
        out.emplace_back();
      path.emplace_back(ind, name);
      continue;
    }
    const std::string value = Number(rest.substr(0, rest.find(' ')));
    if (!ra) {
      if (name == "Multiband_supported") out[0].push_back({kMultibandKey, value});
      if (name.compare(0, 3, "A5_") == 0) {
        a5 = a5 * 2 + atoi(value.c_str());
        if (name == "A5_4") out[0].push_back({kCm3A5Key, std::to_string(a5)});
        continue;
      }
      const auto k = keys.find(name);
      if (k != keys.end()) out[0].push_back({k->second, value});
      continue;
    }
    if (isdigit(static_cast<unsigned char>(name[0]))) {
      // An element of the type array or of the lengths of further lists.
      if (parent == "Access_Technology_Type") out[kTypes].push_back({kTypeKey, value});
      if (parent == "Length") out[kTypes].push_back({kLengthKey, value});
      continue;
    }
    if (further) {
      const auto k = keys.find(name);
      if (k != keys.end()) out[kFurther].push_back({k->second, value});
      continue;
    }
    if (out.size() == 2) continue;
    // A technology's length sits in its array element; the one inside the
    // capabilities is the GERAN Iu mode length.
    const auto k = keys.find(name);
    if (name == "Length" && isdigit(static_cast<unsigned char>(parent[0])))
      out.back().push_back({kLengthKey, value});
    else if (k != keys.end())
      out.back().push_back({k->second, value});
  }
  return out;
}

// The label of a tshark line: its text before ": ", the bit picture left
// out ("...0 10.. RF Power ..." -> "RF Power ...").
std::string Label(const std::string& showname) {
  size_t at = 0;
  while (at < showname.size() &&
         (showname[at] == '.' || showname[at] == '0' || showname[at] == '1' || showname[at] == ' '))
    ++at;
  if (showname.compare(at, 2, "= ") == 0) at += 2;
  return showname.substr(at, showname.find(": ", at) - at);
}

// tshark's fields of the element, brought to the shape above. Fields it
// shows as not there ("Bits are not available") are left out.
std::vector<Entry> ReadTheirs(const PeerMessage& m, Element element) {
  const bool ra = element == Element::kRaCapability;
  std::map<std::string, bool> known;
  for (const auto& [ours, theirs] : KeysOf(element)) known[theirs] = true;
  known[kLengthKey] = ra;
  known[kLastKey] = ra;
  known[kCm3A5Key] = !ra;
  std::vector<PeerField> fields;
  bool started = ra;
  int multiband = 0;
  for (const PeerField& f : m.fields) {
    if (f.showname.find("Bits are not available") != std::string::npos) continue;
    if (!ra) {
      // Classmark 2 comes first and shares some names; our classmark 3
      // ends where the later releases' fields begin.
      if (f.name.compare(0, 17, "gsm_a.classmark3.") == 0) started = true;
      if (element == Element::kClassmark3 && f.name == "gsm_a.classmark3.geran_feature_package_1")
        break;
      if (!started) continue;
      if (f.name == "gsm_a.classmark3.gsm1800Supported" ||
          f.name == "gsm_a.classmark3.egsmSupported" ||
          f.name == "gsm_a.classmark3.pgsmSupported") {
        multiband = multiband * 2 + atoi(f.show.c_str());
        if (f.name == "gsm_a.classmark3.pgsmSupported")
          fields.push_back({kMultibandKey, std::to_string(multiband), ""});
        continue;
      }
    }
    std::string key = f.name;
    std::string value = f.show;
    if (f.name == "gsm_a.gm.a5_bits") {
      key = Label(f.showname);
      const size_t open = f.showname.rfind('(');
      if (open != std::string::npos) value = f.showname.substr(open + 1);
    }
    if (f.name == "gsm_a.gm.gmm.sms") key = "SMS_VALUE";
    if (f.name == "gsm_a.gm.gmm.sm") key = "SM_VALUE";
    if (const auto k = known.find(key); k == known.end() || !k->second) continue;
    fields.push_back({key, Number(value), ""});
  }
  if (!ra) {
    std::vector<Entry> out(1);
    for (const PeerField& f : fields) out[0].push_back({f.name, f.show});
    return out;
  }
  // A technology type followed by a length starts a technology (or, type
  // 1111, a list of further ones); one followed by anything else is in
  // such a list.
  std::vector<Entry> out(2);
  bool inList = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const PeerField& f = fields[i];
    const bool top =
        f.name == kTypeKey && i + 1 < fields.size() && fields[i + 1].name == kLengthKey;
    if (top) {
      out[kTypes].push_back({kTypeKey, f.show});
      inList = f.show == "15";
      if (!inList) out.emplace_back();
      continue;
    }
    if (f.name == kLengthKey && inList) {
      out[kTypes].push_back({kLengthKey, f.show});
      continue;
    }
    if (inList)
      out[kFurther].push_back({f.name, f.show});
    else if (out.size() > 2)
      out.back().push_back({f.name, f.show});
  }
  // Our text gives all types first, then the lists' lengths.
  std::stable_partition(out[kTypes].begin(), out[kTypes].end(),
                        [](const Field& f) { return f.key == kTypeKey; });
  return out;
}

// ---- where tshark departs ----

struct Cut {
  size_t at = std::string::npos;  // our first field left out, npos for none
  std::string reason;
};

bool Has(const Entry& e, const std::string& key) {
  for (const Field& f : e)
    if (f.key == key) return true;
  return false;
}

size_t Find(const Entry& e, const std::string& key) {
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].key == key) return i;
  return std::string::npos;
}

// Where tshark reads one access technology out of step with the grammar:
// our first field from which on its fields say nothing, and why. tshark
// does not step to the next technology by the length then, so the ones
// after are out of step too.
Cut Departure(const Entry& ours, const Entry& theirs) {
  const std::string dtmEgprs = "gsm_a.gm.gmm.rac.dtm_egprs_multi_slot_class";
  // The DTM EGPRS class follows its presence bit; tshark reads its two bits
  // by other conditions: after a 0 as well, and after a 1 not always.
  const size_t single = Find(ours, "gsm_a.gm.gmm.rac.single_slt_dtm");
  if (single != std::string::npos && Has(ours, dtmEgprs) != Has(theirs, dtmEgprs))
    return {single + 1, "tshark reads the DTM EGPRS class not by its presence bit"};
  // The extended DTM classes follow their '1' together; tshark reads the
  // EGPRS one only when a DTM EGPRS class came before.
  const std::string extEgprs = "gsm_a.gm.extended_dtm_egprs_multi_slot_class";
  const size_t ext = Find(ours, "gsm_a.gm.extended_dtm_gprs_multi_slot_class");
  if (ext != std::string::npos && !Has(theirs, extEgprs))
    return {ext + 1, "tshark skips the extended DTM EGPRS class"};
  return {};
}

// tshark shows an extended DTM class as a code of the DTM class and the
// extension (class 3, extension 0 as 48); the extension is its low bits.
std::string Peer(const std::string& key, const std::string& value) {
  if (key.compare(0, 21, "gsm_a.gm.extended_dtm") == 0 && atoi(value.c_str()) > 3)
    return std::to_string(atoi(value.c_str()) & 3);
  return value;
}

// ---- the comparison ----

void CompareEntry(const Entry& ours, const Entry& theirs, size_t cutAt, const std::string& reason,
                  const std::string& where, OracleOutcome& out) {
  std::map<std::string, std::vector<std::string>> mine, peer;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (i >= cutAt) {
      ++out.leftOut[reason];
      continue;
    }
    mine[ours[i].key].push_back(ours[i].value);
  }
  for (const Field& f : theirs)
    if (mine.count(f.key)) peer[f.key].push_back(Peer(f.key, f.value));
  for (const auto& [key, values] : mine) {
    const auto t = peer.find(key);
    if (t == peer.end()) {
      // Past the end of a value that stops early: we show the field (as
      // 0), tshark does not.
      out.leftOut[key.compare(0, 17, "gsm_a.classmark3.") == 0 || key == kMultibandKey
                      ? "classmark 3: past the end of the value"
                      : "radio access: not shown by tshark"] += static_cast<int>(values.size());
      continue;
    }
    out.fields += static_cast<int>(values.size());
    ++out.perKey[key];
    if (values == t->second) continue;
    std::string o, th;
    for (const std::string& v : values) o += " " + v;
    for (const std::string& v : t->second) th += " " + v;
    out.faults.push_back(where + ": " + key + ": ours" + o + ", tshark" + th);
  }
}

// The length of each technology says where the next starts. tshark does
// not always step by it: when the length ends inside one of its fields it
// stops the list there, and when spare bits are left after its newest
// field it reads the next technology from where its fields ended (and
// after a departure above it is out of step anyway).
const char kSteps[] = "tshark does not step to the next technology by the length";

void Compare(const std::vector<Entry>& ours, const std::vector<Entry>& theirs, Element element,
             const std::string& where, OracleOutcome& out) {
  if (element != Element::kRaCapability) {
    CompareEntry(ours[0], theirs[0], std::string::npos, "", where, out);
    return;
  }
  auto leaveOut = [&](size_t from, const std::string& reason) {
    int n = static_cast<int>(ours[kTypes].size() + ours[kFurther].size());
    for (size_t e = from; e < ours.size(); ++e) n += static_cast<int>(ours[e].size());
    out.leftOut[reason] += n;
  };
  if (theirs.size() < 3) {
    out.faults.push_back(where + ": tshark reads no technology");
    return;
  }
  // Technology by technology up to where tshark goes out of step; the
  // types and further technologies when it never does.
  for (size_t e = 2; e < ours.size(); ++e) {
    // A technology starts with its length.
    if (e > 2 && (e >= theirs.size() || theirs[e].empty() || theirs[e][0] != ours[e][0])) {
      leaveOut(e, kSteps);
      return;
    }
    const Cut cut = Departure(ours[e], theirs[e]);
    CompareEntry(ours[e], theirs[e], cut.at, cut.reason,
                 where + ": technology " + std::to_string(e - 1), out);
    if (cut.at != std::string::npos) {
      leaveOut(e + 1, cut.reason);
      return;
    }
  }
  if (theirs.size() != ours.size()) {
    out.faults.push_back(where + ": " + std::to_string(ours.size() - 2) + " technologies, tshark " +
                         std::to_string(theirs.size() - 2));
    return;
  }
  // Our types, lists and further technologies are the built ones (see
  // FramingFault); where tshark's differ, it reached a list at another bit
  // than the lengths say.
  if (theirs[kTypes] != ours[kTypes] || theirs[kFurther] != ours[kFurther]) {
    out.leftOut[kSteps] += static_cast<int>(ours[kTypes].size() + ours[kFurther].size());
    return;
  }
  CompareEntry(ours[kTypes], theirs[kTypes], std::string::npos, "", where, out);
  CompareEntry(ours[kFurther], theirs[kFurther], std::string::npos, "", where, out);
}

// Our framing of a radio access capability against the one built: the
// types and lists in order, and each technology's length.
std::string FramingFault(const std::vector<Entry>& ours, const RaValue& built) {
  std::vector<std::string> types, further, lengths;
  for (const Field& f : ours[kTypes]) types.push_back(f.value);
  for (const Field& f : ours[kFurther]) further.push_back(f.value);
  for (size_t e = 2; e < ours.size(); ++e)
    lengths.push_back(ours[e].empty() || ours[e][0].key != kLengthKey ? "" : ours[e][0].value);
  std::vector<std::string> expect = built.types;
  expect.insert(expect.end(), built.listLengths.begin(), built.listLengths.end());
  if (types != expect) return "technology types differ from the built ones";
  if (further != built.further) return "further technologies differ from the built ones";
  if (lengths != built.lengths) return "technology lengths differ from the built ones";
  return "";
}

struct Candidate {
  Element element;
  Octets octets;
  RaValue built;  // radio access capability only
};

std::vector<Candidate> Candidates(uint64_t seed, int count) {
  Gen g(seed);
  std::vector<Candidate> out;
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      RaValue v = RaCapabilityValue(g);
      Octets m = Wrap(kAttachHead, v.octets);
      out.push_back({Element::kRaCapability, std::move(m), std::move(v)});
    } else {
      const Element element = i % 4 == 1 ? Element::kClassmark3 : Element::kGmmClassmark3;
      const Octets& head = element == Element::kClassmark3 ? kClassmarkHead : kAttachClassmarkHead;
      out.push_back({element, Wrap(head, Classmark3Value(g)), {}});
    }
  }
  return out;
}

OracleOutcome RunOracle(uint64_t seed, int count) {
  OracleOutcome out;
  std::vector<Candidate> candidates = Candidates(seed, count);
  std::vector<const Candidate*> kept;
  std::vector<std::string> texts;
  std::vector<PeerInput> inputs;
  ErrorTap tap;
  for (const Candidate& c : candidates) {
    std::string text = OurText(c.octets, 0, tap);
    // Every value is valid: ours must decode each (the framing test says
    // more).
    if (text.empty()) continue;
    inputs.push_back({"gsm_a_dtap", c.octets, 0});
    kept.push_back(&c);
    texts.push_back(std::move(text));
  }
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  EXPECT_TRUE(run.ok) << run.error;
  if (!run.ok) return out;
  const bool dump = getenv("NAS_CAP_ORACLE_DUMP") != nullptr;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string where = testkit::FormatHex(kept[i]->octets);
    const Element element = kept[i]->element;
    const auto ours = ReadOurs(texts[i], element);
    if (run.messages[i].flagged) {
      // tshark out of step runs off the end of the value. Every value built
      // has '0' after the high multislot capability; out of step, tshark
      // may read a '1' there and the GERAN Iu mode fields after it.
      bool outOfStep = false;
      for (const PeerField& f : run.messages[i].fields)
        outOfStep = outOfStep || (f.name == "gsm_a.gm.gmm.rac.geran_iu_mode_cap" && f.show == "1");
      const auto theirs = ReadTheirs(run.messages[i], element);
      for (size_t e = 2; e < ours.size() && e < theirs.size(); ++e)
        outOfStep = outOfStep || theirs[e].empty() || theirs[e][0] != ours[e][0] ||
                    Departure(ours[e], theirs[e]).at != std::string::npos;
      if (outOfStep)
        ++out.leftOut["messages tshark flags, out of step"];
      else
        out.faults.push_back(where + ": tshark flags a valid value");
      continue;
    }
    if (element == Element::kRaCapability) {
      const std::string framing = FramingFault(ours, kept[i]->built);
      if (!framing.empty()) {
        out.faults.push_back(where + ": " + framing);
        continue;
      }
    }
    ++out.compared;
    const auto theirs = ReadTheirs(run.messages[i], element);
    const size_t before = out.faults.size();
    Compare(ours, theirs, element, where, out);
    if (dump && out.faults.size() != before) {
      std::cout << where << "\n" << texts[i];
      for (const PeerField& f : run.messages[i].fields)
        std::cout << "  | " << f.name << " = " << f.show << " | " << f.showname << "\n";
    }
  }
  return out;
}

// Every built value decodes, without an error line, to the technologies and
// lengths it was built with; this needs no tshark.
TEST(NasCapabilityOracle, RandomValidValuesDecodeWithTheirFraming) {
  const auto [seed, count] =
      nas::test::RunFromEnvironment("NAS_CAP_ORACLE_SEED", "NAS_CAP_ORACLE_COUNT", {20261216, 300});
  ErrorTap tap;
  for (const Candidate& c : Candidates(seed, count)) {
    const std::string text = OurText(c.octets, 0, tap);
    ASSERT_FALSE(text.empty()) << testkit::FormatHex(c.octets);
    if (c.element != Element::kRaCapability) continue;
    EXPECT_EQ(FramingFault(ReadOurs(text, c.element), c.built), "") << testkit::FormatHex(c.octets);
  }
}

TEST(NasCapabilityOracle, RandomValidValuesAgreeWithTshark) {
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const auto [seed, count] =
      nas::test::RunFromEnvironment("NAS_CAP_ORACLE_SEED", "NAS_CAP_ORACLE_COUNT", {20261216, 300});
  const OracleOutcome out = RunOracle(seed, count);
  // Most values take part, or the filter hides what is compared.
  EXPECT_GT(out.compared, count * 9 / 10);
  nas::test::ReportOutcome(seed, out);
}

// A value from a picture of its bits ("0001 0011011 ..."; spaces ignored),
// padded with zeros to octets.
Octets FromBits(const std::string& picture) {
  BitWriter w;
  for (char c : picture)
    if (c == '0' || c == '1') w.Put(c == '1', 1);
  return w.ToOctets();
}

// The places where tshark departs, each in a small value decoded by the
// grammar: what we show there, whether or not tshark is at hand, and (with
// tshark) that it shows something else, so that the reason still holds.
TEST(NasCapabilityOracle, LeftOutFieldsFollowTheGrammar) {
  // The R99 fields: RF power 2, no A5 bits, ES IND 1, no multislot, no
  // 8PSK power, revision level 1; 15 bits.
  const std::string r99 = "010 0 1000 0 0 01000";
  // A second technology (1800) after the first: '1', type, length 15.
  const std::string next = "1 0011 0001111 " + r99 + " 0";
  const std::string rac = "gsm_a.gm.gmm.rac.";
  const std::string gm = "gsm_a.gm.";
  struct Expect {
    size_t entry;  // in the shape ReadOurs gives
    std::string key;
    std::string value;  // "" for a field that is not there
  };
  struct Case {
    const char* what;
    Element element;
    std::string bits;
    std::vector<Expect> expect;
    bool tsharkDeparts = true;
  };
  const std::vector<Case> cases = {
      {"a DTM GPRS class, DTM EGPRS presence 0: the 8PSK power capability follows",
       Element::kRaCapability,
       "0001 0011011 010 0 1000 1 0 0 0 0 0 1 01 1 0 1 10 01000 0",
       {{2, rac + "dtm_gprs_multi_slot_class", "1"},
        {2, rac + "dtm_egprs_multi_slot_class", ""},
        {2, gm + "8psk_power_capability", "2"},
        {2, "gsm_a.gm.gmm.rel_lev_ind", "1"}}},
      {"a DTM EGPRS class after its '1', with every multislot class before it",
       Element::kRaCapability,
       "0001 1000000 010 0 1000 1 1 00111 1 01010 0 1 0000 1000 0 1 10101 0 1 01 0 1 01 1 01 "
       "10101 01 0 1 0 0 11 01 0",
       {{2, rac + "hscsd_multi_slot_class", "7"},
        {2, rac + "egprs_multi_slot_class", "21"},
        {2, rac + "dtm_egprs_multi_slot_class", "1"},
        {2, gm + "8psk_power_capability", "1"},
        {2, "gsm_a.gm.gmm.rel_lev_ind", "0"},
        {2, gm + "gmsk_multislot_power_profile", "3"}}},
      {"the extended DTM classes without a DTM EGPRS class: both are read",
       Element::kRaCapability,
       "0001 0100100 " + r99 + " 0 1 1 10 01 1 0 0 11 00 1 00 0 0 0 1 0",
       {{2, gm + "extended_dtm_gprs_multi_slot_class", "2"},
        {2, gm + "extended_dtm_egprs_multi_slot_class", "1"},
        {2, rac + "mod_based_multi_slot_class_support", "1"},
        {2, gm + "gmsk_multislot_power_profile", "3"},
        {2, rac + "mult_tbf_cap", "1"},
        {2, rac + "ps_ho_cap", "1"}}},
      {"the extended DTM classes after a DTM EGPRS class: the two-bit values",
       Element::kRaCapability,
       "0001 0101001 010 0 1000 1 0 0 0 0 0 1 11 1 1 10 0 01000 0 1 1 10 01 1 0 0 01 00 0",
       {{2, rac + "dtm_egprs_multi_slot_class", "2"},
        {2, gm + "extended_dtm_gprs_multi_slot_class", "2"},
        {2, gm + "extended_dtm_egprs_multi_slot_class", "1"},
        {2, gm + "gmsk_multislot_power_profile", "1"}}},
      {"a value ending inside a field (R4 and three spare bits): the next technology follows",
       Element::kRaCapability,
       "0001 0010110 " + r99 + " 00 0 0 000 " + next,
       {{kTypes, kTypeKey, "3"}, {3, kLengthKey, "15"}, {3, gm + "rf_power_capability", "2"}}},
      {"spare bits after the newest fields: the next technology follows the length",
       Element::kRaCapability,
       "0001 1001010 " + r99 + std::string(54, '0') + " 00000 " + next,
       {{kTypes, kTypeKey, "3"}, {3, kLengthKey, "15"}, {3, gm + "rf_power_capability", "2"}}},
      // Outside the current grammar, which has a fixed '0' there: what an
      // earlier release put after the '1' (a length, then FLO).
      {"GERAN Iu mode capabilities after a '1'",
       Element::kRaCapability,
       "0001 0011111 " + r99 + " 0 0 0 1 0 1 0001 1 10 01 1 0",
       {{2, rac + "flo_iu_cap", "1"},
        {2, gm + "gmsk_multislot_power_profile", "2"},
        {2, gm + "8psk_multislot_power_profile", "1"},
        {2, rac + "mult_tbf_cap", "1"}},
       false},
      // One octet: the receiver may take the missing bits as zeros.
      {"classmark 3 fields past the end of a short value",
       Element::kClassmark3,
       "0 000 0101",
       {{0, kCm3A5Key, "5"},
        {0, "gsm_a.UCS2_treatment", "0"},
        {0, "gsm_a.classmark3.umts_fdd_rat_cap", "0"}}},
  };
  // Whether the entry holds the field with that value (or, for "", not
  // at all).
  auto shows = [](const std::vector<Entry>& entries, const Expect& x) {
    bool any = false;
    if (x.entry < entries.size())
      for (const Field& f : entries[x.entry]) {
        if (f.key != x.key) continue;
        if (f.value == x.value) return true;
        any = true;
      }
    return x.value.empty() && !any;
  };
  ErrorTap tap;
  std::vector<PeerInput> inputs;
  for (const Case& c : cases) {
    const bool ra = c.element == Element::kRaCapability;
    const Octets m = Wrap(ra ? kAttachHead : kClassmarkHead, FromBits(c.bits));
    inputs.push_back({"gsm_a_dtap", m, 0});
    const std::string text = OurText(m, 0, tap);
    ASSERT_FALSE(text.empty()) << c.what;
    const auto ours = ReadOurs(text, c.element);
    for (const Expect& x : c.expect)
      EXPECT_TRUE(shows(ours, x)) << c.what << ": " << x.key << " " << x.value << "\n" << text;
  }
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  ASSERT_TRUE(run.ok) << run.error;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto theirs = ReadTheirs(run.messages[i], cases[i].element);
    bool departs = run.messages[i].flagged;
    for (const Expect& x : cases[i].expect) departs = departs || !shows(theirs, x);
    EXPECT_EQ(departs, cases[i].tsharkDeparts) << cases[i].what;
  }
}

// A classmark 3 of an earlier release, filled to octets with zeros, may end
// inside a field of our (later) grammar: the zeros are padding and the
// value decodes. Bits that are not all zero there are a broken value.
TEST(NasCapabilityOracle, ClassmarkThreePaddingInsideAFieldDecodes) {
  // Up to the release 4 fields: A5/7..4 0101, UMTS FDD and GERAN feature
  // package 1; 28 bits.
  const std::string r4 = "0 000 0101 0000 0000 0 0 0 1 0 0 0 0 0 0 1 0";
  struct Case {
    const char* what;
    std::string bits;
    bool decodes[2];  // in the classmark change (spare bits there), in the attach
  };
  const Case cases[] = {
      // High multislot '0', the fixed '0', package 2 '0', one bit of the
      // GMSK multislot power profile.
      {"padding ends inside the GMSK multislot power profile", r4 + " 0 0 0 0", {true, true}},
      {"a set bit inside the GMSK multislot power profile", r4 + " 0 0 0 1", {true, false}},
  };
  ErrorTap tap;
  for (const Case& c : cases) {
    for (Element element : {Element::kClassmark3, Element::kGmmClassmark3}) {
      const Octets value = FromBits(c.bits);
      ASSERT_EQ(value.size(), 4u);
      const Octets m =
          Wrap(element == Element::kClassmark3 ? kClassmarkHead : kAttachClassmarkHead, value);
      const std::string text = OurText(m, 0, tap);
      EXPECT_EQ(!text.empty(), c.decodes[element == Element::kClassmark3 ? 0 : 1])
          << c.what << ": " << testkit::FormatHex(m);
      if (text.empty()) continue;
      const auto ours = ReadOurs(text, element);
      const Entry expect = {
          {kMultibandKey, "0"}, {kCm3A5Key, "5"}, {"gsm_a.classmark3.umts_fdd_rat_cap", "1"}};
      for (const Field& f : expect)
        EXPECT_NE(std::find(ours[0].begin(), ours[0].end(), f), ours[0].end())
            << c.what << ": " << f.key << "\n"
            << text;
    }
  }
}

}  // namespace
