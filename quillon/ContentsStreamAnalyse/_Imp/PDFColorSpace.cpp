/*
 * Turns PDF colour space names and arrays into space objects and gives these their shared
 * behaviour: digest, copy, comparison and write-back. Reading enters at
 * GetPDFColorSpaceFromCosObj, which sends a name to the atom lookup and an array to the family
 * dispatch; both compare against one lazily filled table of atoms. A space keeps the Cos object it
 * was read from or last wrote, so a later write can reuse it unless the modified bits or the
 * caller demand a new one. Spaces are handed out as plain new objects that the caller owns.
 */
#include "ContentsStreamAnalyse/PDFColorSpace.h"

#include "ContentsStreamAnalyse/PDFColorSpaceCIE.h"
#include "ContentsStreamAnalyse/PDFColorSpaceNested.h"

#include "PDFCosUtil.h"

#include <stdexcept>

// One counter for the whole process, so it measures the nesting of all live guards together, not
// that of a single object tree.
int CPDFNestingGuard::s_Depth = 0;

// The check stands before the increment because a constructor left by an exception gets no
// destructor call, so a depth raised earlier would never be lowered again.
CPDFNestingGuard::CPDFNestingGuard(uint32_t failCode, const char* function) {
    PDF_ENGINE_CHECK(s_Depth < c_MaxDepth, failCode, function);
    ++s_Depth;
}

// The table is filled on first use, and DeviceCMYK being non-zero marks it as complete. Slots and
// names are paired by index alone: the assertions compare only the counts, so a new atom needs its
// entry at the same place in both lists, and DeviceCMYK has to stay first.
const CColorSpaceAtoms& colorSpaceAtoms() {
    static CColorSpaceAtoms atoms{};
    if (atoms.DeviceCMYK == 0) {
        ASAtom* slots[] = {&atoms.DeviceCMYK, &atoms.DeviceRGB, &atoms.DeviceGray, &atoms.CMYK,     &atoms.RGB,
                           &atoms.G,          &atoms.CalRGB,    &atoms.CalGray,    &atoms.Lab,      &atoms.ICCBased,
                           &atoms.Indexed,    &atoms.I,         &atoms.Separation, &atoms.DeviceN,  &atoms.Pattern,
                           &atoms.WhitePoint, &atoms.BlackPoint, &atoms.Gamma,     &atoms.Matrix,   &atoms.Range,
                           &atoms.N,          &atoms.Alternate, &atoms.Metadata,   &atoms.All,      &atoms.None,
                           &atoms.Cyan,       &atoms.Magenta,   &atoms.Yellow,     &atoms.Black};
        const char* names[] = {"DeviceCMYK", "DeviceRGB", "DeviceGray", "CMYK",      "RGB",     "G",
                               "CalRGB",     "CalGray",   "Lab",        "ICCBased",  "Indexed", "I",
                               "Separation", "DeviceN",   "Pattern",    "WhitePoint", "BlackPoint", "Gamma",
                               "Matrix",     "Range",     "N",          "Alternate", "Metadata", "All",
                               "None",       "Cyan",      "Magenta",    "Yellow",    "Black"};
        static_assert(sizeof(slots) / sizeof(slots[0]) == sizeof(names) / sizeof(names[0]));
        static_assert(sizeof(slots) / sizeof(slots[0]) == sizeof(CColorSpaceAtoms) / sizeof(ASAtom));
        // The first slot last: a failure part-way leaves the cache unset.
        for (size_t i = sizeof(names) / sizeof(names[0]); i-- > 0;)
            *slots[i] = ASAtomFromString(names[i]);
    }
    return atoms;
}

namespace {

// Maps a component count to its device kind: 1 gray, 3 RGB, 4 CMYK. Any other count, such as 2,
// fails the check.
int32_t deviceKindOf(int32_t n) {
    switch (n) {
    case 1:
        return CPDFColorSpace::c_Gray;
    case 3:
        return CPDFColorSpace::c_RGB;
    case 4:
        return CPDFColorSpace::c_CMYK;
    default:
        PDF_ENGINE_CHECK(false, c_PDFColorSpaceError, "CPDFColorSpace::CPDFColorSpace");
        return 0;
    }
}

} // namespace

// A space made from a count alone has no Cos object yet, so both modified bits are set and the
// first write has to create one.
CPDFColorSpace::CPDFColorSpace(void* context, int32_t numComponents)
    : CPDFDocumentObjekt(context), m_Modified(3), m_Family(c_Device), m_DeviceKind(deviceKindOf(numComponents)),
      m_NumComponents(numComponents), m_CosObj(PDFCos::null()) {
    colorSpaceAtoms();
}

CPDFColorSpace::CPDFColorSpace(void* context, CosObj cosObj, int32_t numComponents, int32_t family,
                               int32_t deviceKind)
    : CPDFDocumentObjekt(context), m_Family(family), m_DeviceKind(deviceKind), m_NumComponents(numComponents),
      m_CosObj(cosObj) {
    colorSpaceAtoms();
}

// The copy drops the Cos object and sets both modified bits, so writing a clone never touches the
// object of its source. m_Options is carried over, while the flags in m_Options2 start cleared.
CPDFColorSpace::CPDFColorSpace(const CPDFColorSpace& other)
    : CPDFDocumentObjekt(other), m_Modified(3), m_Family(other.m_Family), m_DeviceKind(other.m_DeviceKind),
      m_NumComponents(other.m_NumComponents), m_CosObj(PDFCos::null()), m_Options(other.m_Options), m_Options2(0) {}

// Derived spaces call this first and then append their own values, so the order of the calls is
// part of the digest. The Cos object is left out, which lets equal spaces from different documents
// agree.
bool CPDFColorSpace::AddToDigest(MD5::CDigest& digest) {
    PDFCos::digestInt(digest, m_Family);
    PDFCos::digestInt(digest, m_DeviceKind);
    PDFCos::digestInt(digest, m_NumComponents);
    return true;
}

CPDFColorSpace* CPDFColorSpace::Clone() const { return new CPDFColorSpace(*this); }

// The family decides before the device kind does. An ICCBased space therefore answers 0 even when
// its alternate is CMYK, whereas a CMYK device space answers 2.
int CPDFColorSpace::GetColorantKind() const {
    switch (m_Family) {
    case c_Device:
        switch (GetDeviceKind()) {
        case c_Gray:
        case c_RGB:
            return 1;
        case c_CMYK:
            return 2;
        default:
            return 0;
        }
    case c_Separation:
    case c_DeviceN:
        return 2;
    default:
        return 0;
    }
}

// Returns true when a new object was made and false when the held one stays. Derived writers
// depend on this answer: after true they must fill the array, since only a device space is
// complete here.
bool CPDFColorSpace::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    if (!force && PDFCos::reusable(m_CosObj, doc, indirect) && !(m_Modified & 2)) {
        m_Modified = 0;
        return false;
    }
    if (m_Family == c_Device) {
        const CColorSpaceAtoms& a = colorSpaceAtoms();
        ASAtom name = 0;
        switch (m_DeviceKind) {
        case c_Gray:
            name = a.DeviceGray;
            break;
        case c_RGB:
            name = a.DeviceRGB;
            break;
        case c_CMYK:
            name = a.DeviceCMYK;
            break;
        default:
            PDF_ENGINE_CHECK(false, c_PDFColorSpaceError, "CPDFColorSpace::WriteAsCM");
        }
        m_CosObj = CosNewName(doc, indirect, name);
    } else {
        // The array gets no content here; the CIE and ICCBased writers put the family name at
        // index 0 and their dictionary or stream at index 1.
        m_CosObj = CosNewArray(doc, indirect, 2);
    }
    m_Modified = 0;
    return true;
}

// Double dispatch: the family of this object picks the cast, then the other object's comparison
// for that family runs with this one as argument. The casts hold only while m_Family matches the
// real class, so a new family needs its own case here.
bool CPDFColorSpace::IsEqual(const CPDFColorSpace& other) const {
    switch (m_Family) {
    case c_CalGray:
        return other.IsEqualCalGray(static_cast<const CPDFColorCalGray&>(*this));
    case c_CalRGB:
        return other.IsEqualCalRGB(static_cast<const CPDFColorCalRGB&>(*this));
    case c_Lab:
        return other.IsEqualLab(static_cast<const CPDFColorLab&>(*this));
    case c_ICCBased:
        return other.IsEqualICCBased(static_cast<const CPDFColorICCBased&>(*this));
    case c_Separation:
        return other.IsEqualSeparation(static_cast<const CPDFColorSeparation&>(*this));
    case c_DeviceN:
        return other.IsEqualDeviceN(static_cast<const CPDFColorDeviceN&>(*this));
    case c_Indexed:
        return other.IsEqualIndexed(static_cast<const CPDFColorIndexed&>(*this));
    case c_Pattern:
        return other.IsEqualPattern(static_cast<const CPDFColorPattern&>(*this));
    default:
        return other.IsEqualBase(*this);
    }
}

// Bits 0 to 3 are accepted; bit 2, for example, sets or clears the mask 4 and leaves the other
// flags alone.
void CPDFColorSpace::SetFlag(unsigned bit, bool value) {
    if (bit > 3)
        throw std::out_of_range("CPDFColorSpace::SetFlag: bit above 3");
    if (value)
        m_Options2 |= 1u << bit;
    else
        m_Options2 &= ~(1u << bit);
}

bool CPDFColorSpace::IsEqualBase(const CPDFColorSpace& other) const {
    // Only a device space answers here for its family; every other family
    // overrides its own comparison, so a device space never equals them.
    return m_Family == other.m_Family && m_DeviceKind == other.m_DeviceKind &&
           m_NumComponents == other.m_NumComponents;
}

CPDFColorSpace* GetPDFColorSpaceFromComponents(int32_t numComponents) {
    return new CPDFColorSpace(nullptr, numComponents);
}

// Pattern is tested first because it has no component count and is built with -1. For the rest n
// stays 0 until a name matches, so an unknown name, or an abbreviation where none is allowed,
// fails the check.
CPDFColorSpace* GetPDFColorSpaceFromAtom(ASAtom name, bool allowAbbreviations) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    if (name == a.Pattern)
        return new CPDFColorPattern(nullptr, PDFCos::null(), -1);
    int32_t n = 0;
    if (name == a.DeviceCMYK || (allowAbbreviations && name == a.CMYK))
        n = 4;
    else if (name == a.DeviceRGB || (allowAbbreviations && name == a.RGB))
        n = 3;
    else if (name == a.DeviceGray || (allowAbbreviations && name == a.G))
        n = 1;
    PDF_ENGINE_CHECK(n != 0, c_PDFColorSpaceError, "GetPDFColorSpaceFromAtom");
    return new CPDFColorSpace(nullptr, PDFCos::null(), n, CPDFColorSpace::c_Device, deviceKindOf(n));
}

CPDFColorSpace* GetPDFColorSpaceFromCosObj(void* context, CosObj obj, bool allowAbbreviations) {
    // An ICCBased alternate comes back through this function, so a space that refers to itself
    // would recurse without end; the guard bounds that depth.
    CPDFNestingGuard guard(c_PDFColorSpaceError, "GetPDFColorSpaceFromCosObj");
    switch (PDFCos::type(obj)) {
    case PDFCos::c_Name: {
        CPDFColorSpace* space = GetPDFColorSpaceFromAtom(CosNameValue(obj), allowAbbreviations);
        // Keeping the name object lets a later write to the same document reuse it.
        space->SetCosObj(obj);
        return space;
    }
    case PDFCos::c_Array:
        return GetPDFColorSpaceFromCosArray(context, obj, allowAbbreviations);
    default:
        return nullptr;
    }
}

// The first element must be a name. ICCBased and Pattern start with -1 components because the
// family name alone does not tell the count.
CPDFColorSpace* GetPDFColorSpaceFromCosArray(void* context, CosObj array, bool allowAbbreviations) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const ASAtom family = PDFCos::name(CosArrayGet(array, 0), c_PDFColorSpaceError, "GetPDFColorSpaceFromCosArray");
    if (family == a.CalGray)
        return new CPDFColorCalGray(context, array, 1);
    if (family == a.CalRGB)
        return new CPDFColorCalRGB(context, array, 3);
    if (family == a.Lab)
        return new CPDFColorLab(context, array, 3);
    if (family == a.ICCBased)
        return new CPDFColorICCBased(context, array, -1);
    if (family == a.Separation)
        return new CPDFColorSeparation(context, array, 1);
    if (family == a.DeviceN)
        return new CPDFColorDeviceN(context, array);
    if (family == a.Indexed || (allowAbbreviations && family == a.I))
        return new CPDFColorIndexed(context, array, 1, allowAbbreviations);
    if (family == a.Pattern)
        return new CPDFColorPattern(context, array, -1);
    // What remains are device names wrapped in an array, such as [/DeviceRGB]. The space then
    // holds the whole array, not the name inside it, as its Cos object.
    CPDFColorSpace* space = GetPDFColorSpaceFromAtom(family, allowAbbreviations);
    space->SetCosObj(array);
    return space;
}
