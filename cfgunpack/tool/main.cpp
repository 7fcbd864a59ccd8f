// cfgunpack <container> [<output> | -]
// Unpacks a report-configuration container to a file or standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "../src/unpack.h"

int main(int argc, char** argv) {
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help || argc < 2 || argc > 3) {
    std::fprintf(help ? stdout : stderr, "usage: cfgunpack <container> [<output> | -]\n");
    return help ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cfgunpack: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.size() > 0x7fffffffu) {
    std::fprintf(stderr, "cfgunpack: %s: refused: the file is larger than a container can be\n",
                 argv[1]);
    return 1;
  }
  cfgunpack::Buffer out;
  const auto status = cfgunpack::UnpackReportConfig(bytes, out);
  if (status != cfgunpack::UnpackStatus::kOk) {
    if (status == cfgunpack::UnpackStatus::kZlibError) {
      std::fprintf(stderr, "cfgunpack: %s: refused: %s (zlib code %d)\n", argv[1],
                   cfgunpack::StatusText(status), cfgunpack::LastZlibCode());
    } else {
      std::fprintf(stderr, "cfgunpack: %s: refused: %s\n", argv[1], cfgunpack::StatusText(status));
    }
    return 1;
  }
  const bool toStdout = argc == 2 || std::strcmp(argv[2], "-") == 0;
  std::FILE* f = toStdout ? stdout : std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "cfgunpack: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  const bool ok = std::fwrite(out.data.get(), 1, out.size, f) == out.size;
  const bool closed = toStdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (!ok || !closed) {
    std::fprintf(stderr, "cfgunpack: cannot write the result: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
