#pragma once

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "platform/Digest.h"

namespace velloran {

// CRC-32 as SFV lists carry it, from zlib on every platform.
class Crc32Digest final : public Digest {
public:
    void add(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const Bytef*>(data);
        // zlib takes a 32-bit length: a block over 4 GiB goes in pieces.
        while (size > 0) {
            const auto piece =
                static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
            m_crc = ::crc32(m_crc, bytes, piece);
            bytes += piece;
            size -= piece;
        }
    }
    std::string finish() override
    {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(m_crc));
        return hex;
    }

private:
    uLong m_crc = ::crc32(0, nullptr, 0);
};

}  // namespace velloran
