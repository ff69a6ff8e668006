/*
 * Converts bytes, integers, flags and counted texts to hexadecimal text and back. The writers
 * append to the end and the consuming readers take from the front, so fields must be read in the
 * order they were written. A hex field that fails to decode leaves the text as it was.
 */
#include "ZNTHex.h"

#include <algorithm>

namespace {

// Lower-case letters give -1 too, so text holding them is refused.
int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool ZNTSerializeHex(const void* bytes, size_t n, std::string& out) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(bytes);
    out.reserve(out.size() + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0x0F];
    }
    return true;
}

bool ZNTDeserializeHex(const std::string& in, void* bytes, size_t n) {
    // Halving the size instead of doubling n keeps the test from overflowing. An odd last
    // character does not count: 5 characters hold 2 bytes.
    if (in.size() / 2 < n)
        return false;
    auto* p = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        int high = digit(in[2 * i]);
        int low = digit(in[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        p[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

bool ZNTConsumeHex(std::string& text, void* bytes, size_t n) {
    if (!ZNTDeserializeHex(text, bytes, n))
        return false;
    text.erase(0, 2 * n);
    return true;
}

void ZNTSerializeHexInt(int32_t value, std::string& out) {
    // Shifting an unsigned copy is well defined for negative values too. 1440 is 0x05A0 and comes
    // out as A0050000.
    uint32_t v = static_cast<uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    ZNTSerializeHex(b, 4, out);
}

void ZNTSerializeHexFlag(bool value, std::string& out) {
    unsigned char b = value ? 1 : 0;
    ZNTSerializeHex(&b, 1, out);
}

bool ZNTConsumeHexInt(std::string& text, int32_t& value) {
    unsigned char b[4];
    if (!ZNTConsumeHex(text, b, 4))
        return false;
    // Reached only when all four bytes decoded, so a failed read leaves the caller's number
    // unchanged.
    value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool ZNTConsumeHexFlag(std::string& text, bool& value) {
    unsigned char b;
    if (!ZNTConsumeHex(text, &b, 1))
        return false;
    value = b != 0;
    return true;
}

void ZNTSerializeCountedText(const std::string& value, std::string& out) {
    ZNTSerializeHexInt(static_cast<int32_t>(value.size()), out);
    out += value;
}

bool ZNTConsumeCountedText(std::string& text, std::string& value) {
    int32_t length = 0;
    if (!ZNTConsumeHexInt(text, length) || length < 0)
        return false;
    const size_t take = std::min(static_cast<size_t>(length), text.size());
    value = text.substr(0, take);
    text.erase(0, take);
    return true;
}
