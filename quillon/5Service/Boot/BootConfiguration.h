#pragma once
// "CONF": the configuration of the base layers, a table of narrow
// key/value texts read from the ini file beside the plug-in module or in
// the Windows folder.
#include "Boot/BootSubSystem.h"

#include "FileSys/FileSysFileSpec.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace Boot {

class Configuration : public SubSystem {
public:
    explicit Configuration(const char* name);
    ~Configuration() override;

    static Configuration* get();
    // Takes effect only before "CONF" is first fetched.
    static void setIniFileRequired(bool required);

    const std::string& getValue(const char* key) const;
    void setValue(const std::string& key, const std::string& value);

    void start() override;
    void stop() override;

private:
    std::map<std::string, std::string> values_;
};

namespace Detail {

// True for a path that names its drive ("C:\\...") or share ("\\\\server\\...");
// anything else would be resolved against the process's current folder.
bool isAbsolutePath(const std::wstring& path);
// A name made absolute: unchanged when it is, else joined to the folder.
// Empty when it cannot be made absolute (an empty name or folder, or a
// name relative to the current drive or to the current folder of a drive).
std::wstring resolveAgainst(const FileSys::CFileSpec& folder, const std::wstring& name);

// The ini lookup, exposed for its tests.
FileSys::CFileSpec getDefaultFolder();
std::vector<FileSys::CFileSpec> getIniCandidates(const FileSys::CFileSpec& folder);
FileSys::CFileSpec getFullIniFilename(const FileSys::CFileSpec& folder);
void readIniFile(std::istream& is, std::map<std::string, std::string>& values);

} // namespace Detail

} // namespace Boot
