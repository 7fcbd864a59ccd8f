// The elements of the GPRS mobility management messages a mobile sends
// (ATTACH REQUEST, ROUTING AREA UPDATE REQUEST) through our decoder and
// through tshark: random valid values of the MS network capability (every
// length of 1 to 8 octets), attach and update type, ciphering key sequence
// number, DRX parameter, mobile identities, routing area identities, P-TMSI
// signature, READY timer, TMSI status, PDP context status, PS LCS capability,
// classmark 2, supported codecs, device properties and P-TMSI type, built
// with a seeded generator, and every field both decoders show compared by
// name and value, in message order. (The radio access capability and
// classmark 3 have an oracle of their own: a fixed value stands here.)
//
// CI runs a fixed seed and a few hundred messages; NAS_GMM_ORACLE_SEED and
// NAS_GMM_ORACLE_COUNT choose others. The fields tshark shows in bits our
// release of TS 24.008 leaves spare, and its note on network capability
// octets past its last field, are counted as left out by TheirFields(),
// with the reason NotCompared() gives; the last test pins our value for a
// small case of each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle_support.h"
#include "testkit/hex.h"
#include "tshark_peer.h"

namespace {

using nas::test::ErrorTap;
using nas::test::OracleOutcome;
using nas::test::OurText;
using nas::test::PeerField;
using nas::test::PeerInput;
using nas::test::PeerMessage;
using Octets = std::vector<uint8_t>;
// key -> the values met in message order
using KeyValues = std::map<std::string, std::vector<std::string>>;

class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}
  uint8_t Bits(int n) { return static_cast<uint8_t>(rng_() & ((1u << n) - 1)); }
  bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  template <size_t N>
  uint8_t Pick(const uint8_t (&values)[N]) {
    return values[Below(N)];
  }

 private:
  std::mt19937_64 rng_;
};

// ---- building messages ----

void Put(Octets& m, std::initializer_list<uint8_t> octets) {
  m.insert(m.end(), octets.begin(), octets.end());
}
void PutLv(Octets& m, const Octets& value) {
  m.push_back(static_cast<uint8_t>(value.size()));
  m.insert(m.end(), value.begin(), value.end());
}
void PutTlv(Octets& m, uint8_t iei, const Octets& value) {
  m.push_back(iei);
  PutLv(m, value);
}

// An MS network capability of n octets. Every bit of the first three
// octets and the first five of the fourth is a field; what follows is spare
// in our release, set at random as a sender of a later release sets it.
Octets NetworkCapability(Gen& g, size_t n) {
  Octets v(n);
  for (uint8_t& o : v) o = g.Bits(8);
  return v;
}

// A P-TMSI, or an IMSI of 14 or 15 digits.
Octets MobileIdentity(Gen& g, bool tmsiOnly) {
  if (tmsiOnly || g.Chance(50)) return {0xF4, g.Bits(8), g.Bits(8), g.Bits(8), g.Bits(8)};
  const size_t n = 14 + g.Below(2);
  std::vector<uint8_t> d(n);
  for (uint8_t& x : d) x = static_cast<uint8_t>(g.Below(10));
  Octets v = {static_cast<uint8_t>(d[0] << 4 | (n % 2 == 1 ? 0x08 : 0) | 1)};
  for (size_t i = 1; i < n; i += 2)
    v.push_back(static_cast<uint8_t>((i + 1 < n ? d[i + 1] : 0xF) << 4 | d[i]));
  return v;
}

// A routing area identity: MCC, a two- or three-digit MNC, LAC (not one of
// the reserved 0000 and FFFE), RAC.
Octets RoutingArea(Gen& g) {
  uint8_t d[6];
  for (uint8_t& x : d) x = static_cast<uint8_t>(g.Below(10));
  if (g.Chance(50)) d[5] = 0xF;
  uint16_t lac = 0;
  while (lac == 0 || lac == 0xFFFE) lac = static_cast<uint16_t>(g.Bits(8) << 8 | g.Bits(8));
  return {static_cast<uint8_t>(d[1] << 4 | d[0]),
          static_cast<uint8_t>(d[5] << 4 | d[2]),
          static_cast<uint8_t>(d[4] << 4 | d[3]),
          static_cast<uint8_t>(lac >> 8),
          static_cast<uint8_t>(lac),
          g.Bits(8)};
}

// The DRX parameter: a SPLIT PG CYCLE CODE of the table (0 to 98), a CN
// specific DRX cycle length coefficient of Iu or S1 mode (0, 6 to 9).
Octets Drx(Gen& g) {
  static const uint8_t kCoefficients[] = {0, 6, 7, 8, 9};
  return {static_cast<uint8_t>(g.Below(99)),
          static_cast<uint8_t>(g.Pick(kCoefficients) << 4 | g.Bits(4))};
}

// A GPRS timer: units of 2 s, 1 min, 6 min, or deactivated.
uint8_t Timer(Gen& g) {
  static const uint8_t kUnits[] = {0, 1, 2, 7};
  return static_cast<uint8_t>(g.Pick(kUnits) << 5 | g.Bits(5));
}

// Classmark 2 with its spare bits zero: revision level 0 to 2, RF power
// capability class 1 to 5 or "irrelevant".
Octets Classmark2(Gen& g) {
  static const uint8_t kPower[] = {0, 1, 2, 3, 4, 7};
  return {static_cast<uint8_t>(g.Below(3) << 5 | g.Bits(2) << 3 | g.Pick(kPower)),
          static_cast<uint8_t>(g.Bits(7)), static_cast<uint8_t>(g.Bits(1) << 7 | g.Bits(6))};
}

// One to three codec entries (GSM, UMTS, or another system), bitmaps of one
// or two octets; bit 16 is reserved.
Octets Codecs(Gen& g) {
  static const uint8_t kSystems[] = {0x00, 0x04, 0x05, 0x06, 0x0A};
  Octets v;
  for (uint32_t i = 0, n = 1 + g.Below(3); i < n; ++i) {
    const uint8_t len = static_cast<uint8_t>(1 + g.Below(2));
    Put(v, {g.Pick(kSystems), len});
    v.push_back(g.Bits(8));
    if (len == 2) v.push_back(g.Bits(7));
  }
  return v;
}

// A radio access capability of one technology (the R99 fields).
const Octets kRaCapability = {0x11, 0xE9, 0x02, 0x00, 0x00};

Octets AttachRequest(Gen& g, size_t netcap) {
  static const uint8_t kAttachTypes[] = {1, 3, 4};
  Octets m = {0x08, 0x01};
  PutLv(m, NetworkCapability(g, netcap));
  m.push_back(static_cast<uint8_t>(g.Bits(3) << 4 | g.Bits(1) << 3 | g.Pick(kAttachTypes)));
  const Octets drx = Drx(g);
  m.insert(m.end(), drx.begin(), drx.end());
  PutLv(m, MobileIdentity(g, false));
  const Octets rai = RoutingArea(g);
  m.insert(m.end(), rai.begin(), rai.end());
  PutLv(m, kRaCapability);
  if (g.Chance(50)) Put(m, {0x19, g.Bits(8), g.Bits(8), g.Bits(8)});
  if (g.Chance(50)) Put(m, {0x17, Timer(g)});
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0x90 | g.Bits(1)));
  if (g.Chance(50)) PutTlv(m, 0x33, {g.Bits(6)});
  if (g.Chance(50)) PutTlv(m, 0x11, Classmark2(g));
  if (g.Chance(50)) PutTlv(m, 0x40, Codecs(g));
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xD0 | g.Bits(1)));
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xE0 | g.Bits(1)));
  return m;
}

Octets RoutingAreaUpdateRequest(Gen& g, size_t netcap) {
  Octets m = {0x08, 0x08};
  m.push_back(static_cast<uint8_t>(g.Bits(3) << 4 | g.Bits(1) << 3 | g.Below(4)));
  const Octets rai = RoutingArea(g);
  m.insert(m.end(), rai.begin(), rai.end());
  PutLv(m, kRaCapability);
  if (g.Chance(50)) Put(m, {0x19, g.Bits(8), g.Bits(8), g.Bits(8)});
  if (g.Chance(50)) Put(m, {0x17, Timer(g)});
  if (g.Chance(50)) {
    const Octets drx = Drx(g);
    Put(m, {0x27, drx[0], drx[1]});
  }
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0x90 | g.Bits(1)));
  if (g.Chance(50)) PutTlv(m, 0x18, MobileIdentity(g, true));
  if (netcap > 0) PutTlv(m, 0x31, NetworkCapability(g, netcap));
  // NSAPIs 0 to 4 are spare.
  if (g.Chance(50)) PutTlv(m, 0x32, {static_cast<uint8_t>(g.Bits(3) << 5), g.Bits(8)});
  if (g.Chance(50)) PutTlv(m, 0x33, {g.Bits(6)});
  if (g.Chance(40)) PutTlv(m, 0x1A, MobileIdentity(g, true));
  if (g.Chance(40)) PutTlv(m, 0x1B, RoutingArea(g));
  if (g.Chance(50)) PutTlv(m, 0x11, Classmark2(g));
  if (g.Chance(50)) PutTlv(m, 0x40, Codecs(g));
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xE0 | g.Bits(1)));
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xD0 | g.Bits(1)));
  return m;
}

// Attach and update requests in turn; the network capability's length goes
// round 1..8 in each (0 leaves it out of an update request now and then).
std::vector<Octets> Messages(uint64_t seed, int count) {
  Gen g(seed);
  std::vector<Octets> out;
  for (int i = 0; i < count; ++i) {
    const size_t netcap = 1 + static_cast<size_t>(i / 2 % 8);
    if (i % 2 == 0)
      out.push_back(AttachRequest(g, netcap));
    else
      out.push_back(RoutingAreaUpdateRequest(g, g.Chance(80) ? netcap : 0));
  }
  return out;
}

// ---- reading both sides ----

// "0x1b", "27", "27 (...)" -> "27"; other text unchanged.
std::string Number(const std::string& v) {
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    char* end = nullptr;
    const unsigned long long n = strtoull(v.c_str() + 2, &end, 16);
    if (*end == '\0') return std::to_string(n);
  }
  size_t digits = 0;
  while (digits < v.size() && isdigit(static_cast<unsigned char>(v[digits]))) ++digits;
  if (digits > 0 && digits < 10) return std::to_string(std::stoul(v.substr(0, digits)));
  return v;
}

// tshark's field for each of our members that stands for one.
const std::map<std::string, std::string>& MemberKeys() {
  static const std::map<std::string, std::string> keys = [] {
    const std::string nc = "gsm_a.gm.gmm.net_cap.";
    const std::string gmm = "gsm_a.gm.gmm.";
    return std::map<std::string, std::string>{
        // MS network capability
        {"GEA_1", nc + "gea1"},
        {"SM_capabilities_via_dedicated_channels", nc + "smdch"},
        {"SM_capabilities_via_GPRS_channels", nc + "smgprs"},
        {"UCS2_support", nc + "ucs2"},
        {"SS_Screening_Indicator", nc + "ss_scr_ind"},
        {"SoLSA_Capability", nc + "solsa"},
        {"Revision_level_indicator", nc + "rev"},
        {"PFC_feature_mode", nc + "pfc"},
        {"GEA_2", nc + "gea2"},
        {"GEA_3", nc + "gea3"},
        {"GEA_4", nc + "gea4"},
        {"GEA_5", nc + "gea5"},
        {"GEA_6", nc + "gea6"},
        {"GEA_7", nc + "gea7"},
        {"LCS_VA_capability", nc + "lcs"},
        {"PS_inter_RAT_HO_to_UTRAN_Iu_mode_capability", nc + "ps_irat_iu"},
        {"PS_inter_RAT_HO_to_E_UTRAN_S1_mode_capability", nc + "ps_irat_s1"},
        {"EMM_Combined_procedures_Capability", nc + "comb_proc"},
        {"ISR_support", nc + "isr"},
        {"SRVCC_to_GERAN_UTRAN_capability", nc + "srvcc_to_geran"},
        {"EPC_capability", nc + "epc"},
        {"NF_capability", nc + "nf"},
        {"GERAN_network_sharing_capability", nc + "geran_net_sharing"},
        {"User_plane_integrity_protection_support", nc + "up_int_prot"},
        {"GIA_4", nc + "gia4"},
        {"GIA_5", nc + "gia5"},
        {"GIA_6", nc + "gia6"},
        {"GIA_7", nc + "gia7"},
        // attach and update type, ciphering key sequence number
        {"xFOR", gmm + "for"},
        {"TypeOfAttach", gmm + "type_of_attach"},
        {"UpdateTypeValue", gmm + "update_type"},
        {"GprsCiphKeySequenceNum", "gsm_a.key_seq"},
        // DRX parameter
        {"SplitPgCycleCode", gmm + "split_pg_cycle_code"},
        {"CNSpecDRX", gmm + "cn_spec_drx_cycle_len_coef"},
        {"SplitOnCCCH", gmm + "split_on_ccch"},
        {"nonDRXTimer", gmm + "non_drx_timer"},
        // routing area (our digits are read apart)
        {"LAC", "gsm_a.lac"},
        {"RAC", gmm + "rac"},
        {"OldPTmsiSign", gmm + "ptmsi_sig"},
        {"Unit", gmm + "gprs_timer_unit"},
        {"TimerValue", gmm + "gprs_timer_value"},
        {"TMSIFlag", gmm + "tmsi_flag"},
        // PS LCS capability
        {"APC", gmm + "apc"},
        {"OTD_A", gmm + "otd_a"},
        {"OTD_B", gmm + "otd_b"},
        {"GPS_A", gmm + "gps_a"},
        {"GPS_B", gmm + "gps_b"},
        {"GPS_C", gmm + "gps_c"},
        // classmark 2
        {"RevisionLevel", "gsm_a.MSC_rev"},
        {"EsInd", "gsm_a.ES_IND"},
        {"A5_1", "gsm_a.A5_1_algorithm_sup"},
        {"RFPowerCapability", "gsm_a.RF_power_capability"},
        {"PSCapability", "gsm_a.ps_sup_cap"},
        {"SSScreenIndicator", "gsm_a.SS_screening_indicator"},
        {"SMCapability", "gsm_a.SM_cap"},
        {"VBS", "gsm_a.VBS_notification_rec"},
        {"VGCS", "gsm_a.VGCS_notification_rec"},
        {"FC", "gsm_a.FC_frequency_cap"},
        {"CM3", "gsm_a.CM3"},
        {"LCSVA_CAP", "gsm_a.LCS_VA_cap"},
        {"UCS2", "gsm_a.UCS2_treatment"},
        {"SoLSA", "gsm_a.SoLSA"},
        {"CMSP", "gsm_a.CMSP"},
        {"A5_3", "gsm_a.A5_3_algorithm_sup"},
        {"A5_2", "gsm_a.A5_2_algorithm_sup"},
        {"SysId", "gsm_a.dtap.sysid"},
        {"Deviceproperties", gmm + "device_prop_low_prio"},
        {"PTMSItype", gmm + "ptmsi_type"},
    };
  }();
  return keys;
}

// Keys of our own for what both show in other forms.
const std::string kTmsi = "tmsi";
const std::string kImsi = "imsi";
const std::string kMcc = "rai.mcc";
const std::string kMnc = "rai.mnc";
const std::string kBitmap = "codec.bitmap";
const std::string kNsapi = "nsapi.";  // + the NSAPI

std::string Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ",") + n;
  return s;
}

// Our fields, under tshark's keys (or ours above).
KeyValues ReadOurs(const std::string& text) {
  KeyValues out;
  std::istringstream s(text);
  std::vector<std::pair<size_t, std::string>> path;
  std::vector<std::string> digits;
  std::string mcc, mnc;
  for (std::string l; std::getline(s, l);) {
    const size_t ind = l.find_first_not_of(' ');
    if (ind == std::string::npos) continue;
    const size_t colon = l.find(':', ind);
    if (colon == std::string::npos) continue;
    const std::string name = l.substr(ind, colon - ind);
    const std::string rest = colon + 2 <= l.size() ? l.substr(colon + 2) : "";
    while (!path.empty() && path.back().first >= ind) path.pop_back();
    const bool inRaCapability =
        !path.empty() && path.size() >= 2 && path[1].second == "MsRadioAccessCpblty";
    path.emplace_back(ind, name);
    if (inRaCapability || name == "MsRadioAccessCpblty") continue;
    if (name == "CodecBitmap") {
      // The names of the codecs set, or nothing.
      std::vector<std::string> names;
      std::istringstream list(rest);
      for (std::string c; std::getline(list, c, ',');)
        if (!c.empty()) names.push_back(c);
      out[kBitmap].push_back(Sorted(names));
      continue;
    }
    if (rest.empty()) continue;
    const std::string parent = path.size() >= 2 ? path[path.size() - 2].second : "";
    const std::string value = Number(rest.substr(0, rest.find(' ')));
    if (parent == "IdentityDigit") {
      digits.push_back(value);
    } else if (name == "IdentityType") {
      if (value == "4" && digits.size() == 4) {
        uint64_t tmsi = 0;
        for (const std::string& d : digits) tmsi = tmsi << 8 | std::stoul(d);
        out[kTmsi].push_back(std::to_string(tmsi));
      } else if (value == "1") {
        std::string imsi;
        for (const std::string& d : digits) imsi += d;
        out[kImsi].push_back(imsi);
      }
      digits.clear();
    } else if (name.size() == 4 &&
               (name.compare(0, 3, "MCC") == 0 || name.compare(0, 3, "MNC") == 0)) {
      // MNC3 15 stands for a two-digit MNC.
      if (value != "15") (name[1] == 'C' ? mcc : mnc) += value;
      if (name == "MCC3") out[kMcc].push_back(Number(mcc));
      if (name == "MNC3") out[kMnc].push_back(Number(mnc));
      if (name == "MNC3") mcc.clear(), mnc.clear();
    } else if (name.compare(0, 6, "NSAPI_") == 0) {
      out[kNsapi + std::to_string(atoi(name.c_str() + 6))].push_back(value);
    } else {
      const auto k = MemberKeys().find(name);
      if (k != MemberKeys().end()) out[k->second].push_back(value);
    }
  }
  return out;
}

// tshark's fields that are not compared, and why: bits our release of
// TS 24.008 leaves spare, where tshark reads a later release's fields.
const std::map<std::string, std::string>& NotCompared() {
  static const std::map<std::string, std::string> fields = [] {
    std::map<std::string, std::string> f;
    const std::string nc = "gsm_a.gm.gmm.net_cap.";
    for (const char* later : {"epco_ie_ind", "restrict_use_enh_cov", "dc_eutra_nr_cap"})
      f[nc + later] = "network capability bits spare in release 13";
    f["gsm_a.gm.gmm.mta_e"] = f["gsm_a.gm.gmm.mta_r"] =
        "PS LCS capability bits spare in release 13";
    return f;
  }();
  return fields;
}

const std::string kLaterOctets = "network capability octets past tshark's last field";

struct Theirs {
  KeyValues keys;
  bool flagged = false;  // by more than the note on later network capability octets
};

// tshark's fields, under the keys ReadOurs() gives ours.
Theirs TheirFields(const PeerMessage& m, OracleOutcome& out) {
  Theirs t;
  std::map<std::string, std::string> reverse;
  for (const auto& [member, key] : MemberKeys()) reverse[key] = key;
  std::vector<std::string> codecs;
  bool inBitmap = false;
  std::string lastNamed;
  const auto endBitmap = [&] {
    if (inBitmap) t.keys[kBitmap].push_back(Sorted(codecs));
    codecs.clear();
    inBitmap = false;
  };
  for (size_t i = 0; i < m.fields.size(); ++i) {
    const PeerField& f = m.fields[i];
    if (f.name.compare(0, 13, "_ws.malformed") == 0) t.flagged = true;
    if (f.name == "_ws.expert") {
      // A network capability longer than tshark knows ends in a note;
      // the octets are spare in our release (10.5.5.12 allows 8).
      const bool later = i + 1 < m.fields.size() &&
                         m.fields[i + 1].name == "gsm_a.gm.extraneous_data" &&
                         lastNamed.compare(0, 21, "gsm_a.gm.gmm.net_cap.") == 0;
      if (later)
        ++out.leftOut[kLaterOctets];
      else
        t.flagged = true;
    }
    if (f.name.empty() || f.name.compare(0, 4, "_ws.") == 0) continue;
    if (f.name != "gsm_a.gm.extraneous_data") lastNamed = f.name;
    if (f.name == "gsm_a.dtap.sysid") endBitmap();
    if (f.name == "gsm_a.dtap.bitmap_length") inBitmap = true;
    if (f.name.compare(0, 17, "gsm_a.dtap.codec.") == 0 && f.show == "1") {
      // "...1 .... = HR AMR: True"
      const size_t from = f.showname.find("= ");
      const size_t to = f.showname.rfind(':');
      if (from != std::string::npos && to != std::string::npos && to > from)
        codecs.push_back(f.showname.substr(from + 2, to - from - 2));
    }
    const auto skipped = NotCompared().find(f.name);
    if (skipped != NotCompared().end()) {
      ++out.leftOut[skipped->second];
      continue;
    }
    if (f.name == "3gpp.tmsi") t.keys[kTmsi].push_back(f.show);
    if (f.name == "e212.imsi") t.keys[kImsi].push_back(f.show);
    if (f.name == "e212.rai.mcc") t.keys[kMcc].push_back(Number(f.show));
    if (f.name == "e212.rai.mnc") t.keys[kMnc].push_back(Number(f.show));
    if (f.name == "gsm_a.gm.gmm.nsapi") {
      // "NSAPI 5: PDP-ACTIVE (1)"; 0 to 4 are spare.
      const int n = atoi(f.showname.c_str() + 6);
      if (n >= 5) t.keys[kNsapi + std::to_string(n)].push_back(Number(f.show));
    }
    if (reverse.count(f.name)) t.keys[f.name].push_back(Number(f.show));
  }
  endBitmap();
  return t;
}

void Compare(const KeyValues& ours, const KeyValues& theirs, const std::string& where,
             OracleOutcome& out) {
  std::set<std::string> keys;
  for (const auto& [k, v] : ours) keys.insert(k);
  for (const auto& [k, v] : theirs) keys.insert(k);
  for (const std::string& k : keys) {
    static const std::vector<std::string> kNone;
    const auto o = ours.find(k);
    const auto t = theirs.find(k);
    const std::vector<std::string>& a = o == ours.end() ? kNone : o->second;
    const std::vector<std::string>& b = t == theirs.end() ? kNone : t->second;
    if (a == b) {
      out.fields += static_cast<int>(a.size());
      out.perKey[k] += static_cast<int>(a.size());
      continue;
    }
    std::string msg = where + ": " + k + ": ours";
    for (const std::string& v : a) msg += " " + v;
    msg += ", tshark";
    for (const std::string& v : b) msg += " " + v;
    out.faults.push_back(msg);
  }
}

OracleOutcome RunOracle(uint64_t seed, int count) {
  OracleOutcome out;
  const std::vector<Octets> messages = Messages(seed, count);
  std::vector<const Octets*> kept;
  std::vector<std::string> texts;
  std::vector<PeerInput> inputs;
  ErrorTap tap;
  for (const Octets& m : messages) {
    std::string text = OurText(m, 0, tap);
    if (text.empty()) {
      out.faults.push_back(testkit::FormatHex(m) + ": ours does not decode a valid message");
      continue;
    }
    inputs.push_back({"gsm_a_dtap", m, 0});
    kept.push_back(&m);
    texts.push_back(std::move(text));
  }
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  EXPECT_TRUE(run.ok) << run.error;
  if (!run.ok) return out;
  const bool dump = getenv("NAS_GMM_ORACLE_DUMP") != nullptr;
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string where = testkit::FormatHex(*kept[i]);
    const Theirs theirs = TheirFields(run.messages[i], out);
    if (theirs.flagged) {
      out.faults.push_back(where + ": tshark flags a valid message");
      continue;
    }
    ++out.compared;
    const size_t before = out.faults.size();
    Compare(ReadOurs(texts[i]), theirs.keys, where, out);
    if (dump && out.faults.size() != before) {
      std::cout << where << "\n" << texts[i];
      for (const PeerField& f : run.messages[i].fields)
        std::cout << "  | " << f.name << " = " << f.show << " | " << f.showname << "\n";
    }
  }
  return out;
}

TEST(NasGmmOracle, RandomValidMessagesAgreeWithTshark) {
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const auto [seed, count] =
      nas::test::RunFromEnvironment("NAS_GMM_ORACLE_SEED", "NAS_GMM_ORACLE_COUNT", {20261216, 300});
  const OracleOutcome out = RunOracle(seed, count);
  EXPECT_EQ(out.compared, count);
  nas::test::ReportOutcome(seed, out);
}

// Every built message decodes without an error line; this needs no tshark.
TEST(NasGmmOracle, RandomValidMessagesDecode) {
  const auto [seed, count] =
      nas::test::RunFromEnvironment("NAS_GMM_ORACLE_SEED", "NAS_GMM_ORACLE_COUNT", {20261216, 300});
  ErrorTap tap;
  for (const Octets& m : Messages(seed, count))
    EXPECT_FALSE(OurText(m, 0, tap).empty()) << testkit::FormatHex(m);
}

// The fields left out, each in a small message: what we show there,
// whether or not tshark is at hand, and (with tshark) that it shows the
// field or the note, so that the reason still holds.
TEST(NasGmmOracle, LeftOutFieldsAsWeShowThem) {
  // ATTACH REQUEST after the network capability: GPRS attach, no key, DRX,
  // a P-TMSI, the old routing area and a radio access capability.
  const Octets tail = [] {
    Octets m = {0x71, 0x0A, 0x00, 0x05, 0xF4, 0x12, 0x34, 0x56,
                0x78, 0x62, 0xF2, 0x20, 0x12, 0x34, 0x56};
    PutLv(m, kRaCapability);
    return m;
  }();
  const auto attach = [&tail](const Octets& netcap, const Octets& after) {
    Octets m = {0x08, 0x01};
    PutLv(m, netcap);
    m.insert(m.end(), tail.begin(), tail.end());
    m.insert(m.end(), after.begin(), after.end());
    return m;
  };
  const std::string nc = "gsm_a.gm.gmm.net_cap.";
  struct Case {
    const char* what;
    Octets message;
    std::vector<std::pair<std::string, std::string>> ours;  // "" for a field we do not show
    std::string theirs;                                     // a key tshark shows, or the reason
  };
  const std::vector<Case> cases = {
      {"eight octets of network capability: the fields up to GIA/7, then the message goes on",
       attach(Octets(8, 0xFF), {}),
       {{nc + "srvcc_to_geran", "1"},
        {nc + "gia7", "1"},
        {"gsm_a.key_seq", "7"},
        {"gsm_a.gm.gmm.rac", "86"}},
       kLaterOctets},
      {"a later release's bits of the PS LCS capability",
       attach({0xE5}, {0x33, 0x01, 0xC4}),
       {{"gsm_a.gm.gmm.apc", "0"}, {"gsm_a.gm.gmm.gps_a", "1"}, {"gsm_a.gm.gmm.mta_e", ""}},
       "gsm_a.gm.gmm.mta_e"},
  };
  ErrorTap tap;
  std::vector<PeerInput> inputs;
  for (const Case& c : cases) {
    const std::string text = OurText(c.message, 0, tap);
    ASSERT_FALSE(text.empty()) << c.what;
    const KeyValues ours = ReadOurs(text);
    for (const auto& [key, value] : c.ours) {
      const auto k = ours.find(key);
      if (value.empty())
        EXPECT_EQ(k, ours.end()) << c.what << ": " << key << "\n" << text;
      else
        EXPECT_TRUE(k != ours.end() && k->second == std::vector<std::string>{value})
            << c.what << ": " << key << "\n"
            << text;
    }
    inputs.push_back({"gsm_a_dtap", c.message, 0});
  }
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  ASSERT_TRUE(run.ok) << run.error;
  for (size_t i = 0; i < cases.size(); ++i) {
    OracleOutcome out;
    const Theirs theirs = TheirFields(run.messages[i], out);
    EXPECT_FALSE(theirs.flagged) << cases[i].what;
    const std::string reason =
        NotCompared().count(cases[i].theirs) ? NotCompared().at(cases[i].theirs) : cases[i].theirs;
    EXPECT_GT(out.leftOut[reason], 0) << cases[i].what;
  }
}

}  // namespace
