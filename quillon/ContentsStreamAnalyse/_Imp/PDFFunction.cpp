/*
 * Turns PDF function objects (sampled, exponential, stitching, PostScript calculator, or a bare
 * name) into C++ objects that can be evaluated, compared, digested and written back.
 * GetPDFFunctionFromCosObj reads the type number and calls the matching constructor, which checks
 * the entries up front so that Compute can index its tables without rechecking them. Compute clips
 * the inputs to Domain, evaluates, and clips the outputs to Range where there is one. For writing,
 * the base class keeps change bits for Domain and Range in m_Modified, and the derived classes
 * keep bits for their own entries in m_Own. A derived dictionary function calls the base WriteAsCM
 * first, since its return value says whether a new object was made and the derived entries must be
 * put again.
 */
#include "ContentsStreamAnalyse/PDFFunction.h"

#include "ContentsStreamAnalyse/PSCalculator.h"

#include "PDFCosUtil.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t c_Err = c_PDFFunctionError;

// The initialiser in atoms() is positional, so the order of these members must match the order of
// the strings there.
struct CFunctionAtoms {
    ASAtom FunctionType, Domain, Range, Size, BitsPerSample, Order, Encode, Decode, C0, C1, N, Functions, Bounds;
};
// The table is built on the first call and shared afterwards, so the string lookups happen once.
const CFunctionAtoms& atoms() {
    static const CFunctionAtoms a{ASAtomFromString("FunctionType"), ASAtomFromString("Domain"),
                                  ASAtomFromString("Range"),        ASAtomFromString("Size"),
                                  ASAtomFromString("BitsPerSample"), ASAtomFromString("Order"),
                                  ASAtomFromString("Encode"),       ASAtomFromString("Decode"),
                                  ASAtomFromString("C0"),           ASAtomFromString("C1"),
                                  ASAtomFromString("N"),            ASAtomFromString("Functions"),
                                  ASAtomFromString("Bounds")};
    return a;
}

// The default limit of PDFCos::floats applies: an array of more than 1 << 20 elements fails with
// c_Err, as does an element that is not a number.
std::vector<float> floatsOf(CosObj array, const char* function) { return PDFCos::floats(array, c_Err, function); }

bool isArray(CosObj obj) { return PDFCos::type(obj) == PDFCos::c_Array; }

// A product that must stay below 2^62 (sizes of sample tables in bits).
uint64_t checkedProduct(uint64_t a, uint64_t b, const char* function) {
    constexpr uint64_t limit = uint64_t(1) << 62;
    // Dividing the limit avoids computing a product that has already wrapped. Zero for a is let
    // through first because it would be the divisor. With a = 2^31, b may be at most 2^31.
    PDF_ENGINE_CHECK(a == 0 || b <= limit / a, c_Err, function);
    return a * b;
}

// Too many and too few have separate error codes, so callers can tell them apart. The calculator
// also uses this for the operands left on its stack.
void checkInputCount(std::size_t given, std::size_t wanted, const char* function) {
    PDF_ENGINE_CHECK(given <= wanted, c_PDFFunctionTooMany, function);
    PDF_ENGINE_CHECK(given >= wanted, c_PDFFunctionTooFew, function);
}


} // namespace

// Maps x linearly from one interval to another: interpolate(3, 2, 4, 10, 20) is 0.5 * 10 + 10 =
// 15. Equal xMin and xMax divide by zero, so callers whose limits can coincide test for that
// first. An x outside the interval extrapolates, hence the clipping around the calls.
double interpolate(double x, double xMin, double xMax, double yMin, double yMax) {
    return ((x - xMin) / (xMax - xMin)) * (yMax - yMin) + yMin;
}

// NaN fails both comparisons and comes back unchanged. If lo is above hi, the second test has the
// last word and the result is hi.
double clip(double x, double lo, double hi) {
    if (x < lo)
        x = lo;
    if (hi < x)
        x = hi;
    return x;
}

// Returns the number of bytes read. An object that is not a stream gives 0 and leaves out as it
// was, while a stream that cannot be opened gives 0 with out emptied.
int readStreamBytes(CosObj obj, std::vector<unsigned char>& out) {
    if (PDFCos::type(obj) != PDFCos::c_Stream)
        return 0;
    out.clear();
    const ASStm stm = CosStreamOpenStm(obj, 2);
    if (!stm)
        return 0;
    std::size_t used = 0;
    for (;;) {
        // The buffer grows by a whole block before each read, and used counts only the bytes
        // delivered. A stream of 70000 bytes takes two reads, 65536 and 4464; the short one ends
        // the loop. The final resize cuts off the unused tail.
        out.resize(used + 65536);
        const ASUns32 n = ASStmRead(reinterpret_cast<char*>(out.data() + used), 1, 65536, stm);
        used += n;
        if (n < 65536)
            break;
    }
    ASStmClose(stm);
    out.resize(used);
    return static_cast<int>(used);
}

// ---- base

CPDFFunction::CPDFFunction(void* context, CosObj obj, int32_t functionType)
    : CPDFDocumentObjekt(context), m_CosObj(obj), m_FunctionType(functionType) {
    // A name has no dictionary to read, so Domain and Range stay empty and the checks below do not
    // apply to it.
    if (functionType == c_Name)
        return;
    const char* f = "CPDFFunction::CPDFFunction";
    const CosObj domain = CosDictGet(obj, atoms().Domain);
    if (isArray(domain))
        m_Domain = floatsOf(domain, f);
    // Domain is required and holds one low/high pair per input. Range may be absent, but when
    // present it must also consist of whole pairs, because the Compute methods index both as 2 * i
    // and 2 * i + 1.
    PDF_ENGINE_CHECK(!m_Domain.empty() && m_Domain.size() % 2 == 0, c_Err, f);
    const CosObj range = CosDictGet(obj, atoms().Range);
    if (isArray(range))
        m_Range = floatsOf(range, f);
    PDF_ENGINE_CHECK(m_Range.size() % 2 == 0, c_Err, f);
}

// The copy takes the values but not the Cos object. With a null object and both change bits set,
// its first WriteAsCM creates an object of its own and does not alter the source's.
CPDFFunction::CPDFFunction(const CPDFFunction& other)
    : CPDFDocumentObjekt(other), m_Modified(3), m_CosObj(PDFCos::null()), m_Domain(other.m_Domain),
      m_Range(other.m_Range), m_FunctionType(other.m_FunctionType) {}

bool CPDFFunction::AddToDigest(MD5::CDigest& digest) {
    PDFCos::digestFloats(digest, m_Domain);
    PDFCos::digestFloats(digest, m_Range);
    PDFCos::digestInt(digest, m_FunctionType);
    return true;
}

// Returns true when a new dictionary was made, false when the held one was updated in place. Bit 1
// of m_Modified stands for Domain and bit 2 for Range, and a new dictionary sets both because it
// starts without them. FunctionType is put only on creation, as it does not change afterwards. An
// empty Range is written as null, which in a PDF dictionary means the same as no entry.
bool CPDFFunction::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const bool made = force || !PDFCos::reusable(m_CosObj, doc, indirect);
    if (made) {
        m_CosObj = CosNewDict(doc, indirect, 2);
        CosDictPut(m_CosObj, atoms().FunctionType, CosNewInteger(doc, false, m_FunctionType));
        m_Modified = 3;
    }
    if (m_Modified & 1)
        CosDictPut(m_CosObj, atoms().Domain, PDFCos::realArray(doc, m_Domain));
    if (m_Modified & 2)
        CosDictPut(m_CosObj, atoms().Range, PDFCos::realArrayOrNull(doc, m_Range));
    m_Modified = 0;
    return made;
}

bool CPDFFunction::IsEqualBase(const CPDFFunction& other) const {
    return m_FunctionType == other.m_FunctionType && m_Domain == other.m_Domain && m_Range == other.m_Range;
}

// The caller owns the returned object. A null result means the object is of no supported kind or
// has an unknown type number, whereas a FunctionType that is missing or not an integer fails the
// check. Constructors can fail in the same way on bad entries.
CPDFFunction* GetPDFFunctionFromCosObj(void* context, CosObj obj) {
    // Stitching functions build their parts through this same call, so a chain of nested functions
    // recurses here; the guard is held for the whole of each level.
    CPDFNestingGuard guard(c_Err, "GetPDFFunctionFromCosObj");
    const ASInt32 type = PDFCos::type(obj);
    if (type == PDFCos::c_Dict || type == PDFCos::c_Stream) {
        const int32_t functionType =
            PDFCos::integer(CosDictGet(obj, atoms().FunctionType), c_Err, "GetPDFFunctionFromCosObj");
        switch (functionType) {
        case CPDFFunction::c_Sampled:
            return new CSampledFunction(context, obj);
        case CPDFFunction::c_Exponential:
            return new CExpInterpolateFunction(context, obj);
        case CPDFFunction::c_Stitching:
            return new CStitchingFunction(context, obj);
        case CPDFFunction::c_Calculator:
            return new CPSCalculateFunction(context, obj);
        default:
            return nullptr;
        }
    }
    if (type == PDFCos::c_Name)
        return new CNameFunction(context, obj);
    return nullptr;
}

// ---- sampled

CSampledFunction::CSampledFunction(void* context, CosObj obj) : CPDFFunction(context, obj, c_Sampled) {
    const char* f = "CSampledFunction::CSampledFunction";
    const CFunctionAtoms& a = atoms();
    const unsigned n = GetNumOutputs();
    PDF_ENGINE_CHECK(n > 0, c_Err, f);
    PDF_ENGINE_CHECK(!m_Domain.empty(), c_Err, f);
    m_BitsPerSample = PDFCos::integer(CosDictGet(obj, a.BitsPerSample), c_Err, f);
    const int32_t bps = m_BitsPerSample;
    // These widths keep a sample within four bytes: only widths below 8 and 12 can start inside a
    // byte, and 12 starts at bit 0 or 4. The accumulator in sample() relies on this.
    PDF_ENGINE_CHECK(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 12 || bps == 16 || bps == 24 || bps == 32,
                     c_Err, f);
    const CosObj size = CosDictGet(obj, a.Size);
    PDF_ENGINE_CHECK(isArray(size), c_Err, f);
    const ASInt32 m = CosArrayLength(size);
    // Size needs one entry per Domain pair, since Compute uses the same index for both.
    PDF_ENGINE_CHECK(m >= 0 && 2 * static_cast<std::size_t>(m) == m_Domain.size(), c_Err, f);
    uint64_t points = 1;
    for (ASInt32 i = 0; i < m; ++i) {
        const int32_t s = PDFCos::integer(CosArrayGet(size, i), c_Err, f);
        PDF_ENGINE_CHECK(s >= 1, c_Err, f);
        m_Size.push_back(s);
        // A stride is the number of grid points to skip for one step in that dimension, with the
        // first dimension varying fastest. Size [4 3 2] gives strides 1, 4 and 12, and points ends
        // at 24.
        m_Strides.push_back(points);
        points = checkedProduct(points, static_cast<uint64_t>(s), f);
    }
    const uint64_t bits = checkedProduct(checkedProduct(points, n, f), static_cast<uint64_t>(bps), f);
    // Samples are packed without padding and only the total is rounded up to whole bytes: 3 points
    // with one 12-bit output need 36 bits, so 5 bytes.
    const uint64_t required = (bits + 7) / 8;
    if (CosDictKnown(obj, a.Order)) {
        m_Order = PDFCos::integer(CosDictGet(obj, a.Order), c_Err, f);
        PDF_ENGINE_CHECK(m_Order == 1 || m_Order == 3, c_Err, f);
    }
    const CosObj encode = CosDictGet(obj, a.Encode);
    if (isArray(encode)) {
        m_Encode = floatsOf(encode, f);
        PDF_ENGINE_CHECK(m_Encode.size() == m_Domain.size(), c_Err, f);
    } else {
        // Without Encode, an input spans the whole grid in its dimension, from point 0 to point s
        // - 1.
        for (int32_t s : m_Size)
            m_Encode.insert(m_Encode.end(), {0.0f, static_cast<float>(s - 1)});
    }
    const CosObj decode = CosDictGet(obj, a.Decode);
    if (isArray(decode)) {
        m_Decode = floatsOf(decode, f);
        PDF_ENGINE_CHECK(m_Decode.size() == m_Range.size(), c_Err, f);
    } else {
        // Without Decode, raw samples map straight onto Range.
        m_Decode = m_Range;
    }
    readStreamBytes(obj, m_Samples);
    // This is what lets sample() read without a bounds check. Extra bytes after the table are
    // accepted and kept.
    PDF_ENGINE_CHECK(m_Samples.size() >= required, c_PDFFunctionShortData, f);
}

CSampledFunction::CSampledFunction(const CSampledFunction& other)
    : CPDFFunction(other), m_Own(c_All), m_Size(other.m_Size), m_BitsPerSample(other.m_BitsPerSample),
      m_Order(other.m_Order), m_Encode(other.m_Encode), m_Decode(other.m_Decode), m_Samples(other.m_Samples),
      m_Strides(other.m_Strides) {}

// Reads the big-endian bytes that cover sample s, then shifts away the bits behind it and masks
// those in front. With 12 bits, sample 1 starts at bit 12, so it uses bytes 1 and 2 at offset 4;
// the shift is 16 - 4 - 12 = 0 and the mask leaves the low 12 bits. Sample 0 uses bytes 0 and 1
// with a shift of 4.
uint32_t CSampledFunction::sample(uint64_t s) const {
    const uint64_t bit = s * static_cast<uint64_t>(m_BitsPerSample);
    const uint64_t first = bit / 8;
    const unsigned offset = static_cast<unsigned>(bit % 8);
    const unsigned bytes = (offset + static_cast<unsigned>(m_BitsPerSample) + 7) / 8;
    uint64_t accumulator = 0;
    for (unsigned i = 0; i < bytes; ++i)
        accumulator = (accumulator << 8) | m_Samples[first + i];
    const uint64_t mask = (uint64_t(1) << m_BitsPerSample) - 1;
    return static_cast<uint32_t>((accumulator >> (8 * bytes - offset - static_cast<unsigned>(m_BitsPerSample))) & mask);
}

// The outputs of one grid point lie next to each other. With Size [4 3] and 3 outputs, point (2,
// 1) is number 2 * 1 + 1 * 4 = 6, and its output 1 is sample 6 * 3 + 1 = 19.
uint32_t CSampledFunction::sampleAt(const std::vector<int64_t>& point, unsigned output) const {
    uint64_t number = 0;
    for (std::size_t k = 0; k < point.size(); ++k)
        number += static_cast<uint64_t>(point[k]) * m_Strides[k];
    return sample(number * GetNumOutputs() + output);
}

// Interpolates over dimensions 0 to k by recursion: it evaluates the lower dimensions with k fixed
// at its low point, then at its high point, and blends the two. For e = (0.5, 0.25) with samples
// 10 and 20 on the low row and 30 and 40 on the high one, the rows give 15 and 35 and the result
// is 20. On entry and on return a[k] is the low point and b[k] the high one, so each level must
// restore what it changes.
double CSampledFunction::multilinear(unsigned k, std::vector<int64_t>& a, std::vector<int64_t>& b,
                                     const std::vector<double>& e, const std::vector<int64_t>& lo,
                                     unsigned output) const {
    if (k == 0) {
        const double va = sampleAt(a, output);
        // A coordinate exactly on a grid point never touches the high neighbour. This is needed
        // for correctness as well as speed: at the last point, the neighbour would lie outside the
        // table.
        if (e[0] == static_cast<double>(a[0]))
            return va;
        const double vb = sampleAt(b, output);
        return interpolate(e[0], static_cast<double>(a[0]), static_cast<double>(b[0]), va, vb);
    }
    const int64_t h = b[k];
    // Both corners get the same value in dimension k, so the levels below vary only their own
    // dimensions.
    b[k] = a[k];
    const double v0 = multilinear(k - 1, a, b, e, lo, output);
    if (e[k] == static_cast<double>(a[k])) {
        b[k] = h;
        return v0;
    }
    a[k] = b[k] = h;
    const double v1 = multilinear(k - 1, a, b, e, lo, output);
    a[k] = lo[k];
    return interpolate(e[k], static_cast<double>(lo[k]), static_cast<double>(h), v0, v1);
}

std::vector<float> CSampledFunction::Compute(const std::vector<float>& input) const {
    const char* f = "CSampledFunction::Compute";
    const unsigned m = GetNumInputs();
    checkInputCount(input.size(), m, f);
    std::vector<double> e(m);
    std::vector<int64_t> lo(m), hi(m);
    for (unsigned k = 0; k < m; ++k) {
        // Clipping would let NaN through, and it cannot be turned into a grid index.
        PDF_ENGINE_CHECK(!std::isnan(input[k]), c_Err, f);
        const double d0 = m_Domain[2 * k], d1 = m_Domain[2 * k + 1];
        const double x = clip(input[k], d0, d1);
        // A zero-width Domain maps to the low end of Encode.
        double ek = d0 == d1 ? m_Encode[2 * k] : interpolate(x, d0, d1, m_Encode[2 * k], m_Encode[2 * k + 1]);
        // Encode values that are not finite can still produce NaN here, and converting that to an
        // integer below would be undefined.
        if (std::isnan(ek))
            ek = 0;
        ek = clip(ek, 0, m_Size[k] - 1);
        e[k] = ek;
        lo[k] = static_cast<int64_t>(ek);
        // This may equal Size when e is the last grid point, but then e equals lo and multilinear
        // returns before reading it. For Size 4, e = 3 gives lo 3 and hi 4, with only 3 being
        // read.
        hi[k] = lo[k] + 1;
    }
    // The shift is done in 64 bits because a width of 32 would not fit a 32-bit shift.
    const double maxValue = static_cast<double>((uint64_t(1) << m_BitsPerSample) - 1);
    const unsigned n = GetNumOutputs();
    std::vector<float> result(n);
    for (unsigned j = 0; j < n; ++j) {
        std::vector<int64_t> a = lo, b = hi;
        const double v = m == 0 ? sample(j) : multilinear(m - 1, a, b, e, lo, j);
        // Scales the raw value into the output's Decode pair: 51 of 255 with Decode [-1 1] gives
        // 0.2 * 2 - 1 = -0.6. Clipping to Range follows, since Decode may reach beyond it.
        const double r = interpolate(v, 0, maxValue, m_Decode[2 * j], m_Decode[2 * j + 1]);
        result[j] = static_cast<float>(clip(r, m_Range[2 * j], m_Range[2 * j + 1]));
    }
    return result;
}

bool CSampledFunction::WriteAsCM(CosDoc doc, bool, bool force) {
    const CFunctionAtoms& a = atoms();
    // Changed samples need a new stream, so the base is forced to start from a fresh dictionary.
    // The requested indirect flag is ignored because newFlateStream always makes an indirect
    // stream.
    force = force || (m_Own & c_Samples);
    const bool made = CPDFFunction::WriteAsCM(doc, false, force);
    if (made)
        m_Own = c_All;
    if (m_Own & c_Size)
        CosDictPut(m_CosObj, a.Size, PDFCos::intArray(doc, m_Size));
    if (m_Own & c_Bits)
        CosDictPut(m_CosObj, a.BitsPerSample, CosNewInteger(doc, false, m_BitsPerSample));
    if (m_Own & c_Order)
        CosDictPut(m_CosObj, a.Order, CosNewInteger(doc, false, m_Order));
    if (m_Own & c_Encode)
        CosDictPut(m_CosObj, a.Encode, PDFCos::realArrayOrNull(doc, m_Encode));
    if (m_Own & c_Decode)
        CosDictPut(m_CosObj, a.Decode, PDFCos::realArrayOrNull(doc, m_Decode));
    // This has to come last: the dictionary filled above becomes the stream's attributes, and
    // m_CosObj then refers to the stream instead.
    if (m_Own & c_Samples)
        m_CosObj = PDFCos::newFlateStream(
            doc, std::string(reinterpret_cast<const char*>(m_Samples.data()), m_Samples.size()), m_CosObj);
    m_Own = 0;
    return made;
}

bool CSampledFunction::AddToDigest(MD5::CDigest& digest) {
    CPDFFunction::AddToDigest(digest);
    for (int32_t s : m_Size)
        PDFCos::digestInt(digest, s);
    PDFCos::digestInt(digest, m_BitsPerSample);
    PDFCos::digestInt(digest, m_Order);
    PDFCos::digestFloats(digest, m_Encode);
    PDFCos::digestFloats(digest, m_Decode);
    // An empty vector may have a null data pointer, so it is not passed on.
    if (!m_Samples.empty())
        digest.update(m_Samples.data(), static_cast<uint32_t>(m_Samples.size()));
    for (uint64_t s : m_Strides)
        PDFCos::digestU32(digest, static_cast<uint32_t>(s));
    return true;
}

// Strides are not compared because they follow from Size.
bool CSampledFunction::IsEqualSampled(const CSampledFunction& other) const {
    return IsEqualBase(other) && m_Size == other.m_Size && m_BitsPerSample == other.m_BitsPerSample &&
           m_Order == other.m_Order && m_Encode == other.m_Encode && m_Decode == other.m_Decode &&
           m_Samples == other.m_Samples;
}

// ---- exponential

CExpInterpolateFunction::CExpInterpolateFunction(void* context, CosObj obj)
    : CPDFFunction(context, obj, c_Exponential) {
    const char* f = "CExpInterpolateFunction::CExpInterpolateFunction";
    const CFunctionAtoms& a = atoms();
    // This kind takes exactly one input, so Domain must be a single pair.
    PDF_ENGINE_CHECK(m_Domain.size() == 2, c_Err, f);
    PDF_ENGINE_CHECK(CosDictKnown(obj, a.N), c_Err, f);
    m_N = PDFCos::number(CosDictGet(obj, a.N), c_Err, f);
    const CosObj c0 = CosDictGet(obj, a.C0);
    // A missing C0 or C1 means one output running from 0 to 1. The defaults have one element each,
    // so giving just one of the two arrays passes the size check below only if it also has one
    // element.
    m_C0 = isArray(c0) ? floatsOf(c0, f) : std::vector<float>{0.0f};
    const CosObj c1 = CosDictGet(obj, a.C1);
    m_C1 = isArray(c1) ? floatsOf(c1, f) : std::vector<float>{1.0f};
    PDF_ENGINE_CHECK(m_C0.size() == m_C1.size(), c_Err, f);
    // Compute clips output j to Range pair j.
    PDF_ENGINE_CHECK(m_Range.empty() || m_Range.size() >= 2 * m_C1.size(), c_Err, f);
}

CExpInterpolateFunction::CExpInterpolateFunction(const CExpInterpolateFunction& other)
    : CPDFFunction(other), m_Own(c_All), m_C0(other.m_C0), m_C1(other.m_C1), m_N(other.m_N) {}

std::vector<float> CExpInterpolateFunction::Compute(const std::vector<float>& input) const {
    checkInputCount(input.size(), 1, "CExpInterpolateFunction::Compute");
    const double x = clip(input[0], m_Domain[0], m_Domain[1]);
    std::vector<float> result(m_C1.size());
    for (std::size_t j = 0; j < m_C1.size(); ++j) {
        // x^N moves each output from C0 towards C1. With N = 2, x = 0.5, C0 = 1 and C1 = 0 the
        // result is 0.25 * -1 + 1 = 0.75.
        double y = std::pow(x, static_cast<double>(m_N)) * (m_C1[j] - m_C0[j]) + m_C0[j];
        if (!m_Range.empty())
            y = clip(y, m_Range[2 * j], m_Range[2 * j + 1]);
        result[j] = static_cast<float>(y);
    }
    return result;
}

// Unlike the stream-based kinds, this one is a plain dictionary and can be direct or indirect as
// asked.
bool CExpInterpolateFunction::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CFunctionAtoms& a = atoms();
    const bool made = CPDFFunction::WriteAsCM(doc, indirect, force);
    if (made)
        m_Own = c_All;
    if (m_Own & c_C0)
        CosDictPut(m_CosObj, a.C0, PDFCos::realArrayOrNull(doc, m_C0));
    if (m_Own & c_C1)
        CosDictPut(m_CosObj, a.C1, PDFCos::realArrayOrNull(doc, m_C1));
    if (m_Own & c_N)
        CosDictPut(m_CosObj, a.N, CosNewFloat(doc, false, m_N));
    m_Own = 0;
    return made;
}

bool CExpInterpolateFunction::AddToDigest(MD5::CDigest& digest) {
    CPDFFunction::AddToDigest(digest);
    PDFCos::digestFloats(digest, m_C0);
    PDFCos::digestFloats(digest, m_C1);
    PDFCos::digestFloat(digest, m_N);
    return true;
}

bool CExpInterpolateFunction::IsEqualExpInterpolate(const CExpInterpolateFunction& other) const {
    return IsEqualBase(other) && m_C0 == other.m_C0 && m_C1 == other.m_C1 && m_N == other.m_N;
}

// ---- stitching

CStitchingFunction::CStitchingFunction(void* context, CosObj obj) : CPDFFunction(context, obj, c_Stitching) {
    const char* f = "CStitchingFunction::CStitchingFunction";
    const CFunctionAtoms& a = atoms();
    PDF_ENGINE_CHECK(m_Domain.size() == 2, c_Err, f);
    const CosObj functions = CosDictGet(obj, a.Functions);
    if (isArray(functions)) {
        const ASInt32 k = CosArrayLength(functions);
        for (ASInt32 i = 0; i < k; ++i) {
            // The unique_ptr takes ownership at once, so a part is freed even if a later check
            // fails.
            std::unique_ptr<CPDFFunction> sub(GetPDFFunctionFromCosObj(context, CosArrayGet(functions, i)));
            // Every interval needs its function: an element that is none fails here.
            PDF_ENGINE_CHECK(sub != nullptr, c_Err, f);
            m_Functions.push_back(std::move(sub));
        }
    }
    PDF_ENGINE_CHECK(!m_Functions.empty(), c_Err, f);
    const CosObj bounds = CosDictGet(obj, a.Bounds);
    if (isArray(bounds))
        m_Bounds = floatsOf(bounds, f);
    // k functions are separated by k - 1 bounds. Functions must be known to be non-empty first, or
    // the subtraction would wrap.
    PDF_ENGINE_CHECK(m_Bounds.size() == m_Functions.size() - 1, c_Err, f);
    const CosObj encode = CosDictGet(obj, a.Encode);
    if (isArray(encode))
        m_Encode = floatsOf(encode, f);
    PDF_ENGINE_CHECK(m_Encode.size() == 2 * m_Functions.size(), c_Err, f);
}

CStitchingFunction::CStitchingFunction(const CStitchingFunction& other)
    : CPDFFunction(other), m_Own(c_All), m_Bounds(other.m_Bounds), m_Encode(other.m_Encode) {
    // Parts are cloned, not shared, because each stitching function owns its own.
    for (const auto& sub : other.m_Functions)
        m_Functions.emplace_back(sub ? sub->Clone() : nullptr);
}

CStitchingFunction::~CStitchingFunction() = default;

// The first part speaks for all of them here; Compute compares the actual result size with it only
// when there is a Range.
unsigned CStitchingFunction::GetNumOutputs() const {
    return m_Functions.empty() || !m_Functions.front() ? 0 : m_Functions.front()->GetNumOutputs();
}

std::vector<float> CStitchingFunction::Compute(const std::vector<float>& input) const {
    const char* f = "CStitchingFunction::Compute";
    checkInputCount(input.size(), 1, f);
    const double x = clip(input[0], m_Domain[0], m_Domain[1]);
    const std::size_t k = m_Functions.size();
    // The last interval is the default, for an x at or above the highest bound, including the
    // upper end of Domain.
    std::size_t i = k - 1;
    // The first bound strictly above x ends its interval, so a value equal to a bound belongs to
    // the interval on its right. With Domain [0 1] and Bounds [0.5], x = 0.5 selects function 1.
    // There, Encode [0 1] turns x = 0.75 into 0.5 before the part is called.
    for (std::size_t b = 0; b < m_Bounds.size(); ++b)
        if (m_Bounds[b] > x) {
            i = b;
            break;
        }
    const double lower = i > 0 ? m_Bounds[i - 1] : m_Domain[0];
    const double upper = i < k - 1 ? m_Bounds[i] : m_Domain[1];
    // Equal limits have no width: the interval's low Encode value.
    const float xe = static_cast<float>(lower == upper ? m_Encode[2 * i]
                                                       : interpolate(x, lower, upper, m_Encode[2 * i], m_Encode[2 * i + 1]));
    std::vector<float> result = m_Functions[i]->Compute({xe});
    if (!m_Range.empty()) {
        // A part may yield another number of outputs than the first one, so the sizes are checked
        // before Range is indexed by result position.
        PDF_ENGINE_CHECK(GetNumOutputs() == result.size() && m_Range.size() >= 2 * result.size(), c_Err, f);
        for (std::size_t j = 0; j < result.size(); ++j)
            result[j] = static_cast<float>(clip(result[j], m_Range[2 * j], m_Range[2 * j + 1]));
    }
    return result;
}

bool CStitchingFunction::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    const CFunctionAtoms& a = atoms();
    const bool made = CPDFFunction::WriteAsCM(doc, indirect, force);
    if (made)
        m_Own = c_All;
    if (m_Own & c_Functions) {
        const CosObj array = CosNewArray(doc, false, static_cast<ASInt32>(m_Functions.size()));
        for (std::size_t i = 0; i < m_Functions.size(); ++i) {
            // The part is written before GetCosObj is called because writing can replace its Cos
            // object. Parts are asked for as indirect objects, and force is passed down so that a
            // forced write renews them too.
            m_Functions[i]->WriteAsCM(doc, true, force);
            CosArrayPut(array, static_cast<ASInt32>(i), m_Functions[i]->GetCosObj());
        }
        CosDictPut(m_CosObj, a.Functions, array);
    }
    if (m_Own & c_Bounds)
        CosDictPut(m_CosObj, a.Bounds, PDFCos::realArray(doc, m_Bounds));
    if (m_Own & c_Encode)
        CosDictPut(m_CosObj, a.Encode, PDFCos::realArray(doc, m_Encode));
    m_Own = 0;
    return made;
}

bool CStitchingFunction::AddToDigest(MD5::CDigest& digest) {
    CPDFFunction::AddToDigest(digest);
    for (const auto& sub : m_Functions)
        if (sub)
            sub->AddToDigest(digest);
    PDFCos::digestFloats(digest, m_Bounds);
    PDFCos::digestFloats(digest, m_Encode);
    return true;
}

// Compares the cheap members and the number of parts first, then the parts pairwise by value. Two
// null parts count as equal, a null and a non-null one do not.
bool CStitchingFunction::IsEqualStitching(const CStitchingFunction& other) const {
    if (!IsEqualBase(other) || m_Bounds != other.m_Bounds || m_Encode != other.m_Encode ||
        m_Functions.size() != other.m_Functions.size())
        return false;
    for (std::size_t i = 0; i < m_Functions.size(); ++i) {
        const CPDFFunction* a = m_Functions[i].get();
        const CPDFFunction* b = other.m_Functions[i].get();
        if ((a == nullptr) != (b == nullptr) || (a && !a->IsEqual(*b)))
            return false;
    }
    return true;
}

// A change deep inside a nested part is reported as well, since the parts are asked in turn.
bool CStitchingFunction::IsModified() const {
    if (m_Own != 0 || CPDFFunction::IsModified())
        return true;
    for (const auto& sub : m_Functions)
        if (sub && sub->IsModified())
            return true;
    return false;
}

// ---- name

CNameFunction::CNameFunction(void* context, CosObj name) : CPDFFunction(context, name, c_Name) {
    m_Name = PDFCos::name(name, c_Err, "CNameFunction::CNameFunction");
}

CNameFunction::CNameFunction(const CNameFunction& other) : CPDFFunction(other), m_Own(7), m_Name(other.m_Name) {}

// There is no dictionary to fill, so the base version is not called and its change bits have to be
// cleared here.
bool CNameFunction::WriteAsCM(CosDoc doc, bool indirect, bool force) {
    // Only a name of this document is reused.
    if (!(m_Own & 1) && !force && PDFCos::reusable(m_CosObj, doc, indirect))
        return false;
    m_CosObj = CosNewName(doc, indirect, m_Name);
    m_Own = 0;
    m_Modified = 0;
    return true;
}

bool CNameFunction::AddToDigest(MD5::CDigest& digest) {
    // Domain and Range are empty for a name, so the base adds just the type number.
    CPDFFunction::AddToDigest(digest);
    PDFCos::digestAtom(digest, m_Name);
    return true;
}

bool CNameFunction::IsEqualName(const CNameFunction& other) const {
    return IsEqualBase(other) && m_Name == other.m_Name;
}

// ---- PostScript calculator

std::string CPSCalculateFunction::trimProgram(const std::string& text) {
    // As signed values, bytes from 128 up are negative, so they are trimmed along with spaces and
    // control characters.
    auto white = [](char c) { return static_cast<signed char>(c) <= 32; };
    auto trim = [&](std::string s) {
        std::size_t b = 0, e = s.size();
        while (b < e && white(s[b]))
            ++b;
        while (e > b && white(s[e - 1]))
            --e;
        return s.substr(b, e - b);
    };
    std::string program = trim(text);
    if (!program.empty() && program[0] == '{') {
        // A lone brace has no second character to cut, and size() - 2 would wrap.
        if (program.size() == 1)
            return std::string();
        program = program.substr(1, program.size() - 2);
        program = trim(program);
    }
    return program;
}

CPSCalculateFunction::CPSCalculateFunction(void* context, CosObj obj) : CPDFFunction(context, obj, c_Calculator) {
    // Range is required because the outputs are counted and clipped by its pairs.
    PDF_ENGINE_CHECK(!m_Range.empty(), c_Err, "CPSCalculateFunction::CPSCalculateFunction");
    std::vector<unsigned char> bytes;
    readStreamBytes(obj, bytes);
    m_Program = trimProgram(std::string(bytes.begin(), bytes.end()));
}

CPSCalculateFunction::CPSCalculateFunction(const CPSCalculateFunction& other)
    : CPDFFunction(other), m_Own(1), m_Program(other.m_Program) {}

std::vector<float> CPSCalculateFunction::Compute(const std::vector<float>& input) const {
    const char* f = "CPSCalculateFunction::Compute";
    const std::size_t m = GetNumInputs();
    const std::size_t n = GetNumOutputs();
    checkInputCount(input.size(), m, f);
    std::vector<float> result(n, 0.0f);
    // Indexes input and Domain without a check, so it may only be called after the count check
    // above.
    auto clipped = [&](std::size_t i) { return clip(input[i], m_Domain[2 * i], m_Domain[2 * i + 1]); };
    // The programs that only drop inputs, taken directly when their counts fit.
    const bool dropTwo = (m_Program == "5 3 roll pop pop" && m == 5) || (m_Program == "6 4 roll pop pop" && m == 6);
    if (dropTwo && n == m - 2) {
        for (std::size_t i = 2; i < m; ++i)
            result[i - 2] = static_cast<float>(clip(clipped(i), m_Range[2 * (i - 2)], m_Range[2 * (i - 2) + 1]));
        return result;
    }
    // Here "5 4 roll" turns a b c d e into b c d e a, and the pop removes a, so outputs start at
    // input 1.
    if (m_Program == "5 4 roll pop" && m == 5 && n == m - 1) {
        for (std::size_t i = 1; i < m; ++i)
            result[i - 1] = static_cast<float>(clip(clipped(i), m_Range[2 * (i - 1)], m_Range[2 * (i - 1) + 1]));
        return result;
    }
    std::vector<CPSCalcOperand> stack;
    // Inputs are pushed in order, which leaves the last one on top as the program expects.
    for (std::size_t i = 0; i < m; ++i)
        stack.push_back({clipped(i), CPSCalcOperand::c_Number});
    const int code = runPSCalcProgram(m_Program, stack);
    PDF_ENGINE_CHECK(code == 0, c_Err, f);
    // The program must leave exactly one operand per output; the bottom of the stack is output 0.
    checkInputCount(stack.size(), n, f);
    for (std::size_t i = 0; i < n; ++i)
        result[i] = static_cast<float>(clip(stack[i].value, m_Range[2 * i], m_Range[2 * i + 1]));
    return result;
}

// As with sampled functions, a changed program forces a fresh dictionary, which then becomes the
// attributes of a new indirect stream. The indirect argument is therefore not used.
bool CPSCalculateFunction::WriteAsCM(CosDoc doc, bool, bool force) {
    force = force || (m_Own & 1);
    const bool made = CPDFFunction::WriteAsCM(doc, false, force);
    if (made)
        m_Own = 1;
    if (m_Own & 1) {
        const std::string text = !m_Program.empty() && m_Program[0] == '{' ? m_Program : "{" + m_Program + "}";
        m_CosObj = PDFCos::newFlateStream(doc, text, m_CosObj);
    }
    m_Own = 0;
    return made;
}

bool CPSCalculateFunction::AddToDigest(MD5::CDigest& digest) {
    CPDFFunction::AddToDigest(digest);
    if (!m_Program.empty())
        digest.update(m_Program.data(), static_cast<uint32_t>(m_Program.size()));
    return true;
}

// Programs are compared as text, so two that differ only in inner spacing count as different.
bool CPSCalculateFunction::IsEqualPSCalculate(const CPSCalculateFunction& other) const {
    return IsEqualBase(other) && m_Program == other.m_Program;
}
