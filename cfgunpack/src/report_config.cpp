// Container header check and the exported entry point.
#include <cstring>
#include <new>

#include "cfgunpack/deenc.h"
#include "unpack.h"

namespace cfgunpack {
namespace {

// Spelled as single bytes so that sizeof is 20, with no terminating zero counted; SignatureMatches
// relies on that length.
constexpr std::uint8_t kSignature[20] = {'Q', 'V', ' ', 'R', 'e', 'p', 'o', 'r', 't', 'C',
                                         'o', 'n', 'f', 'i', 'g', ' ', '1', '.', '0', 0x1A};

// Reads a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters. The bytes 88 13 00 00 give 0x1388, which is 5000; four FF bytes give -1, which
// DecompressByMethod refuses when the packed size is not 0.
std::int32_t ReadI32(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                          (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return static_cast<std::int32_t>(v);
}

// Reads up to 32 bytes, so ReadHeader must check the container's length first.
bool SignatureMatches(const std::uint8_t* field) {
  // The field is compared as a string: the text up to its first zero byte,
  // which must lie within the 32-byte field.
  const void* zero = std::memchr(field, 0, 32);
  if (zero == nullptr) return false;
  const auto len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field);
  // The length is compared first, so longer text that merely begins with the signature fails, and
  // memcmp stays within kSignature.
  return len == sizeof kSignature && std::memcmp(field, kSignature, len) == 0;
}

}  // namespace

// Fills `header` only on kOk. The sizes and the method are passed on as found; DecompressByMethod
// judges them.
UnpackStatus ReadHeader(std::span<const std::uint8_t> container, ReportConfigHeader& header) {
  if (container.size() < kHeaderSize) return UnpackStatus::kTooShort;
  const std::uint8_t* h = container.data();
  if (!SignatureMatches(h)) return UnpackStatus::kBadSignature;
  header.unpackedSize = ReadI32(h + 36);
  header.method = h[40];
  header.packedSize = ReadI32(h + 44);
  return UnpackStatus::kOk;
}

UnpackStatus UnpackReportConfig(std::span<const std::uint8_t> container, Buffer& out) {
  out = Buffer{};
  ReportConfigHeader header;
  if (const auto st = ReadHeader(container, header); st != UnpackStatus::kOk) return st;
  // ReadHeader has ensured at least 48 bytes, so the subspan is valid; a container of exactly 48
  // bytes gives an empty payload.
  return DecompressByMethod(header.method, container.subspan(kHeaderSize), header.packedSize,
                            header.unpackedSize, out);
}

// Returns string literals, so the caller never frees them. Without a default label, a compiler can
// warn when a new status has no text here.
const char* StatusText(UnpackStatus status) {
  switch (status) {
    case UnpackStatus::kOk:
      return "unpacked";
    case UnpackStatus::kTooShort:
      return "the input is shorter than the 48-byte container header";
    case UnpackStatus::kBadSignature:
      return "the container signature is wrong";
    case UnpackStatus::kNegativeSize:
      return "the header gives a negative size";
    case UnpackStatus::kPayloadTruncated:
      return "the payload is shorter than the packed size in the header";
    case UnpackStatus::kSizeImplausible:
      return "the unpacked size in the header cannot come from a payload of this length";
    case UnpackStatus::kUnsupportedMethod:
      return "the compression method is not supported";
    case UnpackStatus::kStoredSizeMismatch:
      return "a stored payload whose packed and unpacked sizes differ";
    case UnpackStatus::kZlibError:
      return "the zlib stream is damaged or does not end within the unpacked size";
    case UnpackStatus::kZlibSizeMismatch:
      return "the zlib stream inflates to another length than the unpacked size";
    case UnpackStatus::kLz4Unavailable:
      return "the lz4 library could not be loaded";
    case UnpackStatus::kLz4Error:
      return "the LZ4 block is damaged or decompresses to another length than the unpacked size";
    case UnpackStatus::kOutOfMemory:
      return "out of memory";
  }
  return "unknown failure";
}

}  // namespace cfgunpack

// Unpacks into a buffer of its own and copies to dst only after success, which keeps dst unchanged
// on failure. The catch-all keeps C++ exceptions from reaching the host.
TOVAN_EXPORT unsigned char deenc(const unsigned char* src, int32_t srcLen, unsigned char* dst,
                                 int32_t* dstLen) {
  // Comes before the other argument checks so that a null src or a negative length also reports 0.
  if (dstLen != nullptr) *dstLen = 0;
  if (dstLen == nullptr || src == nullptr || srcLen < 0) return 0;
  try {
    cfgunpack::Buffer result;
    const std::span<const std::uint8_t> in(src, static_cast<std::size_t>(srcLen));
    if (cfgunpack::UnpackReportConfig(in, result) != cfgunpack::UnpackStatus::kOk) return 0;
    // An empty result may have no data block at all; it needs no copy, and dst may then be null.
    if (result.size > 0) {
      if (dst == nullptr) return 0;
      std::memcpy(dst, result.data.get(), result.size);
    }
    *dstLen = static_cast<int32_t>(result.size);
    return 1;
  } catch (...) {
    *dstLen = 0;
    return 0;
  }
}
