#include "nas/lib/extract.h"

#include <string.h>

#include <initializer_list>

#include "nas/catalogue/catalogue.h"
#include "nas/value_arena.h"

namespace nas {

namespace {

// The record of one decoded message of the set; null when the message does
// not decode or is of another kind.
//
// The record is not zeroed: a set's union is as large as its largest message
// (hundreds of KB for the pseudo-length set) and zeroing it cost far more than
// the decode. Nothing is read unless the decode succeeded with a kind the
// reader asked for, and then the set decoder has zeroed that kind's record
// but for its CSN.1 records. Those are read only where their decoder ran and
// cleared them first: behind a presence flag zeroed with the rest, or the
// immediate assignment's rest octets, decoded (from no bits, maybe) on every
// path that succeeds. And from them only what the converter reads too:
// values, presence flags, counts, list items under their count.
template <class Set>
class Decoded {
 public:
  using Decoder = DecodeResult (*)(const uint8_t*, Set*, int32_t);
  // A whole message of `length` octets.
  Decoded(Decoder decode, MessageSetId set, const char* message, const uint8_t* data,
          int32_t length)
      : Decoded(decode, set, {message}, data,
                length > 0 && length <= INT32_MAX / 8 ? length * 8 : 0) {}
  // A message of one of the named kinds, `bits` long (a message nested in
  // another's member).
  Decoded(Decoder decode, MessageSetId set, std::initializer_list<const char*> messages,
          const uint8_t* data, int32_t bits) {
    if (data == nullptr || bits <= 0 || decode(data, record_.get(), bits) < 0) return;
    for (const char* m : messages)
      if (record_.get()->kind == MessageKind(set, m)) ok_ = true;
  }
  explicit operator bool() const { return ok_; }
  int32_t kind() const { return ok_ ? record_.get()->kind : 0; }
  const Set* operator->() const { return ok_ ? record_.get() : nullptr; }

 private:
  ValueArenaScope arena_;
  ScratchRecord<Set> record_{typename ScratchRecord<Set>::Unzeroed{}};
  bool ok_ = false;
};

// A reader that runs out of memory part-way has written nothing that
// matters more than the exception: it is swallowed at the export boundary.
template <class F>
void Quietly(F&& read) {
  try {
    read();
  } catch (...) {
  }
}

int32_t BitRate(int32_t v) {
  if (v >= 64 && v <= 127) return 8 * v - 448;
  if (v >= 128 && v <= 254) return 64 * (v - 119);
  if (v == 255) return 0;
  return v;
}

int32_t ExtendedBitRate(int32_t v) {
  if (v >= 1 && v <= 74) return 100 * v + 8600;
  if (v >= 75 && v <= 186) return 1000 * v - 58000;
  if (v >= 187 && v <= 250) return 2000 * v - 244000;
  return v;
}

}  // namespace

int32_t MessageKind(MessageSetId set, const char* name) {
  const MessageSetInfo& s = GetMessageSet(set);
  for (int32_t i = 0; i < s.count; ++i)
    if (strcmp(s.messages[i].name, name) == 0) return s.messages[i].kind;
  return 0;
}

void ReadCallingNumber(const uint8_t* data, int32_t length, int32_t* digits, size_t capacity,
                       int32_t* count) {
  Quietly([&] {
    Decoded<rec::Message_set_L3Downlink> r(DecodeMessageSet_L3Downlink, kSetL3Downlink, "SETUP_DN",
                                           data, length);
    if (!r || !r->message.SETUP_DN.CallingPartyBcdNum_present || digits == nullptr ||
        count == nullptr)
      return;
    const auto& number = r->message.SETUP_DN.CallingPartyBcdNum.digits;
    int32_t n = number.count < 0 ? 0 : number.count;
    if (n > 32) n = 32;
    if (static_cast<size_t>(n) > capacity) n = static_cast<int32_t>(capacity);
    for (int32_t i = 0; i < n; ++i) digits[i] = static_cast<int32_t>(number.item[i]);
    *count = n;
  });
}

void ReadRoutingArea(const uint8_t* data, int32_t length, uint8_t lac[2], uint8_t mcc[3],
                     uint8_t mnc[3], uint8_t rac[1]) {
  Quietly([&] {
    Decoded<rec::Message_set_L3Downlink> r(DecodeMessageSet_L3Downlink, kSetL3Downlink,
                                           "ROUTING_AREA_UPDATE_ACCEPT_DN", data, length);
    if (!r) return;
    const auto& ra = r->message.ROUTING_AREA_UPDATE_ACCEPT_DN.RoutingAreaId;
    if (lac != nullptr) memcpy(lac, ra.lac, 2);
    if (mcc != nullptr) {
      mcc[0] = static_cast<uint8_t>(ra.mcc1);
      mcc[1] = static_cast<uint8_t>(ra.mcc2);
      mcc[2] = static_cast<uint8_t>(ra.mcc3);
    }
    if (mnc != nullptr) {
      mnc[0] = static_cast<uint8_t>(ra.mnc1);
      mnc[1] = static_cast<uint8_t>(ra.mnc2);
      mnc[2] = static_cast<uint8_t>(ra.mnc3);
    }
    if (rac != nullptr) rac[0] = ra.rac[0];
  });
}

void ReadMeasurementReport(const uint8_t* data, int32_t length, uint8_t* report) {
  Quietly([&] {
    Decoded<rec::Message_set_RRUplink> r(DecodeMessageSet_RRUplink, kSetRRUplink,
                                         "MEASUREMENT_REPORT_UP", data, length);
    if (!r || report == nullptr) return;
    using M = MeasurementResults;
    const M& m = r->message.MEASUREMENT_REPORT_UP.MeasurementResults;
    const M::Field serving[] = {M::kBaUsed,
                                M::kDtxUsed,
                                M::kRxlevFullServingCell,
                                M::kRxlevSubServingCell,
                                M::kRxqualFullServingCell,
                                M::kRxqualSubServingCell};
    int i = 0;
    for (M::Field f : serving) report[i++] = static_cast<uint8_t>(m.value[f]);
    uint32_t n = m.value[M::kNoNcellM];
    if (n > 6) n = 0;
    report[6] = static_cast<uint8_t>(n);
    // The count is the report's own; entries the list does not hold read as
    // 0: the results are no CSN.1 record, so the set decoder zeroes them with
    // the rest of the message's record.
    for (uint32_t k = 0; k < n; ++k) {
      const MeasurementSingleResult& e = m.measurements.entries.item[k];
      report[7 + 3 * k] = static_cast<uint8_t>(e.bsicNcell);
      report[8 + 3 * k] = static_cast<uint8_t>(e.bcchFreqNcell);
      report[9 + 3 * k] = static_cast<uint8_t>(e.rxlevNcell);
    }
  });
}

namespace {

// The characters of a TPDU's user data, their low octets, NUL-ended; false
// when the user data is not whole.
bool CopyUserData(const TP_UD& ud, char* text, size_t capacity) {
  const bool whole = ud.notWholePresent == 0;
  if (text == nullptr || capacity == 0) return whole;
  size_t n = ud.chars.count < 0 ? 0 : static_cast<size_t>(ud.chars.count);
  if (n > 160) n = 160;
  if (n > capacity - 1) n = capacity - 1;
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(ud.chars.item[i] & 0xFF);
  text[n] = '\0';
  return whole;
}

}  // namespace

bool ReadSmsText(const uint8_t* data, int32_t length, char* text, size_t capacity) {
  bool whole = true;
  Quietly([&] {
    Decoded<rec::Message_set_CM_CP> cp(DecodeMessageSet_CM_CP, kSetCM_CP, "CP_DATA", data, length);
    if (!cp) return;
    const rec::CP_DATA& c = cp->message.CP_DATA;
    if (c.CPUserData_bits < 8) return;
    const bool fromNetwork = (c.CPUserData[0] & 1) != 0;
    if (fromNetwork) {
      Decoded<rec::Message_set_MSC2MS> rp(DecodeMessageSet_MSC2MS, kSetMSC2MS, {"RP_DATA_MSC2MS"},
                                          c.CPUserData, c.CPUserData_bits);
      if (!rp) return;
      const rec::RP_DATA_MSC2MS& r = rp->message.RP_DATA_MSC2MS;
      Decoded<rec::Message_set_SC2MS> tpdu(DecodeMessageSet_SC2MS, kSetSC2MS,
                                           {"SMS_DELIVER", "SMS_STATUS_REPORT"}, r.RP_UserData,
                                           r.RP_UserData_bits);
      if (tpdu.kind() == MessageKind(kSetSC2MS, "SMS_DELIVER")) {
        whole = CopyUserData(tpdu->message.SMS_DELIVER.TP_UD, text, capacity);
      } else if (tpdu && tpdu->message.SMS_STATUS_REPORT.TP_UD_present) {
        whole = CopyUserData(tpdu->message.SMS_STATUS_REPORT.TP_UD, text, capacity);
      }
    } else {
      Decoded<rec::Message_set_MS2MSC> rp(DecodeMessageSet_MS2MSC, kSetMS2MSC, {"RP_DATA_MS2MSC"},
                                          c.CPUserData, c.CPUserData_bits);
      if (!rp) return;
      const rec::RP_DATA_MS2MSC& r = rp->message.RP_DATA_MS2MSC;
      Decoded<rec::Message_set_MS2SC> tpdu(DecodeMessageSet_MS2SC, kSetMS2SC, {"SMS_SUBMIT"},
                                           r.RP_UserData, r.RP_UserData_bits);
      if (tpdu) whole = CopyUserData(tpdu->message.SMS_SUBMIT.TP_UD, text, capacity);
    }
  });
  return whole;
}

void ReadNegotiatedQos(const uint8_t* data, int32_t length, int32_t* qos) {
  Quietly([&] {
    Decoded<rec::Message_set_XTIDDownlink> r(DecodeMessageSet_XTIDDownlink, kSetXTIDDownlink,
                                             "ACTIVATE_PDP_CONTEXT_ACCEPT_DN", data, length);
    if (!r || qos == nullptr) return;
    // The element's fields stand in the order the caller's record has them.
    const QualityOfServ& q = r->message.ACTIVATE_PDP_CONTEXT_ACCEPT_DN.NegotiatedQos;
    static_assert(QualityOfServ::kFieldCount == kQosValues);
    for (size_t i = 0; i < kQosValues; ++i) qos[i] = static_cast<int32_t>(q.value[i]);
    ConvertQosUnits(qos);
  });
}

void ReadAccessPointName(const uint8_t* data, int32_t length, char* apn) {
  Quietly([&] {
    Decoded<rec::Message_set_XTIDUplink> r(DecodeMessageSet_XTIDUplink, kSetXTIDUplink,
                                           "ACTIVATE_PDP_CONTEXT_REQUEST_UP", data, length);
    if (!r || apn == nullptr) return;
    const auto& request = r->message.ACTIVATE_PDP_CONTEXT_REQUEST_UP;
    if (!request.AccessPointName_present) return;
    const auto& text = request.AccessPointName.text;
    size_t n = text.count > 0 ? static_cast<size_t>(text.count) / 8 : 0;
    if (n > kAccessPointNameOctets - 1) n = kAccessPointNameOctets - 1;
    memcpy(apn, text.bits, n);
    apn[n] = '\0';
  });
}

void ReadHandoverTarget(const uint8_t* data, int32_t length, uint8_t* target) {
  Quietly([&] {
    Decoded<rec::Message_set_RRDownlink> r(DecodeMessageSet_RRDownlink, kSetRRDownlink,
                                           "HANDOVER_COMMAND_DN", data, length);
    if (!r || target == nullptr) return;
    const CellDescription& cell = r->message.HANDOVER_COMMAND_DN.CellDescription;
    const uint16_t arfcn = static_cast<uint16_t>((cell.bcchArfcnHigh << 8) | cell.bcchArfcnLow);
    memcpy(target, &arfcn, sizeof arfcn);
    target[2] = static_cast<uint8_t>(cell.ncc);
    target[3] = static_cast<uint8_t>(cell.bcc);
  });
}

void ReadAmrConfig(const uint8_t* data, int32_t length, uint8_t* amr) {
  Quietly([&] {
    Decoded<rec::Message_set_RRDownlink> r(
        DecodeMessageSet_RRDownlink, kSetRRDownlink,
        {"HANDOVER_COMMAND_DN", "ASSIGNMENT_COMMAND_DN", "CHANNEL_MODE_MODIFY_DN"}, data,
        length > 0 && length <= INT32_MAX / 8 ? length * 8 : 0);
    if (!r || amr == nullptr) return;
    const rec::MultirateSpeechCfgIE* cfg = nullptr;
    const auto& m = r->message;
    if (r.kind() == MessageKind(kSetRRDownlink, "HANDOVER_COMMAND_DN")) {
      if (m.HANDOVER_COMMAND_DN.MultiRateCfg_present) cfg = &m.HANDOVER_COMMAND_DN.MultiRateCfg;
    } else if (r.kind() == MessageKind(kSetRRDownlink, "ASSIGNMENT_COMMAND_DN")) {
      if (m.ASSIGNMENT_COMMAND_DN.MultiRateCfg_present) cfg = &m.ASSIGNMENT_COMMAND_DN.MultiRateCfg;
    } else if (m.CHANNEL_MODE_MODIFY_DN.MultiRateCfg_present) {
      cfg = &m.CHANNEL_MODE_MODIFY_DN.MultiRateCfg;
    }
    if (cfg == nullptr) return;
    amr[0] = cfg->MR_version;
    amr[1] = cfg->NSCB;
    amr[2] = cfg->ICMI;
    amr[3] = cfg->Start_mode;
    // The codec set is eight flags in the element, the first read being the
    // octet's top bit; the caller's byte holds the whole set.
    const uint8_t modes[8] = {cfg->Set_of_AMR_codec_modes1, cfg->Set_of_AMR_codec_modes2,
                              cfg->Set_of_AMR_codec_modes3, cfg->Set_of_AMR_codec_modes4,
                              cfg->Set_of_AMR_codec_modes5, cfg->Set_of_AMR_codec_modes6,
                              cfg->Set_of_AMR_codec_modes7, cfg->Set_of_AMR_codec_modes8};
    uint8_t set = 0;
    for (uint8_t flag : modes) set = static_cast<uint8_t>(set << 1 | (flag & 1));
    amr[4] = set;
    // Entries beyond the element's list are not written.
    const int32_t n = cfg->codec.list.count < 0 ? 0 : cfg->codec.list.count;
    for (int32_t i = 0; i < 3 && i < n; ++i) {
      amr[5 + i] = cfg->codec.list.item[i].Threshold;
      amr[8 + i] = cfg->codec.list.item[i].Hysteresis;
    }
  });
}

void ReadCellChannelList(const uint8_t* data, int32_t length, int32_t* arfcns, size_t capacity,
                         int32_t* count) {
  Quietly([&] {
    Decoded<rec::Message_set_RRPLENDownlink> r(DecodeMessageSet_RRPLENDownlink, kSetRRPLENDownlink,
                                               "SYSTEM_INFORMATION_TYPE_5_DN", data, length);
    if (!r || arfcns == nullptr || count == nullptr) return;
    uint16_t channels[kCellChannelEntries];
    const int n =
        FrequencyListChannels(r->message.SYSTEM_INFORMATION_TYPE_5_DN.BcchFrequencyList.list,
                              channels, static_cast<int>(kCellChannelEntries));
    const size_t room = capacity < kCellChannelEntries ? capacity : kCellChannelEntries;
    for (int i = 0; i < n && *count >= 0 && static_cast<size_t>(*count) < room; ++i)
      arfcns[(*count)++] = channels[i];
  });
}

void ReadUplinkTimeslotCount(const uint8_t* data, int32_t length, int32_t channelKind,
                             uint8_t* count) {
  if (channelKind != 1 || count == nullptr) return;
  *count = 0;
  Quietly([&] {
    Decoded<rec::Message_set_RRPLENDownlink> r(DecodeMessageSet_RRPLENDownlink, kSetRRPLENDownlink,
                                               "IMMEDIATE_ASSIGNMENT_DN", data, length);
    if (!r) return;
    const auto& rest = r->message.IMMEDIATE_ASSIGNMENT_DN.IaRestOctets;
    if (!rest.EGPRS_Packet_Uplink_Assignment_present) return;
    const auto& up = rest.EGPRS_Packet_Uplink_Assignment;
    // Each list holds at most 20 items.
    auto items = [](int32_t c) { return c < 0 ? 0 : (c > 20 ? 20 : c); };
    *count = static_cast<uint8_t>((up.USF_present ? 1 : 0) + items(up.Additional_USF.list.count) +
                                  items(up.Additional_USF2.list.count));
  });
}

void ConvertQosUnits(int32_t qos[kQosValues]) {
  int32_t& sdu = qos[8];
  if (sdu >= 1 && sdu <= 150) {
    sdu *= 10;
  } else if (sdu >= 151 && sdu <= 153) {
    static const int32_t kLarge[] = {1502, 1510, 1520};
    sdu = kLarge[sdu - 151];
  }
  for (int i : {9, 10, 15, 16}) qos[i] = BitRate(qos[i]);
  int32_t& delay = qos[13];
  if (delay >= 1 && delay <= 15) {
    delay *= 10;
  } else if (delay >= 16 && delay <= 31) {
    delay = 50 * delay - 600;
  } else if (delay >= 32 && delay <= 62) {
    delay = 100 * delay - 2200;
  } else {
    delay = 0;
  }
  for (int i = 19; i <= 22; ++i) qos[i] = ExtendedBitRate(qos[i]);
}

}  // namespace nas
