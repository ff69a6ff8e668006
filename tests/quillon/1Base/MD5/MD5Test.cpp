/*
 * Checks the MD5 code against fixed digests, against OpenSSL on generated data, and by looking
 * into the context itself. CDigest is given the output buffer when built, collects input through
 * update, and writes the 16 bytes when it is destroyed. That is why the tests close an inner scope
 * before they read the buffer. Both sides are turned into lower-case hex, so a mismatch shows as
 * readable text.
 */
#include "MD5/MD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char* d, size_t n = 16) {
    std::string s;
    // Room for two hex digits and the terminating null; an unsigned char never needs more than
    // two.
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
    }
    return s;
}

std::string digestOf(const std::string& text) {
    unsigned char out[16] = {};
    {
        MD5::CDigest d(out);
        d.update(text.data(), static_cast<uint32_t>(text.size()));
    }
    return hex(out);
}

// Independent reference: OpenSSL's MD5.
std::string referenceOf(const std::vector<unsigned char>& data) {
    // The buffer fits the largest digest OpenSSL knows; len comes back as 16 for MD5 and limits
    // what hex reads.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
    return hex(out, len);
}

// The factor 131 is odd, so the bytes run through all 256 values before they repeat: 7, 138, 13
// and so on. Neighbouring 64-byte blocks therefore differ, and a block that is skipped or fed
// twice changes the digest.
std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 131 + 7) & 0xFF);
    return v;
}

TEST(MD5Digest, Rfc1321TestSuite) {
    const struct {
        const char* in;
        const char* out;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite)
        EXPECT_EQ(digestOf(c.in), c.out) << '"' << c.in << '"';
}

TEST(MD5Digest, NothingFedGivesDigestOfEmptyMessage) {
    // The non-zero start values prove that the destructor fills the buffer even if update was
    // never called.
    unsigned char out[16] = {1, 2, 3};
    { MD5::CDigest d(out); }
    EXPECT_EQ(hex(out), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Digest, LengthsAroundThePaddingBoundaryMatchReference) {
    // Padding adds at least one marker byte and an 8-byte length. 55 + 9 = 64 still fits one
    // block, while 56 needs a second; 119 and 120 repeat this one block later.
    for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u}) {
        auto data = pattern(n);
        unsigned char out[16];
        {
            MD5::CDigest d(out);
            d.update(data.data(), static_cast<uint32_t>(n));
        }
        EXPECT_EQ(hex(out), referenceOf(data)) << n << " bytes";
    }
}

TEST(MD5Digest, SplittingTheInputAnywhereGivesTheSameDigest) {
    auto data = pattern(300);
    const std::string expected = referenceOf(data);
    // Piece sizes include 0-byte pieces and pieces ending on 64-byte boundaries.
    const std::vector<std::vector<uint32_t>> splits = {
        {0, 300}, {1, 0, 299}, {64, 64, 172}, {63, 1, 64, 0, 172}, {7, 13, 44, 0, 200, 36}, {299, 1}, {128, 0, 0, 172}};
    for (const auto& pieces : splits) {
        unsigned char out[16];
        {
            MD5::CDigest d(out);
            uint32_t pos = 0;
            for (uint32_t len : pieces) {
                d.update(data.data() + pos, len);
                pos += len;
            }
            // Guards the table above: pieces that don't add up to 300 would otherwise look like a
            // wrong digest.
            ASSERT_EQ(pos, 300u);
        }
        EXPECT_EQ(hex(out), expected);
    }
    // Byte by byte.
    unsigned char out[16];
    {
        MD5::CDigest d(out);
        // With one byte per call, each full block has to be gathered inside the context over 64
        // calls.
        for (unsigned char b : data)
            d.update(&b, 1);
    }
    EXPECT_EQ(hex(out), expected);
}

TEST(MD5Context, BitCountCarriesIntoHighWordAndFinalWipesContext) {
    MD5::CContext ctx;
    MD5::init(ctx);
    // Stand just below 2^32 bits fed: the next bytes must carry into the high word.
    ctx.count[0] = 0xFFFFFFF8u;
    ctx.count[1] = 0;
    const unsigned char two[2] = {1, 2};
    MD5::update(ctx, two, 2);
    // The count is kept in bits, low word first. Two bytes are 16 bits, and 0xFFFFFFF8 + 16 =
    // 0x100000008, which leaves 8 in the low word and 1 in the high word.
    EXPECT_EQ(ctx.count[0], 8u);
    EXPECT_EQ(ctx.count[1], 1u);

    unsigned char out[16];
    MD5::final(out, ctx);
    // Looking at the object as raw bytes covers its whole size, so a field added to CContext later
    // is checked as well.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    for (size_t i = 0; i < sizeof ctx; ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;
}

TEST(MD5Digest, WideTextIsFedAsUtf16BigEndian) {
    auto wideDigest = [](const std::wstring& text) {
        unsigned char out[16];
        {
            MD5::CDigest d(out);
            d.updateUtf16BE(text);
        }
        return hex(out);
    };
    EXPECT_EQ(wideDigest(L"AB"), referenceOf({0x00, 0x41, 0x00, 0x42}));
    EXPECT_EQ(wideDigest(L"\u00e9\u20ac"), referenceOf({0x00, 0xE9, 0x20, 0xAC}));
    // Beyond U+FFFF a surrogate pair is fed: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D
    // give D83D and whose lower ten bits 0x200 give DE00.
    EXPECT_EQ(wideDigest(L"\U0001F600"), referenceOf({0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(wideDigest(L""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Digest, DigestIsWrittenWhileUnwinding) {
    unsigned char out[16] = {};
    try {
        MD5::CDigest d(out);
        d.update("abc", 3);
        // Leaving the try block destroys d before the handler runs, so the digest of the bytes fed
        // so far is already in out when it is compared.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(hex(out), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
