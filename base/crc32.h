#pragma once

#include <cstddef>
#include <cstdint>

namespace brindle {

// CRC-32 as zlib's crc32 and a tic's Crc line give it. Chains: pass the CRC of the bytes
// before as crc (0 for the first).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace brindle
