#include "rrcdecode.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "cli/lines.h"

namespace rrcdecode {

namespace {

std::vector<Subcommand>& Table() {
  static std::vector<Subcommand> table;
  return table;
}

bool ParseHex(const char* s, std::vector<uint8_t>& out) {
  out.clear();
  int hi = -1;
  for (; *s; ++s) {
    if (isspace(static_cast<unsigned char>(*s)) || *s == ':') continue;
    if (!isxdigit(static_cast<unsigned char>(*s))) return false;
    int d = isdigit(static_cast<unsigned char>(*s)) ? *s - '0' : (tolower(*s) - 'a' + 10);
    if (hi < 0) {
      hi = d;
    } else {
      out.push_back(uint8_t(hi << 4 | d));
      hi = -1;
    }
  }
  return hi < 0;
}

bool ParseInt(const char* s, int& v) {
  char* end = nullptr;
  long x = strtol(s, &end, 0);
  if (end == s || *end != '\0' || x < -2147483647L || x > 2147483647L) return false;
  v = int(x);
  return true;
}

void Usage(FILE* err, const std::vector<Subcommand>& subs) {
  fprintf(err,
          "usage: rrcdecode <library> [--channel N] [--kind] [--<option> V]... [<hex>|-]\n"
          "       rrcdecode <library> [text|kind] [<channelType>] [<hex>|-]\nlibraries:");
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
  char text[96];
  if (hasChannel)
    snprintf(text, sizeof text,
             "%zu octets as channel type %d (unknown type or not such a message)", octets, channel);
  else
    snprintf(text, sizeof text, "%zu octets (not a message it decodes)", octets);
  return text;
}

}  // namespace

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
    return 0;
  }
  const Subcommand* sub = nullptr;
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
  for (const Option& o : sub->options) values.push_back(o.value);
  std::vector<const char*> words;
  for (; a < argc; ++a) {
    const char* arg = argv[a];
    if (strncmp(arg, "--", 2) != 0) {
      words.push_back(arg);
      continue;
    }
    const char* name = arg + 2;
    if (strcmp(name, "help") == 0) {
      Usage(out, subs);
      return 0;
    }
    if (strcmp(name, "kind") == 0) {
      kind = kindGiven = true;
      continue;
    }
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
  if (w < words.size() && (strcmp(words[w], "text") == 0 || strcmp(words[w], "kind") == 0)) {
    bool k = strcmp(words[w], "kind") == 0;
    if (kindGiven && !k) {
      fprintf(err, "rrcdecode: --kind and text together\n");
      return 2;
    }
    kind = k;
    ++w;
  }
  const bool withValues = kind ? sub->kindWith != nullptr : sub->textWith != nullptr;
  if (kind ? sub->kind == nullptr && !withValues : sub->text == nullptr && !withValues) {
    fprintf(err, "rrcdecode: %s has no %s call\n", sub->name, kind ? "kind" : "text");
    return 2;
  }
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
  platform::SiblingLibrary lib;
  if (sub->library != nullptr) {
    lib = platform::SiblingLibrary(folder != nullptr ? folder : "", sub->library);
    if (!lib.Loaded()) {
      fprintf(err, "rrcdecode: cannot load lib%s.so beside the program\n", sub->library);
      return 2;
    }
  }
  std::vector<uint8_t> bytes;
  auto one = [&](int ch, const char* hex, long line) {
    char where[32] = "";
    if (line > 0) snprintf(where, sizeof where, "line %ld: ", line);
    if (!ParseHex(hex, bytes)) {
      fprintf(err, "rrcdecode: %sbad hex\n", where);
      return false;
    }
    const uint8_t* d = bytes.empty() ? nullptr : bytes.data();
    if (kind) {
      unsigned code = 0;
      bool ok = withValues ? sub->kindWith(lib, ch, values.data(), d, int(bytes.size()), &code)
                           : sub->kind(lib, ch, d, int(bytes.size()), &code);
      if (!ok) {
        fprintf(err, "rrcdecode: %s%s did not classify %s\n", where, sub->name,
                Refused(sub->channel, ch, bytes.size()).c_str());
        return false;
      }
      fprintf(out, "kind 0x%04X\n", code & 0xFFFF);
      if (sub->kindDetail != nullptr) sub->kindDetail(lib, ch, d, int(bytes.size()), out);
      return true;
    }
    int n = 0;
    const char* text = withValues ? sub->textWith(lib, ch, values.data(), d, int(bytes.size()), &n)
                                  : sub->text(lib, ch, d, int(bytes.size()), &n);
    if (text == nullptr) {
      fprintf(err, "rrcdecode: %s%s did not decode %s\n", where, sub->name,
              Refused(sub->channel, ch, bytes.size()).c_str());
      return false;
    }
    fputs(text, out);
    if (*text && text[strlen(text) - 1] != '\n') fputc('\n', out);
    return true;
  };
  if (hexArg != nullptr && strcmp(hexArg, "-") != 0) return one(channel, hexArg, 0) ? 0 : 1;
  // One message a line: hex, or channel type and hex when none was given.
  bool failed = false;
  cli::LineReader lines(in);
  std::string_view line;
  while (lines.Next(line)) {
    const long number = lines.Number();
    if (cli::LineReader::HoldsNul(line)) {
      fprintf(err, "rrcdecode: line %ld: NUL byte in the line\n", number);
      failed = true;
      continue;
    }
    size_t b = line.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos || line[b] == '#') continue;
    int ch = channel;
    // The line is followed by a NUL: a C string from here.
    const char* hex = line.data() + b;
    if (sub->channel && !channelGiven) {
      size_t sp = line.find_first_of(" \t", b);
      std::string first(line.substr(b, sp == std::string_view::npos ? sp : sp - b));
      if (sp == std::string_view::npos || !ParseInt(first.c_str(), ch)) {
        fprintf(err, "rrcdecode: line %ld: expected <channelType> <hex>\n", number);
        failed = true;
        continue;
      }
      hex = line.data() + sp;
    }
    if (!one(ch, hex, number)) failed = true;
  }
  if (lines.Error() != 0) {
    fprintf(err, "rrcdecode: cannot read standard input: %s\n", strerror(lines.Error()));
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace rrcdecode
