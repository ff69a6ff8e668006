#pragma once
// Hex fields of the stored blocks: every byte in memory order as two
// upper-case hexadecimal digits, high nibble first. Integers are written
// least significant byte first, whatever the machine's order.
#include <cstddef>
#include <cstdint>
#include <string>

// Appends 2 x n characters; always true.
bool ZNTSerializeHex(const void* bytes, size_t n, std::string& out);
// Decodes the first 2 x n characters. False when the text is shorter (nothing
// written) or at the first character that is not 0-9 or A-F (the bytes before
// it stay written).
bool ZNTDeserializeHex(const std::string& in, void* bytes, size_t n);
// As ZNTDeserializeHex; on success the characters read are removed.
bool ZNTConsumeHex(std::string& text, void* bytes, size_t n);

// The typed fields: a 32-bit integer as four bytes, a flag as 00 or 01.
void ZNTSerializeHexInt(int32_t value, std::string& out);
void ZNTSerializeHexFlag(bool value, std::string& out);
bool ZNTConsumeHexInt(std::string& text, int32_t& value);
// Any byte other than 0 reads as set.
bool ZNTConsumeHexFlag(std::string& text, bool& value);

// A text field: its length as an integer, then its characters as they stand.
void ZNTSerializeCountedText(const std::string& value, std::string& out);
// False on a length that is missing or negative; a length past the end of
// the text takes what there is.
bool ZNTConsumeCountedText(std::string& text, std::string& value);
