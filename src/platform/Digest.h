#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velloran {

// The checksums that discs carry lists of.
enum class DigestKind { Md5, Sha1, Sha256, Sha512, Crc32 };

// "MD5", "SHA-1", "SHA-256", "SHA-512", "CRC-32": as a report and a message name them.
constexpr std::string_view digestName(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Md5: return "MD5";
    case DigestKind::Sha1: return "SHA-1";
    case DigestKind::Sha256: return "SHA-256";
    case DigestKind::Sha512: return "SHA-512";
    case DigestKind::Crc32: return "CRC-32";
    }
    return "";
}

// The digest's length in hex digits.
constexpr std::size_t digestHexLength(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Md5: return 32;
    case DigestKind::Sha1: return 40;
    case DigestKind::Sha256: return 64;
    case DigestKind::Sha512: return 128;
    case DigestKind::Crc32: return 8;
    }
    return 0;
}

// One running checksum over a file's bytes, fed block by block as they are read.
class Digest {
public:
    virtual ~Digest() = default;
    virtual void add(const void* data, std::size_t size) = 0;
    // Lower-case hex; the digest takes no more bytes after it. CRC-32 as its value in 8 digits.
    virtual std::string finish() = 0;
};

// Bytes as lower-case hex, as the platforms' digests give them back.
inline std::string lowerHex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += Hex[bytes[i] >> 4];
        out += Hex[bytes[i] & 0xF];
    }
    return out;
}

// The platform's own implementations (a library of the system, never hand-written hashes).
class DigestMaker {
public:
    virtual ~DigestMaker() = default;
    virtual std::unique_ptr<Digest> make(DigestKind kind) const = 0;
};

}  // namespace velloran
