#include "rrcdecode_json.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "asn1/json.h"
#include "capture/capture.h"
#include "capture/pdu_names.h"
#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/number.h"
#include "cli/output.h"
#include "cli/where.h"
#include "jsonl/writer.h"
#include "nas/lib/json_message.h"

namespace rrcdecode {

namespace {

struct Channel {
  int code;
  const char* type;  // "Type" or "Module.Type"
};

// The channel types of each library and the PDU types they decode, as the
// libraries' own channel tables have them.
constexpr Channel kUmts[] = {
    {0, "Class-definitions.UL-CCCH-Message"},
    {1, "Class-definitions.UL-DCCH-Message"},
    {2, "Class-definitions.DL-CCCH-Message"},
    {3, "Class-definitions.DL-DCCH-Message"},
    {4, "Class-definitions.BCCH-BCH-Message"},
    {5, "Class-definitions.BCCH-FACH-Message"},
    {6, "Class-definitions.PCCH-Message"},
    {7, "Class-definitions.DL-SHCCH-Message"},
    {8, "Class-definitions.UL-SHCCH-Message"},
    {9, "PDU-definitions.HandoverToUTRANCommand"},
    {10, "InformationElements.MasterInformationBlock"},
    {11, "InformationElements.SysInfoType1"},
    {12, "InformationElements.SysInfoType2"},
    {13, "InformationElements.SysInfoType3"},
    {14, "InformationElements.SysInfoType4"},
    {16, "InformationElements.SysInfoType5bis"},
    {17, "InformationElements.SysInfoType6"},
    {18, "InformationElements.SysInfoType7"},
    {57, "Class-definitions.MCCH-Message"},
};
constexpr Channel kLte[] = {
    {0, "UL-CCCH-Message"},
    {1, "UL-DCCH-Message"},
    {2, "DL-CCCH-Message"},
    {3, "DL-DCCH-Message"},
    {4, "BCCH-BCH-Message"},
    {5, "BCCH-DL-SCH-Message"},
    {6, "PCCH-Message"},
    {7, "MCCH-Message"},
    {10, "MasterInformationBlock"},
    {11, "SystemInformationBlockType1"},
    {12, "SystemInformationBlockType2"},
    {13, "SystemInformationBlockType3"},
    {100, "UE-EUTRA-Capability"},
};
// (A channel type's first entry is its JSON type; a later one names a
// type that tshark names for the same octets.)
constexpr Channel kNr[] = {
    {0, "BCCH-BCH-Message"},
    {1, "BCCH-DL-SCH-Message"},
    {2, "PCCH-MessageType"},
    {3, "DL-CCCH-Message"},
    {4, "DL-DCCH-Message"},
    {5, "UL-CCCH-Message"},
    {6, "UL-DCCH-Message"},
    {7, "UL-CCCH1-Message"},
    {100, "UE-NR-Capability"},
    {101, "UE-MRDC-Capability"},
    {104, "RRCReconfiguration"},
    {107, "SIB1"},
    {110, "CellGroupConfig"},
    // PCCH-Message, a SEQUENCE of PCCH-MessageType alone, is encoded as it.
    {2, "PCCH-Message"},
};
constexpr Channel kS1ap[] = {{0, "S1AP-PDU"}};

struct Family {
  const char* sub;     // the subcommand
  const char* set;     // the module set
  const char* tshark;  // the prefix of tshark's dissector names ("" for S1AP)
  const Channel* channels;
  size_t count;
  int mask;  // the part of the channel type that names the channel
};
const Family kFamilies[] = {
    {"umts", "rrc", "rrc.", kUmts, std::size(kUmts), -1},
    {"lte", "lte-rrc", "lte-rrc.", kLte, std::size(kLte), 0xFF},
    {"nr", "nr-rrc", "nr-rrc.", kNr, std::size(kNr), 0xFF},
    {"s1ap", "s1ap", "", kS1ap, std::size(kS1ap), 0},
};

const Family* FamilyOf(const char* sub) {
  for (const Family& f : kFamilies)
    if (strcmp(f.sub, sub) == 0) return &f;
  return nullptr;
}

// The channel type of the library that decodes the PDU a capture's
// dissector names (capture/pdu_names.h); -1 when the library has none.
int ChannelOf(const Family& f, std::string_view dissector) {
  const capture::PduName* pdu = capture::FindPduName(dissector);
  if (pdu == nullptr || strcmp(pdu->set, f.set) != 0) return -1;
  for (size_t i = 0; i < f.count; ++i) {
    std::string_view type = f.channels[i].type;
    const size_t dot = type.find('.');  // "Module.Type"
    if (dot != std::string_view::npos) type.remove_prefix(dot + 1);
    if (type == pdu->type) return f.channels[i].code;
  }
  return -1;
}

// A WCDMA nas-Message decoded in place by the NAS library, its octets
// beside it: {"$hex": "...", "$nas": {"set":...,"message":...,"value":...}},
// or "$error" when the NAS library decodes nothing.
struct NasInPlace {
  int32_t mode;  // the NAS library's mode: 0 uplink, 1 downlink
  static bool Write(void* ctx, const asn1::Schema& s, const asn1::Value* parent, uint32_t index,
                    const asn1::Value* m, std::string& out) {
    if (strcmp(asn1::memberName(s, parent, index), "nas-Message") != 0) return false;
    const int32_t mode = static_cast<NasInPlace*>(ctx)->mode;
    out += "{\"$hex\":";
    jsonl::AppendHex(out, m->bytes, m->count);
    std::string nas;
    if (m->count > 0 && m->bytes[0] == 0) {
      // As the library's text: such octets never reach the NAS decoder.
      out += ",\"$error\":\"not a NAS message (first octet 00)\"";
    } else if (m->count > 0 && nas::AppendNasMessageJson(m->bytes, int32_t(m->count), mode, nas)) {
      out += ",\"$nas\":{";
      out.append(nas, 1, std::string::npos);  // past its leading comma
      out += '}';
    } else {
      out += ",\"$error\":\"no NAS message decoded\"";
    }
    out += '}';
    return true;
  }
};

// An LTE UE capability container decoded in place as the LTE library's text
// decodes it after the message: by its rat-Type, an E-UTRA one as an LTE
// UE-EUTRA-Capability, a UTRA one as a WCDMA InterRATHandoverInfo:
// {"$hex": "...", "$type": "...", "$value": ...} ("$error" and "$partial"
// in place of "$value" when it does not decode). Decoded with trees of
// their own: the message's tree is still being written.
struct CapabilityInPlace {
  std::map<const asn1::Schema*, std::unique_ptr<asn1::Tree>>* trees;

  static bool Write(void* ctx, const asn1::Schema& s, const asn1::Value* parent, uint32_t index,
                    const asn1::Value* m, std::string& out) {
    if (strcmp(asn1::memberName(s, parent, index), "ueCapabilityRAT-Container") != 0) return false;
    const asn1::Value* rat = nullptr;
    for (uint32_t k = 0; k < parent->count; ++k)
      if (strcmp(asn1::memberName(s, parent, k), "rat-Type") == 0) rat = parent->items[k];
    if (rat == nullptr || rat->kind != asn1::Kind::Enumerated) return false;
    const char* set = rat->i == 0 ? "lte-rrc" : rat->i == 1 ? "rrc" : nullptr;
    const char* typeName = rat->i == 0 ? "UE-EUTRA-Capability" : "InterRATHandoverInfo";
    const asn1::Schema* target = set != nullptr ? asn1::schemaByName(set) : nullptr;
    const uint32_t type = target != nullptr ? target->findType(typeName) : asn1::kNoType;
    if (type == asn1::kNoType) return false;
    auto& tree = (*static_cast<CapabilityInPlace*>(ctx)->trees)[target];
    if (!tree) tree = std::make_unique<asn1::Tree>(*target);
    tree->reset();
    const asn1::DecodeResult r = tree->decode(type, m->bytes, m->count);
    out += "{\"$hex\":";
    jsonl::AppendHex(out, m->bytes, m->count);
    out += ",\"$type\":";
    jsonl::AppendString(out, typeName);
    asn1::InPlace ip;
    ip.tree = tree.get();
    if (r) {
      out += ",\"$value\":";
      asn1::appendJson(*target, r.value, out, &ip);
    } else {
      out += ",\"$error\":";
      jsonl::AppendString(out, asn1::statusText(r.status));
      out += ",\"$partial\":";
      asn1::appendJson(*target, r.value, out);
    }
    out += '}';
    return true;
  }
};

// The UE radio capability that an S1AP IE carries, decoded in place as the
// S1AP library's text decodes it (through the LTE library, as an LTE
// UERadioAccessCapabilityInformation): its octets string becomes
// {"$hex": "...", "$type": "UERadioAccessCapabilityInformation", "$value": ...}
// ("$error" and "$partial" in place of "$value" when it does not decode).
// The open type's JSON is found by its exact form: the type name of an open
// type is followed by its value.
void RadioCapabilitiesInPlace(std::string& j, size_t from, asn1::Tree& lte, uint32_t type,
                              std::vector<uint8_t>& octets, const asn1::JsonInner* capabilities) {
  static constexpr std::string_view kOpen = "\"$type\":\"UERadioCapability\",\"$value\":\"";
  for (size_t at = j.find(kOpen, from); at != std::string::npos; at = j.find(kOpen, at)) {
    const size_t hex = at + kOpen.size();
    const size_t end = j.find('"', hex);
    if (end == std::string::npos) return;
    if (!cli::ParseHexInto(std::string_view(j).substr(hex, end - hex), octets)) {
      at = end;
      continue;
    }
    lte.reset();
    const asn1::DecodeResult r = lte.decode(type, octets.data(), octets.size());
    std::string inner = "{\"$hex\":";
    inner.append(j, hex - 1, end + 1 - (hex - 1));
    inner += ",\"$type\":\"UERadioAccessCapabilityInformation\"";
    asn1::InPlace ip;
    ip.tree = &lte;
    if (r) {
      inner += ",\"$value\":";
      asn1::appendJson(lte.schema(), r.value, inner, &ip, capabilities);
    } else {
      inner += ",\"$error\":";
      jsonl::AppendString(inner, asn1::statusText(r.status));
      inner += ",\"$partial\":";
      asn1::appendJson(lte.schema(), r.value, inner);
    }
    inner += '}';
    j.replace(hex - 1, end + 1 - (hex - 1), inner);
    at = hex - 1 + inner.size();
  }
}

class Runner {
 public:
  Runner(const Subcommand& sub, const platform::SiblingLibrary& lib, const JsonRun& run, FILE* out,
         FILE* err)
      : sub_(sub), lib_(lib), run_(run), out_(out), err_(err), family_(FamilyOf(sub.name)) {}

  // One message: line or packet `number` (0: the command line's).
  bool One(int channel, const uint8_t* d, size_t n, const char* unit, long number,
           const std::string* time) {
    const cli::Where where(unit, number);
    if (!run_.json) return Text(channel, d, n, where.c_str(), number, time);
    const asn1::Schema* s = family_ ? asn1::schemaByName(family_->set) : nullptr;
    uint32_t type = asn1::kNoType;
    if (s) {
      const int code = family_->mask < 0 ? channel : channel & family_->mask;
      for (size_t i = 0; i < family_->count && type == asn1::kNoType; ++i)
        if (family_->channels[i].code == code) type = s->findType(family_->channels[i].type);
    }
    if (type == asn1::kNoType) {
      const std::string why =
          std::string(sub_.name) + " has no JSON form for channel type " + std::to_string(channel);
      fprintf(err_, "rrcdecode: %s%s\n", where.c_str(), why.c_str());
      Error(unit, number, time, why);
      return false;
    }
    auto& tree = trees_[s];
    if (!tree) tree = std::make_unique<asn1::Tree>(*s);
    tree->reset();
    const asn1::DecodeResult r = tree->decode(type, d, n);
    std::string& j = line_;
    j.clear();
    const size_t members =
        jsonl::BeginLine(j, unit, number, time != nullptr ? time->c_str() : nullptr);
    j += ",\"library\":";
    jsonl::AppendString(j, sub_.name);
    if (sub_.channel) {
      j += ",\"channel\":";
      j += std::to_string(channel);
    }
    j += ",\"type\":";
    jsonl::AppendString(j, s->typeName(type));
    struct Failed {
      Runner* self;
      const char* where;
      int count = 0;
    } failed{this, where.c_str()};
    asn1::InPlace ip;
    ip.tree = tree.get();
    ip.failedCtx = &failed;
    ip.failed = [](void* ctx, const char* path, const char* t, asn1::Status st) {
      auto* f = static_cast<Failed*>(ctx);
      ++f->count;
      fprintf(f->self->err_, "rrcdecode: %s%s (%s): %s\n", f->where, path, t, asn1::statusText(st));
    };
    // NAS PDUs of WCDMA messages through the NAS library (uplink channels:
    // CCCH, DCCH and SHCCH from the mobile).
    NasInPlace nasInPlace{channel == 0 || channel == 1 || channel == 8 ? 0 : 1};
    asn1::JsonInner inner;
    inner.write = NasInPlace::Write;
    inner.ctx = &nasInPlace;
    const bool umts = strcmp(family_->sub, "umts") == 0;
    CapabilityInPlace capabilityInPlace{&innerTrees_};
    asn1::JsonInner capabilities;
    capabilities.write = CapabilityInPlace::Write;
    capabilities.ctx = &capabilityInPlace;
    const bool lte = strcmp(family_->sub, "lte") == 0;
    if (r) {
      j += ",\"value\":";
      const size_t valueAt = j.size();
      asn1::appendJson(*s, r.value, j, &ip, umts ? &inner : lte ? &capabilities : nullptr);
      if (strcmp(family_->sub, "s1ap") == 0) {
        const asn1::Schema* lte = asn1::schemaByName("lte-rrc");
        const uint32_t capability =
            lte ? lte->findType("UERadioAccessCapabilityInformation") : asn1::kNoType;
        if (capability != asn1::kNoType) {
          auto& lteTree = trees_[lte];
          if (!lteTree) lteTree = std::make_unique<asn1::Tree>(*lte);
          RadioCapabilitiesInPlace(j, valueAt, *lteTree, capability, octets_, &capabilities);
        }
      }
    } else {
      j += ",\"error\":";
      jsonl::AppendString(j, asn1::statusText(r.status));
      j += ",\"partial\":";
      asn1::appendJson(*s, r.value, j);
    }
    jsonl::EndLine(j, members);
    Write(j);
    if (!r) {
      fprintf(err_, "rrcdecode: %s%s did not decode %zu octets as channel type %d: %s\n",
              where.c_str(), sub_.name, n, channel, asn1::statusText(r.status));
      return false;
    }
    return failed.count == 0;
  }

  // In JSON, the line of an input line or packet that gave no message: its
  // error object, so that every one is paired with a line of output.
  void Error(const char* unit, long number, const std::string* time, std::string_view why) {
    if (!run_.json) return;
    line_.clear();
    jsonl::AppendErrorLine(line_, unit, number, time != nullptr ? time->c_str() : nullptr, why);
    Write(line_);
  }

  bool WriteFailed() const { return ferror(out_) != 0; }
  const Family* family() const { return family_; }

 private:
  // The library's own text, after a line naming the packet.
  bool Text(int channel, const uint8_t* d, size_t n, const char* where, long number,
            const std::string* time) {
    int length = 0;
    const uint8_t* data = n ? d : nullptr;
    const char* text =
        sub_.textWith ? sub_.textWith(lib_, channel, run_.values->data(), data, int(n), &length)
        : sub_.text   ? sub_.text(lib_, channel, data, int(n), &length)
                      : nullptr;
    if (text == nullptr) {
      fprintf(err_, "rrcdecode: %s%s did not decode %zu octets as channel type %d\n", where,
              sub_.name, n, channel);
      return false;
    }
    if (time != nullptr) fprintf(out_, "-- packet %ld, time %s\n", number, time->c_str());
    fputs(text, out_);
    if (*text && text[strlen(text) - 1] != '\n') fputc('\n', out_);
    return true;
  }

  const Subcommand& sub_;
  const platform::SiblingLibrary& lib_;
  const JsonRun& run_;
  FILE* out_;
  FILE* err_;
  const Family* family_;
  std::map<const asn1::Schema*, std::unique_ptr<asn1::Tree>> trees_;
  std::map<const asn1::Schema*, std::unique_ptr<asn1::Tree>> innerTrees_;
  std::string line_;
  std::vector<uint8_t> octets_;

  // A failed write's reason is taken at once (cli::Lost): nothing written
  // later would tell it.
  void Write(const std::string& j) {
    if (fwrite(j.data(), 1, j.size(), out_) != j.size()) cli::Lost(out_);
  }
};

int Capture(Runner& runner, const Subcommand& sub, const JsonRun& run, FILE* out, FILE* err) {
  return capture::EachPacket(
      run.pcap, "rrcdecode", out, err, sub.channel && !run.channelGiven ? "--channel" : nullptr,
      [&](int linkType, const capture::Packet& p, const capture::Message& m) {
        int channel = -1;
        if (capture::IsUserLinkType(linkType)) {
          channel = run.channel;
        } else if (runner.family() != nullptr) {
          channel = ChannelOf(*runner.family(), m.dissector);
        }
        if (channel < 0) return capture::Outcome::kSkipped;
        const std::string time = capture::Time(p);
        return runner.One(channel, m.data, m.length, "packet", long(p.number), &time)
                   ? capture::Outcome::kDecoded
                   : capture::Outcome::kFailed;
      },
      [&](const capture::Packet& p, const char* time, std::string_view why) {
        const std::string stamp = time != nullptr ? time : "";
        runner.Error("packet", long(p.number), time != nullptr ? &stamp : nullptr, why);
      });
}

}  // namespace

int RunJsonOrCapture(const Subcommand& sub, const platform::SiblingLibrary& lib, const JsonRun& run,
                     FILE* in, FILE* out, FILE* err) {
  Runner runner(sub, lib, run, out, err);
  if (run.json && runner.family() == nullptr) {
    fprintf(err, "rrcdecode: %s has no JSON form\n", sub.name);
    return 2;
  }
  int status = 0;
  std::vector<uint8_t> bytes;
  // The capture's loop says what was lost, before its totals.
  if (run.pcap != nullptr) return Capture(runner, sub, run, out, err);
  if (run.hex != nullptr && strcmp(run.hex, "-") != 0) {
    if (!cli::ParseHexInto(run.hex, bytes)) {
      fprintf(err, "rrcdecode: bad hex: %s\n", cli::Quote(run.hex).c_str());
      runner.Error("line", 0, nullptr, jsonl::kNotHex);
      status = 1;
    } else {
      status = runner.One(run.channel, bytes.data(), bytes.size(), "line", 0, nullptr) ? 0 : 1;
    }
  } else {
    // One message a line: hex, or channel type and hex when none was given.
    const auto refused = [&](long number, std::string_view why) {
      runner.Error("line", number, nullptr, why);
      return runner.WriteFailed() ? cli::Step::kStop : cli::Step::kFailed;
    };
    const bool good = cli::EachLine(
        in, err, "rrcdecode",
        [&](std::string_view line, long number) {
          int ch = run.channel;
          std::string_view hex = line;
          if (sub.channel && !run.channelGiven) {
            const size_t sp = line.find_first_of(" \t");
            if (sp == std::string_view::npos ||
                !cli::ParseDecimal(line.substr(0, sp), -2147483647L, 2147483647L, ch)) {
              fprintf(err, "rrcdecode: %sexpected <channelType> <hex>\n",
                      cli::Where("line", number).c_str());
              return refused(number, "expected <channelType> <hex>");
            }
            hex = line.substr(sp);
          }
          if (!cli::ParseHexInto(hex, bytes)) {
            const size_t b = hex.find_first_not_of(" \t");
            fprintf(err, "rrcdecode: %sbad hex: %s\n", cli::Where("line", number).c_str(),
                    cli::Quote(hex.substr(b == std::string_view::npos ? hex.size() : b)).c_str());
            return refused(number, jsonl::kNotHex);
          }
          const bool ok = runner.One(ch, bytes.data(), bytes.size(), "line", number, nullptr);
          if (runner.WriteFailed() || cli::Lost(out)) return cli::Step::kStop;
          return ok ? cli::Step::kDone : cli::Step::kFailed;
        },
        [&](long number, std::string_view why) { refused(number, why); });
    if (!good) status = 1;
  }
  if (!cli::Flushed(out, "rrcdecode", err)) return 1;
  return status;
}

}  // namespace rrcdecode
