#pragma once
// MD5 message digest (RFC 1321) in the context form of the reference code,
// with 32-bit words throughout, and a scoped digest object over it.
#include <cstdint>
#include <string>

namespace MD5 {

struct CContext {
    uint32_t state[4];     // A, B, C, D
    uint32_t count[2];     // bits fed so far, low word first
    unsigned char buffer[64];
};

// Sets the initial state and a bit count of 0.
void init(CContext& context);
// Feeds count bytes; a count of 0 changes nothing.
void update(CContext& context, const unsigned char* input, uint32_t count);
// Pads, writes the 16-byte digest and wipes the whole context to zero bytes.
void final(unsigned char digest[16], CContext& context);

// A digest used once: feed it, and its destruction writes the digest into
// the caller's buffer, which must outlive the object.
class CDigest {
public:
    explicit CDigest(unsigned char* digest16);
    ~CDigest();
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    void update(const void* data, uint32_t count);
    // A wide text as UTF-16 big-endian code units, two bytes each, no
    // terminator (a character beyond U+FFFF becomes its surrogate pair).
    void updateUtf16BE(const std::wstring& text);

private:
    unsigned char* m_Digest;
    CContext m_Context;
};

} // namespace MD5
