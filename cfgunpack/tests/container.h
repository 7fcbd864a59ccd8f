#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfgtest {

using Bytes = std::vector<std::uint8_t>;

// Builds a container the way the outside writer lays it out.
Bytes MakeContainer(std::uint8_t method, std::int32_t unpackedSize, std::int32_t packedSize,
                    const Bytes& payload);
Bytes Zlib(const Bytes& plain, int level = 6);
Bytes Lz4(const Bytes& plain);
// Reasonably compressible, non-trivial content.
Bytes Sample(std::size_t size, unsigned seed = 1);

}  // namespace cfgtest
