// Unpacking by method: stored, zlib and LZ4.
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "unpack.h"

namespace cfgunpack {
namespace {

// Deflate cannot expand data by more than about 1032:1 and an LZ4 block by
// more than about 255:1; a header that claims more is lying, and believing it
// would let a 50-byte file make us allocate gigabytes.
constexpr std::int64_t kZlibMaxRatio = 1032;
constexpr std::int64_t kLz4MaxRatio = 255;
constexpr std::int64_t kSlack = 64;

thread_local int t_lastZlibCode = 0;

struct ZlibError : std::runtime_error {
  explicit ZlibError(int code) : std::runtime_error(std::to_string(code)), code(code) {}
  int code;
};

int CheckZlibResult(int code) {
  if (code < 0) throw ZlibError(code);
  return code;
}

bool Allocate(Buffer& out, std::size_t size) {
  out.data.reset(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
  out.size = size;
  return out.data != nullptr;
}

// Inflates the whole stream in one call into a buffer of the expected size
// (or the packed size rounded up to 256 when no size is expected). The stream
// must end inside that buffer.
void InflateBuffer(const std::uint8_t* payload, std::int32_t packedSize, std::int32_t expectedSize,
                   Buffer& out) {
  const std::int64_t rounded = (std::int64_t{packedSize} + 255) & ~std::int64_t{255};
  const auto capacity = static_cast<std::size_t>(expectedSize != 0 ? expectedSize : rounded);
  if (!Allocate(out, capacity)) throw std::bad_alloc();

  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(payload);
  zs.avail_in = static_cast<uInt>(packedSize);
  zs.next_out = out.data.get();
  zs.avail_out = static_cast<uInt>(capacity);
  CheckZlibResult(inflateInit(&zs));
  int code = Z_OK;
  try {
    code = CheckZlibResult(inflate(&zs, Z_FINISH));
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  const std::size_t produced = capacity - zs.avail_out;
  CheckZlibResult(inflateEnd(&zs));
  // Anything short of the stream's end (a stream that wants a preset
  // dictionary, or one cut short) would otherwise pass as a shorter result.
  if (code != Z_STREAM_END) throw ZlibError(code == Z_NEED_DICT ? Z_NEED_DICT : Z_BUF_ERROR);
  out.size = produced;
}

}  // namespace

int LastZlibCode() { return t_lastZlibCode; }

UnpackStatus DecompressByMethod(std::uint8_t method, std::span<const std::uint8_t> payload,
                                std::int32_t packedSize, std::int32_t unpackedSize, Buffer& out) {
  out = Buffer{};
  if (packedSize == 0) return UnpackStatus::kOk;
  if (packedSize < 0 || unpackedSize < 0) return UnpackStatus::kNegativeSize;
  if (static_cast<std::size_t>(packedSize) > payload.size()) return UnpackStatus::kPayloadTruncated;

  switch (method) {
    case 0:
    case 3: {
      if (packedSize != unpackedSize) return UnpackStatus::kStoredSizeMismatch;
      if (!Allocate(out, static_cast<std::size_t>(packedSize))) return UnpackStatus::kOutOfMemory;
      std::memcpy(out.data.get(), payload.data(), out.size);
      return UnpackStatus::kOk;
    }
    case 1: {
      if (unpackedSize > std::int64_t{packedSize} * kZlibMaxRatio + kSlack)
        return UnpackStatus::kSizeImplausible;
      try {
        InflateBuffer(payload.data(), packedSize, unpackedSize, out);
      } catch (const ZlibError& e) {
        t_lastZlibCode = e.code;
        out = Buffer{};
        return UnpackStatus::kZlibError;
      } catch (const std::bad_alloc&) {
        out = Buffer{};
        return UnpackStatus::kOutOfMemory;
      }
      // The result is the first unpacked-size bytes. A stream that inflates to
      // fewer bytes than the header promises is refused rather than handed
      // back short.
      if (out.size < static_cast<std::size_t>(unpackedSize)) {
        out = Buffer{};
        return UnpackStatus::kZlibSizeMismatch;
      }
      out.size = static_cast<std::size_t>(unpackedSize);
      return UnpackStatus::kOk;
    }
    case 2: {
      if (unpackedSize > std::int64_t{packedSize} * kLz4MaxRatio + kSlack)
        return UnpackStatus::kSizeImplausible;
      if (!Allocate(out, static_cast<std::size_t>(unpackedSize))) return UnpackStatus::kOutOfMemory;
      bool available = false;
      if (!Lz4DecompressExact(payload.data(), packedSize, out.data.get(), unpackedSize,
                              available)) {
        out = Buffer{};
        return available ? UnpackStatus::kLz4Error : UnpackStatus::kLz4Unavailable;
      }
      return UnpackStatus::kOk;
    }
    default:
      return UnpackStatus::kUnsupportedMethod;
  }
}

}  // namespace cfgunpack
