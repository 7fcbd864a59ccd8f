// The host stand-in's XML option files from hostile bytes: the first octet
// picks the layout read (main, parse, report options or the log-file list);
// the rest is the file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hoststub/options.h"

namespace {

const std::string& Path() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_hoststub_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) abort();
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  FILE* f = fopen(Path().c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 1) fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  CXml xml;
  switch (data[0] % 4) {
    case 0: {
      _sMainOption option{};
      xml.LoadMainOption(Path().c_str(), option);
      break;
    }
    case 1: {
      _sParseOption option{};
      xml.LoadParseOption(Path().c_str(), option);
      break;
    }
    case 2: {
      _velkReportSettings option{};
      xml.LoadReportOption(Path().c_str(), option);
      break;
    }
    default: {
      std::vector<CString> files;
      xml.LoadLogFilesSetting(Path().c_str(), files);
      break;
    }
  }
  return 0;
}
