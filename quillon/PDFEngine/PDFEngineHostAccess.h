#pragma once
// How the PDF layer and the plug-in reach the host's support services: the
// host version, the default file system, path names to and from wide
// Windows paths, text objects from wide strings, the path of an open
// document's file, and a null check for values that host calls answer.
#include "PIHeaders.h"

#include "Error/ErrorAssert.h"

#include <string>

namespace PDFEngine {

ASInt16 getAcrobatMajorVersion();
ASInt16 getAcrobatMinorVersion();
ASFileSys getDefaultFileSys();

// A null value is an assertion failure (thrown) naming the expression.
template <class T>
T assertNotNull(const char* file, int line, const char* function, const char* date, const char* time, T value,
                const char* expression) {
    if (!value)
        Error::assertionFailed(file, line, function, date, time, true, expression);
    return value;
}

// A host path name of the "ASTextPath" form; the caller releases it through
// the file system.
ASPathName createAcrobatPathName(ASFileSys fileSys, const std::wstring& path);
// The Windows path a host path name stands for (empty when the host gives none).
std::wstring getPathNameText(ASFileSys fileSys, ASPathName pathName);
// The full path of an open document's file; a document without a file is
// an assertion failure.
std::wstring getDocumentFullPath(PDDoc pddoc);

// Owns one host path name (none while null): released through its file
// system when the holder goes.
struct CPathNameHolder {
    ASFileSys fileSys;
    ASPathName path;
    ~CPathNameHolder() {
        if (path)
            ASFileSysReleasePath(fileSys, path);
    }
};

// Owns one host text object made from a wide string.
class CTempASText {
public:
    explicit CTempASText(const std::wstring& text);
    ~CTempASText();
    CTempASText(const CTempASText&) = delete;
    CTempASText& operator=(const CTempASText&) = delete;

    ASText get() const { return m_Text; }

private:
    ASText m_Text = 0;
};

// Owns the platform form ("WinUnicodePath") of one host path name.
class CPlatformPath {
public:
    CPlatformPath(ASFileSys fileSys, ASPathName pathName);
    ~CPlatformPath();
    CPlatformPath(const CPlatformPath&) = delete;
    CPlatformPath& operator=(const CPlatformPath&) = delete;

    const std::wstring& getPath() const { return m_Path; }

private:
    ASFileSys m_FileSys;
    ASPlatformPath m_PlatformPath = 0;
    std::wstring m_Path;
};

// UTF-16 code units of the host's texts to and from wide strings.
std::u16string toUTF16(const std::wstring& text);
std::wstring fromUTF16(const std::u16string& units);

namespace Detail {
// Forgets the cached host version (a new host session of the same module).
void resetCachedHostValues();
} // namespace Detail

} // namespace PDFEngine

#define PDF_ASSERT_NOT_NULL(value, expression, function) \
    ::PDFEngine::assertNotNull(QLN_HERE(function), (value), (expression))
