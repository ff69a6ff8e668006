/*
 * Provides a file type value usable in constant expressions and an ordered list that refuses
 * duplicates. Text given to a type passes through CopyExtension, which cuts and zero-pads it, and
 * operator== compares that stored form. The list searches with this operator, so two types with
 * different codes but the same stored extension count as one entry, and the one added first stays.
 * ZNTFileTypeList publishes the protected search and insertion of its base as Contains and
 * AddUnique.
 */
#pragma once
// File types: an extension of at most three characters and a four-character
// type code (first character in the most significant byte). Only the
// extension takes part in comparisons.
#include <cstddef>
#include <cstdint>
#include <vector>

// The array of five takes a literal of four characters plus its terminator, so a literal of
// another length does not compile. The uint8_t step keeps a negative char from spreading its sign
// bits over the other bytes. "PDF " gives 0x50444620.
constexpr uint32_t ZNTFourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

class ZNTFileType {
public:
    constexpr ZNTFileType() : mExtension{0, 0, 0, 0}, mTypeCode(ZNTFourCC("????")) {}
    constexpr ZNTFileType(const char* extension, uint32_t typeCode) : mExtension{0, 0, 0, 0}, mTypeCode(typeCode) {
        CopyExtension(extension);
    }
    constexpr ZNTFileType(const ZNTFileType& other) : mExtension{0, 0, 0, 0}, mTypeCode(other.mTypeCode) {
        CopyExtension(other.mExtension);
    }
    constexpr ZNTFileType& operator=(const ZNTFileType& other) {
        if (this != &other) {
            CopyExtension(other.mExtension);
            mTypeCode = other.mTypeCode;
        }
        return *this;
    }

    constexpr const char* GetExtension() const { return mExtension; }
    constexpr uint32_t GetTypeCode() const { return mTypeCode; }

    // Extensions equal with A to Z folded; the type codes are not compared.
    constexpr bool operator==(const ZNTFileType& other) const {
        // Ends at the first difference or at the shared terminator. CopyExtension puts a zero in
        // the last slot, so the loop does not read past the array.
        for (int i = 0; i < 4; ++i) {
            char a = Fold(mExtension[i]), b = Fold(other.mExtension[i]);
            if (a != b)
                return false;
            if (a == 0)
                return true;
        }
        return true;
    }

private:
    // Folds plain ASCII without the locale, which also keeps the comparison usable in constant
    // expressions.
    static constexpr char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
    // Copies up to three characters and fills the rest with zeros. Once `ended` is set the source
    // is no longer read, so a short text is not overrun, and null gives an empty extension. "PS"
    // is stored as P, S, 0, 0; for "JPEG" the G lands in the last slot and is then overwritten,
    // leaving "JPE".
    constexpr void CopyExtension(const char* text) {
        bool ended = text == nullptr;
        for (int i = 0; i < 4; ++i) {
            if (!ended && text[i] == 0)
                ended = true;
            mExtension[i] = ended ? 0 : text[i];
        }
        mExtension[3] = 0;
    }

    char mExtension[4];
    uint32_t mTypeCode;
};

// Keeps items in the order they were added. Searches are linear and use T's operator==, which
// suits short lists.
template <class T>
class ZNTContainer {
public:
    ZNTContainer() = default;
    explicit ZNTContainer(const T& item) : mItems{item} {}
    ZNTContainer(const ZNTContainer&) = default;
    ZNTContainer& operator=(const ZNTContainer&) = default;
    virtual ~ZNTContainer() = default;

    // A copy followed by `item` unless an equal item is held already.
    ZNTContainer operator+(const T& item) const {
        ZNTContainer copy(*this);
        copy.AddIfMissing(item);
        return copy;
    }

    size_t Count() const { return mItems.size(); }
    bool IsEmpty() const { return mItems.empty(); }
    // No range check: i must be below Count().
    const T& operator[](size_t i) const { return mItems[i]; }
    typename std::vector<T>::const_iterator begin() const { return mItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return mItems.end(); }
    void Clear() { mItems.clear(); }

protected:
    bool Has(const T& item) const {
        for (const T& held : mItems)
            if (held == item)
                return true;
        return false;
    }
    void AddIfMissing(const T& item) {
        if (!Has(item))
            mItems.push_back(item);
    }

    std::vector<T> mItems;
};

class ZNTFileTypeList : public ZNTContainer<ZNTFileType> {
public:
    ZNTFileTypeList() = default; // empty: a scan of every entry passes ZNTFileTypeAll
    // Explicit, so a single type does not turn into a list unnoticed.
    explicit ZNTFileTypeList(const ZNTFileType& type) : ZNTContainer<ZNTFileType>(type) {}
    // The inherited operator+ returns the base container; this implicit conversion lets its result
    // be used as a ZNTFileTypeList again.
    ZNTFileTypeList(const ZNTContainer<ZNTFileType>& other) : ZNTContainer<ZNTFileType>(other) {}

    bool Contains(const ZNTFileType& type) const { return Has(type); }
    ZNTFileTypeList& AddUnique(const ZNTFileType& type) {
        AddIfMissing(type);
        return *this;
    }
};

// The first type, then the second unless it equals the first.
ZNTFileTypeList operator+(const ZNTFileType& a, const ZNTFileType& b);

// The library's predefined types.
inline constexpr ZNTFileType ZNTFileTypeAll{"*", ZNTFourCC("????")};
inline constexpr ZNTFileType ZNTFileTypeSemaphore{"!_$", ZNTFourCC("????")};
inline constexpr ZNTFileType ZNTFileTypePDF{"PDF", ZNTFourCC("PDF ")};
inline constexpr ZNTFileType ZNTFileTypeTXT{"TXT", ZNTFourCC("TEXT")};
// Stored as "TEX", so it does not equal ZNTFileTypeTXT although both carry the same type code.
inline constexpr ZNTFileType ZNTFileTypeTEXT{"TEXT", ZNTFourCC("TEXT")};
inline constexpr ZNTFileType ZNTFileTypeEPS{"EPS", ZNTFourCC("EPSF")};
inline constexpr ZNTFileType ZNTFileTypePS{"PS", ZNTFourCC("TEXT")};
inline constexpr ZNTFileType ZNTFileTypeTIF{"TIF", ZNTFourCC("TIFF")};
// Stored as "TIF" and therefore equal to ZNTFileTypeTIF; a list holds one of the two.
inline constexpr ZNTFileType ZNTFileTypeTIFF{"TIFF", ZNTFourCC("TIFF")};
inline constexpr ZNTFileType ZNTFileTypeJPG{"JPG", ZNTFourCC("JPEG")};
// Stored as "JPE": equal to ZNTFileTypeJPE, but different from ZNTFileTypeJPG.
inline constexpr ZNTFileType ZNTFileTypeJPEG{"JPEG", ZNTFourCC("JPEG")};
inline constexpr ZNTFileType ZNTFileTypeJPE{"JPE", ZNTFourCC("JPEG")};
inline constexpr ZNTFileType ZNTFileTypeGIF{"GIF", ZNTFourCC("GIF ")};
inline constexpr ZNTFileType ZNTFileTypePNG{"PNG", ZNTFourCC("PNG ")};
inline constexpr ZNTFileType ZNTFileTypeBMP{"BMP", ZNTFourCC("BMP ")};
inline constexpr ZNTFileType ZNTFileTypeRLE{"RLE", ZNTFourCC("RLE ")};
inline constexpr ZNTFileType ZNTFileTypeDIB{"DIB", ZNTFourCC("DIB ")};
inline constexpr ZNTFileType ZNTFileTypePCX{"PCX", ZNTFourCC("PCX ")};
inline constexpr ZNTFileType ZNTFileTypePRN{"PRN", ZNTFourCC("PRN ")};
inline constexpr ZNTFileType ZNTFileTypeHTM{"HTM", ZNTFourCC("HTML")};
// Stored as "HTM", hence equal to ZNTFileTypeHTM.
inline constexpr ZNTFileType ZNTFileTypeHTML{"HTML", ZNTFourCC("HTML")};
inline constexpr ZNTFileType ZNTFileTypeSHTML{"SHTML", ZNTFourCC("HTML")};
inline constexpr ZNTFileType ZNTFileTypeXPS{"XPS", ZNTFourCC("XPS ")};
inline constexpr ZNTFileType ZNTFileTypeJPF{"JPF", ZNTFourCC("JPF ")};
inline constexpr ZNTFileType ZNTFileTypeJPX{"JPX", ZNTFourCC("JPX ")};
inline constexpr ZNTFileType ZNTFileTypeJP2{"JP2", ZNTFourCC("JP2 ")};
inline constexpr ZNTFileType ZNTFileTypeJ2K{"J2K", ZNTFourCC("J2K ")};
inline constexpr ZNTFileType ZNTFileTypeJ2C{"J2C", ZNTFourCC("J2C ")};
inline constexpr ZNTFileType ZNTFileTypeJPC{"JPC", ZNTFourCC("JPC ")};
