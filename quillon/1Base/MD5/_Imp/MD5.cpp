/*
 * Computes an MD5 digest over data that arrives in pieces of any size. update gathers bytes in the
 * 64-byte buffer and runs transform on each full block; final feeds padding and the bit length
 * through that same path and then writes out the state. CDigest ties the sequence to a scope, with
 * init in its constructor and final in its destructor. final leaves the context zeroed, so init
 * must run before it is used again.
 */
#include "MD5/MD5.h"

#include <cstring>

namespace MD5 {
namespace {

// The bytes after the first are zero. 64 bytes suffice, because final never asks for more.
const unsigned char padding[64] = {0x80};

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the shift table
// stays within 4 to 23.
inline uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t fF(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t fG(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t fH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t fI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and sine-derived constants of the four rounds.
const unsigned shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    // Words are assembled low byte first, whatever the byte order of the machine, and the block
    // needs no alignment. The casts come before the shifts so that a high byte is not shifted into
    // the sign bit of an int.
    for (unsigned i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f;
        unsigned k;
        // k selects the message word. The odd multipliers make each round use all 16 words once;
        // step 17, for example, takes word (5 * 17 + 1) % 16 = 6.
        switch (i / 16) {
        case 0: f = fF(b, c, d); k = i; break;
        case 1: f = fG(b, c, d); k = (5 * i + 1) % 16; break;
        case 2: f = fH(b, c, d); k = (3 * i + 5) % 16; break;
        default: f = fI(b, c, d); k = (7 * i) % 16; break;
        }
        uint32_t next = b + rotl(a + f + x[k] + sines[i], shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The result is added to the old state, not stored over it, which chains each block to those
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

void encode(unsigned char* out, const uint32_t* in, unsigned words) {
    for (unsigned i = 0; i < words; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(in[i] >> (8 * j));
}

} // namespace

void init(CContext& context) {
    context.count[0] = context.count[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
}

void update(CContext& context, const unsigned char* input, uint32_t count) {
    // Also keeps a null input with a count of 0 away from memcpy.
    if (count == 0)
        return;
    // The bit count doubles as the buffer position: 80 bits fed means 10 bytes are waiting.
    uint32_t index = (context.count[0] >> 3) & 0x3F;
    uint32_t bitsLow = count << 3;
    context.count[0] += bitsLow;
    // A sum smaller than its addend has wrapped, so one is carried. The three bits that count << 3
    // drops are added to the high word below: 0x20000000 bytes add 0 to the low word and 1 to the
    // high word.
    if (context.count[0] < bitsLow)
        ++context.count[1];
    context.count[1] += count >> 29;

    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    // With 10 bytes waiting and 130 new ones, 54 complete the buffered block, 64 are processed
    // straight from the input and 12 are left for the start of the buffer.
    if (count >= partLen) {
        std::memcpy(&context.buffer[index], input, partLen);
        transform(context.state, context.buffer);
        for (i = partLen; i + 63 < count; i += 64)
            transform(context.state, &input[i]);
        index = 0;
    }
    std::memcpy(&context.buffer[index], &input[i], count - i);
}

void final(unsigned char digest[16], CContext& context) {
    unsigned char bits[8];
    // The length must be saved before padding, because update counts the padding bytes too.
    encode(bits, context.count, 2);
    uint32_t index = (context.count[0] >> 3) & 0x3F;
    // Padding ends at position 56 of a block, so the 8 length bytes fill it exactly. At least one
    // byte is added: index 55 gives 1, index 56 gives 64.
    uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
    update(context, padding, padLen);
    update(context, bits, 8);
    encode(digest, context.state, 4);
    std::memset(&context, 0, sizeof context);
}

CDigest::CDigest(unsigned char* digest16) : m_Digest(digest16) {
    std::memset(&m_Context, 0, sizeof m_Context);
    init(m_Context);
}

CDigest::~CDigest() { final(m_Digest, m_Context); }

void CDigest::update(const void* data, uint32_t count) {
    MD5::update(m_Context, static_cast<const unsigned char*>(data), count);
}

void CDigest::updateUtf16BE(const std::wstring& text) {
    auto feed = [this](uint32_t unit) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit)};
        MD5::update(m_Context, bytes, 2);
    };
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        // Applies where wchar_t is wider than 16 bits; elsewhere the text already holds
        // surrogates, which pass through the other branch. U+1F600 becomes D83D and DE00.
        if (c > 0xFFFF && c <= 0x10FFFF) {
            feed(0xD800 + ((c - 0x10000) >> 10));
            feed(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            feed(c & 0xFFFF);
        }
    }
}

} // namespace MD5
