#pragma once
// The colour-space model: the base class (which is also the device spaces),
// the family codes, the atoms every colour-space reader compares names
// with, and the factories that turn names, component counts and Cos
// objects into spaces.
#include "ContentsStreamAnalyse/PDFDocumentObjekt.h"

#include <cstdint>

// The host atoms of the colour-space names, made once, all in one go.
struct CColorSpaceAtoms {
    ASAtom DeviceCMYK, DeviceRGB, DeviceGray, CMYK, RGB, G, CalRGB, CalGray, Lab, ICCBased, Indexed, I, Separation,
        DeviceN, Pattern, WhitePoint, BlackPoint, Gamma, Matrix, Range, N, Alternate, Metadata, All, None, Cyan,
        Magenta, Yellow, Black;
};
const CColorSpaceAtoms& colorSpaceAtoms();

class CPDFColorCalGray;
class CPDFColorCalRGB;
class CPDFColorLab;
class CPDFColorICCBased;
class CPDFColorSeparation;
class CPDFColorDeviceN;
class CPDFColorIndexed;
class CPDFColorPattern;

// Failure code of every colour-space structure check.
constexpr uint32_t c_PDFColorSpaceError = 0x2007002c;
// Failure code of values the special spaces cannot hold or write.
constexpr uint32_t c_PDFColorSpaceValueError = 0x20070037;

class CPDFColorSpace : public CPDFDocumentObjekt {
public:
    enum EFamily : int32_t {
        c_Device = 1,
        c_CalGray = 5,
        c_CalRGB = 6,
        c_Lab = 7,
        c_ICCBased = 8,
        c_Separation = 9,
        c_DeviceN = 10,
        c_Indexed = 11,
        c_Pattern = 12,
    };
    enum EDeviceKind : int32_t { c_NotDevice = 1, c_Gray = 2, c_RGB = 3, c_CMYK = 4 };

    // A device space of n components (1, 3 or 4), both modified bits set.
    CPDFColorSpace(void* context, int32_t numComponents);
    // The general constructor of every family; modified set empty.
    CPDFColorSpace(void* context, CosObj cosObj, int32_t numComponents, int32_t family, int32_t deviceKind);
    CPDFColorSpace(const CPDFColorSpace& other);
    ~CPDFColorSpace() override = default;

    bool AddToDigest(MD5::CDigest& digest) override;
    virtual CPDFColorSpace* Clone() const;
    virtual int GetDeviceKind() const { return m_DeviceKind; }
    virtual int GetColorantKind() const;
    virtual void SetAllFlags() { m_Options = 15; }
    virtual void ResetFlags() { m_Options = 1; }
    // True when a new Cos object was made, false when the held one was reused.
    virtual bool WriteAsCM(CosDoc doc, bool indirect, bool force);
    virtual int GetNumComponents() const { return m_NumComponents; }
    virtual bool IsEqual(const CPDFColorSpace& other) const;
    virtual bool IsModified() const { return m_Modified != 0; }
    virtual void SetFlag(unsigned bit, bool value);
    virtual bool IsEqualPattern(const CPDFColorPattern&) const { return false; }
    virtual bool IsEqualDeviceN(const CPDFColorDeviceN&) const { return false; }
    virtual bool IsEqualSeparation(const CPDFColorSeparation&) const { return false; }
    virtual bool IsEqualIndexed(const CPDFColorIndexed&) const { return false; }
    virtual bool IsEqualICCBased(const CPDFColorICCBased&) const { return false; }
    virtual bool IsEqualLab(const CPDFColorLab&) const { return false; }
    virtual bool IsEqualCalRGB(const CPDFColorCalRGB&) const { return false; }
    virtual bool IsEqualCalGray(const CPDFColorCalGray&) const { return false; }
    virtual bool IsEqualBase(const CPDFColorSpace& other) const;

    CosObj GetCosObj() const { return m_CosObj; }
    void SetCosObj(CosObj obj) { m_CosObj = obj; }
    int32_t GetFamily() const { return m_Family; }
    unsigned GetOptions() const { return m_Options; }
    unsigned GetSecondOptions() const { return m_Options2; }
    unsigned GetBaseModified() const { return m_Modified; }

protected:
    // Both bits: changed since written; bit 1 also forbids reusing the Cos object.
    unsigned m_Modified = 0;
    int32_t m_Family;
    int32_t m_DeviceKind;
    int32_t m_NumComponents;
    CosObj m_CosObj;
    unsigned m_Options = 0;
    unsigned m_Options2 = 0;
};

// n = 1 DeviceGray, 3 DeviceRGB, 4 DeviceCMYK; any other n fails 0x2007002c.
CPDFColorSpace* GetPDFColorSpaceFromComponents(int32_t numComponents);
// A device space or an empty Pattern space from a family name.
CPDFColorSpace* GetPDFColorSpaceFromAtom(ASAtom name, bool allowAbbreviations);
// A new space from a name or an array, or null for any other object.
CPDFColorSpace* GetPDFColorSpaceFromCosObj(void* context, CosObj obj, bool allowAbbreviations);
CPDFColorSpace* GetPDFColorSpaceFromCosArray(void* context, CosObj array, bool allowAbbreviations);
