#pragma once
// The ICC profile of an ICCBased colour space: its bytes from a document
// stream, a buffer or a temporary file; its header and tag directory,
// parsed once; tag values read on demand; digest, comparison, clone and
// write-back as a Flate stream. Nothing read from the profile can make it
// allocate or read beyond the bytes it really holds: a count that does not
// fit is a read failure, which leaves the tag empty or the profile invalid.
#include "ContentsStreamAnalyse/PDFDocumentObjekt.h"
#include "ContentsStreamAnalyse/PDFICCSource.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct TagInfo {
    enum EKind : int32_t { c_None = 0, c_Texts = 1, c_WideTexts = 2, c_Signature = 8, c_Lut = 11, c_XYZ = 12 };

    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t kind = c_None;
    std::vector<std::string> texts;
    std::vector<std::wstring> wideTexts;
    std::vector<std::vector<uint16_t>> inputTables;
    std::vector<std::vector<uint16_t>> outputTables;
    std::vector<std::vector<uint16_t>> gridTable;
    std::vector<std::array<int32_t, 3>> xyzNumbers;
    uint32_t signatureValue = 0;

    void reset();
    void appendText(const std::string& text);
    void appendWideText(const std::wstring& text);
};

// Signature name map of the ICC colour spaces ('RGB ' -> "RGB ", ...).
const std::map<uint32_t, std::string>& colorSpaceNames();
// The mapped name, "" for 0, else the signature's four characters.
void signatureName(std::string& out, uint32_t signature, const std::map<uint32_t, std::string>* names);

constexpr uint32_t iccSignature(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

class CPDFICCStream : public CPDFDocumentObjekt {
public:
    // Reads the Cos stream's decoded bytes; any other object gives an invalid profile.
    explicit CPDFICCStream(CosObj obj);
    CPDFICCStream(const char* bytes, std::size_t length);
    ~CPDFICCStream() override;
    CPDFICCStream& operator=(const CPDFICCStream&) = delete;

    // Whole profile; false (and the profile invalid) when it cannot be read.
    bool AddToDigest(MD5::CDigest& digest) override;
    virtual CPDFICCStream* Clone() const;
    // Always an indirect stream; false when the held one was reused.
    virtual bool WriteAsCM(CosDoc doc, bool indirect, bool force);
    virtual bool IsEqual(const CPDFICCStream& other) const { return other.IsEqualICC(*this); }
    virtual bool IsEqualICC(const CPDFICCStream& other) const;

    // The 16 raw bytes of the profile's MD5, empty when it cannot be read.
    const std::string& GetDigest();
    // Writes the profile to path (a new temporary file when empty); the
    // written path, or empty on failure.
    std::wstring WriteToTempFile(const std::wstring& path = std::wstring());

    const TagInfo& GetTag(uint32_t signature);
    std::wstring GetDescription();
    std::array<int32_t, 3> GetWhitePoint();
    std::array<int32_t, 3> GetBlackPoint();
    uint32_t GetColorSpaceSignature(std::string* name = nullptr) const;
    int GetNumColorComponents() const;

    static std::string DateTimeText(const unsigned char* bytes12);

    CosObj GetCosObj() const { return m_CosObj; }
    bool IsValid() const { return m_Valid; }
    const unsigned char* GetHeader() const { return m_Header; }
    const std::string& GetCreationDate() const { return m_CreationDate; }
    const std::map<uint32_t, TagInfo>& GetTags() const { return m_Tags; }
    const CICCSourceStm* GetSource() const { return m_Source.get(); }
    uint32_t headerWord(std::size_t offset) const;

    // Value readers, consecutive big-endian data at the current position.
    void ReadXYZNumbers(TagInfo& tag, uint32_t n);
    void ReadTables8(std::vector<std::vector<uint16_t>>& tables, uint32_t t, uint32_t e);
    void ReadTables16(std::vector<std::vector<uint16_t>>& tables, uint32_t t, uint32_t e);
    void ReadGrid8(std::vector<std::vector<uint16_t>>& grid, uint32_t o, uint32_t p);
    void ReadGrid16(std::vector<std::vector<uint16_t>>& grid, uint32_t o, uint32_t p);

protected:
    CPDFICCStream(const CPDFICCStream& other);

private:
    void ParseHeader();
    void readTagValue(TagInfo& tag, uint32_t signature);
    // Reads count bytes; the read must stay inside [limitFrom, limitTo).
    std::string readBytes(std::size_t count, int64_t offset = -1);
    void requireInTag(uint64_t bytes);
    // Streams the profile from offset 0 in pieces to sink; false on a read failure.
    template <class Sink>
    bool readAll(std::size_t piece, Sink&& sink);

    std::unique_ptr<CICCSourceStm> m_Source;
    CosObj m_CosObj;
    unsigned char m_Header[128] = {0};
    std::string m_CreationDate;
    bool m_Valid = false;
    std::map<uint32_t, TagInfo> m_Tags;
    std::string m_Digest;
    // Bytes a tag reader may still consume (the rest of the tag's data).
    uint64_t m_TagRemaining = 0;
};

CPDFICCStream* GetICCStreamFromCosObj(CosObj obj);
CPDFICCStream* GetICCStreamFromBuffer(const char* bytes, std::size_t length);
