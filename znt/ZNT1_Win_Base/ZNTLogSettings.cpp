// The log settings file: a header line and "key<TAB>value" lines.
#include <windows.h>

#include <share.h>

#include <cstdio>

#include "ZNTConstants.h"
#include "ZNTErrors.h"
#include "ZNTLogFile.h"
#include "ZNTString.h"

namespace {

// Counted without the line break: 1023 characters pass, 1024 are too long.
constexpr size_t kMaxLine = 1023;

struct OptionKey {
    std::string_view key;
    uint32_t bit;
};
// WriteSettings and ReadSettings both walk this table, so an option bit without a row here is
// neither saved nor restored.
constexpr OptionKey kOptionKeys[] = {
    {ZNTLogKeyWriteOnlyIfFileExists, ZNTLogFile::WriteOnlyIfFileExists},
    {ZNTLogKeyCreateNewFileEachDay, ZNTLogFile::CreateNewFileEachDay},
    {ZNTLogKeyKeepLast3FilesOnly, ZNTLogFile::KeepLast3FilesOnly},
    {ZNTLogKeyCreateDestinationFolder, ZNTLogFile::CreateDestinationFolder},
    {ZNTLogKeyCurrentDateEachLine, ZNTLogFile::CurrentDateEachLine},
    {ZNTLogKeyHTMLOutput, ZNTLogFile::HTMLOutput},
    {ZNTLogKeyLogFreeMem, ZNTLogFile::LogFreeMem},
};

// TooLong and End both stop the loop in ReadSettings, so settings after an overlong line are not
// read, while those before it still apply.
enum class Line { Read, TooLong, End };

// One line without its line break (and one trailing CR).
Line readLine(FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // The buffer may hold 1024 characters, because the last can be the CR of a 1023-character
        // line. If it is no CR, the size check after the loop turns the line down.
        if (line.size() == kMaxLine + 1) // room for a CR before the line feed
            return Line::TooLong;
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLine)
        return Line::TooLong;
    // An empty line still counts as Read, since its line feed was seen, and so does a last line
    // without one. End means that not a single byte was left.
    return any ? Line::Read : Line::End;
}

struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f)
            std::fclose(f);
    }
};

} // namespace

int32_t ZNTLogFile::WriteSettings(const ZNTFileSpec& file) const {
    // Looked up before the rename, after which the file is there in both cases and 0 could no
    // longer be told from 1.
    bool existed = file.IsValid() && file.FSExists() && !file.FSIsValidFolder();
    std::string path = file.GetPath();
    size_t sep = path.rfind('\\');
    // Written beside the old file and renamed over it, so a failed write
    // keeps the old settings.
    std::string temp = sep == std::string::npos ? std::string() : GetUniqueTempFileName(path.substr(0, sep), "ZNT");
    if (temp.empty())
        return -43;
    FILE* out = _fsopen(temp.c_str(), "wb", _SH_DENYWR);
    if (!out)
        return -43;
    std::string s = std::string(ZNTLogPrefsHeader) + "\r\n";
    for (const OptionKey& k : kOptionKeys)
        s += std::string(k.key) + "\t" + ((mOptions & k.bit) ? "1" : "0") + "\r\n";
    // A level outside the named range is written as an empty value, which ReadSettings matches to
    // no name and so reads as Always.
    std::string level = mLevel >= Always && mLevel <= Debug ? std::string(ZNTLogLevelNames[mLevel]) : std::string();
    s += std::string(ZNTLogKeyLevel) + "\t" + level + "\r\n";
    s += std::string(ZNTLogKeyLogFilePath) + "\t" + mLogFile.GetPath() + "\r\n";
    s += std::string(ZNTLogKeyActive) + "\t" + (mActive ? "1" : "0") + "\r\n";
    bool written = std::fwrite(s.data(), 1, s.size(), out) == s.size();
    // fclose comes first in the expression so that it runs even after a short write; it also
    // flushes, so a full disk may show only here.
    written = std::fclose(out) == 0 && written;
    if (!written || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return -43;
    }
    return existed ? 0 : 1;
}

int32_t ZNTLogFile::ReadSettings(const ZNTFileSpec& file) {
    if (!file.IsValid() || !file.FSExists() || file.FSIsValidFolder())
        return 1;
    // These stand for keys the file lacks: a missing option is off, not at its kDefaultOptions
    // value, and a missing active key turns the log off.
    uint32_t options = 0;
    int32_t level = Always;
    std::string path = "<invalid>";
    bool active = false;
    FileCloser in{_fsopen(file.GetPath().c_str(), "rb", _SH_DENYNO)};
    // A file that is there but cannot be read changes nothing.
    if (!in.f)
        return -43;
    std::string line;
    if (readLine(in.f, line) != Line::Read || line != ZNTLogPrefsHeader)
        return -10;
    while (readLine(in.f, line) == Line::Read) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue; // not a setting
        std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        for (const OptionKey& k : kOptionKeys)
            if (key == k.key && value == "1")
                options |= k.bit;
        if (key == ZNTLogKeyLevel) {
            for (int32_t l = Always; l <= Debug; ++l)
                if (value == ZNTLogLevelNames[l])
                    level = l;
        } else if (key == ZNTLogKeyLogFilePath) {
            path = value;
            ZNTString::ReplaceFirst(path, GetDatePlaceholder(), ZNTGetDateText());
        } else if (key == ZNTLogKeyActive) {
            // Only "0" switches the log off; even an empty value leaves it on, whereas an option
            // needs exactly "1".
            active = value != "0";
        }
    }
    // The object is first changed here, after the whole file was read, so the early returns leave
    // it as it was. Both setters are told not to prepare; the one Open after them finds level,
    // options and path in place.
    SetLevel(level);
    SetOptions(options, false);
    SetLogFile(ZNTFileSpec(path), false);
    Open();
    SetActive(active);
    return 0;
}
