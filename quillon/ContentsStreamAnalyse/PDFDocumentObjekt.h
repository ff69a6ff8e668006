#pragma once
// Base of every PDF resource object (colour spaces, functions, ICC profile
// streams, metadata): read from or built for a Cos object, compared,
// digested, cloned and written back.
#include "PIHeaders.h"

#include <cstdint>

namespace MD5 {
class CDigest;
}

class CPDFDocumentObjekt {
public:
    // The context is handed down unchanged to nested objects; nothing reads it.
    explicit CPDFDocumentObjekt(void* context) : m_Context(context) {}
    CPDFDocumentObjekt(const CPDFDocumentObjekt& other) : m_Context(other.m_Context) {}
    CPDFDocumentObjekt& operator=(const CPDFDocumentObjekt&) = delete;
    virtual ~CPDFDocumentObjekt() = default;

    virtual bool AddToDigest(MD5::CDigest&) { return false; }
    virtual void SetMarked(bool marked) { m_Marked = marked; }
    virtual bool IsMarked() const { return m_Marked; }

    void* getContext() const { return m_Context; }

private:
    void* m_Context;
    bool m_Marked = false;
};

// Bounds the nesting of colour spaces and functions read from Cos objects
// (alternates, bases, tint transforms, sub-functions ...): one counter for
// both families, so a cycle through indirect references fails a check
// instead of exhausting the stack.
class CPDFNestingGuard {
public:
    static constexpr int c_MaxDepth = 16;

    CPDFNestingGuard(uint32_t failCode, const char* function);
    ~CPDFNestingGuard() { --s_Depth; }
    CPDFNestingGuard(const CPDFNestingGuard&) = delete;
    CPDFNestingGuard& operator=(const CPDFNestingGuard&) = delete;

    static int depth() { return s_Depth; }

private:
    static int s_Depth;
};
