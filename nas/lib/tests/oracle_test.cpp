// Random valid layer-3 messages through our decoder and through tshark, and
// what both show unambiguously compared: the message (protocol family and
// type, by name) and a table of key elements (transaction identifier, causes,
// LAI/RAI, mobile identities, channel description, QoS classes, SMS relay and
// TPDU fields, the radio-resource cell parameters and rest octets of the
// system information messages, and the channel set of every frequency list,
// paired in message order).
//
// The messages start from the seed messages in data/oracle_seeds.txt (the
// golden messages of every family), whose value octets are then hit by
// seeded random edits. A message takes part only when both decoders accept
// it: ours prints it without an error line, tshark flags nothing.
//
// CI runs a fixed seed and a few hundred messages; NAS_ORACLE_SEED and
// NAS_ORACLE_COUNT choose others, NAS_ORACLE_MODE keeps the seeds of one
// mode (111: the messages with a pseudo-length octet). Where tshark departs
// from the standard, or an edit made a value the standard does not define (a
// spare bit set, a half-octet above 9 in a digit, a fixed extension bit
// cleared) and the two show it differently, Explained() says why and leaves
// that field out (StructureExplained() when tshark reads a whole part of the
// message otherwise, whatever the values); the second test pins our value
// for such fields.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nas/lib/print_message.h"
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

struct Seed {
  int32_t mode = 0;
  Octets octets;
};

std::vector<Seed> ReadSeeds() {
  std::vector<Seed> seeds;
  std::ifstream in(NAS_ORACLE_SEEDS);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Seed seed;
    std::string hex;
    s >> seed.mode;
    std::getline(s, hex);
    const auto octets = testkit::ParseHex(hex);
    if (!octets || octets->size() < 2) {
      ADD_FAILURE() << "bad seed line: " << line;
      continue;
    }
    seed.octets = *octets;
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// Octets in front of the first value octet: the pseudo-length octet when
// there is one, the protocol-discriminator and message-type octets.
size_t HeaderSize(const Seed& s) {
  return s.mode >= 100 ? 3 : 2;
}

// One to three edits of value octets: a bit flipped or an octet replaced.
// Lengths shift too, when an edit hits one; such messages mostly fail one
// decoder or the other and drop out. For the families whose first octet
// holds a transaction identifier, its three value bits are fair game.
Octets Mutate(const Seed& s, std::mt19937_64& rng) {
  Octets m = s.octets;
  const size_t hdr = HeaderSize(s);
  const uint8_t pd = m[0] & 0x0F;
  const bool ti = s.mode < 100 && (pd == 3 || pd == 9 || pd == 11 || pd == 10);
  // Now and then another message type of the same family, so that the
  // message names meet more than the seeds' types. The bits above the type
  // in the mobility and call-control families (send sequence number) stay.
  if (s.mode < 100 && rng() % 8 == 0) {
    const uint8_t keep = (pd == 3 || pd == 5 || pd == 11) ? 0xC0 : 0x00;
    m[1] = static_cast<uint8_t>((m[1] & keep) | (rng() & ~keep & 0xFF));
  }
  for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
    if (m.size() <= hdr || (ti && rng() % 6 == 0)) {
      if (ti) m[0] = static_cast<uint8_t>((m[0] & 0x8F) | ((rng() % 7) << 4));
      continue;
    }
    const size_t at = hdr + rng() % (m.size() - hdr);
    if (rng() % 2)
      m[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    else
      m[at] = static_cast<uint8_t>(rng());
  }
  return m;
}

// A number in either notation as decimal text ("0x1A", "03", "8(0x8)");
// other text unchanged.
std::string Number(const std::string& v) {
  size_t digits = 0;
  while (digits < v.size() && isdigit(static_cast<unsigned char>(v[digits]))) ++digits;
  if (digits > 0 && digits < 10 && (digits == v.size() || v[digits] == '('))
    return std::to_string(std::stoul(v.substr(0, digits)));
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    char* end = nullptr;
    const unsigned long long n = strtoull(v.c_str() + 2, &end, 16);
    if (*end == '\0') return std::to_string(n);
  }
  return v;
}

std::string Upper(const std::string& s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (isalnum(static_cast<unsigned char>(c))) {
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

// The quality-of-service fields both show in physical units: sizes in
// octets, rates in kbps, the transfer delay in ms.
bool UnitKey(const std::string& key) {
  return key == "qos.max_sdu" || key == "qos.mbr_ul" || key == "qos.mbr_dl" ||
         key == "qos.transfer_delay" || key.find("_ext") != std::string::npos;
}

// "8 Mbps ..." -> "8000 kbps", "1520 octets ..." -> "1520 octets"; the
// first number followed by a unit, so that our "undefined(153) (1520
// octets)" (the code and the meaning the standard gives it) reads as the
// meaning. Text without a unit comes back as it is.
std::string Physical(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(text[i]))) continue;
    size_t j = i;
    while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) ++j;
    const std::string unit = text.substr(j, text.find_first_of(" )", j + 1) - j);
    const unsigned long n = std::stoul(text.substr(i, j - i));
    if (unit == " Mbps") return std::to_string(n * 1000) + " kbps";
    if (unit == " kbps" || unit == " octets" || unit == " ms") return std::to_string(n) + unit;
    i = j;
  }
  // A code the standard gives no size or rate: "undefined(217)" here,
  // "Unspecified (217)" there; the code is what both show.
  const size_t u = text.find("undefined(");
  if (u != std::string::npos) return "code " + std::to_string(atoi(text.c_str() + u + 10));
  const size_t open = text.rfind('(');
  if (open != std::string::npos && text.back() == ')')
    return "code " + std::to_string(atoi(text.c_str() + open + 1));
  return text;
}

// Digit strings, compared as text (leading zeros count).
bool DigitKey(const std::string& key) {
  return key == "imsi" || key == "imei" || key == "imeisv" || key == "tp.da" || key == "tp.oa" ||
         key == "tp.ra" || key == "tp.text";
}

// The channel numbers of a list text ("3, 2, 1" or "3 2 1") as a set:
// ascending, each once, blank-separated. A cut text's last number may have
// lost digits: dropLast leaves it out.
std::string ChannelSet(const std::string& text, bool dropLast) {
  std::vector<int> numbers;
  for (size_t i = 0; i < text.size();) {
    if (!isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) ++j;
    numbers.push_back(atoi(text.substr(i, j - i).c_str()));
    i = j;
  }
  if (dropLast && !numbers.empty()) numbers.pop_back();
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::string out;
  for (int n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

// ---- our side: the printed tree ----

struct Line {
  size_t indent;
  std::string name;
  std::string value;  // the first token of what follows ": "
  std::string rest;   // all that follows ": "
};

std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) {
    const size_t ind = l.find_first_not_of(' ');
    if (ind == std::string::npos) continue;
    const size_t colon = l.find(": ", ind);
    const size_t bare = l.size() >= 1 && l.back() == ':' ? l.size() - 1 : std::string::npos;
    const size_t end = colon != std::string::npos ? colon : bare;
    if (end == std::string::npos) continue;
    Line line{ind, l.substr(ind, end - ind), "", ""};
    if (colon != std::string::npos) {
      line.rest = l.substr(colon + 2);
      line.value = line.rest.substr(0, line.rest.find(' '));
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Leaves compared by name alone, or by name under a named parent.
const std::map<std::string, std::string>& OurLeafKeys() {
  static const std::map<std::string, std::string> keys = {
      {"TI_Value", "ti"},
      {"TI_Flag", "ti.flag"},
      {"CauseValue", "cc.cause"},
      {"RejectCauseValue", "mm.cause"},
      {"GMMCauseValue", "gmm.cause"},
      {"SMCauseValue", "sm.cause"},
      {"RRCauseVaule", "rr.cause"},
      {"CPCause", "cp.cause"},
      {"RP_MessageReference", "rp.mr"},
      {"RP_Cause/Cause", "rp.cause"},
      {"LocationAreaId/LAC", "lac"},
      {"RoutingAreaId/LAC", "lac"},
      {"RoutingAreaId/RAC", "rac"},
      {"ARFCN", "rr.arfcn"},
      {"TN", "rr.tn"},
      {"TSC", "rr.tsc"},
      {"DelayClass", "qos.delay"},
      {"ReliabilityClass", "qos.reliability"},
      {"PeakThroughput", "qos.peak"},
      {"PrecedenceClass", "qos.precedence"},
      {"MeanThroughput", "qos.mean"},
      {"LLCSAPIValue", "llc.sapi"},
      {"header/TP_MTI", "tp.mti"},
      {"TP_MR", "tp.mr"},
      {"TP_MMS", "tp.mms"},
      {"TP_RD", "tp.rd"},
      {"TP_VPF", "tp.vpf"},
      {"TP_RP", "tp.rp"},
      {"TP_UDHI", "tp.udhi"},
      {"TP_SRR", "tp.srr"},
      {"TP_SRI", "tp.sri"},
      {"TP_DA/SMSAddress", "tp.da"},
      {"TP_OA/SMSAddress", "tp.oa"},
      {"CiphKeySequenceNum", "cksn"},
      {"CiphKeySequenceNum/KeySequence", "cksn"},
      {"CipheringKeySequenceNumber", "cksn"},
      {"LUT", "lu.type"},
      {"CallStateValue", "cc.state"},
      {"InformationTransferCapability", "cc.itc"},
      {"TransferMode", "cc.transfer_mode"},
      {"RadioChannelRequirement", "cc.rcr"},
      {"Cause/Location", "cc.location"},
      {"SecondCause/Location", "cc.location"},
      {"ProgrInd/location", "cc.location"},
      {"ProgressDescription", "cc.progress"},
      {"Signal", "cc.signal"},
      {"KeypadInfo", "cc.keypad"},
      {"TypeOfAttach", "gmm.attach_type"},
      {"TimerValue", "gmm.timer"},
      {"Unit", "gmm.timer_unit"},
      {"PDPTypeNumber", "sm.pdp_type"},
      {"PDPTypeOrganisation", "sm.pdp_org"},
      {"CellId", "ci"},
      {"TP_DCS/RawData", "tp.dcs"},
      {"TP_SRQ", "tp.srq"},
      {"TP_RA/SMSAddress", "tp.ra"},
      {"TP_SCTS/Year", "tp.year"},
      {"TP_SCTS/Month", "tp.month"},
      {"TP_SCTS/Day", "tp.day"},
      {"TP_SCTS/Hour", "tp.hour"},
      {"TP_SCTS/Minute", "tp.minute"},
      {"TP_SCTS/Second", "tp.second"},
      {"TP_DT/Year", "tp.year"},
      {"TP_DT/Month", "tp.month"},
      {"TP_DT/Day", "tp.day"},
      {"TP_DT/Hour", "tp.hour"},
      {"TP_DT/Minute", "tp.minute"},
      {"TP_DT/Second", "tp.second"},
      {"ConcShortMsgs8BitRefNum/RefNumber", "udh.ref"},
      {"ConcShortMsgs8BitRefNum/MaxMesgs", "udh.parts"},
      {"ConcShortMsgs8BitRefNum/SeqNumber", "udh.part"},
      {"SMSUDMessage", "tp.text"},
      {"CmServType", "mm.service"},
      {"RA", "rr.ra"},
      {"T1", "rr.t1"},
      {"T2", "rr.t2"},
      {"T3", "rr.t3"},
      {"HandoverRef", "rr.ho_ref"},
      {"NCC", "rr.ncc"},
      {"BCC", "rr.bcc"},
      {"PowerLevel", "rr.power"},
      {"SC", "rr.sc"},
      {"AlgIdent", "rr.alg"},
      {"PageMode", "rr.page_mode"},
      {"MsTxpwrMaxCch", "rr.txpwr_max_cch"},
      {"RxLevAccessMin", "rr.rxlev_access_min"},
      {"RadioLinkTimeout", "rr.radio_link_timeout"},
      {"MaxRetrans", "rr.max_retrans"},
      {"RXLevFullServingCell", "rr.rxlev_full"},
      {"RXLevSubServingCell", "rr.rxlev_sub"},
      {"RXQualFullServingCell", "rr.rxqual_full"},
      {"RXQualSubServingCell", "rr.rxqual_sub"},
      {"MeasValid", "rr.meas_valid"},
      {"NoNcellM", "rr.no_ncell_m"},
      {"CR", "rr.cr"},
      {"MSCR", "rr.mscr"},
      {"TrafficClass", "qos.traffic_class"},
      {"DeliveryOrder", "qos.delivery_order"},
      {"DeliveryOfErroneusSDU", "qos.del_err_sdu"},
      {"SDUErrorRatio", "qos.sdu_err"},
      {"ResidualBER", "qos.ber"},
      {"TrafficHandlingPriority", "qos.thp"},
      {"TransferDelay", "qos.transfer_delay"},
      {"MaximumSDUSize", "qos.max_sdu"},
      {"MaximumBitRateForUplink", "qos.mbr_ul"},
      {"MaximumBitRateForDownlink", "qos.mbr_dl"},
      {"GuaranteedBitRateForUplink", "qos.gbr_ul"},
      {"GuaranteedBitRateForDownlink", "qos.gbr_dl"},
      {"MaximumBitRateForUplinkExt", "qos.mbr_ul_ext"},
      {"MaximumBitRateForDownlinkExt", "qos.mbr_dl_ext"},
      {"GuaranteedBitRateForUplinkExt", "qos.gbr_ul_ext"},
      {"GuaranteedBitRateForDownlinkExt", "qos.gbr_dl_ext"},
      {"SignalingIndication", "qos.signalling"},
      {"ForceToStandby", "gmm.standby"},
      {"ResultOfAttach", "gmm.attach_result"},
      {"HoldAuxState", "cc.hold_aux"},
      {"MPTYAuxState", "cc.mpty_aux"},
      {"RepeatIndication", "cc.repeat"},
      // Control channel, cell options and cell selection of SI 3 / SI 4 /
      // SI 6, and the RACH control parameters.
      {"ATT", "rr.att"},
      {"BsAgBlksRes", "rr.bs_ag_blks_res"},
      {"CCCHConf", "rr.ccch_conf"},
      {"CBQ3", "rr.cbq3"},
      {"T3212TimeOutValue", "rr.t3212"},
      {"PWRC", "rr.pwrc"},
      {"CellReseHyst", "rr.cell_reselect_hyst"},
      {"ACS", "rr.acs"},
      {"NECI", "rr.neci"},
      {"NccPermitted", "rr.ncc_permitted"},
      {"RachControlParameters/Tx", "rr.tx_integer"},
      {"RachControlParam/Tx", "rr.tx_integer"},
      {"CellBarrAccess", "rr.cell_barr_access"},
      {"RachControlParameters/RE", "rr.re"},
      {"RachControlParam/RE", "rr.re"},
      // Neighbour cell descriptions.
      {"ExtInd", "rr.ext_ind"},
      {"BAInd", "rr.ba_ind"},
      {"MultibandReporting", "rr.multiband_reporting"},
      // SI 3 / SI 4 rest octets.
      {"CBQ", "rr.cbq"},
      {"CELL_RESELECT_OFFSET", "rr.cell_reselect_offset"},
      {"TEMPORARY_OFFSET", "rr.temporary_offset"},
      {"PENALTY_TIME", "rr.penalty_time"},
      {"WHERE", "rr.where"},
      {"RA_COLOUR", "rr.ra_colour"},
      {"SI13_POSITION", "rr.si13_position"},
      {"SI2quater_POSITION", "rr.si2quater_position"},
      {"BAND_INDICATOR", "rr.band_indicator"},
      // SI 13 rest octets.
      {"BCCH_CHANGE_MARK", "rr.bcch_change_mark"},
      {"SI_CHANGE_FIELD", "rr.si_change_field"},
      {"NoPBCCH/RAC", "rr.si13_rac"},
      {"SPGC_CCCH_SUP", "rr.spgc_ccch_sup"},
      {"PRIORITY_ACCESS_THR", "rr.priority_access_thr"},
      {"NETWORK_CONTROL_ORDER", "rr.network_control_order"},
      {"NMO", "rr.nmo"},
      {"T3168", "rr.t3168"},
      {"T3192", "rr.t3192"},
      {"DRX_TIMER_MAX", "rr.drx_timer_max"},
      {"ACCESS_BURST_TYPE", "rr.access_burst_type"},
      {"CONTROL_ACK_TYPE", "rr.control_ack_type"},
      {"BS_CV_MAX", "rr.bs_cv_max"},
      {"PAN_DEC", "rr.pan_dec"},
      {"PAN_INC", "rr.pan_inc"},
      {"PAN_MAX", "rr.pan_max"},
      {"ALPHA", "rr.alpha"},
      {"T_AVG_W", "rr.t_avg_w"},
      {"T_AVG_T", "rr.t_avg_t"},
      {"PC_MEAS_CHAN", "rr.pc_meas_chan"},
      {"N_AVG_I", "rr.n_avg_i"},
      {"SGSNR", "rr.sgsnr"},
      {"PSI1_REPEAT_PERIOD", "rr.psi1_repeat_period"},
      {"PBCCH_Description/Pb", "rr.pbcch_pb"},
      {"PBCCH_Description/TSC", "rr.pbcch_tsc"},
      {"PBCCH_Description/TN", "rr.pbcch_tn"},
      {"PBCCH_Description/ARFCN", "rr.pbcch_arfcn"},
      // SI 2quater basics.
      {"BA_IND", "rr.ba_ind"},
      {"p3G_BA_IND", "rr.3g_ba_ind"},
      {"MP_CHANGE_MARK", "rr.mp_change_mark"},
      {"SI2quater_INDEX", "rr.si2quater_index"},
      {"SI2quater_COUNT", "rr.si2quater_count"},
      // Paging requests.
      {"ChannelsNeededForMobiles1And2/Channel1", "rr.channel_needed_1"},
      {"ChannelsNeededForMobiles1And2/Channel2", "rr.channel_needed_2"},
      {"MobileId1", "rr.paged_tmsi"},
      {"MobileId2", "rr.paged_tmsi"},
      {"MobileId3", "rr.paged_tmsi"},
      {"MobileId4", "rr.paged_tmsi"},
      // Handover commands.
      {"PowerCommandAndAccessType/ATC", "rr.atc"},
      {"SynchronizationIndication/NCI", "rr.sync_nci"},
      {"SynchronizationIndication/ROT", "rr.sync_rot"},
      {"SynchronizationIndication/SI", "rr.sync_si"},
      {"TimingAdvance/value", "rr.timing_advance"},
      // Multirate configuration.
      {"ChannelMode/Mode", "rr.channel_mode"},
      {"MR_version", "rr.mr_version"},
      {"NSCB", "rr.nscb"},
      {"ICMI", "rr.icmi"},
      {"Start_mode", "rr.start_mode"},
      {"Threshold", "rr.amr_threshold"},
      {"Hysteresis", "rr.amr_hysteresis"},
      // SI 2quater measurement parameters, GSM and 3G.
      {"Measurement_Parameters_Description/REPORT_TYPE", "rr.report_type"},
      {"GPRS_MEASUREMENT_Parameters_Description/REPORT_TYPE", "rr.gprs_report_type"},
      {"SERVING_BAND_REPORTING", "rr.serving_band_reporting"},
      {"Qsearch_I", "rr.qsearch_i"},
      {"Qsearch_C_Initial", "rr.qsearch_c_initial"},
      {"FDD_Qoffset", "rr.fdd_qoffset"},
      {"FDD_Qmin", "rr.fdd_qmin"},
      {"TDD_Qoffset", "rr.tdd_qoffset"},
      {"FDD_MULTIRAT_REPORTING", "rr.fdd_multirat_reporting"},
      {"TDD_MULTIRAT_REPORTING", "rr.tdd_multirat_reporting"},
      {"Qsearch_P", "rr.qsearch_p"},
      {"p3G_SEARCH_PRIO", "rr.3g_search_prio"},
      {"FDD_REP_QUANT", "rr.fdd_rep_quant"},
      {"FDD_REPORTING_OFFSET", "rr.fdd_reporting_offset"},
      {"TDD_REPORTING_OFFSET", "rr.tdd_reporting_offset"},
      // Immediate assignment rest octets: a packet uplink assignment.
      {"TFI_ASSIGNMENT", "rr.tfi_assignment"},
      {"POLLING", "rr.polling"},
      {"GAMMA", "rr.gamma"},
      {"CHANNEL_CODING_COMMAND", "rr.channel_coding_command"},
      {"TLLI_BLOCK_CHANNEL_CODING", "rr.tlli_block_cs"},
  };
  return keys;
}

struct Ours {
  std::string message;  // message name without its direction suffix
  std::string direction;
  KeyValues keys;
  // A call-control cause with its recommendation octet 3a (see Explained).
  bool causeRecommendation = false;
  // Range lists with a non-zero W after a zero one: our channel set, and the
  // set up to the first zero W when our line keeps the order of W (range
  // 1024 and 512; "" for range 256 and 128, whose lines are sorted).
  std::map<std::string, std::string> wAfterZero;
  // An immediate assignment's packet uplink with the fixed allocation of
  // earlier releases (see StructureExplained).
  bool iaFixedAllocation = false;
  // SI 2quater with a GPRS real time difference description.
  bool realTimeDifferences = false;
  // SI 2quater with a UTRAN TDD neighbour frequency given as an index.
  bool tddArfcnIndex = false;
};

Ours ReadOurs(const std::string& text) {
  Ours o;
  const std::vector<Line> lines = Lines(text);
  std::vector<const Line*> stack;
  std::map<std::string, std::string> plmn;  // MCC1 .. MNC3 of the current LAI/RAI
  std::vector<std::string> digits;          // IdentityDigit elements
  std::string typeOfNumber;
  std::string numberKey;  // the key of the Numberdigit array being read
  // Per frequency list in message order.
  struct ListRead {
    bool zero = false;     // a zero W met
    bool past = false;     // a non-zero W after it
    bool ordered = false;  // range 1024 or 512: the line keeps the order of W
    bool range512 = false;
    int before = 0;       // the non-zero W before the first zero one
    std::string printed;  // the "Channels:" line
  };
  std::vector<ListRead> lists;
  uint32_t acc = 0, accBits = 0;  // the access control classes read so far
  int bcchHigh = 0;
  for (const Line& l : lines) {
    while (!stack.empty() && stack.back()->indent >= l.indent) stack.pop_back();
    const std::string parent = stack.empty() ? "" : stack.back()->name;
    if (o.message.empty() && l.indent == 0 && l.value.empty()) {
      o.message = l.name;
      for (const char* dir : {"_UP", "_DN"}) {
        if (o.message.size() > 3 && o.message.compare(o.message.size() - 3, 3, dir) == 0) {
          o.direction = dir + 1;
          o.message.resize(o.message.size() - 3);
        }
      }
    }
    const auto& keys = OurLeafKeys();
    auto k = keys.find(parent + "/" + l.name);
    if (k == keys.end()) k = keys.find(l.name);
    // The transaction identifier only of the message itself: the setup
    // container of CC-ESTABLISHMENT prints as a whole SETUP value whose
    // TI_Value and TI_Flag (both 0) are in no octet of the container, which
    // leaves them out; tshark rightly shows none there.
    const bool nestedTi = l.name.compare(0, 3, "TI_") == 0 && l.indent != 1;
    if (l.name == "TypeOfNumber") typeOfNumber = l.value;
    if (parent == "Cause" && l.name == "Recommendation") o.causeRecommendation = true;
    // An alphanumeric TP address prints its 7-bit character codes as they
    // are, tshark maps them to characters: no common text.
    const bool alphanumeric = l.name == "SMSAddress" && typeOfNumber == "5";
    if (k != keys.end() && !l.value.empty() && !nestedTi && !alphanumeric)
      o.keys[k->second].push_back(UnitKey(k->second)       ? Physical(l.rest)
                                  : k->second == "tp.text" ? l.rest
                                                           : Number(l.value));

    if ((parent == "LocationAreaId" || parent == "RoutingAreaId") && l.name.size() == 4 &&
        (l.name.compare(0, 3, "MCC") == 0 || l.name.compare(0, 3, "MNC") == 0)) {
      plmn[l.name] = l.value;
      if (l.name == "MNC3") {
        const std::string pre = parent == "LocationAreaId" ? "lai." : "rai.";
        o.keys[pre + "mcc"].push_back(
            std::to_string(std::stoi(plmn["MCC1"] + plmn["MCC2"] + plmn["MCC3"])));
        std::string mnc = plmn["MNC1"] + plmn["MNC2"] + (plmn["MNC3"] == "15" ? "" : plmn["MNC3"]);
        o.keys[pre + "mnc"].push_back(std::to_string(std::stoi(mnc)));
        plmn.clear();
      }
    }
    if (parent == "IdentityDigit") digits.push_back(l.value);
    // The digits of a called or calling party BCD number, one element each.
    if (l.name == "Numberdigit") {
      const std::string owner = stack.empty() ? "" : stack.back()->name;
      numberKey = owner == "CalledPartyBcdNum"    ? "cc.called"
                  : owner == "CallingPartyBcdNum" ? "cc.calling"
                                                  : "";
      if (!numberKey.empty()) o.keys[numberKey].push_back("");
    }
    // Half-octets 10 to 14 are the symbols * # a b c (24.008 10.5.4.7);
    // our text prints each as its number.
    if (parent == "Numberdigit" && !numberKey.empty()) {
      static const char* const symbols[] = {"*", "#", "a", "b", "c", "F"};
      const int d = atoi(l.value.c_str());
      o.keys[numberKey].back() += d >= 10 && d <= 15 ? symbols[d - 10] : l.value;
    }
    // A frequency list prints its format on its own line, then a
    // "Channels:" line unless it holds no channel, then the format's fields.
    // An empty list still takes its place, so that lists pair up in order.
    static const std::set<std::string> kListFormats = {
        "BitMap0:", "Range1024:", "Range512:", "Range256:", "Range128:", "Variable:"};
    const size_t from = l.rest.find_first_not_of(' ');
    if (from != std::string::npos &&
        kListFormats.count(l.rest.substr(from, l.rest.find_last_not_of(' ') + 1 - from))) {
      o.keys["rr.channels"].push_back("");
      const std::string format = l.rest.substr(from, l.rest.find_last_not_of(' ') + 1 - from);
      lists.push_back({});
      lists.back().ordered = format == "Range1024:" || format == "Range512:";
      lists.back().range512 = format == "Range512:";
    }
    // Our text gives the "Channels:" line to cell descriptions and cell
    // channel descriptions only; the other frequency list elements print
    // their format's fields alone: "-" keeps their place.
    static const std::set<std::string> kBareLists = {
        "FrequencyList",   "FrequencyListAfterTime",          "FrequencyListBeforeTime",
        "FrequencyListC2", "FrequencyShortListAfterTime",     "FrequencyShortListBeforeTime",
        "CellChDesc",      "ExtendedMeasurementFrequencyList"};
    if (kBareLists.count(l.name) && l.value.empty()) {
      o.keys["rr.channels"].push_back("-");
      lists.push_back({});
    }
    if (l.name == "Channels" && !lists.empty()) {
      o.keys["rr.channels"].back() = ChannelSet(l.rest, false);
      lists.back().printed = l.rest;
    }
    if (parent == "W" && !lists.empty()) {
      ListRead& list = lists.back();
      if (l.value == "0")
        list.zero = true;
      else if (list.zero)
        list.past = true;
      else
        ++list.before;
    }
    // The channel mode of channel set 1 to 8 (the second channel's mode is
    // another element).
    if (l.name == "Mode" && parent.compare(0, 6, "ModeOf") == 0 &&
        parent != "ModeOfTheSecondChannel" && !l.value.empty())
      o.keys["rr.channel_mode"].push_back(Number(l.value));
    // The access control classes, one line each from AC_C15 down to AC_C00
    // (EC_C10 in the place of class 10), as tshark's 16-bit ACC.
    if ((parent == "RachControlParameters" || parent == "RachControlParam") &&
        (l.name.compare(0, 4, "AC_C") == 0 || l.name == "EC_C10")) {
      acc = acc << 1 | (l.value == "1" ? 1u : 0u);
      if (++accBits == 16) o.keys["rr.acc"].push_back(std::to_string(acc));
    }
    if (l.name == "RachControlParameters" || l.name == "RachControlParam") acc = accBits = 0;
    // A cell description's BCCH channel: the two high bits, then the low
    // eight.
    if (parent == "CellDescription" && l.name == "BCCHArfcnHi") bcchHigh = atoi(l.value.c_str());
    if (parent == "CellDescription" && l.name == "BCCHArfcnLo" && !l.value.empty())
      o.keys["rr.bcch_arfcn"].push_back(std::to_string(bcchHigh * 256 + atoi(l.value.c_str())));
    // The code of BS_PA_MFRMS; tshark shows the multiframes it stands for,
    // two more.
    if (l.name == "BsPaMfrms" && !l.value.empty())
      o.keys["rr.bs_pa_mfrms"].push_back(std::to_string(atoi(l.value.c_str()) + 2));
    if (l.name == "GPRS_Real_Time_Difference_Description") o.realTimeDifferences = true;
    if (l.name == "TDD_ARFCN_INDEX") o.tddArfcnIndex = true;
    if (l.name == "ALLOCATION_BITMAP_LENGTH" && parent == "Multi_Block_Allocation")
      o.iaFixedAllocation = true;
    if (l.name == "IdentityDigit") digits.clear();
    if (l.name == "IdentityType") {
      std::string v;
      if (l.value == "4") {
        uint64_t tmsi = 0;
        for (const std::string& d : digits) tmsi = tmsi << 8 | std::stoul(d);
        if (digits.size() == 4) o.keys["tmsi"].push_back(std::to_string(tmsi));
      } else if (l.value == "1" || l.value == "2" || l.value == "3") {
        // A digit above 9 is no digit (the edits make them): such an
        // identity has no text to compare.
        bool decimal = true;
        for (const std::string& d : digits) {
          decimal = decimal && d.size() == 1;
          v += d;
        }
        if (decimal)
          o.keys[l.value == "1" ? "imsi" : l.value == "2" ? "imei" : "imeisv"].push_back(v);
      }
      digits.clear();
    }
    stack.push_back(&l);
  }
  for (size_t i = 0; i < lists.size(); ++i) {
    const ListRead& list = lists[i];
    if (!list.past) continue;
    std::string upToZero;
    if (list.ordered) {
      // Range 512 leads with its origin, range 1024 with 0 when F0 is set
      // (no W gives 0 there); then one channel per non-zero W, in order.
      std::vector<std::string> channels;
      std::istringstream line(list.printed);
      for (std::string c; std::getline(line, c, ',');) channels.push_back(c);
      const bool lead = list.range512 || (!channels.empty() && atoi(channels[0].c_str()) == 0);
      const size_t n = static_cast<size_t>(list.before) + (lead ? 1 : 0);
      std::string head;
      for (size_t c = 0; c < channels.size() && c < n; ++c) head += channels[c] + ",";
      upToZero = ChannelSet(head, false);
    }
    o.wAfterZero[o.keys["rr.channels"][i]] = upToZero;
  }
  return o;
}

// ---- tshark's side ----

const std::map<std::string, std::string>& PeerKeys() {
  static const std::map<std::string, std::string> keys = {
      {"gsm_a.dtap.tio", "ti"},
      {"gsm_a.dtap.ti_flag", "ti.flag"},
      {"gsm_a.dtap.cause", "cc.cause"},
      {"gsm_a.dtap.rej_cause", "mm.cause"},
      {"gsm_a.gm.gmm.cause", "gmm.cause"},
      {"gsm_a.gm.sm.cause", "sm.cause"},
      {"gsm_a.rr.RRcause", "rr.cause"},
      {"gsm_a.dtap.cp_cause", "cp.cause"},
      {"gsm_a.rp.rp_message_reference", "rp.mr"},
      {"gsm_a.rp.cause", "rp.cause"},
      {"gsm_a.lac", "lac"},
      {"gsm_a.gm.gmm.rac", "rac"},
      {"e212.lai.mcc", "lai.mcc"},
      {"e212.lai.mnc", "lai.mnc"},
      {"e212.rai.mcc", "rai.mcc"},
      {"e212.rai.mnc", "rai.mnc"},
      {"e212.imsi", "imsi"},
      {"gsm_a.imei", "imei"},
      {"gsm_a.imeisv", "imeisv"},
      {"3gpp.tmsi", "tmsi"},
      {"gsm_a.rr.single_channel_arfcn", "rr.arfcn"},
      {"gsm_a.rr.timeslot", "rr.tn"},
      {"gsm_a.rr.training_sequence", "rr.tsc"},
      {"gsm_a.gm.sm.qos.delay_cls", "qos.delay"},
      {"gsm_a.gm.sm.qos.reliability_cls", "qos.reliability"},
      {"gsm_a.gm.sm.qos.peak_throughput", "qos.peak"},
      {"gsm_a.gm.sm.qos.prec_class", "qos.precedence"},
      {"gsm_a.gm.sm.qos.mean_throughput", "qos.mean"},
      {"gsm_a.gm.sm.llc_sapi", "llc.sapi"},
      {"gsm_sms.tp-mti", "tp.mti"},
      {"gsm_sms.tp-mr", "tp.mr"},
      {"gsm_sms.tp-mms", "tp.mms"},
      {"gsm_sms.tp-rd", "tp.rd"},
      {"gsm_sms.tp-vpf", "tp.vpf"},
      {"gsm_sms.tp-rp", "tp.rp"},
      {"gsm_sms.tp-udhi", "tp.udhi"},
      {"gsm_sms.tp-srr", "tp.srr"},
      {"gsm_sms.tp-sri", "tp.sri"},
      {"gsm_sms.tp-da", "tp.da"},
      {"gsm_sms.tp-oa", "tp.oa"},
      {"gsm_a.key_seq", "cksn"},
      {"gsm_a.dtap.updating_type", "lu.type"},
      {"gsm_a.dtap.call_state", "cc.state"},
      {"gsm_a.dtap.itc", "cc.itc"},
      {"gsm_a.dtap.transfer_mode", "cc.transfer_mode"},
      {"gsm_a.dtap.radio_channel_requirement", "cc.rcr"},
      {"gsm_a.dtap.location", "cc.location"},
      {"gsm_a.dtap.progress_description", "cc.progress"},
      {"gsm_a.dtap.signal_value", "cc.signal"},
      {"gsm_a.dtap.keypad_information", "cc.keypad"},
      {"gsm_a.gm.gmm.type_of_attach", "gmm.attach_type"},
      {"gsm_a.gm.gmm.gprs_timer_value", "gmm.timer"},
      {"gsm_a.gm.gmm.gprs_timer_unit", "gmm.timer_unit"},
      {"gsm_a.gm.sm.pdp_type_number", "sm.pdp_type"},
      {"gsm_a.gm.sm.pdp_type_org", "sm.pdp_org"},
      {"gsm_a.bssmap.cell_ci", "ci"},
      {"gsm_a.dtap.cld_party_bcd_num", "cc.called"},
      {"gsm_a.dtap.clg_party_bcd_num", "cc.calling"},
      {"gsm_sms.tp-dcs", "tp.dcs"},
      {"gsm_sms.tp-srq", "tp.srq"},
      {"gsm_sms.tp-ra", "tp.ra"},
      {"gsm_sms.scts.year", "tp.year"},
      {"gsm_sms.scts.month", "tp.month"},
      {"gsm_sms.scts.day", "tp.day"},
      {"gsm_sms.scts.hour", "tp.hour"},
      {"gsm_sms.scts.minutes", "tp.minute"},
      {"gsm_sms.scts.seconds", "tp.second"},
      {"gsm_sms.udh.mm.msg_id", "udh.ref"},
      {"gsm_sms.udh.mm.msg_parts", "udh.parts"},
      {"gsm_sms.udh.mm.msg_part", "udh.part"},
      {"gsm_sms.sms_text", "tp.text"},
      {"gsm_a.dtap.service_type", "mm.service"},
      {"gsm_a.rr.ra", "rr.ra"},
      {"gsm_a.rr.T1prim", "rr.t1"},
      {"gsm_a.rr.T2", "rr.t2"},
      {"gsm_a.rr.T3", "rr.t3"},
      {"gsm_a.rr.ho_ref_val", "rr.ho_ref"},
      {"gsm_a.rr.ncc", "rr.ncc"},
      {"gsm_a.rr.bcc", "rr.bcc"},
      {"gsm_a.rr.pow_cmd_pow", "rr.power"},
      {"gsm_a.rr.SC", "rr.sc"},
      {"gsm_a.rr.algorithm_identifier", "rr.alg"},
      {"gsm_a.rr.page_mode", "rr.page_mode"},
      {"gsm_a.rr.ms_txpwr_max_cch", "rr.txpwr_max_cch"},
      {"gsm_a.rr.rxlev_access_min", "rr.rxlev_access_min"},
      {"gsm_a.rr.radio_link_timeout", "rr.radio_link_timeout"},
      {"gsm_a.rr.max_retrans", "rr.max_retrans"},
      {"gsm_a.rr.rxlev_full_serv_cell", "rr.rxlev_full"},
      {"gsm_a.rr.rxlev_sub_serv_cell", "rr.rxlev_sub"},
      {"gsm_a.rr.rxqual_full_serv_cell", "rr.rxqual_full"},
      {"gsm_a.rr.rxqual_sub_serv_cell", "rr.rxqual_sub"},
      {"gsm_a.rr.meas_valid", "rr.meas_valid"},
      {"gsm_a.rr.no_ncell_m", "rr.no_ncell_m"},
      {"gsm_a.rr.CR", "rr.cr"},
      {"gsm_a.rr.mscr", "rr.mscr"},
      {"gsm_a.gm.sm.qos.traffic_cls", "qos.traffic_class"},
      {"gsm_a.gm.sm.qos.del_order", "qos.delivery_order"},
      {"gsm_a.gm.sm.qos.del_of_err_sdu", "qos.del_err_sdu"},
      {"gsm_a.gm.sm.qos.sdu_err_rat", "qos.sdu_err"},
      {"gsm_a.gm.sm.qos.ber", "qos.ber"},
      {"gsm_a.gm.sm.qos.traff_hdl_pri", "qos.thp"},
      {"gsm_a.gm.sm.qos.trans_delay", "qos.transfer_delay"},
      {"gsm_a.gm.sm.qos.maximum_sdu_size", "qos.max_sdu"},
      {"gsm_a.gm.sm.qos.max_bitrate_upl", "qos.mbr_ul"},
      {"gsm_a.gm.sm.qos.max_bitrate_downl", "qos.mbr_dl"},
      {"gsm_a.gm.sm.qos.guar_bitrate_upl", "qos.gbr_ul"},
      {"gsm_a.gm.sm.qos.guar_bitrate_downl", "qos.gbr_dl"},
      {"gsm_a.gm.sm.qos.max_bitrate_upl_ext", "qos.mbr_ul_ext"},
      {"gsm_a.gm.sm.qos.max_bitrate_downl_ext", "qos.mbr_dl_ext"},
      {"gsm_a.gm.sm.qos.guar_bitrate_upl_ext", "qos.gbr_ul_ext"},
      {"gsm_a.gm.sm.qos.guar_bitrate_downl_ext", "qos.gbr_dl_ext"},
      {"gsm_a.gm.sm.qos.signalling_ind", "qos.signalling"},
      {"gsm_a.gm.gmm.force_to_standby", "gmm.standby"},
      {"gsm_a.gm.gmm.res_of_attach", "gmm.attach_result"},
      {"gsm_a.dtap.hold_auxiliary_state", "cc.hold_aux"},
      {"gsm_a.dtap.multi_party_auxiliary_state", "cc.mpty_aux"},
      {"gsm_a.dtap.repeat_indicator", "cc.repeat"},
      {"gsm_a.rr.att", "rr.att"},
      {"gsm_a.rr.bs_ag_blks_res", "rr.bs_ag_blks_res"},
      {"gsm_a.rr.ccch_conf", "rr.ccch_conf"},
      {"gsm_a.rr.cbq3", "rr.cbq3"},
      {"gsm_a.rr.bs_pa_mfrms", "rr.bs_pa_mfrms"},
      {"gsm_a.rr.t3212", "rr.t3212"},
      {"gsm_a.rr.pwrc", "rr.pwrc"},
      {"gsm_a.rr.cell_reselect_hyst", "rr.cell_reselect_hyst"},
      {"gsm_a.rr.acs", "rr.acs"},
      {"gsm_a.rr.neci", "rr.neci"},
      {"gsm_a.rr.ncc_permitted", "rr.ncc_permitted"},
      {"gsm_a.rr.tx_integer", "rr.tx_integer"},
      {"gsm_a.rr.cell_barr_access", "rr.cell_barr_access"},
      {"gsm_a.rr.acc", "rr.acc"},
      {"gsm_a.rr.re", "rr.re"},
      {"gsm_a.rr.ext_ind", "rr.ext_ind"},
      {"gsm_a.rr.ba_ind", "rr.ba_ind"},
      {"gsm_a.rr.multiband_reporting", "rr.multiband_reporting"},
      {"gsm_a.rr.cbq", "rr.cbq"},
      {"gsm_a.rr.cell_reselect_offset", "rr.cell_reselect_offset"},
      {"gsm_a.rr.temporary_offset", "rr.temporary_offset"},
      {"gsm_a.rr.penalty_time", "rr.penalty_time"},
      {"gsm_a.rr.where", "rr.where"},
      {"gsm_a.rr.gprs_ra_colour", "rr.ra_colour"},
      {"gsm_a.rr.si13_position", "rr.si13_position"},
      {"gsm_a.rr.si2quater_position", "rr.si2quater_position"},
      {"gsm_a.rr.band_indicator", "rr.band_indicator"},
      {"gsm_a.rr.bcch_change_mark", "rr.bcch_change_mark"},
      {"gsm_a.rr.si_change_field", "rr.si_change_field"},
      {"gsm_a.rr.rac", "rr.si13_rac"},
      {"gsm_a.rr.spgc_ccch_sup", "rr.spgc_ccch_sup"},
      {"gsm_a.rr.priority_access_thr", "rr.priority_access_thr"},
      {"gsm_a.rr.network_control_order", "rr.network_control_order"},
      {"gsm_a.rr.nmo", "rr.nmo"},
      {"gsm_a.rr.t3168", "rr.t3168"},
      {"gsm_a.rr.t3192", "rr.t3192"},
      {"gsm_a.rr.drx_timer_max", "rr.drx_timer_max"},
      {"gsm_a.rr.access_burst_type", "rr.access_burst_type"},
      {"gsm_a.rr.control_ack_type", "rr.control_ack_type"},
      {"gsm_a.rr.bs_cv_max", "rr.bs_cv_max"},
      {"gsm_a.rr.pan_dec", "rr.pan_dec"},
      {"gsm_a.rr.pan_inc", "rr.pan_inc"},
      {"gsm_a.rr.pan_max", "rr.pan_max"},
      {"gsm_a.rr.alpha", "rr.alpha"},
      {"gsm_a.rr.t_avg_w", "rr.t_avg_w"},
      {"gsm_a.rr.t_avg_t", "rr.t_avg_t"},
      {"gsm_a.rr.pc_meas_chan", "rr.pc_meas_chan"},
      {"gsm_a.rr.n_avg_i", "rr.n_avg_i"},
      {"gsm_a.rr.sgsnr", "rr.sgsnr"},
      {"gsm_a.rr.psi1_repeat_period", "rr.psi1_repeat_period"},
      {"gsm_a.rr.pbcch_pb", "rr.pbcch_pb"},
      {"gsm_a.rr.pbcch_tsc", "rr.pbcch_tsc"},
      {"gsm_a.rr.pbcch_tn", "rr.pbcch_tn"},
      {"gsm_a.rr.arfcn", "rr.pbcch_arfcn"},
      {"gsm_a.rr.3g_ba_ind", "rr.3g_ba_ind"},
      {"gsm_a.rr.mp_change_mark", "rr.mp_change_mark"},
      {"gsm_a.rr.si2quater_index", "rr.si2quater_index"},
      {"gsm_a.rr.si2quater_count", "rr.si2quater_count"},
      {"gsm_a.rr.chnl_needed_ch1", "rr.channel_needed_1"},
      {"gsm_a.rr.chnl_needed_ch2", "rr.channel_needed_2"},
      {"gsm_a.tmsi", "rr.paged_tmsi"},
      {"gsm_a.rr.bcch_arfcn", "rr.bcch_arfcn"},
      {"gsm_a.rr.pow_cmd_atc", "rr.atc"},
      {"gsm_a.rr.sync_ind_nci", "rr.sync_nci"},
      {"gsm_a.rr.sync_ind_rot", "rr.sync_rot"},
      {"gsm_a.rr.sync_ind_si", "rr.sync_si"},
      {"gsm_a.rr.timing_adv", "rr.timing_advance"},
      {"gsm_a.rr.multirate_speech_ver", "rr.mr_version"},
      {"gsm_a.rr.NCSB", "rr.nscb"},
      {"gsm_a.rr.ICMI", "rr.icmi"},
      {"gsm_a.rr.start_mode", "rr.start_mode"},
      {"gsm_a.rr.amr_threshold", "rr.amr_threshold"},
      {"gsm_a.rr.amr_hysteresis", "rr.amr_hysteresis"},
      {"gsm_a.rr.channel_mode", "rr.channel_mode"},
      {"gsm_a.rr.gsm_report_type", "rr.report_type"},
      {"gsm_a.rr.report_type", "rr.gprs_report_type"},
      {"gsm_a.rr.serving_band_reporting", "rr.serving_band_reporting"},
      {"gsm_a.rr.qsearch_i", "rr.qsearch_i"},
      {"gsm_a.rr.qsearch_c_initial", "rr.qsearch_c_initial"},
      {"gsm_a.rr.fdd_qoffset", "rr.fdd_qoffset"},
      {"gsm_a.rr.fdd_qmin", "rr.fdd_qmin"},
      {"gsm_a.rr.tdd_qoffset", "rr.tdd_qoffset"},
      {"gsm_a.rr.fdd_multirat_reporting", "rr.fdd_multirat_reporting"},
      {"gsm_a.rr.tdd_multirat_reporting", "rr.tdd_multirat_reporting"},
      {"gsm_a.rr.qsearch_p", "rr.qsearch_p"},
      {"gsm_a.rr.3g_search_prio", "rr.3g_search_prio"},
      {"gsm_a.rr.fdd_rep_quant", "rr.fdd_rep_quant"},
      {"gsm_a.rr.fdd_reporting_offset", "rr.fdd_reporting_offset"},
      {"gsm_a.rr.tdd_reporting_offset", "rr.tdd_reporting_offset"},
      {"gsm_a.rr.tfi_assignment", "rr.tfi_assignment"},
      {"gsm_a.rr.polling", "rr.polling"},
      {"gsm_a.rr.gamma", "rr.gamma"},
      {"gsm_a.rr.gprs_cs", "rr.channel_coding_command"},
      {"gsm_a.rr.tlli_block_cs", "rr.tlli_block_cs"},
  };
  return keys;
}

struct Theirs {
  std::string message;  // "" when tshark names no message type
  std::string direction;
  KeyValues keys;
  // A call-control cause whose cause-value octet has bit 8 at 0.
  bool causeExtended = false;
  bool causeRecommendation = false;
  // A called party BCD number whose octet 3 has bit 8 at 0.
  bool calledExtended = false;
  // GPRS cell options whose extension tshark reads past its length.
  bool extensionOverrun = false;
  // An IMMEDIATE ASSIGNMENT whose page mode half-octet (bits 3 and 4) or
  // dedicated mode or TBF half-octet (bit 4) has a spare bit set: tshark
  // then reads no (packet) channel description and the rest of the message
  // one element early, where a receiver ignores spare bits (24.007 11.2.2)
  // and the description is there (44.018 9.1.18.0b, 9.1.18.0c). No field of
  // such a message is compared.
  bool spareSkip = false;
};

Theirs ReadTheirs(const PeerMessage& pm) {
  Theirs t;
  const PeerField* previous = nullptr;
  std::string octet3Ext;  // bit 8 of the last BCD number's octet 3
  // The GPRS cell options extension being read: its nesting, the bits its
  // length allows and the bits tshark's fields in it take.
  int extensionDepth = -1, extensionBits = 0, extensionRead = 0;
  for (const PeerField& f : pm.fields) {
    if (extensionDepth >= 0 && f.depth < extensionDepth) extensionDepth = -1;
    if (extensionDepth >= 0) {
      // "...0 000. = BEP Period: ...": the digits of the bit pattern.
      const size_t eq = f.showname.find(" = ");
      if (eq != std::string::npos && f.showname.find_first_not_of("01. ") >= eq)
        extensionRead += static_cast<int>(
            std::count_if(f.showname.begin(), f.showname.begin() + static_cast<long>(eq),
                          [](char c) { return c == '0' || c == '1'; }));
      t.extensionOverrun = t.extensionOverrun || extensionRead > extensionBits;
    }
    if (f.name == "gsm_a.rr.extension_length") {
      extensionDepth = f.depth;
      extensionBits = atoi(f.show.c_str()) + 1;
      extensionRead = 0;
    }
    if (f.name == "gsm_a.dtap.cause" && previous != nullptr &&
        previous->name == "gsm_a.extension" && previous->show == "0")
      t.causeExtended = true;
    if (f.name == "gsm_a.dtap.recommendation") t.causeRecommendation = true;
    if ((f.name == "gsm_a.rr.page_mode" && atoi(f.show.c_str()) >= 4) ||
        (f.name == "gsm_a.rr.dedicated_mode_or_tbf" && atoi(f.show.c_str()) >= 8))
      t.spareSkip = true;
    if (f.name == "gsm_a.dtap.type_of_number")
      octet3Ext = previous != nullptr && previous->name == "gsm_a.extension" ? previous->show : "";
    if (f.name == "gsm_a.dtap.cld_party_bcd_num" && octet3Ext == "0") t.calledExtended = true;
    previous = &f;
    const bool type = (f.name.compare(0, 14, "gsm_a.dtap.msg") == 0 && f.name.size() > 5 &&
                       f.name.compare(f.name.size() - 5, 5, "_type") == 0);
    if (type && t.message.empty()) {
      // "..10 0101 = DTAP Call Control Message Type: Disconnect (0x25)"
      const size_t a = f.showname.find("Type: ");
      // Without "(0x..)" on the radio-resource channels.
      size_t b = f.showname.rfind(" (0x");
      if (b == std::string::npos) b = f.showname.size();
      if (a != std::string::npos && b != std::string::npos && b > a) {
        std::string name = f.showname.substr(a + 6, b - a - 6);
        for (auto [text, dir] : {std::pair{"(MS to network direction)", "UP"},
                                 std::pair{"(Network to MS direction)", "DN"}}) {
          const size_t at = name.find(text);
          if (at != std::string::npos) {
            name.erase(at);
            t.direction = dir;
          }
        }
        t.message = Upper(name);
      }
    }
    if (f.name == "gsm_a.rr.arfcn_list") {
      // "List of ARFCNs = 3 2 1". tshark cuts an item's text at about 240
      // characters: a text that long may have lost its tail.
      const size_t eq = f.showname.find('=');
      const std::string list = eq == std::string::npos ? "" : f.showname.substr(eq + 1);
      t.keys["rr.channels"].push_back(f.showname.size() >= 230 ? "cut " + ChannelSet(list, true)
                                                               : ChannelSet(list, false));
      continue;
    }
    const auto k = PeerKeys().find(f.name);
    if (k == PeerKeys().end()) continue;
    if (k->second == "cc.called" || k->second == "cc.calling") {
      // PDML shows some numbers without their leading zeros; the line keeps them.
      t.keys[k->second].push_back(f.showname.substr(f.showname.rfind(": ") + 2));
      continue;
    }
    if (UnitKey(k->second)) {
      t.keys[k->second].push_back(Physical(f.showname.substr(f.showname.rfind(": ") + 2)));
      continue;
    }
    if (f.show.size() == 3 && f.show[0] == '\'' && f.show[2] == '\'')  // a keypad character
      t.keys[k->second].push_back(std::to_string(static_cast<unsigned char>(f.show[1])));
    else
      t.keys[k->second].push_back(DigitKey(k->second) ? f.show : Number(f.show));
  }
  return t;
}

// ---- where the two may differ and the standard decides for us ----

// Message names that differ only in wording.
const std::map<std::string, std::string>& NameAliases() {
  static const std::map<std::string, std::string> a = {
      {"AUTHENTICATION_AND_CIPHERING_REQ", "AUTHENTICATION_AND_CIPHERING_REQUEST"},
      {"AUTHENTICATION_AND_CIPHERING_REJ", "AUTHENTICATION_AND_CIPHERING_REJECT"},
      {"AUTHENTICATION_AND_CIPHERING_RESP", "AUTHENTICATION_AND_CIPHERING_RESPONSE"},
      {"CONFIGURATION_CHANGE_ACK", "CONFIGURATION_CHANGE_ACKNOWLEDGE"},
      {"REQUEST_PDP_CONTEXT_ACTIVATION_REJ", "REQUEST_PDP_CONTEXT_ACTIVATION_REJECT"},
      // Type 0x09 (request reference, timing advance): our text has always
      // named it for the direction it travels in.
      {"VGCS_UPLINK_GRANT", "VGCS_DNLINK_GRANT"},
  };
  return a;
}

// Our message names that carry a family or direction tag tshark's do not.
std::string OurPlainName(const std::string& ours) {
  if (ours == "REGISTER_DOWN") return "REGISTER";
  if (ours == "RELEASE_COMPLETE_SS") return "RELEASE_COMPLETE";
  return ours;
}

// Why a field where the two differ says nothing against us, or "" when it
// does.
// Why a field may differ as a whole, values and count, when one side reads
// a message's structure in another way from some point on; "" when not.
std::string StructureExplained(const std::string& key, const Ours& o, const Theirs& t) {
  static const std::set<std::string> kAfterCellOptions = {
      "rr.alpha", "rr.t_avg_w", "rr.t_avg_t", "rr.pc_meas_chan", "rr.n_avg_i", "rr.sgsnr"};
  if (t.extensionOverrun && kAfterCellOptions.count(key))
    // The extension of the GPRS cell options is its length plus one bits
    // long; fields that do not fit are not there. tshark reads them all the
    // same (EGPRS support, then six bits for the packet channel request and
    // BEP period after a length of 3), and everything after it one step late.
    return "tshark reads the GPRS cell options extension past its length";
  static const std::set<std::string> kAfterAllocation = {
      "rr.channel_coding_command", "rr.tlli_block_cs", "rr.alpha", "rr.gamma"};
  if (o.iaFixedAllocation && kAfterAllocation.count(key))
    // The bit after POLLING is 0 in a packet uplink assignment; 1 was the
    // fixed allocation of earlier releases, no longer to be sent. We read
    // that allocation as it was defined (bitmap, then P0 with
    // BTS_PWR_CTRL_MODE and PR_MODE); tshark leaves BTS_PWR_CTRL_MODE out
    // and reads what follows one bit early.
    return "packet uplink with the fixed allocation of earlier releases";
  static const std::set<std::string> kAfterRealTimeDifferences = {"rr.network_control_order",
                                                                  "rr.qsearch_i",
                                                                  "rr.qsearch_c_initial",
                                                                  "rr.fdd_qoffset",
                                                                  "rr.fdd_qmin",
                                                                  "rr.tdd_qoffset",
                                                                  "rr.fdd_multirat_reporting",
                                                                  "rr.tdd_multirat_reporting",
                                                                  "rr.qsearch_p",
                                                                  "rr.3g_search_prio",
                                                                  "rr.fdd_rep_quant",
                                                                  "rr.fdd_reporting_offset",
                                                                  "rr.tdd_reporting_offset"};
  if (o.realTimeDifferences && kAfterRealTimeDifferences.count(key))
    // A real time difference description with 12-bit values: presence bit,
    // optional BA_Index_Start_RTD, then RTD structures, each a run of
    // "0 RTD" ended by 1, the structures joined by 0 and ended by 1. tshark
    // reads the presence bit and the start index bit, then nothing of the
    // structures, and the rest of the message from there.
    return "tshark skips the real time difference structures";
  if (o.tddArfcnIndex && key != "rr.network_control_order" && kAfterRealTimeDifferences.count(key))
    // A repeated UTRAN TDD neighbour cell starts with 0 and a 14-bit TDD
    // ARFCN; 1 and a 3-bit index was the form of earlier releases, no longer
    // to be sent. We read that form; tshark reads a 14-bit ARFCN whatever
    // the bit, and what follows from another place.
    return "UTRAN TDD neighbour cells in the form of earlier releases";
  return "";
}

std::string Explained(const std::string& key, const std::string& ours, const std::string& theirs,
                      const Ours& o, const Theirs& t) {
  const std::string structure = StructureExplained(key, o, t);
  if (!structure.empty()) return structure;
  if (key == "cc.cause" && o.causeRecommendation)
    // Cause octet 3 with bit 8 at 0 is followed by the recommendation octet
    // 3a, and the cause value stands in octet 4 (24.008 10.5.4.11). tshark
    // decides on octet 3a by bit 8 of the octet after octet 3 instead, and so
    // takes the recommendation for the cause value (02 0D 90 B4: cause 16
    // where it is 52).
    return "tshark ignores bit 8 of cause octet 3";
  if (key == "cc.cause" && (t.causeExtended || (t.causeRecommendation && !o.causeRecommendation)))
    // Bit 8 of the cause-value octet 4 is always 1; with it at 0 the
    // message is not valid. tshark then takes the octet for octet 3a and
    // reads the cause from the next octet, even past the element's length.
    return "cause octet 4 with bit 8 at 0: not a valid cause";
  if (key == "rp.cause" && std::stoul(ours) >= 128)
    // Bit 8 of the RP cause octet is 0 (24.011 8.2.5.4). We show the whole
    // octet, tshark the low 7 bits: only for invalid octets do they differ.
    return "RP cause octet with bit 8 at 1: not a valid cause";
  if (key == "cc.called" && t.calledExtended)
    // Octet 3 of the called party BCD number has bit 8 fixed at 1 (24.008
    // 10.5.4.7); at 0 the element is not valid. We step over octets up to
    // one with bit 8 at 1 as octets 3a, 3b, ..., tshark over one octet.
    return "called party octet 3 with bit 8 at 0: not a valid number";
  if (key.find("_ext") != std::string::npos && ours.compare(0, 5, "code ") == 0 &&
      std::stoul(ours.substr(5)) > 250)
    // The extended bit rates end at 11111010 (256 Mbps, 24.008 10.5.6.5);
    // tshark goes on past it in 2 Mbps steps, we show the code as undefined.
    return "extended bit rate above 256 Mbps";
  if (key == "gmm.standby" && std::stoul(ours) >= 8 && std::stoul(ours) - 8 == std::stoul(theirs))
    // Force to standby is bits 1 to 3 of its half-octet, bit 4 is spare and
    // sent as 0 (24.008 10.5.5.7). We show the half-octet, tshark the three
    // bits: they differ only when the sender set the spare bit.
    return "spare bit 4 of force to standby set";
  if (key == "tp.text" &&
      std::any_of(theirs.begin(), theirs.end(), [](char c) { return !isalnum(c) && c != ' '; }))
    // Our text shows 7-bit codes as the octets they are and others as ".",
    // tshark maps the GSM alphabet (@ for 0, $ for 2, ...): letters, digits
    // and blanks are what the two have in common.
    return "characters outside letters and digits";
  if (key.compare(0, 3, "tp.") == 0 && key != "tp.text" &&
      ours.find_first_of("ABCDEF") != std::string::npos)
    // A time stamp half-octet above 9 is no digit (23.040 9.2.3.11): we show
    // the half-octets, tshark adds them up as tens and units.
    return "time stamp half-octet above 9";
  if ((key == "cc.called" || key == "cc.calling") && ours.find('F') != std::string::npos)
    // 1111 is the end mark after an odd number of digits (24.008 10.5.4.7);
    // inside a number the number is not valid. tshark stops there, our
    // element list goes on.
    return "end mark inside the number";
  if ((key == "imei" && ours.size() != 15) || (key == "imeisv" && ours.size() != 16))
    // An IMEI has 15 digits, an IMEISV 16 (23.003 6.2): with another count
    // from the odd/even indicator the identity is not valid, and tshark
    // shows it from the second digit on.
    return "IMEI or IMEISV of a wrong digit count";
  if (key == "rr.timing_advance" && std::stoul(theirs) >= 64 &&
      std::stoul(theirs) % 64 == std::stoul(ours))
    // Outside GSM 400 a timing advance is 0 to 63 and bits 7 and 8 of its
    // octet are spare; only GSM 400 cells use them. Our value keeps the six
    // low bits (the band is not known here), tshark shows the whole octet.
    return "timing advance with bits 7 and 8 set";
  if (key == "rr.bs_pa_mfrms" && std::stoul(ours) >= 8 &&
      std::stoul(theirs) == std::stoul(ours) - 8)
    // Codes 0 to 7 stand for 2 to 9 multiframes. tshark writes the count
    // back into the three bits of the code, so 8 and 9 show as 0 and 1.
    return "tshark wraps 8 and 9 multiframes into three bits";
  if (key == "rr.band_indicator" && ours.size() == 1 && theirs.size() == 1 && ours != theirs)
    // The band indicator is an L/H bit: L (the padding pattern's bit at
    // that position) for 1800, H for 1900. Our record keeps the bit as read,
    // as it does for DTM support; tshark shows the L/H meaning. The two
    // differ where the padding pattern has a 1 (after an NCH position, for
    // instance).
    return "band indicator: the bit as read against its L/H meaning";
  if (key == "rr.channels" && ours == "-") return "our text gives this element no channel line";
  if (key == "rr.channels") {
    // tshark's list, or what is left of it when cut, within a set of ours.
    const std::string cut = theirs.compare(0, 4, "cut ") == 0 ? theirs.substr(4) : "";
    const auto within = [&](const std::string& set) {
      std::istringstream have(set), shown(cut.empty() ? theirs : cut);
      const std::set<std::string> all{std::istream_iterator<std::string>(have), {}};
      for (std::istream_iterator<std::string> c(shown), end; c != end; ++c)
        if (all.count(*c) == 0) return false;
      return true;
    };
    const auto w = o.wAfterZero.find(ours);
    // Once a W is zero all later W are zero too: with a non-zero W after a
    // zero one the list is not valid. tshark stops at the first zero, we go
    // on with every non-zero W. Where our line keeps the order of W, tshark's
    // list is exactly our channels up to the first zero W.
    if (w != o.wAfterZero.end() && (w->second.empty() ? within(ours)
                                    : cut.empty()     ? theirs == w->second
                                                      : within(w->second)))
      return "non-zero W after a zero W";
    if (!cut.empty() && within(ours)) return "tshark cut the list text";
  }
  const bool digits = key == "imsi" || key == "imei" || key == "imeisv" || key == "tp.da" ||
                      key == "tp.oa" || key == "tp.ra";
  if (digits && theirs.size() == ours.size() + 1 && theirs.compare(0, ours.size(), ours) == 0)
    // The identity's odd/even indicator or the address length gives the
    // number of digits, and the last octet's other half-octet is filler
    // (24.008 10.5.1.4, 23.040 9.1.2.5). When the edits put a digit there,
    // tshark shows it as one more digit; we keep to the count.
    return "tshark shows the filler half-octet";
  if (digits && theirs.size() < ours.size() && ours.compare(0, theirs.size(), theirs) == 0)
    // A half-octet 0xF inside the address (filler, valid only at the end):
    // tshark stops there, we leave it out and go on to the count.
    return "filler half-octet inside the address";
  if (digits && theirs.find_first_of("?*#abc") != std::string::npos)
    // Half-octets 0xA to 0xF inside an address or identity: tshark shows
    // them as the dialling symbols * # a b c and ? for 0xF; we print the
    // half-octet in hexadecimal and leave 0xF out, as our text always has.
    // Neither is a digit of a valid address of this kind.
    return "half-octet above 9";
  return "";
}

OracleOutcome RunOracle(uint64_t seed, int count) {
  OracleOutcome out;
  std::vector<Seed> seeds = ReadSeeds();
  if (const char* m = getenv("NAS_ORACLE_MODE")) {
    const int32_t mode = atoi(m);
    seeds.erase(std::remove_if(seeds.begin(), seeds.end(),
                               [mode](const Seed& s) { return s.mode != mode; }),
                seeds.end());
  }
  EXPECT_FALSE(seeds.empty());
  if (seeds.empty()) return out;
  std::mt19937_64 rng(seed);

  // Every seed once as it is, then random edits until count candidates.
  std::vector<Seed> candidates = seeds;
  while (static_cast<int>(candidates.size()) < count) {
    const Seed& s = seeds[rng() % seeds.size()];
    candidates.push_back({s.mode, Mutate(s, rng)});
  }
  std::vector<std::string> texts;
  std::vector<PeerInput> inputs;
  std::vector<const Seed*> kept;
  ErrorTap tap;
  for (const Seed& c : candidates) {
    std::string text = OurText(c.octets, c.mode, tap);
    if (text.empty()) continue;
    texts.push_back(std::move(text));
    inputs.push_back({c.mode >= 100 ? "gsm_a_ccch" : "gsm_a_dtap", c.octets, c.mode % 10});
    kept.push_back(&c);
  }
  const nas::test::PeerRun run = nas::test::RunTshark(inputs);
  EXPECT_TRUE(run.ok) << run.error;
  if (!run.ok) return out;

  for (size_t i = 0; i < kept.size(); ++i) {
    if (run.messages[i].flagged) continue;
    const Ours ours = ReadOurs(texts[i]);
    const Theirs theirs = ReadTheirs(run.messages[i]);
    const std::string where =
        "mode " + std::to_string(kept[i]->mode) + ": " + testkit::FormatHex(kept[i]->octets);
    ++out.compared;
    if (!theirs.message.empty() && theirs.message != "UNKNOWN" && theirs.message != "RESERVED") {
      const auto alias = NameAliases().find(theirs.message);
      const std::string expect = alias == NameAliases().end() ? theirs.message : alias->second;
      ++out.perKey["message"];
      if (OurPlainName(ours.message) != expect)
        out.faults.push_back(where + ": message " + ours.message + ", tshark " + theirs.message);
      if (!theirs.direction.empty() && theirs.direction != ours.direction)
        out.faults.push_back(where + ": direction " + ours.direction + ", tshark " +
                             theirs.direction);
    }
    for (const auto& [key, values] : ours.keys) {
      const auto t = theirs.keys.find(key);
      if (t == theirs.keys.end()) continue;
      ++out.fields;
      ++out.perKey[key];
      if (values == t->second || theirs.spareSkip) continue;
      if (values.size() != t->second.size()) {
        const std::string reason = StructureExplained(key, ours, theirs);
        if (!reason.empty()) {
          ++out.leftOut[reason];
          continue;
        }
      } else {
        std::vector<std::string> reasons;
        for (size_t v = 0; v < values.size(); ++v) {
          if (values[v] == t->second[v]) continue;
          reasons.push_back(Explained(key, values[v], t->second[v], ours, theirs));
          if (reasons.back().empty()) break;
        }
        if (std::none_of(reasons.begin(), reasons.end(),
                         [](const std::string& r) { return r.empty(); })) {
          for (const std::string& r : reasons) ++out.leftOut[r];
          continue;
        }
      }
      std::string o, th;
      for (const std::string& v : values) o += " " + v;
      for (const std::string& v : t->second) th += " " + v;
      out.faults.push_back(where + ": " + key + ": ours" + o + ", tshark" + th);
    }
  }
  return out;
}

TEST(NasOracle, RandomValidMessagesAgreeWithTshark) {
  if (!nas::test::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const auto [seed, count] =
      nas::test::RunFromEnvironment("NAS_ORACLE_SEED", "NAS_ORACLE_COUNT", {20261215, 600});
  const OracleOutcome out = RunOracle(seed, count);
  // Most candidates must take part, or the filter hides what is compared.
  EXPECT_GT(out.compared, count / 3);
  nas::test::ReportOutcome(seed, out);
}

// The fields Explained() leaves out, decoded by the standard: what we show
// for each, whether or not tshark is at hand.
TEST(NasOracle, LeftOutFieldsFollowTheStandard) {
  struct Case {
    int32_t mode;
    const char* hex;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      // Cause octet 3 (0x0D, bit 8 at 0), recommendation octet 3a (0x90),
      // cause value octet 4 (0xB4): cause 52.
      {0, "0B 2A 08 03 0D 90 B4 1C 02 A1 00", "cc.cause", "52"},
      // IMSI with an even digit count: 14 digits, the last half-octet is filler.
      {0, "05 01 4D 08 21 43 51 90 99 99 99 99", "imsi", "23415099999999"},
      // TP-DA of 11 digits: the twelfth half-octet (7) is filler.
      {0,
       "09 01 1E 00 07 00 07 91 44 77 58 10 06 F0 12 01 07 0B 91 44 77 58 10 06 97 00 00 05 E8 32 "
       "9B FD 06",
       "tp.da", "44778501607"},
      // Page mode and dedicated mode or TBF 1111 1111: the spare bits are
      // ignored, the packet channel description and request reference
      // follow (T1' 1).
      {111, "2D 06 3F FF 48 60 7D 23 0D 2E 01 00 2B 29 2B 2B 2B 2B AB 2B 2B 2B 2B", "rr.t1", "1"},
      // Maximum SDU size 10011001: 1520 octets.
      {0, "0A 41 05 03 11 23 91 1F 72 99 40 FF 74 4B 40 40 01 02 03 04 05 06 02 01 21",
       "qos.max_sdu", "1520 octets"},
      // GPRS cell options with an extension of 3 + 1 bits: the power control
      // parameters follow it, ALPHA 0001.
      {111, "01 06 00 90 00 18 5A 6F 21 E0 84 10 AB 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B", "rr.alpha",
       "1"},
      // A packet uplink with a fixed allocation (bitmap 111), P0 1010,
      // BTS_PWR_CTRL_MODE 0, PR_MODE 1, then channel coding 10, TLLI block
      // coding 0, ALPHA 1010 and GAMMA 00100.
      {111, "2D 06 3F 10 48 60 7D 23 0D 2E 01 00 C8 11 FD 33 44 55 66 2B 2B 2B 2B", "rr.gamma",
       "4"},
      // SI 2quater with 12-bit real time differences (one of 0x054, then three
      // empty structures), a report priority description of 10 cells, then
      // 3G measurement parameters with Qsearch_I 1010.
      {111, "05 06 07 00 2A 02 A5 5A 2B 2B 0D 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B", "rr.qsearch_i",
       "10"},
      // SI 2quater whose UTRAN TDD neighbour cells come in the form of
      // earlier releases (1, TDD_ARFCN_INDEX 001): the 3G measurement
      // parameters follow them, Qsearch_I 1001.
      {111, "05 06 07 00 00 23 39 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B", "rr.qsearch_i",
       "9"},
      // Timing advance octet 10001000: value 8 outside GSM 400.
      {1, "06 2B CF 7D 0A E0 7D 05 80 D7 7D 88", "rr.timing_advance", "8"},
      // BS_PA_MFRMS code 110: 8 multiframes.
      {111, "49 06 1B 3D 3C 62 F2 20 00 19 49 BE C9 00 00 95 28 10 00 2B 2B 2B 2B",
       "rr.bs_pa_mfrms", "8"},
      // SI 1 rest octets with an NCH position (H, 01110): the band indicator
      // bit is 0 where the padding pattern has 1, H by its meaning (1900);
      // our record keeps the bit as read.
      {111, "55 06 19 84 12 34 56 00 00 00 00 00 00 00 00 00 00 00 00 E5 04 00 B8",
       "rr.band_indicator", "0"},
      // Range 1024 with F0 set, W(4) to W(10) zero and W(11) not: tshark
      // shows 0 18 362 633, we take W(11) too.
      {111, "55 06 19 84 12 34 56 00 00 00 00 00 00 00 10 00 00 00 00 E5 04 00 2B", "rr.channels",
       "0 18 362 493 633"},
      // Range 128 with W(19) zero and W(20) to W(28) not: we take every
      // non-zero W.
      {111, "55 06 19 8C 12 34 56 78 9A BC DE F1 23 45 67 89 AB CD EF E5 04 00 2B", "rr.channels",
       "36 39 43 45 53 64 65 66 67 70 81 85 88 92 99 101 102 104 118 123 127 129 139 140 146 154 "
       "157 159"},
  };
  for (const Case& c : cases) {
    ErrorTap tap;
    const std::string text = OurText(*testkit::ParseHex(c.hex), c.mode, tap);
    ASSERT_FALSE(text.empty()) << c.hex;
    const Ours o = ReadOurs(text);
    const auto k = o.keys.find(c.key);
    ASSERT_NE(k, o.keys.end()) << c.hex;
    EXPECT_EQ(k->second, std::vector<std::string>{c.value}) << c.hex;
  }
}

}  // namespace
