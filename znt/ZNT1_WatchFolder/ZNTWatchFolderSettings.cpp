// The watch-folder settings block: marker words and values on one line.
#include <cstring>

#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr const char* kBeginString = "_$_BeginString_$_";
constexpr const char* kEndString = "_$_EndString_$_";
constexpr const char* kBegin = "_$_Begin_$_";
constexpr const char* kEnd = "_$_End_$_";
constexpr const char* kEmpty = "_$_Empty_$_";

struct FlagName {
    uint32_t bit;
    const char* name;
};
constexpr FlagName kFlags[] = {
    {0x1, "Cach"},     {0x2, "ReadOnly"},     {0x4, "JAndF"},           {0x8, "Non"},         {0x10, "NonNow"},
    {0x20, "Param"},   {0x40, "NonPDFFiles"}, {0x80, "CTr"},            {0x200, "COrg"},      {0x400, "DocChange"},
    {0x1000, "NPFilesToResult"}, {0x2000, "ProcessAllFiles"}, {0x4000, "Convert"},
};
constexpr const char* kModes[] = {"File", "JobBag", "Hie"};
constexpr const char* kSortKeys[] = {"FNames", "CrTime", "ModTime", "Size", "Alias", "MacPrio", "RecTime"};
constexpr const char* kOrders[] = {"acent", "descent"};

void item(std::string& out, const char* key, const std::string& value) {
    out += kBegin;
    out += key;
    out += value;
    out += kEnd;
    out += key;
}

// Reads the item `key` at `pos` of `text` into `value`; false when the begin
// marker and key are not at `pos`, the end is missing or the value is empty.
bool readItem(const std::string& text, size_t& pos, const char* key, std::string& value) {
    std::string begin = std::string(kBegin) + key;
    if (text.compare(pos, begin.size(), begin) != 0)
        return false;
    size_t start = pos + begin.size();
    std::string end = std::string(kEnd) + key;
    size_t at = text.find(end, start);
    if (at == std::string::npos || at == start)
        return false;
    value = text.substr(start, at - start);
    pos = at + end.size();
    return true;
}

// Reads a list value: items one after another from its start, each opening
// with the key `first`, each read by `readOne` from the position it is
// given. False when the value does not open with such an item, an item does
// not follow the one before at once, or `readOne` refuses one.
template <class ReadOne>
bool readList(const std::string& value, const char* first, ReadOne&& readOne) {
    std::string opening = std::string(kBegin) + first;
    if (value.compare(0, opening.size(), opening) != 0)
        return false;
    size_t q = 0;
    for (size_t at; (at = value.find(opening, q)) != std::string::npos;) {
        if (at != q || !readOne(q))
            return false;
    }
    return true;
}

// The code's bytes in memory order, least significant first, up to its last
// non-NUL byte: a NUL before it stays, so that a code such as "PDF" padded
// with a NUL (its first byte in memory) is written and reads back the same
// instead of as an empty item, which the reader refuses.
std::string typeCodeText(uint32_t code) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char((code >> (8 * i)) & 0xFF);
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

uint32_t typeCodeOf(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        code |= uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return code;
}

// A folder's path as the reader's SetPath gives it back: SetPath drops one
// trailing backslash, so a path that still ends in one (it was given with
// two or more) is written with one more, or each save of the job would take
// one away.
std::string folderText(const ZNTFileSpec& folder) {
    std::string text = folder.GetPath();
    if (text.back() == '\\')
        text += '\\';
    return text;
}

} // namespace

std::string ZNTWatchFolder::Serialize() const {
    std::string out = kBeginString;
    const std::pair<const char*, const ZNTFileSpec*> folders[] = {
        {"InFolder", &mInFolder}, {"ResultFolder", &mResultFolder}, {"ErrorFolder", &mErrorFolder},
        {"ProcessedFolder", &mProcessedFolder}};
    for (auto& [key, folder] : folders)
        item(out, key, folder->IsValid() ? folderText(*folder) : std::string(kEmpty));
    std::string types;
    for (const ZNTFileType& t : mFileTypes) {
        item(types, "FTWin", t.GetExtension());
        item(types, "FTMac", typeCodeText(t.GetTypeCode()));
    }
    item(out, "FileTypeList", types.empty() ? std::string(kEmpty) : types);
    std::string flags;
    for (const FlagName& f : kFlags)
        if (mFlags & f.bit)
            item(flags, "Flag", f.name);
    item(out, "FlagList", flags.empty() ? std::string(kEmpty) : flags);
    item(out, "PMode", mProcessingMode >= 0 && mProcessingMode <= 2 ? kModes[mProcessingMode] : "File");
    item(out, "OrgBehav", mOriginalBehaviour == Del ? "Del" : "Keep");
    item(out, "Sort", mSortKey >= 1 && mSortKey <= 7 ? kSortKeys[mSortKey - 1] : "FNames");
    item(out, "SortOrder", mSortOrder == descent ? "descent" : "acent");
    item(out, "NamePat", mNamePattern.empty() ? std::string(kEmpty) : mNamePattern);
    out += kEndString;
    return out;
}

bool ZNTWatchFolder::DeSerialize(const std::string& text) {
    mFlags = 0;
    size_t pos = std::strlen(kBeginString);
    if (text.compare(0, pos, kBeginString) != 0)
        return false;
    std::string value;
    ZNTFileSpec* folders[] = {&mInFolder, &mResultFolder, &mErrorFolder, &mProcessedFolder};
    const char* folderKeys[] = {"InFolder", "ResultFolder", "ErrorFolder", "ProcessedFolder"};
    for (int i = 0; i < 4; ++i) {
        if (!readItem(text, pos, folderKeys[i], value))
            return false;
        if (value != kEmpty)
            folders[i]->SetPath(value);
    }
    if (!readItem(text, pos, "FileTypeList", value))
        return false;
    if (value != kEmpty) {
        mFileTypes.Clear();
        const bool read = readList(value, "FTWin", [&](size_t& q) {
            std::string extension, code;
            if (!readItem(value, q, "FTWin", extension) || !readItem(value, q, "FTMac", code))
                return false;
            mFileTypes.AddUnique(ZNTFileType(extension.substr(0, 3).c_str(), typeCodeOf(code)));
            return true;
        });
        if (!read)
            return false;
    }
    if (!readItem(text, pos, "FlagList", value))
        return false;
    if (!ZNTString::IsEqualNoCase(value, kEmpty)) {
        const bool read = readList(value, "Flag", [&](size_t& q) {
            std::string name;
            if (!readItem(value, q, "Flag", name))
                return false;
            for (const FlagName& f : kFlags)
                if (ZNTString::IsEqualNoCase(name, f.name))
                    mFlags |= f.bit;
            return true;
        });
        if (!read)
            return false;
    }
    if (!readItem(text, pos, "PMode", value))
        return false;
    for (int32_t i = 0; i < 3; ++i)
        if (ZNTString::IsEqualNoCase(value, kModes[i]))
            mProcessingMode = i;
    if (!readItem(text, pos, "OrgBehav", value))
        return false;
    mOriginalBehaviour = ZNTString::IsEqualNoCase(value, "Del") ? Del : Keep;
    if (!readItem(text, pos, "Sort", value))
        return false;
    for (int32_t i = 0; i < 7; ++i)
        if (ZNTString::IsEqualNoCase(value, kSortKeys[i]))
            mSortKey = i + 1;
    if (!readItem(text, pos, "SortOrder", value))
        return false;
    for (int32_t i = 0; i < 2; ++i)
        if (ZNTString::IsEqualNoCase(value, kOrders[i]))
            mSortOrder = i;
    if (!readItem(text, pos, "NamePat", value))
        return false;
    mNamePattern = ZNTString::IsEqualNoCase(value, kEmpty) ? std::string() : value;
    mFailed = false;
    mAborted = false;
    return true;
}
