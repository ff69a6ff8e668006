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

} // namespace

CXMLFileReader::CXMLFileReader(const std::string& file) : file_(file) {
    folders_.push_front(std::string());
    folders_.push_front(FileUtility::CFileSpec(file).getPath());
}

void CXMLFileReader::read(EntryMap& map, const std::string& product) {
    parse_(file_, map, product);
}

void CXMLFileReader::include(const std::string& fileName, EntryMap& map, const std::string& product) {
    parse_(resolveInclude(fileName), map, product);
}

std::string CXMLFileReader::resolveInclude(const std::string& name) const {
    FileUtility::CFileSpec candidate(name);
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
    if (std::any_of(reading_.begin(), reading_.end(),
                    [&](const std::string& r) { return samePath(r, file); }))
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1003, Error::CParameterList("type", "include")("key", file)(
                                              "reason", "the file includes itself")));
    if (reading_.size() >= maxIncludeDepth)
        throw XDictXMLError(
            ERROR_LOCATION("Dict::CXMLFileReader::parse_"),
            Error::catalogueMessage(1037, Error::CParameterList("value", reading_.size() + 1)(
                                              "type", "include depth")("max", maxIncludeDepth)));
    const std::string folder = fs.getPath();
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
    reading_.push_back(file);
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
