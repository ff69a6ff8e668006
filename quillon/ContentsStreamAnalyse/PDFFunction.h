/*
 * Turns Cos objects into function objects that map a vector of input values to a vector of
 * outputs. The factory picks the class, whose constructor reads the object; after that Compute,
 * AddToDigest, IsEqual and Clone work on the members. Domain and Range live in the base class with
 * their own modified bits, while each derived class adds an m_Own mask for its entries, and
 * WriteAsCM writes the function back. A stitching function owns further functions, so calls on it
 * can reach a whole tree.
 */
#pragma once
// PDF functions: the base class with its write-back protocol and digest,
// the factory, the shared routines, and the sampled (0), exponential (2),
// stitching (3), PostScript calculator (4) and name functions. Readers
// bound every count by the data really present and reject malformed
// dictionaries with the check 0x2007003c.
#include "ContentsStreamAnalyse/PDFDocumentObjekt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Declared ahead because the base class's comparison hooks name the derived classes before they
// are defined.
class CNameFunction;
class CPSCalculateFunction;
class CStitchingFunction;
class CExpInterpolateFunction;
class CSampledFunction;

constexpr uint32_t c_PDFFunctionError = 0x2007003c;
constexpr uint32_t c_PDFFunctionShortData = 0x20070008;
constexpr uint32_t c_PDFFunctionTooFew = 0x20070021;
constexpr uint32_t c_PDFFunctionTooMany = 0x20070022;

class CPDFFunction : public CPDFDocumentObjekt {
public:
    // The values 0, 2, 3 and 4 are PDF's own FunctionType numbers, which leave out 1. The 5 is no
    // PDF number: it marks functions given by a name, which have no FunctionType entry.
    enum EType : int32_t { c_Sampled = 0, c_Exponential = 2, c_Stitching = 3, c_Calculator = 4, c_Name = 5 };

    CPDFFunction(void* context, CosObj obj, int32_t functionType);
    CPDFFunction(const CPDFFunction& other);
    ~CPDFFunction() override = default;

    bool AddToDigest(MD5::CDigest& digest) override;
    // Returns a new object that the caller owns. Each concrete class builds it with its copy
    // constructor, so a member added to a class must be copied there too.
    virtual CPDFFunction* Clone() const = 0;
    // Range holds one min and max pair per output, so 0 1 0 1 0 1 gives 6 / 2 = 3. An absent Range
    // gives 0, which is why types that may omit it override this.
    virtual unsigned GetNumOutputs() const { return static_cast<unsigned>(m_Range.size() / 2); }
    virtual std::vector<float> Compute(const std::vector<float>& input) const = 0;
    virtual bool WriteAsCM(CosDoc doc, bool indirect, bool force);
    // Comparison is dispatched twice. a.IsEqual(b) calls the hook on b that is named after a's
    // class, with a as its argument; b overrides only the hook of its own class, so two functions
    // of different types meet a default that returns false.
    virtual bool IsEqual(const CPDFFunction& other) const { return other.IsEqualBase(*this); }
    virtual bool IsModified() const { return m_Modified != 0; }
    virtual bool IsEqualName(const CNameFunction&) const { return false; }
    virtual bool IsEqualPSCalculate(const CPSCalculateFunction&) const { return false; }
    virtual bool IsEqualStitching(const CStitchingFunction&) const { return false; }
    virtual bool IsEqualExpInterpolate(const CExpInterpolateFunction&) const { return false; }
    virtual bool IsEqualSampled(const CSampledFunction&) const { return false; }
    virtual bool IsEqualBase(const CPDFFunction& other) const;

    // One pair per input, as for Range. The division drops an odd last value: five numbers count
    // as two inputs.
    unsigned GetNumInputs() const { return static_cast<unsigned>(m_Domain.size() / 2); }
    const std::vector<float>& GetDomain() const { return m_Domain; }
    const std::vector<float>& GetRange() const { return m_Range; }
    // Replaces Domain without marking the function modified.
    void SetDomain(const std::vector<float>& domain) { m_Domain = domain; }
    CosObj GetCosObj() const { return m_CosObj; }
    int32_t GetFunctionType() const { return m_FunctionType; }

protected:
    // Bit 0: Domain must be written; bit 1: Range.
    unsigned m_Modified = 0;
    CosObj m_CosObj;
    std::vector<float> m_Domain;
    std::vector<float> m_Range;
    int32_t m_FunctionType;
};

// ((x - xMin) / (xMax - xMin)) * (yMax - yMin) + yMin, in double.
double interpolate(double x, double xMin, double xMax, double yMin, double yMax);
// x := lo when below, then hi when above (so hi wins when lo > hi; NaN passes).
double clip(double x, double lo, double hi);
// The decoded bytes of a Cos stream (0 and out untouched for other objects).
int readStreamBytes(CosObj obj, std::vector<unsigned char>& out);

// A new function from a dictionary, stream or name; null for a FunctionType
// other than 0, 2, 3, 4 and for any other object.
CPDFFunction* GetPDFFunctionFromCosObj(void* context, CosObj obj);

class CSampledFunction : public CPDFFunction {
public:
    // Masks for m_Own. In m_Modified the values 1 and 2 stand for Domain and Range instead, so a
    // bit set in the wrong word would mark the wrong entry. c_All is the sum 1 + 2 + 4 + 8 + 16 +
    // 32 = 63.
    enum : unsigned { c_Size = 1, c_Bits = 2, c_Order = 4, c_Encode = 8, c_Decode = 16, c_Samples = 32, c_All = 63 };

    CSampledFunction(void* context, CosObj obj);
    CSampledFunction(const CSampledFunction& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFFunction* Clone() const override { return new CSampledFunction(*this); }
    std::vector<float> Compute(const std::vector<float>& input) const override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqual(const CPDFFunction& other) const override { return other.IsEqualSampled(*this); }
    bool IsEqualSampled(const CSampledFunction& other) const override;
    // Both words count: a change to Domain or Range shows only in the base class's m_Modified.
    bool IsModified() const override { return m_Own != 0 || CPDFFunction::IsModified(); }

    const std::vector<int32_t>& GetSize() const { return m_Size; }
    int32_t GetBitsPerSample() const { return m_BitsPerSample; }
    int32_t GetOrder() const { return m_Order; }
    const std::vector<float>& GetEncode() const { return m_Encode; }
    const std::vector<float>& GetDecode() const { return m_Decode; }
    const std::vector<unsigned char>& GetSamples() const { return m_Samples; }
    // Sample number s of the table (unsigned, BitsPerSample bits).
    uint32_t sample(uint64_t s) const;

private:
    double multilinear(unsigned k, std::vector<int64_t>& a, std::vector<int64_t>& b, const std::vector<double>& e,
                       const std::vector<int64_t>& lo, unsigned output) const;
    // In PDF's sample order the first input varies fastest and the outputs of one grid point are
    // adjacent. With Size 4 3 and two outputs, output 1 of point (1, 2) is sample (1 + 2 * 4) * 2
    // + 1 = 19.
    uint32_t sampleAt(const std::vector<int64_t>& point, unsigned output) const;

    unsigned m_Own = 0;
    std::vector<int32_t> m_Size;
    int32_t m_BitsPerSample = 0;
    // Starts at 1, linear interpolation, which is what PDF assumes when the entry is absent.
    int32_t m_Order = 1;
    std::vector<float> m_Encode;
    std::vector<float> m_Decode;
    std::vector<unsigned char> m_Samples;
    // 64 bits wide because a product of sizes soon outgrows 32: 65536 * 65536 is already 2^32. No
    // mask bit stands for the strides, as they are not an entry of the dictionary.
    std::vector<uint64_t> m_Strides;
};

class CExpInterpolateFunction : public CPDFFunction {
public:
    enum : unsigned { c_C0 = 1, c_C1 = 2, c_N = 4, c_All = 7 };

    CExpInterpolateFunction(void* context, CosObj obj);
    CExpInterpolateFunction(const CExpInterpolateFunction& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFFunction* Clone() const override { return new CExpInterpolateFunction(*this); }
    // Counted from C1 because Range is optional for this type: a C1 of 0 1 1 0 gives four outputs,
    // with or without a Range.
    unsigned GetNumOutputs() const override { return static_cast<unsigned>(m_C1.size()); }
    std::vector<float> Compute(const std::vector<float>& input) const override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqual(const CPDFFunction& other) const override { return other.IsEqualExpInterpolate(*this); }
    bool IsEqualExpInterpolate(const CExpInterpolateFunction& other) const override;
    bool IsModified() const override { return m_Own != 0 || CPDFFunction::IsModified(); }

    const std::vector<float>& GetC0() const { return m_C0; }
    const std::vector<float>& GetC1() const { return m_C1; }
    float GetN() const { return m_N; }

private:
    unsigned m_Own = 0;
    std::vector<float> m_C0;
    // Starts empty, and GetNumOutputs gives 0 until it is filled. PDF's default for an absent C1
    // is the single value 1, and for C0 the single value 0.
    std::vector<float> m_C1;
    // The exponent that PDF applies to the input: with C0 0, C1 1 and N 2, an input of 0.5 gives
    // 0.25. The starting value 1 makes a straight line from C0 to C1.
    float m_N = 1.0f;
};

class CStitchingFunction : public CPDFFunction {
public:
    enum : unsigned { c_Functions = 1, c_Bounds = 2, c_Encode = 4, c_All = 7 };

    CStitchingFunction(void* context, CosObj obj);
    CStitchingFunction(const CStitchingFunction& other);
    ~CStitchingFunction() override;

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFFunction* Clone() const override { return new CStitchingFunction(*this); }
    // Range is optional here as well, so the count cannot rest on the base class's division.
    unsigned GetNumOutputs() const override;
    std::vector<float> Compute(const std::vector<float>& input) const override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqual(const CPDFFunction& other) const override { return other.IsEqualStitching(*this); }
    bool IsEqualStitching(const CStitchingFunction& other) const override;
    // The inline test used by the other types would see m_Own and the base bits, but not a change
    // inside one of the owned functions.
    bool IsModified() const override;

    const std::vector<std::unique_ptr<CPDFFunction>>& GetFunctions() const { return m_Functions; }
    const std::vector<float>& GetBounds() const { return m_Bounds; }
    const std::vector<float>& GetEncode() const { return m_Encode; }

private:
    unsigned m_Own = 0;
    std::vector<std::unique_ptr<CPDFFunction>> m_Functions;
    // PDF ties the three lists together: k functions need k - 1 bounds and 2 * k encode values, so
    // three functions go with two bounds and six encode values. A change to one list must keep the
    // others in step.
    std::vector<float> m_Bounds;
    std::vector<float> m_Encode;
};

class CNameFunction : public CPDFFunction {
public:
    CNameFunction(void* context, CosObj name);
    CNameFunction(const CNameFunction& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFFunction* Clone() const override { return new CNameFunction(*this); }
    // Hands the input back as it stands, with no clipping to Domain or Range and as many values
    // out as in. The name itself is not consulted.
    std::vector<float> Compute(const std::vector<float>& input) const override { return input; }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqual(const CPDFFunction& other) const override { return other.IsEqualName(*this); }
    bool IsEqualName(const CNameFunction& other) const override;
    bool IsModified() const override { return m_Own != 0 || CPDFFunction::IsModified(); }

    ASAtom GetName() const { return m_Name; }

private:
    unsigned m_Own = 0;
    ASAtom m_Name = 0;
};

class CPSCalculateFunction : public CPDFFunction {
public:
    CPSCalculateFunction(void* context, CosObj obj);
    CPSCalculateFunction(const CPSCalculateFunction& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFFunction* Clone() const override { return new CPSCalculateFunction(*this); }
    std::vector<float> Compute(const std::vector<float>& input) const override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqual(const CPDFFunction& other) const override { return other.IsEqualPSCalculate(*this); }
    bool IsEqualPSCalculate(const CPSCalculateFunction& other) const override;
    bool IsModified() const override { return m_Own != 0 || CPDFFunction::IsModified(); }

    const std::string& GetProgram() const { return m_Program; }
    // The program of a stream's text: outer white space and braces removed.
    static std::string trimProgram(const std::string& text);

private:
    unsigned m_Own = 0;
    // PDF wants braces round a type 4 program, so text that went through trimProgram, as { 2 mul }
    // becomes 2 mul, needs them again in a stream.
    std::string m_Program;
};
