/*
 * Models colour spaces as trees, in which an outer space keeps its inner spaces and functions in
 * owning pointers. Clone goes through the copy constructors, which have to duplicate the nested
 * objects because such pointers cannot be copied. Changes are tracked in an m_Own mask beside the
 * base class's m_Modified, so a modified test or a write has to consider both, and the nested
 * objects as well. Comparison uses one hook per family: the base class answers false, and a family
 * overrides only its own hook.
 */
#pragma once
// The colour spaces built on other spaces: Indexed (a lookup table over a
// base), Separation and DeviceN (colorants with an alternate space and a
// tint transform, on one base; DeviceN with its attributes dictionary) and Pattern
// (with an optional underlying space). Each owns what it nests.
#include "ContentsStreamAnalyse/PDFColorSpace.h"
#include "ContentsStreamAnalyse/PDFFunction.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CPDFColorIndexed : public CPDFColorSpace {
public:
    // These are masks for m_Own, not for the base class's m_Modified, so the two words must not be
    // mixed. c_All is 1 + 2 + 4 = 7.
    enum : unsigned { c_HiVal = 1, c_Base = 2, c_Lookup = 4, c_All = 7 };
    static constexpr int32_t c_MaxHiVal = 255;

    // Short names such as RGB for DeviceRGB are legal only in some places, inline images above
    // all, so the caller has to say whether they may appear.
    CPDFColorIndexed(void* context, CosObj array, int32_t numComponents, bool allowAbbreviations);
    CPDFColorIndexed(const CPDFColorIndexed& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorIndexed(*this); }
    int GetDeviceKind() const override;
    int GetColorantKind() const override;
    void SetAllFlags() override;
    void ResetFlags() override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    int GetNumComponents() const override;
    // The base version reads m_Modified alone and would miss both m_Own and a change inside
    // m_Base.
    bool IsModified() const override;
    void SetFlag(unsigned bit, bool value) override;
    bool IsEqualIndexed(const CPDFColorIndexed& other) const override;

    int32_t GetHiVal() const { return m_HiVal; }
    const CPDFColorSpace* GetBase() const { return m_Base.get(); }
    const std::string& GetLookup() const { return m_Lookup; }

private:
    unsigned m_Own = 0;
    int32_t m_HiVal = 0;
    std::unique_ptr<CPDFColorSpace> m_Base;
    // Raw table bytes, which may include zeros, so the length must come from size() and not from a
    // terminator. PDF gives it HiVal + 1 entries of one byte per base component: HiVal 255 over an
    // RGB base makes 256 * 3 = 768 bytes.
    std::string m_Lookup;
};

// What Separation and DeviceN share: an alternate space and a tint
// transform, both owned, with the same modified bits (1 alternate, 2 tint
// transform); the device kind and the flag calls are the alternate's.
class CPDFColorAlternateBased : public CPDFColorSpace {
public:
    // Mask values, not bit numbers: bit 1 is 2 and bit 2 is 4. The value 1 is left free for the
    // derived classes, which use it for their name or names.
    enum : unsigned { c_Alternate = 2, c_Tint = 4 };

    int GetDeviceKind() const override;
    void SetAllFlags() override;
    void ResetFlags() override;
    bool IsModified() const override;
    void SetFlag(unsigned bit, bool value) override;

    // This pointer and the tint transform's are borrowed: they stay owned by the space and must
    // not be deleted or kept beyond its life.
    const CPDFColorSpace* GetAlternate() const { return m_Alternate.get(); }
    const CPDFFunction* GetTintTransform() const { return m_Tint.get(); }

protected:
    CPDFColorAlternateBased(void* context, CosObj array, int32_t numComponents, int32_t family);
    // A clone: the nested objects cloned, every own bit in `all` set.
    CPDFColorAlternateBased(const CPDFColorAlternateBased& other, unsigned all);

    // The alternate's and the tint transform's digests.
    void DigestNested(MD5::CDigest& digest);
    bool NestedEqual(const CPDFColorAlternateBased& other) const;
    // Element 2 when its bit is set: the alternate, of an allowed family,
    // written with alternateForce.
    void WriteAlternate(CosDoc doc, bool alternateForce, const char* function);

    // One mask serves this class and the classes derived from it, whose enums repeat the values 2
    // and 4. A value changed in one enum must change in the others.
    unsigned m_Own = 0;
    std::unique_ptr<CPDFColorSpace> m_Alternate;
    std::unique_ptr<CPDFFunction> m_Tint;
};

class CPDFColorSeparation : public CPDFColorAlternateBased {
public:
    enum : unsigned { c_Name = 1, c_Alternate = 2, c_Tint = 4, c_All = 7 };

    CPDFColorSeparation(void* context, CosObj array, int32_t numComponents);
    CPDFColorSeparation(const CPDFColorSeparation& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorSeparation(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    bool IsEqualSeparation(const CPDFColorSeparation& other) const override;

    ASAtom GetColorant() const { return m_Colorant; }

private:
    ASAtom m_Colorant = 0;
};

// A colour space together with the names of its components, held by the DeviceN attributes and not
// itself a colour space. It therefore has its own Cos object, mask, and write, digest and equals
// calls. Assignment is deleted, so a duplicate has to come from the copy constructor or Clone.
class CDeviceNProcessDict {
public:
    explicit CDeviceNProcessDict(CosObj dict);
    CDeviceNProcessDict(const CDeviceNProcessDict& other);
    CDeviceNProcessDict& operator=(const CDeviceNProcessDict&) = delete;
    virtual CDeviceNProcessDict* Clone() const { return new CDeviceNProcessDict(*this); }
    virtual ~CDeviceNProcessDict() = default;

    bool write(CosDoc doc, bool indirect, bool force);
    void digest(MD5::CDigest& digest) const;
    bool equals(const CDeviceNProcessDict& other) const;
    bool isModified() const;

    CosObj GetCosObj() const { return m_CosObj; }
    const CPDFColorSpace* GetColorSpace() const { return m_ColorSpace.get(); }
    const std::vector<ASAtom>& GetComponents() const { return m_Components; }

private:
    CosObj m_CosObj;
    unsigned m_Own = 0;
    std::unique_ptr<CPDFColorSpace> m_ColorSpace;
    std::vector<ASAtom> m_Components;
};

class CDeviceNMixingHintsDict {
public:
    explicit CDeviceNMixingHintsDict(CosObj dict);
    CDeviceNMixingHintsDict(const CDeviceNMixingHintsDict& other);
    CDeviceNMixingHintsDict& operator=(const CDeviceNMixingHintsDict&) = delete;
    virtual CDeviceNMixingHintsDict* Clone() const { return new CDeviceNMixingHintsDict(*this); }
    virtual ~CDeviceNMixingHintsDict() = default;

    bool write(CosDoc doc, bool indirect, bool force);
    void digest(MD5::CDigest& digest) const;
    bool equals(const CDeviceNMixingHintsDict& other) const;
    bool isModified() const;

    CosObj GetCosObj() const { return m_CosObj; }
    const std::map<ASAtom, float>& GetSolidities() const { return m_Solidities; }
    const std::vector<ASAtom>& GetPrintingOrder() const { return m_PrintingOrder; }
    const std::map<ASAtom, std::unique_ptr<CPDFFunction>>& GetDotGain() const { return m_DotGain; }

private:
    CosObj m_CosObj;
    unsigned m_Own = 0;
    // Real values: a solidity of 0.5 must stay 0.5.
    std::map<ASAtom, float> m_Solidities;
    // A vector because the sequence itself is the data; a map would sort the atoms and lose it.
    std::vector<ASAtom> m_PrintingOrder;
    // Sorted by atom number, not by spelling. Atoms are handed out at run time, so the order of a
    // walk can differ between sessions.
    std::map<ASAtom, std::unique_ptr<CPDFFunction>> m_DotGain;
};

class CDeviceNAttributes {
public:
    // c_NoSubtype, the starting value, keeps a dictionary that names no subtype apart from one
    // that says DeviceN.
    enum ESubtype { c_NoSubtype, c_DeviceN, c_NChannel };

    explicit CDeviceNAttributes(CosObj dict);
    CDeviceNAttributes(const CDeviceNAttributes& other);
    CDeviceNAttributes& operator=(const CDeviceNAttributes&) = delete;
    virtual CDeviceNAttributes* Clone() const { return new CDeviceNAttributes(*this); }
    virtual ~CDeviceNAttributes() = default;

    bool write(CosDoc doc, bool indirect, bool force);
    void digest(MD5::CDigest& digest) const;
    bool equals(const CDeviceNAttributes& other) const;
    bool isModified() const;

    CosObj GetCosObj() const { return m_CosObj; }
    ESubtype GetSubtype() const { return m_Subtype; }
    const std::map<ASAtom, std::unique_ptr<CPDFColorSpace>>& GetColorants() const { return m_Colorants; }
    const CDeviceNProcessDict* GetProcess() const { return m_Process.get(); }
    const CDeviceNMixingHintsDict* GetMixingHints() const { return m_MixingHints.get(); }

private:
    CosObj m_CosObj;
    unsigned m_Own = 0;
    ESubtype m_Subtype = c_NoSubtype;
    std::map<ASAtom, std::unique_ptr<CPDFColorSpace>> m_Colorants;
    // Null until a process part is set, as is m_MixingHints. The getters pass that null on, so
    // callers must test for it.
    std::unique_ptr<CDeviceNProcessDict> m_Process;
    std::unique_ptr<CDeviceNMixingHintsDict> m_MixingHints;
};

class CPDFColorDeviceN : public CPDFColorAlternateBased {
public:
    enum : unsigned { c_Names = 1, c_Alternate = 2, c_Tint = 4, c_Attributes = 8, c_All = 15 };
    static constexpr std::size_t c_MaxColorants = 32;

    CPDFColorDeviceN(void* context, CosObj array);
    CPDFColorDeviceN(const CPDFColorDeviceN& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorDeviceN(*this); }
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    // Counted from the names and not read from m_NumComponents, so it cannot drift from the list:
    // Cyan, Magenta and one spot ink give 3.
    int GetNumComponents() const override { return static_cast<int>(m_Names.size()); }
    // m_Attributes is declared at this level, so the inherited test cannot see a change inside it.
    bool IsModified() const override;
    bool IsEqualDeviceN(const CPDFColorDeviceN& other) const override;

    const std::vector<ASAtom>& GetNames() const { return m_Names; }
    const CDeviceNAttributes* GetAttributes() const { return m_Attributes.get(); }

private:
    std::vector<ASAtom> m_Names;
    std::unique_ptr<CDeviceNAttributes> m_Attributes;
};

class CPDFColorPattern : public CPDFColorSpace {
public:
    // Takes a general Cos object because a Pattern space may be a bare name as well as an array
    // with an underlying space.
    CPDFColorPattern(void* context, CosObj obj, int32_t numComponents);
    CPDFColorPattern(const CPDFColorPattern& other);

    bool AddToDigest(MD5::CDigest& digest) override;
    CPDFColorSpace* Clone() const override { return new CPDFColorPattern(*this); }
    int GetDeviceKind() const override;
    int GetColorantKind() const override;
    void SetAllFlags() override;
    void ResetFlags() override;
    bool WriteAsCM(CosDoc doc, bool indirect, bool force) override;
    int GetNumComponents() const override;
    bool IsModified() const override;
    void SetFlag(unsigned bit, bool value) override;
    bool IsEqualPattern(const CPDFColorPattern& other) const override;

    const CPDFColorSpace* GetUnderlying() const { return m_Underlying.get(); }

private:
    unsigned m_Own = 0;
    // Null for a Pattern without an underlying space, so code that asks it for a colour kind or a
    // component count must allow for that.
    std::unique_ptr<CPDFColorSpace> m_Underlying;
};
