#pragma once
// Files of a test named by their Windows paths on the stand-in's drives, made
// and read from the Linux side, so a test sets up and checks what the code
// under test sees without going through the code itself.
#include <string>

namespace testsupport {

// The Linux form of a Windows path ("" and a test failure when the path maps
// to no folder).
std::string linuxPath(const std::string& windowsPath);
// The folder and every missing parent.
void makeFolder(const std::string& windowsPath);
// Writes bytes as the whole file (binary, no line-end translation).
void writeFile(const std::string& windowsPath, const std::string& bytes);
// The whole file, "" when there is none.
std::string readFile(const std::string& windowsPath);
// Whether an entry of that name exists (a dangling link counts).
bool exists(const std::string& windowsPath);
// Writes a shell link at link (a Windows path) to target, or one without a
// path when target is null, through the stand-in's shell objects.
void makeShellLink(const std::string& link, const char* target);

} // namespace testsupport
