#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cfgunpack {

inline constexpr std::size_t kHeaderSize = 48;

enum class UnpackStatus {
  kOk,
  kTooShort,
  kBadSignature,
  kNegativeSize,
  kPayloadTruncated,
  kSizeImplausible,
  kUnsupportedMethod,
  kStoredSizeMismatch,
  kZlibError,
  kZlibSizeMismatch,
  kLz4Unavailable,
  kLz4Error,
  kOutOfMemory,
};

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

// A heap block that is never zero-filled: every byte handed out is one that a
// decompressor or a copy wrote.
struct Buffer {
  std::unique_ptr<std::uint8_t[], FreeDeleter> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {data.get(), size}; }
};

struct ReportConfigHeader {
  std::int32_t unpackedSize = 0;
  std::uint8_t method = 0;
  std::int32_t packedSize = 0;
};

// Checks the length and the signature and reads the header fields.
UnpackStatus ReadHeader(std::span<const std::uint8_t> container, ReportConfigHeader& header);

// Header check and unpacking; on kOk `out` holds the result.
UnpackStatus UnpackReportConfig(std::span<const std::uint8_t> container, Buffer& out);

// Unpacking by method. `payload` is everything after the header.
UnpackStatus DecompressByMethod(std::uint8_t method, std::span<const std::uint8_t> payload,
                                std::int32_t packedSize, std::int32_t unpackedSize, Buffer& out);

// One-line English reason for a status, for the command-line tool.
const char* StatusText(UnpackStatus status);

// zlib's last negative code of the calling thread, for the tool's message.
int LastZlibCode();

// LZ4 binding.
bool Lz4DecompressExact(const std::uint8_t* payload, std::int32_t packedSize, std::uint8_t* dst,
                        std::int32_t expectedSize, bool& available);
void FreeLz4Library();
// Replaces the files tried when the binding is loaded (tests only).
void SetLz4CandidatesForTest(std::vector<std::string> candidates);

}  // namespace cfgunpack
