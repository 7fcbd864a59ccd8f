/*
 * Makes the input for the tests: repeatable sample text, its zlib or LZ4 form, and a container
 * with a 48-byte header in front of a payload. A test typically packs the output of Sample and
 * hands it to MakeContainer together with the sizes the header is to claim.
 */
#include "container.h"

#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace cfgtest {
namespace {
void PutI32(Bytes& b, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}
}  // namespace

// The sizes are written as given and not checked against the payload, so a test can build a header
// that lies.
Bytes MakeContainer(std::uint8_t method, std::int32_t unpackedSize, std::int32_t packedSize,
                    const Bytes& payload) {
  Bytes c(48 + payload.size(), 0);
  const char sig[] = "QV ReportConfig 1.0\x1a";
  // Copies 20 bytes without the literal's terminator; byte 20 is already zero and ends the
  // signature.
  std::memcpy(c.data(), sig, 20);
  for (int i = 21; i < 32; ++i) c[i] = 0xEE;  // not examined
  PutI32(c, 32, 0x11223344);
  PutI32(c, 36, unpackedSize);
  c[40] = method;
  c[41] = c[42] = c[43] = 0x77;
  PutI32(c, 44, packedSize);
  if (!payload.empty()) std::memcpy(c.data() + 48, payload.data(), payload.size());
  return c;
}

Bytes Zlib(const Bytes& plain, int level) {
  uLongf len = compressBound(plain.size());
  Bytes out(len);
  if (compress2(out.data(), &len, plain.data(), plain.size(), level) != Z_OK)
    throw std::runtime_error("compress2");
  // compress2 has replaced the upper bound in len with the real length.
  out.resize(len);
  return out;
}

Bytes Lz4(const Bytes& plain) {
  Bytes out(LZ4_compressBound(static_cast<int>(plain.size())));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()),
                                     reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(plain.size()), static_cast<int>(out.size()));
  if (n <= 0) throw std::runtime_error("LZ4_compress_default");
  out.resize(n);
  return out;
}

// The same size and seed give the same bytes, so failures can be repeated.
Bytes Sample(std::size_t size, unsigned seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 1;
  const char* words[] = {"<Report ", "name=\"", "RSRP", "\" level=", "-105", " />\n", "SINR"};
  std::size_t i = 0;
  while (i < size) {
    x = x * 1664525u + 1013904223u;
    const char* w = words[(x >> 24) % 7];
    for (std::size_t k = 0; w[k] != 0 && i < size; ++k) b[i++] = static_cast<std::uint8_t>(w[k]);
    if (i < size && (x & 0x100)) b[i++] = static_cast<std::uint8_t>(x >> 8);
  }
  return b;
}

}  // namespace cfgtest
