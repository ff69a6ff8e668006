#pragma once
// The Windows side of the restart service: the password in the system's
// data-protection form, atomic private files, the automatic logon and its
// record, the shutdown privilege and request, and the Relauncher file.
#include <windows.h>

#include <cstdint>
#include <string>

#include "ZNTFileSpec.h" // ZNTWriteFileAtomically

// Overwrites the text's characters (the compiler may not drop it) and empties it.
void ZNTWipe(std::string& text);

// The bytes protected for the current Windows user; false when refused.
bool ZNTProtectForUser(const std::string& plain, std::string& protectedBytes);
// False for data of another user or with any byte changed; plain is then empty.
bool ZNTUnprotectForUser(const std::string& protectedBytes, std::string& plain);

// 0 and the whole file, 2 when it does not exist, or another Windows error.
DWORD ZNTReadWholeFile(const std::string& path, std::string& bytes);

// The automatic logon. Arming keeps the previous Winlogon values in a record
// file (no secret in it); disarming restores exactly those and deletes it.
enum ZNTArmResult { ZNTArmed = 0, ZNTArmedBefore = 1, ZNTArmNotWritable = 2, ZNTArmNoRecord = 3 };
ZNTArmResult ZNTArmAutoLogon(const std::string& user, const std::string& password, const std::string& recordPath);
// Without a record it changes nothing.
void ZNTDisarmAutoLogon(const std::string& recordPath);
// The user Windows logs on at start-up when an automatic logon is on; false
// when it is off or the key cannot be read.
bool ZNTAutoLogonUser(std::string& user);

// The run-once value "Acrobat" of the current user: the quoted host path.
bool ZNTSetRunOnce(const std::string& hostPath);
void ZNTRemoveRunOnce();

// Enables the shutdown privilege of the process; false when not held.
bool ZNTEnableShutdownPrivilege();
// Asks Windows to restart the machine in ten seconds, applications closed by
// force. 0 or the refusal's error.
DWORD ZNTRequestRestart();

// The Relauncher's image as upper-case hex text, two digits a byte.
const std::string& ZNTRelauncherImage();
// Creates the file anew from the image (an old file, or a link at its name,
// is deleted first and never followed), checks every write, the size and
// the bytes read back. Reports its failures; false writes nothing usable.
bool ZNTWriteRelauncherFile(const std::string& path, const std::string& hexImage);
// Starts the written Relauncher with the host's path in quotes. A command
// line that does not fit is refused. The caller closes both handles.
bool ZNTLaunchRelauncher(const std::string& relauncherPath, const std::string& relaunchPath,
                         PROCESS_INFORMATION& process);
