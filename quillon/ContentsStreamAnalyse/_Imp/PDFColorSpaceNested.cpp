/*
 * Parses, copies, compares, digests and writes back PDF color spaces that contain another space
 * (Indexed, Separation, DeviceN and Pattern), along with DeviceN's attribute dictionaries.
 * Constructors turn the elements of the Cos array into plain values and owned child objects, and
 * most other methods recurse into those children. Writing starts in CPDFColorSpace::WriteAsCM,
 * which reports whether a new array was made. The m_Own bits mark the pieces still to be put into
 * the held object: a new object sets them all, and a finished write clears them. A child is
 * written before its object is fetched, because writing can replace that object.
 */
#include "ContentsStreamAnalyse/PDFColorSpaceNested.h"

#include "PDFCosUtil.h"

#include <utility>

namespace {

constexpr uint32_t c_Err = c_PDFColorSpaceError;
constexpr uint32_t c_Value = c_PDFColorSpaceValueError;

// Compares two optional children: two nulls are equal, one null is unequal to anything present,
// and otherwise the object's own IsEqual decides.
template <class T>
bool bothEqual(const T* a, const T* b) {
    if (!a || !b)
        return !a && !b;
    return a->IsEqual(*b);
}

// Returns a raw pointer that the caller owns, so each result goes straight into a unique_ptr. A
// missing child stays missing in the copy.
template <class T>
T* cloneOf(const std::unique_ptr<T>& p) {
    return p ? p->Clone() : nullptr;
}

// Carries the collected pairs through the untyped data pointer of the enumeration callback.
struct CEntryList {
    std::vector<std::pair<ASAtom, CosObj>> entries;
};

// Returning true keeps the enumeration going, so no entry is dropped.
ASBool collectEntry(CosObj key, CosObj value, void* data) {
    static_cast<CEntryList*>(data)->entries.emplace_back(CosNameValue(key), value);
    return true;
}

// A dictionary's entries. The callback only collects: nothing that can
// throw runs inside it.
std::vector<std::pair<ASAtom, CosObj>> entriesOf(CosObj dict) {
    CEntryList list;
    const ASCallback callback = ASCallbackCreateProto(&collectEntry);
    CosDictEnum(dict, callback, &list);
    ASCallbackDestroy(callback);
    // The vector is a member of a local, so a plain return would copy it; the move hands over its
    // storage.
    return std::move(list.entries);
}

// Reads an array of names in order, keeping duplicates. The length is checked against max before
// the first element is read, so an oversized array fails without building a partial list. The
// default limit is 65536 names; DeviceN passes its own for colorants.
std::vector<ASAtom> namesOf(CosObj array, const char* function, std::size_t max = 1 << 16) {
    const ASInt32 n = CosArrayLength(array);
    PDF_ENGINE_CHECK(n >= 0 && static_cast<std::size_t>(n) <= max, c_Err, function);
    std::vector<ASAtom> names;
    for (ASInt32 i = 0; i < n; ++i)
        names.push_back(PDFCos::name(CosArrayGet(array, i), c_Err, function));
    return names;
}

// Tells whether the space belongs to one of the listed families. The write methods use it to
// refuse nestings they do not allow; the constructors do not call it.
bool forbidden(const CPDFColorSpace& space, std::initializer_list<int32_t> families) {
    for (int32_t f : families)
        if (space.GetFamily() == f)
            return true;
    return false;
}

// A missing child adds nothing to the digest, not even a marker. The overload below treats
// functions the same way.
void digestOf(MD5::CDigest& digest, CPDFColorSpace* space) {
    if (space)
        space->AddToDigest(digest);
}
void digestOf(MD5::CDigest& digest, CPDFFunction* function) {
    if (function)
        function->AddToDigest(digest);
}

// A held attribute dictionary is reused unless forced, foreign, or direct where indirect is asked.
bool attributeDictReusable(CosObj obj, CosDoc doc, bool indirect, bool force) {
    return !force && PDFCos::reusable(obj, doc, indirect);
}

} // namespace

// ---- Indexed

CPDFColorIndexed::CPDFColorIndexed(void* context, CosObj array, int32_t numComponents,
                                   bool allowAbbreviations)
    : CPDFColorSpace(context, array, numComponents, c_Indexed, c_NotDevice) {
    const char* f = "CPDFColorIndexed::CPDFColorIndexed";
    // Element 2 is the highest index, not the number of entries. Its range is checked first
    // because the table size computed below depends on it.
    m_HiVal = PDFCos::integerOfNumber(CosArrayGet(array, 2), c_Err, f);
    PDF_ENGINE_CHECK(m_HiVal >= 0 && m_HiVal <= c_MaxHiVal, c_Value, f);
    m_Base.reset(GetPDFColorSpaceFromCosObj(context, CosArrayGet(array, 1), allowAbbreviations));
    // The lookup size needs the base's component count.
    PDF_ENGINE_CHECK(m_Base != nullptr, c_Err, f);
    // An array without a fourth element is accepted and leaves m_Lookup empty.
    if (CosArrayLength(array) <= 3)
        return;
    // The table holds one byte per base component for each index from 0 to m_HiVal. With a
    // three-component base and m_HiVal 15 that is 3 * 16 = 48 bytes. The product is taken in 64
    // bits so that it is exact before it is compared.
    const int64_t expected = static_cast<int64_t>(m_Base->GetNumComponents()) * (int64_t(m_HiVal) + 1);
    const CosObj lookup = CosArrayGet(array, 3);
    // A string must have exactly the expected length. A lookup that is neither a string nor a
    // stream raises no error and leaves m_Lookup empty.
    if (PDFCos::type(lookup) == PDFCos::c_String) {
        ASUns32 length = 0;
        const char* bytes = CosStringValue(lookup, &length);
        PDF_ENGINE_CHECK(expected > 0 && int64_t(length) == expected, c_Value, f);
        m_Lookup.assign(bytes, length);
    } else if (PDFCos::type(lookup) == PDFCos::c_Stream) {
        // Checked before the buffer is allocated, since a zero or negative count would be
        // converted to an unsigned size on the next line.
        PDF_ENGINE_CHECK(expected > 0, c_Value, f);
        std::string bytes(static_cast<std::size_t>(expected), '\0');
        const ASStm stm = CosStreamOpenStm(lookup, 2);
        ASUns32 got = 0;
        if (stm) {
            got = ASStmRead(bytes.data(), 1, static_cast<ASUns32>(expected), stm);
            // Closed before the length check, so a failed check does not leave the stream open.
            ASStmClose(stm);
        }
        // At most the expected number of bytes is requested, so a longer stream passes and its
        // tail is ignored, unlike a string. A short stream fails, and so does one that did not
        // open, because got is then still 0.
        PDF_ENGINE_CHECK(int64_t(got) == expected, c_Value, f);
        m_Lookup = std::move(bytes);
    }
}

// The base is cloned rather than shared, and every ownership bit is set so that the copy's first
// write puts out all its pieces.
CPDFColorIndexed::CPDFColorIndexed(const CPDFColorIndexed& other)
    : CPDFColorSpace(other), m_Own(c_All), m_HiVal(other.m_HiVal), m_Base(cloneOf(other.m_Base)),
      m_Lookup(other.m_Lookup) {}

// Feeds the values in a fixed order: common part, highest index, base, table bytes. Changing that
// order changes the digest of every Indexed space.
bool CPDFColorIndexed::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    PDFCos::digestInt(digest, m_HiVal);
    digestOf(digest, m_Base.get());
    if (!m_Lookup.empty())
        digest.update(m_Lookup.data(), static_cast<uint32_t>(m_Lookup.size()));
    return true;
}

// An Indexed space has no device kind of its own; it answers with that of its base. The next two
// getters delegate in the same way.
int CPDFColorIndexed::GetDeviceKind() const {
    return m_Base ? m_Base->GetDeviceKind() : c_NotDevice;
}
int CPDFColorIndexed::GetColorantKind() const {
    return m_Base ? m_Base->GetColorantKind() : 0;
}
// Reports the component count of the base, not the single index operand: an Indexed space over a
// three-component base gives 3.
int CPDFColorIndexed::GetNumComponents() const {
    return m_Base ? m_Base->GetNumComponents() : CPDFColorSpace::GetNumComponents();
}

// Flag changes go to this space and then down to the base, so both levels receive the same change.
// The two methods below follow the same pattern.
void CPDFColorIndexed::SetAllFlags() {
    CPDFColorSpace::SetAllFlags();
    if (m_Base)
        m_Base->SetAllFlags();
}
void CPDFColorIndexed::ResetFlags() {
    CPDFColorSpace::ResetFlags();
    if (m_Base)
        m_Base->ResetFlags();
}
void CPDFColorIndexed::SetFlag(unsigned bit, bool value) {
    CPDFColorSpace::SetFlag(bit, value);
    if (m_Base)
        m_Base->SetFlag(bit, value);
}

// True while a piece is waiting to be written, or when the common part or anything nested in the
// base reports a change.
bool CPDFColorIndexed::IsModified() const {
    return m_Own != 0 || CPDFColorSpace::IsModified() || (m_Base && m_Base->IsModified());
}

bool CPDFColorIndexed::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const char* f = "CPDFColorIndexed::WriteAsCM";
    // Must come first: it settles which array m_CosObj refers to, and everything below puts
    // elements into that array.
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        // A new array has none of the old elements, so every piece has to be written, whatever was
        // pending before.
        m_Own = c_All;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, colorSpaceAtoms().Indexed));
    }
    if ((m_Own & c_Base) && m_Base) {
        // The base may be neither another Indexed space nor a Pattern. The check precedes the put,
        // so a refused base never enters the array.
        PDF_ENGINE_CHECK(!forbidden(*m_Base, {c_Indexed, c_Pattern}), c_Value, f);
        m_Base->WriteAsCM(doc, false, force);
        CosArrayPut(m_CosObj, 1, m_Base->GetCosObj());
    }
    if (m_Own & c_HiVal) {
        PDF_ENGINE_CHECK(m_HiVal >= 0, c_Value, f);
        CosArrayPut(m_CosObj, 2, CosNewInteger(doc, false, m_HiVal));
    }
    // The table goes out as a direct string, even when it was read from a stream.
    if (m_Own & c_Lookup)
        CosArrayPut(m_CosObj, 3,
                    CosNewString(doc, false, m_Lookup.data(), static_cast<ASUns32>(m_Lookup.size())));
    // Cleared only at the end. If a check above fails, the bits remain set, IsModified stays true
    // and a later write repeats these pieces.
    m_Own = 0;
    return made;
}

// Compares table contents, not their storage, so a lookup read from a string can equal one read
// from a stream.
bool CPDFColorIndexed::IsEqualIndexed(const CPDFColorIndexed& other) const {
    return IsEqualBase(other) && m_HiVal == other.m_HiVal && bothEqual(m_Base.get(), other.m_Base.get()) &&
           m_Lookup == other.m_Lookup;
}

// ---- Separation and DeviceN: the alternate space and the tint transform

CPDFColorAlternateBased::CPDFColorAlternateBased(void* context, CosObj array, int32_t numComponents,
                                                 int32_t family)
    : CPDFColorSpace(context, array, numComponents, family, c_NotDevice) {}

// Each derived class passes its own full mask as all, because the set of pieces it has to write
// differs: DeviceN also has attributes, for instance.
CPDFColorAlternateBased::CPDFColorAlternateBased(const CPDFColorAlternateBased& other, unsigned all)
    : CPDFColorSpace(other), m_Own(all), m_Alternate(cloneOf(other.m_Alternate)),
      m_Tint(cloneOf(other.m_Tint)) {}

int CPDFColorAlternateBased::GetDeviceKind() const {
    return m_Alternate ? m_Alternate->GetDeviceKind() : c_NotDevice;
}

// Flags are passed to the alternate space only; the tint function does not receive them.
void CPDFColorAlternateBased::SetAllFlags() {
    CPDFColorSpace::SetAllFlags();
    if (m_Alternate)
        m_Alternate->SetAllFlags();
}
void CPDFColorAlternateBased::ResetFlags() {
    CPDFColorSpace::ResetFlags();
    if (m_Alternate)
        m_Alternate->ResetFlags();
}
void CPDFColorAlternateBased::SetFlag(unsigned bit, bool value) {
    CPDFColorSpace::SetFlag(bit, value);
    if (m_Alternate)
        m_Alternate->SetFlag(bit, value);
}

// The tint function counts here too, so a change inside it marks the whole space as modified.
bool CPDFColorAlternateBased::IsModified() const {
    return m_Own != 0 || CPDFColorSpace::IsModified() || (m_Alternate && m_Alternate->IsModified()) ||
           (m_Tint && m_Tint->IsModified());
}

// Called by the derived classes after they have added their colorant names, so the alternate and
// the tint transform follow the names in the digest.
void CPDFColorAlternateBased::DigestNested(MD5::CDigest& digest) {
    digestOf(digest, m_Alternate.get());
    digestOf(digest, m_Tint.get());
}

bool CPDFColorAlternateBased::NestedEqual(const CPDFColorAlternateBased& other) const {
    return bothEqual(m_Alternate.get(), other.m_Alternate.get()) &&
           bothEqual(m_Tint.get(), other.m_Tint.get());
}

// Writes the alternate as a direct object at index 2, the place it has in both Separation and
// DeviceN arrays. Its force argument is separate because Separation passes true while DeviceN
// passes on its caller's value. Without a pending bit or an alternate it leaves the array alone.
void CPDFColorAlternateBased::WriteAlternate(CosDoc doc, bool alternateForce, const char* function) {
    if (!(m_Own & c_Alternate) || !m_Alternate)
        return;
    PDF_ENGINE_CHECK(!forbidden(*m_Alternate, {c_DeviceN, c_Indexed, c_Pattern}), c_Value, function);
    m_Alternate->WriteAsCM(doc, false, alternateForce);
    CosArrayPut(m_CosObj, 2, m_Alternate->GetCosObj());
}

// ---- Separation

CPDFColorSeparation::CPDFColorSeparation(void* context, CosObj array, int32_t numComponents)
    : CPDFColorAlternateBased(context, array, numComponents, c_Separation) {
    // The alternate and tint transform may be missing; the colorant must be a name.
    m_Colorant = PDFCos::name(CosArrayGet(array, 1), c_Err, "CPDFColorSeparation::CPDFColorSeparation");
    m_Alternate.reset(GetPDFColorSpaceFromCosObj(context, CosArrayGet(array, 2), false));
    m_Tint.reset(GetPDFFunctionFromCosObj(context, CosArrayGet(array, 3)));
}

CPDFColorSeparation::CPDFColorSeparation(const CPDFColorSeparation& other)
    : CPDFColorAlternateBased(other, c_All), m_Colorant(other.m_Colorant) {}

bool CPDFColorSeparation::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    PDFCos::digestAtom(digest, m_Colorant);
    DigestNested(digest);
    return true;
}

bool CPDFColorSeparation::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        m_Own = c_All;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, colorSpaceAtoms().Separation));
    }
    if (m_Own & c_Name)
        CosArrayPut(m_CosObj, 1, CosNewName(doc, false, m_Colorant));
    // A Separation's alternate is always written anew.
    WriteAlternate(doc, true, "CPDFColorSeparation::WriteAsCM");
    // The tint transform is asked for as an indirect object, while the alternate is direct. If
    // there is none, element 3 is not touched.
    if ((m_Own & c_Tint) && m_Tint) {
        m_Tint->WriteAsCM(doc, true, force);
        CosArrayPut(m_CosObj, 3, m_Tint->GetCosObj());
    }
    m_Own = 0;
    return made;
}

bool CPDFColorSeparation::IsEqualSeparation(const CPDFColorSeparation& other) const {
    return IsEqualBase(other) && m_Colorant == other.m_Colorant && NestedEqual(other);
}

// ---- DeviceN attribute dictionaries

CDeviceNProcessDict::CDeviceNProcessDict(CosObj dict) : m_CosObj(dict) {
    const char* f = "CDeviceNProcessDict::CDeviceNProcessDict";
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    static const ASAtom colorSpace = ASAtomFromString("ColorSpace");
    static const ASAtom components = ASAtomFromString("Components");
    (void)a;
    // The type is checked before any key is read. Both ColorSpace and Components are required
    // here.
    PDF_ENGINE_CHECK(PDFCos::type(dict) == PDFCos::c_Dict, c_Err, f);
    m_ColorSpace.reset(GetPDFColorSpaceFromCosObj(nullptr, CosDictGet(dict, colorSpace), false));
    PDF_ENGINE_CHECK(m_ColorSpace != nullptr, c_Err, f);
    const CosObj list = CosDictGet(dict, components);
    PDF_ENGINE_CHECK(PDFCos::type(list) == PDFCos::c_Array, c_Err, f);
    m_Components = namesOf(list, f);
}

// The copy starts with a null object instead of the source's dictionary, so writing the copy
// cannot alter the source. In m_Own, 1 stands for the color space and 2 for the component names,
// so 3 marks both.
CDeviceNProcessDict::CDeviceNProcessDict(const CDeviceNProcessDict& other)
    : m_CosObj(PDFCos::null()), m_Own(3), m_ColorSpace(cloneOf(other.m_ColorSpace)),
      m_Components(other.m_Components) {}

bool CDeviceNProcessDict::write(CosDoc doc, bool indirect, bool force) {
    static const ASAtom colorSpace = ASAtomFromString("ColorSpace");
    static const ASAtom components = ASAtomFromString("Components");
    // A dictionary that can be reused is updated in place, and only for the pending bits.
    // Otherwise a new one is made and filled completely.
    const bool made = !attributeDictReusable(m_CosObj, doc, indirect, force);
    if (made) {
        m_CosObj = CosNewDict(doc, indirect, 2);
        m_Own = 3;
    }
    if ((m_Own & 1) && m_ColorSpace) {
        m_ColorSpace->WriteAsCM(doc, false, force);
        CosDictPut(m_CosObj, colorSpace, m_ColorSpace->GetCosObj());
    }
    if (m_Own & 2)
        CosDictPut(m_CosObj, components, PDFCos::nameArray(doc, m_Components));
    m_Own = 0;
    return made;
}

void CDeviceNProcessDict::digest(MD5::CDigest& digest) const {
    digestOf(digest, m_ColorSpace.get());
    for (ASAtom c : m_Components)
        PDFCos::digestAtom(digest, c);
}

// The component names are compared in order, so the same names in another sequence are unequal.
bool CDeviceNProcessDict::equals(const CDeviceNProcessDict& other) const {
    return m_Components == other.m_Components && bothEqual(m_ColorSpace.get(), other.m_ColorSpace.get());
}

bool CDeviceNProcessDict::isModified() const {
    return m_Own != 0 || (m_ColorSpace && m_ColorSpace->IsModified());
}

CDeviceNMixingHintsDict::CDeviceNMixingHintsDict(CosObj dict) : m_CosObj(dict) {
    const char* f = "CDeviceNMixingHintsDict::CDeviceNMixingHintsDict";
    static const ASAtom solidities = ASAtomFromString("Solidities");
    static const ASAtom printingOrder = ASAtomFromString("PrintingOrder");
    static const ASAtom dotGain = ASAtomFromString("DotGain");
    PDF_ENGINE_CHECK(PDFCos::type(dict) == PDFCos::c_Dict, c_Err, f);
    const CosObj sol = CosDictGet(dict, solidities);
    const bool hasSolidities = PDFCos::type(sol) == PDFCos::c_Dict;
    if (hasSolidities)
        for (const auto& [key, value] : entriesOf(sol))
            if (PDFCos::isNumber(value))
                m_Solidities[key] = PDFCos::number(value, c_Err, f);
    const CosObj order = CosDictGet(dict, printingOrder);
    if (PDFCos::type(order) == PDFCos::c_Array)
        m_PrintingOrder = namesOf(order, f);
    else
        PDF_ENGINE_CHECK(!hasSolidities, c_Err, f);
    const CosObj gains = CosDictGet(dict, dotGain);
    if (PDFCos::type(gains) == PDFCos::c_Dict)
        for (const auto& [key, value] : entriesOf(gains))
            m_DotGain[key].reset(GetPDFFunctionFromCosObj(nullptr, value));
}

// Bits 1, 2 and 4 stand for solidities, printing order and dot gain, so 7 marks all three. The dot
// gain functions are cloned one by one because the map owns them.
CDeviceNMixingHintsDict::CDeviceNMixingHintsDict(const CDeviceNMixingHintsDict& other)
    : m_CosObj(PDFCos::null()), m_Own(7), m_Solidities(other.m_Solidities),
      m_PrintingOrder(other.m_PrintingOrder) {
    for (const auto& [key, function] : other.m_DotGain)
        m_DotGain[key].reset(cloneOf(function));
}

bool CDeviceNMixingHintsDict::write(CosDoc doc, bool indirect, bool force) {
    static const ASAtom solidities = ASAtomFromString("Solidities");
    static const ASAtom printingOrder = ASAtomFromString("PrintingOrder");
    static const ASAtom dotGain = ASAtomFromString("DotGain");
    const bool made = !attributeDictReusable(m_CosObj, doc, indirect, force);
    if (made) {
        m_CosObj = CosNewDict(doc, indirect, 2);
        // With all bits set, a new dictionary receives all three keys even when their contents are
        // empty. PrintingOrder therefore accompanies Solidities, as the constructor demands on
        // reading.
        m_Own = 7;
    }
    if (m_Own & 1) {
        const CosObj d = CosNewDict(doc, false, static_cast<ASInt32>(m_Solidities.size()));
        for (const auto& [key, value] : m_Solidities)
            CosDictPut(d, key, CosNewFloat(doc, false, value));
        CosDictPut(m_CosObj, solidities, d);
    }
    if (m_Own & 2)
        CosDictPut(m_CosObj, printingOrder, PDFCos::nameArray(doc, m_PrintingOrder));
    if (m_Own & 4) {
        const CosObj d = CosNewDict(doc, false, static_cast<ASInt32>(m_DotGain.size()));
        for (const auto& [key, function] : m_DotGain)
            if (function) {
                function->WriteAsCM(doc, false, force);
                CosDictPut(d, key, function->GetCosObj());
            }
        CosDictPut(m_CosObj, dotGain, d);
    }
    m_Own = 0;
    return made;
}

void CDeviceNMixingHintsDict::digest(MD5::CDigest& digest) const {
    for (const auto& [key, value] : m_Solidities) {
        PDFCos::digestAtom(digest, key);
        PDFCos::digestFloat(digest, value);
    }
    for (ASAtom a : m_PrintingOrder)
        PDFCos::digestAtom(digest, a);
    for (const auto& [key, function] : m_DotGain) {
        PDFCos::digestAtom(digest, key);
        digestOf(digest, function.get());
    }
}

bool CDeviceNMixingHintsDict::equals(const CDeviceNMixingHintsDict& other) const {
    if (m_Solidities != other.m_Solidities || m_PrintingOrder != other.m_PrintingOrder ||
        m_DotGain.size() != other.m_DotGain.size())
        return false;
    // The sizes were compared above, so b cannot run past its end. Walking both maps in step needs
    // them to iterate in the same key order.
    for (auto a = m_DotGain.begin(), b = other.m_DotGain.begin(); a != m_DotGain.end(); ++a, ++b)
        if (a->first != b->first || !bothEqual(a->second.get(), b->second.get()))
            return false;
    return true;
}

bool CDeviceNMixingHintsDict::isModified() const {
    if (m_Own != 0)
        return true;
    for (const auto& [key, function] : m_DotGain)
        if (function && function->IsModified())
            return true;
    return false;
}

CDeviceNAttributes::CDeviceNAttributes(CosObj dict) : m_CosObj(dict) {
    const char* f = "CDeviceNAttributes::CDeviceNAttributes";
    static const ASAtom subtype = ASAtomFromString("Subtype");
    static const ASAtom nchannel = ASAtomFromString("NChannel");
    static const ASAtom colorants = ASAtomFromString("Colorants");
    static const ASAtom process = ASAtomFromString("Process");
    static const ASAtom mixingHints = ASAtomFromString("MixingHints");
    PDF_ENGINE_CHECK(PDFCos::type(dict) == PDFCos::c_Dict, c_Err, f);
    const CosObj sub = CosDictGet(dict, subtype);
    // An absent or unknown subtype is not an error; m_Subtype then keeps its initial value.
    if (PDFCos::type(sub) == PDFCos::c_Name) {
        const ASAtom s = CosNameValue(sub);
        if (s == colorSpaceAtoms().DeviceN)
            m_Subtype = c_DeviceN;
        else if (s == nchannel)
            m_Subtype = c_NChannel;
    }
    const CosObj list = CosDictGet(dict, colorants);
    // Colorants, Process and MixingHints are optional, and a value of the wrong type is treated as
    // absent. Once a Process or MixingHints dictionary is found, though, its own constructor
    // applies its stricter checks.
    if (PDFCos::type(list) == PDFCos::c_Dict)
        for (const auto& [key, value] : entriesOf(list))
            m_Colorants[key].reset(GetPDFColorSpaceFromCosObj(nullptr, value, false));
    const CosObj proc = CosDictGet(dict, process);
    if (PDFCos::type(proc) == PDFCos::c_Dict)
        m_Process = std::make_unique<CDeviceNProcessDict>(proc);
    const CosObj hints = CosDictGet(dict, mixingHints);
    if (PDFCos::type(hints) == PDFCos::c_Dict)
        m_MixingHints = std::make_unique<CDeviceNMixingHintsDict>(hints);
}

CDeviceNAttributes::CDeviceNAttributes(const CDeviceNAttributes& other)
    : m_CosObj(PDFCos::null()), m_Own(0), m_Subtype(other.m_Subtype), m_Process(cloneOf(other.m_Process)),
      m_MixingHints(cloneOf(other.m_MixingHints)) {
    for (const auto& [key, space] : other.m_Colorants)
        m_Colorants[key].reset(cloneOf(space));
}

bool CDeviceNAttributes::write(CosDoc doc, bool indirect, bool force) {
    static const ASAtom subtype = ASAtomFromString("Subtype");
    static const ASAtom nchannel = ASAtomFromString("NChannel");
    static const ASAtom colorants = ASAtomFromString("Colorants");
    static const ASAtom process = ASAtomFromString("Process");
    static const ASAtom mixingHints = ASAtomFromString("MixingHints");
    const bool made = !attributeDictReusable(m_CosObj, doc, indirect, force);
    if (made) {
        m_CosObj = CosNewDict(doc, indirect, 2);
        // 31 sets the five lowest bits. The tests below use 4 for colorants, 8 for process and 16
        // for mixing hints.
        m_Own = 31;
    }
    // Written on every call, without looking at m_Own. Anything other than c_NChannel goes out as
    // DeviceN, including when the source had no subtype.
    CosDictPut(m_CosObj, subtype,
               CosNewName(doc, false, m_Subtype == c_NChannel ? nchannel : colorSpaceAtoms().DeviceN));
    if (m_Own & 4) {
        const CosObj d = CosNewDict(doc, false, static_cast<ASInt32>(m_Colorants.size()));
        for (const auto& [key, space] : m_Colorants)
            if (space) {
                space->WriteAsCM(doc, false, force);
                CosDictPut(d, key, space->GetCosObj());
            }
        CosDictPut(m_CosObj, colorants, d);
    }
    if (m_Own & 8) {
        if (!m_Process) {
            // A reused dictionary may still hold the old entry, so a process that is gone has to
            // be removed explicitly. Mixing hints are handled alike below.
            CosDictRemove(m_CosObj, process);
        } else {
            m_Process->write(doc, false, force);
            CosDictPut(m_CosObj, process, m_Process->GetCosObj());
        }
    }
    if (m_Own & 16) {
        if (!m_MixingHints) {
            CosDictRemove(m_CosObj, mixingHints);
        } else {
            m_MixingHints->write(doc, false, force);
            CosDictPut(m_CosObj, mixingHints, m_MixingHints->GetCosObj());
        }
    }
    m_Own = 0;
    return made;
}

void CDeviceNAttributes::digest(MD5::CDigest& digest) const {
    for (const auto& [key, space] : m_Colorants) {
        PDFCos::digestAtom(digest, key);
        digestOf(digest, space.get());
    }
    if (m_Process)
        m_Process->digest(digest);
    if (m_MixingHints)
        m_MixingHints->digest(digest);
}

bool CDeviceNAttributes::equals(const CDeviceNAttributes& other) const {
    if (m_Colorants.size() != other.m_Colorants.size())
        return false;
    for (auto a = m_Colorants.begin(), b = other.m_Colorants.begin(); a != m_Colorants.end(); ++a, ++b)
        if (a->first != b->first || !bothEqual(a->second.get(), b->second.get()))
            return false;
    // Presence is compared first, so the right-hand side is dereferenced only when both sides
    // exist.
    if ((m_Process == nullptr) != (other.m_Process == nullptr) ||
        (m_Process && !m_Process->equals(*other.m_Process)))
        return false;
    if ((m_MixingHints == nullptr) != (other.m_MixingHints == nullptr) ||
        (m_MixingHints && !m_MixingHints->equals(*other.m_MixingHints)))
        return false;
    return true;
}

bool CDeviceNAttributes::isModified() const {
    if (m_Own != 0)
        return true;
    for (const auto& [key, space] : m_Colorants)
        if (space && space->IsModified())
            return true;
    return (m_Process && m_Process->isModified()) || (m_MixingHints && m_MixingHints->isModified());
}

// ---- DeviceN

CPDFColorDeviceN::CPDFColorDeviceN(void* context, CosObj array)
    : CPDFColorAlternateBased(context, array, -1, c_DeviceN) {
    const char* f = "CPDFColorDeviceN::CPDFColorDeviceN";
    const CosObj names = CosArrayGet(array, 1);
    PDF_ENGINE_CHECK(PDFCos::type(names) == PDFCos::c_Array, c_Err, f);
    m_Names = namesOf(names, f, c_MaxColorants);
    // The base was given -1 as a placeholder, and the real count comes from the names. None is not
    // counted: for Cyan, None, Orange the result is 2 although m_Names has 3 entries.
    m_NumComponents = 0;
    for (ASAtom n : m_Names)
        if (n != colorSpaceAtoms().None)
            ++m_NumComponents;
    m_Alternate.reset(GetPDFColorSpaceFromCosObj(context, CosArrayGet(array, 2), false));
    // Unlike Separation, DeviceN requires both the alternate and the tint transform.
    PDF_ENGINE_CHECK(m_Alternate != nullptr, c_Err, f);
    m_Tint.reset(GetPDFFunctionFromCosObj(context, CosArrayGet(array, 3)));
    PDF_ENGINE_CHECK(m_Tint != nullptr, c_Err, f);
    // Attributes are optional, but a fifth element that is present must be a dictionary; it is not
    // ignored when it has another type.
    if (CosArrayLength(array) > 4) {
        const CosObj attributes = CosArrayGet(array, 4);
        PDF_ENGINE_CHECK(PDFCos::type(attributes) == PDFCos::c_Dict, c_Err, f);
        m_Attributes = std::make_unique<CDeviceNAttributes>(attributes);
    }
}

CPDFColorDeviceN::CPDFColorDeviceN(const CPDFColorDeviceN& other)
    : CPDFColorAlternateBased(other, c_All), m_Names(other.m_Names),
      m_Attributes(cloneOf(other.m_Attributes)) {}

bool CPDFColorDeviceN::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    for (ASAtom n : m_Names)
        PDFCos::digestAtom(digest, n);
    DigestNested(digest);
    if (m_Attributes)
        m_Attributes->digest(digest);
    return true;
}

// Adds the attributes to the base check, since they are held outside CPDFColorAlternateBased.
bool CPDFColorDeviceN::IsModified() const {
    return CPDFColorAlternateBased::IsModified() || (m_Attributes && m_Attributes->isModified());
}

bool CPDFColorDeviceN::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        m_Own = c_All;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, colorSpaceAtoms().DeviceN));
    }
    if (m_Own & c_Names)
        CosArrayPut(m_CosObj, 1, PDFCos::nameArray(doc, m_Names));
    WriteAlternate(doc, force, "CPDFColorDeviceN::WriteAsCM");
    if ((m_Own & c_Tint) && m_Tint) {
        // Inputs are matched against all names, None included, not against m_NumComponents. On a
        // mismatch the domain is rebuilt with the range 0 to 1 for each name, so three names give
        // 0 1 0 1 0 1. This has to happen before the function is written.
        if (m_Tint->GetNumInputs() != m_Names.size()) {
            std::vector<float> domain;
            for (std::size_t i = 0; i < m_Names.size(); ++i)
                domain.insert(domain.end(), {0.0f, 1.0f});
            m_Tint->SetDomain(domain);
        }
        m_Tint->WriteAsCM(doc, true, force);
        CosArrayPut(m_CosObj, 3, m_Tint->GetCosObj());
    }
    if (m_Own & c_Attributes) {
        if (!m_Attributes) {
            // A new array ends before index 4, so the length is tested before removing. In a
            // reused array this drops attributes that no longer exist.
            if (CosArrayLength(m_CosObj) > 4)
                CosArrayRemoveNth(m_CosObj, 4);
        } else {
            m_Attributes->write(doc, false, force);
            CosArrayPut(m_CosObj, 4, m_Attributes->GetCosObj());
        }
    }
    m_Own = 0;
    return made;
}

bool CPDFColorDeviceN::IsEqualDeviceN(const CPDFColorDeviceN& other) const {
    if (!IsEqualBase(other) || m_Names != other.m_Names || !NestedEqual(other))
        return false;
    if ((m_Attributes == nullptr) != (other.m_Attributes == nullptr))
        return false;
    // Presence already matches here, so a missing dictionary on this side means that both are
    // missing.
    return !m_Attributes || m_Attributes->equals(*other.m_Attributes);
}

// ---- Pattern

CPDFColorPattern::CPDFColorPattern(void* context, CosObj obj, int32_t numComponents)
    : CPDFColorSpace(context, obj, numComponents, c_Pattern, c_NotDevice) {
    // A Pattern can be a bare name or an array with one element; neither has an underlying space,
    // and the component count passed in then stands.
    if (PDFCos::type(obj) == PDFCos::c_Array && CosArrayLength(obj) > 1) {
        m_Underlying.reset(GetPDFColorSpaceFromCosObj(context, CosArrayGet(obj, 1), false));
        if (m_Underlying)
            m_NumComponents = m_Underlying->GetNumComponents();
    }
}

CPDFColorPattern::CPDFColorPattern(const CPDFColorPattern& other)
    : CPDFColorSpace(other), m_Own(1), m_Underlying(cloneOf(other.m_Underlying)) {}

bool CPDFColorPattern::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    digestOf(digest, m_Underlying.get());
    return true;
}

int CPDFColorPattern::GetDeviceKind() const {
    return m_Underlying ? m_Underlying->GetDeviceKind() : 0;
}
int CPDFColorPattern::GetColorantKind() const {
    return m_Underlying ? m_Underlying->GetColorantKind() : 0;
}
// With an underlying space, its current count is asked for each time instead of using the value
// stored by the constructor.
int CPDFColorPattern::GetNumComponents() const {
    return m_Underlying ? m_Underlying->GetNumComponents() : CPDFColorSpace::GetNumComponents();
}

void CPDFColorPattern::SetAllFlags() {
    CPDFColorSpace::SetAllFlags();
    if (m_Underlying)
        m_Underlying->SetAllFlags();
}
void CPDFColorPattern::ResetFlags() {
    CPDFColorSpace::ResetFlags();
    if (m_Underlying)
        m_Underlying->ResetFlags();
}
void CPDFColorPattern::SetFlag(unsigned bit, bool value) {
    CPDFColorSpace::SetFlag(bit, value);
    if (m_Underlying)
        m_Underlying->SetFlag(bit, value);
}

bool CPDFColorPattern::IsModified() const {
    return m_Own != 0 || CPDFColorSpace::IsModified() || (m_Underlying && m_Underlying->IsModified());
}

bool CPDFColorPattern::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        m_Own = 1;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, colorSpaceAtoms().Pattern));
    }
    // Bit 1 is the only piece besides the family name. Without an underlying space nothing is put
    // at index 1, so a new array holds just the name.
    if ((m_Own & 1) && m_Underlying) {
        // An underlying space may be of any family except Pattern itself, so patterns cannot be
        // nested in each other.
        PDF_ENGINE_CHECK(!forbidden(*m_Underlying, {c_Pattern}), c_Value, "CPDFColorPattern::WriteAsCM");
        m_Underlying->WriteAsCM(doc, false, force);
        CosArrayPut(m_CosObj, 1, m_Underlying->GetCosObj());
    }
    m_Own = 0;
    return made;
}

bool CPDFColorPattern::IsEqualPattern(const CPDFColorPattern& other) const {
    return IsEqualBase(other) && bothEqual(m_Underlying.get(), other.m_Underlying.get());
}
