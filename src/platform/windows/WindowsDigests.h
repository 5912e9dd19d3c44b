#pragma once

#include "platform/Digest.h"

namespace velloran {

// MD5, SHA-1, SHA-256 and SHA-512 from the system's CNG (BCrypt); CRC-32 from zlib.
class WindowsDigests final : public DigestMaker {
public:
    std::unique_ptr<Digest> make(DigestKind kind) const override;
};

}  // namespace velloran
