/*
 * Reads a dictionary XML file into an entry map and finds the files it includes. read() and
 * include() both end in parse_(), which checks existence, self-inclusion, depth and file count
 * before it opens the file and hands the stream to a CDictParser. The parser is given this reader,
 * so an include() made during a parse enters parse_() again while the outer file is still listed
 * in reading_.
 */
#include <windows.h>

#include <algorithm>

#include "Dict/DictParser.h"
#include "Error/Logging.h"
#include "FileUtility/FileSpec.h"
#include "FileUtility/InputFile.h"
#include "StringUtility/Encoding.h"

namespace Dict {

namespace {

bool samePath(const std::string& a, const std::string& b) {
    return StringUtility::compareNoCase(a, b) == 0;
}

// The full path without "." and ".." components, so that every spelling of
// one file compares equal (case aside, which samePath ignores).
std::string normalisedPath(const std::string& path) {
    // With no buffer the call returns the needed size including the terminating null; the second
    // call returns the length without it. For C:\a\b.xml that is 11, then 10, hence the resize.
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::string full(size, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

} // namespace

CXMLFileReader::CXMLFileReader(const std::string& file) : file_(file) {
    // Both go to the front, so the file's own folder is searched first and the empty one last.
    folders_.push_front(std::string());
    folders_.push_front(FileUtility::CFileSpec(file).getPath());
}

void CXMLFileReader::read(EntryMap& map, const std::string& product) {
    filesRead_ = 0;
    parse_(file_, map, product);
}

void CXMLFileReader::include(const std::string& fileName, EntryMap& map, const std::string& product) {
    parse_(resolveInclude(fileName), map, product);
}

std::string CXMLFileReader::resolveInclude(const std::string& name) const {
    FileUtility::CFileSpec candidate(name);
    // The name is tried as given, then joined to each folder in turn. The candidate from the last
    // folder is returned untested, so parse_() reports a name found nowhere.
    for (const std::string& folder : folders_) {
        if (candidate.exists())
            break;
        candidate = FileUtility::CFileSpec(folder);
        candidate.append(name);
    }
    return candidate.getFullName();
}

void CXMLFileReader::parse_(const std::string& file, EntryMap& map, const std::string& product) {
    ERROR_GUARD_BEGIN
    const FileUtility::CFileSpec fs(file);
    if (!fs.exists())
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1024, Error::CParameterList("type", "file")("key", file)));
    const std::string fullPath = normalisedPath(file);
    if (std::any_of(reading_.begin(), reading_.end(),
                    [&](const std::string& r) { return samePath(r, fullPath); }))
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1003, Error::CParameterList("type", "include")("key", file)(
                                              "reason", "the file includes itself")));
    // reading_ holds the outer files but not yet this one, hence the + 1 in the message.
    if (reading_.size() >= maxIncludeDepth)
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1037, Error::CParameterList("value", reading_.size() + 1)(
                                              "type", "include depth")("max", maxIncludeDepth)));
    if (filesRead_ >= maxIncludedFiles)
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1037, Error::CParameterList("value", filesRead_ + 1)(
                                              "type", "included files")("max", maxIncludedFiles)));
    // Counts every file that passes the checks, repeats included; only read() resets it.
    ++filesRead_;
    const std::string folder = fs.getPath();
    // Listed before parsing, so that includes in this file can be found beside it.
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
        folders_.push_front(folder);
    Error::CLogging::log(ERROR_LOCATION("Dict::CXMLFileReader::parse_"), "Parsing \"@(fs)\".", "fs", file,
                         Error::SevLogging);
    CDictParser parser(map, *this, product);
    FileUtility::CInputFile input(file);
    if (!input.isOpen())
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1003, Error::CParameterList("type", "filename")("key", file)(
                                              "reason", Error::catalogueMessage(1005))));
    // From here every way out must pop the entry, or a later read of this file would be refused as
    // a self-include.
    reading_.push_back(fullPath);
    try {
        parser.parse(input.stream());
    } catch (...) {
        reading_.pop_back();
        throw;
    }
    reading_.pop_back();
    input.close();
    ERROR_GUARD_END("Dict::CXMLFileReader::parse_")
}

} // namespace Dict
