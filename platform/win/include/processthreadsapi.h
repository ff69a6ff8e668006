#pragma once
// Processes, the process token and its privileges. Programs are started
// with posix_spawn, never through a shell; children get the stand-in's
// effective configuration through WINSTANDIN_CONFIG.
#include "windef.h"
#include "fileapi.h"

#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000

#define STILL_ACTIVE 259
#define WAIT_OBJECT_0 0x00000000
#define WAIT_TIMEOUT 0x00000102
#define WAIT_FAILED 0xFFFFFFFF

// Show modes for WinExec (the window manager's header has them too).
#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ALL_ACCESS 0xF01FF

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001
#define SE_PRIVILEGE_ENABLED 0x00000002
#define SE_PRIVILEGE_REMOVED 0x00000004

#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread; // a handle of its own kind that can only be closed or waited for
    DWORD dwProcessId;
    DWORD dwThreadId; // the process id: the child's main thread
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

// The pseudo-handle 0xFFFFFFFF of this process.
HANDLE GetCurrentProcess(void);

// The program is `application` when given, else the first word of
// `commandLine` (".exe" added when the word has none and the file without it
// does not exist), looked for as given and beside the main program, never
// along PATH. The child's argv is `commandLine` split as the Windows C
// runtime splits it (argv[0] included). No handle is ever inherited. Flags:
// CREATE_NO_WINDOW, CREATE_NEW_CONSOLE, DETACHED_PROCESS,
// CREATE_NEW_PROCESS_GROUP (a process group of its own),
// NORMAL_PRIORITY_CLASS; CREATE_SUSPENDED fails with 50. Missing program 2
// (or 3), not an ELF executable 193, not executable 5. Every start is
// journaled ("process"); with the setting process.record=true starts are
// journaled and not run (the child counts as running until terminated).
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
// The same with wide text (the environment block is CP_ACP text unless
// CREATE_UNICODE_ENVIRONMENT says it is wchar_t text).
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
// CreateProcessA without an application name; the child is not waited for.
// Answers 33 when started, 2 or 3 for a missing program, 11 for a bad
// format, 0 otherwise.
UINT WinExec(LPCSTR commandLine, UINT show);
// cb and nothing else: no flags, no show mode, no standard handles.
void GetStartupInfoA(LPSTARTUPINFOA startupInfo);
void GetStartupInfoW(LPSTARTUPINFOW startupInfo);

// On process (and thread) handles: WAIT_OBJECT_0 when the child has ended,
// WAIT_TIMEOUT after `milliseconds`, WAIT_FAILED (6) for other handles.
// The child runs in real time: with the virtual clock the wait takes real
// time and then advances the clock by the time waited. A recorded start
// never ends by itself: INFINITE on it fails with 50 instead of hanging.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while running; the exit status (0-255; -1 arrives as 255);
// killed by signal n: 0xC0000000 | n; after TerminateProcess its code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// SIGKILL; FALSE with 5 when the child has already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// A token of the stand-in's user holding the `privileges` setting's
// privileges, all disabled at first. Only the current process.
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
// A fixed table of the Windows privilege names (compared ignoring case);
// unknown 1313; only the local system (NULL or empty; another name 87).
BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid);
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
// TRUE with last error 0 when every listed privilege is held (and enabled
// or disabled as asked), or 1300 when one is not held; the token needs
// TOKEN_ADJUST_PRIVILEGES (else FALSE, 5). Journaled ("privilege").
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength);

#ifdef __cplusplus
}
#endif

#define LookupPrivilegeValue LookupPrivilegeValueA
#define CreateProcess CreateProcessA
#define GetStartupInfo GetStartupInfoA

#endif // RC_INVOKED
