/*
 * Keeps the table of decoder libraries and runs one command line against it. Run picks the
 * subcommand, sorts the arguments into options and plain words, settles text or kind and the
 * channel type, and only then loads the library. JSON and capture runs are handed to
 * RunJsonOrCapture; otherwise one lambda decodes either the message from the command line or the
 * lines of the input. In those plain runs a wrong command line or a library that does not load
 * returns 2, a failed message or failed output 1.
 */
#include "rrcdecode.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "cli/hex.h"
#include "cli/lines.h"
#include "cli/number.h"
#include "cli/output.h"
#include "cli/where.h"
#include "rrcdecode_json.h"

namespace rrcdecode {

namespace {

// Built at the first call, so Register works from the initialiser of a static object in another
// source file, whatever order those run in.
std::vector<Subcommand>& Table() {
  static std::vector<Subcommand> table;
  return table;
}

// Numbers are decimal, so that "08" is eight and a batch line "010 <hex>"
// channel type ten; flags may be written in hex with "0x" in front.
bool ParseInt(const char* s, int& v) {
  // The digits are checked before strtoul, which would by itself accept a sign, blanks or a second
  // "0x". Eight digits at most fit an unsigned long of 32 bits; of those, 0x7FFFFFFF passes and
  // 0x80000000 is refused.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const size_t digits = strlen(s + 2);
    if (digits == 0 || digits > 8 || strspn(s + 2, "0123456789abcdefABCDEF") != digits)
      return false;
    unsigned long x = strtoul(s + 2, nullptr, 16);
    if (x > 2147483647UL) return false;
    v = int(x);
    return true;
  }
  return cli::ParseDecimal(s, -2147483647L, 2147483647L, v);
}

void Usage(FILE* err, const std::vector<Subcommand>& subs) {
  fprintf(err,
          "usage: rrcdecode <library> [--channel N] [--kind] [--<option> V]... [<hex>|-]\n"
          "       rrcdecode <library> [text|kind] [<channelType>] [<hex>|-]\n"
          "  --json: one JSON object a message; --pcap FILE: the messages of a capture\n"
          "libraries:");
  for (const Subcommand& s : subs) fprintf(err, " %s", s.name);
  fprintf(err, "%s\n", subs.empty() ? " (none)" : "");
  for (const Subcommand& s : subs)
    for (const Option& o : s.options)
      if (o.isSwitch)
        fprintf(err, "  %s --%s: %s\n", s.name, o.name, o.sets);
      else
        fprintf(err, "  %s --%s V: %s (default %d)\n", s.name, o.name, o.sets, o.value);
}

// What the library was handed, for the line that says it refused it: the
// library does not tell an unknown channel type from a bad message.
std::string Refused(bool hasChannel, int channel, size_t octets) {
  // Room for the longest case: 20 digits of size, 11 characters of channel and 61 of fixed text
  // make 92, and the NUL 93.
  char text[96];
  if (hasChannel)
    snprintf(text, sizeof text,
             "%zu octets as channel type %d (unknown type or not such a message)", octets, channel);
  else
    snprintf(text, sizeof text, "%zu octets (not a message it decodes)", octets);
  return text;
}

}  // namespace

// The constant result lets a call stand as the initialiser of a variable. The entry is copied, and
// a later call may move the table's entries, so pointers to them must not be kept while
// registering goes on.
bool Register(const Subcommand& sub) {
  Table().push_back(sub);
  return true;
}

const std::vector<Subcommand>& Registered() {
  return Table();
}

int Run(int argc, const char* const* argv, const std::vector<Subcommand>& subs, const char* folder,
        FILE* in, FILE* out, FILE* err) {
  int a = 1;
  if (a >= argc) {
    Usage(err, subs);
    return 2;
  }
  if (strcmp(argv[a], "--help") == 0 || strcmp(argv[a], "-h") == 0) {
    Usage(out, subs);
    return cli::Flushed(out, "rrcdecode", err) ? 0 : 1;
  }
  const Subcommand* sub = nullptr;
  // No break at a match: of two entries with the same name the later one wins.
  for (const Subcommand& s : subs)
    if (strcmp(s.name, argv[a]) == 0) sub = &s;
  if (sub == nullptr) {
    fprintf(err, "rrcdecode: unknown library %s\n", argv[a]);
    Usage(err, subs);
    return 2;
  }
  ++a;
  // Options first, wherever they stand; the words left are read by position.
  bool kind = false, kindGiven = false;
  int channel = 0;
  bool channelGiven = false;
  std::vector<int> values;
  // Runs parallel to sub->options: values[i] belongs to options[i] and starts at its default. The
  // calls that take values get the array in this order.
  for (const Option& o : sub->options) values.push_back(o.value);
  std::vector<const char*> words;
  JsonRun jsonRun;
  for (; a < argc; ++a) {
    const char* arg = argv[a];
    // A lone "-" has no second dash, so it counts as a word and later selects standard input.
    if (strncmp(arg, "--", 2) != 0) {
      words.push_back(arg);
      continue;
    }
    const char* name = arg + 2;
    if (strcmp(name, "help") == 0) {
      Usage(out, subs);
      return cli::Flushed(out, "rrcdecode", err) ? 0 : 1;
    }
    if (strcmp(name, "kind") == 0) {
      kind = kindGiven = true;
      continue;
    }
    if (strcmp(name, "json") == 0) {
      jsonRun.json = true;
      continue;
    }
    if (strcmp(name, "pcap") == 0) {
      if (a + 1 >= argc) {
        fprintf(err, "rrcdecode: --pcap needs a file\n");
        return 2;
      }
      jsonRun.pcap = argv[++a];
      continue;
    }
    // Where the number behind the option goes. The names handled before this point, and "channel"
    // here, take precedence over an option of the same name in the library's own list.
    int* target = nullptr;
    if (strcmp(name, "channel") == 0) {
      if (!sub->channel) {
        fprintf(err, "rrcdecode: %s takes no channel type\n", sub->name);
        return 2;
      }
      target = &channel;
      channelGiven = true;
    }
    bool isSwitch = false;
    for (size_t i = 0; i < sub->options.size() && target == nullptr; ++i)
      if (strcmp(name, sub->options[i].name) == 0) {
        target = &values[i];
        isSwitch = sub->options[i].isSwitch;
      }
    // A switch takes no value, so the next argument is read on its own.
    if (isSwitch) {
      *target = 1;
      continue;
    }
    if (target == nullptr) {
      fprintf(err, "rrcdecode: unknown option %s\n", arg);
      Usage(err, subs);
      return 2;
    }
    if (a + 1 >= argc || !ParseInt(argv[a + 1], *target)) {
      fprintf(err, "rrcdecode: %s needs a number\n", arg);
      return 2;
    }
    ++a;
  }
  size_t w = 0;
  // Only the first word can name the mode. "--kind kind" agrees with itself, while "--kind text"
  // is refused.
  if (w < words.size() && (strcmp(words[w], "text") == 0 || strcmp(words[w], "kind") == 0)) {
    bool k = strcmp(words[w], "kind") == 0;
    if (kindGiven && !k) {
      fprintf(err, "rrcdecode: --kind and text together\n");
      return 2;
    }
    kind = k;
    ++w;
  }
  // Where a library has both forms of a call, the one that takes the option values is used.
  const bool withValues = kind ? sub->kindWith != nullptr : sub->textWith != nullptr;
  if (kind ? sub->kind == nullptr && !withValues : sub->text == nullptr && !withValues) {
    fprintf(err, "rrcdecode: %s has no %s call\n", sub->name, kind ? "kind" : "text");
    return 2;
  }
  // Two words left and no --channel: "3 0741" is channel type 3 and message 0741. A single word is
  // left to be the message.
  if (sub->channel && !channelGiven && words.size() - w == 2) {
    if (!ParseInt(words[w], channel)) {
      fprintf(err, "rrcdecode: bad channel type %s\n", words[w]);
      return 2;
    }
    channelGiven = true;
    ++w;
  }
  if (words.size() - w > 1) {
    Usage(err, subs);
    return 2;
  }
  const char* hexArg = w < words.size() ? words[w] : nullptr;
  // Stays unloaded for an entry that names no library; its calls are handed this empty object.
  platform::SiblingLibrary lib;
  if (sub->library != nullptr) {
    lib = platform::SiblingLibrary(folder != nullptr ? folder : "", sub->library);
    if (!lib.Loaded()) {
      fprintf(err, "rrcdecode: cannot load lib%s.so beside the program\n", sub->library);
      return 2;
    }
  }
  if (jsonRun.json || jsonRun.pcap != nullptr) {
    // Only a capture rules out a message on the command line; with --json alone the word goes on
    // in jsonRun.hex.
    if (kind || (jsonRun.pcap != nullptr && hexArg != nullptr)) {
      fprintf(err, "rrcdecode: --json and --pcap take neither --kind nor a message\n");
      return 2;
    }
    jsonRun.channel = channel;
    jsonRun.channelGiven = channelGiven;
    // Points into this frame, which outlives the call below.
    jsonRun.values = &values;
    jsonRun.hex = hexArg;
    return RunJsonOrCapture(*sub, lib, jsonRun, in, out, err);
  }
  // Outside the lambda, so that a run of many lines can reuse its storage.
  std::vector<uint8_t> bytes;
  auto one = [&](int ch, std::string_view hex, long line) {
    const cli::Where where("line", line);
    if (!cli::ParseHexInto(hex, bytes)) {
      // Leading blanks are left out of the quote. For blanks alone the position is npos, which
      // substr would throw on, so hex.size() gives an empty quote.
      const size_t b = hex.find_first_not_of(" \t");
      fprintf(err, "rrcdecode: %sbad hex: %s\n", where.c_str(),
              cli::Quote(hex.substr(b == std::string_view::npos ? hex.size() : b)).c_str());
      return false;
    }
    // An empty message is passed as null with length 0, since data() of an empty vector may be
    // anything.
    const uint8_t* d = bytes.empty() ? nullptr : bytes.data();
    if (kind) {
      unsigned code = 0;
      bool ok = withValues ? sub->kindWith(lib, ch, values.data(), d, int(bytes.size()), &code)
                           : sub->kind(lib, ch, d, int(bytes.size()), &code);
      if (!ok) {
        fprintf(err, "rrcdecode: %s%s did not classify %s\n", where.c_str(), sub->name,
                Refused(sub->channel, ch, bytes.size()).c_str());
        return false;
      }
      // Only the low 16 bits are shown: 0x12345 prints as 0x2345.
      fprintf(out, "kind 0x%04X\n", code & 0xFFFF);
      if (sub->kindDetail != nullptr) sub->kindDetail(lib, ch, d, int(bytes.size()), out);
      return true;
    }
    // The length stored here is not consulted: the blank test and fputs go by the terminating NUL.
    int n = 0;
    const char* text = withValues ? sub->textWith(lib, ch, values.data(), d, int(bytes.size()), &n)
                                  : sub->text(lib, ch, d, int(bytes.size()), &n);
    // A text of blanks alone holds nothing decoded.
    if (text != nullptr && strspn(text, " \t\r\n") == strlen(text)) text = nullptr;
    if (text == nullptr) {
      fprintf(err, "rrcdecode: %s%s did not decode %s\n", where.c_str(), sub->name,
              Refused(sub->channel, ch, bytes.size()).c_str());
      return false;
    }
    fputs(text, out);
    if (*text && text[strlen(text) - 1] != '\n') fputc('\n', out);
    return true;
  };
  if (hexArg != nullptr && strcmp(hexArg, "-") != 0) {
    const bool ok = one(channel, hexArg, 0);
    // Flushed stands first, so what was printed is written out even when the message failed.
    return cli::Flushed(out, "rrcdecode", err) && ok ? 0 : 1;
  }
  // One message a line: hex, or channel type and hex when none was given.
  const bool good = cli::EachLine(in, err, "rrcdecode", [&](std::string_view line, long number) {
    // A fresh copy for each line, so a channel type read from one line does not carry over to the
    // next.
    int ch = channel;
    std::string_view hex = line;
    if (sub->channel && !channelGiven) {
      // "12 0741" splits into "12" and " 0741"; the blank stays in front of the digits. A line
      // without a blank has no channel type and fails.
      const size_t sp = line.find_first_of(" \t");
      const std::string first(line.substr(0, sp));
      if (sp == std::string_view::npos || !ParseInt(first.c_str(), ch)) {
        fprintf(err, "rrcdecode: %sexpected <channelType> <hex>\n",
                cli::Where("line", number).c_str());
        return cli::Step::kFailed;
      }
      hex = line.substr(sp);
    }
    const bool ok = one(ch, hex, number);
    // Nobody gets what is printed from here on.
    if (cli::Lost(out)) return cli::Step::kStop;
    return ok ? cli::Step::kDone : cli::Step::kFailed;
  });
  // Called before good is looked at, so a failed line does not keep the output of the others from
  // being flushed.
  const bool written = cli::Flushed(out, "rrcdecode", err);
  return good && written ? 0 : 1;
}

}  // namespace rrcdecode
