/*
 * Reads, compares, digests and writes the CalGray, CalRGB, Lab and ICCBased spaces. The first
 * three share a base that handles the white and black points in the dictionary at array index 1;
 * ICCBased keeps its values in the dictionary of the profile stream there. In each class m_Own is
 * a mask of the fields still to be written: constructing from values or copying sets it, a newly
 * made array sets it again, and a finished write clears it. An ICCBased space built from a profile
 * buffer is usable only after CreateInit has filled its gaps.
 */
#include "ContentsStreamAnalyse/PDFColorSpaceCIE.h"

#include "ContentsStreamAnalyse/PDFICCStream.h"
#include "ContentsStreamAnalyse/PDFMetaData.h"

#include "PDFCosUtil.h"

namespace {

constexpr uint32_t c_Err = c_PDFColorSpaceError;

// Element 1 of a CIE family array: its dictionary, whose WhitePoint must be an array.
CosObj cieDictionary(CosObj array, const char* function) {
    const CosObj dict = CosArrayGet(array, 1);
    PDF_ENGINE_CHECK(PDFCos::type(dict) == PDFCos::c_Dict, c_Err, function);
    PDF_ENGINE_CHECK(PDFCos::type(CosDictGet(dict, colorSpaceAtoms().WhitePoint)) == PDFCos::c_Array, c_Err,
                     function);
    return dict;
}

// A missing entry, or one that is not an array, leaves the vector as it was, so the member's
// initial value serves as the default.
void readIfArray(CosObj dict, ASAtom key, std::vector<float>& values, const char* function) {
    const CosObj value = CosDictGet(dict, key);
    if (PDFCos::type(value) == PDFCos::c_Array)
        PDFCos::readInto(value, values, c_Err, function);
}

// The element 1 dictionary of a CIE array being written, made when missing.
CosObj cieTarget(CosDoc doc, CosObj array) {
    // A reused array already has its dictionary, which is then edited in place; a new array gets a
    // direct one, stored before the caller puts entries into it.
    CosObj dict = CosArrayGet(array, 1);
    if (PDFCos::isNull(dict)) {
        dict = CosNewDict(doc, false, 1);
        CosArrayPut(array, 1, dict);
    }
    return dict;
}

bool equalVectors(const std::vector<float>& a, const std::vector<float>& b) {
    // The comparison is exact, in length as well as in values: 0.95 and 0.9501 differ, and an
    // empty vector does not equal three zeros.
    return a == b;
}

template <class T>
bool bothEqual(const T* a, const T* b) {
    // Two absent objects count as equal, one absent object does not equal a present one, and only
    // two present ones are compared by content.
    if (!a || !b)
        return !a && !b;
    return a->IsEqual(*b);
}

// Answers null for a count without a device space, such as 2, and leaves it to the caller to
// reject it. Unlike GetPDFColorSpaceFromComponents it passes the context on.
CPDFColorSpace* deviceSpaceFor(void* context, int32_t n) {
    switch (n) {
    case 1:
        return new CPDFColorSpace(context, PDFCos::null(), 1, CPDFColorSpace::c_Device,
                                  CPDFColorSpace::c_Gray);
    case 3:
        return new CPDFColorSpace(context, PDFCos::null(), 3, CPDFColorSpace::c_Device,
                                  CPDFColorSpace::c_RGB);
    case 4:
        return new CPDFColorSpace(context, PDFCos::null(), 4, CPDFColorSpace::c_Device,
                                  CPDFColorSpace::c_CMYK);
    default:
        return nullptr;
    }
}

} // namespace

// ---- CalGray, CalRGB and Lab: the white and black points

CPDFColorCIEBased::CPDFColorCIEBased(void* context, CosObj array, int32_t numComponents, int32_t family)
    : CPDFColorSpace(context, array, numComponents, family, c_NotDevice) {}

// The base copy has no Cos object, so the derived class hands in the mask of all its fields and
// the next write puts every one of them into the new array.
CPDFColorCIEBased::CPDFColorCIEBased(const CPDFColorCIEBased& other, unsigned all)
    : CPDFColorSpace(other), m_Own(all), m_WhitePoint(other.m_WhitePoint), m_BlackPoint(other.m_BlackPoint) {}

// Returns the checked dictionary so that the derived constructor can read its remaining entries
// from it without looking it up again.
CosObj CPDFColorCIEBased::ReadPoints(CosObj array, const char* function) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const CosObj dict = cieDictionary(array, function);
    readIfArray(dict, a.WhitePoint, m_WhitePoint, function);
    readIfArray(dict, a.BlackPoint, m_BlackPoint, function);
    return dict;
}

void CPDFColorCIEBased::DigestPoints(MD5::CDigest& digest) {
    PDFCos::digestFloats(digest, m_WhitePoint);
    PDFCos::digestFloats(digest, m_BlackPoint);
}

bool CPDFColorCIEBased::PointsEqual(const CPDFColorCIEBased& other) const {
    return equalVectors(m_WhitePoint, other.m_WhitePoint) && equalVectors(m_BlackPoint, other.m_BlackPoint);
}

// The common first half of the three CIE writers. A newly made array is empty, so all fields
// become due and the family name goes to index 0; a reused array receives only the fields whose
// bits were already set. m_Own is not cleared here, because the caller still has to test its own
// bits, such as Gamma, and clears the mask when it is done.
bool CPDFColorCIEBased::WritePoints(CosDoc doc, bool indirect, bool force, ASAtom family, unsigned all,
                                    CosObj& dict) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        m_Own = all;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, family));
    }
    // The dictionary stays null when no field is due. Callers may use it only under a set bit of
    // m_Own, which guarantees that it was fetched.
    dict = PDFCos::null();
    if (m_Own) {
        dict = cieTarget(doc, m_CosObj);
        if (m_Own & c_WhitePoint)
            CosDictPut(dict, a.WhitePoint, PDFCos::realArray(doc, m_WhitePoint));
        if (m_Own & c_BlackPoint)
            CosDictPut(dict, a.BlackPoint, PDFCos::realArrayOrNull(doc, m_BlackPoint));
    }
    return made;
}

// ---- CalGray

CPDFColorCalGray::CPDFColorCalGray(void* context, CosObj array, int32_t numComponents)
    : CPDFColorCIEBased(context, array, numComponents, c_CalGray) {
    const char* f = "CPDFColorCalGray::CPDFColorCalGray";
    // ReadPoints has to run first, as it validates the dictionary in which Gamma is looked up.
    // CalGray has a single number here where CalRGB has an array; any other type keeps the initial
    // gamma.
    const CosObj gamma = CosDictGet(ReadPoints(array, f), colorSpaceAtoms().Gamma);
    if (PDFCos::isNumber(gamma))
        m_Gamma = PDFCos::number(gamma, c_Err, f);
}

CPDFColorCalGray::CPDFColorCalGray(const CPDFColorCalGray& other)
    : CPDFColorCIEBased(other, c_All), m_Gamma(other.m_Gamma) {}

bool CPDFColorCalGray::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    DigestPoints(digest);
    PDFCos::digestFloat(digest, m_Gamma);
    return true;
}

bool CPDFColorCalGray::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    CosObj dict;
    // WritePoints may raise m_Own to all fields, so the Gamma bit has to be tested after this
    // call, not before it.
    const bool made = WritePoints(doc, indirect, force, a.CalGray, c_All, dict);
    if (m_Own & c_Gamma)
        CosDictPut(dict, a.Gamma, CosNewFloat(doc, false, m_Gamma));
    m_Own = 0;
    return made;
}

// The base comparison covers family and component count; the points and gamma must then match
// exactly.
bool CPDFColorCalGray::IsEqualCalGray(const CPDFColorCalGray& other) const {
    return IsEqualBase(other) && PointsEqual(other) && m_Gamma == other.m_Gamma;
}

// ---- CalRGB

CPDFColorCalRGB::CPDFColorCalRGB(void* context, CosObj array, int32_t numComponents)
    : CPDFColorCIEBased(context, array, numComponents, c_CalRGB) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const char* f = "CPDFColorCalRGB::CPDFColorCalRGB";
    // Gamma and Matrix are both optional and come from the dictionary that ReadPoints has checked.
    const CosObj dict = ReadPoints(array, f);
    readIfArray(dict, a.Gamma, m_Gamma, f);
    readIfArray(dict, a.Matrix, m_Matrix, f);
}

CPDFColorCalRGB::CPDFColorCalRGB(const CPDFColorCalRGB& other)
    : CPDFColorCIEBased(other, c_All), m_Gamma(other.m_Gamma), m_Matrix(other.m_Matrix) {}

// The base values and points come before gamma and matrix; a changed order would give equal spaces
// a different digest than before.
bool CPDFColorCalRGB::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    DigestPoints(digest);
    PDFCos::digestFloats(digest, m_Gamma);
    PDFCos::digestFloats(digest, m_Matrix);
    return true;
}

bool CPDFColorCalRGB::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    CosObj dict;
    // The same protocol as in CalGray: points first, then the fields that are still due, and the
    // mask cleared last.
    const bool made = WritePoints(doc, indirect, force, a.CalRGB, c_All, dict);
    if (m_Own & c_Gamma)
        CosDictPut(dict, a.Gamma, PDFCos::realArrayOrNull(doc, m_Gamma));
    if (m_Own & c_Matrix)
        CosDictPut(dict, a.Matrix, PDFCos::realArrayOrNull(doc, m_Matrix));
    m_Own = 0;
    return made;
}

bool CPDFColorCalRGB::IsEqualCalRGB(const CPDFColorCalRGB& other) const {
    return IsEqualBase(other) && PointsEqual(other) && equalVectors(m_Gamma, other.m_Gamma) &&
           equalVectors(m_Matrix, other.m_Matrix);
}

// ---- Lab

CPDFColorLab::CPDFColorLab(void* context, CosObj array, int32_t numComponents)
    : CPDFColorCIEBased(context, array, numComponents, c_Lab) {
    const char* f = "CPDFColorLab::CPDFColorLab";
    readIfArray(ReadPoints(array, f), colorSpaceAtoms().Range, m_Range, f);
}

CPDFColorLab::CPDFColorLab(void* context, const std::vector<float>& whitePoint,
                           const std::vector<float>& blackPoint, const std::vector<float>& range)
    : CPDFColorCIEBased(context, PDFCos::null(), 3, c_Lab), m_Range(range) {
    // Builds a Lab space from values instead of a Cos array, so every field is due for writing.
    // The white point needs a Y of exactly 1: {0.9642, 1, 0.8249} passes, while a Y of 0.99 fails.
    // The black point may be absent but not negative, and an empty range becomes -100 to 100 for
    // both a and b.
    const char* f = "CPDFColorLab::CPDFColorLab";
    m_Own = c_All;
    m_WhitePoint = whitePoint;
    m_BlackPoint = blackPoint;
    if (m_Range.empty())
        m_Range = {-100, 100, -100, 100};
    PDF_ENGINE_CHECK(m_WhitePoint.size() == 3 && m_WhitePoint[0] > 0 && m_WhitePoint[1] == 1.0f &&
                         m_WhitePoint[2] > 0,
                     c_Err, f);
    PDF_ENGINE_CHECK(m_BlackPoint.empty() || (m_BlackPoint.size() == 3 && m_BlackPoint[0] >= 0 &&
                                              m_BlackPoint[1] >= 0 && m_BlackPoint[2] >= 0),
                     c_Err, f);
    PDF_ENGINE_CHECK(m_Range.size() == 4, c_Err, f);
}

CPDFColorLab::CPDFColorLab(const CPDFColorLab& other)
    : CPDFColorCIEBased(other, c_All), m_Range(other.m_Range) {}

bool CPDFColorLab::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    DigestPoints(digest);
    PDFCos::digestFloats(digest, m_Range);
    return true;
}

bool CPDFColorLab::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    CosObj dict;
    // Range follows the points into the same dictionary, and only if its bit is set once
    // WritePoints has returned.
    const bool made = WritePoints(doc, indirect, force, a.Lab, c_All, dict);
    if (m_Own & c_Range)
        CosDictPut(dict, a.Range, PDFCos::realArrayOrNull(doc, m_Range));
    m_Own = 0;
    return made;
}

bool CPDFColorLab::IsEqualLab(const CPDFColorLab& other) const {
    return IsEqualBase(other) && PointsEqual(other) && equalVectors(m_Range, other.m_Range);
}

// ---- ICCBased

CPDFColorICCBased::CPDFColorICCBased(void* context, CosObj array, int32_t numComponents)
    : CPDFColorSpace(context, array, numComponents, c_ICCBased, c_NotDevice) {
    // The count passed to the base is a placeholder until N has been read from the stream
    // dictionary. N must be known and checked before the range is sized and a default alternate is
    // chosen.
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const char* f = "CPDFColorICCBased::CPDFColorICCBased";
    const CosObj stream = CosArrayGet(array, 1);
    PDF_ENGINE_CHECK(PDFCos::type(stream) == PDFCos::c_Stream, c_Err, f);
    m_N = PDFCos::integer(CosDictGet(stream, a.N), c_Err, f);
    // N sizes every later allocation: a PDF colour space has at most 32 components.
    PDF_ENGINE_CHECK(m_N >= 1 && m_N <= c_MaxComponents, c_Err, f);
    m_NumComponents = m_N;
    m_Range.assign(2 * static_cast<size_t>(m_N), 0.0f);
    const CosObj range = CosDictGet(stream, a.Range);
    if (PDFCos::type(range) == PDFCos::c_Array) {
        PDFCos::readInto(range, m_Range, c_Err, f);
    } else {
        // Without a Range array only the upper bounds, at the odd indexes, are raised to 1. For N
        // = 3 the result is 0 1 0 1 0 1.
        for (size_t i = 1; i < m_Range.size(); i += 2)
            m_Range[i] = 1.0f;
    }
    // An explicit alternate is parsed as a full colour space without abbreviations. Otherwise the
    // device space for N stands in, which exists only for 1, 3 and 4, so a stream with N = 2 and
    // no alternate fails the check below.
    const CosObj alternate = CosDictGet(stream, a.Alternate);
    if (!PDFCos::isNull(alternate))
        m_Alternate.reset(GetPDFColorSpaceFromCosObj(context, alternate, false));
    else
        m_Alternate.reset(deviceSpaceFor(context, m_N));
    PDF_ENGINE_CHECK(m_Alternate != nullptr, c_Err, f);
    const CosObj metadata = CosDictGet(stream, a.Metadata);
    m_MetaData.reset(GetPDFMetaDataFromCosObj(context, metadata));
}

// Takes ownership of the alternate. The count may still be -1, the range empty and the alternate
// null at this point, so CreateInit must run before the space is used.
CPDFColorICCBased::CPDFColorICCBased(void* context, const char* profile, std::size_t length, int32_t n,
                                     CPDFColorSpace* alternate, const std::vector<float>& range)
    : CPDFColorSpace(context, PDFCos::null(), n, c_ICCBased, c_NotDevice), m_N(n), m_Range(range),
      m_Alternate(alternate), m_Profile(GetICCStreamFromBuffer(profile, length)) {}

// The alternate and the profile are cloned, not shared. The source's profile is fetched through
// GetProfile so that it is loaded now: the copy has no Cos object from which it could load one
// later.
CPDFColorICCBased::CPDFColorICCBased(const CPDFColorICCBased& other)
    : CPDFColorSpace(other), m_Own(c_All), m_N(other.m_N), m_Range(other.m_Range),
      m_Alternate(other.m_Alternate ? other.m_Alternate->Clone() : nullptr),
      m_Profile(other.GetProfile() ? other.GetProfile()->Clone() : nullptr) {}

CPDFColorICCBased::~CPDFColorICCBased() = default;

// The profile is loaded on first demand and then kept; a null result is tried again on the next
// call. Loading works from m_CosObj, so it has to happen before that object is replaced.
CPDFICCStream* CPDFColorICCBased::GetProfile() const {
    if (!m_Profile)
        m_Profile.reset(GetICCStreamFromCosObj(m_CosObj));
    return m_Profile.get();
}

// Completes a space built from a profile buffer. The count is settled first, since the range and
// the alternate both depend on it; values the caller supplied are kept.
void CPDFColorICCBased::CreateInit() {
    const char* f = "CPDFColorICCBased::CreateInit";
    CPDFICCStream* profile = GetProfile();
    PDF_ENGINE_CHECK(profile != nullptr, c_Err, f);
    const bool lab = profile->GetColorSpaceSignature() == iccSignature('L', 'a', 'b', ' ');
    if (m_N == -1)
        m_N = profile->GetNumColorComponents();
    PDF_ENGINE_CHECK(m_N >= 1 && m_N <= c_MaxComponents, c_Err, f);
    m_NumComponents = m_N;
    if (m_Range.empty()) {
        // A Lab profile with three components gets L from 0 to 100 and a and b from -128 to 127;
        // any other gets 0 to 1 for each component.
        if (lab && m_N == 3) {
            m_Range = {0, 100, -128, 127, -128, 127};
        } else {
            for (int32_t i = 0; i < m_N; ++i)
                m_Range.insert(m_Range.end(), {0.0f, 1.0f});
        }
    }
    if (!m_Alternate) {
        if (lab) {
            // The points are fixed-point integers with 16 fraction bits, so 65536 becomes 1.0 and
            // 63190 about 0.9642. As the Lab constructor demands a Y of exactly 1, the profile's
            // white Y must be 65536.
            const std::array<int32_t, 3> w = profile->GetWhitePoint();
            const std::array<int32_t, 3> b = profile->GetBlackPoint();
            const float s = 1.0f / 65536.0f;
            m_Alternate.reset(new CPDFColorLab(getContext(), {w[0] * s, w[1] * s, w[2] * s},
                                               {b[0] * s, b[1] * s, b[2] * s}, {-128, 127, -128, 127}));
        } else if (m_N == 1 || m_N == 3 || m_N == 4) {
            m_Alternate.reset(GetPDFColorSpaceFromComponents(m_N));
        }
    }
    // Without a given alternate, a profile that is not Lab and has a count such as 2 or 5 has no
    // substitute and ends here.
    PDF_ENGINE_CHECK(m_Alternate != nullptr, c_Err, f);
    m_Own = c_All;
}

// The profile is loaded if necessary, so the digest covers its content and not merely the values
// in the stream dictionary.
bool CPDFColorICCBased::AddToDigest(MD5::CDigest& digest) {
    CPDFColorSpace::AddToDigest(digest);
    PDFCos::digestInt(digest, m_N);
    PDFCos::digestFloats(digest, m_Range);
    if (m_Alternate)
        m_Alternate->AddToDigest(digest);
    if (CPDFICCStream* profile = GetProfile())
        profile->AddToDigest(digest);
    return true;
}

bool CPDFColorICCBased::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CColorSpaceAtoms& a = colorSpaceAtoms();
    const char* f = "CPDFColorICCBased::WriteAsCM";
    // The base write may replace m_CosObj with an empty array. The old object is kept so that a
    // profile not loaded so far can still be read from it.
    const CosObj previous = m_CosObj;
    const bool made = CPDFColorSpace::WriteAsCM(doc, indirect, force);
    if (made) {
        m_Own = c_All;
        CosArrayPut(m_CosObj, 0, CosNewName(doc, false, a.ICCBased));
        if (!m_Profile)
            m_Profile.reset(GetICCStreamFromCosObj(previous));
    }
    CosObj stream = PDFCos::null();
    // The stream is settled before any entry is written, because N, Range and Alternate all go
    // into its dictionary. If the profile is due it is written first and its stream used;
    // otherwise the one already at index 1 serves.
    if (m_Own & c_Profile) {
        if (m_Profile) {
            m_Profile->WriteAsCM(doc, indirect, force);
            stream = m_Profile->GetCosObj();
        }
    } else if (CosArrayLength(m_CosObj) > 1) {
        stream = CosArrayGet(m_CosObj, 1);
    }
    PDF_ENGINE_CHECK(PDFCos::type(stream) == PDFCos::c_Stream, c_Err, f);
    if (m_Own & c_Profile)
        CosArrayPut(m_CosObj, 1, stream);
    if (m_Own & c_N)
        CosDictPut(stream, a.N, CosNewInteger(doc, false, m_N));
    if (m_Own & c_Range) {
        // Each component needs a lower and an upper bound, so N = 4 requires eight values.
        PDF_ENGINE_CHECK(m_Range.size() == 2 * static_cast<size_t>(m_N), c_Err, f);
        CosDictPut(stream, a.Range, PDFCos::realArray(doc, m_Range));
    }
    if ((m_Own & c_Alternate) && m_Alternate) {
        // The alternate is written first, as a direct object, because its Cos object may only come
        // into being with this call.
        m_Alternate->WriteAsCM(doc, false, force);
        CosDictPut(stream, a.Alternate, m_Alternate->GetCosObj());
    }
    m_Own = 0;
    return made;
}

// The cheap values are compared first and the profiles last, so their content is looked at only
// when all else agrees.
bool CPDFColorICCBased::IsEqualICCBased(const CPDFColorICCBased& other) const {
    CPDFICCStream* mine = GetProfile();
    CPDFICCStream* theirs = other.GetProfile();
    return IsEqualBase(other) && m_N == other.m_N && m_Range == other.m_Range &&
           bothEqual<CPDFColorSpace>(m_Alternate.get(), other.m_Alternate.get()) &&
           bothEqual<CPDFICCStream>(mine, theirs);
}

// Counts fields still due, the base class's own bits and changes inside the alternate, so a nested
// change shows up on the outer space.
bool CPDFColorICCBased::IsModified() const {
    return m_Own != 0 || CPDFColorSpace::IsModified() || (m_Alternate && m_Alternate->IsModified());
}

// The device kind is that of the alternate: a profile with a CMYK alternate reports CMYK although
// its own family is not a device one.
int CPDFColorICCBased::GetDeviceKind() const {
    return m_Alternate ? m_Alternate->GetDeviceKind() : c_NotDevice;
}

void CPDFColorICCBased::SetAllFlags() {
    CPDFColorSpace::SetAllFlags();
    if (m_Alternate)
        m_Alternate->SetAllFlags();
}

void CPDFColorICCBased::ResetFlags() {
    CPDFColorSpace::ResetFlags();
    if (m_Alternate)
        m_Alternate->ResetFlags();
}

void CPDFColorICCBased::SetFlag(unsigned bit, bool value) {
    // The base call comes first because it throws for a bit above 3, which leaves the alternate
    // unchanged too.
    CPDFColorSpace::SetFlag(bit, value);
    if (m_Alternate)
        m_Alternate->SetFlag(bit, value);
}

CPDFColorICCBased* GetPDFColorSpaceFromICCProfile(const char* profile, std::size_t length, int32_t n,
                                                  CPDFColorSpace* alternate,
                                                  const std::vector<float>& range) {
    // The smart pointer owns the space while CreateInit may still fail; the alternate, already
    // taken over, is then deleted along with it. On success the caller owns the result.
    std::unique_ptr<CPDFColorICCBased> space(
        new CPDFColorICCBased(nullptr, profile, length, n, alternate, range));
    space->CreateInit();
    return space.release();
}
