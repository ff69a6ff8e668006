#pragma once
// The colour spaces with colorimetric data: CalGray, CalRGB, Lab and
// ICCBased, read from [family dictionary-or-stream] arrays or built from
// values, each writing itself back into a two-element array.
#include "ContentsStreamAnalyse/PDFColorSpace.h"

#include <memory>
#include <vector>

class CPDFICCStream;
class CPDFMetaData;

// What CalGray, CalRGB and Lab share: a dictionary in element 1 of their
// array with WhitePoint and BlackPoint (modified bits 0 and 1).
class CPDFColorCIEBased : public CPDFColorSpace {
public:
    enum : unsigned { c_WhitePoint = 1, c_BlackPoint = 2 };

    bool IsModified() const override { return m_Own != 0 || CPDFColorSpace::IsModified(); }
    int GetDeviceKind() const override { return c_NotDevice; }

    const std::vector<float>& GetWhitePoint() const { return m_WhitePoint; }
    const std::vector<float>& GetBlackPoint() const { return m_BlackPoint; }

protected:
    CPDFColorCIEBased(void* context, CosObj array, int32_t numComponents, int32_t family);
    // A clone: the points copied, every own bit in `all` set.
    CPDFColorCIEBased(const CPDFColorCIEBased& other, unsigned all);

    // Element 1 of the array read: a dictionary whose WhitePoint is an
    // array; both points taken from it. The dictionary, for the rest.
    CosObj ReadPoints(CosObj array, const char* function);
    void DigestPoints(MD5::CDigest& digest);
    bool PointsEqual(const CPDFColorCIEBased& other) const;
    // The base part of a write (a new array: all own bits and the family's
    // name), then, with any own bit, element 1's dictionary (made when
    // missing) with the points of the set bits, in dict for the rest.
    bool WritePoints(CosDoc doc, bool indirect, bool force, ASAtom family, unsigned all, CosObj& dict);

    unsigned m_Own = 0;
    std::vector<float> m_WhitePoint{0, 0, 0};
    std::vector<float> m_BlackPoint{0, 0, 0};
};

class CPDFColorCalGray : public CPDFColorCIEBased {
public:
    enum : unsigned { c_WhitePoint = 1, c_BlackPoint = 2, c_Gamma = 4, c_All = 7 };

    CPDFColorCalGray(void* context, CosObj array, int32_t numComponents);
    CPDFColorCalGray(const CPDFColorCalGray& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorCalGray(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqualCalGray(const CPDFColorCalGray& other) const override;

    float GetGamma() const { return m_Gamma; }

private:
    float m_Gamma = 1.0f;
};

class CPDFColorCalRGB : public CPDFColorCIEBased {
public:
    enum : unsigned { c_WhitePoint = 1, c_BlackPoint = 2, c_Gamma = 4, c_Matrix = 8, c_All = 15 };

    CPDFColorCalRGB(void* context, CosObj array, int32_t numComponents);
    CPDFColorCalRGB(const CPDFColorCalRGB& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorCalRGB(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqualCalRGB(const CPDFColorCalRGB& other) const override;

    const std::vector<float>& GetGamma() const { return m_Gamma; }
    const std::vector<float>& GetMatrix() const { return m_Matrix; }

private:
    std::vector<float> m_Gamma{1, 1, 1};
    std::vector<float> m_Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class CPDFColorLab : public CPDFColorCIEBased {
public:
    enum : unsigned { c_WhitePoint = 1, c_BlackPoint = 2, c_Range = 4, c_All = 7 };

    CPDFColorLab(void* context, CosObj array, int32_t numComponents);
    // WhitePoint X > 0, Y = 1, Z > 0; BlackPoint empty or 3 values >= 0;
    // Range empty (-100 100 -100 100) or 4 values.
    CPDFColorLab(void* context, const std::vector<float>& whitePoint, const std::vector<float>& blackPoint,
                 const std::vector<float>& range);
    CPDFColorLab(const CPDFColorLab& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorLab(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqualLab(const CPDFColorLab& other) const override;

    const std::vector<float>& GetRange() const { return m_Range; }

private:
    std::vector<float> m_Range{-100, 100, -100, 100};
};

class CPDFColorICCBased : public CPDFColorSpace {
public:
    enum : unsigned { c_N = 1, c_Range = 2, c_Alternate = 4, c_Profile = 8, c_Other = 16, c_All = 31 };
    static constexpr int32_t c_MaxComponents = 32;

    CPDFColorICCBased(void* context, CosObj array, int32_t numComponents);
    // Built from values; takes the alternate. CreateInit completes it.
    CPDFColorICCBased(void* context, const char* profile, std::size_t length, int32_t n,
                      CPDFColorSpace* alternate, const std::vector<float>& range);
    CPDFColorICCBased(const CPDFColorICCBased& other);
    ~CPDFColorICCBased() override;

    void CreateInit();

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorICCBased(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqualICCBased(const CPDFColorICCBased& other) const override;
    bool IsModified() const override;
    int GetDeviceKind() const override;
    int GetNumComponents() const override { return m_N; }
    void SetAllFlags() override;
    void ResetFlags() override;
    void SetFlag(unsigned bit, bool value) override;

    int32_t GetN() const { return m_N; }
    const std::vector<float>& GetRange() const { return m_Range; }
    const CPDFColorSpace* GetAlternate() const { return m_Alternate.get(); }
    // Made from the held Cos object on first use.
    CPDFICCStream* GetProfile() const;
    const CPDFMetaData* GetMetaData() const { return m_MetaData.get(); }

private:
    unsigned m_Own = 0;
    int32_t m_N = -1;
    std::vector<float> m_Range;
    std::unique_ptr<CPDFColorSpace> m_Alternate;
    mutable std::unique_ptr<CPDFICCStream> m_Profile;
    std::unique_ptr<CPDFMetaData> m_MetaData;
};

// An ICCBased space from profile bytes (n -1: from the profile; no
// alternate: from the profile; empty range: from the profile).
CPDFColorICCBased* GetPDFColorSpaceFromICCProfile(const char* profile, std::size_t length, int32_t n,
                                                  CPDFColorSpace* alternate, const std::vector<float>& range);
