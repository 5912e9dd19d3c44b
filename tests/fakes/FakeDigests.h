#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Digest.h"

namespace velloran {

// Stands in for the platform's checksums: FNV-1a over the bytes, salted by the kind and written
// out to the kind's length, so a test works out with of() what a list must say of a file.
class FakeDigests final : public DigestMaker {
public:
    std::unique_ptr<Digest> make(DigestKind kind) const override
    {
        return std::make_unique<Running>(kind);
    }

    static std::string of(DigestKind kind, std::string_view bytes)
    {
        Running digest(kind);
        digest.add(bytes.data(), bytes.size());
        return digest.finish();
    }

private:
    class Running final : public Digest {
    public:
        explicit Running(DigestKind kind)
            : m_kind(kind), m_hash(14695981039346656037ull + static_cast<std::uint64_t>(kind))
        {}
        void add(const void* data, std::size_t size) override
        {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (std::size_t i = 0; i < size; ++i)
                m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
        }
        std::string finish() override
        {
            char piece[17];
            std::snprintf(piece, sizeof piece, "%016llx", static_cast<unsigned long long>(m_hash));
            std::string out;
            while (out.size() < digestHexLength(m_kind))
                out += piece;
            return out.substr(0, digestHexLength(m_kind));
        }

    private:
        DigestKind m_kind;
        std::uint64_t m_hash;
    };
};

}  // namespace velloran
