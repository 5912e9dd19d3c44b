/*
 * Makes a digest object for each DigestKind. The four hash kinds wrap an OpenSSL EVP context that
 * is started in the constructor, fed by add() and closed by finish(), which returns the value
 * through lowerHex. The CRC-32 kind comes from Crc32Digest, and any other kind value throws
 * invalid_argument.
 */
#include "platform/linux/LinuxDigests.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/zlib/Crc32Digest.h"

namespace velloran {
namespace {

class EvpDigest final : public Digest {
public:
    explicit EvpDigest(const EVP_MD* type) : m_context(EVP_MD_CTX_new())
    {
        // The context is allocated before it is started, so a failed allocation and a failed start
        // both end in the same runtime_error.
        if (m_context == nullptr || EVP_DigestInit_ex(m_context, type, nullptr) != 1)
            throw std::runtime_error("a digest cannot be started");
    }
    ~EvpDigest() override { EVP_MD_CTX_free(m_context); }
    // Copying is deleted because two copies would free one EVP context twice.
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    void add(const void* data, std::size_t size) override
    {
        if (EVP_DigestUpdate(m_context, data, size) != 1)
            throw std::runtime_error("a digest cannot take its bytes");
    }
    std::string finish() override
    {
        // EVP_MAX_MD_SIZE fits any EVP digest; EVP_DigestFinal_ex sets length to the real size,
        // for example 32 bytes for SHA-256, and only that many bytes are rendered.
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context, value, &length) != 1)
            throw std::runtime_error("a digest cannot be finished");
        return lowerHex(value, length);
    }

private:
    EVP_MD_CTX* m_context;
};

}  // namespace

std::unique_ptr<Digest> LinuxDigests::make(DigestKind kind) const
{
    switch (kind) {
    case DigestKind::Md5: return std::make_unique<EvpDigest>(EVP_md5());
    case DigestKind::Sha1: return std::make_unique<EvpDigest>(EVP_sha1());
    case DigestKind::Sha256: return std::make_unique<EvpDigest>(EVP_sha256());
    case DigestKind::Sha512: return std::make_unique<EvpDigest>(EVP_sha512());
    case DigestKind::Crc32: return std::make_unique<Crc32Digest>();
    }
    // Reached only for a value outside the listed enumerators, since every case returns.
    throw std::invalid_argument("no such digest");
}

}  // namespace velloran
