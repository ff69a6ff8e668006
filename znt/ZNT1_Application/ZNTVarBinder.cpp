/*
 * Converts between text or numbers and a caller's variable, which the concrete binders hold only
 * by pointer. String and integer binders check typed text in SetText and silently keep the old
 * value when it fails, so a caller that must tell the user asks IsValid first. A bound counts only
 * while its flag bit is set. A clone copies pointer, bounds and allowed values, so it writes to
 * the same variable, which must outlive both.
 */
#include "ZNTVarBinder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ZNTErrors.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"

bool ZNTIsLongText(const std::string& text, bool hasMin, bool hasMax, LONG min, LONG max) {
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (i == 0 && (c == '+' || c == '-'))
            continue;
        return false;
    }
    // Only digits and a leading sign are left, so strtol reads the whole text;
    // a lone sign reads as 0.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Too many digits for 64 bits give ERANGE; the comparisons catch the rest, so 2147483648
    // parses but is refused, while 2147483647 passes.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    if (hasMin && value < min)
        return false;
    if (hasMax && value > max)
        return false;
    return true;
}

// ---- ZNTVarBinder ------------------------------------------------------------

ZNTVarBinder::ZNTVarBinder() : mClassName("ZNTVarBinder") {}
ZNTVarBinder::ZNTVarBinder(const ZNTVarBinder& other)
    : mClassName(other.mClassName), mFlags(other.mFlags), mAllowedValues(other.mAllowedValues) {}
ZNTVarBinder::~ZNTVarBinder() = default;

// The base ignores bounds: binders that don't override these, such as the bit and file ones, never
// get a bound flag, and their inherited IsValid accepts any text.
void ZNTVarBinder::SetMin(const std::string&) {}
void ZNTVarBinder::SetMax(const std::string&) {}
void ZNTVarBinder::AddAllowedValue(const std::string& text) { mAllowedValues.push_back(text); }
bool ZNTVarBinder::HasAllowedValues() const { return !mAllowedValues.empty(); }
std::string ZNTVarBinder::GetMinText() const { return {}; }
std::string ZNTVarBinder::GetMaxText() const { return {}; }
bool ZNTVarBinder::IsValid(const std::string&) const { return true; }

bool ZNTVarBinder::IsAllowedValue(const std::string& text) const {
    for (const std::string& v : mAllowedValues)
        if (ZNTString::IsEqualNoCase(v, text))
            return true;
    return false;
}

std::string ZNTVarBinder::GetTypeName() const {
    ZNTPrefs prefs;
    // The type code is the index passed with the binder resource base, so a GetTypeCode override
    // also decides the name.
    return ZNTString::FromResource(GetTypeCode(), prefs.mBinderTypeBase);
}

int32_t ZNTVarBinder::GetTypeCode() const { return 1; }

std::string ZNTVarBinder::GetExample() const {
    // A lower bound wins over an upper one: with 5 and 10 set, the example is "5".
    if (mFlags & kHasMin)
        return GetMinText();
    if (mFlags & kHasMax)
        return GetMaxText();
    return GetDefaultExample();
}

std::string ZNTVarBinder::GetDefaultExample() const { return "n.a."; }

// ---- ZNTStringBind -------------------------------------------------------------

ZNTStringBind::ZNTStringBind(std::string* variable) : mVariable(variable) { mClassName = "ZNTStringBind"; }
ZNTStringBind::~ZNTStringBind() = default;
ZNTVarBinder* ZNTStringBind::Clone() const { return new ZNTStringBind(*this); }

void ZNTStringBind::SetMin(const std::string& text) {
    if (text.empty()) {
        // The old mMin stays behind but is ignored while the flag is off.
        mFlags &= ~kHasMin;
        return;
    }
    mMin = text;
    mFlags |= kHasMin;
}

void ZNTStringBind::SetMax(const std::string& text) {
    if (text.empty()) {
        mFlags &= ~kHasMax;
        return;
    }
    mMax = text;
    mFlags |= kHasMax;
}

std::string ZNTStringBind::GetMinText() const { return (mFlags & kHasMin) ? mMin : std::string(); }
std::string ZNTStringBind::GetMaxText() const { return (mFlags & kHasMax) ? mMax : std::string(); }

bool ZNTStringBind::IsValid(const std::string& text) const {
    // A listed value passes even when it lies outside the bounds, and its case is ignored.
    if (IsAllowedValue(text))
        return true;
    // std::string compares by unsigned byte values, a prefix being the smaller.
    if ((mFlags & kHasMin) && mMin.compare(text) > 0)
        return false;
    // With a maximum of "m", "ma" is refused because the longer text sorts higher; with a minimum
    // of "b", "B" fails since byte 66 is below 98.
    if ((mFlags & kHasMax) && mMax.compare(text) < 0)
        return false;
    return true;
}

void ZNTStringBind::SetLong(LONG value) { *mVariable = ZNTString::FromLong(value); }

void ZNTStringBind::SetText(const std::string& text) {
    if (IsValid(text))
        *mVariable = text;
}

LONG ZNTStringBind::GetLong() const { return ZNTString::ToLong(*mVariable); }
std::string ZNTStringBind::GetText() const { return *mVariable; }

// ---- ZNTIntBind ------------------------------------------------------------------

template <class T> ZNTIntBind<T>::ZNTIntBind(T* variable) : mVariable(variable) { mClassName = "ZNTIntBind"; }

template <class T> void ZNTIntBind<T>::SetMin(const std::string& text) {
    if (text.empty()) {
        mFlags &= ~kHasMin;
        return;
    }
    mMin = ZNTString::ToLong(text);
    mFlags |= kHasMin;
}

template <class T> void ZNTIntBind<T>::SetMax(const std::string& text) {
    if (text.empty()) {
        mFlags &= ~kHasMax;
        return;
    }
    mMax = ZNTString::ToLong(text);
    mFlags |= kHasMax;
}

template <class T> std::string ZNTIntBind<T>::GetMinText() const {
    return (mFlags & kHasMin) ? ZNTString::FromLong(mMin) : std::string();
}

template <class T> std::string ZNTIntBind<T>::GetMaxText() const {
    return (mFlags & kHasMax) ? ZNTString::FromLong(mMax) : std::string();
}

template <class T> bool ZNTIntBind<T>::IsValid(const std::string& text) const {
    if (IsAllowedValue(text))
        return true;
    return ZNTIsLongText(text, mFlags & kHasMin, mFlags & kHasMax, mMin, mMax);
}

template <class T> void ZNTIntBind<T>::SetText(const std::string& text) {
    // Narrower than IsValid, which also passes listed words: an allowed "none" is valid but leaves
    // the integer unchanged, having no number to store.
    if (ZNTIsLongText(text, mFlags & kHasMin, mFlags & kHasMax, mMin, mMax))
        *mVariable = static_cast<T>(ZNTString::ToLong(text));
}

// A DWORD above 2147483647 turns negative as a LONG: 4294967295 shows as -1, and entering -1
// stores 4294967295 again.
template <class T> std::string ZNTIntBind<T>::GetText() const { return ZNTString::FromLong(static_cast<LONG>(*mVariable)); }

// The member bodies are in this file, so a further T needs its own line here and a matching extern
// line in the header.
template class ZNTIntBind<LONG>;
template class ZNTIntBind<DWORD>;

// ---- ZNTBitBind ------------------------------------------------------------------

template <class T> ZNTBitBind<T>::ZNTBitBind(T* variable, LONG bit) : mVariable(variable), mBit(bit) {
    SetEmpty(false);
    // The object is still built; HasBit then makes reads give 0 and writes do nothing.
    if (!HasBit())
        ZNT_REPORT("bit >= 0 && bit < 32", bit, "Bit number out of range");
}

template <class T> void ZNTBitBind<T>::SetLong(LONG value) {
    if (!HasBit())
        return;
    // Shifting by a negative count or by 32 and more is undefined, hence the test above. For bit 3
    // the mask is 8: setting turns 5 into 13, clearing turns 13 back into 5.
    const uint32_t mask = 1u << mBit;
    uint32_t v = static_cast<uint32_t>(*mVariable);
    v = value != 0 ? (v | mask) : (v & ~mask);
    *mVariable = static_cast<T>(v);
}

template <class T> void ZNTBitBind<T>::SetText(const std::string& text) { SetLong(ZNTString::ToLong(text)); }

template <class T> LONG ZNTBitBind<T>::GetLong() const {
    if (!HasBit())
        return 0;
    return (static_cast<uint32_t>(*mVariable) & (1u << mBit)) != 0 ? 1 : 0;
}

template <class T> std::string ZNTBitBind<T>::GetText() const { return ZNTString::FromLong(GetLong()); }

template class ZNTBitBind<LONG>;
template class ZNTBitBind<DWORD>;

// ---- ZNTFileSpecBind -------------------------------------------------------------

ZNTFileSpecBind::ZNTFileSpecBind(ZNTFileSpec* variable) : mVariable(variable) { SetEmpty(false); }

void ZNTFileSpecBind::SetLong(LONG) { ZNT_REPORT("Invalid", 0, nullptr); }

void ZNTFileSpecBind::SetText(const std::string& text) {
    // Empty text keeps the present path, so this binder cannot blank a specification.
    if (!text.empty())
        mVariable->SetPath(text);
}

LONG ZNTFileSpecBind::GetLong() const {
    ZNT_REPORT("Invalid", 0, nullptr);
    return 0;
}

std::string ZNTFileSpecBind::GetText() const { return mVariable->GetPath(); }
