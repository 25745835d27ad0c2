#include "base/crc32.h"

#include <isa-l/crc.h>

namespace brindle {

// ISA-L's carry-less-multiply CRC: about four times zlib's speed on this kind of machine,
// and the same values (the reflected IEEE polynomial, with the same pre- and post-inversion).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size)
{
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace brindle
