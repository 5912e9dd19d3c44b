/*
 * Checks the platform's digest implementation, chosen at compile time between the Windows and
 * Linux ones, against fixed known answers. For each digest kind it hashes a short standard input,
 * checks the answer's hex length against digestHexLength, and hashes a generated 200,003-byte
 * message fed in five block sizes, from single bytes to the whole message at once. A digest
 * finished with no input must give the value for empty input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/WindowsDigests.h"
using SystemDigests = velloran::WindowsDigests;
#else
#include "platform/linux/LinuxDigests.h"
using SystemDigests = velloran::LinuxDigests;
#endif

using velloran::DigestKind;

namespace {

// 200,003 bytes that repeat only every 251: a block boundary in the wrong place shows.
std::vector<unsigned char> message()
{
    std::vector<unsigned char> bytes(200003);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + 7) % 251);
    return bytes;
}

std::string digestInBlocks(DigestKind kind, const std::vector<unsigned char>& bytes,
                           std::size_t block)
{
    // Each call makes a fresh digest. The last add takes only what remains: blocks of 512 make 390
    // full adds and then one of 323 bytes.
    const auto digest = SystemDigests().make(kind);
    for (std::size_t at = 0; at < bytes.size(); at += block)
        digest->add(bytes.data() + at, std::min(block, bytes.size() - at));
    return digest->finish();
}

struct KnownAnswer {
    DigestKind kind;
    const char* ofAbc;  // the standard test vector: "abc" (CRC-32: "123456789")
    const char* ofMessage;
};

const KnownAnswer Answers[] = {
    {DigestKind::Md5, "900150983cd24fb0d6963f7d28e17f72", "c96ef02e6f1fb92cf970edae0b6d2508"},
    {DigestKind::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d",
     "88ccb90ba2de110892f90e9c39a366c05452a42c"},
    {DigestKind::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "b290c2cd22ab835ef82f2f7673c4b04c6c3fde2835231afd6fc873a57ab057cf"},
    {DigestKind::Sha512,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "d548e5672bbc99aeb148ee7ec494adceba0da5abb3819c5e96606f8d8d160eca"
     "726676fc3dec0ec9b0b8392da83223631c25daf0dc34f22715cea3322b63e9a2"},
    {DigestKind::Crc32, "cbf43926", "77a423e1"},
};

TEST(Digests, KnownAnswersWhateverTheBlocksTheBytesComeIn)
{
    const std::vector<unsigned char> bytes = message();
    for (const KnownAnswer& answer : Answers) {
        SCOPED_TRACE(std::string(velloran::digestName(answer.kind)));
        // CRC-32's known answer is for a different input from the hash functions' answers, so the
        // input is picked by kind.
        const std::string vector = answer.kind == DigestKind::Crc32 ? "123456789" : "abc";
        const auto small = SystemDigests().make(answer.kind);
        small->add(vector.data(), vector.size());
        EXPECT_EQ(small->finish(), answer.ofAbc);
        // Ties the table's hex length to digestHexLength, so a wrong entry in either shows here.
        EXPECT_EQ(std::string(answer.ofAbc).size(), velloran::digestHexLength(answer.kind));

        // The last block of each is short: 200,003 is a multiple of none of them.
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{511}, std::size_t{512}, std::size_t{65536}, bytes.size()})
            EXPECT_EQ(digestInBlocks(answer.kind, bytes, block), answer.ofMessage)
                << "in blocks of " << block;
    }
}

TEST(Digests, NothingFedIsTheDigestOfNoBytes)
{
    // A digest finished without any add must match the empty input's answer, which for CRC-32 is
    // zero.
    EXPECT_EQ(SystemDigests().make(DigestKind::Md5)->finish(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SystemDigests().make(DigestKind::Crc32)->finish(), "00000000");
}

}  // namespace
