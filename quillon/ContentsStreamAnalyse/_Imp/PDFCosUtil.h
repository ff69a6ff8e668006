#pragma once
// Small Cos and digest helpers shared by the resource classes.
#include "PIHeaders.h"

#include "MD5/MD5.h"
#include "PDFEngine/PDFEngineError.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PDFCos {

enum : ASInt32 {
    c_Null = 0,
    c_Integer = 1,
    c_Real = 2,
    c_Boolean = 3,
    c_Name = 4,
    c_String = 5,
    c_Dict = 6,
    c_Array = 7,
    c_Stream = 8,
};

inline ASInt32 type(CosObj obj) { return CosObjGetType(obj); }
inline bool isNull(CosObj obj) { return type(obj) == c_Null; }
inline bool isNumber(CosObj obj) {
    const ASInt32 t = type(obj);
    return t == c_Integer || t == c_Real;
}
// The host's null object is {0, 0}: no host call, so readers of byte
// buffers run without a host.
inline CosObj null() { return CosObj{0, 0}; }

// The value of a number; anything else fails the check with code.
inline float number(CosObj obj, uint32_t code, const char* function) {
    const ASInt32 t = type(obj);
    PDF_ENGINE_CHECK(t == c_Integer || t == c_Real, code, function);
    return t == c_Integer ? static_cast<float>(CosIntegerValue(obj)) : CosFloatValue(obj);
}
inline int32_t integer(CosObj obj, uint32_t code, const char* function) {
    PDF_ENGINE_CHECK(type(obj) == c_Integer, code, function);
    return CosIntegerValue(obj);
}
// The host's integer value of a number (a real truncates).
inline int32_t integerOfNumber(CosObj obj, uint32_t code, const char* function) {
    const ASInt32 t = type(obj);
    PDF_ENGINE_CHECK(t == c_Integer || t == c_Real, code, function);
    return CosIntegerValue(obj);
}
inline ASAtom name(CosObj obj, uint32_t code, const char* function) {
    PDF_ENGINE_CHECK(type(obj) == c_Name, code, function);
    return CosNameValue(obj);
}

// Every element of an array as a float (an array of at most maxCount
// elements; more fails the check: no reader allocates for a hostile length).
inline std::vector<float> floats(CosObj array, uint32_t code, const char* function, ASInt32 maxCount = 1 << 20) {
    std::vector<float> values;
    const ASInt32 n = CosArrayLength(array);
    PDF_ENGINE_CHECK(n >= 0 && n <= maxCount, code, function);
    values.reserve(static_cast<size_t>(n));
    for (ASInt32 i = 0; i < n; ++i)
        values.push_back(number(CosArrayGet(array, i), code, function));
    return values;
}

// Reads up to values.size() elements into values; missing ones keep their value.
inline void readInto(CosObj array, std::vector<float>& values, uint32_t code, const char* function) {
    const ASInt32 n = CosArrayLength(array);
    for (ASInt32 i = 0; i < n && static_cast<size_t>(i) < values.size(); ++i)
        values[static_cast<size_t>(i)] = number(CosArrayGet(array, i), code, function);
}

inline CosObj realArray(CosDoc doc, const std::vector<float>& values) {
    const CosObj array = CosNewArray(doc, false, static_cast<ASInt32>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        CosArrayPut(array, static_cast<ASInt32>(i), CosNewFloat(doc, false, values[i]));
    return array;
}
// An empty vector as the null object, otherwise an array of reals.
inline CosObj realArrayOrNull(CosDoc doc, const std::vector<float>& values) {
    return values.empty() ? null() : realArray(doc, values);
}
inline CosObj intArray(CosDoc doc, const std::vector<int32_t>& values) {
    const CosObj array = CosNewArray(doc, false, static_cast<ASInt32>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        CosArrayPut(array, static_cast<ASInt32>(i), CosNewInteger(doc, false, values[i]));
    return array;
}
inline CosObj nameArray(CosDoc doc, const std::vector<ASAtom>& names) {
    const CosObj array = CosNewArray(doc, false, static_cast<ASInt32>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        CosArrayPut(array, static_cast<ASInt32>(i), CosNewName(doc, false, names[i]));
    return array;
}

// A held Cos object may be reused: not null, of this document, and
// indirect when an indirect object is asked for.
inline bool reusable(CosObj obj, CosDoc doc, bool indirect) {
    return !isNull(obj) && CosObjGetDoc(obj) == doc && (!indirect || CosObjIsIndirect(obj));
}

// Digests serialise every number as 4 little-endian bytes.
inline void digestU32(MD5::CDigest& digest, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    digest.update(b, 4);
}
inline void digestInt(MD5::CDigest& digest, int32_t v) { digestU32(digest, static_cast<uint32_t>(v)); }
inline void digestFloat(MD5::CDigest& digest, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    digestU32(digest, v);
}
inline void digestFloats(MD5::CDigest& digest, const std::vector<float>& values) {
    for (float f : values)
        digestFloat(digest, f);
}
inline void digestAtom(MD5::CDigest& digest, ASAtom atom) {
    const unsigned char b[2] = {static_cast<unsigned char>(atom), static_cast<unsigned char>(atom >> 8)};
    digest.update(b, 2);
}

// A host memory read stream over bytes, closed on every way out.
class CMemReadStream {
public:
    CMemReadStream(const char* data, size_t length)
        : m_Stm(ASMemStmRdOpen(data, static_cast<ASUns32>(length))) {}
    ~CMemReadStream() {
        if (m_Stm)
            ASStmClose(m_Stm);
    }
    CMemReadStream(const CMemReadStream&) = delete;
    CMemReadStream& operator=(const CMemReadStream&) = delete;
    ASStm get() const { return m_Stm; }

private:
    ASStm m_Stm;
};

// A new indirect Flate stream holding bytes, with attributes as its dictionary.
inline CosObj newFlateStream(CosDoc doc, const std::string& bytes, CosObj attributes) {
    static ASAtom filter = ASAtomFromString("Filter");
    static ASAtom flate = ASAtomFromString("FlateDecode");
    CosDictPut(attributes, filter, CosNewName(doc, false, flate));
    CMemReadStream stm(bytes.data(), bytes.size());
    return CosNewStream(doc, true, stm.get(), 0, true, attributes, null(), -1);
}

} // namespace PDFCos
