/*
 * Supplies digests by kind: MD5, SHA-1, SHA-256 and SHA-512 go to a CNG hash object, and CRC-32
 * goes to the zlib-based digest. A CngDigest opens the algorithm provider, sizes its state buffer
 * and its result from the provider's properties, then creates one hash. add() feeds that hash, and
 * finish() ends it and returns the result as lower-case hex.
 */
#include "platform/windows/WindowsDigests.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/zlib/Crc32Digest.h"

namespace velloran {
namespace {

// NTSTATUS values of zero and above are success or information codes; negative ones are errors.
bool succeeded(NTSTATUS status) { return status >= 0; }

class CngDigest final : public Digest {
public:
    explicit CngDigest(LPCWSTR algorithm)
    {
        if (!succeeded(BCryptOpenAlgorithmProvider(&m_provider, algorithm, nullptr, 0)))
            throw std::runtime_error("a digest cannot be started");
        DWORD objectSize = 0;
        DWORD hashSize = 0;
        ULONG written = 0;
        if (!succeeded(BCryptGetProperty(m_provider, BCRYPT_OBJECT_LENGTH,
                                         reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize,
                                         &written, 0)) ||
            !succeeded(BCryptGetProperty(m_provider, BCRYPT_HASH_LENGTH,
                                         reinterpret_cast<PUCHAR>(&hashSize), sizeof hashSize,
                                         &written, 0))) {
            // The destructor does not run for a constructor that throws, so the provider opened
            // above is closed here by hand.
            BCryptCloseAlgorithmProvider(m_provider, 0);
            throw std::runtime_error("a digest cannot be started");
        }
        // CNG keeps the hash state in this caller-owned buffer of BCRYPT_OBJECT_LENGTH bytes, so
        // it must outlive m_hash; the destructor destroys the hash before the members go.
        m_object.resize(objectSize);
        m_value.resize(hashSize);
        if (!succeeded(BCryptCreateHash(m_provider, &m_hash, m_object.data(), objectSize, nullptr,
                                        0, 0))) {
            BCryptCloseAlgorithmProvider(m_provider, 0);
            throw std::runtime_error("a digest cannot be started");
        }
    }
    ~CngDigest() override
    {
        BCryptDestroyHash(m_hash);
        BCryptCloseAlgorithmProvider(m_provider, 0);
    }
    CngDigest(const CngDigest&) = delete;
    CngDigest& operator=(const CngDigest&) = delete;

    void add(const void* data, std::size_t size) override
    {
        // BCryptHashData takes a 32-bit length: a block over 4 GiB goes in pieces.
        auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
        while (size > 0) {
            // Each piece is at most 4294967295 bytes: a 5 GiB block goes in as one such piece and
            // then the remaining 1073741825 bytes.
            const auto piece =
                static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
            if (!succeeded(BCryptHashData(m_hash, bytes, piece, 0)))
                throw std::runtime_error("a digest cannot take its bytes");
            bytes += piece;
            size -= piece;
        }
    }
    std::string finish() override
    {
        if (!succeeded(
                BCryptFinishHash(m_hash, m_value.data(), static_cast<ULONG>(m_value.size()), 0)))
            throw std::runtime_error("a digest cannot be finished");
        return lowerHex(m_value.data(), m_value.size());
    }

private:
    BCRYPT_ALG_HANDLE m_provider = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    std::vector<UCHAR> m_object;
    std::vector<UCHAR> m_value;
};

}  // namespace

std::unique_ptr<Digest> WindowsDigests::make(DigestKind kind) const
{
    switch (kind) {
    case DigestKind::Md5: return std::make_unique<CngDigest>(BCRYPT_MD5_ALGORITHM);
    case DigestKind::Sha1: return std::make_unique<CngDigest>(BCRYPT_SHA1_ALGORITHM);
    case DigestKind::Sha256: return std::make_unique<CngDigest>(BCRYPT_SHA256_ALGORITHM);
    case DigestKind::Sha512: return std::make_unique<CngDigest>(BCRYPT_SHA512_ALGORITHM);
    case DigestKind::Crc32: return std::make_unique<Crc32Digest>();
    }
    // Reached only for a value outside the listed kinds, since every case returns.
    throw std::invalid_argument("no such digest");
}

}  // namespace velloran
