// nasdecode: prints the NAS decoder library's text of layer-3 messages given
// as hexadecimal, one message per argument or per line of standard input.
//
//   nasdecode [--mode N] [--chosen] [HEX ...]
//   nasdecode --csn1 <Structure> HEX
//   nasdecode --set <Set> HEX
//   nasdecode --extract <Export> [--channel-kind N] [HEX ...]
//   nasdecode --list set|csn1|extract
//
// With --chosen, each message goes through the chosen-data export instead:
// its message code, the slots it wrote, and the identity digits and cause
// written to the identities record are printed.
//
// With --extract, each message goes through one of the ten value exports,
// named as the library exports it (GetNasCellChannelListData, ...), and what
// it wrote into the caller's buffers is printed; "-" stands for an entry it
// left alone. The pseudo-length exports take the message from its
// pseudo-length octet; --channel-kind is GetNasUL_TS_Count's channel kind
// (1 unless given).
//
// --list prints the names --set, --csn1 or --extract take, one a line.
//
// With --csn1, the octets go through that CSN.1 structure's decoder alone;
// its result ("result: N") and the value tree of what it stored are printed.
// With --set, the octets are one message of that message set ("MSC2MS" or
// "Message_set_MSC2MS"), so that an inner layer of a short message (an RP
// message, a TPDU) prints alone: its result, then its tree.
//
// Blanks inside a message are allowed ("05 22 11"), and so are the other
// hex forms every tool reads ("0x" in front, ':' or '-' between octets). On
// standard input, blank lines and lines starting with '#' are skipped. A
// message that does not decode, or a line that is not hexadecimal, gives one
// line on standard error, naming the line and quoting at most its start; so
// does a read error on standard input, a line that holds a NUL byte or one
// longer than cli::kMaxLine (which ends the run), and output that cannot be
// written.
// Exit status: 0 all decoded, 1 any not decoded or lost, 2 a usage error.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/number.h"
#include "cli/output.h"
#include "cli/where.h"
#include "json_capture.h"
#include "nas/catalogue/catalogue.h"
#include "nas/catalogue/csn1_structures.h"
#include "nas/lib/chosen.h"
#include "nas/lib/extract.h"
#include "nas/lib/print_message.h"
#include "nas/print.h"
#include "platform/image_pages.h"
#include "platform/process_end.h"
#include "platform/startup_pool.h"
#include "platform/std_streams.h"
#include "text_batch.h"

namespace {

using nasdecode::kTextCapacity;
using nasdecode::TextBatch;

void NotHex(std::string_view hex, long line) {
  fprintf(stderr, "nasdecode: %snot a hexadecimal message: %s\n", cli::Where("line", line).c_str(),
          cli::Quote(hex).c_str());
}

// The octets of hex, in a buffer kept from message to message; nullptr (said
// on standard error) when hex is no message.
const std::vector<uint8_t>* Octets(std::string_view hex, long line) {
  static std::vector<uint8_t> octets;
  if (!cli::ParseHexInto(hex, octets) || octets.empty()) {
    NotHex(hex, line);
    return nullptr;
  }
  return &octets;
}

bool TooLong(const std::vector<uint8_t>& octets) {
  return octets.size() > static_cast<size_t>(INT32_MAX / 8);
}

// Returns false when the message gave no text.
bool DecodeOne(std::string_view hex, int32_t mode, TextBatch& batch, long line) {
  const std::vector<uint8_t>* octets = Octets(hex, line);
  if (octets == nullptr) return false;
  if (TooLong(*octets)) {
    fprintf(stderr, "nasdecode: %smessage too long\n", cli::Where("line", line).c_str());
    return false;
  }
  char* const text = batch.Next();
  int32_t length = 0;
  nas::PrintNasMessageInto(octets->data(), static_cast<int32_t>(octets->size()), text,
                           kTextCapacity, &length, mode);
  if (length <= 0) {
    fprintf(stderr, "nasdecode: %sno message decoded (mode %d): %s\n",
            cli::Where("line", line).c_str(), mode, cli::Quote(hex).c_str());
    return false;
  }
  batch.Keep(static_cast<size_t>(length));
  return true;
}

// What the chosen-data export wrote: the export runs twice over records
// filled with two different patterns, and a slot or octet that ends up the
// same in both was written.
bool ChosenOne(std::string_view hex, int32_t mode, long line) {
  const auto parsed = cli::ParseHex(hex);
  if (!parsed || parsed->empty() || parsed->size() > static_cast<size_t>(INT32_MAX / 8)) {
    NotHex(hex, line);
    return false;
  }
  const std::vector<uint8_t>& octets = *parsed;
  int16_t code[2] = {0, 0};
  int32_t slots[2][nas::kChosenSlots];
  uint8_t ids[2][nas::kIdentitiesOctets];
  for (int run = 0; run < 2; ++run) {
    for (int32_t& v : slots[run]) v = run == 0 ? 0x55555555 : static_cast<int32_t>(0xAAAAAAAA);
    memset(ids[run], run == 0 ? 0x55 : 0xAA, sizeof ids[run]);
    nas::ChosenOutput out;
    out.messageCode = &code[run];
    out.chosen = slots[run];
    out.slotCount = nas::kChosenSlots;
    out.identities = ids[run];
    out.identitiesSize = nas::kIdentitiesOctets;
    nas::CollectNasDataChosen(octets.data(), static_cast<int32_t>(octets.size()), mode, out);
  }
  auto written = [&](size_t at) { return memcmp(ids[0] + at, ids[1] + at, 4) == 0; };
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | ids[0][at + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
  };
  printf("code: 0x%04X\n", static_cast<unsigned>(static_cast<uint16_t>(code[0])));
  for (size_t i = 0; i < nas::kChosenSlots; ++i)
    if (slots[0][i] == slots[1][i]) printf("slot %zu: %d\n", i, slots[0][i]);
  if (written(nas::kIdentityDigitFlagAt)) {
    printf("identity digits:");
    for (size_t at = nas::kIdentityDigitsAt; at + 4 <= nas::kCauseFlagAt && written(at); at += 4)
      printf(" %d", le32(at));
    printf("\n");
  }
  if (written(nas::kCauseFlagAt)) printf("cause: %d\n", le32(nas::kCauseValueAt));
  return true;
}

// The octets an export wrote: it runs twice over buffers filled with two
// different patterns, and an octet that ends up the same in both was
// written.
class TwoRuns {
 public:
  explicit TwoRuns(size_t size)
      : runs_{std::vector<uint8_t>(size, 0x55), std::vector<uint8_t>(size, 0xAA)} {}
  template <class F>
  void Run(F&& f) {
    for (std::vector<uint8_t>& r : runs_) f(r.data());
  }
  bool Written(size_t at, size_t width = 1) const {
    return at + width <= runs_[0].size() && memcmp(&runs_[0][at], &runs_[1][at], width) == 0;
  }
  bool Any() const {
    for (size_t i = 0; i < runs_[0].size(); ++i)
      if (Written(i)) return true;
    return false;
  }
  const uint8_t* Data() const { return runs_[0].data(); }
  int32_t Int(size_t at) const {
    int32_t v;
    memcpy(&v, Data() + at, sizeof v);
    return v;
  }
  // The written entries of `count` of `width` octets (1, or 4 for 32-bit
  // integers) in decimal, "-" for those left alone.
  void Print(const char* label, size_t count, size_t width) const {
    printf("%s:", label);
    for (size_t i = 0; i < count; ++i) {
      if (!Written(i * width, width)) {
        printf(" -");
      } else if (width == 4) {
        printf(" %d", Int(i * width));
      } else {
        printf(" %u", Data()[i * width]);
      }
    }
    printf("\n");
  }

 private:
  std::vector<uint8_t> runs_[2];
};

// A NUL-ended text as the export wrote it: the octets in front of the last
// one written (its NUL), the printable ones as they are, the others as \xNN
// (a text of raw character codes may hold NULs of its own).
void PrintText(const char* label, const TwoRuns& out, size_t size) {
  size_t n = 0;
  while (n < size && out.Written(n)) ++n;
  printf("%s: ", label);
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint8_t c = out.Data()[i];
    if (c >= 0x20 && c < 0x7F) {
      putchar(c);
    } else {
      printf("\\x%02X", c);
    }
  }
  printf("\n");
}

const char* const kExtractExports[] = {"GetNasNegotiatedQos",         "GetNasAccessPointName",
                                       "GetNasMeasurementReportData", "GetNasTargetInfoData",
                                       "GetNasAMR_ConfigData",        "GetNasSMSMessage",
                                       "GetNasCellChannelListData",   "GetNasMinNumber",
                                       "GetNasRoutingAreaID",         "GetNasUL_TS_Count"};

// The names --set, --csn1 or --extract take, one a line; the exit status.
int List(const char* what) {
  if (strcmp(what, "set") == 0) {
    for (int i = 0; i < nas::kMessageSetCount; ++i)
      printf("%s\n", nas::GetMessageSet(static_cast<nas::MessageSetId>(i)).name);
  } else if (strcmp(what, "csn1") == 0) {
    for (int32_t i = 0; i < nas::Csn1StructureCount(); ++i)
      printf("%s\n", nas::Csn1StructureAt(i).name);
  } else if (strcmp(what, "extract") == 0) {
    for (const char* e : kExtractExports) printf("%s\n", e);
  } else {
    fprintf(stderr, "nasdecode: --list takes set, csn1 or extract, not %s\n",
            cli::Quote(what).c_str());
    return 2;
  }
  return cli::Flushed(stdout, "nasdecode") ? 0 : 1;
}

bool KnownExport(const std::string& name) {
  for (const char* e : kExtractExports)
    if (name == e) return true;
  return false;
}

// Returns false when the export wrote nothing.
bool ExtractOne(const std::string& name, std::string_view hex, int32_t channelKind, long line) {
  const auto parsed = cli::ParseHex(hex);
  if (!parsed || parsed->empty() || parsed->size() > static_cast<size_t>(INT32_MAX / 8)) {
    NotHex(hex, line);
    return false;
  }
  const uint8_t* d = parsed->data();
  const int32_t n = static_cast<int32_t>(parsed->size());
  bool any = false;
  if (name == "GetNasNegotiatedQos") {
    TwoRuns out(4 * nas::kQosValues);
    out.Run([&](uint8_t* b) { nas::ReadNegotiatedQos(d, n, reinterpret_cast<int32_t*>(b)); });
    if ((any = out.Any())) out.Print("qos", nas::kQosValues, 4);
  } else if (name == "GetNasAccessPointName") {
    TwoRuns out(nas::kAccessPointNameOctets);
    out.Run([&](uint8_t* b) { nas::ReadAccessPointName(d, n, reinterpret_cast<char*>(b)); });
    if ((any = out.Any())) PrintText("apn", out, nas::kAccessPointNameOctets);
  } else if (name == "GetNasMeasurementReportData") {
    TwoRuns out(nas::kMeasurementReportOctets);
    out.Run([&](uint8_t* b) { nas::ReadMeasurementReport(d, n, b); });
    if ((any = out.Any())) out.Print("report", nas::kMeasurementReportOctets, 1);
  } else if (name == "GetNasTargetInfoData") {
    TwoRuns out(nas::kTargetOctets);
    out.Run([&](uint8_t* b) { nas::ReadHandoverTarget(d, n, b); });
    if ((any = out.Any())) {
      uint16_t arfcn;
      memcpy(&arfcn, out.Data(), sizeof arfcn);
      printf("arfcn: %u\nncc: %u\nbcc: %u\n", arfcn, out.Data()[2], out.Data()[3]);
    }
  } else if (name == "GetNasAMR_ConfigData") {
    TwoRuns out(nas::kAmrOctets);
    out.Run([&](uint8_t* b) { nas::ReadAmrConfig(d, n, b); });
    if ((any = out.Any())) out.Print("amr", nas::kAmrOctets, 1);
  } else if (name == "GetNasSMSMessage") {
    TwoRuns out(nas::kSmsTextOctets);
    bool whole = true;
    out.Run([&](uint8_t* b) {
      whole = nas::ReadSmsText(d, n, reinterpret_cast<char*>(b), nas::kSmsTextOctets);
    });
    if ((any = out.Any())) PrintText("text", out, nas::kSmsTextOctets);
    // The characters there are shown, but the message is not what it says.
    if (any && !whole) {
      fprintf(stderr, "nasdecode: %sGetNasSMSMessage: the user data is not whole: %s\n",
              cli::Where("line", line).c_str(), cli::Quote(hex).c_str());
      return false;
    }
  } else if (name == "GetNasCellChannelListData") {
    TwoRuns out(4 * nas::kCellChannelEntries);
    int32_t count = 0;
    out.Run([&](uint8_t* b) {
      count = 0;
      nas::ReadCellChannelList(d, n, reinterpret_cast<int32_t*>(b), nas::kCellChannelEntries,
                               &count);
    });
    if ((any = out.Any())) {
      printf("channels:");
      for (int32_t i = 0; i < count; ++i) printf(" %d", out.Int(4 * static_cast<size_t>(i)));
      printf("\ncount: %d\n", count);
    }
  } else if (name == "GetNasMinNumber") {
    TwoRuns out(4 * 32);
    int32_t count = -1;
    out.Run([&](uint8_t* b) {
      nas::ReadCallingNumber(d, n, reinterpret_cast<int32_t*>(b), 32, &count);
    });
    if ((any = count >= 0)) {
      printf("digits:");
      for (int32_t i = 0; i < count; ++i) printf(" %d", out.Int(4 * static_cast<size_t>(i)));
      printf("\ncount: %d\n", count);
    }
  } else if (name == "GetNasRoutingAreaID") {
    TwoRuns out(9);
    out.Run([&](uint8_t* b) { nas::ReadRoutingArea(d, n, b, b + 2, b + 5, b + 8); });
    if ((any = out.Any())) {
      printf("lac: %02X %02X\nmcc: %02X %02X %02X\nmnc: %02X %02X %02X\nrac: %02X\n", out.Data()[0],
             out.Data()[1], out.Data()[2], out.Data()[3], out.Data()[4], out.Data()[5],
             out.Data()[6], out.Data()[7], out.Data()[8]);
    }
  } else {
    TwoRuns out(1);
    out.Run([&](uint8_t* b) { nas::ReadUplinkTimeslotCount(d, n, channelKind, b); });
    if ((any = out.Any())) printf("count: %u\n", out.Data()[0]);
  }
  if (!any)
    fprintf(stderr, "nasdecode: %s%s wrote nothing: %s\n", cli::Where("line", line).c_str(),
            name.c_str(), cli::Quote(hex).c_str());
  return any;
}

// rp: the RP layer the tree's TPDU belongs to, as CP-DATA would have told
// the printer; nullptr when the tree is no RP message.
void PrintTree(const nas::NasValue* value, const nas::RpLayerState* rp = nullptr) {
  std::vector<char> text(kTextCapacity, '\0');
  int32_t length = 0;
  nas::NasText out(text.data(), text.size(), &length);
  if (rp != nullptr) out.memory.rp = *rp;
  nas::PrintValue(value, 0, out);
  fwrite(out.Data(), 1, out.Size(), stdout);
  if (out.Size() > 0 && out.Data()[out.Size() - 1] != '\n') fputc('\n', stdout);
}

// What one decoder made of a message: its result, its tree, and the RP layer
// the tree's TPDU belongs to when the tree is an RP message.
struct Decoded {
  nas::DecodeResult result = -1;
  std::unique_ptr<nas::NasValue> value;
  std::optional<nas::RpLayerState> rp;
};

// Prints the result and the tree that `decode` makes of the octets of hex.
// Exit status 0 when the result is 0 or more, 1 when it is not or hex is no
// message (refused as a message is anywhere, not as a wrong argument).
int DecodeAndPrint(const std::string& hex,
                   const std::function<Decoded(const std::vector<uint8_t>&)>& decode) {
  const auto parsed = cli::ParseHex(hex);
  if (!parsed) {
    NotHex(hex, 0);
    return 1;
  }
  const std::vector<uint8_t>& octets = *parsed;
  if (octets.size() > static_cast<size_t>(INT32_MAX / 8)) {
    fprintf(stderr, "nasdecode: message too long\n");
    return 1;
  }
  const Decoded d = decode(octets);
  printf("result: %d\n", d.result);
  if (d.value) PrintTree(d.value.get(), d.rp ? &*d.rp : nullptr);
  if (!cli::Flushed(stdout, "nasdecode")) return 1;
  return d.result >= 0 ? 0 : 1;
}

int DecodeStructure(const char* name, const std::string& hex) {
  const nas::Csn1Structure* s = nas::FindCsn1Structure(name);
  if (s == nullptr) {
    fprintf(stderr, "nasdecode: no CSN.1 structure %s\n", name);
    return 2;
  }
  return DecodeAndPrint(hex, [s](const std::vector<uint8_t>& octets) {
    Decoded d;
    d.value.reset(s->decodeAndConvert(nas::BitSource(octets.data(), octets.size()), &d.result));
    return d;
  });
}

bool FindSet(const char* name, nas::MessageSetId* id) {
  for (int i = 0; i < nas::kMessageSetCount; ++i) {
    const nas::MessageSetInfo& s = nas::GetMessageSet(static_cast<nas::MessageSetId>(i));
    if (strcmp(name, s.name) == 0 || strcmp(name, s.typeName) == 0) {
      *id = static_cast<nas::MessageSetId>(i);
      return true;
    }
  }
  return false;
}

nas::NasValue* DecodeNested(nas::MessageSetId set, const uint8_t* data, int32_t bitLength) {
  return nas::DecodeMessageSetToValue(set, data, bitLength);
}

int DecodeWithSet(const char* name, const std::string& hex) {
  nas::MessageSetId id;
  if (!FindSet(name, &id)) {
    fprintf(stderr, "nasdecode: no message set %s\n", name);
    return 2;
  }
  return DecodeAndPrint(hex, [id](const std::vector<uint8_t>& octets) {
    nas::SetNestedDecoder(DecodeNested);
    Decoded d;
    d.value.reset(nas::DecodeMessageSetToValue(id, octets.data(),
                                               static_cast<int32_t>(octets.size() * 8), &d.result));
    // An RP message printed alone opens its TPDU as it would inside CP-DATA:
    // by its own first octet.
    nas::RpLayerState rp;
    nas::MessageSetId inner;
    if ((id == nas::kSetMSC2MS || id == nas::kSetMS2MSC) &&
        nas::SmsInnerLayer("CPUserData", octets.data(), static_cast<uint32_t>(octets.size()), &rp,
                           &inner))
      d.rp = rp;
    return d;
  });
}

void Usage(FILE* to = stderr) {
  fprintf(to,
          "usage: nasdecode [--mode N] [--chosen] [HEX ...]  (HEX lines on standard input when "
          "none)\n"
          "       nasdecode --csn1 <Structure> HEX\n"
          "       nasdecode --set <Set> HEX\n"
          "       nasdecode --extract <Export> [--channel-kind N] [HEX ...]\n"
          "       nasdecode --list set|csn1|extract  (the names --set, --csn1 and --extract "
          "take)\n"
          "       nasdecode [--mode N] [--json] [--pcap FILE] [HEX ...]  (--json: one JSON "
          "object a message; --pcap: the messages of a capture)\n");
}

// A number argument of an option, in decimal; the usage status when it is
// none.
bool NumberArgument(const char* what, const char* text, long min, long max, int32_t& value) {
  if (cli::ParseDecimal(text, min, max, value)) return true;
  fprintf(stderr, "nasdecode: bad %s: %s\n", what, cli::Quote(text).c_str());
  return false;
}

// Everything is written: the run ends here, without the static destructors.
// What they would give back (the type descriptors' blocks, the decoders'
// memory, a sibling library and its runtime) goes with the process anyway,
// and giving it back piece by piece costs a short run about a millisecond.
// (The sanitizer builds end normally, for their leak check.)
int End(int status) {
#if !defined(__SANITIZE_ADDRESS__)
  fflush(stderr);
  platform::EndProcessNow(status);
#else
  return status;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // A run touches code all over the program: its pages come in one call.
  platform::MapImageReadOnlyPages(reinterpret_cast<const void*>(&Usage));
  platform::OpenStandardStreams();
  // One run, then the process ends: its arenas and output may come from
  // the startup pool.
  platform::EnableStartupPool();
  cli::ReadStandardInputInLargeBlocks();
  int32_t mode = 1;
  bool chosen = false;
  std::string extract;
  int32_t channelKind = 1;
  std::vector<std::string> messages;
  bool json = false, modeGiven = false;
  const char* pcap = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool csn1 = strcmp(argv[i], "--csn1") == 0;
    if (csn1 || strcmp(argv[i], "--set") == 0) {
      if (i + 2 >= argc) return Usage(), 2;
      // The rest is the message: an option there, or one of a capture or
      // of JSON before, would be taken for it or left unsaid.
      const char* other = json ? "--json" : pcap ? "--pcap" : nullptr;
      for (int k = i + 2; k < argc && other == nullptr; ++k)
        if (strncmp(argv[k], "--", 2) == 0) other = argv[k];
      if (other != nullptr) {
        fprintf(stderr, "nasdecode: %s and %s cannot go together\n", argv[i],
                cli::Quote(other).c_str());
        return 2;
      }
      std::string hex;
      for (int k = i + 2; k < argc; ++k) hex += argv[k];
      return csn1 ? DecodeStructure(argv[i + 1], hex) : DecodeWithSet(argv[i + 1], hex);
    }
    if (strcmp(argv[i], "--list") == 0) {
      if (i + 2 != argc) {
        fprintf(stderr, "nasdecode: --list takes one word: set, csn1 or extract\n");
        return 2;
      }
      return List(argv[i + 1]);
    }
    if (strcmp(argv[i], "--mode") == 0 || strcmp(argv[i], "-m") == 0) {
      if (i + 1 >= argc) return Usage(), 2;
      if (!NumberArgument("mode", argv[++i], 0, 999, mode)) return 2;
      modeGiven = true;
    } else if (strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (strcmp(argv[i], "--pcap") == 0) {
      if (i + 1 >= argc) {
        fprintf(stderr, "nasdecode: --pcap needs a file\n");
        return 2;
      }
      pcap = argv[++i];
    } else if (strcmp(argv[i], "--chosen") == 0) {
      chosen = true;
    } else if (strcmp(argv[i], "--extract") == 0) {
      if (i + 1 >= argc) return Usage(), 2;
      extract = argv[++i];
      if (!KnownExport(extract)) {
        fprintf(stderr, "nasdecode: no value export %s\n", cli::Quote(extract).c_str());
        return 2;
      }
    } else if (strcmp(argv[i], "--channel-kind") == 0) {
      if (i + 1 >= argc) return Usage(), 2;
      if (!NumberArgument("channel kind", argv[++i], INT32_MIN, INT32_MAX, channelKind)) return 2;
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return cli::Flushed(stdout, "nasdecode") ? 0 : 1;
    } else if (argv[i][0] == '-') {
      // No message starts with '-': a mistyped option is not decoded as one.
      fprintf(stderr, "nasdecode: unknown option %s\n", cli::Quote(argv[i]).c_str());
      return Usage(), 2;
    } else {
      messages.emplace_back(argv[i]);
    }
  }
  TextBatch batch;
  if ((json || pcap) && (chosen || !extract.empty() || (pcap && !messages.empty()))) {
    fprintf(stderr, "nasdecode: --json and --pcap take neither --chosen, --extract nor HEX\n");
    return 2;
  }
  if (pcap) return End(nasdecode::RunCapture(pcap, mode, modeGiven, json, batch));
  auto one = [&](std::string_view m, long line) {
    if (json) return nasdecode::JsonOne(std::string(m), mode, line);
    if (!extract.empty()) return ExtractOne(extract, m, channelKind, line);
    return chosen ? ChosenOne(m, mode, line) : DecodeOne(m, mode, batch, line);
  };
  bool allGood = true;
  if (!messages.empty()) {
    for (const std::string& m : messages) {
      allGood = one(m, 0) && allGood;
      batch.Write();
      if (cli::Lost(stdout)) break;
    }
  } else {
    if (json || chosen || !extract.empty()) {
      // A buffer of our own: given none, the C library keeps its own size.
      static char outBuffer[1 << 16];
      setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);  // before anything touches stdout
    } else {
      // The texts go out in the batch's blocks, each in one write: a buffer
      // of the C library's would take a copy of them first.
      setvbuf(stdout, nullptr, _IONBF, 0);
    }
    allGood = cli::EachLine(
        stdin, stderr, "nasdecode",
        [&](std::string_view line, long number) {
          const bool ok = one(line, number);
          // Nobody gets what is printed from here on.
          if (cli::Lost(stdout)) return cli::Step::kStop;
          return ok ? cli::Step::kDone : cli::Step::kFailed;
        },
        [&](long number, std::string_view why) {
          if (json) nasdecode::JsonError(number, why);
        });
    batch.Write();
  }
  const bool written = cli::Flushed(stdout, "nasdecode");
  return End(allGood && written ? 0 : 1);
}
