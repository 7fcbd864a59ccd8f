// The elements of the GPRS mobility management messages of an attach and a
// routing area update, through our decoder and through tshark. From the
// mobile (ATTACH REQUEST, ROUTING AREA UPDATE REQUEST): random valid values
// of the MS network capability (every length of 1 to 8 octets), attach and
// update type, ciphering key sequence number, DRX parameter, mobile
// identities, routing area identities, P-TMSI signature, READY timer, TMSI
// status, PDP context status, PS LCS capability, classmark 2, supported
// codecs, device properties and P-TMSI type. From the network (ATTACH
// ACCEPT, ROUTING AREA UPDATE ACCEPT): attach and update result, force to
// standby, the GPRS timers, radio priorities, identities, GMM cause,
// equivalent PLMNs, network feature support, emergency numbers, requested
// MS information. Every field both decoders show is compared by name and
// value, in message order. (The radio access capability and classmark 3
// have an oracle of their own: a fixed value stands here.)
//
// CI runs a fixed seed and a few hundred messages; NAS_GMM_ORACLE_SEED and
// NAS_GMM_ORACLE_COUNT choose others. The fields one side shows and the
// other does not (bits our release of TS 24.008 leaves spare or defines
// anew, network capability fields our record does not keep, network
// capability octets past tshark's last field) are counted as left out by
// TheirFields() and ReadOurs(), with the reason NotCompared() and
// OursOnly() give; the last test pins our value for a small case of each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
using nas::test::Number;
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

// GMM causes a network sends in an accept (a combined procedure that
// succeeded for GPRS only) and others of the table.
uint8_t Cause(Gen& g) {
  static const uint8_t kCauses[] = {2, 16, 17, 22, 7, 11, 12, 13, 14, 15, 111};
  return g.Pick(kCauses);
}

// One to five PLMNs (a two- or three-digit MNC each).
Octets Plmns(Gen& g) {
  Octets v;
  for (uint32_t i = 0, n = 1 + g.Below(5); i < n; ++i) {
    const Octets rai = RoutingArea(g);
    v.insert(v.end(), rai.begin(), rai.begin() + 3);
  }
  return v;
}

// One to three emergency numbers of 1 to 6 digits, each with a service
// category of bits 1 to 7 (bit 8 spare).
Octets EmergencyNumbers(Gen& g) {
  Octets v;
  for (uint32_t i = 0, n = 1 + g.Below(3); i < n; ++i) {
    const uint32_t digits = 1 + g.Below(6);
    v.push_back(static_cast<uint8_t>(1 + (digits + 1) / 2));
    v.push_back(g.Bits(7));
    for (uint32_t d = 0; d < digits; d += 2) {
      const uint8_t high = d + 1 < digits ? static_cast<uint8_t>(g.Below(10)) : 0xF;
      v.push_back(static_cast<uint8_t>(high << 4 | g.Below(10)));
    }
  }
  return v;
}

// The optional elements the two accepts share, after their own.
void AcceptTail(Gen& g, Octets& m, bool attach) {
  if (g.Chance(50)) PutTlv(m, 0x2A, {Timer(g)});
  if (g.Chance(50)) PutTlv(m, 0x4A, Plmns(g));
  // NSAPIs 0 to 4 are spare.
  if (!attach && g.Chance(50)) PutTlv(m, 0x32, {static_cast<uint8_t>(g.Bits(3) << 5), g.Bits(8)});
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xB0 | g.Bits(4)));
  if (g.Chance(50)) PutTlv(m, 0x34, EmergencyNumbers(g));
  // I-RAT2 and the spare bits are 0.
  if (g.Chance(50)) m.push_back(static_cast<uint8_t>(0xA0 | g.Bits(1) << 3));
  if (g.Chance(50)) PutTlv(m, 0x37, {Timer(g)});
  if (g.Chance(50)) PutTlv(m, 0x38, {Timer(g)});
}

Octets AttachAccept(Gen& g) {
  static const uint8_t kResults[] = {1, 3};
  Octets m = {0x08, 0x02};
  m.push_back(static_cast<uint8_t>(g.Bits(1) << 4 | g.Bits(1) << 3 | g.Pick(kResults)));
  m.push_back(Timer(g));
  m.push_back(static_cast<uint8_t>((1 + g.Below(4)) << 4 | (1 + g.Below(4))));
  const Octets rai = RoutingArea(g);
  m.insert(m.end(), rai.begin(), rai.end());
  if (g.Chance(50)) Put(m, {0x19, g.Bits(8), g.Bits(8), g.Bits(8)});
  if (g.Chance(50)) Put(m, {0x17, Timer(g)});
  if (g.Chance(50)) PutTlv(m, 0x18, MobileIdentity(g, true));
  if (g.Chance(50)) PutTlv(m, 0x23, MobileIdentity(g, false));
  if (g.Chance(50)) Put(m, {0x25, Cause(g)});
  AcceptTail(g, m, true);
  return m;
}

Octets RoutingAreaUpdateAccept(Gen& g) {
  static const uint8_t kResults[] = {0, 1, 4, 5};
  Octets m = {0x08, 0x09};
  m.push_back(static_cast<uint8_t>(g.Bits(1) << 7 | g.Pick(kResults) << 4 | g.Bits(1)));
  m.push_back(Timer(g));
  const Octets rai = RoutingArea(g);
  m.insert(m.end(), rai.begin(), rai.end());
  if (g.Chance(50)) Put(m, {0x19, g.Bits(8), g.Bits(8), g.Bits(8)});
  if (g.Chance(50)) PutTlv(m, 0x18, MobileIdentity(g, true));
  if (g.Chance(50)) PutTlv(m, 0x23, MobileIdentity(g, false));
  if (g.Chance(50)) Put(m, {0x17, Timer(g)});
  if (g.Chance(50)) Put(m, {0x25, Cause(g)});
  AcceptTail(g, m, false);
  return m;
}

struct Message {
  Octets octets;
  int direction;  // 0 mobile to network (our mode 0), 1 network to mobile (mode 1)
};

// The four messages in turn; the network capability's length goes round
// 1..8 in each request (0 leaves it out of an update request now and then).
std::vector<Message> Messages(uint64_t seed, int count) {
  Gen g(seed);
  std::vector<Message> out;
  for (int i = 0; i < count; ++i) {
    const size_t netcap = 1 + static_cast<size_t>(i / 4 % 8);
    switch (i % 4) {
      case 0:
        out.push_back({AttachRequest(g, netcap), 0});
        break;
      case 1:
        out.push_back({RoutingAreaUpdateRequest(g, g.Chance(80) ? netcap : 0), 0});
        break;
      case 2:
        out.push_back({AttachAccept(g), 1});
        break;
      default:
        out.push_back({RoutingAreaUpdateAccept(g), 1});
    }
  }
  return out;
}

// ---- reading both sides ----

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
        {"ISR_support", nc + "isr"},
        {"SRVCC_to_GERAN_UTRAN_capability", nc + "srvcc_to_geran"},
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
        // the accepts
        {"ForceToStandby", gmm + "force_to_standby"},
        {"PTmsiSign", gmm + "ptmsi_sig"},
        {"GMMCauseValue", gmm + "cause"},
        {"LCS_MOLR", gmm + "lcs_molr"},
        {"MBMS", gmm + "mbms"},
        {"I_RAT", gmm + "req_ms_info_irat"},
        {"Police", "gsm_a.dtap.serv_cat_b1"},
        {"Ambulance", "gsm_a.dtap.serv_cat_b2"},
        {"FireBrigade", "gsm_a.dtap.serv_cat_b3"},
        {"MarineGuard", "gsm_a.dtap.serv_cat_b4"},
        {"MountainRescue", "gsm_a.dtap.serv_cat_b5"},
        {"Deviceproperties", gmm + "device_prop_low_prio"},
        {"PTMSItype", gmm + "ptmsi_type"},
    };
  }();
  return keys;
}

// tshark's field for a member of one element, where the member's name alone
// does not tell ("" for a field tshark does not show: see OursOnly()).
const std::map<std::string, std::string>& ElementMemberKeys() {
  static const std::map<std::string, std::string> keys = [] {
    const std::string gmm = "gsm_a.gm.gmm.";
    std::map<std::string, std::string> k = {
        {"RadioPriorityForSMS.RadioPriority", "gsm_a.gm.radio_priority_pdp"},
        {"RadioPriorityForTOM8.RadioPriority", "gsm_a.gm.radio_priority_tom8"},
        {"AttachResult.FOP", gmm + "fop"},
        {"AttachResult.ResultOfAttach", gmm + "res_of_attach"},
        {"UpdateResult.UpdateResultValue", gmm + "update_result"},
        {"UpdateResult.xFOR", ""},
    };
    for (const char* timer2 : {"T3302Value", "T3319Value", "T3323Value"}) {
      k[std::string(timer2) + ".Unit"] = gmm + "gprs_timer2_unit";
      k[std::string(timer2) + ".TimerValue"] = gmm + "gprs_timer2_value";
    }
    return k;
  }();
  return keys;
}

// Our fields tshark does not show, and why they are not compared.
const std::map<std::string, std::string>& OursOnly() {
  static const std::map<std::string, std::string> fields = {
      {"UpdateResult.xFOR", "the update result's follow-on proceed bit: tshark does not show it"},
      {"AutomaticallyInitiatedECall", "eCall service categories: tshark shows spare bits"},
      {"ManuallyInitiatedECall", "eCall service categories: tshark shows spare bits"},
  };
  return fields;
}

// Keys of our own for what both show in other forms.
const std::string kTmsi = "tmsi";
const std::string kImsi = "imsi";
const std::string kMcc = "rai.mcc";
const std::string kMnc = "rai.mnc";
const std::string kBitmap = "codec.bitmap";
const std::string kNsapi = "nsapi.";  // + the NSAPI
const std::string kPlmnMcc = "plmn.mcc";
const std::string kPlmnMnc = "plmn.mnc";
const std::string kEmergency = "emergency.number";

std::string Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ",") + n;
  return s;
}

// Our fields, under tshark's keys (or ours above).
KeyValues ReadOurs(const std::string& text, OracleOutcome* out = nullptr) {
  KeyValues keys;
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
    const bool inRaCapability = path.size() >= 2 && path[1].second == "MsRadioAccessCpblty";
    path.emplace_back(ind, name);
    if (inRaCapability || name == "MsRadioAccessCpblty") continue;
    if (name == "CodecBitmap") {
      // The names of the codecs set, or nothing.
      std::vector<std::string> names;
      std::istringstream list(rest);
      for (std::string c; std::getline(list, c, ',');)
        if (!c.empty()) names.push_back(c);
      keys[kBitmap].push_back(Sorted(names));
      continue;
    }
    // An emergency number's digits, one a line, follow this one.
    if (name == "Numbers") keys[kEmergency].emplace_back();
    if (rest.empty()) continue;
    const std::string parent = path.size() >= 2 ? path[path.size() - 2].second : "";
    const std::string element = path.size() >= 2 ? path[1].second : "";
    const std::string qualified = element + "." + name;
    const auto only =
        OursOnly().count(qualified) ? OursOnly().find(qualified) : OursOnly().find(name);
    if (only != OursOnly().end()) {
      if (out != nullptr) ++out->leftOut[only->second];
      continue;
    }
    const std::string value = Number(rest.substr(0, rest.find(' ')));
    if (parent == "Numbers") {
      keys[kEmergency].back() += value;
    } else if (ElementMemberKeys().count(qualified)) {
      keys[ElementMemberKeys().at(qualified)].push_back(value);
    } else if (parent == "IdentityDigit") {
      digits.push_back(value);
    } else if (name == "IdentityType") {
      if (value == "4" && digits.size() == 4) {
        uint64_t tmsi = 0;
        for (const std::string& d : digits) tmsi = tmsi << 8 | std::stoul(d);
        keys[kTmsi].push_back(std::to_string(tmsi));
      } else if (value == "1") {
        std::string imsi;
        for (const std::string& d : digits) imsi += d;
        keys[kImsi].push_back(imsi);
      }
      digits.clear();
    } else if (name.size() == 4 &&
               (name.compare(0, 3, "MCC") == 0 || name.compare(0, 3, "MNC") == 0)) {
      // MNC3 15 stands for a two-digit MNC.
      if (value != "15") (name[1] == 'C' ? mcc : mnc) += value;
      const bool plmn = element == "EquivPlmns";
      if (name == "MCC3") keys[plmn ? kPlmnMcc : kMcc].push_back(Number(mcc));
      if (name == "MNC3") keys[plmn ? kPlmnMnc : kMnc].push_back(Number(mnc));
      if (name == "MNC3") mcc.clear(), mnc.clear();
    } else if (name.compare(0, 6, "NSAPI_") == 0) {
      keys[kNsapi + std::to_string(atoi(name.c_str() + 6))].push_back(value);
    } else {
      const auto k = MemberKeys().find(name);
      if (k != MemberKeys().end()) keys[k->second].push_back(value);
    }
  }
  return keys;
}

// tshark's fields that are not compared, and why: bits our release of
// TS 24.008 leaves spare (tshark reads a later release's fields there: in the
// network capability, the PS LCS capability, the requested MS information and
// the network feature support), and the network capability fields after the
// PS handover to UTRAN that our record does not keep (its grammar skips them
// as spare padding).
const std::map<std::string, std::string>& NotCompared() {
  static const std::map<std::string, std::string> fields = [] {
    std::map<std::string, std::string> f;
    const std::string nc = "gsm_a.gm.gmm.net_cap.";
    for (const char* later : {"epco_ie_ind", "restrict_use_enh_cov", "dc_eutra_nr_cap"})
      f[nc + later] = "network capability bits spare in release 13";
    f["gsm_a.gm.gmm.mta_e"] = f["gsm_a.gm.gmm.mta_r"] =
        "PS LCS capability bits spare in release 13";
    f["gsm_a.gm.gmm.req_ms_info_irat2"] = "requested MS information I-RAT2, not used in release 13";
    for (const char* unkept : {"ps_irat_s1", "comb_proc", "epc", "nf", "geran_net_sharing",
                               "up_int_prot", "gia4", "gia5", "gia6", "gia7"})
      f[nc + unkept] = "network capability fields our record does not keep";
    f["gsm_a.gm.gmm.ims_vops"] = f["gsm_a.gm.gmm.emc_bs"] =
        "network feature support bits our element leaves spare";
    return f;
  }();
  return fields;
}

const std::string kLaterOctets = "network capability octets past tshark's last field";
// The codec bitmap's names are those of an earlier TS 26.103: octet 2 bit 7
// has none there, and our list shows it as an empty entry.
const std::string kUnnamedCodec = "UMTS EVS";
const std::string kUnnamedCodecReason = "codec bit our bitmap leaves unnamed";

struct Theirs {
  KeyValues keys;
  bool flagged = false;  // by more than the note on later network capability octets
};

// tshark's fields, under the keys ReadOurs() gives ours.
Theirs TheirFields(const PeerMessage& m, OracleOutcome& out) {
  Theirs t;
  std::set<std::string> named;  // the keys both show alike
  for (const auto& [member, key] : MemberKeys()) named.insert(key);
  for (const auto& [member, key] : ElementMemberKeys())
    if (!key.empty()) named.insert(key);
  int plmnDepth = -1;  // inside a PLMN list while deeper than this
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
    if (plmnDepth >= 0 && f.depth <= plmnDepth) plmnDepth = -1;
    if (f.name.empty() && f.show.compare(0, 9, "PLMN List") == 0) plmnDepth = f.depth;
    if (f.name.empty() || f.name.compare(0, 4, "_ws.") == 0) continue;
    if (f.name != "gsm_a.gm.extraneous_data") lastNamed = f.name;
    if (f.name == "gsm_a.dtap.sysid") endBitmap();
    if (f.name == "gsm_a.dtap.bitmap_length") inBitmap = true;
    if (f.name.compare(0, 17, "gsm_a.dtap.codec.") == 0 && f.show == "1") {
      // "...1 .... = HR AMR: True"
      const size_t from = f.showname.find("= ");
      const size_t to = f.showname.rfind(':');
      if (from != std::string::npos && to != std::string::npos && to > from) {
        const std::string name = f.showname.substr(from + 2, to - from - 2);
        if (name == kUnnamedCodec)
          ++out.leftOut[kUnnamedCodecReason];
        else
          codecs.push_back(name);
      }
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
    if (plmnDepth >= 0 && f.name == "e212.mcc") t.keys[kPlmnMcc].push_back(Number(f.show));
    if (plmnDepth >= 0 && f.name == "e212.mnc") t.keys[kPlmnMnc].push_back(Number(f.show));
    if (f.name == "gsm_a.dtap.emergency_bcd_num") t.keys[kEmergency].push_back(f.show);
    if (f.name == "gsm_a.gm.gmm.nsapi") {
      // "NSAPI 5: PDP-ACTIVE (1)"; 0 to 4 are spare.
      const int n = atoi(f.showname.c_str() + 6);
      if (n >= 5) t.keys[kNsapi + std::to_string(n)].push_back(Number(f.show));
    }
    if (named.count(f.name)) t.keys[f.name].push_back(Number(f.show));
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
  const std::vector<Message> messages = Messages(seed, count);
  std::vector<const Octets*> kept;
  std::vector<std::string> texts;
  std::vector<PeerInput> inputs;
  ErrorTap tap;
  for (const Message& m : messages) {
    std::string text = OurText(m.octets, m.direction, tap);
    if (text.empty()) {
      out.faults.push_back(testkit::FormatHex(m.octets) + ": ours does not decode a valid message");
      continue;
    }
    inputs.push_back({"gsm_a_dtap", m.octets, m.direction});
    kept.push_back(&m.octets);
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
    Compare(ReadOurs(texts[i], &out), theirs.keys, where, out);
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
  for (const Message& m : Messages(seed, count))
    EXPECT_FALSE(OurText(m.octets, m.direction, tap).empty()) << testkit::FormatHex(m.octets);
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
  // ATTACH ACCEPT: combined attach, timer, radio priorities, routing area.
  const auto accept = [](const Octets& after) {
    Octets m = {0x08, 0x02, 0x13, 0x49, 0x21, 0x62, 0xF2, 0x20, 0x12, 0x34, 0x56};
    m.insert(m.end(), after.begin(), after.end());
    return m;
  };
  const std::string nc = "gsm_a.gm.gmm.net_cap.";
  struct Case {
    const char* what;
    Octets message;
    int direction;
    std::vector<std::pair<std::string, std::string>> ours;  // "" for a field we do not show
    std::vector<std::string> lines;  // our lines of the fields left out, as printed
    std::string theirs;              // a key tshark shows, or the reason
  };
  const std::vector<Case> cases = {
      {"eight octets of network capability: the fields up to SRVCC, then the message goes on",
       attach(Octets(8, 0xFF), {}),
       0,
       {{nc + "srvcc_to_geran", "1"}, {"gsm_a.key_seq", "7"}, {"gsm_a.gm.gmm.rac", "86"}},
       {},
       kLaterOctets},
      {"the fields after the PS handover to UTRAN that we do not keep",
       attach({0xE5, 0xE0, 0xDF, 0xF8}, {}),
       0,
       {{nc + "ps_irat_iu", "1"},
        {nc + "isr", "1"},
        {nc + "srvcc_to_geran", "1"},
        {nc + "comb_proc", ""},
        {nc + "gia4", ""}},
       {},
       nc + "gia4"},
      {"a later release's bits of the PS LCS capability",
       attach({0xE5}, {0x33, 0x01, 0xC4}),
       0,
       {{"gsm_a.gm.gmm.apc", "0"}, {"gsm_a.gm.gmm.gps_a", "1"}, {"gsm_a.gm.gmm.mta_e", ""}},
       {},
       "gsm_a.gm.gmm.mta_e"},
      {"an emergency number for a manually initiated eCall",
       accept({0x34, 0x03, 0x02, 0x20, 0x21}),
       1,
       {{kEmergency, "12"}, {"gsm_a.dtap.serv_cat_b1", "0"}},
       {"ManuallyInitiatedECall: 1", "AutomaticallyInitiatedECall: 0"},
       OursOnly().at("ManuallyInitiatedECall")},
      {"I-RAT2 set by a network of an earlier release: the I-RAT bit alone",
       accept({0xA4}),
       1,
       {{"gsm_a.gm.gmm.req_ms_info_irat", "0"}},
       {},
       "gsm_a.gm.gmm.req_ms_info_irat2"},
      {"IMS VoPS and EMC BS set by a network of a later release: spare to us",
       accept({0xB7}),
       1,
       {{"gsm_a.gm.gmm.lcs_molr", "0"}, {"gsm_a.gm.gmm.mbms", "1"}, {"gsm_a.gm.gmm.ims_vops", ""}},
       {},
       "gsm_a.gm.gmm.ims_vops"},
      {"the codec bit a later release names UMTS EVS: an entry without a name",
       attach({0xE5}, {0x40, 0x04, 0x04, 0x02, 0x80, 0x40}),
       0,
       {{kBitmap, "TDMA EFR"}},
       {"CodecBitmap: TDMA EFR,\n"},
       kUnnamedCodecReason},
      {"the follow-on proceed bit of an update result",
       {0x08, 0x09, 0x90, 0x49, 0x62, 0xF2, 0x20, 0x12, 0x34, 0x56},
       1,
       {{"gsm_a.gm.gmm.update_result", "1"}},
       {"xFOR: 1"},
       OursOnly().at("UpdateResult.xFOR")},
  };
  ErrorTap tap;
  std::vector<PeerInput> inputs;
  std::vector<OracleOutcome> outcomes(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string text = OurText(c.message, c.direction, tap);
    ASSERT_FALSE(text.empty()) << c.what;
    const KeyValues ours = ReadOurs(text, &outcomes[i]);
    for (const auto& [key, value] : c.ours) {
      const auto k = ours.find(key);
      if (value.empty())
        EXPECT_EQ(k, ours.end()) << c.what << ": " << key << "\n" << text;
      else
        EXPECT_TRUE(k != ours.end() && k->second == std::vector<std::string>{value})
            << c.what << ": " << key << "\n"
            << text;
    }
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
    inputs.push_back({"gsm_a_dtap", c.message, c.direction});
  }
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  ASSERT_TRUE(run.ok) << run.error;
  for (size_t i = 0; i < cases.size(); ++i) {
    OracleOutcome& out = outcomes[i];
    const Theirs theirs = TheirFields(run.messages[i], out);
    EXPECT_FALSE(theirs.flagged) << cases[i].what;
    const std::string reason =
        NotCompared().count(cases[i].theirs) ? NotCompared().at(cases[i].theirs) : cases[i].theirs;
    EXPECT_GT(out.leftOut[reason], 0) << cases[i].what;
    // What is compared there agrees.
    const size_t before = out.faults.size();
    Compare(ReadOurs(OurText(cases[i].message, cases[i].direction, tap)), theirs.keys,
            cases[i].what, out);
    EXPECT_EQ(out.faults.size(), before) << out.faults.back();
  }
}

}  // namespace
